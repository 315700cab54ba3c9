#include "support/TestMain.h"

#include "model/AppSettings.h"
#include "platform/SplicePipe.h"
#include "share/ShareTestTools.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>
#include <QTest>

#include <memory>

namespace {
constexpr qint64 kSize = 200LL * 1024 * 1024;
// Queued bytes one connection may hold: the bound towards the slow side plus a read buffer or two.
constexpr qint64 kHeld = ShareProxy::kBufferBound + 2 * ShareProxy::kReadChunk;

// A real event loop: QTest::qWaitFor naps between rounds, which would throttle the transfer.
bool waitForEnd(QTcpSocket &socket, int timeoutMs = 240000)
{
    if (socket.state() == QAbstractSocket::UnconnectedState)
        return true;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    loop.exec();
    return socket.state() == QAbstractSocket::UnconnectedState;
}

// A ComfyUI stand-in for the upload: reads a Content-Length body only while not paused, checks
// every byte against the generated pattern and answers once the whole body is in. Bytes after
// the body are counted apart.
class SlowSink : public QObject
{
public:
    SlowSink()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setReadBufferSize(ShareProxy::kReadChunk);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { arrived(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
                    if (socket == m_socket)
                        closed = true;
                    else
                        socket->deleteLater();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    void setPaused(bool paused)
    {
        m_paused = paused;
        if (!paused)
            take();
    }
    qint64 received = 0;
    qint64 beyond = 0; // bytes after the announced body
    bool intact = true;
    bool answered = false;
    bool closed = false;       // the proxy closed its connection
    bool closeOnAnswer = true; // otherwise it goes on reading until the proxy closes

private:
    // The proxy's connection is the one that brings the upload. Anything else is a program on
    // this machine probing its listening ports, and is turned away without taking its place.
    void arrived(QTcpSocket *socket)
    {
        if (socket == m_socket) {
            take();
            return;
        }
        const QByteArray start = socket->peek(ShareProxy::kReadChunk);
        if (m_socket || (start.contains("\r\n\r\n") && !start.startsWith("POST /upload/image "))) {
            socket->abort();
            return;
        }
        if (!start.contains("\r\n\r\n"))
            return;
        m_socket = socket;
        take();
    }
    void take()
    {
        if (m_paused || !m_socket || closed)
            return;
        if (m_length < 0) {
            m_head += m_socket->readAll();
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const qsizetype at = m_head.indexOf("Content-Length: ");
            m_length = m_head.mid(at + 16, m_head.indexOf("\r\n", at) - at - 16).toLongLong();
            check(m_head.mid(end + 4));
        }
        while (m_socket->bytesAvailable() > 0)
            check(m_socket->readAll());
        if (received == m_length && !answered) {
            answered = true;
            m_socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            if (closeOnAnswer)
                m_socket->disconnectFromHost();
        }
    }
    void check(QByteArray data)
    {
        const qint64 body = std::min<qint64>(data.size(), m_length - received);
        beyond += data.size() - body;
        data.truncate(qsizetype(body));
        if (data.isEmpty())
            return;
        intact = intact && data == FakeComfyUi::generatedBytes(received, data.size());
        received += data.size();
    }

    QTcpServer m_server;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_head;
    qint64 m_length = -1;
    bool m_paused = true;
};

// Reads an answer off the client as it comes: the head, then the body, checked against the pattern.
class AnswerReader : public QObject
{
public:
    explicit AnswerReader(QTcpSocket &client)
        : m_client(client)
    {
        connect(&client, &QTcpSocket::readyRead, this, &AnswerReader::read);
    }
    void read()
    {
        QByteArray data = m_client.readAll();
        if (!head.endsWith("\r\n\r\n")) {
            head += data;
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            data = head.mid(end + 4);
            head.truncate(end + 4);
        }
        intact = intact && data == FakeComfyUi::generatedBytes(body, data.size());
        body += data.size();
    }
    QByteArray head;
    qint64 body = 0;
    bool intact = true;

private:
    QTcpSocket &m_client;
};

// Every streaming case runs with bodies and answers spliced socket to socket, and copied.
void addWays()
{
    QTest::addColumn<bool>("splicing");
    QTest::newRow("spliced") << true;
    QTest::newRow("copied") << false;
}

// Skips the spliced rows where this system cannot splice; the copying rows run everywhere.
bool splicingHere(bool splicing)
{
    SplicePipe probe;
    return !splicing || probe.open(ShareProxy::kReadChunk);
}
} // namespace

class TestShareStreaming : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void downloadToSlowReader_data() { addWays(); }
    void downloadToSlowReader();
    void uploadToSlowComfy_data() { addWays(); }
    void uploadToSlowComfy();
    void bodyEndsAtItsLength_data() { addWays(); }
    void bodyEndsAtItsLength();
    void answerCutShortByComfy_data() { addWays(); }
    void answerCutShortByComfy();
    void clientLeavesDuringDownload_data() { addWays(); }
    void clientLeavesDuringDownload();
    void clientLeavesDuringUpload_data() { addWays(); }
    void clientLeavesDuringUpload();
};

void TestShareStreaming::downloadToSlowReader()
{
    QFETCH(bool, splicing);
    if (!splicingHere(splicing))
        QSKIP("this system cannot splice sockets");
    ProxyRig rig;
    QVERIFY(rig.start());
    rig.guard.proxy()->setSplicing(splicing);
    rig.comfy.addGeneratedFile(QStringLiteral("output"), QString(), QStringLiteral("big.bin"), kSize);

    QTcpSocket client;
    client.setReadBufferSize(ShareProxy::kReadChunk);
    client.connectToHost(QStringLiteral("127.0.0.1"), rig.port());
    QVERIFY(client.waitForConnected(5000));
    client.write("GET " + rig.prefix + "/view?filename=big.bin&type=output HTTP/1.1\r\n\r\n");

    // The reader stalls: the proxy must stop taking data from ComfyUI instead of queueing it.
    QTest::qWait(400);
    QVERIFY(rig.guard.proxy()->bufferedBytes() > 0);
    QVERIFY2(rig.guard.proxy()->bufferedBytes() < kHeld, QByteArray::number(rig.guard.proxy()->bufferedBytes()).constData());

    AnswerReader reader(client);
    reader.read();
    QVERIFY(waitForEnd(client));
    reader.read();
    QVERIFY2(reader.head.startsWith("HTTP/1.1 200 OK\r\n"), reader.head.constData());
    QVERIFY(reader.head.contains(QByteArray("Content-Length: " + QByteArray::number(kSize))));
    QCOMPARE(reader.body, kSize);
    QVERIFY(reader.intact);
    QVERIFY2(rig.guard.proxy()->peakBufferedBytes() < kHeld,
             QByteArray::number(rig.guard.proxy()->peakBufferedBytes()).constData());
    QCOMPARE(rig.guard.proxy()->splicedStreams() > 0, splicing);
}

void TestShareStreaming::uploadToSlowComfy()
{
    QFETCH(bool, splicing);
    if (!splicingHere(splicing))
        QSKIP("this system cannot splice sockets");
    SlowSink sink;
    ProxyRig rig;
    QVERIFY(rig.start(false));
    rig.guard.proxy()->setSplicing(splicing);
    AppSettings::instance().setComfyUrl(QStringLiteral("http://127.0.0.1:%1").arg(sink.port()));

    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), rig.port());
    QVERIFY(client.waitForConnected(5000));
    client.write("POST " + rig.prefix + "/upload/image HTTP/1.1\r\nContent-Type: application/octet-stream\r\n"
                 "Content-Length: " + QByteArray::number(kSize) + "\r\n\r\n");
    qint64 sent = 0;
    auto feed = [&]() {
        while (sent < kSize && client.bytesToWrite() < ShareProxy::kBufferBound) {
            const qint64 n = std::min<qint64>(256 * 1024, kSize - sent);
            client.write(FakeComfyUi::generatedBytes(sent, n));
            sent += n;
        }
    };
    connect(&client, &QTcpSocket::bytesWritten, this, feed);
    feed();

    // ComfyUI stalls: the proxy must stop reading the upload instead of queueing it.
    QTest::qWait(400);
    QVERIFY(sent < kSize);
    QVERIFY2(rig.guard.proxy()->bufferedBytes() < kHeld, QByteArray::number(rig.guard.proxy()->bufferedBytes()).constData());

    sink.setPaused(false);
    QByteArray answer;
    connect(&client, &QTcpSocket::readyRead, this, [&]() { answer += client.readAll(); });
    QVERIFY(waitForEnd(client));
    answer += client.readAll();
    QCOMPARE(sink.received, kSize);
    QVERIFY(sink.intact);
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n") && answer.endsWith("ok"), answer.constData());
    QVERIFY2(rig.guard.proxy()->peakBufferedBytes() < kHeld,
             QByteArray::number(rig.guard.proxy()->peakBufferedBytes()).constData());
    QCOMPARE(rig.guard.proxy()->splicedStreams() > 0, splicing);
}

