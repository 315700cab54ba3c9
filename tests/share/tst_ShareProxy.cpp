/*
 * Sends raw HTTP requests through a sharing proxy to a fake ComfyUI and checks both sides: the
 * bytes the client gets back, and the requests that reached the fake. init() builds a fresh
 * ProxyRig before a test function or data row runs, so failure counts, the pairing code and the
 * forwarded list carry nothing over. The rig's guard holds the state that the tests read after a
 * request: failures per peer address, blocked peers, connected clients and the ComfyUI port. The
 * peer address is passed to the rig as an argument, which lets tests on one machine pose as LAN,
 * public or IPv6 clients.
 */
#include "support/TestMain.h"

#include "share/ShareTestTools.h"

#include <QSignalSpy>
#include <QTest>

using ShareTestTools::refusal;

namespace {
const QHostAddress kLanPeer(QStringLiteral("192.168.0.9"));

// Ends the head with its own blank line, so `more` must be whole header lines that each end in
// CRLF, or be empty. requestFor("GET", "/x") gives "GET /x HTTP/1.1", the Host line and an empty
// line. The rows that need a different version or spacing write their request by hand instead.
QByteArray requestFor(const QByteArray &method, const QByteArray &target, const QByteArray &more = {})
{
    return method + ' ' + target + " HTTP/1.1\r\nHost: 10.0.0.2:8189\r\n" + more + "\r\n";
}
} // namespace

class TestShareProxy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void forwardsRewrittenHead();
    void forwardsAllowedRequests_data();
    void forwardsAllowedRequests();
    void refusals_data();
    void refusals();
    void postBodyIsStreamedAndCut();
    void peers_data();
    void peers();
    void wrongCodesBlockThePeer();
    void newCodeRefusesTheOldOne();
    void comfyDownGives502AndRescans();
    void clientCountFollowsConnections();
    void stopEndsOpenConnections();

private:
    // Plain alias of what `holder` owns. It is valid until the next init() replaces the rig, so
    // nothing may keep it across tests.
    ProxyRig *rig = nullptr;
    std::unique_ptr<ProxyRig> holder;
};

void TestShareProxy::init()
{
    // The new rig is built before the assignment destroys the previous one, so for a moment both
    // exist. If start() fails below, Qt Test does not run the test function.
    holder = std::make_unique<ProxyRig>();
    rig = holder.get();
    QVERIFY(rig->start());
}

void TestShareProxy::forwardsRewrittenHead()
{
    // The prefix goes out in lower case to show that the pairing code is matched without regard to
    // case. The three connection headers are spread between ordinary ones, so removing them must
    // leave the others and their order intact.
    const QByteArray request = "GET " + rig->prefix.toLower() + "/system_stats HTTP/1.1\r\nHost: 10.0.0.2:8189\r\n"
                               "Connection: keep-alive\r\nAccept: */*\r\nKeep-Alive: timeout=5\r\n"
                               "Proxy-Connection: keep-alive\r\nX-Trace: 7\r\n\r\n";
    const ShareTestTools::RawAnswer answer = rig->send(request);
    QVERIFY(answer.closed);
    QVERIFY2(answer.bytes.startsWith("HTTP/1.1 200 OK\r\n"), answer.bytes.constData());
    QVERIFY(answer.bytes.contains("\"comfyui_version\""));
    // The request must arrive once, with the pairing prefix cut from the target:
    // "/k/.../system_stats" becomes "/system_stats".
    QCOMPARE(rig->forwarded().size(), 1);
    const FakeHttpRequest seen = rig->forwarded().constLast();
    QCOMPARE(seen.method, QByteArray("GET"));
    QCOMPARE(seen.target, QStringLiteral("/system_stats"));
    QCOMPARE(seen.version, QByteArray("HTTP/1.1"));
    // The list comparison also checks order and duplicates. Connection, Keep-Alive and
    // Proxy-Connection concern only the client's own hop and are dropped. A single "Connection:
    // close" is added at the end, while Host passes unchanged.
    const QList<QPair<QByteArray, QByteArray>> expected{
        {"Host", "10.0.0.2:8189"}, {"Accept", "*/*"}, {"X-Trace", "7"}, {"Connection", "close"}};
    QCOMPARE(seen.headers, expected);
}

