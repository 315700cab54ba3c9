/*
 * Runs the finder of local ComfyUI servers and checks its address parsing, port range, result list
 * and limits. The scan tests start real servers on loopback, write a socket table naming their
 * ports below a temporary root, point the finder at that root and then wait for its finished
 * signal. The table and the root must be in place before scan() is called. FakeComfyUi plays the
 * servers to be found or rejected, LocalService the programs that answer without end, slowly or at
 * a chosen size.
 */
#include "support/TestMain.h"

#include "comfy/ComfyFinder.h"
#include "share/ShareTestTools.h"
#include "support/FakeComfyUi.h"
#include "support/ReservedPort.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <unistd.h>

namespace {
// What the finished signal brought. The count is kept apart from the list because a scan that
// finds nothing also ends, with an empty list.
struct Result
{
    int count = 0;
    QList<ComfyFound> found;
};

// Runs one scan of `finder` and waits for its end.
bool runScan(ComfyFinder &finder, Result *result)
{
    auto connection = QObject::connect(&finder, &ComfyFinder::finished, &finder, [result](const QList<ComfyFound> &found) {
        ++result->count;
        result->found = found;
    });
    finder.scan();
    // Expects a fresh Result: with a count left over from an earlier scan this wait would return
    // at once.
    const bool ended = QTest::qWaitFor([result]() { return result->count > 0; }, 20000);
    // The lambda writes through the caller's pointer, so it must not outlive this call. In
    // laterScanStartsAfresh the second scan would otherwise also change the Result of the first.
    QObject::disconnect(connection);
    return ended;
}


// Largest answer, head included, that the finder has to accept: 65536 bytes. The rows of
// otherServicesAreBounded try this size and one byte more.
constexpr qint64 kAnswerBound = 64 * 1024;

// Resident memory of this process in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The second field is the resident set in pages, hence index 1 and the page size: 5000 pages
    // of 4096 bytes are 20480000 bytes. -1 stands for a table that could not be read.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// A whole "/system_stats" answer, head included, of exactly `size` bytes.
QByteArray answerOfSize(qsizetype size)
{
    const QByteArray start = "{\"system\":{\"comfyui_version\":\"9.9\"},\"pad\":\"";
    // The head contains the body size, so its own length depends on the digits of that number. The
    // loop counts down until both add up: for 65536 the head takes 42 bytes and the body 65494.
    // The size must leave room for the head and the fixed start of the body.
    for (qsizetype bodySize = size;; --bodySize) {
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bodySize) + "\r\n\r\n";
        // The 2 stands for the closing quote and brace. With a body of 65494 bytes and a start of
        // 43, the padding is 65449 bytes.
        if (head.size() + bodySize == size)
            return head + start + QByteArray(bodySize - start.size() - 2, 'p') + "\"}";
    }
}

// Another program on this PC that answers the finder's probe in its own way: the same bytes
// without end, a byte at a time without end, or one whole answer.
class LocalService : public QTcpServer
{
public:
    // Whole sends its start bytes and leaves the connection open, so the finder has to see from
    // Content-Length that the answer is complete.
    enum Kind { Endless, Trickle, Whole };

    LocalService(Kind kind, const QByteArray &start)
        : m_kind(kind)
        , m_start(start)
    {
        // Port 0 lets the system pick a free port, which the test reads back with serverPort().
        // The result of listen() is checked there through isListening().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }

    int accepted = 0;
    int closed = 0; // connections the other side ended

private:
    void serve(QTcpSocket *socket)
    {
        ++accepted;
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            ++closed;
            // Deleted later because this runs inside the socket's own signal. Its child timer goes
            // with it.
            socket->deleteLater();
        });
        socket->write(m_start);
        if (m_kind == Endless) {
            const auto pump = [socket]() {
                static const QByteArray block(64 * 1024, 'a');
                // Tops up the send buffer until 256 KiB are waiting, then returns; bytesWritten
                // calls it again once some have left. Without that cap the loop would not end
                // while the socket is connected, since writing only fills the buffer.
                while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024)
                    socket->write(block);
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, pump);
            pump();
        } else if (m_kind == Trickle) {
            // One blank every 100 ms, so the connection is never quiet for long. At ten bytes a
            // second 64 KiB would take almost two hours, so it has to be a time limit that ends
            // this probe.
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket]() { socket->write(" "); });
            timer->start(100);
        }
    }

    Kind m_kind;
    QByteArray m_start;
};
} // namespace

class TestComfyFinder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void localPort_data();
    void localPort();
    void describe_data();
    void describe();
    void fallbackRange();
    void deliversAnsweringServersSorted();
    void secondScanWhileRunningGivesOneResult();
    void laterScanStartsAfresh();
    void otherServicesAreBounded_data();
    void otherServicesAreBounded();
};

