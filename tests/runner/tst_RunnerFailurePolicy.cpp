/*
 * Checks what a failure costs: whether a scene is failed, parked for other PCs or given back, and
 * whether the worker goes on, pauses or leaves the run. The first tests call the pure rules of
 * RunnerFailurePolicy with plain values; the rest run real workers against fake servers that fail
 * on purpose. Much depends on whether another PC is attached to the shared queue, so several tests
 * run the same failure with and without one. The name "c1" is enough for that, even with no worker
 * behind it.
 */
#include "support/TestMain.h"

#include "support/RunnerHarness.h"
#include "comfy/RunnerFailurePolicy.h"

#include <QJsonArray>

using namespace RunnerHarness;

namespace {

// The worker puts node type and message together in its log, which is why a later test looks for
// "KSampler: broken here".
FakeComfyUi::ExecutionError failure(const QString &text)
{
    FakeComfyUi::ExecutionError e;
    e.nodeType = QStringLiteral("KSampler");
    e.exceptionMessage = text;
    return e;
}

// Every prompt of this server fails with `text`.
void failEveryPrompt(FakeComfyUi *comfy, const QString &text)
{
    // failNextPrompt() covers one prompt, so each finished prompt sets up the failure of the next.
    // The lambda holds its own copy of the text, since the reference is gone by then.
    comfy->failNextPrompt(failure(text));
    QObject::connect(comfy, &FakeComfyUi::promptFinished, comfy,
                     [comfy, text] { comfy->failNextPrompt(failure(text)); });
}

} // namespace