void TestShareProxy::forwardsAllowedRequests_data()
{
    // `rest` is what follows the pairing prefix in the request and `seen` is the path with query
    // that ComfyUI must receive. The two are equal in these rows, so the proxy may neither reorder
    // nor re-encode a query.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<QString>("seen");
    QTest::newRow("history id") << QByteArray("GET") << QByteArray("/history/abc") << QStringLiteral("/history/abc");
    QTest::newRow("history") << QByteArray("GET") << QByteArray("/history?max_items=5") << QStringLiteral("/history?max_items=5");
    QTest::newRow("view query") << QByteArray("GET") << QByteArray("/view?filename=a.png&type=output")
                                << QStringLiteral("/view?filename=a.png&type=output");
    QTest::newRow("head queue") << QByteArray("HEAD") << QByteArray("/queue") << QStringLiteral("/queue");
    QTest::newRow("object_info class") << QByteArray("GET") << QByteArray("/object_info/KSampler")
                                       << QStringLiteral("/object_info/KSampler");
    QTest::newRow("interrupt") << QByteArray("POST") << QByteArray("/interrupt") << QStringLiteral("/interrupt");
}

void TestShareProxy::forwardsAllowedRequests()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, rest);
    QFETCH(QString, seen);
    // With "/history/abc" the client asks for the prefix followed by "/history/abc", and the fake
    // must see just "/history/abc".
    const ShareTestTools::RawAnswer answer = rig->send(requestFor(method, rig->prefix + rest));
    QVERIFY(answer.closed);
    // Any status passes here, because the row is about what was forwarded and not about how the
    // fake answers it.
    QVERIFY2(answer.bytes.startsWith("HTTP/1.1 "), answer.bytes.constData());
    // Exactly one forwarded request; a late probe of the finder may stand beside it.
    const QList<FakeHttpRequest> forwarded = rig->forwarded();
    QCOMPARE(forwarded.size(), 1);
    QCOMPARE(forwarded.constFirst().pathWithQuery(), seen);
    QCOMPARE(forwarded.constFirst().method, method);
}

