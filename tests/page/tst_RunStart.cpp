/*
 * Drives profile pages mostly through clicks on their buttons and checks what the user is asked,
 * what the log says and how many POST requests for /prompt reach the test servers. A case prepares
 * the stored profile, makes the page, queues the answers to coming questions and clicks Start; the
 * decisions object lists the questions asked in their order. Request counts add up over a whole
 * case, so a second run is judged by the total. Cases with several pages share one store, and
 * their profiles compete for the same PCs.
 */
#include "support/TestMain.h"

#include "comfy/ComfyRunner.h"
#include "comfy/Connections.h"
#include "comfy/RunGroup.h"
#include "model/SceneTools.h"
#include "page/PageFixture.h"
#include "page/ProgressCard.h"
#include "page/RunController.h"
#include "page/RunPlanBuilder.h"
#include "page/SceneHost.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// A disabled button fails here instead of silently ignoring the click. A failed QVERIFY leaves
// just this helper: the calling case goes on with its next line.
void click(QPushButton *button)
{
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

QPushButton *startButton(ProfilePage &page)
{
    return page.progressCard()->widgets().startButton;
}

// Runs the page's ticked scenes once, with nothing asked.
void runOnce(PageFixture &f)
{
    ProfilePage &page = *f.page;
    click(startButton(page));
    // Running has to be seen first: the page is Idle before the start too, so a wait for Idle
    // alone could end before the run has begun. The run then gets 20 seconds, as QTRY_COMPARE
    // gives up after 5.
    QTRY_COMPARE(page.runState(), ComfyRunner::Running);
    QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
}

// Changes the stored scenes as another editor would; the page's panel shows them afterwards.
void editScenes(PageFixture &f, const std::function<void(Profile &)> &change)
{
    f.page->sceneHost()->markStale();
    f.edit(change);
    f.page->rebuildScenePanel();
}

// Returns the log from the last line equal to first up to the end, or an empty list when there is
// no such line. Searching from the back skips earlier runs in the same log: with the lines a, b,
// a, c and first a, the result is a, c.
QStringList since(const QStringList &lines, const QString &first)
{
    const qsizetype at = lines.lastIndexOf(first);
    return at < 0 ? QStringList() : lines.mid(at);
}
} // namespace

