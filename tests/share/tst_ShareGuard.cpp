/*
 * Checks the share guard from outside: the share code it keeps, the addresses it accepts as local,
 * the block it puts on a peer after eight failures, the ComfyUI port it picks and how it reports
 * listen errors. Time and block tests feed failures to a guard and move Clock forward by hand, so
 * five minutes pass without waiting. Tests that need a running share start it through ProxyRig,
 * while the port tests give a plain guard a listening table written for them. The settings store
 * and the clock are shared by the tests, so init() puts both into a known state before each one.
 */
#include "support/TestMain.h"

#include "comfy/ShareGuard.h"
#include "common/Clock.h"
#include "model/AppSettings.h"
#include "share/ShareTestTools.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {
const QString kPeer = QStringLiteral("192.168.0.9");

// Gives direct access to the stored keys, built on the first call and reused. The tests rely on
// AppSettings reading the same store: init() clears the share group here, and
// codeIsMadeOnceAndKept() then expects an empty shareCode().
QSettings &raw()
{
    static QSettings settings(QStringLiteral("Quorvantel"), QStringLiteral("Quorvantel"));
    return settings;
}

void fail(ShareGuard &guard, int times)
{
    for (int i = 0; i < times; ++i)
        guard.failed(kPeer);
}
} // namespace

class TestShareGuard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void codeIsMadeOnceAndKept();
    void newCodeReplacesTheStoredOne();
    void madeCodesUseTheAlphabetOnly();
    void lanRule_data();
    void lanRule();
    void eighthFailureBlocks();
    void oldFailuresExpire();
    void blockedPeersShowTimeLeft_data();
    void blockedPeersShowTimeLeft();
    void stopUnblocks();
    void startTwiceScansOnce();
    void portChoice();
    void emptyScanKeepsQuiet();
    void comfyStatus();
    void upstreamFallsBackToConfiguredPort_data();
    void upstreamFallsBackToConfiguredPort();
    void portInUse();
    void otherListenFailure();
    void connectionStrings();
};

// Removing the group also drops a code or port left by an earlier test, so it must come before the
// port is written. Port 0 asks the system for a free port, which keeps a guard from colliding with
// a share already running on the machine.
void TestShareGuard::init()
{
    raw().remove(QStringLiteral("share"));
    raw().setValue(QStringLiteral("share/port"), 0);
    AppSettings::instance().setComfyUrl(QStringLiteral("http://127.0.0.1:8188"));
    Clock::reset();
}

void TestShareGuard::cleanup()
{
    Clock::reset();
}

void TestShareGuard::codeIsMadeOnceAndKept()
{
    ShareGuard guard;
    // Building the guard must not create a code yet; the first call of code() makes and stores it,
    // and the second call returns the stored one.
    QVERIFY(AppSettings::instance().shareCode().isEmpty());
    const QString code = guard.code();
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z2-9]{4}-[A-Z2-9]{4}$")).match(code).hasMatch(), qPrintable(code));
    QCOMPARE(AppSettings::instance().shareCode(), code);
    QCOMPARE(guard.code(), code);
}

void TestShareGuard::newCodeReplacesTheStoredOne()
{
    ShareGuard guard;
    const QString old = guard.code();
    // The spy starts after the first code exists, so what it counts comes from newCode().
    QSignalSpy changed(&guard, &ShareGuard::changed);
    QString made = guard.newCode();
    // A code has eight free signs out of 32, hence 32^8 = 2^40 codes. A repeat is legal, so the
    // test draws up to five more times instead of failing on it.
    for (int i = 0; made == old && i < 5; ++i) // one chance in 2^40
        made = guard.newCode();
    QVERIFY(made != old);
    QCOMPARE(guard.code(), made);
    QVERIFY(changed.count() >= 1);
}

void TestShareGuard::madeCodesUseTheAlphabetOnly()
{
    QSet<QChar> seen;
    for (int i = 0; i < 400; ++i) {
        const QString code = ShareGuard::makeCode();
        QCOMPARE(code.size(), 9);
        QCOMPARE(code.at(4), QLatin1Char('-'));
        for (const QChar c : code)
            seen.insert(c);
    }
    for (const char absent : {'I', 'O', '0', '1'})
        QVERIFY(!seen.contains(QLatin1Char(absent)));
    // 26 letters and 10 digits less the four absent ones leave 32 signs, and the dash makes 33.
    // With even draws a given sign is missing from all 3200 with a chance of (31/32)^3200, about
    // 10^-44, so a failure here points to the alphabet and not to bad luck.
    QCOMPARE(seen.size(), 33); // all 32 signs and the dash show up in 3200 draws
}

