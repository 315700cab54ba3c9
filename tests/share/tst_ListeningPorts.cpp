/*
 * Checks which local ports ListeningPorts reads from the socket tables below a given root, using
 * stored tables and an empty directory.
 */
#include "support/TestMain.h"

#include "platform/ListeningPorts.h"

#include <QTemporaryDir>
#include <QTest>

class TestListeningPorts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listeningSockets_data();
    void listeningSockets();
    void noTables();
};

void TestListeningPorts::listeningSockets_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QList<quint16>>("expected");
    // 127.0.0.1:8188 (twice, and once as a connection), 0.0.0.0:8189 and [::]:8189, [::1]:9000,
    // 1024 and 65535 are listed; the LAN address, ::ffff:127.0.0.1, fe80::, port 445 and 1023 are not.
    QTest::newRow("both tables") << QStringLiteral(QV_TEST_DATA_DIR "/share")
                                 << QList<quint16>{1024, 8188, 8189, 9000, 65535};
    // A missing tcp6 table is no failure: the ports of the other table are returned and available
    // is still set.
    QTest::newRow("no tcp6") << QStringLiteral(QV_TEST_DATA_DIR "/share/only-v4") << QList<quint16>{8188};
}

void TestListeningPorts::listeningSockets()
{
    QFETCH(QString, root);
    QFETCH(QList<quint16>, expected);
    // Starts as the opposite of the expected value, here and in noTables, so the check fails if
    // ports() does not write it.
    bool available = false;
    QCOMPARE(ListeningPorts(root).ports(&available), expected);
    QVERIFY(available);
}

void TestListeningPorts::noTables()
{
    QTemporaryDir empty;
    bool available = true;
    QVERIFY(ListeningPorts(empty.path()).ports(&available).isEmpty());
    QVERIFY(!available);
}

QV_TEST_GUILESS_MAIN(TestListeningPorts)
#include "tst_ListeningPorts.moc"
