/*
 * Runs ComfyRunner against a fake ComfyUI server and checks what becomes of a prompt between its
 * submission and the end of its scene. A test prepares the fake, attaches a Recorder, starts the
 * runner with a plan and compares the recorded logs, finishes and summary with exact texts. Held
 * jobs, scripted answers and dropped prompts on the fake's side bring about the errors, losses and
 * overlong scenes. Time limits are reached by moving Clock forward instead of waiting, so a jump
 * must come only after the prompt it is meant for has been sent.
 */
#include "support/TestMain.h"

#include "support/RunnerHarness.h"
#include "common/Clock.h"
#include "support/TestHttpClient.h"

#include <QJsonArray>

using namespace RunnerHarness;

namespace {

// A status message in a history entry is an array of two elements, the kind first and its data
// second.
QJsonArray message(const QString &kind, const QJsonObject &data)
{
    return QJsonArray{kind, data};
}

// Status and outputs are set independently, so a row can pair outputs with a status that is not
// completed.
QJsonObject entry(const QString &statusStr, bool completed, const QJsonArray &messages, const QJsonObject &outputs)
{
    return QJsonObject{{QStringLiteral("status"), QJsonObject{{QStringLiteral("status_str"), statusStr},
                                                              {QStringLiteral("completed"), completed},
                                                              {QStringLiteral("messages"), messages}}},
                       {QStringLiteral("outputs"), outputs}};
}

// Answers "/history/<id>" with the given entry under the id asked for.
FakeComfyUi::Handler historyWith(const QJsonObject &e)
{
    // The entry is captured by value because the handler is called later, when the caller's object
    // may be gone.
    return [e](const FakeComfyUi::Request &request) {
        // What follows the prefix is the prompt id: "/history/abc" gives "abc". The id is not
        // known when the handler is set up, so the entry can only be keyed per request.
        const QString id = request.path.mid(int(qstrlen("/history/")));
        return FakeComfyUi::Response::json(QJsonObject{{id, e}});
    };
}

// The lower bound kMinSceneLimitMs in minutes, as the log texts show it. If that constant changes,
// this value and the texts that spell out "10" have to follow.
const QString kTenMinutes = QStringLiteral("10");

} // namespace