void TestShareGuard::lanRule_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("passes");
    QTest::newRow("10/8") << QStringLiteral("10.200.3.4") << true;
    QTest::newRow("below 172.16") << QStringLiteral("172.15.0.1") << false;
    QTest::newRow("172.16 start") << QStringLiteral("172.16.0.1") << true;
    QTest::newRow("172.31 end") << QStringLiteral("172.31.255.255") << true;
    QTest::newRow("above 172.31") << QStringLiteral("172.32.0.1") << false;
    QTest::newRow("192.168") << QStringLiteral("192.168.0.9") << true;
    QTest::newRow("192.169") << QStringLiteral("192.169.0.1") << false;
    QTest::newRow("link-local") << QStringLiteral("169.254.10.1") << true;
    QTest::newRow("shared 100.64") << QStringLiteral("100.64.0.1") << true;
    QTest::newRow("shared end") << QStringLiteral("100.127.255.255") << true;
    QTest::newRow("above shared") << QStringLiteral("100.128.0.1") << false;
    QTest::newRow("public") << QStringLiteral("8.8.8.8") << false;
    QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << false;
    // An IPv4 address mapped into IPv6 is judged by the IPv4 part, so a dual-stack listener gives
    // the same verdict for a peer in both spellings.
    QTest::newRow("mapped lan") << QStringLiteral("::ffff:192.168.0.9") << true;
    QTest::newRow("mapped public") << QStringLiteral("::ffff:8.8.8.8") << false;
    QTest::newRow("ipv6 loopback") << QStringLiteral("::1") << false;
    // Link-local addresses pass in IPv4 (169.254) but not in IPv6, in spite of the method's name.
    QTest::newRow("ipv6 link-local") << QStringLiteral("fe80::1") << false;
    QTest::newRow("unspecified") << QStringLiteral("::") << false;
}

void TestShareGuard::lanRule()
{
    QFETCH(QString, address);
    QFETCH(bool, passes);
    QCOMPARE(ShareGuard::privateOrLinkLocal(QHostAddress(address)), passes);
}

void TestShareGuard::eighthFailureBlocks()
{
    ShareGuard guard;
    QSignalSpy changed(&guard, &ShareGuard::changed);
    // Seven failures stay below the limit and are silent: no block and no signal.
    fail(guard, 7);
    QVERIFY(!guard.blocked(kPeer));
    QCOMPARE(changed.count(), 0);
    // 299 s keeps the first seven inside the window of 300 s, so the next failure is the eighth
    // that counts.
    Clock::advance(299000);
    guard.failed(kPeer);
    QVERIFY(guard.blocked(kPeer));
    QCOMPARE(changed.count(), 1);
    guard.failed(kPeer); // still blocked after a further failure: told again
    QCOMPARE(changed.count(), 2);
    // Failures are kept per address, so a neighbour on the same network is not affected.
    QVERIFY(!guard.blocked(QStringLiteral("192.168.0.10")));
}

void TestShareGuard::oldFailuresExpire()
{
    ShareGuard guard;
    guard.failed(kPeer);
    Clock::advance(10000);
    // One failure at 0 s and seven at 10 s make eight within the window, which blocks the peer.
    fail(guard, 7);
    QVERIFY(guard.blocked(kPeer));
    Clock::advance(290100); // the first failure is now older than five minutes
    QVERIFY(!guard.blocked(kPeer));
    // At 300.1 s the first failure has dropped out and the seven from 10 s are 290.1 s old. The
    // block ends by itself because the count is below eight again; nothing has to lift it.
    QCOMPARE(guard.failureCount(kPeer), 7);
    QVERIFY(guard.blockedPeers().isEmpty());
}

// The time left is rounded up to whole minutes. Eight failures at 0 s hold the block until 300 s:
// after 10 s, 290 s are left and shown as 5 min; after 250 s, 50 s give 1 min; after 61 s, 239 s
// give 4 min.
void TestShareGuard::blockedPeersShowTimeLeft_data()
{
    QTest::addColumn<int>("laterFailures"); // made 200 s after the first eight
    QTest::addColumn<int>("waitedSeconds");
    QTest::addColumn<QString>("line");
    QTest::newRow("10 s after") << 0 << 10 << QStringLiteral("192.168.0.9 (5 min)");
    QTest::newRow("250 s after") << 0 << 250 << QStringLiteral("192.168.0.9 (1 min)");
    QTest::newRow("just under 4 min left") << 0 << 61 << QStringLiteral("192.168.0.9 (4 min)");
    // Ten failures: the block lifts when the eighth newest (one of the first eight) expires.
    QTest::newRow("from the eighth newest") << 2 << 200 << QStringLiteral("192.168.0.9 (2 min)");
}

