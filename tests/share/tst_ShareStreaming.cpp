/*
 * Sends 200 MiB through the proxy in both directions while the receiving end stands still, and
 * checks that the proxy holds back the sender instead of collecting the data in memory. For the
 * download the client does not read at first; for the upload SlowSink, which takes ComfyUI's
 * place, starts paused. After 400 ms the stalled side begins to read and the transfer runs to its
 * end. Content is checked by offset against a generated pattern, so neither side has to keep the
 * whole file. The peak fill, read at the end, covers moments that the check during the stall
 * cannot see.
 */
#include "support/TestMain.h"

#include "model/AppSettings.h"
#include "share/ShareTestTools.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>
#include <QTest>

#include <memory>

namespace {
// 209715200 bytes. It has to be far more than the proxy and the socket buffers can hold together,
// or the transfer would finish during the stall and the bound would never be tested.
constexpr qint64 kSize = 200LL * 1024 * 1024;
// Queued bytes one connection may hold: the bound towards the slow side plus a read buffer or two.
constexpr qint64 kHeld = ShareProxy::kBufferBound + 2 * ShareProxy::kReadChunk;

// A real event loop: QTest::qWaitFor naps between rounds, which would throttle the transfer.
bool waitForEnd(QTcpSocket &socket, int timeoutMs)
{
    // A socket that has already closed will not emit disconnected() again, so without this check
    // the loop would run until the timeout.
    if (socket.state() == QAbstractSocket::UnconnectedState)
        return true;
    QEventLoop loop;
    // The loop is the timer's context object, so a timer still pending when this function returns
    // is dropped with it. Timeout and disconnect end the loop alike; the state read afterwards
    // tells them apart.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    loop.exec();
    return socket.state() == QAbstractSocket::UnconnectedState;
}

// A ComfyUI stand-in for the upload: reads a Content-Length body only while not paused, checks
// every byte against the generated pattern and answers once the whole body is in. Only the
// proxy's upload counts: other programs of this machine may aim at a port it happens to have.
class SlowSink : public QObject
{
public:
    SlowSink()
    {
        // Port 0 lets the system choose a free port, which port() then reports.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                if (m_socket) {
                    socket->abort();
                    continue;
                }
                // Without a limit Qt would keep reading into memory while the sink is paused, and
                // the proxy would never feel the stall. With it, the kernel buffers fill up and
                // TCP holds the sender back.
                socket->setReadBufferSize(ShareProxy::kReadChunk);
                m_waiting.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this]() { take(); });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    void setPaused(bool paused)
    {
        // The readyRead signals for bytes that came during the pause are already spent, and a full
        // read buffer brings no new one. take() is therefore called directly, or the transfer
        // would stay stuck.
        m_paused = paused;
        if (!paused)
            take();
    }
    qint64 received = 0;
    bool intact = true;
    bool answered = false;
    QString describe() const
    {
        if (!m_socket)
            return QStringLiteral("sink: no connection");
        return QStringLiteral("sink: state %1, holds %2, head %3 bytes, length %4")
            .arg(m_socket->state())
            .arg(m_socket->bytesAvailable())
            .arg(m_head.size())
            .arg(m_length);
    }

private:
    // Runs in three stages on repeated calls: pick the upload among the waiting sockets, collect
    // its head, then check the body as it comes in. A stage that lacks bytes returns and is
    // resumed by the next readyRead.
    void take()
    {
        if (m_paused)
            return;
        static const QByteArray upload = "POST /upload/image ";
        for (QTcpSocket *socket : std::as_const(m_waiting)) {
            // peek() leaves the bytes in place, so the head can be read in full later. A socket
            // with fewer than the 19 bytes of the start line is undecided and is looked at again
            // on the next call.
            const QByteArray start = socket->peek(upload.size());
            if (m_socket || start.size() < upload.size())
                continue;
            if (start == upload)
                m_socket = socket;
            else
                socket->abort();
        }
        if (!m_socket)
            return;
        // -1 means that the head is not complete yet. Once the length is known, bytes go straight
        // to check().
        if (m_length < 0) {
            m_head += m_socket->readAll();
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const qsizetype at = m_head.indexOf("Content-Length: ");
            // "Content-Length: " has 16 characters, so for "Content-Length: 209715200" the number
            // starts at `at` + 16 and the nine digits up to the CR are taken.
            m_length = m_head.mid(at + 16, m_head.indexOf("\r\n", at) - at - 16).toLongLong();
            // The read that completes the head may already hold the start of the body. Those bytes
            // have left the socket and would be missing from the count.
            check(m_head.mid(end + 4));
        }
        while (m_socket->bytesAvailable() > 0)
            check(m_socket->readAll());
        // The count must match exactly. `answered` keeps a later call from writing a second
        // response, and disconnectFromHost() sends what is queued before it closes.
        if (received == m_length && !answered) {
            answered = true;
            m_socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            m_socket->disconnectFromHost();
        }
    }
    void check(const QByteArray &data)
    {
        if (data.isEmpty())
            return;
        // `received` is the offset of this block in the pattern, so it may only grow after the
        // comparison. One mismatch makes `intact` false for good.
        intact = intact && data == FakeComfyUi::generatedBytes(received, data.size());
        received += data.size();
    }

    QTcpServer m_server;
    QList<QTcpSocket *> m_waiting;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_head;
    qint64 m_length = -1;
    bool m_paused = true;
};
} // namespace

class TestShareStreaming : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void downloadToSlowReader();
    void uploadToSlowComfy();
};

