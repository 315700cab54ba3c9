// Starts the whole program through qMain with two profiles, one of them running on a fake ComfyUI
// of this PC and one whose scenes are all made, and grabs the main window in each look:
//   QV_GALLERY_DIR=/some/folder ctest -R tst_MainWindowGallery
// Under Xvfb the window gets a real screen:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" ctest -R tst_MainWindowGallery
// Without QV_GALLERY_DIR the pictures go to the test's temporary folder and are removed at exit.
#include "app/HeaderBar.h"
#include "app/MainWindow.h"
#include "app/ProfileItemWidget.h"
#include "app/ProfileSidebar.h"
#include "app/StatusStrip.h"
#include "comfy/RunGroup.h"
#include "model/AppSettings.h"
#include "model/ProfileSettings.h"
#include "model/ProfileStore.h"
#include "model/SceneTools.h"
#include "page/ProfilePage.h"
#include "page/ProgressCard.h"
#include "page/ProjectFolders.h"
#include "support/FakeComfyUi.h"
#include "support/GalleryOutput.h"
#include "support/GroupHarness.h"
#include "support/ModalAnswerer.h"
#include "support/PageHarness.h"
#include "support/ProgramRun.h"
#include "support/RunnerHarness.h"
#include "widgets/Theme.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

bool save(QWidget *widget, const QString &name)
{
    return GalleryOutput::saveWidget(widget, name + s(".png"));
}

// makeProfile picks entry n % 8, so the table needs at least eight entries; with fewer, the index
// would run past its end. A ninth scene would get the first prompt again.
const char *const kPrompts[] = {"a harbour at dawn, fishing boats, soft mist",
                                "gulls over the pier, golden light",
                                "an old lighthouse, waves breaking",
                                "nets drying on the quay",
                                "a rowing boat on still water",
                                "the harbour master's hut, warm windows",
                                "ropes and buoys, close up",
                                "the ferry leaving at sunrise"};

// A profile of the test workflow with one scene per prompt, its output folder in `root`.
Profile makeProfile(ProfileStore &store, const QString &name, const QString &workflowFile, const QString &root,
                    int scenes)
{
    // The id given by the store names the output folder, so the profile is added first and filled
    // afterwards. The filled copy goes back with update() at the end.
    Profile p = store.add(name, workflowFile);
    p.workflowGraph = PageHarness::workflowGraph();
    p.outputFolder = QDir(root).filePath(p.id);
    QDir().mkpath(p.outputFolder);
    const QList<PromptSlot> promptSlots = SceneTools::slotsFor(WorkflowAnalyzer::analyze(p.workflowGraph, {}, {}));
    for (int n = 0; n < scenes; ++n) {
        Scene scene;
        scene.id = s("scene-%1").arg(n + 1);
        scene.name = s("Scene %1").arg(n + 1);
        for (const PromptSlot &slot : promptSlots) {
            // Negative slots get no entry; each of the others gets the same prompt of this scene.
            if (!slot.negative)
                scene.prompts.insert(slot.key, s(kPrompts[n % 8]));
        }
        p.scenes << scene;
    }
    store.update(p);
    return p;
}

} // namespace