void TestShareGuard::blockedPeersShowTimeLeft()
{
    QFETCH(int, laterFailures);
    QFETCH(int, waitedSeconds);
    QFETCH(QString, line);
    ShareGuard guard;
    fail(guard, 8);
    guard.failed(QStringLiteral("10.0.0.3")); // one failure only: not listed
    if (laterFailures > 0) {
        Clock::advance(200000);
        fail(guard, laterFailures);
        // waitedSeconds counts from the first eight failures, so the 200 s already passed are
        // taken off. In the row with two later failures this advance is 0 ms, and 300 - 200 = 100
        // s are left, shown as 2 min.
        Clock::advance(qint64(waitedSeconds) * 1000 - 200000);
    } else {
        Clock::advance(qint64(waitedSeconds) * 1000);
    }
    QCOMPARE(guard.blockedPeers(), QStringList{line});
}

// Stopping the share forgets the failures, so a restart is a way to let a blocked peer back in.
void TestShareGuard::stopUnblocks()
{
    ProxyRig rig;
    QVERIFY(rig.start());
    fail(rig.guard, 8);
    QVERIFY(rig.guard.blocked(kPeer));
    rig.guard.stop();
    QVERIFY(!rig.guard.isListening());
    QVERIFY(rig.guard.start());
    QVERIFY(!rig.guard.blocked(kPeer));
    // A real request shows that the proxy agrees with blocked(). The first 12 bytes hold the
    // protocol and the status code, so the comparison does not depend on the headers or the body.
    QCOMPARE(rig.send("GET " + rig.prefix + "/queue HTTP/1.1\r\n\r\n", QHostAddress(kPeer)).bytes.left(12),
             QByteArray("HTTP/1.1 200"));
}

void TestShareGuard::startTwiceScansOnce()
{
    ProxyRig rig;
    QVERIFY(rig.start());
    QSignalSpy changed(&rig.guard, &ShareGuard::changed);
    // Starting a guard that already listens reports success but does nothing else: no scan, no
    // signal and no request to ComfyUI.
    QVERIFY(rig.guard.start());
    QVERIFY(!rig.guard.finder()->isScanning());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(rig.comfy.requestCount("GET", QStringLiteral("/system_stats")), 0); // the rig cleared the first
}

void TestShareGuard::portChoice()
{
    FakeComfyUi lower;
    FakeComfyUi higher;
    // The system hands out the two ports in no fixed order, so they are sorted here. The
    // configured server gets the higher port; otherwise taking the lowest port would also pass the
    // first check.
    FakeComfyUi &configured = lower.port() < higher.port() ? higher : lower;
    FakeComfyUi &other = lower.port() < higher.port() ? lower : higher;
    QTemporaryDir root;
    QVERIFY(ShareTestTools::writeListeningTable(root.path(), {lower.port(), higher.port()}));
    ShareGuard guard;
    guard.finder()->setSystemRoot(root.path());
    QSignalSpy changed(&guard, &ShareGuard::changed);

    AppSettings::instance().setComfyUrl(QStringLiteral("http://localhost:%1").arg(configured.port()));
    guard.findComfy();
    // scanned() can serve as the end mark for the first scan alone, because it is already true
    // when the later ones begin. The second scan is awaited by its signal, and the third, which
    // must send none, by isScanning().
    QVERIFY(QTest::qWaitFor([&guard]() { return guard.scanned(); }, 10000));
    QCOMPARE(guard.comfyPort(), configured.port());
    QCOMPARE(changed.count(), 1);

    // The configured address is on another PC: the lowest port found is taken.
    AppSettings::instance().setComfyUrl(QStringLiteral("http://10.0.0.5:%1").arg(configured.port()));
    guard.findComfy();
    QVERIFY(QTest::qWaitFor([&changed]() { return changed.count() == 2; }, 10000));
    QCOMPARE(guard.comfyPort(), other.port());

    // Same result again: no signal.
    guard.findComfy();
    QVERIFY(QTest::qWaitFor([&guard]() { return !guard.finder()->isScanning(); }, 10000));
    QCOMPARE(changed.count(), 2);
}

void TestShareGuard::emptyScanKeepsQuiet()
{
    ProxyRig rig;
    // The code is made before the spy listens, so a signal from making it cannot enter the count.
    rig.guard.code();
    QSignalSpy changed(&rig.guard, &ShareGuard::changed);
    QVERIFY(rig.start(false));
    QCOMPARE(rig.guard.comfyPort(), quint16(0));
    // The port is 0 before and after a scan that finds nothing, so there is no change to announce.
    QCOMPARE(changed.count(), 1); // the start only
}

