/*
 * Checks how the head of a request to the share proxy is judged: rewritten for ComfyUI or refused.
 * headEnd() finds the end of the head in the received bytes; judge() then takes the head without
 * its closing blank line, together with the prefix that carries the share code. A forwarded head
 * loses that prefix and the headers meant for one connection, and ends with the proxy's own
 * "Connection: close". A refusal has a verdict, an empty head and a flag telling whether it counts
 * as a guess at the code.
 */
#include "support/TestMain.h"

#include "comfy/ProxyRequestHead.h"

#include <QTest>

using Verdict = ProxyRequestHead::Verdict;
Q_DECLARE_METATYPE(ProxyRequestHead::Verdict)

namespace {
// The code is in capitals here, but the first row of forwarded_data shows that small letters in a
// request match it too.
const QByteArray kPrefix("/k/ABCD-EFGH");
} // namespace

class TestProxyRequestHead : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void headEnd();
    void forwarded_data();
    void forwarded();
    void refused_data();
    void refused();
    void bodyLength_data();
    void bodyLength();
};

void TestProxyRequestHead::headEnd()
{
    // The request line has 14 characters and the two line ends 4, so 18 is the position just past
    // the blank line, where the body starts.
    QCOMPARE(ProxyRequestHead::headEnd("GET / HTTP/1.1\r\n\r\nbody"), qsizetype(18));
    // -1 means that the end has not been found. Bare line feeds, as in the next check, do not end
    // a head either.
    QCOMPARE(ProxyRequestHead::headEnd("GET / HTTP/1.1\r\n\r"), qsizetype(-1));
    QCOMPARE(ProxyRequestHead::headEnd("GET / HTTP/1.1\n\n"), qsizetype(-1));
}

void TestProxyRequestHead::forwarded_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("upstream");
    // Connection, Keep-Alive and Proxy-Connection go, the other headers keep their order and text,
    // and the new Connection line comes last.
    QTest::newRow("small-letter prefix, hop headers dropped")
        << QByteArray("GET /k/abcd-efgh/system_stats HTTP/1.1\r\nHost: 10.0.0.2:8189\r\nConnection: keep-alive\r\n"
                      "Accept: */*\r\nKeep-Alive: timeout=5\r\nProxy-Connection: x\r\nUser-Agent: q")
        << QByteArray("GET /system_stats HTTP/1.1\r\nHost: 10.0.0.2:8189\r\nAccept: */*\r\nUser-Agent: q\r\n"
                      "Connection: close\r\n\r\n");
    // The version is passed on as it came, not raised to 1.1.
    QTest::newRow("history with id") << QByteArray("GET /k/ABCD-EFGH/history/abc-123 HTTP/1.0")
                                     << QByteArray("GET /history/abc-123 HTTP/1.0\r\nConnection: close\r\n\r\n");
    QTest::newRow("view with query") << QByteArray("HEAD /k/ABCD-EFGH/view?filename=a.png&type=output HTTP/1.1")
                                     << QByteArray("HEAD /view?filename=a.png&type=output HTTP/1.1\r\nConnection: close\r\n\r\n");
    QTest::newRow("object_info class") << QByteArray("GET /k/ABCD-EFGH/object_info/KSampler HTTP/1.1")
                                       << QByteArray("GET /object_info/KSampler HTTP/1.1\r\nConnection: close\r\n\r\n");
    // Content-Length must survive the rewriting, since the server needs it to tell where the body
    // ends.
    QTest::newRow("upload with length")
        << QByteArray("POST /k/ABCD-EFGH/upload/image HTTP/1.1\r\nContent-Type: multipart/form-data; b=x\r\nContent-Length: 12")
        << QByteArray("POST /upload/image HTTP/1.1\r\nContent-Type: multipart/form-data; b=x\r\nContent-Length: 12\r\n"
                      "Connection: close\r\n\r\n");
    QTest::newRow("empty header value") << QByteArray("POST /k/ABCD-EFGH/interrupt HTTP/1.1\r\nX-Empty:")
                                        << QByteArray("POST /interrupt HTTP/1.1\r\nX-Empty:\r\nConnection: close\r\n\r\n");
}

void TestProxyRequestHead::forwarded()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, upstream);
    const ProxyRequestHead::Result result = ProxyRequestHead::judge(head, kPrefix);
    QCOMPARE(result.verdict, Verdict::Forward);
    QCOMPARE(result.head, upstream);
    QVERIFY(!result.countsAsGuess);
}

