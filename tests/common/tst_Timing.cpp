/*
 * Checks the time scale that lets tests run faster than real time, and the clock that follows it.
 * Setting a scale shortens intervals and time-outs by that factor and speeds up the clock by its
 * inverse, so a wait measured on the clock still matches its scaled interval. Scale and clock
 * offset are shared by the whole process, so each test has to leave them as it found them.
 */
#include "common/Clock.h"
#include "common/Timing.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QThread>

class TestTiming : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, even a failed one, so a scale
    // or an advanced clock never leaks into the next.
    void cleanup()
    {
        Timing::setScale(1.0);
        Clock::reset();
    }

    void productionValuesUnchanged()
    {
        QCOMPARE(Timing::ms(Intervals::kWorkerPollMs), 1500);
        QCOMPARE(Timing::ms(Intervals::kHeartbeatMs), 5000);
        QCOMPARE(Timing::ms(0), 0);
    }

    void scaledIntervals_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("production");
        QTest::addColumn<int>("expected");
        QTest::newRow("hundredth") << 0.01 << 1500 << 15;
        // 1500 * 0.0001 is 0.15, which would round down to 0; the result is held at 1.
        QTest::newRow("never below one") << 0.0001 << 1500 << 1;
        QTest::newRow("ten minutes") << 0.001 << Intervals::kMinSceneLimitMs << 600;
        // A negative scale counts as 1.0.
        QTest::newRow("bad scale is production") << -1.0 << 1500 << 1500;
    }
    void scaledIntervals()
    {
        QFETCH(double, scale);
        QFETCH(int, production);
        QFETCH(int, expected);
        Timing::setScale(scale);
        QCOMPARE(Timing::ms(production), expected);
    }

    void timeOutsHaveAFloor_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("production");
        QTest::addColumn<int>("expected");
        QTest::newRow("production speed") << 1.0 << 8000 << 8000;
        // 8000 * 0.02 is 160, so the floor applies.
        QTest::newRow("shrunk to the floor") << 0.02 << 8000 << Timing::kMinTimeoutMs;
        QTest::newRow("scaled, above the floor") << 0.5 << 60000 << 30000;
        // Scaled this would be 30, but the floor must not make a time-out longer than its
        // production value. The rows fit max(scaled, min(production, floor)).
        QTest::newRow("shorter than the floor stays as it is") << 0.02 << 1500 << 1500;
        QTest::newRow("a slower scale lengthens it") << 2.0 << 1000 << 2000;
    }
    // A shrunken time-out must not fire only because a loaded machine answers slowly.
    void timeOutsHaveAFloor()
    {
        QFETCH(double, scale);
        QFETCH(int, production);
        QFETCH(int, expected);
        Timing::setScale(scale);
        QCOMPARE(Timing::timeoutMs(production), expected);
    }

    void clockRunsFasterWithScale()
    {
        Timing::setScale(0.01);
        const qint64 start = Clock::monotonicMs();
        QThread::msleep(50);
        const qint64 elapsed = Clock::monotonicMs() - start;
        // 50 real ms are about 5000 clock ms; only a lower bound is safe on a loaded machine.
        QVERIFY2(elapsed >= 4000, qPrintable(QString::number(elapsed)));
    }

    void clockAdvanceMovesBothClocks()
    {
        const qint64 mono = Clock::monotonicMs();
        const qint64 wall = Clock::nowMsecsSinceEpoch();
        // Moves the clock ten minutes, or 600000 ms, without waiting. Both readings are taken
        // beforehand, and the checks use >= because real time goes on between the calls.
        Clock::advance(10 * 60 * 1000);
        QVERIFY(Clock::monotonicMs() - mono >= 10 * 60 * 1000);
        // The wall clock may switch from the system clock to the steady one: allow for rounding.
        QVERIFY(Clock::nowMsecsSinceEpoch() - wall >= 10 * 60 * 1000 - 50);
        // Reset has to drop the ten minutes again, which brings the wall clock back to within a
        // second of the system's.
        Clock::reset();
        QVERIFY(qAbs(Clock::nowMsecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch()) < 1000);
    }

    void scaleChangeKeepsClockMonotonic()
    {
        // 20 real ms at this scale put the clock about 2000 ms ahead. Going back to 1.0 must keep
        // that lead, since recomputing from real time alone would make the clock jump back.
        Timing::setScale(0.01);
        QThread::msleep(20);
        const qint64 before = Clock::monotonicMs();
        Timing::setScale(1.0);
        QVERIFY(Clock::monotonicMs() >= before);
    }
};

QV_TEST_GUILESS_MAIN(TestTiming)
#include "tst_Timing.moc"
