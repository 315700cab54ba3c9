/*
 * Drives a page with its Progress card against servers from the fixture and compares what the card
 * shows with the state of the run. Each test builds its own PageFixture, so no state passes from
 * one test to the next. Tests that run scenes turn the stored profile into a plan, start the
 * page's group and poll with QTRY macros, because the run advances in the event loop. Others write
 * RunProgress by hand and then call the display's refresh methods, which gives fixed names and
 * times to compare.
 */
#include "comfy/Connections.h"
#include "comfy/RunGroup.h"
#include "common/Clock.h"
#include "model/SceneTools.h"
#include "page/IdleCounts.h"
#include "page/PageFixture.h"
#include "page/ProgressCard.h"
#include "page/ProgressDisplay.h"
#include "page/ProjectCard.h"
#include "page/SceneHost.h"
#include "support/ModalAnswerer.h"
#include "support/TestMain.h"
#include "widgets/ClickFrame.h"
#include "widgets/MediaViewer.h"
#include "widgets/SegBar.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Decodes as UTF-8 because expected texts hold characters such as "●" and "·"; the source file has
// to stay UTF-8 for the comparisons to match.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The tiles of the latest scenes: their name and status labels.
QStringList tileTexts(const ProgressCard::Widgets &w)
{
    // One entry per item of the strip, in layout order, so an index here is also an index for
    // tile(). Each layout item must hold a widget, as the pointer is used unchecked.
    QStringList out;
    for (int i = 0; i < w.recentLayout->count(); ++i) {
        QWidget *tile = w.recentLayout->itemAt(i)->widget();
        const QList<QLabel *> labels = tile->findChildren<QLabel *>();
        QStringList parts;
        for (QLabel *label : labels)
            parts << label->text();
        // findChildren() does not return the widget itself, so an empty list means the item is the
        // bare placeholder label, and its own text is taken. A scene tile gives its labels joined,
        // such as "Gone | Done · 00:01".
        out << (labels.isEmpty() ? qobject_cast<QLabel *>(tile)->text() : parts.join(s(" | ")));
    }
    return out;
}

ClickFrame *tile(const ProgressCard::Widgets &w, int i)
{
    // Gives null for an item that is not a ClickFrame, so call it only once the strip holds scene
    // tiles.
    return qobject_cast<ClickFrame *>(w.recentLayout->itemAt(i)->widget());
}

RunningScene runningNow(const QString &name, const QString &pc)
{
    RunningScene scene;
    scene.name = name;
    scene.pc = pc;
    // Starting at the present moment makes the elapsed time read 00:00, provided the text is
    // compared within the first second.
    scene.startedMs = Clock::monotonicMs();
    return scene;
}

} // namespace