void TestComfyFinder::localPort_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    // Port 0 means that the address is not one of this PC that the finder handles; even the second
    // loopback address in the table gives 0. A missing port becomes 80, for https as well.
    QTest::newRow("loopback with port") << QStringLiteral("http://127.0.0.1:8188") << 8188;
    QTest::newRow("localhost without port") << QStringLiteral("localhost") << 80;
    QTest::newRow("https localhost") << QStringLiteral("https://localhost") << 80;
    QTest::newRow("capital host") << QStringLiteral("http://LOCALHOST:9000") << 9000;
    QTest::newRow("no scheme") << QStringLiteral("127.0.0.1:8190") << 8190;
    QTest::newRow("ipv6 loopback") << QStringLiteral("http://[::1]:8188") << 8188;
    QTest::newRow("share form") << QStringLiteral("http://127.0.0.1:8189/k/ABCD-EFGH") << 8189;
    QTest::newRow("lan address") << QStringLiteral("http://192.168.1.20:8188") << 0;
    QTest::newRow("other loopback") << QStringLiteral("http://127.0.0.2:8188") << 0;
    QTest::newRow("empty") << QString() << 0;
}

void TestComfyFinder::localPort()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QCOMPARE(int(ComfyFinder::localPort(address)), port);
}

void TestComfyFinder::describe_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("line");
    QTest::newRow("with version") << QStringLiteral("0.3.64") << QStringLiteral("ComfyUI on port 8188 (version 0.3.64)");
    QTest::newRow("without") << QString() << QStringLiteral("ComfyUI on port 8188");
}

void TestComfyFinder::describe()
{
    QFETCH(QString, version);
    QFETCH(QString, line);
    QCOMPARE(ComfyFinder::describe(ComfyFound{8188, version}), line);
}

void TestComfyFinder::fallbackRange()
{
    const QList<quint16> ports = ComfyFinder::fallbackRange();
    // The count, the two ends and the lack of equal neighbours after sorting prove together that
    // each port from 8000 to 8300 occurs exactly once. The first four are compared before sorting
    // because the order of the list matters too.
    QCOMPARE(ports.size(), 301);
    QCOMPARE(ports.mid(0, 4), (QList<quint16>{8188, 8000, 8190, 8001}));
    QList<quint16> sorted = ports;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(sorted.first(), quint16(8000));
    QCOMPARE(sorted.last(), quint16(8300));
    QVERIFY(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
}

void TestComfyFinder::deliversAnsweringServersSorted()
{
    FakeComfyUi first;
    FakeComfyUi second;
    FakeComfyUi noSystem;
    FakeComfyUi noVersion;
    FakeComfyUi failing;
    // Valid JSON without a "system" object: such a server must not be reported.
    noSystem.script("GET", QStringLiteral("/system_stats"), FakeComfyUi::Response::json(QJsonObject{{QStringLiteral("devices"), 1}}));
    // A "system" object without a version is enough to be reported, with an empty version.
    noVersion.script("GET", QStringLiteral("/system_stats"),
                     FakeComfyUi::Response::json(QJsonObject{{QStringLiteral("system"), QJsonObject{{QStringLiteral("os"), QStringLiteral("posix")}}}}));
    failing.script("GET", QStringLiteral("/system_stats"), FakeComfyUi::Response::empty(500));

    // The table lists this port as listening, yet no server of the test answers on it.
    const ReservedPort closed;
    QVERIFY(closed.isHeld());
    QTemporaryDir root;
    QVERIFY(ShareTestTools::writeListeningTable(
        root.path(), {second.port(), noSystem.port(), first.port(), closed.port(), noVersion.port(), failing.port(), first.port()}));
    ComfyFinder finder;
    finder.setSystemRoot(root.path());
    Result result;
    QVERIFY(runScan(finder, &result));

    QList<ComfyFound> expected{{first.port(), QStringLiteral("0.3.64")}, {second.port(), QStringLiteral("0.3.64")},
                               {noVersion.port(), QString()}};
    // The system hands out the ports, so which server comes first is known only at run time.
    std::sort(expected.begin(), expected.end(), [](const ComfyFound &a, const ComfyFound &b) { return a.port < b.port; });
    QCOMPARE(result.found.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(result.found.at(i).port, expected.at(i).port);
        QCOMPARE(result.found.at(i).version, expected.at(i).version);
    }
    QCOMPARE(first.requestCount("GET", QStringLiteral("/system_stats")), 1); // listed twice, probed once
    QVERIFY(!finder.isScanning());
}

void TestComfyFinder::secondScanWhileRunningGivesOneResult()
{
    FakeComfyUi comfy;
    // The slow answer keeps the first scan running while the second call comes in.
    comfy.script("GET", QStringLiteral("/system_stats"), FakeComfyUi::Response::delayed(100));
    QTemporaryDir root;
    QVERIFY(ShareTestTools::writeListeningTable(root.path(), {comfy.port()}));
    ComfyFinder finder;
    finder.setSystemRoot(root.path());
    Result result;
    QObject::connect(&finder, &ComfyFinder::finished, &finder, [&result](const QList<ComfyFound> &found) {
        ++result.count;
        result.found = found;
    });
    finder.scan();
    finder.scan();
    QVERIFY(QTest::qWaitFor([&result]() { return result.count > 0; }, 10000));
    QCOMPARE(result.found.size(), 1);
    QCOMPARE(comfy.requestCount("GET", QStringLiteral("/system_stats")), 1);
    // Longer than the 100 ms the answer takes, so a scan queued by the second call would have time
    // to deliver another result.
    QTest::qWait(150);
    QCOMPARE(result.count, 1);
}

void TestComfyFinder::laterScanStartsAfresh()
{
    auto kept = std::make_unique<FakeComfyUi>();
    auto leaving = std::make_unique<FakeComfyUi>();
    QTemporaryDir root;
    QVERIFY(ShareTestTools::writeListeningTable(root.path(), {kept->port(), leaving->port()}));
    ComfyFinder finder;
    finder.setSystemRoot(root.path());
    Result before;
    QVERIFY(runScan(finder, &before));
    QCOMPARE(before.found.size(), 2);
    // The table still lists this port, so the probe alone can drop it from the second result. A
    // finder that carried its list over from the first scan would report two servers again.
    leaving->goDown();
    Result after;
    QVERIFY(runScan(finder, &after));
    QCOMPARE(after.found.size(), 1);
    QCOMPARE(after.found.first().port, kept->port());
}

void TestComfyFinder::otherServicesAreBounded_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("delivered");
    // Without a Content-Length the body ends when the connection closes, which the Endless and
    // Trickle services do not do by themselves.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
    QTest::newRow("answer without end") << int(LocalService::Endless) << head + "{\"system\":{" << false;
    QTest::newRow("answer a byte at a time") << int(LocalService::Trickle) << head + "{\"system\":{}" << false;
    QTest::newRow("head without end") << int(LocalService::Endless) << QByteArray("HTTP/1.1 200 OK\r\nX-Pad: ") << false;
    QTest::newRow("head a byte at a time") << int(LocalService::Trickle) << QByteArray("HTTP/1.1 200 OK\r\nX-Pad: ") << false;
    QTest::newRow("answer at the bound") << int(LocalService::Whole) << answerOfSize(kAnswerBound) << true;
    QTest::newRow("answer one byte past the bound") << int(LocalService::Whole) << answerOfSize(kAnswerBound + 1) << false;
}