// What becomes of a failed scene and of the PC that keeps failing.
class TestRunnerFailurePolicy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Timing::setScale(kScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }

    void limit_data()
    {
        QTest::addColumn<bool>("autoLimit");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<qint64>("sumMs");
        QTest::addColumn<int>("timed");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("shownMinutes");
        // Two timed scenes are too few for an average, and 0 means no limit.
        QTest::newRow("auto, two timed") << true << 0 << qint64(200000) << 2 << qint64(0) << qint64(0);
        QTest::newRow("auto, 3 x 100 s: the floor") << true << 0 << qint64(300000) << 3 << qint64(600000) << qint64(10);
        // The average is 600000 / 3 = 200000 ms and the limit four times that, 800000. In the row
        // above, 4 x 100000 = 400000 is below the floor and becomes 600000. Minutes are rounded
        // up: 800000 ms is 13.3 minutes and shows as 14.
        QTest::newRow("auto, 3 x 200 s") << true << 0 << qint64(600000) << 3 << qint64(800000) << qint64(14);
        // As long as no scene has been timed, five minutes are added to the set value: 2 + 5 = 7
        // minutes, or 420000 ms. From the first timed scene on, the plain 2 minutes hold.
        QTest::newRow("manual 2 min, none timed") << false << 2 << qint64(0) << 0 << qint64(420000) << qint64(7);
        QTest::newRow("manual 2 min, one timed") << false << 2 << qint64(5) << 1 << qint64(120000) << qint64(2);
        QTest::newRow("manual 5 min, none timed") << false << 5 << qint64(0) << 0 << qint64(600000) << qint64(10);
        QTest::newRow("manual off") << false << 0 << qint64(5) << 4 << qint64(0) << qint64(0);
    }

    void limit()
    {
        QFETCH(bool, autoLimit);
        QFETCH(int, minutes);
        QFETCH(qint64, sumMs);
        QFETCH(int, timed);
        QFETCH(qint64, limit);
        QFETCH(qint64, shownMinutes);
        QCOMPARE(RunnerFailurePolicy::limitMs(autoLimit, minutes, sumMs, timed), limit);
        QCOMPARE(RunnerFailurePolicy::limitMinutes(limit), shownMinutes);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<bool>("memory");
        QTest::newRow("no space, any case") << QStringLiteral("OSError: NO SPACE left ON device") << true << false;
        QTest::newRow("errno exact") << QStringLiteral("[Errno 28] write failed") << true << false;
        // The number form has to match in upper and lower case, unlike the words "no space left on
        // device" in the first row.
        QTest::newRow("errno other case") << QStringLiteral("[errno 28] write failed") << false << false;
        QTest::newRow("cuda") << QStringLiteral("CUDA error: out of memory") << false << true;
        QTest::newRow("allocation") << QStringLiteral("Allocation on device 0 would exceed") << false << true;
        QTest::newRow("torch") << QStringLiteral("torch.OutOfMemoryError: x") << false << true;
        QTest::newRow("plain") << QStringLiteral("Sizes of tensors must match") << false << false;
    }

    void texts()
    {
        QFETCH(QString, text);
        QFETCH(bool, diskFull);
        QFETCH(bool, memory);
        QCOMPARE(RunnerFailurePolicy::isDiskFull(text), diskFull);
        QCOMPARE(RunnerFailurePolicy::isMemoryError(text), memory);
    }

    void failuresInARow_data()
    {
        QTest::addColumn<int>("sickAfter");
        QTest::addColumn<bool>("otherPc"); // another PC is attached to the run
        QTest::addColumn<int>("takenOutAt");
        QTest::newRow("alone, five") << 5 << false << 5;
        // Alone, a limit of three is raised to five, because no other PC could take over the
        // scenes.
        QTest::newRow("alone, three means five") << 3 << false << 5;
        QTest::newRow("with another PC, three") << 3 << true << 3;
    }

    void failuresInARow()
    {
        QFETCH(int, sickAfter);
        QFETCH(bool, otherPc);
        QFETCH(int, takenOutAt);
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        failEveryPrompt(&comfy, QStringLiteral("broken"));
        QTemporaryDir dir;
        // Seven scenes, more than the highest limit, so the run cannot end just because nothing is
        // left to try.
        RunPlan p = plan(comfy.url(), dir.path(), scenes(7));
        p.sickAfter = sickAfter;
        p.queue = ComfyRunner::makeQueue(p);
        // Only the name is attached and no worker runs for it, so the parked scenes stay in the
        // queue to be counted.
        if (otherPc)
            p.queue->attach(QStringLiteral("c1"));
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(p);
        QVERIFY(rec.waitEnd());
        const QString reason =
            QStringLiteral("%1 scenes in a row failed on this PC. It is taken out of the run.").arg(takenOutAt);
        QVERIFY(runner.takenOut);
        QCOMPARE(runner.takenOutReason, reason);
        QVERIFY(rec.logs.contains(reason));
        QCOMPARE(rec.started.mid(0, takenOutAt).size(), takenOutAt);
        // The exact count shows that no further scene was sent once the limit was reached.
        QCOMPARE(comfy.requestCount("POST", QStringLiteral("/prompt")), takenOutAt);
        // Alone, the worker is the last one: what it parked fails with it. Otherwise it stays for the others.
        const int failedHere = otherPc ? 0 : takenOutAt;
        QCOMPARE(rec.summary, QStringLiteral("Stopped. 0 done, %1 failed. ").arg(failedHere) + reason);
        // Declared last, so the mutex is released before the worker is destroyed.
        QMutexLocker lock(&p.queue->mutex);
        QCOMPARE(p.queue->parked.size(), otherPc ? takenOutAt : 0);
    }

    void memoryError_data()
    {
        QTest::addColumn<bool>("otherPc");
        QTest::newRow("with another PC: out") << true;
        QTest::newRow("alone: counted only") << false;
    }

    void memoryError()
    {
        QFETCH(bool, otherPc);
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        // Only the first prompt fails. The worker that stays in the run can therefore make the
        // second scene.
        comfy.failNextPrompt(failure(QStringLiteral("CUDA error: out of memory")));
        QTemporaryDir dir;
        RunPlan p = plan(comfy.url(), dir.path(), scenes(2));
        p.ramAction = 3;
        p.queue = ComfyRunner::makeQueue(p);
        if (otherPc)
            p.queue->attach(QStringLiteral("c1"));
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(p);
        if (otherPc) {
            QVERIFY(rec.waitEnd());
            const QString reason = QStringLiteral("This PC ran out of memory. It is taken out of the run.");
            QCOMPARE(runner.takenOutReason, reason);
            // One memory error is enough to leave when others can go on. The scene is released for
            // them and not counted as failed, hence 0 failed in the summary.
            QCOMPARE(rec.released, QList<int>{0});
            QCOMPARE(rec.summary, QStringLiteral("Stopped. 0 done, 0 failed. ") + reason);
        } else {
            QVERIFY(rec.waitEnd());
            // With nobody to hand the scene to, leaving would end the run, so the failure is
            // counted and the next scene is made.
            QVERIFY(!runner.takenOut);
            QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 1 failed."));
        }
    }

    // A full disk would fail the next scene too, so the worker halts after the first and asks for
    // space. The second scene is never started.
    void diskFullOnComfyUi()
    {
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        comfy.failNextPrompt(failure(QStringLiteral("OSError: [Errno 28] No space left on device")));
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), scenes(2)));
        QVERIFY(rec.waitEnd());
        QVERIFY(runner.diskFull);
        QCOMPARE(rec.summary, QStringLiteral("Paused: the disk is full. Free some space, then press Continue."));
        QCOMPARE(rec.started, QList<int>{0});
        QCOMPARE(rec.finishes.size(), 1);
    }

    void parkedSceneMadeElsewhere_data()
    {
        QTest::addColumn<bool>("bothFail");
        QTest::newRow("the other PC makes it") << false;
        QTest::newRow("it fails on both") << true;
    }

    // Two workers on one queue: a scene failed on one PC waits for the other.
    void parkedSceneMadeElsewhere()
    {
        QFETCH(bool, bothFail);
        FakeComfyUi broken;
        FakeComfyUi good;
        broken.setJobDurationMs(1);
        good.setJobDurationMs(1);
        // The held job keeps b busy with scene 1, so that only scene 2 is free when a starts.
        good.setHoldJobs(true);
        failEveryPrompt(&broken, QStringLiteral("broken here"));
        if (bothFail)
            failEveryPrompt(&good, QStringLiteral("broken there"));
        QTemporaryDir dir;
        RunPlan pb = plan(good.url(), dir.path(), scenes(2));
        pb.pcId = QStringLiteral("c1");
        pb.queue = ComfyRunner::makeQueue(pb);
        // Copied after the queue was made, so both plans point to the same queue. Only address and
        // PC name differ.
        RunPlan pa = pb;
        pa.address = broken.url();
        pa.pcId = QStringLiteral("main");
        ComfyRunner a;
        ComfyRunner b;
        Recorder recA(&a);
        Recorder recB(&b);
        b.start(pb);
        // Waiting for the prompt makes sure that b has claimed the first scene before a looks at
        // the queue.
        QVERIFY(good.waitForRequest("POST", QStringLiteral("/prompt")));
        a.start(pa);
        QVERIFY(recA.waitLog(QStringLiteral(
            "Scene 2: failed on this PC (KSampler: broken here). The other PCs try it when they are free.")));
        // Released only after a has parked scene 2, so b finds it waiting when it becomes free.
        good.setHoldJobs(false);
        good.finishRunningJob();
        QVERIFY(recB.waitEnd());
        QVERIFY(recA.waitEnd());
        QVERIFY(recB.logs.contains(QStringLiteral("Scene 2: this PC tries the scene that failed on another PC.")));
        if (bothFail) {
            // Scene 1 fails on b and then on a, scene 2 the other way round. The last PC to try
            // writes the line, so the two lines are counted over both logs.
            const int everywhere = recA.logs.filter(QStringLiteral("failed on every PC that tried it")).size()
                                   + recB.logs.filter(QStringLiteral("failed on every PC that tried it")).size();
            QCOMPARE(everywhere, 2);
        } else {
            // The parked scene counts for the PC that made it. The one that failed on it ends with
            // neither a success nor a failure.
            QCOMPARE(recB.summary, QStringLiteral("Finished. 2 done, 0 failed."));
            QCOMPARE(recA.summary, QStringLiteral("Finished. 0 done, 0 failed."));
        }
    }
};

QV_TEST_GUILESS_MAIN(TestRunnerFailurePolicy)
#include "tst_RunnerFailurePolicy.moc"