void TestShareStreaming::bodyEndsAtItsLength()
{
    // One request per connection: whatever follows the announced body, a second request head
    // included, goes nowhere, however the body itself is passed on.
    QFETCH(bool, splicing);
    if (!splicingHere(splicing))
        QSKIP("this system cannot splice sockets");
    SlowSink sink;
    sink.closeOnAnswer = false;
    sink.setPaused(false);
    ProxyRig rig;
    QVERIFY(rig.start(false));
    rig.guard.proxy()->setSplicing(splicing);
    AppSettings::instance().setComfyUrl(QStringLiteral("http://127.0.0.1:%1").arg(sink.port()));

    const qint64 length = 6 * ShareProxy::kReadChunk + 3;
    const QByteArray second = "POST " + rig.prefix + "/upload/image HTTP/1.1\r\nContent-Length: 4\r\n\r\nmore";
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), rig.port());
    QVERIFY(client.waitForConnected(5000));
    client.write("POST " + rig.prefix + "/upload/image HTTP/1.1\r\nContent-Length: " + QByteArray::number(length)
                 + "\r\n\r\n");
    // The end of the body and what follows it arrive together.
    client.write(FakeComfyUi::generatedBytes(0, length) + second + QByteArray(ShareProxy::kReadChunk, 'x'));

    QByteArray answer;
    connect(&client, &QTcpSocket::readyRead, this, [&]() { answer += client.readAll(); });
    QVERIFY(QTest::qWaitFor([&]() { return answer.endsWith("ok"); }, 30000));
    // The client leaving ends the upstream connection; the sink has seen all it will then.
    client.disconnectFromHost();
    QVERIFY(QTest::qWaitFor([&]() { return sink.closed; }, 30000));
    QCOMPARE(sink.received, length);
    QVERIFY(sink.intact);
    QCOMPARE(sink.beyond, qint64(0));
    QCOMPARE(rig.guard.proxy()->splicedStreams() > 0, splicing);
}

