#include "support/TestMain.h"

#include "support/GroupHarness.h"

#include "common/Clock.h"

using namespace GroupHarness;

// Rejoin spacing measured on the run clock, the manual retry when nothing is left to make, and a
// slow PC that must not wait for a faster one which may not take the last scene.
class TestRunGroupMore : public QObject
{
    Q_OBJECT
private:
    static const QString &owner()
    {
        static const QString o = QStringLiteral("p1");
        return o;
    }
    static bool downWhileWorking(FakeComfyUi &server)
    {
        if (!server.waitForRequest("POST", QStringLiteral("/prompt"), 1, kWaitMs))
            return false;
        server.goDown();
        return true;
    }
    static int stats(const FakeComfyUi &server) { return server.requestCount("GET", QStringLiteral("/system_stats")); }

private Q_SLOTS:
    void initTestCase() { Timing::setScale(kScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }
    void init()
    {
        Timing::setScale(kScale);
        Connections::release(owner());
        Connections::release(QStringLiteral("p3"));
    }

    // The group's tick keeps the short interval it started with, while the run clock goes back
    // to real speed: a tick comes every few milliseconds but 20 s only pass when the test says so.
    void automaticRejoinTriesAreSpaced()
    {
        Servers s(2, 30);
        QTemporaryDir dir;
        const QList<ComfyConnection> pcs = {conn(QStringLiteral("main"), QStringLiteral("A"), s[0].url()),
                                            conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url())};
        setRegistry(s[0].url(), pcs.mid(1));
        s[0].setHoldJobs(true);
        RunGroup group;
        group.owner = owner();
        GroupRecorder rec(&group);
        group.start(plan(s[0].url(), dir.path(), scenes(20)), pcs);
        QVERIFY(downWhileWorking(s[1]));
        QVERIFY(rec.waitLog(QStringLiteral("B is no longer reachable.")));

        Timing::setScale(1.0);
        // B answers again but another profile holds it: each automatic try is one silent probe.
        Connections::acquire({QStringLiteral("c1")}, QStringLiteral("p3"));
        QVERIFY(s[1].comeBack());
        QTest::qWait(100); // a try already on its way to the down server settles first
        const int before = stats(s[1]);

        Clock::advance(20000);
        QVERIFY(rec.waitFor([&] { return stats(s[1]) == before + 1; }));
        QTest::qWait(300);
        QCOMPARE(stats(s[1]), before + 1);
        Clock::advance(15000);
        QTest::qWait(300);
        QCOMPARE(stats(s[1]), before + 1); // still less than 20 s since the last try
        Clock::advance(5000);
        QVERIFY(rec.waitFor([&] { return stats(s[1]) == before + 2; }));

        // The user's retry is not spaced and says why B stays out.
        // The answer to the last automatic try may still be on its way; until then a retry is refused.
        const QString busyText = QStringLiteral("B is back, but another profile uses it now.");
        QVERIFY(rec.waitFor([&] {
            if (rec.logs.contains(busyText))
                return true;
            group.retryPc(QStringLiteral("B"));
            return false;
        }));
        QCOMPARE(stats(s[1]), before + 3);
        QVERIFY(!rec.logs.contains(QStringLiteral("B is back and takes scenes again.")));

        // Once free, B comes back at the next try.
        Connections::release(QStringLiteral("p3"));
        Clock::advance(20000);
        QVERIFY(rec.waitLog(QStringLiteral("B is back and takes scenes again.")));
        Timing::setScale(kScale);
        s[0].setHoldJobs(false);
        s[0].finishRunningJob();
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.made, 20);
        QVERIFY(!rec.stopped);
    }

    void retryWhenNothingIsLeft()
    {
        Servers s(2, 30);
        QTemporaryDir dir;
        const QList<ComfyConnection> pcs = {conn(QStringLiteral("main"), QStringLiteral("A"), s[0].url()),
                                            conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url())};
        setRegistry(s[0].url(), pcs.mid(1));
        s[0].setHoldJobs(true);
        RunGroup group;
        group.owner = owner();
        GroupRecorder rec(&group);
        const int total = 3;
        group.start(plan(s[0].url(), dir.path(), scenes(total)), pcs);
        QVERIFY(downWhileWorking(s[1]));
        QVERIFY(rec.waitLog(QStringLiteral("B is no longer reachable.")));

        // A makes the rest one by one until its last scene runs and no free row is left.
        QVERIFY(rec.waitFor([&] {
            if (rec.made == total - 1)
                return !s[0].runningPromptId().isEmpty();
            if (!s[0].runningPromptId().isEmpty())
                s[0].finishRunningJob();
            return false;
        }));
        // An automatic probe may be under way for a moment; the retry is refused silently then.
        const QString noneLeft = QStringLiteral("No scenes are left for B to make.");
        QVERIFY(rec.waitFor([&] {
            if (rec.logs.contains(noneLeft))
                return true;
            group.retryPc(QStringLiteral("B"));
            return false;
        }));
        QCOMPARE(rec.countLogs(noneLeft), 1);
        QCOMPARE(rec.endings, 0);

        s[0].setHoldJobs(false);
        s[0].finishRunningJob();
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.made, total);
        QVERIFY(!rec.logs.contains(QStringLiteral("B is back and takes scenes again.")));
    }

    // A fast PC hands its scene back, so it may not take it again; the slow PC must not wait for it.
    void slowerPcDoesNotWaitForBarredFasterPc()
    {
        Servers s(2, 30);
        QTemporaryDir dir;
        const QList<ComfyConnection> pcs = {conn(QStringLiteral("main"), QStringLiteral("A"), s[0].url()),
                                            conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url())};
        setRegistry(s[0].url(), pcs.mid(1));
        s[0].setHoldJobs(true);
        s[1].setHoldJobs(true);
        RunGroup group;
        group.owner = owner();
        GroupRecorder rec(&group);
        group.start(plan(s[0].url(), dir.path(), scenes(3)), pcs);
        QVERIFY(rec.waitFor([&] { return !s[0].runningPromptId().isEmpty() && !s[1].runningPromptId().isEmpty(); }));
        // A's first scene is short; it starts the third one at once.
        s[0].finishRunningJob();
        QVERIFY(rec.waitFor([&] { return rec.made == 1 && s[0].requestCount("POST", QStringLiteral("/prompt")) == 2; }));
        int row = -1;
        QVERIFY(rec.waitFor([&] {
            for (auto it = rec.pcOf.constBegin(); it != rec.pcOf.constEnd(); ++it) {
                if (it.value() == QLatin1String("A") && group.canMoveScene(it.key()))
                    row = it.key();
            }
            return row >= 0;
        }));
        QVERIFY(group.moveScene(row));
        // B's scene takes far longer on the run clock than A's did.
        Clock::advance(200000);
        s[1].setHoldJobs(false);
        s[1].finishRunningJob();
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.made, 3);
        QCOMPARE(rec.pcOf.value(row), QStringLiteral("B"));
        QVERIFY(!rec.stopped);
        QVERIFY(!rec.logs.contains(QStringLiteral("[B] A faster PC takes the last scenes, this PC waits.")));
    }
};

QV_TEST_GUILESS_MAIN(TestRunGroupMore)
#include "tst_RunGroupMore.moc"
