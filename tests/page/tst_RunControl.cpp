/*
 * Clicks the buttons of a whole ProfilePage that runs against fake ComfyUI servers, then checks
 * the run state, the counters, the log and the prompts the servers received. A test prepares
 * servers, settings and profile first, builds the page with make(), shows it and presses Start; a
 * held job keeps a scene at work while the test acts on it. Answers to the page's questions are
 * queued in f.decisions before the click that raises them, and f.decisions.asked records what was
 * asked. The tests share one AppSettings instance, which is reset before each of them.
 */
#include "support/TestMain.h"

#include "comfy/ComfyRunner.h"
#include "comfy/Connections.h"
#include "comfy/RunGroup.h"
#include "model/AppSettings.h"
#include "page/PageFixture.h"
#include "page/ProgressCard.h"
#include "page/RunController.h"
#include "support/GroupHarness.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

void click(QPushButton *button)
{
    // A click on a disabled button has no effect, so that case is reported here with the button's
    // text. A failed QVERIFY2 returns from this helper alone; the calling test goes on with its
    // next line.
    QVERIFY2(button->isEnabled(), qPrintable(button->text()));
    QTest::mouseClick(button, Qt::LeftButton);
}

const ProgressCard::Widgets &buttons(ProfilePage &page)
{
    return page.progressCard()->widgets();
}

// ComfyUI refuses the next `times` prompts: each such scene fails at once.
void refusePrompts(FakeComfyUi &server, int times)
{
    const QJsonObject answer{{s("error"), QJsonObject{{s("type"), s("invalid_prompt")}, {s("message"), s("Refused")}}},
                             {s("node_errors"), QJsonObject{}}};
    // Only the first `times` prompts get this answer and later ones are accepted: with 1 and three
    // scenes, a run ends with one failed and two done.
    server.script("POST", s("/prompt"), FakeComfyUi::Response::json(answer, 400), times);
}

// Until the test ends, the settings file cannot be written: a folder stands in its place.
class BlockedSettings
{
public:
    BlockedSettings()
        : m_path(AppSettings::instance().fileName())
    {
        // The file has to go first, because mkpath cannot create a folder where a file stands. The
        // inner folder keeps the outer one from being empty, so a plain rmdir cannot clear the
        // path either.
        QFile::remove(m_path);
        QDir().mkpath(m_path + s("/blocker"));
    }
    // Frees the path for later writes. The content of the removed file is not put back.
    ~BlockedSettings() { QDir(m_path).removeRecursively(); }

private:
    QString m_path;
};
} // namespace