// Works in two halves handed to ProgramRun: the first writes settings, profiles and pictures for
// the program to find, the second drives the main window once it is there. They share the fake
// server and the profile id through variables of the test function, which outlive both.
class TestMainWindowGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoProfilesOneRunning()
    {
        // Holds the workflow copy and both output folders, and is removed only after the program
        // has ended.
        QTemporaryDir dir;
        const QString workflowFile = dir.filePath(s("workflows/text_to_image.json"));
        QVERIFY(RunnerHarness::writeFile(
            workflowFile, RunnerHarness::readFile(s(QV_TEST_DATA_DIR "/workflows/text_to_image/graph.json"))));

        std::unique_ptr<FakeComfyUi> comfy;
        QString running;
        QString finished;
        const auto before = [&] {
            comfy = std::make_unique<FakeComfyUi>();
            comfy->setObjectInfo(GroupHarness::infoFor(PageHarness::workflowGraph(), {s("model.safetensors")}));
            // Slow enough to be caught at work: with two of eight scenes done, the other six take
            // about 7.2 seconds one after another, while the two pictures need little more than
            // one.
            comfy->setJobDurationMs(1200);
            // The reset comes first, or it would undo the settings that follow.
            AppSettings::instance().resetForTests();
            AppSettings::instance().setComfyUrl(comfy->url());
            // The second half never presses Connect; it only waits for the button to say
            // connected.
            AppSettings::instance().setAutoConnect(true);
            AppSettings::instance().setSplashEnabled(false);
            AppSettings::instance().setUpdateCheck(false);
            AppSettings::instance().setWorkflowsFolder(dir.filePath(s("workflows")));

            // A store of its own, used only to put the two profiles in place; the program's window
            // is reached later by id.
            ProfileStore store;
            store.load();
            const Profile done = makeProfile(store, s("Forest study"), workflowFile, dir.filePath(s("output")), 6);
            // Every scene of this one has its picture already.
            const QString folder = ProjectFolders::projectFolder(done);
            QDir().mkpath(folder);
            for (const Scene &scene : done.scenes) {
                QImage image(96, 96, QImage::Format_RGB32);
                image.fill(QColor::fromHsv(scene.name.size() * 40 % 360, 120, 190));
                // A picture named after its scene in the project folder is what makes the scene
                // count as made.
                image.save(QDir(folder).filePath(scene.name + s(".png")));
            }
            finished = done.id;
            running = makeProfile(store, s("Harbor at dawn"), workflowFile, dir.filePath(s("output")), 8).id;
            // The running profile is the one to open with: its page is asked for below without a
            // click in the sidebar.
            ProfileSettings::setLastProfile(running);
        };

        const int code = ProgramRun::run(before, [&] {
            MainWindow *w = ProgramRun::mainWindow();
            QVERIFY(w);
            // A failed check inside this lambda returns from the lambda only, not from the test
            // function.
            QTRY_COMPARE_WITH_TIMEOUT(w->headerBar()->connectButton()->property("state").toString(), s("connected"),
                                      10000);
            ProfilePage *page = w->page(running);
            QVERIFY(page);
            // Start is clicked only after the page has found its workflow in order, which can
            // happen later than the connection.
            QTRY_VERIFY(page->currentInfo().ok);
            QTest::mouseClick(page->progressCard()->widgets().startButton, Qt::LeftButton);
            // Two finished scenes give the card and the status strip something to show while the
            // run still goes on.
            QTRY_VERIFY_WITH_TIMEOUT(page->doneCount() >= 2, 20000);
            QTRY_VERIFY(w->headerBar()->strip()->textLabel()->text().startsWith(s("Generating")));
            QTest::qWait(500);

            QVERIFY(save(w, s("mainwindow-dark")));
            // The same button switches to the light look and, after the second picture, back
            // again. The file names count on a start in the dark look.
            QTest::mouseClick(w->headerBar()->themeButton(), Qt::LeftButton);
            QTest::qWait(500);
            QVERIFY(save(w, s("mainwindow-light")));
            QTest::mouseClick(w->headerBar()->themeButton(), Qt::LeftButton);

            page->group()->stop();
            // The run has to be idle before the server is destroyed on the next line, so that no
            // request is cut off halfway.
            QTRY_COMPARE_WITH_TIMEOUT(page->runState(), ComfyRunner::Idle, 10000);
            comfy.reset();
            // Registered before close(), which asks its question in a modal box and would
            // otherwise wait for an answer.
            ModalAnswerer::clickWhenShown(s("Close app"));
            w->close();
        });
        // Reached once the program has ended; an exit code other than 0 fails the test even when
        // all pictures were saved.
        QCOMPARE(code, 0);
    }
};

QV_PROGRAM_TEST_MAIN(TestMainWindowGallery)
#include "tst_MainWindowGallery.moc"
