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
        QTest::newRow("code with path") << "http://10.0.0.2:8190/k/XYZ9/prompt" << "http://10.0.0.2:8190";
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
        QVERIFY(!Redaction::text(QStringLiteral("at http://h:1/k/SECRET1")).contains(QStringLiteral("SECRET1")));
    }
};

QV_TEST_GUILESS_MAIN(TestRedaction)
#include "tst_Redaction.moc"
