/*
 * Builds one ProfilePage per test through PageFixture and checks it from outside: its widgets, its
 * log, the stored profile, the settings and the shared connection leases. Profile and settings are
 * prepared before the page is made, since the page reads them when it is constructed; later
 * changes go through its widgets or its public methods. Questions the page would ask are recorded
 * and answered by the fixture's decisions object, so no real dialog opens. Anything animated or
 * deferred is awaited with the QTRY macros, while a plain QCOMPARE right after an action demands
 * an immediate effect.
 */
#include "comfy/Connections.h"
#include "comfy/RunGroup.h"
#include "model/AppSettings.h"
#include "model/ProfileSettings.h"
#include "model/SceneTools.h"
#include "page/MediaColumn.h"
#include "page/PageFixture.h"
#include "page/ProgressCard.h"
#include "page/ProjectCard.h"
#include "page/ProjectFolders.h"
#include "page/RunController.h"
#include "page/SceneHost.h"
#include "scenes/SceneCardList.h"
#include "scenes/ScenePanel.h"
#include "support/TestMain.h"
#include "widgets/ClickFrame.h"
#include "widgets/GlowOverlay.h"
#include "widgets/MediaPreviewPanel.h"
#include "widgets/SegBar.h"
#include "widgets/VerticalTab.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Returns null for an empty cell and for a cell that holds a layout instead of a widget.
QWidget *at(QGridLayout *grid, int row, int column)
{
    QLayoutItem *item = grid->itemAtPosition(row, column);
    return item ? item->widget() : nullptr;
}

// A widget that is not in the grid has index -1; getItemPosition then leaves the variables alone
// and the result is 0, which matches no expected span.
int columnSpan(QGridLayout *grid, QWidget *w)
{
    int row = 0, column = 0, rowSpan = 0, span = 0;
    grid->getItemPosition(grid->indexOf(w), &row, &column, &rowSpan, &span);
    return span;
}

// Makes a plan by hand so that a test can start the run group directly, without the page's Start
// button and its checks. It needs at least one connection, as the address comes from the first in
// the list, including those switched off.
RunPlan planOf(const Profile &p, const QString &folder)
{
    RunPlan plan;
    plan.address = Connections::allWithOff().constFirst().url;
    plan.graph = p.workflowGraph;
    // The order matters: the analysis needs the graph, and the prompt slots are derived from the
    // analysis.
    plan.info = WorkflowAnalyzer::analyze(plan.graph, p.promptOverride, p.nodeInfo);
    plan.promptSlots = SceneTools::slotsFor(plan.info);
    plan.scenes = p.scenes;
    plan.outputFolder = folder;
    return plan;
}

} // namespace