void TestShareStreaming::downloadToSlowReader()
{
    ProxyRig rig;
    QVERIFY(rig.start());
    rig.comfy.addGeneratedFile(QStringLiteral("output"), QString(), QStringLiteral("big.bin"), kSize);

    QTcpSocket client;
    // Nobody calls readAll() during the stall, so Qt stops reading at this limit and the pressure
    // reaches the proxy.
    client.setReadBufferSize(ShareProxy::kReadChunk);
    client.connectToHost(QStringLiteral("127.0.0.1"), rig.port());
    QVERIFY(client.waitForConnected(5000));
    client.write("GET " + rig.prefix + "/view?filename=big.bin&type=output HTTP/1.1\r\n\r\n");

    // The reader stalls: the proxy must stop taking data from ComfyUI instead of queueing it.
    QTest::qWait(400);
    // Shows that data had begun to flow; otherwise the upper bound below would also hold for a
    // transfer that never started.
    QVERIFY(rig.guard.proxy()->bufferedBytes() > 0);
    QVERIFY2(rig.guard.proxy()->bufferedBytes() < kHeld, QByteArray::number(rig.guard.proxy()->bufferedBytes()).constData());

    QByteArray head;
    qint64 body = 0;
    bool intact = true;
    // Gathers the head first and treats what follows as body. If a read brings the end of the head
    // plus 500 body bytes, `head` is cut after the blank line and the 500 bytes are compared at
    // offset 0. From then on `head` ends with the blank line and is no longer touched.
    auto drain = [&]() {
        QByteArray data = client.readAll();
        if (head.isEmpty() || !head.endsWith("\r\n\r\n")) {
            head += data;
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            data = head.mid(end + 4);
            head.truncate(end + 4);
        }
        intact = intact && data == FakeComfyUi::generatedBytes(body, data.size());
        body += data.size();
    };
    connect(&client, &QTcpSocket::readyRead, this, drain);
    // Picks up what was buffered during the stall, for which no further readyRead is due. The call
    // after the wait does the same for bytes left in the buffer when the connection ended.
    drain();
    QVERIFY(waitForEnd(client, 240000));
    drain();
    QVERIFY2(head.startsWith("HTTP/1.1 200 OK\r\n"), head.constData());
    QVERIFY(head.contains(QByteArray("Content-Length: " + QByteArray::number(kSize))));
    QCOMPARE(body, kSize);
    QVERIFY(intact);
    QVERIFY2(rig.guard.proxy()->peakBufferedBytes() < kHeld,
             QByteArray::number(rig.guard.proxy()->peakBufferedBytes()).constData());
}

void TestShareStreaming::uploadToSlowComfy()
{
    SlowSink sink;
    ProxyRig rig;
    QVERIFY(rig.start(false));
    // Sends the proxy's requests to the sink instead of the rig's own fake, which would read
    // without pausing.
    AppSettings::instance().setComfyUrl(QStringLiteral("http://127.0.0.1:%1").arg(sink.port()));

    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), rig.port());
    QVERIFY(client.waitForConnected(5000));
    client.write("POST " + rig.prefix + "/upload/image HTTP/1.1\r\nContent-Type: application/octet-stream\r\n"
                 "Content-Length: " + QByteArray::number(kSize) + "\r\n\r\n");
    qint64 sent = 0;
    // Keeps the client's own queue short: a new block is added only below kBufferBound, so the
    // queue exceeds it by less than 256 KiB. The file is exactly 800 such blocks. bytesWritten
    // calls this again whenever the socket has passed data on.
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
    // The client could not hand over everything, so the stall has travelled from the sink through
    // the proxy back to the sender.
    QVERIFY(sent < kSize);
    QVERIFY2(rig.guard.proxy()->bufferedBytes() < kHeld, QByteArray::number(rig.guard.proxy()->bufferedBytes()).constData());

    sink.setPaused(false);
    QByteArray answer;
    connect(&client, &QTcpSocket::readyRead, this, [&]() { answer += client.readAll(); });
    const bool ended = waitForEnd(client, 240000);
    // Collected before the check on `ended`, so that a transfer that hangs reports where the bytes
    // are stuck: client, proxy or sink.
    QString sockets;
    for (const QTcpSocket *socket : rig.guard.findChildren<QTcpSocket *>()) {
        sockets += QStringLiteral("; proxy socket to port %1: state %2, holds %3, queues %4")
                       .arg(socket->peerPort())
                       .arg(socket->state())
                       .arg(socket->bytesAvailable())
                       .arg(socket->bytesToWrite());
    }
    QVERIFY2(ended, qPrintable(QStringLiteral("sent %1, received %2, proxy holds %3, client queues %4, answer %5 bytes; %6%7")
                                   .arg(sent)
                                   .arg(sink.received)
                                   .arg(rig.guard.proxy()->bufferedBytes())
                                   .arg(client.bytesToWrite())
                                   .arg(answer.size())
                                   .arg(sink.describe(), sockets)));
    answer += client.readAll();
    // The sink's own count and pattern check prove the upload; the client's answer proves that the
    // response came back through the proxy.
    QCOMPARE(sink.received, kSize);
    QVERIFY(sink.intact);
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n") && answer.endsWith("ok"), answer.constData());
    QVERIFY2(rig.guard.proxy()->peakBufferedBytes() < kHeld,
             QByteArray::number(rig.guard.proxy()->peakBufferedBytes()).constData());
}

QV_TEST_GUILESS_MAIN(TestShareStreaming)
#include "tst_ShareStreaming.moc"