void TestShareStreaming::answerCutShortByComfy()
{
    // ComfyUI closes in the middle of its answer: the client gets every byte sent, then the close.
    QFETCH(bool, splicing);
    if (!splicingHere(splicing))
        QSKIP("this system cannot splice sockets");
    ProxyRig rig;
    QVERIFY(rig.start());
    rig.guard.proxy()->setSplicing(splicing);
    const qint64 announced = 16 * 1024 * 1024;
    const qint64 sent = 5 * 1024 * 1024 + 3;
    FakeComfyUi::Response cut = FakeComfyUi::Response::streamed(announced);
    cut.dropAfterBytes = sent;
    rig.comfy.script("GET", QStringLiteral("/view"), cut);

    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), rig.port());
    QVERIFY(client.waitForConnected(5000));
    AnswerReader reader(client);
    client.write("GET " + rig.prefix + "/view?filename=big.bin&type=output HTTP/1.1\r\n\r\n");
    QVERIFY(waitForEnd(client, 60000));
    reader.read();
    QVERIFY2(reader.head.contains(QByteArray("Content-Length: " + QByteArray::number(announced))), reader.head.constData());
    QCOMPARE(reader.body, sent);
    QVERIFY(reader.intact);
    QVERIFY(QTest::qWaitFor([&]() { return rig.guard.clients() == 0; }, 10000));
    QCOMPARE(rig.guard.proxy()->bufferedBytes(), qint64(0));
    QCOMPARE(rig.guard.proxy()->splicedStreams() > 0, splicing);
}

