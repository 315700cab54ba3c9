/*
 * Checks which of the wanted PCs are reported as busy for a starting profile. Each row describes
 * leases and a waiting line as short strings; the test enters them into Connections and then asks
 * BusyPcs on behalf of owner "A". Leases and the line outlive a single row, so the state is reset
 * around each one.
 */
#include "support/TestMain.h"

#include "comfy/Connections.h"
#include "page/BusyPcs.h"
#include "support/PageHarness.h"

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

// Which PCs a Start must wait for: leased ones, and ones a profile that queued earlier wants.
class TestBusyPcs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every row, not just once per test, so a lease from one row cannot make a PC busy
    // in the next.
    void init() { PageHarness::resetProcessState(); }
    void cleanup() { PageHarness::resetProcessState(); }

    void forStart_data()
    {
        QTest::addColumn<QString>("leases");  // "owner:id id;owner:id"
        QTest::addColumn<QString>("waiting"); // in line order, the same form
        QTest::addColumn<QStringList>("wanted");
        QTest::addColumn<QStringList>("busy");
        QTest::newRow("all free") << QString() << QString() << QStringList{s("main"), s("c1")} << QStringList{};
        QTest::newRow("leased to another")
            << s("B:c1") << QString() << QStringList{s("main"), s("c1")} << QStringList{s("c1")};
        QTest::newRow("own lease is not busy") << s("A:main") << QString() << QStringList{s("main")} << QStringList{};
        // c1 is leased to nobody, but B is already in line for it. c2 is wanted by no other
        // profile and stays free.
        QTest::newRow("free but an earlier waiter wants it")
            << QString() << s("B:main c1") << QStringList{s("c1"), s("c2")} << QStringList{s("c1")};
        QTest::newRow("own wait-list entry does not block")
            << QString() << s("A:main") << QStringList{s("main")} << QStringList{};
        // The result follows the order of the wanted list: main, which is waited for, comes before
        // c2, which is leased.
        QTest::newRow("leased and wanted, kept in order")
            << s("B:c2") << s("C:main") << QStringList{s("main"), s("c1"), s("c2")} << QStringList{s("main"), s("c2")};
    }
    void forStart()
    {
        QFETCH(QString, leases);
        QFETCH(QString, waiting);
        QFETCH(QStringList, wanted);
        QFETCH(QStringList, busy);
        // Skipping empty parts matters for rows without leases: an empty entry would have no
        // second part for at(1) to read.
        for (const QString &entry : leases.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            Connections::acquire(parts.at(1).split(QLatin1Char(' ')), parts.at(0));
        }
        for (const QString &entry : waiting.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            // Entries join the line in the order they are written. Here the owner comes first,
            // while acquire() takes the PCs first.
            Connections::enqueue(parts.at(0), parts.at(1).split(QLatin1Char(' ')));
        }
        QCOMPARE(BusyPcs::forStart(wanted, s("A")), busy);
    }
};

QV_TEST_GUILESS_MAIN(TestBusyPcs)
#include "tst_BusyPcs.moc"