void TestShareProxy::refusals_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    // Failures expected on the peer's account afterwards. Only a wrong code counts; asking for
    // something that is not shared, or sending a malformed head, costs the peer nothing.
    QTest::addColumn<int>("counted");
    const QByteArray forbidden = refusal(403, "Forbidden");
    const QByteArray notShared = refusal(403, "Not available through sharing");
    const QByteArray bad = refusal(400, "Bad Request");
    const QByteArray p = "{P}"; // the pairing prefix, put in by the test
    QTest::newRow("prefix only") << requestFor("GET", p) << notShared << 0;
    QTest::newRow("prefix and query") << requestFor("GET", p + "?x=1") << notShared << 0;
    // The added "Q" makes the code one character too long. A prefix match alone would let it
    // through, so this row demands that the code ends exactly where the next slash begins, and it
    // counts as a wrong guess.
    QTest::newRow("one more sign") << requestFor("GET", p + "Q/queue") << forbidden << 1;
    // Without the /k/ form no code was tried, so the answer is the same 403 as for a wrong code
    // but the count stays 0.
    QTest::newRow("plain path") << requestFor("GET", "/etc/passwd") << forbidden << 0;
    QTest::newRow("history bare") << requestFor("GET", p + "/history/") << notShared << 0;
    // Dots and percent signs are refused instead of being resolved, so no path can turn into a
    // different one after the check.
    QTest::newRow("dot dot") << requestFor("GET", p + "/view/../x") << notShared << 0;
    QTest::newRow("percent") << requestFor("GET", p + "/history/%41") << notShared << 0;
    QTest::newRow("delete") << requestFor("DELETE", p + "/queue") << notShared << 0;
    QTest::newRow("put") << requestFor("PUT", p + "/prompt") << notShared << 0;
    // The method is in lower case. Unlike the pairing code, methods are compared as written, so
    // "post" is not taken as POST.
    QTest::newRow("small post") << requestFor("post", p + "/prompt") << notShared << 0;
    // A POST body is cut by its Content-Length, so a chunked body or a length that is negative,
    // not a number or given twice is a 400. Two lengths are refused even when they agree, as the
    // two zeros do here.
    QTest::newRow("chunked") << requestFor("POST", p + "/prompt", "Transfer-Encoding: chunked\r\n") << bad << 0;
    QTest::newRow("length -1") << requestFor("POST", p + "/prompt", "Content-Length: -1\r\n") << bad << 0;
    QTest::newRow("length letters") << requestFor("POST", p + "/prompt", "Content-Length: abc\r\n") << bad << 0;
    QTest::newRow("two lengths") << requestFor("POST", p + "/prompt", "Content-Length: 0\r\nContent-Length: 0\r\n") << bad << 0;
    QTest::newRow("http 2") << QByteArray("GET " + p + "/queue HTTP/2.0\r\n\r\n") << notShared << 0;
    QTest::newRow("http 1") << QByteArray("GET " + p + "/queue HTTP/1\r\n\r\n") << notShared << 0;
    // With two blanks the target no longer starts where a single-blank split expects it. The row
    // pins the outcome: a plain 403 and one counted failure, although the code itself is right.
    QTest::newRow("two blanks") << QByteArray("GET  " + p + "/queue HTTP/1.1\r\n\r\n") << forbidden << 1;
    // The explicit length of 10 is needed: built from the bare literal, the QByteArray would stop
    // at the NUL and the row would test a harmless header.
    QTest::newRow("nul byte") << requestFor("GET", p + "/queue", QByteArray("X-A: a\0b\r\n", 10)) << bad << 0;
    QTest::newRow("folded header") << requestFor("GET", p + "/queue", "X-A: a\r\n b\r\n") << bad << 0;
    QTest::newRow("bad name") << requestFor("GET", p + "/queue", "X A: b\r\n") << bad << 0;
    QTest::newRow("high byte target") << requestFor("GET", p + "/history/\xff") << bad << 0;
}

void TestShareProxy::refusals()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(int, counted);
    // The data function runs before init(), so the rig and its code do not exist yet when the rows
    // are made. The placeholder is filled in here; a row without it, such as "plain path", goes
    // out unchanged.
    request.replace("{P}", rig->prefix);
    const ShareTestTools::RawAnswer got = rig->send(request, kLanPeer);
    QVERIFY(got.closed);
    // The whole answer is compared, so a refusal must not carry any detail beyond the fixed text.
    // The empty forwarded list then shows that the proxy answered by itself.
    QCOMPARE(got.bytes, answer);
    QCOMPARE(rig->forwarded().size(), 0);
    QCOMPARE(rig->guard.failureCount(kLanPeer.toString()), counted);
}

void TestShareProxy::postBodyIsStreamedAndCut()
{
    const QByteArray boundary = "qvboundary";
    // Content-Length counts this body alone, from the first boundary to the final CRLF. The
    // trailing text in the request lies beyond it and must not reach ComfyUI.
    const QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"a.png\"\r\n"
                            "Content-Type: image/png\r\n\r\nPNGDATA\r\n--" + boundary + "--\r\n";
    const QByteArray request = "POST " + rig->prefix + "/upload/image HTTP/1.1\r\nContent-Type: multipart/form-data; boundary="
                               + boundary + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body
                               + "EXTRA BYTES BEYOND THE BODY";
    const ShareTestTools::RawAnswer answer = rig->send(request);
    QVERIFY(answer.closed);
    QVERIFY2(answer.bytes.startsWith("HTTP/1.1 200 OK\r\n"), answer.bytes.constData());
    QCOMPARE(rig->forwarded().size(), 1);
    // Byte equality proves both halves: nothing of the body is lost and nothing of the extra text
    // is added. The stored file then shows that the forwarded multipart body could still be
    // parsed.
    QCOMPARE(rig->forwarded().constFirst().body, body);
    QCOMPARE(rig->comfy.fileData(QStringLiteral("input"), QString(), QStringLiteral("a.png")), QByteArray("PNGDATA"));
}

