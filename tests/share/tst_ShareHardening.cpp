#include "support/TestMain.h"

#include "common/Clock.h"
#include "common/Timing.h"
#include "comfy/ProxyRequestHead.h"
#include "share/ShareTestTools.h"

#include <QTest>

#include <memory>

using ShareTestTools::refusal;

namespace {
const QHostAddress kLanPeer(QStringLiteral("192.168.0.9"));

// A request whose head, "\r\n\r\n" included, is exactly `size` bytes.
QByteArray headOfSize(const QByteArray &prefix, qsizetype size)
{
    const QByteArray start = "GET " + prefix + "/queue HTTP/1.1\r\nX-Pad: ";
    const qsizetype pad = size - start.size() - 4;
    return start + QByteArray(pad, 'p') + "\r\n\r\n";
}
} // namespace

class TestShareHardening : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void blockedPeerIsCutAtItsHead();
    void unacceptedPerPeerLimit();
    void unacceptedTotalLimit();
    void headBound_data();
    void headBound();
    void endlessHeadIsCountedAndCut();
    void incompleteHeadTimesOut();

private:
    std::unique_ptr<ProxyRig> rig;
};

void TestShareHardening::init()
{
    rig = std::make_unique<ProxyRig>();
    QVERIFY(rig->start());
}

void TestShareHardening::cleanup()
{
    rig.reset();
    Timing::setScale(1.0);
    Clock::reset();
}

void TestShareHardening::blockedPeerIsCutAtItsHead()
{
    QObject owner;
    QTcpSocket *early = rig->open(kLanPeer, &owner);
    QVERIFY(early);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(rig->send("GET /k/NOPE/queue HTTP/1.1\r\n\r\n", kLanPeer).bytes, refusal(403, "Forbidden"));
    QVERIFY(rig->guard.blocked(kLanPeer.toString()));

    QByteArray got;
    connect(early, &QTcpSocket::readyRead, this, [&]() { got += early->readAll(); });
    early->write("GET " + rig->prefix + "/queue HTTP/1.1\r\n\r\n");
    QVERIFY(QTest::qWaitFor([early]() { return early->state() == QAbstractSocket::UnconnectedState; }, 10000));
    QVERIFY(got.isEmpty());
    QCOMPARE(rig->forwarded().size(), 0);
    QCOMPARE(rig->guard.failureCount(kLanPeer.toString()), 8);
}

void TestShareHardening::unacceptedPerPeerLimit()
{
    rig->comfy.script("GET", QStringLiteral("/queue"), FakeComfyUi::Response::hang());
    QObject owner;
    QList<QTcpSocket *> idle;
    for (int i = 0; i < ShareProxy::kMaxUnacceptedPerPeer; ++i) {
        QTcpSocket *socket = rig->open(kLanPeer, &owner);
        QVERIFY(socket);
        idle.append(socket);
    }
    QVERIFY(!rig->open(kLanPeer, &owner));
    QVERIFY(rig->open(QHostAddress(QStringLiteral("192.168.0.10")), &owner));
    QVERIFY(!rig->open(QHostAddress(QStringLiteral("::ffff:192.168.0.9")), &owner)); // the same peer

    // A connection whose head was accepted no longer holds a place, even while it waits upstream.
    idle.first()->write("GET " + rig->prefix + "/queue HTTP/1.1\r\n\r\n");
    QVERIFY(rig->comfy.waitForRequest("GET", QStringLiteral("/queue")));
    QVERIFY(rig->open(kLanPeer, &owner));
    QCOMPARE(rig->guard.failureCount(kLanPeer.toString()), 0);
}

void TestShareHardening::unacceptedTotalLimit()
{
    QObject owner;
    for (int i = 0; i < ShareProxy::kMaxUnacceptedTotal; ++i)
        QVERIFY(rig->open(QHostAddress(QStringLiteral("10.0.%1.%2").arg(i / 7).arg(i % 7 + 1)), &owner));
    QCOMPARE(rig->guard.proxy()->unacceptedConnections(), ShareProxy::kMaxUnacceptedTotal);
    QVERIFY(!rig->open(QHostAddress(QStringLiteral("10.1.0.1")), &owner));
    QVERIFY(!rig->open(QHostAddress(QHostAddress::LocalHost), &owner));
    QCOMPARE(rig->guard.clients(), ShareProxy::kMaxUnacceptedTotal);
}

void TestShareHardening::headBound_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("forwarded");
    QTest::newRow("at the bound") << int(ProxyRequestHead::kMaxHeadBytes) << true;
    QTest::newRow("one past, in one read") << int(ProxyRequestHead::kMaxHeadBytes) + 1 << false;
    QTest::newRow("far past, in one read") << 40000 << false;
}

void TestShareHardening::headBound()
{
    QFETCH(int, size);
    QFETCH(bool, forwarded);
    const QByteArray request = headOfSize(rig->prefix, size);
    QCOMPARE(request.size(), size);
    const ShareTestTools::RawAnswer answer = rig->send(request, kLanPeer);
    QVERIFY(answer.closed);
    if (forwarded) {
        QVERIFY2(answer.bytes.startsWith("HTTP/1.1 200 OK\r\n"), answer.bytes.left(200).constData());
        QCOMPARE(rig->forwarded().size(), 1);
    } else {
        QCOMPARE(answer.bytes, refusal(400, "Bad Request"));
        QCOMPARE(rig->forwarded().size(), 0);
    }
    QCOMPARE(rig->guard.failureCount(kLanPeer.toString()), 0);
}

void TestShareHardening::endlessHeadIsCountedAndCut()
{
    const QByteArray request = "GET " + rig->prefix + "/queue HTTP/1.1\r\nX-Pad: " + QByteArray(20000, 'p');
    const ShareTestTools::RawAnswer answer = rig->send(request, kLanPeer);
    QVERIFY(answer.closed);
    QVERIFY(answer.bytes.isEmpty());
    QCOMPARE(rig->guard.failureCount(kLanPeer.toString()), 1);
    QCOMPARE(rig->forwarded().size(), 0);
}

void TestShareHardening::incompleteHeadTimesOut()
{
    Timing::setScale(0.01); // 15 s become 150 ms
    QObject owner;
    QTcpSocket *slow = rig->open(kLanPeer, &owner);
    QVERIFY(slow);
    slow->write("GET " + rig->prefix + "/queue HTTP/1.1\r\n");
    QVERIFY(QTest::qWaitFor([slow]() { return slow->state() == QAbstractSocket::UnconnectedState; }, 10000));
    QVERIFY(slow->readAll().isEmpty());
    QCOMPARE(rig->guard.failureCount(kLanPeer.toString()), 0);
    QCOMPARE(rig->guard.clients(), 0);
}

QV_TEST_GUILESS_MAIN(TestShareHardening)
#include "tst_ShareHardening.moc"