// The start of a run on the page, through the Start button: every check and question in its
// order, the results decision, and the wait for PCs another profile uses.
class TestRunStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each check that stops a start says so in its box, and nothing runs.
    void startBoxes_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("asked");
        const QString start = s("tell: Start: ");
        QTest::newRow("no PC chosen") << s(
            "none") << QStringList{start + s("Choose a PC to run on. Tick at least one PC under \"Run on\".")};
        QTest::newRow("every chosen PC switched off")
            << s("pc2 off") << QStringList{start + s("Choose a PC to run on. Tick at least one PC under \"Run on\".")};
        QTest::newRow("ComfyUI not connected")
            << s("not connected")
            << QStringList{start + s("ComfyUI is not connected. Click \"Connect to ComfyUI\" at the top right first.")};
        QTest::newRow("no workflow") << s("no workflow") << QStringList{start + s("Choose a workflow first.")};
        QTest::newRow("no output folder")
            << s("no output") << QStringList{start + s("Choose an output folder first. The results are saved there.")};
        QTest::newRow("no scenes") << s("no scenes")
                                   << QStringList{start
                                                  + s("There are no scenes yet. Open the Scene manager and "
                                                      "generate the scenes first.")};
        QTest::newRow("nothing ticked")
            << s("unticked")
            << QStringList{start + s("No scene is ticked. Tick the scenes you want to make, or click Select all.")};
        // The two incomplete rows differ in the answer: going on without the incomplete scenes
        // leaves nothing to make and brings a second box, while cancelling ends with the question.
        // The placeholder for the lines is filled in by startBoxes, because it depends on the
        // problems found in the stored scenes.
        QTest::newRow("every ticked scene incomplete")
            << s("incomplete")
            << QStringList{
                   s("incompleteScenes: 3 scene(s) are not complete:\n\n<lines>"),
                   start + s("Every ticked scene is incomplete, so there is nothing to make. Fix the scenes first.")};
        QTest::newRow("incomplete, cancelled")
            << s("incomplete cancel") << QStringList{s("incompleteScenes: 3 scene(s) are not complete:\n\n<lines>")};
        // Both names are expected to lead to the same result name, although they differ in case
        // and in the character between the letters. The middle scene keeps its name and is not
        // listed.
        QTest::newRow("result names collide")
            << s("collide") << QStringList{s("warn: Start: ") + RunPlanBuilder::collisionText({s("\"a/b\", \"A:b\"")})};
        QTest::newRow("results folder cannot be made")
            << s("blocked") << QStringList{s("warn: Start: The folder could not be created:\n<project>")};
    }
    void startBoxes()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, asked);
        PageFixture f(3, setup == s("none") || setup == s("pc2 off") ? 2 : 1);
        QString blocker;
        f.edit([&](Profile &p) {
            if (setup == s("none"))
                p.connections = {s("none")};
            if (setup == s("pc2 off"))
                p.connections = {f.h.connections().at(1).id};
            if (setup == s("no workflow")) {
                p.workflowFile.clear();
                p.workflowGraph = {};
            }
            if (setup == s("no output"))
                p.outputFolder.clear();
            if (setup == s("no scenes"))
                p.scenes.clear();
            for (Scene &scene : p.scenes) {
                if (setup == s("unticked"))
                    scene.selected = false;
                if (setup.startsWith(s("incomplete")))
                    scene.prompts.clear();
            }
            if (setup == s("collide")) {
                p.scenes[0].name = s("a/b");
                p.scenes[2].name = s("A:b");
            }
            if (setup == s("blocked")) {
                // A file stands where the output folder's parent should be.
                blocker = QDir(f.h.folder()).filePath(s("blocker"));
                QFile file(blocker);
                QVERIFY(file.open(QIODevice::WriteOnly));
                // A folder below a plain file cannot be created, so the failure does not depend on
                // permissions.
                p.outputFolder = QDir(blocker).filePath(s("out"));
            }
        });
        if (setup == s("pc2 off"))
            Connections::setEnabled(f.h.connections().at(1).id, false);
        // The other incomplete row gets no scripted answer, and the case expects the start to end
        // after that question.
        if (setup == s("incomplete"))
            f.decisions.incomplete << PageDecisions::Incomplete::ContinueWithout;
        ProfilePage &page = f.make();
        if (setup == s("not connected"))
            page.setComfyCheck([] { return false; });
        f.show();

        click(startButton(page));
        QStringList lines;
        for (const Scene &scene : f.stored().scenes)
            lines << scene.name + s(": ")
                         + SceneTools::problems(scene, SceneTools::slotsFor(page.currentInfo()),
                                                SceneTools::imageCount(page.currentInfo()))
                               .join(s(", "));
        asked.replaceInStrings(s("<lines>"), lines.join(QLatin1Char('\n')));
        asked.replaceInStrings(s("<project>"), QDir::toNativeSeparators(page.projectFolder()));
        // Compares the whole list, so an extra question, a missing one or a changed order fails as
        // well. It can be read right after the click, because the start asks its questions before
        // the click returns.
        QCOMPARE(f.decisions.asked, asked);
        if (setup == s("incomplete"))
            QCOMPARE(f.logLines().filter(s("incomplete")), QStringList{s("3 incomplete scene(s) are skipped.")});
        // Nothing was started, and no scene went to ComfyUI.
        QCOMPARE(page.runState(), ComfyRunner::Idle);
        QVERIFY(!page.isQueued());
        QVERIFY(f.logLines().filter(s("Run started")).isEmpty());
        // Requests arrive through the event loop. The wait gives a wrongly sent prompt time to
        // reach the server; without it the count could be 0 just because it was read too early.
        QTest::qWait(50);
        QCOMPARE(f.h.server(0).requestCount("POST", s("/prompt")), 0);
    }

    // A second start during a run must leave no trace: the log before it equals the log after it,
    // and no question is asked. The server holds the job, so the page stays Running until stop()
    // ends the run.
    void startWhileRunningOrWaitingDoesNothing()
    {
        PageFixture f(2, 1, 60000);
        f.h.server(0).setHoldJobs(true);
        ProfilePage &page = f.make();
        f.show();
        click(startButton(page));
        QTRY_COMPARE(page.runState(), ComfyRunner::Running);
        const QStringList before = f.logLines();
        page.runController()->startRun(false);
        QCOMPARE(f.logLines(), before);
        QVERIFY(f.decisions.asked.isEmpty());
        page.group()->stop();
        QTRY_COMPARE(page.runState(), ComfyRunner::Idle);
    }

    // A scene edited since its result: one log line, no box, and only that scene is made again.
    void oneChangedSceneIsLoggedAndMadeAgain()
    {
        PageFixture f(3);
        ProfilePage &page = f.make();
        f.show();
        runOnce(f);
        QCOMPARE(f.h.server(0).requestCount("POST", s("/prompt")), 3);
        editScenes(f, [](Profile &p) { p.scenes[1].prompts.first() = s("a dog instead"); });

        click(startButton(page));
        // Waits for the request before the state, because Idle also holds before the run begins.
        // The 3 prompts of the first run and 1 for Scene 2 give 4.
        QTRY_COMPARE_WITH_TIMEOUT(f.h.server(0).requestCount("POST", s("/prompt")), 4, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
        QVERIFY(f.decisions.asked.isEmpty());
        // The first run also wrote where its results go and that it started. Cutting the log at
        // the line about the change makes the next checks read the second run. The size is checked
        // first, as at(1) and at(2) need existing entries.
        const QStringList lines = since(f.logLines(), s("1 scene(s) were changed and are made again: Scene 2"));
        QVERIFY2(lines.size() >= 3, qPrintable(f.logLines().join(QLatin1Char('\n'))));
        QCOMPARE(lines.at(1), s("Results go to: ") + QDir::toNativeSeparators(page.projectFolder()));
        // The count is of the scenes in the run, not of the prompts sent: it says 3 although 1 new
        // prompt goes out.
        QCOMPARE(lines.at(2), s("Run started: 3 scene(s)."));
    }

    // All of two or more scenes changed: the "Make again" question; No starts nothing.
    void everySceneChangedAsksFirst_data()
    {
        QTest::addColumn<bool>("again");
        QTest::newRow("make again") << true;
        QTest::newRow("cancel") << false;
    }
    void everySceneChangedAsksFirst()
    {
        QFETCH(bool, again);
        PageFixture f(3);
        ProfilePage &page = f.make();
        f.show();
        runOnce(f);
        // The first prompt of all three scenes gets longer, so no scene still matches its result.
        // With one of three changed, as in oneChangedSceneIsLoggedAndMadeAgain, the run starts
        // without a question.
        editScenes(f, [](Profile &p) {
            for (Scene &scene : p.scenes)
                scene.prompts.first() += s(", at night");
        });
        f.decisions.changedAgain << again;
        click(startButton(page));
        QCOMPARE(f.decisions.asked, QStringList{s("makeChangedAgain: 3")});
        if (!again) {
            QCOMPARE(page.runState(), ComfyRunner::Idle);
            QVERIFY(f.logLines().filter(s("were changed")).isEmpty());
            return;
        }
        QCOMPARE(f.logLines().filter(s("were changed")),
                 QStringList{s("3 scene(s) were changed and are made again: Scene 1, Scene 2, Scene 3")});
        QTRY_COMPARE_WITH_TIMEOUT(f.h.server(0).requestCount("POST", s("/prompt")), 6, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
    }

    // Every scene done: "Create new folder" beside a "run 2" makes "run 3", adopts it and makes
    // everything there with a fresh memory; "Overwrite" makes everything again in place.
    void everySceneDone_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("create new folder") << int(PageDecisions::AllDone::NewFolder);
        QTest::newRow("overwrite") << int(PageDecisions::AllDone::Overwrite);
        QTest::newRow("cancel") << int(PageDecisions::AllDone::Cancel);
    }
    void everySceneDone()
    {
        QFETCH(int, answer);
        PageFixture f(3);
        ProfilePage &page = f.make();
        f.show();
        runOnce(f);
        const QString first = page.projectFolder();
        // An empty folder is enough to take the name: the new one is expected to be "run 3", not
        // "run 2".
        QVERIFY(QDir().mkpath(QDir(page.defaultProjectFolder()).filePath(s("run 2"))));
        // The profile has Scene 1 to Scene 3, so this failed name belongs to none of them. It
        // shows whether the memory was emptied as a whole: cancel keeps it, the two other answers
        // drop it.
        page.context().memory.setFailedNames({s("Scene 9")});
        QVERIFY(!page.context().progress.recent.isEmpty());
        f.decisions.allDone << PageDecisions::AllDone(answer);

        click(startButton(page));
        QCOMPARE(f.decisions.asked, QStringList{s("everySceneDone")});
        if (answer == int(PageDecisions::AllDone::Cancel)) {
            QCOMPARE(page.runState(), ComfyRunner::Idle);
            QCOMPARE(page.context().memory.failedNames(), QSet<QString>{s("Scene 9")});
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
        QCOMPARE(f.h.server(0).requestCount("POST", s("/prompt")), 6);
        // A fresh start: the failed names and the latest scenes of before are gone.
        QVERIFY(page.context().memory.failedNames().isEmpty());
        if (answer == int(PageDecisions::AllDone::NewFolder)) {
            const QString third = QDir(page.defaultProjectFolder()).filePath(s("run 3"));
            QCOMPARE(page.projectFolder(), third);
            QCOMPARE(f.stored().resultsFolder, third);
            // The new folder holds no older results, so no redo time is expected. Overwrite stays
            // among the old files and has to set one, which lies at or before now.
            QVERIFY(!page.context().memory.redoSince().isValid());
            for (const Scene &scene : f.stored().scenes)
                QVERIFY(ComfyRunner::hasResult(third, scene.name));
            QVERIFY(f.logLines().contains(s("Results go to: ") + QDir::toNativeSeparators(third)));
        } else {
            QCOMPARE(page.projectFolder(), first);
            QVERIFY(page.context().memory.redoSince().isValid());
            QVERIFY(page.context().memory.redoSince() <= QDateTime::currentDateTime());
        }
    }

    // After Reset, Start asks nothing and makes every scene again.
    void startAfterResetMakesEverythingAgain()
    {
        PageFixture f(2);
        ProfilePage &page = f.make();
        f.show();
        runOnce(f);
        f.decisions.resets << true;
        click(page.progressCard()->widgets().resetButton);
        // Kept to show that the run does not move the reset time: redoSince is the same
        // afterwards, while resetPending is cleared.
        const QDateTime resetAt = page.context().memory.redoSince();
        QVERIFY(resetAt.isValid());
        click(startButton(page));
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
        // confirmReset comes from the Reset button. Start adds no everySceneDone, although both
        // scenes have a result from the first run, and the prompts go from 2 to 4.
        QCOMPARE(f.decisions.asked, QStringList{s("confirmReset")});
        QCOMPARE(f.h.server(0).requestCount("POST", s("/prompt")), 4);
        QCOMPARE(page.context().memory.redoSince(), resetAt);
        QVERIFY(!page.context().progress.resetPending);
    }

    // Two pages that wait for the one PC start in the order they pressed Start.
    void waitersStartFirstComeFirstServed()
    {
        PageFixture f(1, 1, 60000);
        f.h.server(0).setHoldJobs(true);
        const QString second = f.h.addProfile(s("Dogs"), 1);
        const QString third = f.h.addProfile(s("Owls"), 1);
        ProfilePage &a = f.make();
        // Locals are destroyed in reverse order, so the pages go before the decisions they point
        // to and before the fixture with its store.
        ScriptedDecisions askB;
        ScriptedDecisions askC;
        ProfilePage b(&f.h.store, second, nullptr, &askB);
        ProfilePage c(&f.h.store, third, nullptr, &askC);

        click(startButton(a));
        QTRY_COMPARE(a.runState(), ComfyRunner::Running);
        click(startButton(b));
        QVERIFY(b.isQueued());
        QCOMPARE(b.runController()->waitingFor(), s("This PC"));
        click(startButton(c));
        QVERIFY(c.isQueued());

        // A job can be finished only once its prompt has arrived, so each finish below follows a
        // wait for the request: the first for a, the second for b, the third for c.
        QVERIFY(f.h.server(0).waitForRequest("POST", s("/prompt")));
        f.h.server(0).finishRunningJob();
        QTRY_COMPARE_WITH_TIMEOUT(b.runState(), ComfyRunner::Running, 10000);
        QVERIFY(c.isQueued());
        QCOMPARE(c.runState(), ComfyRunner::Idle);
        QTRY_COMPARE(f.h.server(0).requestCount("POST", s("/prompt")), 2);
        f.h.server(0).finishRunningJob();
        QTRY_COMPARE_WITH_TIMEOUT(c.runState(), ComfyRunner::Running, 10000);
        QTRY_COMPARE(f.h.server(0).requestCount("POST", s("/prompt")), 3);
        f.h.server(0).finishRunningJob();
        QTRY_COMPARE_WITH_TIMEOUT(c.runState(), ComfyRunner::Idle, 10000);
        QVERIFY(askB.asked.isEmpty() && askC.asked.isEmpty());
    }

    // A free PC that a profile already waits for is not taken by a later Start.
    void laterStartDoesNotOvertakeAWaitingProfile()
    {
        // The first page takes This PC, the second wants both PCs and waits, the third wants PC 2
        // alone. PC 2 is free then, yet the third has to queue behind the second. Otherwise later
        // starts could take PC 2 again and again, and the second might never find both free.
        PageFixture f(1, 2, 60000);
        f.h.server(0).setHoldJobs(true);
        f.h.server(1).setHoldJobs(true);
        const QString pc2 = f.h.connections().at(1).id;
        f.edit([](Profile &p) { p.connections = {Connections::kMainId}; });
        const QString both = f.h.addProfile(s("Dogs"), 1);
        const QString onlyPc2 = f.h.addProfile(s("Owls"), 1);
        Profile owls = f.h.store.copyOf(onlyPc2);
        owls.connections = {pc2};
        f.h.store.update(owls);

        ProfilePage &a = f.make();
        ScriptedDecisions askB;
        ScriptedDecisions askC;
        ProfilePage b(&f.h.store, both, nullptr, &askB);
        ProfilePage c(&f.h.store, onlyPc2, nullptr, &askC);
        click(startButton(a));
        QTRY_COMPARE(a.runState(), ComfyRunner::Running);
        click(startButton(b)); // This PC is leased: waits for both PCs
        QVERIFY(b.isQueued());

        click(startButton(c)); // PC 2 is free, but the waiting profile wants it
        QVERIFY(c.isQueued());
        QCOMPARE(c.runController()->waitingFor(), s("PC 2"));
        QCOMPARE(f.h.server(1).requestCount("POST", s("/prompt")), 0);
        const QStringList cLog = [&] {
            QStringList out;
            for (QTextBlock blk = c.activityLog()->view()->document()->begin(); blk.isValid(); blk = blk.next())
                out << blk.text();
            return out;
        }();
        QVERIFY(
            !cLog
                 .filter(s(
                     "PC 2 is used by another profile. This profile waits and starts by itself. Click Stop to cancel."))
                 .isEmpty());

        QVERIFY(f.h.server(0).waitForRequest("POST", s("/prompt")));
        // This frees This PC, so b gets both PCs at once. Now c waits for a PC in use, no longer
        // for one that is merely wanted by an earlier profile.
        f.h.server(0).finishRunningJob();
        QTRY_COMPARE_WITH_TIMEOUT(b.runState(), ComfyRunner::Running, 10000);
        QVERIFY(c.isQueued());

        // Stop while waiting leaves the line without a box.
        click(c.progressCard()->widgets().stopButton);
        QVERIFY(!c.isQueued());
        QVERIFY(askC.asked.isEmpty());
        // The list covers all pages. It is empty although b still runs, because b left it when it
        // started and c when Stop was clicked.
        QVERIFY(Connections::waiting().isEmpty());
        b.group()->stop();
        QTRY_COMPARE(b.runState(), ComfyRunner::Idle);
    }

    // The wait ends while this PC's ComfyUI is not connected: nothing starts.
    void waitOverWithoutComfyUi()
    {
        PageFixture f(1, 1, 60000);
        f.h.server(0).setHoldJobs(true);
        const QString second = f.h.addProfile(s("Dogs"), 1);
        ProfilePage &a = f.make();
        ScriptedDecisions askB;
        ProfilePage b(&f.h.store, second, nullptr, &askB);
        // Captured by reference, so the case can change the answer while b waits. It is true at
        // first, because a false one would stop the start with a box instead of putting b in the
        // line.
        bool connected = true;
        b.setComfyCheck([&connected] { return connected; });
        click(startButton(a));
        QTRY_COMPARE(a.runState(), ComfyRunner::Running);
        click(startButton(b));
        QVERIFY(b.isQueued());
        // Has to change before a stops: the freed PC ends the waiting of b, and the check has to
        // say no by then.
        connected = false;
        a.group()->stop();
        QTRY_VERIFY(!b.isQueued());
        QCOMPARE(b.runState(), ComfyRunner::Idle);
        QStringList bLog;
        for (QTextBlock blk = b.activityLog()->view()->document()->begin(); blk.isValid(); blk = blk.next())
            bLog << blk.text();
        QVERIFY(!bLog.filter(s("The waiting is over, but ComfyUI is not connected.")).isEmpty());
        QVERIFY(bLog.filter(s("Run started")).isEmpty());
    }

    // The profile cannot be written when the run moves to a new folder: the log says why, and
    // the run goes on in that folder.
    void failedProfileWriteIsLogged()
    {
        PageFixture f(2);
        ProfilePage &page = f.make();
        f.show();
        runOnce(f);
        const QString path = ProfileStore::storagePath();
        // A folder with an entry in it takes the place of the profile file, so writing the file
        // fails until the folder is removed at the end. The first run is over by now, so the
        // failure meets the second start.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path + s("/blocker")));
        f.decisions.allDone << PageDecisions::AllDone::NewFolder;
        click(startButton(page));
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
        const QString error = page.context().saveError();
        QVERIFY(!error.isEmpty());
        // Said once, whoever wrote the profile.
        QCOMPARE(f.logLines().filter(s("The profiles could not be saved.")).size(), 1);
        // No other run folder exists here, so the next name is "run 2"; in everySceneDone an
        // existing "run 2" pushes it to "run 3".
        const QString third = QDir(page.defaultProjectFolder()).filePath(s("run 2"));
        QCOMPARE(page.projectFolder(), third);
        QCOMPARE(f.h.server(0).requestCount("POST", s("/prompt")), 4);
        QVERIFY(QDir(path).removeRecursively());
    }

    // A cleared project judges its new scenes against its own folder, not the old results folder.
    void clearingDropsTheResultsFolderChoice()
    {
        PageFixture f(2);
        ProfilePage &page = f.make();
        f.show();
        const QString chosen = QDir(f.h.folder()).filePath(s("chosen"));
        QVERIFY(QDir().mkpath(chosen));
        // Adopted first, so that clearing has a choice to drop. Afterwards the stored folder is
        // empty and the page falls back to its default one.
        page.adoptResultsFolder(chosen);
        QCOMPARE(page.projectFolder(), chosen);
        page.clearProject();
        QVERIFY(f.stored().resultsFolder.isEmpty());
        QCOMPARE(page.projectFolder(), page.defaultProjectFolder());
    }
};

QV_TEST_MAIN(TestRunStart)
#include "tst_RunStart.moc"