void TestShareGuard::comfyStatus()
{
    ProxyRig rig;
    QCOMPARE(rig.guard.comfyStatus(), QStringLiteral("Looking for ComfyUI on this PC..."));
    QVERIFY(rig.start(false));
    QCOMPARE(rig.guard.comfyStatus(),
             QStringLiteral("ComfyUI was not found on this PC. Open ComfyUI here; it is found by itself."));
    // The table now lists the fake ComfyUI, but the guard learns of it with the next scan, hence
    // the call of findComfy().
    QVERIFY(ShareTestTools::writeListeningTable(rig.root.path(), {rig.comfy.port()}));
    rig.guard.findComfy();
    QVERIFY(QTest::qWaitFor([&rig]() { return rig.guard.comfyPort() != 0; }, 10000));
    QCOMPARE(rig.guard.comfyStatus(), QStringLiteral("ComfyUI found on port %1.").arg(rig.comfy.port()));
}

void TestShareGuard::upstreamFallsBackToConfiguredPort_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("with port") << QStringLiteral("http://127.0.0.1:8200") << 8200;
    QTest::newRow("without port") << QStringLiteral("http://localhost") << 8188;
    QTest::newRow("no scheme") << QStringLiteral("10.0.0.5:9000") << 9000;
}

void TestShareGuard::upstreamFallsBackToConfiguredPort()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    // This guard has not scanned, so it has no port of its own and takes the one in the configured
    // address, or 8188 if the address names none.
    ShareGuard guard;
    AppSettings::instance().setComfyUrl(address);
    QCOMPARE(int(guard.upstreamPort()), port);
}

void TestShareGuard::portInUse()
{
    // Given back below, the port must still be free for the second start.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, ReservedPort::outsideSystemRange()));
    raw().setValue(QStringLiteral("share/port"), taken.serverPort());
    // The scan that a successful start begins reads a table of one port that never answers: the
    // machine's own table lists other programs' servers, other tests' among them, and probing
    // those makes their requests and connections come from a stranger.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir root;
    QVERIFY(ShareTestTools::writeListeningTable(root.path(), {silent.serverPort()}));
    ShareGuard guard;
    guard.finder()->setSystemRoot(root.path());
    // The guard has to use the same address as `taken` for the two to collide on the port.
    guard.setListenAddress(QHostAddress(QHostAddress::LocalHost));
    QSignalSpy changed(&guard, &ShareGuard::changed);
    QVERIFY(!guard.start());
    QVERIFY(!guard.isListening());
    QCOMPARE(guard.error(), QStringLiteral("The port %1 is already used by another program.").arg(taken.serverPort()));
    // A failed start is announced too, so a listener to changed() can show the error. The later
    // start that succeeds must clear that text.
    QCOMPARE(changed.count(), 1);
    taken.close();
    QVERIFY(guard.start());
    QVERIFY(guard.error().isEmpty());
}

void TestShareGuard::otherListenFailure()
{
    ShareGuard guard;
    guard.setListenAddress(QHostAddress(QStringLiteral("192.0.2.1"))); // not an address of this machine
    QVERIFY(!guard.start());
    // The message names port 0 because init() stored it.
    QVERIFY2(guard.error().startsWith(QStringLiteral("Sharing could not listen on port 0: ")), qPrintable(guard.error()));
    // Some reason must follow the fixed text, but its wording is left open.
    QVERIFY(guard.error().size() > QStringLiteral("Sharing could not listen on port 0: ").size());
    QVERIFY(!guard.error().contains(QStringLiteral("already used")));
}

void TestShareGuard::connectionStrings()
{
    raw().setValue(QStringLiteral("share/port"), 8189);
    ShareGuard guard;
    const QString code = guard.code();
    const QStringList list = guard.connectionStrings();
    // How many addresses there are depends on the machine's network, so the test fixes no count
    // and checks the form of each entry: address, port, then the code as part of the path.
    for (const QString &entry : list) {
        QVERIFY2(entry.endsWith(QStringLiteral(":8189/k/") + code), qPrintable(entry));
        QVERIFY(ShareGuard::privateOrLinkLocal(QHostAddress(entry.section(QLatin1Char(':'), 0, 0))));
    }
}

// The class is declared in a .cpp file, so its meta-object code comes from the .moc file included
// below and must stay after the class.
QV_TEST_GUILESS_MAIN(TestShareGuard)
#include "tst_ShareGuard.moc"
