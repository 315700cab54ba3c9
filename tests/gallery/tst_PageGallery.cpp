// Renders the project page in each look, with the media column closed and open, and the scene
// manager over it, and writes each as PNG:
//   QV_GALLERY_DIR=/some/folder ctest -R tst_PageGallery
// Without QV_GALLERY_DIR the pictures go to the test's temporary folder and are removed at exit.
#include "model/SceneTools.h"
#include "page/ActivityLog.h"
#include "page/MediaColumn.h"
#include "page/ProfilePage.h"
#include "page/ProjectFolders.h"
#include "scenes/SceneManagerDialog.h"
#include "scenes/ScenePanel.h"
#include "support/GalleryOutput.h"
#include "support/ModalAnswerer.h"
#include "support/PageHarness.h"
#include "support/ScriptedDecisions.h"
#include "support/TestMain.h"
#include "widgets/MediaPreviewPanel.h"
#include "widgets/Theme.h"
#include "widgets/ThemeSettings.h"
#include "widgets/VerticalTab.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPainter>

// Shows one ProfilePage with eight scenes and six ready pictures, and takes it through a chain of
// states in each look: media column closed, open, open on narrower pages, then the scene manager
// on top. Each step builds on the one before, as the column opened by the first click stays open
// for the later widths. No run takes place: scenes, results and log lines are written by hand.
// Waits on a condition come before a grab where there is one to test, and short fixed waits cover
// the painting.
Q_DECLARE_METATYPE(ThemeMode)

namespace {

bool save(const QImage &image, const QString &name)
{
    return GalleryOutput::saveImage(image, name + QStringLiteral(".png"));
}

// A few results in the project folder, so the media card has something to show.
void writeResults(const QString &folder, int n)
{
    QDir().mkpath(folder);
    for (int i = 0; i < n; ++i) {
        QImage image(512, 512, QImage::Format_RGB32);
        QPainter p(&image);
        // Steps of 53 degrees keep the pictures apart: 0, 53, 106 and so on up to 265 for the
        // sixth.
        p.fillRect(image.rect(), QColor::fromHsv((i * 53) % 360, 140, 200));
        p.setPen(QPen(Qt::white, 18));
        p.drawEllipse(image.rect().adjusted(90, 90, -90, -90));
        // The painter has to let go of the image before it is saved.
        p.end();
        // The scene's name followed by a counter, as ComfyUI names its files; i = 0 gives "Scene
        // 1_00001_.png".
        image.save(QDir(folder).filePath(QStringLiteral("Scene %1_00001_.png").arg(i + 1)));
    }
}

} // namespace

class TestPageGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ThemeSettings::load();
        QVERIFY(QDir().mkpath(GalleryOutput::folder()));
    }

    void grab_data()
    {
        QTest::addColumn<ThemeMode>("look");
        for (const ThemeMode look : {ThemeMode::Dark, ThemeMode::Light})
            QTest::newRow(qPrintable(Theme::toString(look))) << look;
    }
    void grab()
    {
        QFETCH(ThemeMode, look);
        const QString name = Theme::toString(look);
        Theme::apply(look);
        // Declared before the page, like the decisions below, so that both outlive the page that
        // holds pointers to them.
        PageHarness h(1);
        const QString id = h.addProfile(QStringLiteral("Cats"), 8);
        // Edits go to a copy and reach the store with update(), before the page is made and reads
        // it.
        Profile p = h.store.copyOf(id);
        p.projectName = QStringLiteral("Cats at the window");
        const QList<PromptSlot> slots = SceneTools::slotsFor(WorkflowAnalyzer::analyze(p.workflowGraph, {}, {}));
        for (int i = 0; i < p.scenes.size(); ++i) {
            p.scenes[i].prompts.insert(
                slots.first().key,
                QStringLiteral("A cat number %1 asleep on a sunny windowsill, soft light").arg(i + 1));
            // Leaves out the third and the sixth scene (i = 2 and 5), so the page shows both
            // ticked and unticked ones.
            p.scenes[i].selected = i % 3 != 2;
        }
        h.store.update(p);
        writeResults(ProjectFolders::projectFolder(p), 6);

        ScriptedDecisions decisions;
        ProfilePage page(&h.store, id, nullptr, &decisions);
        page.log(QStringLiteral("Run started: 8 scenes."));
        page.log(QStringLiteral("Scene 1: done (00:41)."));
        page.log(QStringLiteral(
            "Scene 2: could not be made here (out of memory). It goes back to the queue for another PC."));
        page.log(QStringLiteral("Scene 3: failed. The workflow has no node that saves a picture."));
        page.log(QStringLiteral("Finished. 7 done, 1 failed."));
        page.resize(1440, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The panel need not exist yet when the window is exposed, so it is waited for.
        QTRY_VERIFY(page.scenePanel());
        QTest::qWait(50);
        QVERIFY(save(page.grab().toImage(), QStringLiteral("page-%1-closed").arg(name)));

        QTest::mouseClick(page.mediaColumn()->tab(), Qt::LeftButton);
        // Equal widths mean that the column has finished opening.
        QTRY_COMPARE(page.mediaColumn()->panel()->width(), MediaColumn::openWidth(page.width()));
        // The six files written above.
        QTRY_COMPARE(page.mediaColumn()->panel()->list()->count(), 6);
        QTest::qWait(300); // thumbnails
        QVERIFY(save(page.grab().toImage(), QStringLiteral("page-%1-open").arg(name)));

        // Narrower pages, open: the media card takes a third of the page from 903 to 1382.
        for (const int width : {1382, 1200, 1000, 903, 902}) {
            // 1382 and 903 are the two ends of that range and 902 lies just outside it, so the
            // change at the lower end shows in two neighbouring pictures.
            page.resize(width, 760);
            QTRY_COMPARE(page.mediaColumn()->panel()->width(), MediaColumn::openWidth(width));
            QTest::qWait(100);
            QVERIFY(save(page.grab().toImage(), QStringLiteral("page-%1-%2-open").arg(name).arg(width)));
        }

        bool grabbed = false;
        // Registered before openSceneManager(), which returns only when the dialog is closed; all
        // the work on the dialog happens in here.
        ModalAnswerer::whenShown([&](QWidget *modal) {
            auto *dialog = qobject_cast<SceneManagerDialog *>(modal);
            if (!dialog) {
                // Another modal is closed at once, so the test cannot hang on it; grabbed stays
                // false and the last check fails.
                ModalAnswerer::pressEscape(modal);
                return;
            }
            // The dialog builds its panel after a delay; four times that delay leaves room on a
            // slow PC, and panel() is used below.
            QTest::qWait(SceneManagerDialog::kPanelDelayMs * 4);
            QTest::qWait(100);
            grabbed = save(dialog->grab().toImage(), QStringLiteral("manager-%1").arg(name));
            // An unsaved change, so that closing the manager brings up its question.
            dialog->panel()->addScene();
            // Again registered first, as reject() waits for the answer. Discard closes the manager
            // and lets openSceneManager() return.
            ModalAnswerer::whenShown([&](QWidget *box) {
                save(box->grab().toImage(), QStringLiteral("manager-%1-closing-question").arg(name));
                ModalAnswerer::click(box, QStringLiteral("Discard"));
            });
            dialog->reject();
        });
        page.resize(1440, 900);
        page.openSceneManager();
        QVERIFY(grabbed);
    }
};

QV_TEST_MAIN(TestPageGallery)
#include "tst_PageGallery.moc"
