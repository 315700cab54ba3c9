/*
 * Drives one ComfyRunner at a time against a fake ComfyUI server and checks both ends: what the
 * worker reports to its Recorder and which requests reached the server. Most run tests follow one
 * pattern: build a plan, start the worker, bring it to a known point, act on it, then wait for the
 * end and compare logs, counts and summary. Held jobs are the means to stop time, since a held
 * scene stays running until the test finishes it. Where a plan carries a queue, test and worker
 * share that object, and the test takes its mutex before changing it.
 */
#include "support/TestMain.h"

#include "support/RunnerHarness.h"
#include "comfy/ResultFiles.h"
#include "common/Clock.h"
#include "support/TestHttpClient.h"

#include <QJsonArray>

using namespace RunnerHarness;

// Run control of one worker: the happy road, the queue it builds or joins, pause, stop and give-back.
class TestRunnerControl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The scale holds for the whole process, so it is set once for all tests here and put back to
    // 1.0 at the end.
    void initTestCase() { Timing::setScale(kScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }

    // One scene from start to idle, with all that the worker reports on the way. The other tests
    // look only at what differs from this run.
    void happyRoad()
    {
        FakeComfyUi comfy;
        comfy.setJobDurationMs(5);
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        const RunPlan p = plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat"))});
        runner.start(p);
        QVERIFY(rec.waitEnd());

        const QString prompt = comfy.lastRequest("POST", QStringLiteral("/prompt"))
                                   .json()
                                   .value(QLatin1String("prompt"))
                                   .toObject()
                                   .value(QLatin1String("9"))
                                   .toObject()
                                   .value(QLatin1String("inputs"))
                                   .toObject()
                                   .value(QLatin1String("filename_prefix"))
                                   .toString();
        QVERIFY(!prompt.isEmpty());
        // The whole list is compared, so an extra line, a missing one or another order fails as
        // well. A new log message in a normal run has to be added here.
        const QStringList expected = {
            QStringLiteral("Result nodes in this workflow: SaveImage (#9)"),
            QStringLiteral("Cat: started."),
            QStringLiteral("Cat: sent to ComfyUI."),
            QStringLiteral("ComfyUI report: 0 node(s) reused from the last run; results from: #9[images]"),
            QStringLiteral("Cat: done (Cat.png)."),
            QStringLiteral("Finished. 1 done, 0 failed."),
        };
        QCOMPARE(rec.logs, expected);
        QCOMPARE(rec.states, (QList<int>{ComfyRunner::Running, ComfyRunner::Idle}));
        // Read as done/failed/total: 0/0/1 is sent at the start, 1/0/1 after the only scene.
        QCOMPARE(rec.counts, (QStringList{QStringLiteral("0/0/1"), QStringLiteral("1/0/1")}));
        QCOMPARE(rec.started, QList<int>{0});
        QCOMPARE(rec.finishes.size(), 1);
        QVERIFY(rec.finishes.first().ok);
        QCOMPARE(rec.finishes.first().message, QStringLiteral("Cat.png"));
        QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 0 failed."));
        QVERIFY(!rec.stopped);
        QVERIFY(!rec.anyFailed);
        QCOMPARE(runner.state, ComfyRunner::Idle);

        // The file holds what ComfyUI made, under the scene's name, with its fingerprint recorded.
        const QString made = comfy.historyEntry(comfy.historyIds().first())
                                 .value(QLatin1String("outputs"))
                                 .toObject()
                                 .value(QLatin1String("9"))
                                 .toObject()
                                 .value(QLatin1String("images"))
                                 .toArray()
                                 .first()
                                 .toObject()
                                 .value(QLatin1String("filename"))
                                 .toString();
        QCOMPARE(readFile(dir.filePath(QStringLiteral("Cat.png"))), comfy.fileData(QStringLiteral("output"), {}, made));
        QCOMPARE(ComfyRunner::storedFingerprints(dir.path()).value(QStringLiteral("Cat")),
                 SceneTools::fingerprint(p.scenes.first()));
        // Exactly these two files: a partly written or temporary file left in the folder would
        // fail the test.
        QCOMPARE(filesIn(dir.path()), (QStringList{ResultFiles::fingerprintFileName(), QStringLiteral("Cat.png")}));

        // One "/queue" look at the start, the prompt with this worker's client id.
        QCOMPARE(comfy.requestCount("GET", QStringLiteral("/queue")), 1);
        const QJsonObject body = comfy.lastRequest("POST", QStringLiteral("/prompt")).json();
        QVERIFY(!body.value(QLatin1String("client_id")).toString().isEmpty());
        QCOMPARE(body.value(QLatin1String("prompt"))
                     .toObject()
                     .value(QLatin1String("6"))
                     .toObject()
                     .value(QLatin1String("inputs"))
                     .toObject()
                     .value(QLatin1String("text"))
                     .toString(),
                 QStringLiteral("a cat"));
    }

    // Without node 9 the graph has nothing that saves. The worker says so in its very first line,
    // yet the run still ends in the normal way with a summary and is not reported as stopped.
    void workflowWithoutResultNode()
    {
        FakeComfyUi comfy;
        QTemporaryDir dir;
        RunPlan p = plan(comfy.url(), dir.path(), {});
        p.graph.remove(QStringLiteral("9"));
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(p);
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.logs.first(), QStringLiteral("This workflow has no node that saves a result."));
        QCOMPARE(rec.summary, QStringLiteral("Finished. 0 done, 0 failed."));
    }

    void makeQueue_data()
    {
        QTest::addColumn<bool>("redoAll");
        QTest::addColumn<QStringList>("redoNames");
        QTest::addColumn<int>("sinceOffsetS"); // redoSince relative to the files' time; 0 = invalid
        // One byte for each scene in plan order: 0 is free, 1 is not to be made. The length 3 is
        // passed along because the bytes contain zeros, at which a plain C string would end.
        QTest::addColumn<QByteArray>("states");
        QTest::addColumn<int>("doneCount");

        QTest::newRow("results count") << false << QStringList() << 0 << QByteArray("\1\1\0", 3) << 2;
        QTest::newRow("redo all") << true << QStringList() << 0 << QByteArray("\0\0\0", 3) << 0;
        // B has a result but is named, so only A stays done: bytes 1, 0, 0 and a count of 1. C has
        // no file and is free in every row.
        QTest::newRow("redo by name") << false << QStringList{QStringLiteral("B")} << 0 << QByteArray("\1\0\0", 3) << 1;
        QTest::newRow("name matched exactly")
            << false << QStringList{QStringLiteral("b")} << 0 << QByteArray("\1\1\0", 3) << 2;
        // With a redo time one hour after the files, both results are too old and are made again.
        // One hour before them, both still count.
        QTest::newRow("older than redo time") << false << QStringList() << 3600 << QByteArray("\0\0\0", 3) << 0;
        QTest::newRow("newer than redo time") << false << QStringList() << -3600 << QByteArray("\1\1\0", 3) << 2;
    }

    void makeQueue()
    {
        QFETCH(bool, redoAll);
        QFETCH(QStringList, redoNames);
        QFETCH(int, sinceOffsetS);
        QFETCH(QByteArray, states);
        QFETCH(int, doneCount);

        QTemporaryDir dir;
        // Both forms of a result name are covered: the bare scene name, and the name followed by a
        // number as in B_1.png.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("A.png")), "a"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("B_1.png")), "b"));
        // No server stands behind this address; the queue is built from the plan and the files in
        // the folder.
        RunPlan p = plan(QStringLiteral("http://127.0.0.1:1"), dir.path(),
                         {scene(QStringLiteral("A")), scene(QStringLiteral("B")), scene(QStringLiteral("C"))});
        p.redoAll = redoAll;
        p.redoNames = redoNames;
        // The redo time is taken from the file itself and not from the clock, so the rows do not
        // depend on how the file system rounds times. B is written right after A, far inside the
        // hour.
        if (sinceOffsetS != 0)
            p.redoSince = QFileInfo(dir.filePath(QStringLiteral("A.png"))).lastModified().addSecs(sinceOffsetS);
        // Starts at -1 so that the 0 expected by the "redo all" row can only have been written by
        // makeQueue().
        int done = -1;
        const SceneQueuePtr q = ComfyRunner::makeQueue(p, &done);
        QCOMPARE(done, doneCount);
        QCOMPARE(q->sceneState, states);
        // Building a queue attaches nobody and claims nothing; that starts with the workers.
        QCOMPARE(q->runners, 0);
        QCOMPARE(q->taken, 0);
    }

    // A worker started without the group's queue builds its own and says what it skips.
    void ownQueueSkipsMadeScenes()
    {
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("A.png")), "a"));
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), {scene(QStringLiteral("A")), scene(QStringLiteral("B"))}));
        QVERIFY(rec.waitEnd());
        QVERIFY(rec.logs.contains(QStringLiteral("1 scene(s) already have a result and are skipped.")));
        // The skipped scene counts as done from the first report on, 1/0/2, so the summary says 2
        // done although a single prompt was sent.
        QCOMPARE(rec.counts.first(), QStringLiteral("1/0/2"));
        QCOMPARE(rec.summary, QStringLiteral("Finished. 2 done, 0 failed."));
        QCOMPARE(comfy.requestCount("POST", QStringLiteral("/prompt")), 1);
    }

    // A worker given a queue takes only the rows that are free in it, and leaves no trace of
    // itself there when it ends.
    void sharedQueueIsJoined()
    {
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        QTemporaryDir dir;
        RunPlan p = plan(comfy.url(), dir.path(), scenes(3));
        // Made before start(), and the plan keeps its pointer, so the test can look into the same
        // queue after the run.
        p.queue = ComfyRunner::makeQueue(p);
        {
            QMutexLocker lock(&p.queue->mutex);
            // Only the state byte is set and `taken` is left alone. The count therefore covers
            // this worker's own claims and has to be back at 0 at the end.
            p.queue->sceneState[1] = 1; // taken by another PC
        }
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(p);
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.started, (QList<int>{0, 2}));
        // Two and not three: a row taken by another PC is not added to this worker's result.
        QCOMPARE(rec.summary, QStringLiteral("Finished. 2 done, 0 failed."));
        QCOMPARE(p.queue->runners, 0);
        QVERIFY(p.queue->pcs.isEmpty());
        QCOMPARE(p.queue->taken, 0);
    }

    void otherJobsNote()
    {
        FakeComfyUi comfy;
        // Held, so that both foreign jobs are still on the server when the worker takes its look
        // at the queue.
        comfy.setHoldJobs(true);
        TestHttpClient http;
        const QJsonObject foreign{{QStringLiteral("prompt"), plan(comfy.url(), {}, {}).graph}};
        QVERIFY(http.postJson(comfy.url() + QStringLiteral("/prompt"), foreign).status == 200);
        QVERIFY(http.postJson(comfy.url() + QStringLiteral("/prompt"), foreign).status == 200);
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), scenes(1)));
        QVERIFY(rec.waitLog(
            QStringLiteral("ComfyUI has 2 other job(s) queued. They run first, so the first scene may take longer.")));
        // The worker's own job would be held as well and never finish, so the run is ended by
        // force.
        runner.stop();
        QVERIFY(rec.waitEnd());
    }

    // A pause asked for during a scene is only a wish until that scene ends. Taken back before
    // then, it leaves the run as if nothing had happened, apart from two log lines.
    void pauseCancelledBeforeSceneEnds()
    {
        FakeComfyUi comfy;
        comfy.setHoldJobs(true);
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), scenes(2)));
        QVERIFY(comfy.waitForRequest("POST", QStringLiteral("/prompt")));
        runner.pause();
        // The state does not change yet; pauseRequested alone carries the wish.
        QCOMPARE(runner.state, ComfyRunner::Running);
        QVERIFY(runner.pauseRequested);
        runner.resume();
        QVERIFY(!runner.pauseRequested);
        // The hold is lifted first, so that the second scene can finish by itself. The call after
        // it ends the first one, which is still held.
        comfy.setHoldJobs(false);
        comfy.finishRunningJob();
        QVERIFY(rec.waitEnd());
        QVERIFY(rec.logs.contains(QStringLiteral("Pause requested: the scene that is running now will finish first.")));
        QVERIFY(rec.logs.contains(QStringLiteral("Pause cancelled.")));
        QVERIFY(!rec.states.contains(ComfyRunner::Paused));
        QCOMPARE(rec.summary, QStringLiteral("Finished. 2 done, 0 failed."));
    }

    void pauseThenContinue()
    {
        FakeComfyUi comfy;
        comfy.setHoldJobs(true);
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), scenes(2)));
        QVERIFY(comfy.waitForRequest("POST", QStringLiteral("/prompt")));
        runner.pause();
        comfy.setHoldJobs(false);
        comfy.finishRunningJob();
        QVERIFY(rec.waitLog(QStringLiteral("Paused. Click Continue to go on.")));
        QCOMPARE(runner.state, ComfyRunner::Paused);
        // Still one prompt: while paused the worker does not send the second scene.
        QCOMPARE(comfy.requestCount("POST", QStringLiteral("/prompt")), 1);
        runner.resume();
        QVERIFY(rec.waitEnd());
        QVERIFY(rec.logs.contains(QStringLiteral("Continuing.")));
        // Running comes twice before Paused. The run in happyRoad() reports it once; the second
        // one here comes with the pause request, which is reported although the state is the same.
        QCOMPARE(rec.states, (QList<int>{ComfyRunner::Running, ComfyRunner::Running, ComfyRunner::Paused,
                                         ComfyRunner::Running, ComfyRunner::Idle}));
        QCOMPARE(rec.summary, QStringLiteral("Finished. 2 done, 0 failed."));
    }

    // With nothing free and nothing parked a pause has nothing to wait in front of: the run ends.
    void pauseOnLastSceneFinishes()
    {
        FakeComfyUi comfy;
        comfy.setHoldJobs(true);
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), scenes(1)));
        QVERIFY(comfy.waitForRequest("POST", QStringLiteral("/prompt")));
        runner.pause();
        comfy.setHoldJobs(false);
        comfy.finishRunningJob();
        QVERIFY(rec.waitEnd());
        QVERIFY(!rec.states.contains(ComfyRunner::Paused));
        QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 0 failed."));
    }

    void stopAfterScene_data()
    {
        QTest::addColumn<bool>("whilePaused");
        QTest::newRow("running") << false;
        QTest::newRow("paused") << true;
    }

    // Both rows end with the same summary by different roads. While a scene runs, the stop is
    // remembered and takes effect when the scene is done; while paused, no scene is left to wait
    // for.
    void stopAfterScene()
    {
        QFETCH(bool, whilePaused);
        FakeComfyUi comfy;
        comfy.setHoldJobs(true);
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), scenes(3)));
        QVERIFY(comfy.waitForRequest("POST", QStringLiteral("/prompt")));
        // Here the first scene finishes before the stop is asked for, so the worker stands in
        // front of the second.
        if (whilePaused) {
            runner.pause();
            comfy.setHoldJobs(false);
            comfy.finishRunningJob();
            QVERIFY(rec.waitLog(QStringLiteral("Paused. Click Continue to go on.")));
        }
        runner.stopAfterScene();
        if (!whilePaused) {
            QVERIFY(runner.stopAfterRequested);
            comfy.setHoldJobs(false);
            comfy.finishRunningJob();
        }
        QVERIFY(rec.waitEnd());
        // Scenes 2 and 3 were never started and are not counted as failed.
        QCOMPARE(rec.summary, QStringLiteral("Stopped. 1 done, 0 failed."));
        QVERIFY(rec.stopped);
        QCOMPARE(comfy.requestCount("POST", QStringLiteral("/prompt")), 1);
        // The message promises that a running scene will finish, so it must not appear when the
        // run was paused.
        QCOMPARE(rec.logs.contains(QStringLiteral(
                     "Stop requested: the scene that is running now will finish first, then the run ends.")),
                 !whilePaused);
    }

    // A scene still uploading has nothing on ComfyUI to cancel.
    void stopDuringUpload()
    {
        FakeComfyUi comfy;
        // The upload never gets an answer, which keeps the scene in the stage before "/prompt" for
        // as long as the test needs.
        comfy.script("POST", QStringLiteral("/upload/image"), FakeComfyUi::Response::hang());
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("in/cat.png"));
        QVERIFY(writeFile(picture, "png"));
        RunPlan p = plan(comfy.url(), dir.filePath(QStringLiteral("out")),
                         {scene(QStringLiteral("Cat"), QStringLiteral("x"), {picture, picture})},
                         QStringLiteral("image_to_image_two_pictures"));
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(p);
        QVERIFY(comfy.waitForRequest("POST", QStringLiteral("/upload/image")));
        // Giving back fails without side effects: the scene stays active and is still there for
        // stop() to end.
        QVERIFY(!runner.giveBackScene()); // nothing queued yet
        QVERIFY(runner.sceneActive);
        runner.stop();
        // Read without waitEnd(), so stop() has to finish the whole run before it returns. The
        // scene it cut off counts as failed.
        QCOMPARE(rec.summary, QStringLiteral("Stopped. 0 done, 1 failed."));
        QCOMPARE(rec.finishes.size(), 1);
        QCOMPARE(rec.finishes.first().message, QStringLiteral("Force stop"));
        QVERIFY(rec.logs.contains(QStringLiteral("Cat: failed (force stop).")));
        // Leaves time for a wrongly sent request to reach the server before the requests are
        // counted.
        QTest::qWait(100);
        QCOMPARE(comfy.requestCount("POST", QStringLiteral("/queue")), 0);
        QCOMPARE(comfy.requestCount("POST", QStringLiteral("/interrupt")), 0);
        QCOMPARE(comfy.requestCount("POST", QStringLiteral("/prompt")), 0);
    }

    // The answer to "/prompt" comes after the stop: the worker neither follows nor counts it.
    void lateAnswerAfterStop()
    {
        FakeComfyUi comfy;
        comfy.setHoldJobs(true);
        comfy.script("POST", QStringLiteral("/prompt"), FakeComfyUi::Response::delayed(150), 1);
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), scenes(1)));
        QVERIFY(comfy.waitForRequest("POST", QStringLiteral("/prompt")));
        runner.stop();
        // Well past the 150 ms delay, so the late answer has had time to arrive before the checks.
        QTest::qWait(400);
        QVERIFY(!rec.hasLogStarting(QStringLiteral("Scene 1: sent to ComfyUI.")));
        QCOMPARE(runner.promptId, QString());
        QCOMPARE(comfy.requestCount("GET", QStringLiteral("/history/")), 0);
        // The late answer must not end the run a second time, nor change the count: the stopped
        // scene stays at one failure.
        QCOMPARE(rec.endings, 1);
        QCOMPARE(rec.counts.last(), QStringLiteral("0/1/1"));
    }

    void stopAfterQueueing()
    {
        FakeComfyUi comfy;
        comfy.setHoldJobs(true);
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        const RunPlan p = plan(comfy.url(), dir.path(), scenes(2));
        runner.start(p);
        // Two waits for two facts: the worker has read the id from the answer, and the server is
        // really running that job. Stopping earlier would give the case of lateAnswerAfterStop().
        QTRY_VERIFY_WITH_TIMEOUT(!runner.promptId.isEmpty(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(comfy.runningPromptId(), runner.promptId, kWaitMs);
        // Copied because stop() clears promptId, and the requests below are compared with it.
        const QString id = runner.promptId;
        runner.stop();
        // The worker sends both requests: the delete takes a waiting job off the queue, the
        // interrupt ends a running one. Only the second is waited for, so the delete has to be
        // there by then.
        QVERIFY(comfy.waitForRequest("POST", QStringLiteral("/interrupt")));
        QCOMPARE(comfy.lastRequest("POST", QStringLiteral("/queue")).json(),
                 (QJsonObject{{QStringLiteral("delete"), QJsonArray{id}}}));
        // The interrupt names the prompt, so it is tied to this worker's job and not to whatever
        // happens to run.
        QCOMPARE(comfy.lastRequest("POST", QStringLiteral("/interrupt")).json(),
                 (QJsonObject{{QStringLiteral("prompt_id"), id}}));
        QCOMPARE(comfy.lastRequest("POST", QStringLiteral("/interrupt")).header("Content-Type"),
                 QByteArray("application/json"));
        QCOMPARE(rec.summary, QStringLiteral("Stopped. 0 done, 1 failed."));
        QCOMPARE(runner.promptId, QString());
        // The row stays claimed: a stopped run hands nothing to another PC.
        QVERIFY(filesIn(dir.path()).isEmpty());
    }

    // Giving back differs from stopping: the scene becomes free again, is reported as released and
    // not as failed, and the run goes on.
    void giveBack()
    {
        FakeComfyUi comfy;
        comfy.setHoldJobs(true);
        QTemporaryDir dir;
        RunPlan p = plan(comfy.url(), dir.path(), scenes(1));
        p.queue = ComfyRunner::makeQueue(p);
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(p);
        QTRY_VERIFY_WITH_TIMEOUT(!runner.promptId.isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!comfy.runningPromptId().isEmpty(), kWaitMs);
        QVERIFY(runner.giveBackScene());
        QVERIFY(!runner.giveBackScene()); // it holds nothing now
        QCOMPARE(rec.released, QList<int>{0});
        QVERIFY(rec.logs.contains(QStringLiteral("Scene 1: moved away from this PC. Another PC makes it.")));
        QVERIFY(!runner.sceneActive);
        {
            // The braces matter: the lock is dropped before the waits below, during which the
            // worker goes on with this queue.
            QMutexLocker lock(&p.queue->mutex);
            QCOMPARE(p.queue->sceneState.at(0), '\0');
            // The queue remembers who gave the row back. The test below uses the same entry to bar
            // a worker from a scene.
            QCOMPARE(p.queue->lastWorker.value(0), static_cast<const void *>(&runner));
            QCOMPARE(p.queue->taken, 0);
        }
        QVERIFY(comfy.waitForRequest("POST", QStringLiteral("/interrupt")));
        // Alone on the queue, the worker takes its scene again.
        comfy.setHoldJobs(false);
        comfy.finishRunningJob();
        QVERIFY(rec.waitEnd());
        // Made at the second try, the scene counts once as done; giving it back left no failure in
        // the counts.
        QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 0 failed."));
        QCOMPARE(rec.counts.last(), QStringLiteral("1/0/1"));
    }

    void fasterPcTakesTheLastScenes_data()
    {
        QTest::addColumn<int>("freeScenes");
        QTest::addColumn<QString>("fasterBarred");
        QTest::addColumn<bool>("waits");
        // The averages set below are 100 s for this PC and 30 s for the other. The other needs 2 x
        // 30 = 60 s for two scenes, less than this PC needs for one, so waiting pays. Four scenes
        // would take it 120 s, so this PC claims one.
        QTest::newRow("two free: waits") << 2 << QString() << true;
        QTest::newRow("four free: claims") << 4 << QString() << false;
        // The faster PC could not take the free scenes, so waiting for it would never end.
        QTest::newRow("faster one gave them back") << 2 << QStringLiteral("gaveBack") << false;
        QTest::newRow("faster one failed on them") << 2 << QStringLiteral("failedOn") << false;
        // One scene is left that the faster PC may take, and that is enough to go on waiting.
        QTest::newRow("faster one barred from one of two") << 2 << QStringLiteral("firstOnly") << true;
    }

    void fasterPcTakesTheLastScenes()
    {
        QFETCH(int, freeScenes);
        QFETCH(QString, fasterBarred);
        QFETCH(bool, waits);
        FakeComfyUi comfy;
        comfy.setHoldJobs(true);
        QTemporaryDir dir;
        RunPlan p = plan(comfy.url(), dir.path(), scenes(freeScenes));
        p.queue = ComfyRunner::makeQueue(p);
        ComfyRunner runner;
        // Stands in for a second worker. The queue knows workers by address, so any object that
        // lives long enough will do, and its value does not matter.
        const int otherWorker = 0;
        {
            QMutexLocker lock(&p.queue->mutex);
            // Entered before start(), so the worker can compare speeds at its first look without
            // having made a scene.
            p.queue->avgMs.insert(&runner, 100000);
            p.queue->avgMs.insert(&otherWorker, 30000);
            // The other PC has to look attached: counted as a runner, listed by name, and linked
            // from its worker address to that name. The link matters because failures are noted by
            // PC name but give-backs by worker address.
            p.queue->runners = 1;
            p.queue->pcs.insert(QStringLiteral("other"));
            p.queue->workerPc.insert(&otherWorker, QStringLiteral("other"));
            for (int row = 0; row < freeScenes; ++row) {
                if (fasterBarred == QLatin1String("gaveBack") || (fasterBarred == QLatin1String("firstOnly") && row == 0))
                    p.queue->lastWorker.insert(row, &otherWorker);
                else if (fasterBarred == QLatin1String("failedOn"))
                    p.queue->failedOn[row].insert(QStringLiteral("other"));
            }
        }
        Recorder rec(&runner);
        runner.start(p);
        if (waits) {
            QVERIFY(rec.waitLog(QStringLiteral("A faster PC takes the last scenes, this PC waits.")));
            QTest::qWait(200); // several more looks at the queue
            // The worker looks at the queue again and again, but says only once that it waits.
            QCOMPARE(rec.logs.count(QStringLiteral("A faster PC takes the last scenes, this PC waits.")), 1);
            QVERIFY(rec.started.isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(rec.started, QList<int>{0}, kWaitMs);
            QVERIFY(!rec.logs.contains(QStringLiteral("A faster PC takes the last scenes, this PC waits.")));
        }
        // No row ends by itself: either the job is held, or the worker waits for a PC that never
        // takes anything.
        runner.stop();
        QVERIFY(rec.waitEnd());
    }
};

QV_TEST_GUILESS_MAIN(TestRunnerControl)
#include "tst_RunnerControl.moc"
