/*
 * Checks how the bytes received so far from a probed port are judged as an HTTP/1 answer. Each row
 * gives ProbeAnswer::read the bytes and whether the other side has closed, and expects Whole, More
 * while the rest may still come, or Bad. Status and body are expected only with Whole; for the
 * other verdicts they stay 0 and empty. The call takes its whole input as arguments, so a new case
 * is just a new row.
 */
#include "comfy/ProbeAnswer.h"
#include "support/TestMain.h"

using Verdict = ProbeAnswer::Verdict;
// Lets addColumn and QFETCH carry the verdict, as they need a type known to Qt's meta type system.
Q_DECLARE_METATYPE(ProbeAnswer::Verdict)

class TestProbeAnswer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        // The status line alone: each row adds its own headers and the blank line that ends the
        // head.
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        QTest::newRow("length, whole") << ok + "Content-Length: 2\r\n\r\n{}" << false << Verdict::Whole << 200 << QByteArray("{}");
        QTest::newRow("length, bytes past it ignored")
            << ok + "content-length: 2\r\n\r\n{}xyz" << false << Verdict::Whole << 200 << QByteArray("{}");
        // Two of five body bytes are there. While the connection is open the rest may come; in the
        // next row it is closed and the same bytes are Bad.
        QTest::newRow("length, short") << ok + "Content-Length: 5\r\n\r\n{}" << false << Verdict::More << 0 << QByteArray();
        QTest::newRow("length, short and closed") << ok + "Content-Length: 5\r\n\r\n{}" << true << Verdict::Bad << 0 << QByteArray();
        // Without a length the close marks the end of the body, so the same bytes are More here
        // and Whole in the next row.
        QTest::newRow("no length, open") << ok + "\r\n{\"a\":1}" << false << Verdict::More << 0 << QByteArray();
        QTest::newRow("no length, closed") << ok + "\r\n{\"a\":1}" << true << Verdict::Whole << 200 << QByteArray("{\"a\":1}");
        QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\n\r\nx") << true << Verdict::Whole << 200 << QByteArray("x");
        QTest::newRow("other status") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n") << false
                                      << Verdict::Whole << 404 << QByteArray();
        QTest::newRow("status without text") << QByteArray("HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n") << false
                                             << Verdict::Whole << 200 << QByteArray();
        // Sizes are hexadecimal: the first chunk brings 2 bytes and the second b, that is 11,
        // which join to a body of 13. The extension after the semicolon is skipped.
        QTest::newRow("chunked, whole")
            << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\n{\"\r\nb;ext=1\r\na\":[1,2,3]}\r\n0\r\n\r\n" << false << Verdict::Whole
            << 200 << QByteArray("{\"a\":[1,2,3]}");
        // The coding name matches in any case, and the trailer line after the last chunk stays out
        // of the body.
        QTest::newRow("chunked, with a trailer")
            << ok + "Transfer-Encoding: Chunked\r\n\r\n2\r\n{}\r\n0\r\nX-T: 1\r\n\r\n" << false << Verdict::Whole << 200
            << QByteArray("{}");
        QTest::newRow("chunked, not yet ended") << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n" << false << Verdict::More
                                                << 0 << QByteArray();
        QTest::newRow("chunked, closed before the end")
            << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n" << true << Verdict::Bad << 0 << QByteArray();
        QTest::newRow("chunk size not hex") << ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n" << false
                                            << Verdict::Bad << 0 << QByteArray();
        // After the 2 announced bytes "xx" stands where the line end must be. More data could not
        // mend that, so the verdict is Bad although the connection is open.
        QTest::newRow("chunk without its line end")
            << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}xx0\r\n\r\n" << false << Verdict::Bad << 0 << QByteArray();
        // Announces about 4.9 billion bytes and is refused on that number alone, without waiting
        // for the data.
        QTest::newRow("chunk size out of reason")
            << ok + "Transfer-Encoding: chunked\r\n\r\n123456789\r\n" << false << Verdict::Bad << 0 << QByteArray();
        QTest::newRow("other transfer coding") << ok + "Transfer-Encoding: gzip\r\n\r\n" << true << Verdict::Bad << 0 << QByteArray();
        // Two statements of where the body ends, which disagree: read as chunks it is {}, while a
        // length of 2 would cover the digit of the chunk size and a carriage return.
        QTest::newRow("chunked and a length")
            << ok + "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n2\r\n{}\r\n0\r\n\r\n" << false << Verdict::Bad << 0
            << QByteArray();
        // Refused although both lines give the same value.
        QTest::newRow("two lengths") << ok + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}" << false << Verdict::Bad << 0
                                     << QByteArray();
        QTest::newRow("length not a number") << ok + "Content-Length: 2x\r\n\r\n{}" << false << Verdict::Bad << 0 << QByteArray();
        QTest::newRow("negative length") << ok + "Content-Length: -1\r\n\r\n{}" << false << Verdict::Bad << 0 << QByteArray();
        QTest::newRow("header line without colon") << ok + "Server\r\n\r\n{}" << true << Verdict::Bad << 0 << QByteArray();
        QTest::newRow("bare line feeds") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\r\n\r\n{}") << false << Verdict::Bad
                                         << 0 << QByteArray();
        QTest::newRow("not HTTP/1") << QByteArray("HTTP/2 200 OK\r\n\r\n{}") << true << Verdict::Bad << 0 << QByteArray();
        QTest::newRow("status of two digits") << QByteArray("HTTP/1.1 20 OK\r\n\r\n{}") << true << Verdict::Bad << 0 << QByteArray();
        // Three digits are not enough, the number itself has to be at least 100.
        QTest::newRow("status below 100") << QByteArray("HTTP/1.1 099 OK\r\n\r\n{}") << true << Verdict::Bad << 0 << QByteArray();
        QTest::newRow("not an answer at all") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << true << Verdict::Bad << 0 << QByteArray();
        QTest::newRow("head still open") << QByteArray("HTTP/1.1 200 OK\r\nX-Pad: aaaa") << false << Verdict::More << 0
                                         << QByteArray();
        QTest::newRow("head closed before its end") << QByteArray("HTTP/1.1 200 OK\r\nX-Pad: aaaa") << true << Verdict::Bad << 0
                                                    << QByteArray();
        // The bound ends the waiting: an open connection with an unfinished head would otherwise
        // still be More.
        QTest::newRow("past the bound without a head end")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Pad: ") + QByteArray(ProbeAnswer::kMaxBytes, 'a') << false << Verdict::Bad << 0
            << QByteArray();
        // The bound counts all bytes received, even when the first of them hold a complete answer.
        // The few extra bytes in the second row are ignored because that input stays below it.
        QTest::newRow("past the bound with a whole answer in it")
            << ok + "Content-Length: 2\r\n\r\n{}" + QByteArray(ProbeAnswer::kMaxBytes, ' ') << false << Verdict::Bad << 0
            << QByteArray();
    }
    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closed);
        QFETCH(Verdict, verdict);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const ProbeAnswer::Result result = ProbeAnswer::read(bytes, closed);
        QCOMPARE(result.verdict, verdict);
        QCOMPARE(result.status, status);
        QCOMPARE(result.body, body);
    }
};

QV_TEST_GUILESS_MAIN(TestProbeAnswer)
#include "tst_ProbeAnswer.moc"