// A probe reads at most 64 KiB and ends in its time, however another local program answers; the
// scan still delivers the ComfyUI beside it.
void TestComfyFinder::otherServicesAreBounded()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, start);
    QFETCH(bool, delivered);
    FakeComfyUi comfy;
    LocalService service(LocalService::Kind(kind), start);
    QVERIFY(service.isListening());
    QTemporaryDir root;
    QVERIFY(ShareTestTools::writeListeningTable(root.path(), {comfy.port(), service.serverPort()}));
    ComfyFinder finder;
    finder.setSystemRoot(root.path());
    const qint64 before = residentBytes();

    Result result;
    QVERIFY(runScan(finder, &result));
    QList<quint16> ports;
    for (const ComfyFound &found : std::as_const(result.found))
        ports << found.port;
    // The real ComfyUI is expected in each row, whatever the service beside it does.
    QList<quint16> expected{comfy.port()};
    if (delivered)
        expected << service.serverPort();
    std::sort(expected.begin(), expected.end());
    QCOMPARE(ports, expected);
    // One byte past the bound may be held, as that byte tells an answer that is too long from one
    // that just fits.
    QVERIFY2(finder.peakAnswerBytes() <= kAnswerBound + 1, QByteArray::number(finder.peakAnswerBytes()).constData());
    // The service runs in this process too, so its send buffer is part of the figure. The limit
    // therefore lies far above the 64 KiB a probe may read.
    QVERIFY2(residentBytes() - before < 48 * 1024 * 1024,
             QByteArray::number((residentBytes() - before) / 1024).append(" KiB more").constData());
    // A service that does not stop must be hung up on by the finder. Asking for at least one
    // accepted connection keeps 0 == 0 from passing.
    if (kind != LocalService::Whole)
        QVERIFY(QTest::qWaitFor([&service]() { return service.accepted > 0 && service.closed == service.accepted; }, 10000));
}

QV_TEST_GUILESS_MAIN(TestComfyFinder)
#include "tst_ComfyFinder.moc"