// The run once it exists: Pause, Continue, Stop with its three answers, Reset, the decision
// when a PC lacks a model, the end-of-run notices and the run memory's failed writes.
class TestRunControl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before each test function and before each data row, so switches set by
    // one row do not reach the next.
    void init() { AppSettings::instance().resetForTests(); }

    // The second press cancels the pause the first one asked for.
    void pauseTwiceBeforeTheSceneEnds()
    {
        PageFixture f(3, 1, 60000);
        // A held job ends only when finishRunningJob() is called, so both presses of Pause are
        // sure to land while the first scene is at work.
        f.h.server(0).setHoldJobs(true);
        ProfilePage &page = f.make();
        f.show();
        click(buttons(page).startButton);
        QVERIFY(f.h.server(0).waitForRequest("POST", s("/prompt")));
        click(buttons(page).pauseButton);
        // The request is only noted at this point: the scene is still held, so the pause cannot
        // have taken effect yet.
        QVERIFY(page.group()->pauseRequested());
        click(buttons(page).pauseButton);
        QVERIFY(!page.group()->pauseRequested());
        f.h.server(0).finishRunningJob();
        // Not paused: the next scene goes to ComfyUI.
        QVERIFY(f.h.server(0).waitForRequest("POST", s("/prompt"), 2));
        QCOMPARE(page.runState(), ComfyRunner::Running);

        // A pause that took effect; Continue goes on.
        click(buttons(page).pauseButton);
        f.h.server(0).finishRunningJob();
        QTRY_COMPARE(page.runState(), ComfyRunner::Paused);
        // The hold must be lifted before Continue, or the third scene would never end by itself
        // and the wait for Idle would time out.
        f.h.server(0).setHoldJobs(false);
        f.h.server(0).setJobDurationMs(5);
        click(buttons(page).continueButton);
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
        // One scene finished before the pause, one while the pause was pending and one after
        // Continue: 3.
        QCOMPARE(page.doneCount(), 3);
    }

    void stopBox_data()
    {
        // The answer travels as int, a type Qt Test columns already know, and is turned back into
        // a StopKind when it is queued.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("done"); // once the held scene is let go
        QTest::addColumn<bool>("running");
        // With three scenes and the first one held, this answer lets it finish (1 done) and sends
        // no other. Force stop drops it (0 done). Cancel changes nothing: the scene finishes (1
        // done) and the second one is sent.
        QTest::newRow("stop after this scene") << int(PageDecisions::StopKind::AfterScene) << 1 << false;
        QTest::newRow("force stop now") << int(PageDecisions::StopKind::ForceNow) << 0 << false;
        QTest::newRow("cancel") << int(PageDecisions::StopKind::Cancel) << 1 << true;
    }
    void stopBox()
    {
        QFETCH(int, answer);
        QFETCH(int, done);
        QFETCH(bool, running);
        PageFixture f(3, 1, 60000);
        f.h.server(0).setHoldJobs(true);
        ProfilePage &page = f.make();
        f.show();
        click(buttons(page).startButton);
        QVERIFY(f.h.server(0).waitForRequest("POST", s("/prompt")));
        // The server sees the prompt before the page has handled the reply. Waiting for the log
        // line makes sure that Stop meets a scene the page itself regards as sent.
        QTRY_VERIFY(!f.logLines().filter(s(": sent to ComfyUI.")).isEmpty());
        f.decisions.stops << PageDecisions::StopKind(answer);
        click(buttons(page).stopButton);
        QCOMPARE(f.decisions.asked, QStringList{s("howToStop")});
        // A forced stop has to reach Idle while the job is still held. If the job were let go
        // first, the scene could finish and the expected 0 done would prove nothing.
        if (answer == int(PageDecisions::StopKind::ForceNow))
            QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 10000);
        f.h.server(0).finishRunningJob();
        if (running) {
            // The 2 counts all prompts of the run: the first scene's and the one sent after it,
            // which shows that the cancelled stop had no effect.
            QVERIFY(f.h.server(0).waitForRequest("POST", s("/prompt"), 2));
            QCOMPARE(page.runState(), ComfyRunner::Running);
            QTRY_COMPARE(page.doneCount(), done);
            // The second scene is held, so the run would not end alone. Calling the group directly
            // goes round the Stop button and its question, for which no further answer is queued.
            page.group()->stop();
        }
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 10000);
        if (!running) {
            QCOMPARE(page.doneCount(), done);
            // A single prompt in total proves that neither kind of stop let the second scene
            // start.
            QCOMPARE(f.h.server(0).requestCount("POST", s("/prompt")), 1);
        }
        QVERIFY(page.context().progress.unfinished);
        // Continue on the idle page starts a normal run, not a retry of failed scenes.
        f.h.server(0).setHoldJobs(false);
        // The server is cleared for the new run: jobs end by themselves again, and whatever the
        // stopped run left held or queued is removed, so new prompts do not wait behind it.
        f.h.server(0).setJobDurationMs(5);
        f.h.server(0).finishRunningJob();
        f.h.server(0).clearQueue();
        click(buttons(page).continueButton);
        // The count is awaited before the state, because the page is still Idle at the click and a
        // check for Idle alone could pass before the run has begun.
        QTRY_COMPARE_WITH_TIMEOUT(page.doneCount(), 3, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
        QVERIFY(!page.context().progress.unfinished);
    }

    void resetAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void resetAsksFirst()
    {
        QFETCH(bool, yes);
        PageFixture f(3);
        // One refusal for three scenes gives the mix Reset has to clear: 2 done, 1 failed and one
        // remembered name.
        refusePrompts(f.h.server(0), 1);
        ProfilePage &page = f.make();
        f.show();
        click(buttons(page).startButton);
        // Running is awaited first, since the page is Idle before the start too and the next check
        // would otherwise pass at once.
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Running, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
        QCOMPARE(page.doneCount(), 2);
        QCOMPARE(page.failedCount(), 1);
        QCOMPARE(page.context().memory.failedNames().size(), 1);
        // Kept to show that answering No leaves the redo time exactly as it was.
        const QDateTime redoBefore = page.context().memory.redoSince();

        f.decisions.resets << yes;
        click(buttons(page).resetButton);
        QCOMPARE(f.decisions.asked, QStringList{s("confirmReset")});
        // The total stays 3 for both answers: Reset clears results and memory, not the scenes.
        QCOMPARE(page.totalCount(), 3);
        QCOMPARE(f.logLines().filter(s("Reset: ")).size(), yes ? 1 : 0);
        if (!yes) {
            QCOMPARE(page.doneCount(), 2);
            QCOMPARE(page.failedCount(), 1);
            QCOMPARE(page.context().memory.failedNames().size(), 1);
            QCOMPARE(page.context().memory.redoSince(), redoBefore);
            QVERIFY(!page.context().progress.resetPending);
            return;
        }
        // After Yes the counters are zero, the failed names and recent images are gone, and a
        // valid redo time together with resetPending carries the reset over to the next Start.
        QCOMPARE(f.logLines().filter(s("Reset: ")), QStringList{s("Reset: the next Start makes every scene again.")});
        QCOMPARE(page.doneCount(), 0);
        QCOMPARE(page.failedCount(), 0);
        QVERIFY(page.context().memory.failedNames().isEmpty());
        QVERIFY(page.context().progress.recent.isEmpty());
        QVERIFY(page.context().memory.redoSince().isValid());
        QVERIFY(page.context().progress.resetPending);
        QCOMPARE(page.context().progress.imagesMade, 0);
    }

    // A PC without the workflow's model: the page asks, and runs on the ready PC or stops.
    void pcMissingAModel_data()
    {
        QTest::addColumn<bool>("runOnReady");
        QTest::newRow("run on the ready PCs") << true;
        QTest::newRow("cancel") << false;
    }
    void pcMissingAModel()
    {
        QFETCH(bool, runOnReady);
        PageFixture f(2, 2);
        // The second PC reports only other.safetensors while the workflow needs model.safetensors,
        // so the first PC is the only ready one.
        f.h.server(1).setObjectInfo(GroupHarness::infoFor(PageHarness::workflowGraph(), {s("other.safetensors")}));
        ProfilePage &page = f.make();
        f.show();
        // Queued before Start, because the question comes up during the start itself, once the PCs
        // have been looked at; the test therefore waits for it to appear in the asked list.
        f.decisions.readyPcs << runOnReady;
        click(buttons(page).startButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.decisions.asked.size(), 1, 10000);
        QVERIFY2(f.decisions.asked.first().startsWith(s("runOnReadyPcs: ")), qPrintable(f.decisions.asked.first()));
        QVERIFY(f.decisions.asked.first().contains(s("model.safetensors")));
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
        // The PC without the model gets no prompt in either row. After Yes the first PC makes both
        // scenes; after Cancel it gets none, and the run counts as unfinished.
        QCOMPARE(f.h.server(1).requestCount("POST", s("/prompt")), 0);
        QCOMPARE(f.h.server(0).requestCount("POST", s("/prompt")), runOnReady ? 2 : 0);
        QCOMPARE(page.doneCount(), runOnReady ? 2 : 0);
        QCOMPARE(page.context().progress.unfinished, !runOnReady);
    }

    void endOfRunNotices_data()
    {
        QTest::addColumn<bool>("failOne");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("switches"); // "on", "finished", "failed"
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // The blanks around the name are there on purpose: the notice must show it trimmed, as
        // "Night cats". In the next row an empty name turns the text into "The profile is
        // finished."
        QTest::newRow("finished, named") << false << s("  Night cats ") << s("on finished") << s("All scenes finished")
                                         << s("\"Night cats\" is finished.");
        QTest::newRow("finished, unnamed")
            << false << QString() << s("on finished") << s("All scenes finished") << s("The profile is finished.");
        QTest::newRow("with errors") << true << s("Cats") << s("on failed") << s("Finished with errors")
                                     << s("\"Cats\" is finished, but some scenes failed.");
        // An empty title means that no notice may come. These rows switch off one condition each:
        // the finished kind, the failed kind, or notifications as a whole.
        QTest::newRow("finished switch off") << false << s("Cats") << s("on failed") << QString() << QString();
        QTest::newRow("failed switch off") << true << s("Cats") << s("on finished") << QString() << QString();
        QTest::newRow("notifications off") << false << s("Cats") << s("finished failed") << QString() << QString();
    }
    void endOfRunNotices()
    {
        QFETCH(bool, failOne);
        QFETCH(QString, name);
        QFETCH(QString, switches);
        QFETCH(QString, title);
        QFETCH(QString, text);
        PageFixture f(2);
        AppSettings &settings = AppSettings::instance();
        // The switches are found by substring, which works because neither "finished" nor "failed"
        // contains "on". So "finished failed" leaves notifications off although both kinds are on.
        settings.setNotificationsEnabled(switches.contains(s("on")));
        settings.setNotifyFinished(switches.contains(s("finished")));
        settings.setNotifyFailed(switches.contains(s("failed")));
        f.edit([&name](Profile &p) { p.projectName = name; });
        if (failOne)
            refusePrompts(f.h.server(0), 1);
        ProfilePage &page = f.make();
        f.show();
        // The spy must be connected before Start, or a notice sent early would be missed.
        QSignalSpy notices(&page, &ProfilePage::notifyRequested);
        click(buttons(page).startButton);
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Running, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
        // With failOne one of the two scenes is refused, and this single failure decides which of
        // the two notices is due.
        QCOMPARE(page.failedCount(), failOne ? 1 : 0);
        if (title.isEmpty()) {
            QCOMPARE(notices.count(), 0);
            return;
        }
        // One notice for the run as a whole, not one for each scene.
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), title);
        QCOMPARE(notices.at(0).at(1).toString(), text);
        QCOMPARE(notices.at(0).at(2).toBool(), false);
    }

    // A run that makes nothing because everything is current says so at its end.
    void runThatMakesNothing()
    {
        PageFixture f(2);
        ProfilePage &page = f.make();
        f.show();
        click(buttons(page).startButton);
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Running, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
        // There were scenes to make in this run, so the flag must be clear afterwards.
        QVERIFY(!page.context().progress.nothingToMake);
        // Overwrite nothing: a retry of no failed scenes is refused, a plain start of done scenes asks.
        f.decisions.allDone << PageDecisions::AllDone::Cancel;
        click(buttons(page).startButton);
        // The whole list is compared: the first Start asked nothing, and only the second one, with
        // both scenes done, raised the question.
        QCOMPARE(f.decisions.asked, QStringList{s("everySceneDone")});
    }

    // A failed scene that cannot be remembered in the settings file is reported in the log once.
    void failedMemoryWriteIsLogged()
    {
        PageFixture f(3, 1, 60000);
        f.h.server(0).setHoldJobs(true);
        ProfilePage &page = f.make();
        f.show();
        click(buttons(page).startButton);
        QVERIFY(f.h.server(0).waitForRequest("POST", s("/prompt")));
        QTRY_VERIFY(!f.logLines().filter(s(": sent to ComfyUI.")).isEmpty());
        {
            // Blocked only once the first scene is under way, so the start itself runs with a
            // writable file. The block lasts to the end of this scope.
            BlockedSettings blocked;
            // The first scene was already accepted, so the two refusals hit the second and third:
            // two names to remember, and two writes that fail.
            refusePrompts(f.h.server(0), 2);
            f.h.server(0).finishRunningJob();
            // The run must be over before the scope ends, or a late write could find the path free
            // again.
            QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
        }
        QVERIFY2(page.failedCount() == 2, qPrintable(f.logLines().join(QLatin1Char('\n'))));
        // Kept in memory for a retry.
        QCOMPARE(page.context().memory.failedNames().size(), 2);
        // The log shows the path with the platform's own separators, so the expected line converts
        // it the same way.
        const QString line =
            s("The run memory of this profile (its failed scenes and its redo time) could not be saved to ")
            + QDir::toNativeSeparators(AppSettings::instance().fileName()) + s(". It is kept until Quorvantel closes.");
        // Two failed writes, yet exactly one log line.
        QCOMPARE(f.logLines().filter(s("could not be saved")), QStringList{line});
    }

    // A PC that stops answering during the run: a notice when that kind is switched on.
    void pcStoppedAnswering_data()
    {
        QTest::addColumn<bool>("notifyLost");
        QTest::newRow("notice") << true;
        QTest::newRow("switched off") << false;
    }
    void pcStoppedAnswering()
    {
        QFETCH(bool, notifyLost);
        PageFixture f(4, 2, 60000);
        AppSettings::instance().setNotificationsEnabled(true);
        AppSettings::instance().setNotifyLost(notifyLost);
        f.edit([](Profile &p) { p.projectName = s(" Cats at night "); });
        f.h.server(0).setHoldJobs(true);
        f.h.server(1).setHoldJobs(true);
        ProfilePage &page = f.make();
        f.show();
        QSignalSpy notices(&page, &ProfilePage::notifyRequested);
        click(buttons(page).startButton);
        // Both servers hold their jobs, so two such lines mean that each PC has one scene at work
        // when the second goes down.
        QTRY_COMPARE_WITH_TIMEOUT(f.logLines().filter(s(": sent to ComfyUI.")).size(), 2, 10000);
        f.h.server(1).goDown();
        // Server 1 appears as "PC 2" in the log, as names count from one. The loss must be logged
        // before the stop, or the run could end without noticing it.
        QTRY_VERIFY_WITH_TIMEOUT(!f.logLines().filter(s("PC 2")).filter(s("reach")).isEmpty(), 20000);
        page.group()->stop();
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 10000);
        // Other notices may be sent as the run ends, so only those with this title are counted.
        QList<QVariantList> lost;
        for (const QList<QVariant> &n : std::as_const(notices)) {
            if (n.at(0).toString() == s("A PC stopped answering"))
                lost << n;
        }
        if (!notifyLost) {
            QVERIFY(lost.isEmpty());
            return;
        }
        QCOMPARE(lost.size(), 1);
        // The name was stored with blanks at both ends and appears here without them.
        QCOMPARE(lost.first().at(1).toString(), s("PC 2 stopped answering during the run of \"Cats at night\"."));
    }

    // The user disconnects this PC's ComfyUI: the run stops and the log says why.
    void comfyUiDisconnectedStopsTheRun()
    {
        PageFixture f(2, 1, 60000);
        f.h.server(0).setHoldJobs(true);
        ProfilePage &page = f.make();
        f.show();
        page.comfyDisconnected(); // nothing runs: nothing said
        QVERIFY(f.logLines().filter(s("disconnected")).isEmpty());
        click(buttons(page).startButton);
        QVERIFY(f.h.server(0).waitForRequest("POST", s("/prompt")));
        // The job is still held, so only the disconnect can bring the page to Idle.
        page.comfyDisconnected();
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 10000);
        QCOMPARE(f.logLines().filter(s("ComfyUI was disconnected")),
                 QStringList{s("ComfyUI was disconnected: the run is stopped. Connect again and press Continue.")});
        // The log line tells the user to press Continue, which needs the run to be marked as
        // unfinished.
        QVERIFY(page.context().progress.unfinished);
    }
};

QV_TEST_MAIN(TestRunControl)
#include "tst_RunControl.moc"