// The project page as a whole: what it builds, what it reads of the profile, the folders it
// keeps, the media column, "Copy info", clearing the project and what it gives back when it goes.
class TestProfilePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pins down the page's structure and its initial texts. Object names are checked as well as
    // captions because style sheets and the findChildren calls in here select widgets by them.
    void widgetTree()
    {
        // No workflow and no scene: nothing reported or counted yet.
        PageFixture f(0);
        f.edit([](Profile &p) { p.workflowFile.clear(); });
        ProfilePage &page = f.make();

        auto *pageLayout = qobject_cast<QHBoxLayout *>(page.layout());
        QVERIFY(pageLayout);
        // Three items side by side: the scrolling cards, the media column and its tab. Only the
        // first one stretches, so the cards give up the width that the media column takes when it
        // opens.
        QCOMPARE(pageLayout->count(), 3);
        QCOMPARE(pageLayout->contentsMargins(), QMargins());
        QCOMPARE(pageLayout->spacing(), 0);
        auto *scroll = qobject_cast<QScrollArea *>(pageLayout->itemAt(0)->widget());
        QVERIFY(scroll);
        QCOMPARE(scroll->objectName(), s("pageScroll"));
        QCOMPARE(pageLayout->stretch(0), 1);
        QVERIFY(scroll->widgetResizable());
        QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(pageLayout->itemAt(1)->widget(), page.mediaColumn());
        QCOMPARE(pageLayout->itemAt(2)->widget(), page.mediaColumn()->tabColumn());
        QCOMPARE(page.mediaColumn()->tabColumn()->maximumWidth(), 24);
        QCOMPARE(page.mediaColumn()->tab()->size(), QSize(24, 170));
        // The arrow points left while the column is closed and right while it is open.
        QCOMPARE(page.mediaColumn()->tab()->text(), s("\u25C0  Media preview"));
        QCOMPARE(page.mediaColumn()->panel()->objectName(), s("mediaPanel"));
        // Closed means both hidden and limited to zero width, so that opening can slide the width
        // up from 0.
        QCOMPARE(page.mediaColumn()->panel()->maximumWidth(), 0);
        QVERIFY(page.mediaColumn()->panel()->isHidden());

        // Four cards, in their columns.
        const QList<QFrame *> cards = page.findChildren<QFrame *>(s("card"));
        QCOMPARE(cards.size(), 4);
        QSet<QString> titles;
        for (QLabel *title : page.findChildren<QLabel *>(s("cardTitle")))
            titles << title->text();
        // Only three titles are looked for although there are four cards: the card around the
        // scene host has no title of its own, which is checked further down.
        QVERIFY(titles.contains(s("Project")) && titles.contains(s("Progress")) && titles.contains(s("Activity log")));
        QCOMPARE(page.progressCard()->titleLabel()->styleSheet(), s("font-size:26px; font-weight:bold;"));
        QCOMPARE(page.progressCard()->cardLayout()->spacing(), 22);
        QCOMPARE(page.progressCard()->cardLayout()->contentsMargins(), QMargins(16, 14, 16, 14));
        // With the Ignored policy the width of the card's content has no say in the layout, so a
        // long text cannot widen the column.
        QCOMPARE(page.progressCard()->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
        QCOMPARE(page.activityLog()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(page.sceneHost()->parentWidget()->objectName(), s("card"));
        QVERIFY(!page.sceneHost()->parentWidget()->findChild<QLabel *>(s("cardTitle"), Qt::FindDirectChildrenOnly));

        // The project grid.
        const ProjectCard::Widgets &p = page.projectCard()->widgets();
        auto *grid = qobject_cast<QGridLayout *>(p.projectNameEdit->parentWidget()->layout());
        QVERIFY(grid);
        QCOMPARE(grid->horizontalSpacing(), 10);
        QCOMPARE(grid->verticalSpacing(), 8);
        QCOMPARE(grid->columnStretch(1), 1);
        QCOMPARE(qobject_cast<QLabel *>(at(grid, 0, 0))->text(), s("Project name"));
        QCOMPARE(at(grid, 0, 1), p.projectNameEdit);
        // The name field covers columns 1 to 3. The output field below covers only two, leaving
        // column 3 to its button.
        QCOMPARE(columnSpan(grid, p.projectNameEdit), 3);
        QCOMPARE(p.projectNameEdit->placeholderText(), s("Project name (becomes a folder in the output folder)"));
        QCOMPARE(at(grid, 1, 1), p.outputEdit);
        QCOMPARE(columnSpan(grid, p.outputEdit), 2);
        QVERIFY(p.outputEdit->isReadOnly());
        QCOMPARE(p.outputEdit->placeholderText(), s("No output folder chosen"));
        QCOMPARE(at(grid, 1, 3), p.chooseOutputButton);
        QCOMPARE(p.chooseOutputButton->text(), s("Choose output folder"));
        QCOMPARE(at(grid, 2, 1), p.workflowCombo);
        // The combo takes focus by a click only, not by the Tab key or the mouse wheel.
        QCOMPARE(p.workflowCombo->focusPolicy(), Qt::ClickFocus);
        QCOMPARE(at(grid, 2, 3), p.fromFileButton);
        QCOMPARE(p.fromFileButton->text(), s("From file..."));
        QCOMPARE(at(grid, 3, 1), p.workflowStatus);
        QVERIFY(p.workflowStatus->wordWrap());
        QCOMPARE(at(grid, 3, 2), p.reloadButton);
        QCOMPARE(p.reloadButton->objectName(), s("small"));
        QCOMPARE(p.reloadButton->text(), s("Refresh"));
        // The button shares its cell with others in a small host widget, so the grid holds the
        // button's parent rather than the button.
        QCOMPARE(at(grid, 3, 3), p.copyInfoButton->parentWidget());
        QCOMPARE(p.copyInfoButton->objectName(), s("small"));
        QCOMPARE(p.copyInfoButton->text(), s("Copy info"));
        QCOMPARE(p.remapButton->objectName(), s("small"));
        QCOMPARE(p.remapButton->text(), s("Remap nodes"));
        // There is no workflow in this test, hence nothing to remap.
        QVERIFY(!p.remapButton->isEnabled());
        QCOMPARE(at(grid, 4, 0), p.runOnLabel);
        QCOMPARE(p.runOnLabel->text(), s("Run on"));
        QCOMPARE(at(grid, 4, 1), p.runOnRow);
        QCOMPARE(columnSpan(grid, p.runOnRow), 3);
        QCOMPARE(p.runOnLayout->spacing(), 18);

        // The progress body.
        const ProgressCard::Widgets &w = page.progressCard()->widgets();
        QCOMPARE(w.resetButton->objectName(), s("quiet"));
        QCOMPARE(w.resetButton->text(), s("Reset"));
        QCOMPARE(w.etaCaption->text(), s("Estimated finish"));
        QCOMPARE(w.etaLabel->text(), s("-"));
        QCOMPARE(w.etaLabel->styleSheet(), s("font-size:34px; font-weight:bold;"));
        QVERIFY(w.etaNote->isHidden());
        QCOMPARE(w.countLabel->text(), s("0 / 0"));
        QCOMPARE(w.countCaption->text(), s("scenes finished"));
        QCOMPARE(w.overallBar->height(), 12);
        QCOMPARE(w.sceneBar->height(), 8);
        QCOMPARE(w.nowBox->objectName(), s("statBox"));
        QCOMPARE(w.sceneTimeLabel->text(), s("-"));
        QCOMPARE(w.pcBox->objectName(), s("statBox"));
        // The box for the single PCs exists from the start but stays hidden until it is needed.
        QVERIFY(w.pcBox->isHidden());
        QCOMPARE(w.pcScroll->widget(), w.pcRowsHost);
        QCOMPARE(w.pcRowsLayout->contentsMargins(), QMargins(0, 4, 0, 0));
        QCOMPARE(w.pcRowsLayout->spacing(), 6);
        // With all counts at 0 there are no scenes to list, so none of the boxes reacts to clicks.
        for (ClickFrame *box : {w.doneBox, w.failedBox, w.leftBox}) {
            QCOMPARE(box->objectName(), s("statBox"));
            QVERIFY(!box->clickable);
        }
        for (QLabel *value : {w.doneValue, w.failedValue, w.leftValue})
            QCOMPARE(value->text(), s("0"));
        QCOMPARE(w.failedCaption->text(), s("Failed"));
        for (QLabel *value : {w.runTimeValue, w.finishValue})
            QCOMPARE(value->text(), s("-"));
        for (QLabel *value : {w.imagesValue, w.videosValue})
            QCOMPARE(value->text(), s("0 · --:--"));
        QCOMPARE(w.recentTitle->text(), s("Latest scenes (click to open)"));
        QCOMPARE(w.recentLayout->spacing(), 4);
        QVERIFY(w.runHint->wordWrap() && w.diskNote->wordWrap() && w.scheduleNote->wordWrap());
        QVERIFY(w.scheduleNote->isHidden());
        QCOMPARE(w.startButton->objectName(), s("primary"));
        QCOMPARE(w.stopButton->objectName(), s("danger"));
        QCOMPARE(w.continueButton->text(), s("Continue"));
        QCOMPARE(w.pauseButton->minimumHeight(), 36);
        QCOMPARE(w.scheduleButton->text(), s("Schedule"));
        QCOMPARE(w.scheduleButton->minimumHeight(), 32);
        QCOMPARE(w.glow->parentWidget(), page.progressCard());
        QVERIFY(!w.glow->isActive());
        // The interval is one second multiplied by the test's time scale. The timer does not run
        // while the page is idle.
        QCOMPARE(w.tickTimer->interval(), 1000 * PageHarness::kScale);
        QVERIFY(!w.tickTimer->isActive());
        // The five are the boxes checked above: now, PCs, done, failed and left. The search
        // includes hidden widgets, so the hidden PC box counts.
        QCOMPARE(page.findChildren<QFrame *>(s("statBox")).size(), 5);
        QCOMPARE(page.findChildren<QFrame *>(s("divider")).size(), 1);
        QCOMPARE(page.findChildren<QPlainTextEdit *>(s("log")).size(), 1);
    }

    // The refresh button is of use only when there is a workflow to read again, whether it comes
    // from a file or from ComfyUI. A page for an unknown profile must still come up, with empty
    // fields.
    void construction_data()
    {
        QTest::addColumn<QString>("workflow");
        QTest::addColumn<bool>("reloadShown");
        QTest::newRow("workflow file") << "file" << true;
        QTest::newRow("saved in ComfyUI") << "comfy" << true;
        QTest::newRow("no workflow") << "none" << false;
        QTest::newRow("no such profile") << "missing" << false;
    }
    void construction()
    {
        QFETCH(QString, workflow);
        QFETCH(bool, reloadShown);
        PageFixture f;
        // Done before the page is made. The ComfyUI row needs the file path cleared as well, so
        // that only the saved workflow is left as a source.
        f.edit([&](Profile &p) {
            p.projectName = s("Cats");
            if (workflow != QLatin1String("file"))
                p.workflowFile.clear();
            if (workflow == QLatin1String("comfy"))
                p.comfyWorkflow = s("cats.json");
        });
        const bool missingProfile = workflow == QLatin1String("missing");
        ProfilePage &page = f.make(missingProfile ? s("no-such-id") : QString());

        QVERIFY(!f.logLines().isEmpty());
        QCOMPARE(f.logLines().first(), s("Profile ready."));
        // With a workflow, further lines may follow the first one, so the exact log is compared
        // only for the rows that have none.
        if (workflow == QLatin1String("none") || workflow == QLatin1String("missing"))
            QCOMPARE(f.logLines(), QStringList{s("Profile ready.")});
        QCOMPARE(!page.projectCard()->widgets().reloadButton->isHidden(), reloadShown);
        const bool missing = workflow == QLatin1String("missing");
        QCOMPARE(page.projectCard()->widgets().projectNameEdit->text(), missing ? QString() : s("Cats"));
        QCOMPARE(page.projectCard()->widgets().outputEdit->text(), missing ? QString() : f.stored().outputFolder);

        QCOMPARE(page.runState(), ComfyRunner::Idle);
        QVERIFY(!page.isQueued());
        // The idle count of the empty results folder: every ticked scene is left.
        QCOMPARE(page.doneCount(), 0);
        QCOMPARE(page.failedCount(), 0);
        // The fixture's three scenes are all ticked and have no results yet. Without a profile
        // there is nothing to count.
        QCOMPARE(page.totalCount(), missingProfile ? 0 : 3);
        // Even a page without a profile owns a run group, registered under the id it was given.
        QVERIFY(page.group());
        QCOMPARE(page.group()->owner, page.profileId());
        QCOMPARE(page.etaText(), s("-"));
        // Without a check installed this PC's ComfyUI counts as connected.
        QVERIFY(page.context().comfyConnected());
        // Once a check is installed its answer replaces the default, and the context reflects it
        // without any further call.
        page.setComfyCheck([] { return false; });
        QVERIFY(!page.context().comfyConnected());

        // The saved-workflow list is asked for once, also without a profile.
        QVERIFY(f.h.server(0).waitForRequest("GET", s("/userdata?")));
        // The wait above ends at the first request, so the count then shows that it was not sent
        // twice up to that moment.
        QCOMPARE(f.h.server(0).requestCount("GET", s("/userdata?")), 1);
    }

    // A results folder that is set takes precedence over the output folder, both in the text field
    // and as the folder for results.
    void resultsFolderIsShownWhenSet()
    {
        PageFixture f;
        f.edit([](Profile &p) { p.resultsFolder = p.outputFolder + s("/run 2"); });
        ProfilePage &page = f.make();
        QCOMPARE(page.projectCard()->widgets().outputEdit->text(), f.stored().resultsFolder);
        QCOMPARE(page.projectFolder(), f.stored().resultsFolder);
    }

    // The redo time is stored as ISO text. Text that cannot be parsed must leave an invalid time,
    // the same as no entry at all, rather than hide existing results.
    void runMemoryIsRead_data()
    {
        QTest::addColumn<QString>("redoText");
        QTest::addColumn<bool>("redoValid");
        QTest::newRow("redo time") << "2024-03-01T10:20:30" << true;
        QTest::newRow("garbage") << "yesterday" << false;
        QTest::newRow("none") << "" << false;
    }
    void runMemoryIsRead()
    {
        QFETCH(QString, redoText);
        QFETCH(bool, redoValid);
        PageFixture f;
        ProfileSettings::setFailedNames(f.id, {s("Scene 2"), s("Scene 3")});
        // Written straight under the key instead of through setRedoSince(), as that takes a date
        // and could not store the garbage row.
        if (!redoText.isEmpty())
            AppSettings::instance().setValue(ProfileSettings::redoKey(f.id), redoText);
        ProfilePage &page = f.make();
        QCOMPARE(page.context().memory.failedNames, (QSet<QString>{s("Scene 2"), s("Scene 3")}));
        QCOMPARE(page.context().memory.redoSince.isValid(), redoValid);
        if (redoValid)
            QCOMPARE(page.context().memory.redoSince, QDateTime::fromString(redoText, Qt::ISODate));
    }

    // The name is trimmed before it is compared with the stored one. "  Cats " is therefore no
    // change and must not be logged, while an emptied field is a valid new name.
    void projectName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("logged");
        QTest::newRow("same with blanks") << "  Cats "
                                          << "Cats" << false;
        QTest::newRow("new name") << "Dogs"
                                  << "Dogs" << true;
        QTest::newRow("new name trimmed") << " Dogs  "
                                          << "Dogs" << true;
        QTest::newRow("emptied") << ""
                                 << "" << true;
    }
    void projectName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, logged);
        PageFixture f;
        // A custom results folder is set so that the test can tell whether renaming drops it.
        f.edit([](Profile &p) {
            p.projectName = s("Cats");
            p.resultsFolder = p.outputFolder + s("/run 2");
        });
        ProfilePage &page = f.make();
        const int linesBefore = int(f.logLines().size());
        QLineEdit *edit = page.projectCard()->widgets().projectNameEdit;
        edit->setText(typed);
        // setText() alone does not count as finished editing; the Return key commits the name.
        QTest::keyClick(edit, Qt::Key_Return);

        QCOMPARE(f.stored().projectName, stored);
        QCOMPARE(f.logLines().size(), linesBefore + (logged ? 1 : 0));
        if (!logged) {
            // Without a real change the custom results folder must survive, otherwise merely
            // confirming the field would redirect the results.
            QCOMPARE(f.stored().resultsFolder, f.stored().outputFolder + s("/run 2"));
            return;
        }
        QCOMPARE(f.logLines().last(), s("Project name set to \"%1\".").arg(stored));
        // The renamed project's results go to its new default folder.
        QVERIFY(f.stored().resultsFolder.isEmpty());
        QCOMPARE(edit->parentWidget()->findChild<QLineEdit *>(), edit);
        QCOMPARE(page.projectCard()->widgets().outputEdit->text(), f.stored().outputFolder);
        // An empty name falls back to a folder called "Project"; "Dogs" gives a folder "Dogs"
        // inside the output folder.
        QCOMPARE(page.projectFolder(),
                 QDir(f.stored().outputFolder).filePath(stored.isEmpty() ? s("Project") : stored));
        // No step here creates the new project folder, so the media panel shows the output folder.
        // In outputFolder() the project folder exists beforehand and is shown instead.
        QCOMPARE(page.mediaColumn()->panel()->currentFolder(), f.stored().outputFolder);
    }

    // Clicks the same button twice: first with no answer prepared, which acts as cancelling, then
    // with a folder waiting in the decisions object.
    void outputFolder()
    {
        PageFixture f;
        f.edit([](Profile &p) { p.resultsFolder = p.outputFolder + s("/run 2"); });
        ProfilePage &page = f.make();
        const QString before = f.stored().outputFolder;
        const QString chosen = QDir(f.h.folder()).filePath(s("elsewhere"));
        const QString project = QDir(chosen).filePath(ProjectFolders::folderName(f.stored().projectName));
        // The project folder is created inside the new output folder in advance, so that the media
        // column has an existing folder to move to.
        QVERIFY(QDir().mkpath(project));
        const QStringList linesBefore = f.logLines();

        // Cancelled: nothing changes.
        QTest::mouseClick(page.projectCard()->widgets().chooseOutputButton, Qt::LeftButton);
        // The question carries the folder to start from, which is the results folder while one is
        // set, not the output folder.
        QCOMPARE(f.decisions.asked, QStringList{s("chooseOutputFolder: ") + f.stored().resultsFolder});
        QCOMPARE(f.stored().outputFolder, before);
        QCOMPARE(f.logLines(), linesBefore);

        f.decisions.folders << chosen;
        QTest::mouseClick(page.projectCard()->widgets().chooseOutputButton, Qt::LeftButton);
        QCOMPARE(f.stored().outputFolder, chosen);
        // The old results folder has to go: as it takes precedence, results would otherwise still
        // end up in the previous place.
        QVERIFY(f.stored().resultsFolder.isEmpty());
        QCOMPARE(page.projectCard()->widgets().outputEdit->text(), chosen);
        QCOMPARE(f.logLines().last(), s("Output folder set to %1").arg(QDir::toNativeSeparators(chosen)));
        QCOMPARE(page.mediaFolder(), project);
        QCOMPARE(page.mediaColumn()->panel()->currentFolder(), project);
    }

    // Adopting a folder changes where this profile saves without touching the output folder
    // setting. The text field, the project folder and the media panel must all follow at once.
    void adoptedResultsFolder()
    {
        PageFixture f;
        ProfilePage &page = f.make();
        const QString folder = f.stored().outputFolder + s("/Project/run 2");
        QVERIFY(QDir().mkpath(folder));
        page.adoptResultsFolder(folder);
        QCOMPARE(f.stored().resultsFolder, folder);
        QLineEdit *output = page.projectCard()->widgets().outputEdit;
        QCOMPARE(output->text(), folder);
        QCOMPARE(output->toolTip(), s("The results of this profile are saved here"));
        QCOMPARE(f.logLines().last(), s("Results folder set to %1").arg(QDir::toNativeSeparators(folder)));
        QCOMPARE(page.projectFolder(), folder);
        QCOMPARE(page.mediaColumn()->panel()->currentFolder(), folder);
    }

    // Clearing removes the scenes, the name and the memory of past runs but keeps the workflow,
    // the folders and the connections. The scene panel is replaced at once, while the old one is
    // deleted a little later.
    void clearProject()
    {
        PageFixture f;
        f.edit([](Profile &p) {
            p.projectName = s("Cats");
            p.resultsFolder = p.outputFolder + s("/run 2");
        });
        ProfileSettings::setFailedNames(f.id, {s("Scene 2")});
        ProfileSettings::setRedoSince(f.id, QDateTime::currentDateTime());
        ProfilePage &page = f.make();
        f.show();
        QTRY_VERIFY(page.scenePanel());
        // The QPointer turns null when the panel is deleted, which makes the end of the old panel
        // observable.
        QPointer<ScenePanel> before = page.scenePanel();
        // An extra line, so that the comparison below shows the log was emptied and not just added
        // to.
        page.log(s("Run started: 3 scenes."));
        const Profile old = f.stored();

        page.clearProject();
        const Profile now = f.stored();
        QVERIFY(now.scenes.isEmpty());
        QVERIFY(now.projectName.isEmpty());
        QCOMPARE(now.workflowFile, old.workflowFile);
        QCOMPARE(now.workflowGraph, old.workflowGraph);
        QCOMPARE(now.outputFolder, old.outputFolder);
        QCOMPARE(now.resultsFolder, old.resultsFolder);
        QCOMPARE(now.connections, old.connections);
        QCOMPARE(f.logLines(), QStringList{s("Project cleared. The workflow and the output folder are kept.")});
        QVERIFY(page.projectCard()->widgets().projectNameEdit->text().isEmpty());
        QVERIFY(page.context().memory.failedNames.isEmpty());
        // The keys themselves must be gone: an invalid QVariant means no entry, whereas an empty
        // list would still be one.
        QVERIFY(!AppSettings::instance().value(ProfileSettings::failedKey(f.id)).isValid());
        QVERIFY(!AppSettings::instance().value(ProfileSettings::redoKey(f.id)).isValid());
        QVERIFY(page.scenePanel() && page.scenePanel() != before);
        QVERIFY(page.scenePanel()->workingScenes().isEmpty());
        // The old panel goes without writing its scenes back.
        QTRY_VERIFY(before.isNull());
        // Compared once more after the old panel is gone, because a panel with pending changes
        // could bring the deleted scenes back as it is destroyed.
        QVERIFY(f.stored().scenes.isEmpty());
    }

    // Covers what the page does differently during a run: the glow follows its setting live,
    // clearing is refused, and a lost connection stops the run.
    void whileRunning()
    {
        PageFixture f(3, 1, 60000);
        ProfilePage &page = f.make();
        f.show();
        const QStringList idleLines = f.logLines();
        page.comfyDisconnected();
        QCOMPARE(f.logLines(), idleLines); // idle: nothing to stop

        const Profile p = f.stored();
        // Started on the group directly, so none of the questions the Start button may ask come
        // into play.
        page.group()->start(planOf(p, p.outputFolder + s("/Cats")), Connections::all());
        QTRY_COMPARE(page.runState(), ComfyRunner::Running);
        QTRY_VERIFY(page.progressCard()->widgets().glow->isActive());
        // Switching the setting off must end a glow that is already active, not only prevent the
        // next one.
        AppSettings::instance().setGlowEnabled(false);
        QTRY_VERIFY(!page.progressCard()->widgets().glow->isActive());

        const QStringList linesBefore = f.logLines();
        page.clearProject();
        QCOMPARE(f.stored().scenes.size(), 3);
        QVERIFY(!f.logLines().contains(s("Project cleared. The workflow and the output folder are kept.")));
        // Only the earlier lines are compared, as the run may add new ones meanwhile. They must
        // still stand at the start, which shows that the log was not emptied.
        QCOMPARE(f.logLines().mid(0, linesBefore.size()), linesBefore);

        page.comfyDisconnected();
        QVERIFY(f.logLines().contains(
            s("ComfyUI was disconnected: the run is stopped. Connect again and press Continue.")));
        // Stopping takes effect after the call has returned, so Idle is awaited, whereas the
        // message is expected immediately.
        QTRY_COMPARE(page.runState(), ComfyRunner::Idle);
    }

    // The open width is a third of the page, rounded down and kept between 300 and 460. 902 / 3 is
    // 300 and 903 / 3 is 301, the first width above the lower limit; 1383 / 3 would be 461 and is
    // cut to 460.
    void mediaColumnWidth_data()
    {
        QTest::addColumn<int>("pageWidth");
        QTest::addColumn<int>("open");
        QTest::newRow("800") << 800 << 300;
        QTest::newRow("902") << 902 << 300;
        QTest::newRow("903") << 903 << 301;
        QTest::newRow("1200") << 1200 << 400;
        QTest::newRow("1382") << 1382 << 460;
        QTest::newRow("1383") << 1383 << 460;
        QTest::newRow("2000") << 2000 << 460;
    }
    void mediaColumnWidth()
    {
        QFETCH(int, pageWidth);
        QFETCH(int, open);
        // The calculation is checked on its own first, then the real panel has to arrive at the
        // same width.
        QCOMPARE(MediaColumn::openWidth(pageWidth), open);
        PageFixture f;
        ProfilePage &page = f.make();
        f.show(pageWidth, 800);
        QCOMPARE(page.width(), pageWidth);
        MediaPreviewPanel *panel = page.mediaColumn()->panel();
        QTest::mouseClick(page.mediaColumn()->tab(), Qt::LeftButton);
        QVERIFY(page.mediaColumn()->isOpen());
        QCOMPARE(page.mediaColumn()->tab()->text(), s("\u25B6  Media preview"));
        // The panel slides open, so its final width is reached only after a while, although
        // isOpen() and the arrow change with the click.
        QTRY_COMPARE(panel->width(), open);
        QVERIFY(panel->isVisible());
        // The open column is scanned once the slide is over.
        QTRY_COMPARE(panel->currentFolder(), page.mediaFolder());
    }

    void mediaColumnFollowsThePage()
    {
        PageFixture f;
        ProfilePage &page = f.make();
        f.show(1000, 800);
        MediaPreviewPanel *panel = page.mediaColumn()->panel();
        // Closed: a resize changes nothing.
        page.resize(1300, 800);
        // Waits for the page itself to take its new size before judging the column, as a window
        // resize may arrive late.
        QTRY_COMPARE(page.width(), 1300);
        QCOMPARE(panel->width(), 0);
        QVERIFY(panel->isHidden());

        QTest::mouseClick(page.mediaColumn()->tab(), Qt::LeftButton);
        // 1300 / 3 is 433 in whole numbers, within the limits.
        QTRY_COMPARE(panel->width(), 1300 / 3);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The slide's animation must be gone before the next resize. A leftover one could still be
        // setting the width and would spoil the check that no new slide starts.
        QTRY_VERIFY(page.mediaColumn()->findChildren<QVariantAnimation *>().isEmpty());
        // Open: the column follows at once, without a slide.
        page.resize(900, 800);
        QTRY_COMPARE(page.width(), 900);
        // Compared without waiting: an open column takes its new width, 900 / 3 = 300, as part of
        // the resize.
        QCOMPARE(panel->width(), 300);
        QVERIFY(page.mediaColumn()->findChildren<QVariantAnimation *>().isEmpty());

        // The card's close cross closes it like the tab, arrow and all.
        QPushButton *cross = nullptr;
        // The cross is recognised by its caption alone, since it has no accessor on the panel
        // here.
        for (QPushButton *b : panel->findChildren<QPushButton *>()) {
            if (b->text() == s("\u2715"))
                cross = b;
        }
        QVERIFY(cross);
        QTest::mouseClick(cross, Qt::LeftButton);
        QVERIFY(!page.mediaColumn()->isOpen());
        QCOMPARE(page.mediaColumn()->tab()->text(), s("\u25C0  Media preview"));
        // Closing slides too, and the panel is hidden only at the end; the closed state and the
        // arrow above change at once.
        QTRY_VERIFY(panel->isHidden());
        QCOMPARE(panel->width(), 0);
    }

    // Opening plans a scan for when the slide is over. Closing again before that must cancel it,
    // so the panel never receives a folder.
    void mediaColumnClosedBeforeItsScan()
    {
        PageFixture f;
        ProfilePage &page = f.make();
        f.show();
        page.toggleMediaPanel();
        page.toggleMediaPanel();
        // Waits past the moment at which the scan would have taken place, with 200 ms to spare.
        QTest::qWait(MediaColumn::kScanAfterOpenMs + 200);
        QVERIFY(page.mediaColumn()->panel()->currentFolder().isEmpty());
        QVERIFY(page.mediaColumn()->panel()->isHidden());
    }

    // The limit lies between 30 and 31 scenes: above it, the list is replaced by a picture of
    // itself during the slide, which saves laying out every card at each step.
    void largeSceneListSlidesAsAPicture_data()
    {
        QTest::addColumn<int>("scenes");
        QTest::addColumn<bool>("still");
        QTest::newRow("30 scenes") << 30 << false;
        QTest::newRow("31 scenes") << 31 << true;
    }
    void largeSceneListSlidesAsAPicture()
    {
        QFETCH(int, scenes);
        QFETCH(bool, still);
        PageFixture f(scenes);
        ProfilePage &page = f.make();
        f.show();
        QTRY_VERIFY(page.scenePanel());
        ScenePanel *panel = page.scenePanel();
        // Counts the visible labels with a pixmap that are direct children of the panel. Pictures
        // inside the scene cards lie deeper and are not counted.
        auto stills = [panel] {
            int n = 0;
            for (QLabel *l : panel->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!l->pixmap().isNull() && l->isVisible())
                    ++n;
            }
            return n;
        };
        QCOMPARE(stills(), 0);
        QTest::mouseClick(page.mediaColumn()->tab(), Qt::LeftButton);
        // Compared right after the click because the picture has to be in place before the first
        // step of the slide.
        QCOMPARE(stills(), still ? 1 : 0);
        QTRY_COMPARE(page.mediaColumn()->panel()->width(), MediaColumn::openWidth(page.width()));
        // The picture is temporary: once the slide is over it must go, and the real list must be
        // visible again.
        QTRY_COMPARE(stills(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(panel->cardList()->isVisible());
    }

    void copyInfo_data()
    {
        QTest::addColumn<QString>("workflow");
        QTest::newRow("workflow file") << "file";
        QTest::newRow("broken file") << "broken";
        QTest::newRow("none") << "none";
    }
    // Each row checks the clipboard and the button's caption, which serves as a short confirmation
    // and then returns to its normal text.
    void copyInfo()
    {
        QFETCH(QString, workflow);
        PageFixture f;
        const QString broken = QDir(f.h.folder()).filePath(s("broken.json"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
        file.close();
        f.edit([&](Profile &p) {
            if (workflow == QLatin1String("broken"))
                p.workflowFile = broken;
            if (workflow == QLatin1String("none"))
                p.workflowFile.clear();
        });
        // The version is global to the application, so a distinctive value is set and then
        // expected in the last copied line.
        QCoreApplication::setApplicationVersion(s("9.8.7"));
        ProfilePage &page = f.make();
        // Known content, which shows in the row without a workflow that the clipboard was left
        // untouched.
        QGuiApplication::clipboard()->setText(s("before"));
        QPushButton *button = page.projectCard()->widgets().copyInfoButton;
        QTest::mouseClick(button, Qt::LeftButton);
        const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));

        if (workflow == QLatin1String("none")) {
            QCOMPARE(button->text(), s("Choose a workflow first"));
            QCOMPARE(lines, QStringList{s("before")});
            // The limit of 4000 ms bounds how long the notice may stay on the button.
            QTRY_COMPARE_WITH_TIMEOUT(button->text(), s("Copy info"), 4000);
            return;
        }
        QCOMPARE(button->text(), s("Copied"));
        const WorkflowInfo info = page.currentInfo();
        if (workflow == QLatin1String("broken")) {
            QVERIFY(!info.ok && !info.error.isEmpty());
            // For an unreadable workflow just the file name and the error are copied, with no node
            // count and no version line.
            QCOMPARE(lines, (QStringList{s("Workflow: broken.json"), info.error}));
        } else {
            QVERIFY(info.ok);
            QCOMPARE(lines.first(), s("Workflow: text_to_image.json"));
            QCOMPARE(lines.at(1), info.summary().split(QLatin1Char('\n')).first());
            QVERIFY(lines.contains(s("Nodes in workflow: %1").arg(info.nodeCount)));
            QCOMPARE(lines.last(), s("App version: 9.8.7"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), s("Copy info"), 4000);
    }

    // Without a workflow the request ends in a message and no manager is opened; the test would
    // hang in a modal dialog otherwise.
    void sceneManagerWithoutWorkflow()
    {
        PageFixture f;
        f.edit([](Profile &p) { p.workflowFile.clear(); });
        ProfilePage &page = f.make();
        page.openSceneManager();
        QCOMPARE(f.decisions.asked, QStringList{s("tell: Scene manager: Choose a workflow first.")});
    }

    // The row for choosing PCs is of use only with more than one connection, so it has to
    // disappear when the extra ones are removed.
    void connectionsChangedRebuildsTheRowLater()
    {
        PageFixture f(3, 2);
        ProfilePage &page = f.make();
        QWidget *row = page.projectCard()->widgets().runOnRow;
        QVERIFY(!row->isHidden());
        Connections::setExtras({});
        page.connectionsChanged();
        // Still visible right after the call, because the rebuild is put off until control is back
        // in the event loop. The wait below lets it happen.
        QVERIFY(!row->isHidden());
        QTRY_VERIFY(row->isHidden());
        QVERIFY(page.projectCard()->widgets().runOnLabel->isHidden());
    }

    // Destroying the page must give back both what it holds and its place in the queue, otherwise
    // other profiles would wait for a page that no longer exists.
    void goingGivesBackLeasesAndTheLine()
    {
        PageFixture f;
        f.make();
        const QString other = s("other-profile");
        Connections::acquire({Connections::kMainId}, f.id);
        Connections::enqueue(f.id, {Connections::kMainId});
        Connections::enqueue(other, {Connections::kMainId});
        // The page's own profile is ahead in the queue, so the other one has to wait. This makes
        // the change after the reset meaningful.
        QVERIFY(!Connections::isNextInLine(other));
        f.page.reset();
        QVERIFY(Connections::owners().value(Connections::kMainId).isEmpty());
        QVERIFY(Connections::isNextInLine(other));
        // Only the departed page's entry was removed; the other profile's is still there.
        QCOMPARE(Connections::waiting().size(), 1);
    }
};

QV_TEST_MAIN(TestProfilePage)
#include "tst_ProfilePage.moc"
