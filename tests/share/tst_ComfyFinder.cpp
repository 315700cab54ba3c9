#include "support/TestMain.h"

#include "comfy/ComfyFinder.h"
#include "share/ShareTestTools.h"
#include "support/FakeComfyUi.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {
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
    const bool ended = QTest::qWaitFor([result]() { return result->count > 0; }, 20000);
    QObject::disconnect(connection);
    return ended;
}

quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort(); // free again once the server is gone
}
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
};

void TestComfyFinder::localPort_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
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
    noSystem.script("GET", QStringLiteral("/system_stats"), FakeComfyUi::Response::json(QJsonObject{{QStringLiteral("devices"), 1}}));
    noVersion.script("GET", QStringLiteral("/system_stats"),
                     FakeComfyUi::Response::json(QJsonObject{{QStringLiteral("system"), QJsonObject{{QStringLiteral("os"), QStringLiteral("posix")}}}}));
    failing.script("GET", QStringLiteral("/system_stats"), FakeComfyUi::Response::empty(500));

    QTemporaryDir root;
    QVERIFY(ShareTestTools::writeListeningTable(
        root.path(), {second.port(), noSystem.port(), first.port(), closedPort(), noVersion.port(), failing.port(), first.port()}));
    ComfyFinder finder;
    finder.setSystemRoot(root.path());
    Result result;
    QVERIFY(runScan(finder, &result));

    QList<ComfyFound> expected{{first.port(), QStringLiteral("0.3.64")}, {second.port(), QStringLiteral("0.3.64")},
                               {noVersion.port(), QString()}};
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
    leaving->goDown();
    Result after;
    QVERIFY(runScan(finder, &after));
    QCOMPARE(after.found.size(), 1);
    QCOMPARE(after.found.first().port, kept->port());
}

QV_TEST_GUILESS_MAIN(TestComfyFinder)
#include "tst_ComfyFinder.moc"