// The Progress card on a page: the run buttons through a run's states, the rows of the PCs and
// their links, the counts of the results folder after a run and after Reset, and the latest
// results with the viewer they open.
class TestProgressDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buttonsFollowTheRun()
    {
        PageFixture f(3, 1, 60000);
        // With its jobs held, the server finishes nothing until finishRunningJob(), so the run
        // stays in each state long enough to be checked.
        f.h.server(0).setHoldJobs(true);
        ProfilePage &page = f.make();
        f.show();
        const ProgressCard::Widgets &w = page.progressCard()->widgets();
        QVERIFY(w.startButton->isEnabled() && w.resetButton->isEnabled() && w.scheduleButton->isEnabled());
        QVERIFY(!w.stopButton->isEnabled() && !w.pauseButton->isEnabled() && !w.continueButton->isEnabled());
        QCOMPARE(w.stateBadge->text(), s("●  IDLE"));
        QCOMPARE(w.stateBadge->textFormat(), Qt::PlainText);
        // Plain text matters because scene names are free text: a name with angle brackets must
        // appear as typed, not be rendered as markup.
        QCOMPARE(w.nowLabel->textFormat(), Qt::PlainText);
        QCOMPARE(w.countLabel->text(), s("0 / 3"));
        QCOMPARE(w.leftValue->text(), s("3"));

        const Profile p = f.stored();
        page.group()->start(PageHarness::planOf(p, page.projectFolder()), Connections::all());
        QTRY_COMPARE(page.runState(), ComfyRunner::Running);
        QVERIFY(!w.startButton->isEnabled() && !w.resetButton->isEnabled() && !w.scheduleButton->isEnabled());
        QVERIFY(w.stopButton->isEnabled() && w.pauseButton->isEnabled() && !w.continueButton->isEnabled());
        QVERIFY(w.tickTimer->isActive());
        QVERIFY(!page.projectCard()->isEnabled() && !page.sceneHost()->isEnabled());
        QCOMPARE(w.stateBadge->text(), s("●  RUNNING"));
        // No scene has finished yet, so there is no duration from which to work out a remaining
        // time.
        QCOMPARE(w.etaLabel->text(), s("Calculating..."));
        // The scene the PC took is named once it started.
        QTRY_COMPARE(w.nowLabel->text(), s("Current scene · Scene 1"));
        QVERIFY(w.pcBox->isHidden()); // one PC

        // A pause waits for the running scene.
        QVERIFY(f.h.server(0).waitForRequest("POST", s("/prompt")));
        // The prompt must have reached the server first: only with a scene under way does the
        // pause have something to wait for and show its intermediate text.
        page.group()->pause();
        QTRY_COMPARE(w.pauseButton->text(), s("Pausing... (cancel)"));
        // The button stays enabled while the pause is pending because its text now offers to
        // cancel it. Once the run is Paused it is disabled and Continue takes over.
        QVERIFY(w.pauseButton->isEnabled());
        // Releasing the one held job ends the running scene, which is what lets the pending pause
        // become Paused.
        f.h.server(0).finishRunningJob();
        QTRY_COMPARE(page.runState(), ComfyRunner::Paused);
        QVERIFY(!w.pauseButton->isEnabled() && w.continueButton->isEnabled() && w.stopButton->isEnabled());
        QCOMPARE(w.pauseButton->text(), s("Pause"));
        QCOMPARE(w.stopButton->text(), s("Stop"));
        QCOMPARE(w.stateBadge->text(), s("●  PAUSED"));
        QCOMPARE(w.nowLabel->text(), s("Current scene · paused"));

        page.group()->stop();
        QTRY_COMPARE(page.runState(), ComfyRunner::Idle);
        QVERIFY(!w.tickTimer->isActive());
        QVERIFY(w.startButton->isEnabled() && !w.stopButton->isEnabled());
        QVERIFY(page.projectCard()->isEnabled() && page.sceneHost()->isEnabled());
        QCOMPARE(w.nowLabel->text(), s("Current scene · nothing is running"));
    }

    // Start pressed from the keyboard or the mouse: the focus goes to Pause, so the page does
    // not scroll away to whatever widget would come next.
    void startKeepsThePageInPlace()
    {
        PageFixture f(3, 1, 60000);
        f.h.server(0).setHoldJobs(true);
        ProfilePage &page = f.make();
        // The low window is there to make the page taller than its view, so that an unwanted
        // scroll would show in the scroll bar's value.
        f.show(1280, 600);
        page.activateWindow();
        // hasFocus() is true only in the active window, so the focus checks below would fail
        // without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        const ProgressCard::Widgets &w = page.progressCard()->widgets();
        auto *scroll = page.findChild<QScrollArea *>(s("pageScroll"));
        QVERIFY(scroll);
        w.startButton->setFocus(Qt::TabFocusReason);
        QVERIFY(w.startButton->hasFocus());
        // Read after setFocus(), since giving the button the focus may itself scroll the page to
        // it.
        const int before = scroll->verticalScrollBar()->value();

        const Profile p = f.stored();
        page.group()->start(PageHarness::planOf(p, page.projectFolder()), Connections::all());
        QTRY_COMPARE(page.runState(), ComfyRunner::Running);
        // Qt moves the focus on when the focused widget is disabled, and a scroll area follows it.
        // The next two checks show that the focus went to Pause and the view did not move.
        QVERIFY(!w.startButton->isEnabled());
        QVERIFY(w.pauseButton->hasFocus());
        QCOMPARE(scroll->verticalScrollBar()->value(), before);
        // The server still holds its job, so the run would not end by itself.
        page.group()->stop();
    }

    void rowsOfThePcs()
    {
        PageFixture f(4, 2, 60000);
        f.h.server(0).setHoldJobs(true);
        f.h.server(1).setHoldJobs(true);
        ProfilePage &page = f.make();
        f.show();
        const ProgressCard::Widgets &w = page.progressCard()->widgets();
        ProgressDisplay *display = page.progressDisplay();
        QVERIFY(display->pcRows().isEmpty());

        const Profile p = f.stored();
        page.group()->start(PageHarness::planOf(p, page.projectFolder()), Connections::all());
        QTRY_COMPARE(page.group()->pcInfos().size(), 2);
        // Both PCs hold a prompt id (a PC is only taken out with its scene given back once its
        // prompt was accepted).
        QTRY_COMPARE(f.logLines().filter(s(": sent to ComfyUI.")).size(), 2);
        // As the run's handlers record them, with the names and times this test shows.
        RunProgress &progress = page.context().progress;
        // Which scene each PC really took is not fixed, so the records are replaced. The keys 0
        // and 1 are the places of the PCs and match the order of the rows.
        progress.runningScenes.clear();
        progress.runningScenes.insert(0, runningNow(s("Scene 1"), s("This PC")));
        progress.runningScenes.insert(1, runningNow(s("Scene <2>"), s("PC 2")));
        // The names are brought up to date before the redraw, so that the label checked below
        // shows both scenes joined with " + ".
        progress.updateNowName();
        display->updateProgressUi();

        QVERIFY(w.pcBox->isVisibleTo(&page));
        QCOMPARE(display->pcRows().size(), 2);
        // The name in the link is percent-encoded, so "PC 2" travels as "PC%202". Fill the
        // template with a single arg() call: a second one would take the "%20" just inserted for a
        // place marker.
        const QString drop = s("  <a href=\"drop:%1\" style=\"color:#f0883e;\">Take this PC out</a>");
        QCOMPARE(display->pcRows().at(0).label->text(),
                 s("<b>This PC</b> · Scene 1 · 00:00") + drop.arg(s("This%20PC")));
        // The rows are rich text, so "Scene <2>" has to be escaped here, while the plain nowLabel
        // below shows the same name unescaped.
        QCOMPARE(display->pcRows().at(1).label->text(),
                 s("<b>PC 2</b> · Scene &lt;2&gt; · 00:00") + drop.arg(s("PC%202")));
        QCOMPARE(display->pcRows().at(0).label->textFormat(), Qt::RichText);
        QVERIFY(display->pcRows().at(0).bar->isBusy()); // no average yet
        QCOMPARE(w.nowLabel->text(), s("Current scene · Scene 1 + Scene <2>"));
        QVERIFY(w.pcScroll->height() > 0 && w.pcScroll->height() <= 118);

        // The link takes the PC out; the row says so at once.
        Q_EMIT display->pcRows().at(1).label->linkActivated(s("drop:PC%202"));
        QTRY_COMPARE(display->pcRows().at(1).label->text(), s("<b>PC 2</b> · taken out of the run by you"));
        QVERIFY(!display->pcRows().at(1).bar->isBusy());
        // Links of no kind the rows make do nothing.
        Q_EMIT display->pcRows().at(0).label->linkActivated(s("https://example.org"));

        page.group()->stop();
        QTRY_COMPARE(page.runState(), ComfyRunner::Idle);
        QVERIFY(w.pcBox->isHidden());
        // The rows stay for the next run.
        QCOMPARE(display->pcRows().size(), 2);
        // The rows are hidden, not deleted, so the list keeps its size and the indexes used above
        // stay valid after the run.
        QVERIFY(display->pcRows().at(0).row->isHidden() && display->pcRows().at(1).row->isHidden());
    }

    // After a real run the counts and the strip come from the results folder; a scene whose name
    // holds ", " keeps its own files.
    void countsAndLatestResultsAfterARun()
    {
        PageFixture f(3, 1, 5);
        // The edit comes before make(), so the page is built with these names. The second scene
        // keeps its default name, "Scene 2", which the sorted list below expects.
        f.edit([](Profile &p) {
            p.scenes[0].name = s("Cats, dogs");
            p.scenes[2].name = s("Mice, rats, owls");
        });
        ProfilePage &page = f.make();
        f.show();
        const ProgressCard::Widgets &w = page.progressCard()->widgets();
        QCOMPARE(tileTexts(w), QStringList{s("Nothing yet. The scenes you finish appear here.")});
        QVERIFY(w.recentTitle->isHidden());

        const Profile p = f.stored();
        page.group()->start(PageHarness::planOf(p, page.projectFolder()), Connections::all());
        // The state is Idle before the start as well, so Running has to be seen first; otherwise
        // the wait for Idle could succeed before anything was made.
        QTRY_COMPARE(page.runState(), ComfyRunner::Running);
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);

        // Polled rather than compared at once, because the counts may follow the change to Idle a
        // little later.
        QTRY_COMPARE(page.doneCount(), 3);
        QCOMPARE(page.failedCount(), 0);
        QCOMPARE(page.totalCount(), 3);
        QCOMPARE(w.doneValue->text(), s("3"));
        QCOMPARE(w.leftValue->text(), s("0"));
        QCOMPARE(w.etaLabel->text(), s("All Done"));
        // Three pictures and the average time of a picture scene of this run.
        QVERIFY2(QRegularExpression(s("^3 · \\d\\d:\\d\\d$")).match(w.imagesValue->text()).hasMatch(),
                 qPrintable(w.imagesValue->text()));
        QVERIFY(w.recentTitle->isVisibleTo(&page));
        QCOMPARE(w.recentLayout->count(), 3);
        const QString folder = page.projectFolder();
        QStringList names;
        for (const RecentScene &scene : page.context().progress.recent) {
            names << scene.name;
            QCOMPARE(scene.files, IdleCounts::absoluteResultFiles(folder, scene.name));
            QCOMPARE(scene.files.size(), 1);
            QVERIFY(QFileInfo(scene.files.first()).fileName().startsWith(scene.name));
        }
        // Sorted so that the test does not depend on the order in which the latest scenes are
        // listed.
        names.sort();
        QCOMPARE(names, (QStringList{s("Cats, dogs"), s("Mice, rats, owls"), s("Scene 2")}));

        // The tile of "Cats, dogs" opens exactly that scene's file.
        int index = -1;
        // The strip follows the order of progress.recent, so the position found here also serves
        // for the tile. The index stays -1 if the name is missing, and tile() must not be called
        // with that.
        for (int i = 0; i < page.context().progress.recent.size(); ++i) {
            if (page.context().progress.recent.at(i).name == s("Cats, dogs"))
                index = i;
        }
        QVERIFY(tile(w, index)->clickable);
        QCOMPARE(tile(w, index)->toolTip(), s("Open the result"));
        QVERIFY(tileTexts(w).at(index).startsWith(s("Cats, dogs | Done · ")));
        QStringList shown;
        // Registered before the click because the click does not return until the viewer is
        // closed. The callback copies the paths and then presses Escape; a modal of another type
        // leaves the list empty and the comparison fails.
        ModalAnswerer::whenShown([&](QWidget *modal) {
            if (auto *viewer = qobject_cast<MediaViewer *>(modal))
                shown = viewer->pathList();
            ModalAnswerer::pressEscape(modal);
        });
        QTest::mouseClick(tile(w, index), Qt::LeftButton);
        QCOMPARE(shown, IdleCounts::absoluteResultFiles(folder, s("Cats, dogs")));
    }

    void countsAfterReset()
    {
        PageFixture f(3, 1, 5);
        ProfilePage &page = f.make();
        f.show();
        const Profile p = f.stored();
        page.group()->start(PageHarness::planOf(p, page.projectFolder()), Connections::all());
        QTRY_COMPARE(page.runState(), ComfyRunner::Running);
        QTRY_COMPARE_WITH_TIMEOUT(page.runState(), ComfyRunner::Idle, 20000);
        QTRY_COMPARE(page.doneCount(), 3);
        const ProgressCard::Widgets &w = page.progressCard()->widgets();

        // As Reset leaves the records: nothing counts as done, failures still count.
        RunProgress &progress = page.context().progress;
        page.context().memory.setFailedNames({s("Scene 2")});
        // The result files of the run are still in the folder; this flag alone keeps them from
        // being counted as done.
        progress.resetPending = true;
        progress.recent.clear();
        // Rebuilt after the list was cleared, so the strip falls back to its placeholder.
        page.progressDisplay()->rebuildRecent();
        page.progressDisplay()->refreshIdleCounts();
        QCOMPARE(page.doneCount(), 0);
        QCOMPARE(page.failedCount(), 1);
        QCOMPARE(page.totalCount(), 3);
        QCOMPARE(w.failedValue->text(), s("1"));
        // Three scenes, none done and one failed leave 3 - 0 - 1 = 2.
        QCOMPARE(w.leftValue->text(), s("2"));
        QCOMPARE(w.runHint->text(), s("Reset: the next Start makes every scene again."));
        QVERIFY(w.runHint->isVisibleTo(&page));
        QCOMPARE(tileTexts(w), QStringList{s("Nothing yet. The scenes you finish appear here.")});
        // The Failed box makes the failed scenes again.
        QVERIFY(w.failedBox->clickable);
        QCOMPARE(w.failedCaption->text(), s("Failed · click to retry"));
        QCOMPARE(w.failedBox->toolTip(), s("Click to make only the failed scenes again"));
        QCOMPARE(w.failedBox->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(w.failedBox->styleSheet().contains(s("QFrame#statBox:hover")));

        // Without Reset the results count again.
        progress.resetPending = false;
        page.progressDisplay()->refreshIdleCounts();
        // All three files exist, but Scene 2 is recorded as failed and a failure outweighs its
        // file: 2 done and 1 failed. Nothing is left, hence the text about errors.
        QCOMPARE(page.doneCount(), 2);
        QCOMPARE(page.failedCount(), 1);
        QCOMPARE(w.etaLabel->text(), s("Finished with errors"));
        QCOMPARE(w.stateBadge->text(), s("●  IDLE"));
        // The list of latest scenes was empty, so the refresh fills the strip from the results
        // folder again, with tiles for the two done scenes.
        QCOMPARE(w.recentLayout->count(), 2);
    }

    // During a run the strip shows the scenes as the run's handlers record them.
    void latestScenesOfARun()
    {
        PageFixture f(3, 1, 5);
        ProfilePage &page = f.make();
        f.show();
        // No run is started in this test, so the folder may not exist yet, and QFile does not
        // create missing folders.
        QDir().mkpath(page.projectFolder());
        const QString done = QDir(page.projectFolder()).filePath(s("Cats, dogs.png"));
        QFile file(done);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An empty file is enough, as the result files are found by name and not by content.
        file.close();

        RunProgress &progress = page.context().progress;
        RecentScene ok;
        ok.name = s("Cats, dogs");
        ok.ok = true;
        // 83000 ms are 83 seconds, shown as 01:23.
        ok.ms = 83000;
        ok.files = IdleCounts::absoluteResultFiles(page.projectFolder(), ok.name);
        RecentScene failed;
        failed.name = s("<i>Owls</i>");
        // ok is left at its default, which makes this a failed scene. Its tile shows "Failed"
        // without the time, although one is set.
        failed.ms = 5000;
        RecentScene gone;
        gone.name = s("Gone");
        gone.ok = true;
        gone.ms = 1000;
        // This file is never created, so the tile stands for a result deleted after the scene was
        // recorded.
        gone.files = QStringList{QDir(page.projectFolder()).filePath(s("Gone.png"))};
        progress.recent = {ok, failed, gone};
        page.progressDisplay()->rebuildRecent();
        const ProgressCard::Widgets &w = page.progressCard()->widgets();
        QCOMPARE(tileTexts(w),
                 (QStringList{s("Cats, dogs | Done · 01:23"), s("<i>Owls</i> | Failed"), s("Gone | Done · 00:01")}));
        QCOMPARE(ok.files, QStringList{done});
        QVERIFY(tile(w, 0)->clickable);
        QVERIFY(!tile(w, 1)->clickable);
        // The name holds markup on purpose; each label of the tile must show it literally.
        for (QLabel *label : tile(w, 1)->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        // A tile whose files were deleted meanwhile opens nothing.
        bool opened = false;
        ModalAnswerer::whenShown(
            [&](QWidget *modal) {
                opened = true;
                ModalAnswerer::pressEscape(modal);
            },
            300);
        QTest::mouseClick(tile(w, 2), Qt::LeftButton);
        // Longer than the 300 given to whenShown(), so a viewer that opened late would still set
        // the flag before it is read.
        QTest::qWait(350);
        QVERIFY(!opened);

        // An idle refresh leaves the strip of the run alone.
        page.progressDisplay()->refreshIdleCounts();
        // The list was already filled, so the refresh keeps all three tiles, even the failed one
        // and the one without a file. An empty list is refilled from the folder instead, as in
        // countsAfterReset().
        QCOMPARE(w.recentLayout->count(), 3);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the .moc include has to stay below the class
// definition.
QV_TEST_MAIN(TestProgressDisplay)
#include "tst_ProgressDisplay.moc"
