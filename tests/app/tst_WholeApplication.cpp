// The whole application as a user starts it: qMain with its own application object, on an empty
// data folder, with a fake ComfyUI on this PC at the stored address. Each case starts qMain with a
// script that runs inside its event loop and ends the program.
#include "app/AddProfileDialog.h"
#include "app/HeaderBar.h"
#include "app/MainWindow.h"
#include "app/MiniBar.h"
#include "app/PageStack.h"
#include "app/ProfileItemWidget.h"
#include "app/ProfileSidebar.h"
#include "app/StatusStrip.h"
#include "common/Timing.h"
#include "model/AppSettings.h"
#include "model/ProfileStore.h"
#include "page/IdleCounts.h"
#include "page/ProfilePage.h"
#include "page/ProgressCard.h"
#include "page/ProjectCard.h"
#include "scenes/PromptBox.h"
#include "scenes/PromptPanel.h"
#include "scenes/SceneManagerDialog.h"
#include "scenes/ScenePanel.h"
#include "support/FakeComfyUi.h"
#include "support/GroupHarness.h"
#include "support/ModalAnswerer.h"
#include "support/PageHarness.h"
#include "support/ProgramRun.h"
#include "support/RunnerHarness.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QPushButton *buttonIn(QWidget *root, const QString &caption)
{
    const QList<QPushButton *> buttons = root->findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        if (b->text() == caption && b->isVisible())
            return b;
    }
    return nullptr;
}

QString dotOf(MainWindow &w, const QString &id)
{
    QLabel *dot = w.profileSidebar()->entryFor(id)->dotLabel();
    return dot->property("state").toString() + QLatin1Char('/') + dot->text();
}

// The scene manager of the page: three prompts typed into the first prompt box, "Create scenes",
// then closed with its cross and saved.
void createThreeScenesWhenShown(bool *done)
{
    ModalAnswerer::whenShown([done](QWidget *modal) {
        auto *manager = qobject_cast<SceneManagerDialog *>(modal);
        if (!manager) {
            ModalAnswerer::pressEscape(modal);
            return;
        }
        // The manager builds its panel once it is shown.
        QTRY_VERIFY(manager->panel());
        PromptBox *box = manager->panel()->promptPanel()->box(0);
        QVERIFY(box);
        QTest::keyClicks(box->editor(), s("a fox in the snow"));
        QTest::keyClick(box->editor(), Qt::Key_Return);
        QTest::keyClicks(box->editor(), s("an owl at night"));
        QTest::keyClick(box->editor(), Qt::Key_Return);
        QTest::keyClicks(box->editor(), s("a hare in the field"));
        ModalAnswerer::clickWhenShown(s("Yes"));
        QTest::mouseClick(box->createButton(), Qt::LeftButton);
        ModalAnswerer::clickWhenShown(s("Save"));
        *done = manager->panel()->workingScenes().size() == 3;
        ModalAnswerer::clickClose(manager);
    });
}

// Answers the next folder dialog with `folder`.
void chooseFolderWhenAsked(const QString &folder)
{
    ModalAnswerer::whenShown([folder](QWidget *modal) {
        auto *files = qobject_cast<QFileDialog *>(modal);
        if (!files) {
            ModalAnswerer::pressEscape(modal);
            return;
        }
        files->setDirectory(folder);
        files->selectFile(folder);
        static_cast<QDialog *>(files)->accept();
    });
}

} // namespace

class TestWholeApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Every case starts on an empty data folder and fresh settings.
        QFile::remove(ProfileStore::storagePath());
        AppSettings::instance().resetForTests();
        AppSettings::instance().setSplashEnabled(false);
        AppSettings::instance().setAutoConnect(false);
        AppSettings::instance().setUpdateCheck(false);
    }

    // With the splash off the window is built and shown at once, the first-start dialog follows,
    // and a quit from the event loop ends qMain with its code.
    void startsWithTheSplashOff()
    {
        bool shownAtOnce = false;
        bool dialogCame = false;
        QStringList rows;
        const int code = ProgramRun::run({}, [&] {
            MainWindow *w = ProgramRun::mainWindow();
            QVERIFY(w);
            shownAtOnce = w->isVisible();
            ModalAnswerer::whenShown([&](QWidget *modal) {
                dialogCame = qobject_cast<AddProfileDialog *>(modal) != nullptr;
                ModalAnswerer::clickClose(modal);
            });
            QTRY_VERIFY(dialogCame);
            QTRY_COMPARE(w->profileSidebar()->rowCount(), 1);
            rows << w->profileSidebar()->entryAt(0)->name();
            QTimer::singleShot(50, qApp, [] { QCoreApplication::exit(7); });
        });
        QCOMPARE(code, 7);
        QVERIFY(shownAtOnce);
        QVERIFY(dialogCame);
        QCOMPARE(rows, QStringList{s("My first project")});
    }

    // From an empty start to three results on disk and back: a profile added through the
    // first-start dialog with a workflow file, three prompts made into scenes, a run on this PC's
    // ComfyUI followed by the sidebar dot and the header strip, then a second start that finds it
    // all as it was.
    void aRunFromTheFirstStartToTheNextStart()
    {
        QTemporaryDir dir;
        const QString workflows = dir.filePath(s("workflows"));
        const QString output = dir.filePath(s("output"));
        QVERIFY(QDir().mkpath(output));
        QVERIFY(RunnerHarness::writeFile(
            QDir(workflows).filePath(s("text_to_image.json")),
            RunnerHarness::readFile(s(QV_TEST_DATA_DIR "/workflows/text_to_image/graph.json"))));
        AppSettings::instance().setWorkflowsFolder(workflows);
        AppSettings::instance().setAutoConnect(true);

        std::unique_ptr<FakeComfyUi> comfy;
        const double scaleBefore = Timing::scale();
        QString id;
        QString projectFolder;
        QStringList stripsSeen;
        const auto startServer = [&] {
            Timing::setScale(PageHarness::kScale);
            comfy = std::make_unique<FakeComfyUi>();
            comfy->setObjectInfo(GroupHarness::infoFor(PageHarness::workflowGraph(), {s("model.safetensors")}));
            // Long enough for the header to see the run going.
            comfy->setJobDurationMs(300);
            AppSettings::instance().setComfyUrl(comfy->url());
        };

        const int first = ProgramRun::run(startServer, [&] {
            MainWindow *w = ProgramRun::mainWindow();
            QVERIFY(w);
            // The first-start dialog: a name and the workflow file of the workflows folder.
            bool added = false;
            ModalAnswerer::whenShown([&](QWidget *modal) {
                auto *dialog = qobject_cast<AddProfileDialog *>(modal);
                if (!dialog) {
                    ModalAnswerer::pressEscape(modal);
                    return;
                }
                QTest::keyClicks(dialog->nameEdit(), s("Harbor"));
                const int entry = dialog->workflowCombo()->findText(s("text_to_image  (file)"));
                dialog->workflowCombo()->setCurrentIndex(entry);
                added = entry > 0;
                QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
            });
            QTRY_VERIFY(added);
            QTRY_COMPARE(w->profileSidebar()->rowCount(), 1);
            id = w->profileSidebar()->idAt(0);
            ProfilePage *page = w->page(id);
            QVERIFY(page);
            QCOMPARE(w->pageStack()->currentWidget(), page);
            QTRY_COMPARE(w->headerBar()->connectButton()->property("state").toString(), s("connected"));
            QTRY_VERIFY(page->currentInfo().ok);

            chooseFolderWhenAsked(output);
            QTest::mouseClick(page->projectCard()->widgets().chooseOutputButton, Qt::LeftButton);
            QTRY_COMPARE(QDir(w->profileStore().copyOf(id).outputFolder).canonicalPath(), QDir(output).canonicalPath());

            bool created = false;
            createThreeScenesWhenShown(&created);
            QPushButton *manager = buttonIn(page, s("Scene manager"));
            QVERIFY(manager);
            QTest::mouseClick(manager, Qt::LeftButton);
            QVERIFY(created);
            QTRY_COMPARE(w->profileStore().copyOf(id).scenes.size(), 3);

            QTest::mouseClick(page->progressCard()->widgets().startButton, Qt::LeftButton);
            // The header follows the run, then shows it done.
            QLabel *strip = w->headerBar()->strip()->textLabel();
            QLabel *count = w->headerBar()->strip()->countLabel();
            QTRY_VERIFY_WITH_TIMEOUT(strip->text().startsWith(s("Generating")), 10000);
            stripsSeen << strip->text();
            QTRY_VERIFY_WITH_TIMEOUT(dotOf(*w, id) == s("done/\u2713"), 20000);
            QCOMPARE(page->runState(), ComfyRunner::Idle);
            QTRY_COMPARE(strip->text(), s("Ready  \u00b7  Harbor"));
            QVERIFY(count->isHidden());
            QVERIFY(w->headerBar()->strip()->miniBar()->isHidden());
            QCOMPARE(page->doneCount(), 3);
            QCOMPARE(page->failedCount(), 0);

            projectFolder = page->projectFolder();
            const Profile p = w->profileStore().copyOf(id);
            for (const Scene &scene : p.scenes)
                QCOMPARE(IdleCounts::absoluteResultFiles(projectFolder, scene.name).size(), 1);
            QCOMPARE(comfy->requestCount("POST", s("/prompt")), 3);

            comfy.reset();
            ModalAnswerer::clickWhenShown(s("Close app"));
            w->close();
        });
        Timing::setScale(scaleBefore);
        QCOMPARE(first, 0);
        QCOMPARE(stripsSeen, QStringList{s("Generating  \u00b7  Harbor")});
        QVERIFY(!projectFolder.isEmpty());
        QCOMPARE(QDir(projectFolder).entryList(QDir::Files).size(), 3);

        // The next start: the same profile with its scenes, selected, counted done, no first start.
        QStringList prompts;
        QStringList rows;
        int done = -1;
        bool firstStartAgain = true;
        AppSettings::instance().setAutoConnect(false);
        const int second = ProgramRun::run({}, [&] {
            MainWindow *w = ProgramRun::mainWindow();
            QVERIFY(w);
            firstStartAgain = w->isFirstStart();
            for (int row = 0; row < w->profileSidebar()->rowCount(); ++row)
                rows << w->profileSidebar()->idAt(row) + QLatin1Char(' ') + w->profileSidebar()->entryAt(row)->name();
            const Profile p = w->profileStore().copyOf(id);
            for (const Scene &scene : p.scenes)
                prompts << scene.prompts.values().join(QLatin1Char('|'));
            QCOMPARE(w->pageStack()->currentWidget(), w->page(id));
            QTRY_COMPARE(w->page(id)->doneCount(), 3);
            done = w->page(id)->doneCount();
            ModalAnswerer::clickWhenShown(s("Close app"));
            w->close();
        });
        QCOMPARE(second, 0);
        QVERIFY(!firstStartAgain);
        QCOMPARE(rows, QStringList{id + s(" Harbor")});
        QCOMPARE(prompts, (QStringList{s("a fox in the snow"), s("an owl at night"), s("a hare in the field")}));
        QCOMPARE(done, 3);
    }
};

QV_PROGRAM_TEST_MAIN(TestWholeApplication)
#include "tst_WholeApplication.moc"