void TestShareStreaming::clientLeavesDuringDownload()
{
    QFETCH(bool, splicing);
    if (!splicingHere(splicing))
        QSKIP("this system cannot splice sockets");
    ProxyRig rig;
    QVERIFY(rig.start());
    rig.guard.proxy()->setSplicing(splicing);
    rig.comfy.addGeneratedFile(QStringLiteral("output"), QString(), QStringLiteral("big.bin"), kSize);
    rig.comfy.addGeneratedFile(QStringLiteral("output"), QString(), QStringLiteral("small.bin"), 1000);

    const int idle = rig.comfy.connectionCount(); // the finder's probe may keep its connection
    auto client = std::make_unique<QTcpSocket>();
    client->connectToHost(QStringLiteral("127.0.0.1"), rig.port());
    QVERIFY(client->waitForConnected(5000));
    auto reader = std::make_unique<AnswerReader>(*client);
    client->write("GET " + rig.prefix + "/view?filename=big.bin&type=output HTTP/1.1\r\n\r\n");
    QVERIFY(QTest::qWaitFor([&]() { return reader->body > 4 * ShareProxy::kReadChunk; }, 30000));
    QVERIFY(reader->intact);
    // Gone with unread bytes: a reset, into the middle of what the proxy is passing on.
    reader.reset();
    client->abort();
    client.reset();

    QVERIFY(QTest::qWaitFor([&]() { return rig.guard.clients() == 0 && rig.comfy.connectionCount() <= idle; }, 30000));
    QCOMPARE(rig.guard.proxy()->bufferedBytes(), qint64(0));
    QCOMPARE(rig.guard.proxy()->splicedStreams() > 0, splicing);
    // The proxy serves on.
    const ShareTestTools::RawAnswer after = rig.send("GET " + rig.prefix + "/view?filename=small.bin&type=output HTTP/1.1\r\n\r\n");
    QVERIFY(after.closed);
    QVERIFY2(after.bytes.startsWith("HTTP/1.1 200 OK\r\n"), after.bytes.constData());
    QVERIFY(after.bytes.endsWith(FakeComfyUi::generatedBytes(0, 1000)));
}

void TestShareStreaming::clientLeavesDuringUpload()
{
    QFETCH(bool, splicing);
    if (!splicingHere(splicing))
        QSKIP("this system cannot splice sockets");
    SlowSink sink;
    sink.setPaused(false);
    ProxyRig rig;
    QVERIFY(rig.start(false));
    rig.guard.proxy()->setSplicing(splicing);
    AppSettings::instance().setComfyUrl(QStringLiteral("http://127.0.0.1:%1").arg(sink.port()));

    auto client = std::make_unique<QTcpSocket>();
    client->connectToHost(QStringLiteral("127.0.0.1"), rig.port());
    QVERIFY(client->waitForConnected(5000));
    client->write("POST " + rig.prefix + "/upload/image HTTP/1.1\r\nContent-Length: " + QByteArray::number(kSize)
                  + "\r\n\r\n");
    qint64 sent = 0;
    auto feed = [&]() {
        while (sent < kSize && client->bytesToWrite() < ShareProxy::kBufferBound) {
            const qint64 n = std::min<qint64>(256 * 1024, kSize - sent);
            client->write(FakeComfyUi::generatedBytes(sent, n));
            sent += n;
        }
    };
    connect(client.get(), &QTcpSocket::bytesWritten, this, feed);
    feed();
    QVERIFY(QTest::qWaitFor([&]() { return sink.received > 4 * ShareProxy::kReadChunk; }, 30000));
    client->abort();
    client.reset();

    // The upload ends unanswered: ComfyUI sees its connection closed, nothing stays held.
    QVERIFY(QTest::qWaitFor([&]() { return sink.closed && rig.guard.clients() == 0; }, 30000));
    QVERIFY(sink.intact);
    QVERIFY(!sink.answered);
    QCOMPARE(rig.guard.proxy()->bufferedBytes(), qint64(0));
    QCOMPARE(rig.guard.proxy()->splicedStreams() > 0, splicing);
}

QV_TEST_GUILESS_MAIN(TestShareStreaming)
#include "tst_ShareStreaming.moc"
