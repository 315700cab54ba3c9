/*
 * Puts the running share proxy under the load of peers that hold connections open, send heads that
 * are too long or never end, or go on after being blocked. A new ProxyRig for each test joins the
 * proxy and its guard to a fake ComfyUI and lets a local socket stand for a chosen peer address.
 * The tests then compare three things: what the socket gets back, what reached ComfyUI, and how
 * many failures the guard noted for that peer. The last matters because eight of them block a
 * peer, so an honest client must not collect them by accident.
 */
#include "support/TestMain.h"

#include "common/Clock.h"
#include "common/Timing.h"
#include "comfy/ProxyRequestHead.h"
#include "share/ShareTestTools.h"

#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using ShareTestTools::refusal;

namespace {
const QHostAddress kLanPeer(QStringLiteral("192.168.0.9"));

// A request whose head, "\r\n\r\n" included, is exactly `size` bytes.
QByteArray headOfSize(const QByteArray &prefix, qsizetype size)
{
    const QByteArray start = "GET " + prefix + "/queue HTTP/1.1\r\nX-Pad: ";
    // The 4 stands for the closing "\r\n\r\n". With a start of 50 bytes and a size of 1000 the
    // padding is 946, and 50 + 946 + 4 = 1000. The size must be at least start.size() + 4.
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
    void fullSlotsMakeRoomForNewcomers();
    void pairedPcServedWhilePeersHoldHeads();
    void headBound_data();
    void headBound();
    void endlessHeadIsCountedAndCut();
    void incompleteHeadTimesOut();
    void peerWhoseHeadsTimeOutIsBlocked();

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
    // The rig goes first, so that no live connection sees the time scale and the clock change
    // under it.
    rig.reset();
    Timing::setScale(1.0);
    Clock::reset();
}

void TestShareHardening::blockedPeerIsCutAtItsHead()
{
    QObject owner;
    // This connection must be open before the block, since a blocked peer no longer gets a new
    // one.
    QTcpSocket *early = rig->open(kLanPeer, &owner);
    QVERIFY(early);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(rig->send("GET /k/NOPE/queue HTTP/1.1\r\n\r\n", kLanPeer).bytes, refusal(403, "Forbidden"));
    QVERIFY(rig->guard.blocked(kLanPeer.toString()));

    QByteArray got;
    connect(early, &QTcpSocket::readyRead, this, [&]() { got += early->readAll(); });
    // The request carries the right prefix, so the block alone can be what stops it. It is cut
    // without a byte of answer, is not forwarded and adds no failure to the eight.
    early->write("GET " + rig->prefix + "/queue HTTP/1.1\r\n\r\n");
    QVERIFY(QTest::qWaitFor([early]() { return early->state() == QAbstractSocket::UnconnectedState; }, 10000));
    QVERIFY(got.isEmpty());
    QCOMPARE(rig->forwarded().size(), 0);
    QCOMPARE(rig->guard.failureCount(kLanPeer.toString()), 8);
}

void TestShareHardening::unacceptedPerPeerLimit()
{
    // The fake ComfyUI keeps the request waiting, so the accepted connection below stays open
    // while its place is checked.
    rig->comfy.script("GET", QStringLiteral("/queue"), FakeComfyUi::Response::hang());
    QObject owner;
    QList<QTcpSocket *> idle;
    for (int i = 0; i < ShareProxy::kMaxUnacceptedPerPeer; ++i) {
        QTcpSocket *socket = rig->open(kLanPeer, &owner);
        QVERIFY(socket);
        idle.append(socket);
    }
    // The peer has used up its places, so the next connection is refused, while another address
    // still gets in. The limit belongs to the peer and not to the proxy as a whole.
    QVERIFY(!rig->open(kLanPeer, &owner));
    QVERIFY(rig->open(QHostAddress(QStringLiteral("192.168.0.10")), &owner));
    QVERIFY(!rig->open(QHostAddress(QStringLiteral("::ffff:192.168.0.9")), &owner)); // the same peer

    // A connection whose head was accepted no longer holds a place, even while it waits upstream.
    idle.first()->write("GET " + rig->prefix + "/queue HTTP/1.1\r\n\r\n");
    // Once the request has arrived upstream, the proxy must have accepted the head, so the place
    // is known to be free before the next connection is tried.
    QVERIFY(rig->comfy.waitForRequest("GET", QStringLiteral("/queue")));
    QVERIFY(rig->open(kLanPeer, &owner));
    QCOMPARE(rig->guard.failureCount(kLanPeer.toString()), 0);
}

void TestShareHardening::fullSlotsMakeRoomForNewcomers()
{
    QObject owner;
    QList<QTcpSocket *> idle;
    for (int i = 0; i < ShareProxy::kMaxUnacceptedTotal; ++i) {
        QTcpSocket *socket = rig->open(QHostAddress(QStringLiteral("10.0.%1.%2").arg(i / 7).arg(i % 7 + 1)), &owner);
        QVERIFY(socket);
        idle.append(socket);
    }
    QCOMPARE(rig->guard.proxy()->unacceptedConnections(), ShareProxy::kMaxUnacceptedTotal);

    // Each newcomer takes the place of the connection that has waited longest.
    const auto arrive = [&](const QHostAddress &from) {
        rig->peer = from;
        // The count is read before connecting, so a rise means that the proxy has dealt with this
        // newcomer.
        const int before = rig->handled;
        auto *socket = new QTcpSocket(&owner);
        socket->connectToHost(QStringLiteral("127.0.0.1"), rig->port());
        return QTest::qWaitFor([&]() { return rig->handled > before; }, 10000) ? socket : nullptr;
    };
    QTcpSocket *late = arrive(QHostAddress(QStringLiteral("10.1.0.1")));
    QVERIFY(late);
    QVERIFY(QTest::qWaitFor([&]() { return idle.at(0)->state() == QAbstractSocket::UnconnectedState; }, 10000));
    QVERIFY(arrive(QHostAddress(QHostAddress::LocalHost)));
    QVERIFY(QTest::qWaitFor([&]() { return idle.at(1)->state() == QAbstractSocket::UnconnectedState; }, 10000));
    // One connection leaves for each that comes, so the total stays at the limit. The third oldest
    // is still connected, which shows that no more were cut than needed.
    QCOMPARE(rig->guard.proxy()->unacceptedConnections(), ShareProxy::kMaxUnacceptedTotal);
    QCOMPARE(rig->guard.clients(), ShareProxy::kMaxUnacceptedTotal);
    QCOMPARE(idle.at(2)->state(), QAbstractSocket::ConnectedState);

    // The newcomer is served; the ones that made room count as no failure.
    QByteArray got;
    connect(late, &QTcpSocket::readyRead, this, [&]() { got += late->readAll(); });
    late->write("GET " + rig->prefix + "/queue HTTP/1.1\r\n\r\n");
    QVERIFY(QTest::qWaitFor([late]() { return late->state() == QAbstractSocket::UnconnectedState; }, 10000));
    QVERIFY2(got.startsWith("HTTP/1.1 200 OK\r\n"), got.left(200).constData());
    QCOMPARE(rig->guard.failureCount(QStringLiteral("10.0.0.1")), 0);
}

// Ten LAN peers keep eight heads open each, add a byte now and then, and open a new connection
// for every one that is cut. Meanwhile the paired PC asks again and again: it is served.
void TestShareHardening::pairedPcServedWhilePeersHoldHeads()
{
    // The peers connect from 127.0.0.2 to 127.0.0.11 and stand for 10.0.0.2 to 10.0.0.11; the
    // paired PC connects from 127.0.0.1.
    rig->guard.proxy()->setPeerSeam([](const QTcpSocket &socket) {
        // A connection from another program on the machine is kept apart as a stranger, so it
        // cannot pass for one of the peers or the paired PC.
        if (!LocalPeer::isThisProcess(socket))
            return ShareTestTools::stranger();
        const quint32 host = socket.peerAddress().toIPv4Address() & 0xFFu;
        return host == 1 ? kLanPeer : QHostAddress(0x0A000000u | host);
    });
    QObject owner;
    int cut = 0;
    // A std::function, because the lambda has to call itself by reference when a connection is
    // cut.
    std::function<void(int)> hold = [&](int peer) {
        auto *socket = new QTcpSocket(&owner);
        socket->bind(QHostAddress(QHostAddress(QStringLiteral("127.0.0.1")).toIPv4Address() + quint32(peer)), 0);
        connect(socket, &QTcpSocket::connected, socket, [socket]() { socket->write("GET /k/"); });
        connect(socket, &QTcpSocket::disconnected, &owner, [&, socket, peer]() {
            ++cut;
            // The socket is still sending its signal here, so it is deleted later, and the new
            // connection waits for the next turn of the event loop.
            socket->deleteLater();
            QTimer::singleShot(0, &owner, [&hold, peer]() { hold(peer); });
        });
        socket->connectToHost(QStringLiteral("127.0.0.1"), rig->port());
    };
    for (int peer = 2; peer <= 11; ++peer) {
        for (int i = 0; i < ShareProxy::kMaxUnacceptedPerPeer; ++i)
            hold(peer);
    }
    QTimer trickle;
    connect(&trickle, &QTimer::timeout, &owner, [&owner]() {
        for (QTcpSocket *socket : owner.findChildren<QTcpSocket *>()) {
            // The added bytes contain no line end, so these heads grow but are never complete.
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write("x");
        }
    });
    trickle.start(200);
    // Polling starts when the places are full; earlier polls could be served without having to
    // displace anyone.
    QVERIFY(QTest::qWaitFor([this]() { return rig->guard.proxy()->unacceptedConnections() == ShareProxy::kMaxUnacceptedTotal; },
                            10000));

    int answered = 0;
    for (int poll = 0; poll < 10; ++poll) {
        const ShareTestTools::RawAnswer answer =
            ShareTestTools::exchange(rig->port(), "GET " + rig->prefix + "/queue HTTP/1.1\r\n\r\n", 5000);
        if (answer.bytes.startsWith("HTTP/1.1 200 OK\r\n"))
            ++answered;
        QTest::qWait(100);
    }
    qInfo("%d of 10 polls answered, %d held heads cut meanwhile", answered, cut);
    // Polls and held heads compete for the same places, so one miss in ten is allowed. A poll that
    // loses its place must still not count as a failure of the paired PC.
    QVERIFY2(answered >= 9, QByteArray::number(answered).constData());
    QCOMPARE(rig->guard.failureCount(kLanPeer.toString()), 0);
    trickle.stop();
    // Cuts that come after this, and zero timers already waiting, call an empty function, so no
    // new connections open while the test ends.
    hold = [](int) {};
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
    // Makes sure the helper hit the size exactly, since one byte decides between the first two
    // rows.
    QCOMPARE(request.size(), size);
    const ShareTestTools::RawAnswer answer = rig->send(request, kLanPeer);
    QVERIFY(answer.closed);
    if (forwarded) {
        QVERIFY2(answer.bytes.startsWith("HTTP/1.1 200 OK\r\n"), answer.bytes.left(200).constData());
        QCOMPARE(rig->forwarded().size(), 1);
    } else {
        // The head is too long but does end, so it gets a proper 400 and counts as no failure.
        QCOMPARE(answer.bytes, refusal(400, "Bad Request"));
        QCOMPARE(rig->forwarded().size(), 0);
    }
    QCOMPARE(rig->guard.failureCount(kLanPeer.toString()), 0);
}

void TestShareHardening::endlessHeadIsCountedAndCut()
{
    // No blank line follows the padding, so there is no whole request to answer. The proxy cuts
    // the connection silently and notes a failure, unlike the overlong but finished head in
    // headBound().
    const QByteArray request = "GET " + rig->prefix + "/queue HTTP/1.1\r\nX-Pad: " + QByteArray(20000, 'p');
    const ShareTestTools::RawAnswer answer = rig->send(request, kLanPeer);
    QVERIFY(answer.closed);
    QVERIFY(answer.bytes.isEmpty());
    QCOMPARE(rig->guard.failureCount(kLanPeer.toString()), 1);
    QCOMPARE(rig->forwarded().size(), 0);
}

void TestShareHardening::incompleteHeadTimesOut()
{
    // Set before the connection opens, so that its wait for the head is short from the start.
    Timing::setScale(0.01); // 15 s become 150 ms
    QObject owner;
    QTcpSocket *slow = rig->open(kLanPeer, &owner);
    QVERIFY(slow);
    // One line end finishes the request line but not the head, so the proxy goes on waiting until
    // the time is up.
    slow->write("GET " + rig->prefix + "/queue HTTP/1.1\r\n");
    QVERIFY(QTest::qWaitFor([slow]() { return slow->state() == QAbstractSocket::UnconnectedState; }, 10000));
    QVERIFY(slow->readAll().isEmpty());
    QCOMPARE(rig->guard.failureCount(kLanPeer.toString()), 1);
    QCOMPARE(rig->guard.clients(), 0);
}

// Heads that time out are failed tries: after eight the peer is turned away like a guesser.
void TestShareHardening::peerWhoseHeadsTimeOutIsBlocked()
{
    Timing::setScale(0.01);
    QObject owner;
    for (int i = 0; i < ShareGuard::kBlockAfterFailures; ++i) {
        QTcpSocket *slow = rig->open(kLanPeer, &owner);
        QVERIFY(slow);
        slow->write("GET " + rig->prefix);
        // Waiting for each cut before the next connection keeps the peer below its limit of open
        // heads, so the failures come from the timeouts.
        QVERIFY(QTest::qWaitFor([slow]() { return slow->state() == QAbstractSocket::UnconnectedState; }, 10000));
    }
    QCOMPARE(rig->guard.failureCount(kLanPeer.toString()), ShareGuard::kBlockAfterFailures);
    QVERIFY(rig->guard.blocked(kLanPeer.toString()));
    QVERIFY(!rig->open(kLanPeer, &owner));
    QVERIFY(rig->open(QHostAddress(QStringLiteral("192.168.0.10")), &owner));

    // A refused request that is simply left open is no failed head.
    const QHostAddress other(QStringLiteral("192.168.0.11"));
    QTcpSocket *refused = rig->open(other, &owner);
    QVERIFY(refused);
    // The head is complete and the proxy answers it, so the head timeout no longer applies,
    // although the client keeps the connection open.
    refused->write("DELETE " + rig->prefix + "/queue HTTP/1.1\r\n\r\n");
    QVERIFY(QTest::qWaitFor([refused]() { return refused->bytesAvailable() > 0; }, 10000));
    // At this scale the timeout is 150 ms, so 450 ms leave ample time for a wrongly counted
    // failure to show up.
    QTest::qWait(Timing::ms(ShareProxy::kHeadTimeoutMs) * 3);
    QCOMPARE(rig->guard.failureCount(other.toString()), 0);
}

QV_TEST_GUILESS_MAIN(TestShareHardening)
#include "tst_ShareHardening.moc"