void TestProxyRequestHead::refused_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<bool>("counts");
    // Builds a GET line with the right code and `rest` straight behind it. The written-out return
    // type gives a real QByteArray even where Qt is set to join strings lazily.
    const auto get = [](const char *rest) -> QByteArray { return QByteArray("GET /k/ABCD-EFGH") + rest + " HTTP/1.1"; };

    // The code is right, so this is no guess, but no path follows it.
    QTest::newRow("prefix only") << get("") << Verdict::NotAvailable << false;
    QTest::newRow("prefix and query") << get("?x=1") << Verdict::NotAvailable << false;
    // The X joins the code and makes it ABCD-EFGHX, which is a wrong code and counts.
    QTest::newRow("longer code") << get("X/queue") << Verdict::Forbidden << true;
    QTest::newRow("wrong code") << QByteArray("GET /k/ZZZZ-ZZZZ/queue HTTP/1.1") << Verdict::Forbidden << true;
    QTest::newRow("capital K") << QByteArray("GET /K/ZZZZ-ZZZZ/queue HTTP/1.1") << Verdict::Forbidden << true;
    // The target does not start with /k/, so no code was tried: forbidden, but not counted. The
    // same goes for the full address in the next row.
    QTest::newRow("plain path") << QByteArray("GET /system_stats HTTP/1.1") << Verdict::Forbidden << false;
    QTest::newRow("not a path") << QByteArray("GET http://x/k/ABCD-EFGH/queue HTTP/1.1") << Verdict::Forbidden << false;
    // The request line must split into three parts at single blanks. Here and in the next row the
    // right code does not help, and the attempt counts.
    QTest::newRow("two blanks") << QByteArray("GET  /k/ABCD-EFGH/queue HTTP/1.1") << Verdict::Forbidden << true;
    QTest::newRow("two parts") << QByteArray("GET /k/ABCD-EFGH/queue") << Verdict::Forbidden << true;
    QTest::newRow("empty head") << QByteArray() << Verdict::Forbidden << false;
    // From here to the version rows the code is right, so nothing counts as a guess. A path of
    // this kind needs a name behind its last slash.
    QTest::newRow("history bare") << get("/history/") << Verdict::NotAvailable << false;
    QTest::newRow("object_info bare") << get("/object_info/") << Verdict::NotAvailable << false;
    // Parent steps, percent signs and backslashes are refused rather than resolved, so the server
    // never has to interpret a path differently from the check.
    QTest::newRow("dot dot") << get("/view/../secret") << Verdict::NotAvailable << false;
    QTest::newRow("percent") << get("/history/%2e%2e") << Verdict::NotAvailable << false;
    QTest::newRow("backslash") << get("/history/a\\b") << Verdict::NotAvailable << false;
    QTest::newRow("not listed") << get("/userdata") << Verdict::NotAvailable << false;
    // Method and path are judged as a pair: /view is forwarded for HEAD but not for POST, and
    // /prompt takes POST but not GET.
    QTest::newRow("post to get path") << QByteArray("POST /k/ABCD-EFGH/view HTTP/1.1") << Verdict::NotAvailable << false;
    QTest::newRow("get to post path") << get("/prompt") << Verdict::NotAvailable << false;
    QTest::newRow("delete") << QByteArray("DELETE /k/ABCD-EFGH/queue HTTP/1.1") << Verdict::NotAvailable << false;
    QTest::newRow("put") << QByteArray("PUT /k/ABCD-EFGH/queue HTTP/1.1") << Verdict::NotAvailable << false;
    // Method names are compared with their case, unlike the code and the header names.
    QTest::newRow("small get") << QByteArray("get /k/ABCD-EFGH/queue HTTP/1.1") << Verdict::NotAvailable << false;
    QTest::newRow("http 2") << QByteArray("GET /k/ABCD-EFGH/queue HTTP/2.0") << Verdict::NotAvailable << false;
    QTest::newRow("http 1 no dot") << QByteArray("GET /k/ABCD-EFGH/queue HTTP/1") << Verdict::NotAvailable << false;
    // The length of a body is taken from Content-Length, so a chunked one could not be measured.
    QTest::newRow("transfer-encoding")
        << QByteArray("POST /k/ABCD-EFGH/prompt HTTP/1.1\r\nTransfer-Encoding: chunked") << Verdict::BadRequest << false;
    QTest::newRow("upgrade") << QByteArray(get("/queue") + "\r\nUPGRADE: websocket") << Verdict::BadRequest << false;
    QTest::newRow("length -1") << QByteArray(get("/queue") + "\r\nContent-Length: -1") << Verdict::BadRequest << false;
    QTest::newRow("length letters") << QByteArray(get("/queue") + "\r\nContent-Length: ten") << Verdict::BadRequest << false;
    QTest::newRow("length plus") << QByteArray(get("/queue") + "\r\nContent-Length: +5") << Verdict::BadRequest << false;
    QTest::newRow("length empty") << QByteArray(get("/queue") + "\r\nContent-Length: ") << Verdict::BadRequest << false;
    // The value is just 1, but twenty digits are too many whatever they say. Nineteen still pass,
    // as bodyLength_data shows.
    QTest::newRow("length 20 digits") << QByteArray(get("/queue") + "\r\nContent-Length: 00000000000000000001") << Verdict::BadRequest << false;
    // One more than the largest qint64, with an allowed number of digits, so the range needs its
    // own check.
    QTest::newRow("length overflow") << QByteArray(get("/queue") + "\r\nContent-Length: 9223372036854775808") << Verdict::BadRequest << false;
    QTest::newRow("length list") << QByteArray(get("/queue") + "\r\nContent-Length: 5, 5") << Verdict::BadRequest << false;
    // Names are compared without case, so these are two lengths, and equal values do not make up
    // for that.
    QTest::newRow("two lengths") << QByteArray(get("/queue") + "\r\nContent-Length: 5\r\ncontent-length: 5") << Verdict::BadRequest << false;
    // The NUL is added as a QByteArray because a plain string literal would end at it.
    QTest::newRow("nul in header") << QByteArray(get("/queue") + "\r\nX-A: a" + QByteArray(1, '\0') + "b") << Verdict::BadRequest << false;
    QTest::newRow("tab in value") << QByteArray(get("/queue") + "\r\nX-A: a\tb") << Verdict::BadRequest << false;
    // Some HTTP readers take a lone line feed as a line end and would see a Content-Length here.
    // Refusing it keeps both sides of the proxy from reading different headers.
    QTest::newRow("bare lf") << QByteArray(get("/queue") + "\nContent-Length: 5") << Verdict::BadRequest << false;
    QTest::newRow("bare cr") << QByteArray(get("/queue") + "\rContent-Length: 5") << Verdict::BadRequest << false;
    QTest::newRow("del byte") << QByteArray(get("/queue") + "\r\nX-A: \x7f") << Verdict::BadRequest << false;
    // A line that starts with a blank or tab would continue the header above it. Such folding is
    // refused, not joined.
    QTest::newRow("folded line") << QByteArray(get("/queue") + "\r\nX-A: a\r\n Content-Length: 5") << Verdict::BadRequest << false;
    QTest::newRow("tab-led line") << QByteArray(get("/queue") + "\r\n\tX-A: a") << Verdict::BadRequest << false;
    // The leading blank is judged before the code is looked at: this is a bad request and no
    // guess, unlike the row with two blanks after GET.
    QTest::newRow("space-led request") << QByteArray(" GET /k/ABCD-EFGH/queue HTTP/1.1") << Verdict::BadRequest << false;
    QTest::newRow("space before colon") << QByteArray(get("/queue") + "\r\nContent-Length : 5") << Verdict::BadRequest << false;
    QTest::newRow("no colon") << QByteArray(get("/queue") + "\r\nJustText") << Verdict::BadRequest << false;
    QTest::newRow("empty name") << QByteArray(get("/queue") + "\r\n: value") << Verdict::BadRequest << false;
    QTest::newRow("name with slash") << QByteArray(get("/queue") + "\r\nX/Y: 1") << Verdict::BadRequest << false;
    // A byte outside ASCII, like the control byte in the next row, makes the request itself bad,
    // whereas a percent sign in the same place just makes the path unavailable.
    QTest::newRow("non-ascii target") << get("/history/\xc3\xa9") << Verdict::BadRequest << false;
    QTest::newRow("control in target") << get("/history/a\x01") << Verdict::BadRequest << false;
}

