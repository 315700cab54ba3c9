#include "app/RefreshGate.h"
#include "common/Timing.h"
#include "support/TestMain.h"

#include <QSignalSpy>

// The refresh click: a second click while the last refresh holds does nothing.
class TestRefreshGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Timing::setScale(0.05); }
    void cleanupTestCase() { Timing::setScale(1.0); }

    void clicksWhileHoldingAreIgnored()
    {
        RefreshGate gate;
        QSignalSpy started(&gate, &RefreshGate::started);
        QSignalSpy ended(&gate, &RefreshGate::ended);
        QVERIFY(gate.request());
        QVERIFY(gate.isHolding());
        // No event loop ran in between, so the hold cannot have ended.
        QVERIFY(!gate.request());
        QVERIFY(!gate.request());
        QCOMPARE(started.count(), 1);
        QCOMPARE(ended.count(), 0);

        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.count(), 1);
        QVERIFY(!gate.isHolding());
        QVERIFY(gate.request());
        QCOMPARE(started.count(), 2);
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.count(), 2);
    }
};

QV_TEST_GUILESS_MAIN(TestRefreshGate)
#include "tst_RefreshGate.moc"
