/*
 * Checks three ways of removing a "/k/<code>" segment from addresses before they are shown.
 * `address` takes one address and keeps just scheme, host and port, while `text` and `addressesIn`
 * work on whole messages and keep the path that follows the code. The rows for `addressesIn` also
 * name texts that must come back unchanged.
 */
#include "common/Redaction.h"
#include "support/TestMain.h"

class TestRedaction : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void address_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << "http://192.168.1.5:8188" << "http://192.168.1.5:8188";
        QTest::newRow("code") << "http://192.168.1.5:8190/k/ABCD23" << "http://192.168.1.5:8190";
        // The path after the code goes too: "/k/XYZ9/prompt" is cut as a whole, unlike in the
        // message tests below.
        QTest::newRow("code with path") << "http://10.0.0.2:8190/k/XYZ9/prompt" << "http://10.0.0.2:8190";
        // The colons inside the brackets belong to the host; the port starts after "]".
        QTest::newRow("ipv6") << "http://[fe80::1]:8190/k/QQQ" << "http://[fe80::1]:8190";
    }
    void address()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Redaction::address(in), out);
    }

    void text()
    {
        QCOMPARE(Redaction::text(QStringLiteral("Cannot reach http://h:1/k/SECRET1/history/x: refused")),
                 QStringLiteral("Cannot reach http://h:1/history/x: refused"));
        // Here the code ends the text with no slash behind it, so the end of the text has to close
        // the segment as well.
        QVERIFY(!Redaction::text(QStringLiteral("at http://h:1/k/SECRET1")).contains(QStringLiteral("SECRET1")));
    }

    void addressesIn_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("address") << "Cannot reach http://10.0.0.2:8190/k/SECRET1/history: refused"
                                 << "Cannot reach http://10.0.0.2:8190/history: refused";
        // The closing bracket ends the code and must survive.
        QTest::newRow("at the end") << "PC 2 (https://pc.lan:8190/k/AB12CD)"
                                    << "PC 2 (https://pc.lan:8190)";
        QTest::newRow("no scheme") << "at 192.168.1.5:8190/k/QQQ9 now"
                                   << "at 192.168.1.5:8190 now";
        // Each address in a message is handled, whether its code ends at a space or at a further
        // path.
        QTest::newRow("two") << "http://a:1/k/X1 and http://b:2/k/Y2/view"
                             << "http://a:1 and http://b:2/view";
        // A folder named "k" looks like the segment, but "/home" in front of it is no host with a
        // port, so the path stays whole.
        QTest::newRow("folder path") << "Output folder set to /home/k/results"
                                     << "Output folder set to /home/k/results";
        // The drive letter and colon resemble a host, yet no port number stands between the colon
        // and "/k/".
        QTest::newRow("drive path") << "Results go to: D:/k/run 2"
                                    << "Results go to: D:/k/run 2";
        QTest::newRow("plain address") << "http://127.0.0.1:8188"
                                       << "http://127.0.0.1:8188";
    }
    void addressesIn()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Redaction::addressesIn(in), out);
    }
};

QV_TEST_GUILESS_MAIN(TestRedaction)
#include "tst_Redaction.moc"