// Following a queued prompt: history polls, errors, lost prompts, time limits and cancelling.
class TestRunnerFollowing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The scale outlives a single test, so it is set once for the class and put back to 1.0 at the
    // end.
    void initTestCase() { Timing::setScale(kScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }
    // Some tests move the clock minutes ahead. Without a reset after each of them, the next test
    // would start with that offset.
    void cleanup() { Clock::reset(); }

    // One PC, two scenes, and only the first prompt is made to fail. Cat is parked so that another
    // PC could take it; as there is none, it comes up again after Dog and is then closed as failed
    // with the same text.
    void executionErrorParkedThenFailed()
    {
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        FakeComfyUi::ExecutionError error;
        error.nodeType = QStringLiteral("KSampler");
        // The spaces and the line break around the message show that the runner trims it before it
        // puts the node type in front.
        error.exceptionMessage = QStringLiteral("  mat1 and mat2 shapes cannot be multiplied\n");
        comfy.failNextPrompt(error);
        QTemporaryDir dir;
        ComfyRunner runner;
        // Attached before start() so that no early signal is missed, and declared after the runner
        // so that it is destroyed first.
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat")), scene(QStringLiteral("Dog"))}));
        QVERIFY(rec.waitEnd());
        const QString text = QStringLiteral("KSampler: mat1 and mat2 shapes cannot be multiplied");
        QVERIFY(rec.logs.contains(
            QStringLiteral("Cat: failed on this PC (%1). The other PCs try it when they are free.").arg(text)));
        QVERIFY(rec.logs.contains(QStringLiteral("Cat: failed on every PC that tried it. ") + text));
        QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 1 failed."));
        QCOMPARE(rec.counts.last(), QStringLiteral("1/1/2"));
        // Three starts but only two finishes: parking a scene does not report one.
        QCOMPARE(rec.finishes.size(), 2);
        QVERIFY(rec.finishes.at(0).ok); // Dog, while Cat waited for another PC
        QCOMPARE(rec.finishes.at(1).message, text);
        QCOMPARE(rec.started, (QList<int>{0, 1, 0}));
    }

    // Rows with an empty failure text expect a saved picture and the report line. The others
    // expect a failed scene, and their report stays unused.
    void historyEntries_data()
    {
        QTest::addColumn<QJsonObject>("historyEntry");
        QTest::addColumn<QString>("failure"); // empty: the scene is done
        QTest::addColumn<QString>("report");

        // Names the file that historyEntries() stores in the fake. Both places must agree, or the
        // download would not find it.
        const QJsonObject outputs{
            {QStringLiteral("9"),
             QJsonObject{{QStringLiteral("images"),
                          QJsonArray{QJsonObject{{QStringLiteral("filename"), QStringLiteral("r.png")},
                                                 {QStringLiteral("subfolder"), QString()},
                                                 {QStringLiteral("type"), QStringLiteral("output")}}}}}}};
        QTest::newRow("error without message")
            << entry(QStringLiteral("error"), false, {}, {})
            << QStringLiteral("ComfyUI reported an error while making this scene.") << QString();
        // Both messages are complete, so the expected text shows which one is chosen: the last
        // error wins, and its " second " is trimmed.
        QTest::newRow("the later of two errors")
            << entry(QStringLiteral("error"), false,
                     QJsonArray{message(QStringLiteral("execution_error"),
                                        {{QStringLiteral("exception_message"), QStringLiteral("first")},
                                         {QStringLiteral("node_type"), QStringLiteral("A")}}),
                                message(QStringLiteral("execution_error"),
                                        {{QStringLiteral("exception_message"), QStringLiteral(" second ")},
                                         {QStringLiteral("node_type"), QStringLiteral("VAEDecode")}})},
                     {})
            << QStringLiteral("VAEDecode: second") << QString();
        // Outputs end the scene as done even though the status says "running" and completed is
        // false.
        QTest::newRow("outputs before completed")
            << entry(QStringLiteral("running"), false, {}, outputs) << QString()
            << QStringLiteral("ComfyUI report: 0 node(s) reused from the last run; results from: #9[images]");
        // The message lists the reused nodes by id and the report gives their number: "4" and "6"
        // make 2.
        QTest::newRow("cached nodes counted")
            << entry(QStringLiteral("success"), true,
                     QJsonArray{
                         message(QStringLiteral("execution_cached"),
                                 {{QStringLiteral("nodes"), QJsonArray{QStringLiteral("4"), QStringLiteral("6")}}})},
                     outputs)
            << QString()
            << QStringLiteral("ComfyUI report: 2 node(s) reused from the last run; results from: #9[images]");
    }

    void historyEntries()
    {
        QFETCH(QJsonObject, historyEntry);
        QFETCH(QString, failure);
        QFETCH(QString, report);
        FakeComfyUi comfy;
        // The fake's own job is held and never ends, so the scripted history entry alone decides
        // the outcome.
        comfy.setHoldJobs(true);
        comfy.addFile(QStringLiteral("output"), {}, QStringLiteral("r.png"), "picture");
        comfy.script("GET", QStringLiteral("/history/"), historyWith(historyEntry));
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat"))}));
        QVERIFY(rec.waitEnd());
        if (failure.isEmpty()) {
            QVERIFY(rec.logs.contains(report));
            QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 0 failed."));
            QCOMPARE(readFile(dir.filePath(QStringLiteral("Cat.png"))), QByteArray("picture"));
        } else {
            QCOMPARE(rec.messages(), QStringList{failure});
            QCOMPARE(rec.summary, QStringLiteral("Finished. 0 done, 1 failed."));
        }
    }

    void failedPolls_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("lost");
        // The limit is six failed polls in a row. After five failures the sixth poll gets a real
        // answer and the scene is saved; when the sixth fails too, the connection counts as lost.
        QTest::newRow("five, then an answer") << 5 << false;
        QTest::newRow("six in a row") << 6 << true;
    }

    void failedPolls()
    {
        QFETCH(int, failures);
        QFETCH(bool, lost);
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        comfy.script("GET", QStringLiteral("/history/"), FakeComfyUi::Response::empty(500), failures);
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat"))}));
        QVERIFY(rec.waitEnd());
        if (lost) {
            QCOMPARE(rec.messages(), QStringList{QStringLiteral("The connection to ComfyUI was lost.")});
            // "Stopped" and not "Finished": an unreachable server ends the whole run, not just
            // this scene.
            QCOMPARE(rec.summary, QStringLiteral("Stopped. 0 done, 1 failed. ComfyUI is not reachable."));
            QCOMPARE(comfy.requestCount("GET", QStringLiteral("/history/")), 6);
        } else {
            QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 0 failed."));
            // Five failures and one good answer. The job takes 1 ms, so it is over by then and no
            // further poll is needed.
            QCOMPARE(comfy.requestCount("GET", QStringLiteral("/history/")), 6);
        }
    }

    void lostPrompt_data()
    {
        QTest::addColumn<bool>("lostTwice");
        QTest::newRow("retried once") << false;
        QTest::newRow("lost again") << true;
    }

    // A prompt that the server no longer knows is sent again once. A second loss fails the scene
    // but not the run, whose summary still says "Finished".
    void lostPrompt()
    {
        QFETCH(bool, lostTwice);
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        comfy.loseNextPrompt();
        int losses = 0;
        connect(&comfy, &FakeComfyUi::promptLost, this, [&] {
            // The first loss arms the second, which then hits the repeated prompt. The counter
            // rises in both rows, but only the value 1 can arm another loss.
            if (++losses == 1 && lostTwice)
                comfy.loseNextPrompt();
        });
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat"))}));
        QVERIFY(rec.waitEnd());
        QVERIFY(rec.logs.contains(
            QStringLiteral("Cat: ComfyUI lost this scene (it was probably restarted). Trying again.")));
        // Two in both rows: the first prompt and its single retry.
        QCOMPARE(comfy.requestCount("POST", QStringLiteral("/prompt")), 2);
        if (lostTwice) {
            const QString text =
                QStringLiteral("ComfyUI no longer has this scene in its queue (it was probably restarted).");
            QCOMPARE(rec.messages(), QStringList{text});
            QCOMPARE(rec.summary, QStringLiteral("Finished. 0 done, 1 failed."));
        } else {
            QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 0 failed."));
        }
        // Checked every tenth poll without an entry, lost at the second miss in a row.
        QCOMPARE(comfy.requestCount("GET", QStringLiteral("/queue")), 1 + 2 * (lostTwice ? 2 : 1));
    }

    // Behind other jobs a prompt is in "queue_pending" at every check and never taken for lost.
    void waitingPromptIsNotLost()
    {
        FakeComfyUi comfy;
        comfy.setHoldJobs(true);
        TestHttpClient http;
        QTemporaryDir dir;
        const RunPlan p = plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat"))});
        // This prompt goes straight to the fake and not through the runner. Held there as the
        // running job, it keeps the runner's own prompt waiting behind it.
        QVERIFY(http.postJson(comfy.url() + QStringLiteral("/prompt"), {{QStringLiteral("prompt"), p.graph}}).status
                == 200);
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(p);
        // By the count in lostPrompt(), a missing prompt is given up by the third request. The
        // fourth shows that the runner has passed that point and still follows the scene.
        QVERIFY(comfy.waitForRequest("GET", QStringLiteral("/queue"), 4));
        QVERIFY(!rec.hasLogStarting(QStringLiteral("Cat: ComfyUI lost")));
        // The hold has to end first. Otherwise the runner's prompt would move up when the other
        // job finishes and be held in its turn.
        comfy.setHoldJobs(false);
        comfy.finishRunningJob();
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 0 failed."));
        // One from the test and one from the runner; a third would mean that the scene was sent
        // again.
        QCOMPARE(comfy.requestCount("POST", QStringLiteral("/prompt")), 2);
    }

    // In ComfyUI "/interrupt" stops the job that is running, so a prompt that still waits has to
    // be removed through "/queue". Here the running job is not the runner's and must survive the
    // stop.
    void cancelWaitingPrompt()
    {
        FakeComfyUi comfy;
        comfy.setHoldJobs(true);
        TestHttpClient http;
        QTemporaryDir dir;
        const RunPlan p = plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat"))});
        QVERIFY(http.postJson(comfy.url() + QStringLiteral("/prompt"), {{QStringLiteral("prompt"), p.graph}}).status
                == 200);
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(p);
        // Stopping before the id is known would test another case, one in which the runner has no
        // prompt to look for in the queue.
        QTRY_VERIFY_WITH_TIMEOUT(!runner.promptId.isEmpty(), kWaitMs);
        const QString id = runner.promptId;
        QTRY_VERIFY_WITH_TIMEOUT(comfy.pendingPromptIds().contains(id), kWaitMs);
        // Counted before stop(), so that the wait below is met only by a later look at the queue.
        // The position of the prompt decides how it is cancelled.
        const int looks = comfy.requestCount("GET", QStringLiteral("/queue"));
        runner.stop();
        QVERIFY(comfy.waitForRequest("GET", QStringLiteral("/queue"), looks + 1));
        QVERIFY(comfy.waitForRequest("POST", QStringLiteral("/queue")));
        // A request that must not come cannot be waited for, so a wrong "/interrupt" gets some
        // time to arrive before the count is checked.
        QTest::qWait(100);
        QCOMPARE(comfy.requestCount("POST", QStringLiteral("/interrupt")), 0);
        QVERIFY(!comfy.pendingPromptIds().contains(id));
        QVERIFY(!comfy.runningPromptId().isEmpty()); // the other job runs on
    }

    // A PC alone never cuts a long scene; it says so once.
    void loneWorkerOverTheLimit()
    {
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        int finishedJobs = 0;
        connect(&comfy, &FakeComfyUi::promptFinished, this, [&] {
            // Three scenes finish in next to no time, then the hold leaves the fourth running
            // until the test releases it.
            if (++finishedJobs == 3)
                comfy.setHoldJobs(true);
        });
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), scenes(4)));
        QTRY_COMPARE_WITH_TIMEOUT(rec.started.size(), 4, kWaitMs);
        // Scenes of about 1 ms do not pull the limit down with them; it stays at its lower bound.
        QCOMPARE(runner.limitMs(), qint64(Intervals::kMinSceneLimitMs));
        // A scene can be reported as started before its prompt is out, and the clock jump has to
        // fall into the time in which the job runs.
        QVERIFY(comfy.waitForRequest("POST", QStringLiteral("/prompt"), 4));
        Clock::advance(Intervals::kMinSceneLimitMs + 1000);
        const QString note = QStringLiteral("Scene 4: running longer than usual (10 min). Nothing is cut.");
        QVERIFY(rec.waitLog(note));
        // Three more polls beyond the limit give the runner the chance to repeat the note, which
        // must still be there only once.
        const int polls = comfy.requestCount("GET", QStringLiteral("/history/"));
        QVERIFY(comfy.waitForRequest("GET", QStringLiteral("/history/"), polls + 3));
        QCOMPARE(rec.logs.count(note), 1);
        comfy.setHoldJobs(false);
        comfy.finishRunningJob();
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.summary, QStringLiteral("Finished. 4 done, 0 failed."));
    }

    // Two PCs: a scene over the limit goes to the other PC; a second time-out takes this PC out.
    void handOverSlowScenes()
    {
        // Of six scenes, the second PC holds one while the first finishes three, hands over its
        // fourth and then its fifth. The second PC ends up with its own scene and these two, so
        // each PC makes 3 of the 6 files.
        FakeComfyUi fast;
        FakeComfyUi other;
        fast.setJobDurationMs(1);
        other.setHoldJobs(true);
        int finishedJobs = 0;
        connect(&fast, &FakeComfyUi::promptFinished, this, [&] {
            if (++finishedJobs == 3)
                fast.setHoldJobs(true);
        });
        QTemporaryDir dir;
        RunPlan p = plan(fast.url(), dir.path(), scenes(6));
        p.queue = ComfyRunner::makeQueue(p);
        p.canHandOver = true;
        // Copied after makeQueue(), so that both plans refer to the same queue. This is what lets
        // a scene given back by one runner reach the other.
        RunPlan q = p;
        q.address = other.url();
        q.pcId = QStringLiteral("c1");

        ComfyRunner a;
        ComfyRunner b;
        Recorder recA(&a);
        Recorder recB(&b);
        b.start(q);
        // The second PC must have its scene in hand before the first one starts, or the split of
        // the scenes would depend on timing.
        QVERIFY(other.waitForRequest("POST", QStringLiteral("/prompt")));
        a.start(p);
        QTRY_COMPARE_WITH_TIMEOUT(recA.started.size(), 4, kWaitMs);
        QVERIFY(fast.waitForRequest("POST", QStringLiteral("/prompt"), 4));
        // The job has to be running and not just sent, because the test expects it to be stopped
        // with "/interrupt".
        QTRY_VERIFY_WITH_TIMEOUT(!fast.runningPromptId().isEmpty(), kWaitMs);
        const int lateRow = recA.started.last();

        Clock::advance(Intervals::kMinSceneLimitMs + 1000);
        const QString late = sceneName(p, lateRow);
        QVERIFY(recA.waitLog(late + QStringLiteral(": another PC makes it.")));
        QVERIFY(
            recA.logs.contains(late + QStringLiteral(": takes longer than %1 minutes on this PC.").arg(kTenMinutes)));
        QCOMPARE(recA.released, QList<int>{lateRow});
        QVERIFY(fast.waitForRequest("POST", QStringLiteral("/interrupt")));

        // The next scene of this PC runs over as well, before it finished any: out.
        QTRY_COMPARE_WITH_TIMEOUT(recA.started.size(), 5, kWaitMs);
        QVERIFY(fast.waitForRequest("POST", QStringLiteral("/prompt"), 5));
        Clock::advance(Intervals::kMinSceneLimitMs + 1000);
        QVERIFY(recA.waitEnd());
        const QString reason = QStringLiteral("A scene took longer than 10 minutes. This PC is taken out of the run.");
        QVERIFY(a.takenOut);
        QCOMPARE(a.takenOutReason, reason);
        // Neither of the two late scenes counts as failed here, since both are still open for the
        // other PC.
        QCOMPARE(recA.summary, QStringLiteral("Stopped. 3 done, 0 failed. ") + reason);

        // Without the hold, the two scenes handed over run through by themselves once the held job
        // is finished.
        other.setHoldJobs(false);
        other.finishRunningJob();
        QVERIFY(recB.waitEnd());
        QCOMPARE(recB.summary, QStringLiteral("Finished. 3 done, 0 failed."));
        QVERIFY(recB.started.contains(lateRow));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.png")}).size(), 6);
    }

    // A manual limit from the first scene on: handed over once, out of time on the second PC too.
    void outOfTimeEverywhere()
    {
        FakeComfyUi first;
        FakeComfyUi second;
        first.setHoldJobs(true);
        second.setHoldJobs(true);
        QTemporaryDir dir;
        RunPlan p = plan(first.url(), dir.path(), {scene(QStringLiteral("Slow"))});
        p.autoLimit = false;
        p.limitMinutes = 1; // six minutes with the grace before the first timed scene
        // A time-out must not remove a PC here, as it does in handOverSlowScenes(); both runners
        // stay in until the scene is settled.
        p.timeoutTakesOut = false;
        p.queue = ComfyRunner::makeQueue(p);
        RunPlan q = p;
        q.address = second.url();
        q.pcId = QStringLiteral("c1");
        ComfyRunner a;
        ComfyRunner b;
        Recorder recA(&a);
        Recorder recB(&b);
        a.start(p);
        b.start(q);
        QVERIFY(first.waitForRequest("POST", QStringLiteral("/prompt")));
        // One minute from the plan and five of grace: 6 x 60000 ms = 360000. The jump of 361000
        // passes that by one second.
        QCOMPARE(a.limitMs(), qint64(360000));
        Clock::advance(361000);
        QVERIFY(recA.waitLog(QStringLiteral("Slow: another PC makes it.")));
        QVERIFY(recA.logs.contains(QStringLiteral("Slow: takes longer than 6 minutes on this PC.")));
        QVERIFY(second.waitForRequest("POST", QStringLiteral("/prompt")));
        // The second jump has to fall into the time in which this runner already follows its
        // prompt.
        QTRY_VERIFY_WITH_TIMEOUT(!b.promptId.isEmpty(), kWaitMs);
        Clock::advance(361000);
        QVERIFY(recB.waitEnd());
        QVERIFY(recA.waitEnd());
        QVERIFY(recB.logs.contains(QStringLiteral("Slow: failed. It ran out of time on every PC that tried it.")));
        QCOMPARE(recB.messages(), QStringList{QStringLiteral("It ran out of time.")});
        QCOMPARE(recB.summary, QStringLiteral("Finished. 0 done, 1 failed."));
        // The failure is counted once, by the runner that had the scene last. The one that handed
        // it over reports neither a result nor a failure.
        QCOMPARE(recA.summary, QStringLiteral("Finished. 0 done, 0 failed."));
        QVERIFY(!a.takenOut);
        QVERIFY(!b.takenOut);
    }

private:
    static QString sceneName(const RunPlan &p, int row) { return p.scenes.at(row).name; }
};

// The class is declared in this .cpp, so its moc file has to be included below; without it the
// members that Q_OBJECT declares would be undefined at link time.
QV_TEST_GUILESS_MAIN(TestRunnerFollowing)
#include "tst_RunnerFollowing.moc"