void TestProxyRequestHead::refused()
{
    QFETCH(QByteArray, head);
    QFETCH(Verdict, verdict);
    QFETCH(bool, counts);
    const ProxyRequestHead::Result result = ProxyRequestHead::judge(head, kPrefix);
    QCOMPARE(result.verdict, verdict);
    QCOMPARE(result.countsAsGuess, counts);
    QVERIFY(result.head.isEmpty());
}

void TestProxyRequestHead::bodyLength_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<qint64>("length");
    // The header is joined directly to the request line, so the other rows start with their own
    // line end. Without a length the body counts as empty, even for a POST.
    QTest::newRow("none") << QByteArray() << qint64(0);
    QTest::newRow("zero") << QByteArray("\r\nContent-Length: 0") << qint64(0);
    QTest::newRow("spaces around") << QByteArray("\r\ncontent-length:   42  ") << qint64(42);
    // The largest value a qint64 holds. One more is refused in the "length overflow" row.
    QTest::newRow("nineteen digits") << QByteArray("\r\nContent-Length: 9223372036854775807")
                                     << std::numeric_limits<qint64>::max();
}

void TestProxyRequestHead::bodyLength()
{
    QFETCH(QByteArray, header);
    QFETCH(qint64, length);
    const ProxyRequestHead::Result result = ProxyRequestHead::judge("POST /k/ABCD-EFGH/prompt HTTP/1.1" + header, kPrefix);
    QCOMPARE(result.verdict, Verdict::Forward);
    QCOMPARE(result.bodyLength, length);
}

QV_TEST_GUILESS_MAIN(TestProxyRequestHead)
#include "tst_ProxyRequestHead.moc"