void TestShareProxy::peers_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("served");
    QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("lan") << QStringLiteral("192.168.0.9") << true;
    QTest::newRow("mapped lan") << QStringLiteral("::ffff:192.168.0.9") << true;
    QTest::newRow("mapped loopback") << QStringLiteral("::ffff:127.0.0.1") << true;
    QTest::newRow("ipv6 loopback") << QStringLiteral("::1") << true;
    QTest::newRow("public") << QStringLiteral("8.8.8.8") << false;
    QTest::newRow("172.32") << QStringLiteral("172.32.0.5") << false;
    QTest::newRow("mapped public") << QStringLiteral("::ffff:8.8.8.8") << false;
    QTest::newRow("ipv6 link-local") << QStringLiteral("fe80::1") << false;
}

void TestShareProxy::peers()
{
    QFETCH(QString, address);
    QFETCH(bool, served);
    // A wrong code, so that a served peer leaves a counted failure under its IPv4 form.
    const ShareTestTools::RawAnswer answer = rig->send(requestFor("GET", "/k/WRONG/queue"), QHostAddress(address));
    QVERIFY(answer.closed);
    // A peer outside the allowed ranges gets no bytes at all, not even a refusal, and its
    // connection is closed.
    QCOMPARE(answer.bytes, served ? refusal(403, "Forbidden") : QByteArray());
    QHostAddress plain(address);
    bool isV4 = false;
    const quint32 v4 = plain.toIPv4Address(&isV4);
    const QString key = isV4 ? QHostAddress(v4).toString() : plain.toString();
    QCOMPARE(rig->guard.failureCount(key), served ? 1 : 0);
}

void TestShareProxy::wrongCodesBlockThePeer()
{
    // Eight wrong codes are the limit: the eighth is still answered with a 403, and only then is
    // the peer blocked.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(rig->send(requestFor("GET", "/k/ZZZZ-ZZZZ/queue"), kLanPeer).bytes, refusal(403, "Forbidden"));
    QVERIFY(rig->guard.blocked(kLanPeer.toString()));
    // The ninth request carries the right code and still gets an empty answer, so the block is
    // checked before the code. The count stays at 8, since a blocked peer's requests are no longer
    // counted.
    const ShareTestTools::RawAnswer ninth = rig->send(requestFor("GET", rig->prefix + "/queue"), kLanPeer);
    QVERIFY(ninth.closed);
    QVERIFY(ninth.bytes.isEmpty());
    QCOMPARE(rig->guard.failureCount(kLanPeer.toString()), 8);
    QCOMPARE(rig->forwarded().size(), 0);
    // Another peer is not affected.
    QVERIFY(rig->send(requestFor("GET", rig->prefix + "/queue"), QHostAddress(QStringLiteral("10.0.0.7"))).bytes.startsWith("HTTP/1.1 200"));
}

void TestShareProxy::newCodeRefusesTheOldOne()
{
    // Copied before newCode(), because the test needs the outdated prefix afterwards.
    const QByteArray old = rig->prefix;
    QVERIFY(rig->send(requestFor("GET", old + "/queue"), kLanPeer).bytes.startsWith("HTTP/1.1 200"));
    const QByteArray fresh = "/k/" + rig->guard.newCode().toLatin1();
    QVERIFY(fresh != old);
    // The earlier request with the then valid code added no failure. Seven refusals therefore
    // leave the peer one short of the limit of eight.
    for (int i = 0; i < 7; ++i)
        QCOMPARE(rig->send(requestFor("GET", old + "/queue"), kLanPeer).bytes, refusal(403, "Forbidden"));
    QVERIFY(!rig->guard.blocked(kLanPeer.toString()));
    // The spy starts after the seventh failure, so what it records comes from the eighth, the one
    // that blocks the peer.
    QSignalSpy changed(&rig->guard, &ShareGuard::changed);
    QCOMPARE(rig->send(requestFor("GET", old + "/queue"), kLanPeer).bytes, refusal(403, "Forbidden"));
    QVERIFY(rig->guard.blocked(kLanPeer.toString()));
    QVERIFY(changed.count() >= 1);
    // The new code does not lift the block of this peer. The next request, which names no peer, is
    // served, so the code itself works.
    QVERIFY(rig->send(requestFor("GET", fresh + "/queue"), kLanPeer).bytes.isEmpty());
    QVERIFY(rig->send(requestFor("GET", fresh + "/queue")).bytes.startsWith("HTTP/1.1 200"));
}

void TestShareProxy::comfyDownGives502AndRescans()
{
    int scans = 0;
    // Connected before ComfyUI goes down, so that the scan set off by the failed request cannot be
    // missed.
    connect(rig->guard.finder(), &ComfyFinder::finished, this, [&scans]() { ++scans; });
    rig->comfy.goDown();
    const ShareTestTools::RawAnswer answer = rig->send(requestFor("GET", rig->prefix + "/queue"));
    QVERIFY(answer.closed);
    QCOMPARE(answer.bytes, refusal(502, "ComfyUI is not running on this PC"));
    // The client has its 502 before the scan has to be over, so the result is awaited here. The
    // port is 0 once the scan has found nothing.
    QVERIFY(QTest::qWaitFor([&scans]() { return scans == 1; }, 10000));
    QCOMPARE(rig->guard.comfyPort(), quint16(0));
    QVERIFY(rig->comfy.comeBack());
    // Coming back is not noticed by itself in this test: a new search is started and awaited
    // before requests are expected to work again.
    rig->guard.findComfy();
    QVERIFY(QTest::qWaitFor([this]() { return rig->guard.comfyPort() == rig->comfy.port(); }, 10000));
    QVERIFY(rig->send(requestFor("GET", rig->prefix + "/queue")).bytes.startsWith("HTTP/1.1 200"));
}

void TestShareProxy::clientCountFollowsConnections()
{
    QSignalSpy changed(&rig->guard, &ShareGuard::changed);
    QObject owner;
    QTcpSocket *socket = rig->open(QHostAddress(QHostAddress::LocalHost), &owner);
    QVERIFY(socket);
    QCOMPARE(rig->guard.clients(), 1);
    // One signal for the connection that opens and one for the connection that closes, so the
    // count goes from 1 to 2 and not higher.
    QCOMPARE(changed.count(), 1);
    socket->disconnectFromHost();
    // disconnectFromHost() only starts the close; the guard learns of it later through the event
    // loop.
    QVERIFY(QTest::qWaitFor([this]() { return rig->guard.clients() == 0; }, 10000));
    QCOMPARE(changed.count(), 2);
}

void TestShareProxy::stopEndsOpenConnections()
{
    QObject owner;
    QTcpSocket *socket = rig->open(kLanPeer, &owner);
    QVERIFY(socket);
    // Leaves one failure on record, so that the zero checked after stop() proves a reset and not
    // just an untouched counter.
    rig->guard.failed(kLanPeer.toString());
    rig->guard.stop();
    QVERIFY(QTest::qWaitFor([socket]() { return socket->state() == QAbstractSocket::UnconnectedState; }, 10000));
    QCOMPARE(rig->guard.clients(), 0);
    QCOMPARE(rig->guard.failureCount(kLanPeer.toString()), 0);
    QVERIFY(!rig->guard.isListening());
}

QV_TEST_GUILESS_MAIN(TestShareProxy)
#include "tst_ShareProxy.moc"
