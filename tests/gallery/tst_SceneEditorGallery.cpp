// Renders the open scene card and the image panel (grid and list view, with the drop marker of
// a drag) in each look and writes each as PNG:
//   QV_GALLERY_DIR=/some/folder ctest -R tst_SceneEditorGallery
// Without QV_GALLERY_DIR the pictures go to the test's temporary folder and are removed at exit.
#include "model/SceneTools.h"
#include "scenes/ImageListWidget.h"
#include "scenes/ImagePanel.h"
#include "scenes/OpenSceneCard.h"
#include "scenes/SceneCardList.h"
#include "scenes/ScenePanel.h"
#include "support/GalleryOutput.h"
#include "support/SceneFixture.h"
#include "support/TestMain.h"
#include "widgets/Theme.h"
#include "widgets/ThemeSettings.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

// Each data row puts nine scenes into a fixture store, hosts a ScenePanel on them in a window,
// brings it into the wanted state and saves the window as a picture. The state is reached by a
// click on the view toggle, startEdit() on a card, or hand-made drag events sent to the image
// list. The data tag names the picture and, by its prefix, decides whether a card is opened. The
// order matters: the look and the scenes are set before the panel is built, and the pictures are
// awaited before anything is grabbed.
Q_DECLARE_METATYPE(ThemeMode)
Q_DECLARE_METATYPE(ScenePanel::Mode)

namespace {

// Draws a picture on the first request and returns the path of the same file afterwards, so later
// rows reuse it. Even indices give 480 x 640 and odd ones 640 x 400; index 5, for instance, gets
// hue 235 and the name shot_6.png.
QString picture(int i)
{
    const QString path = TestEnvironment::root() + QStringLiteral("/shot_%1.png").arg(i + 1);
    if (QFileInfo::exists(path))
        return path;
    QImage image(i % 2 ? 640 : 480, i % 2 ? 400 : 640, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor::fromHsv((i * 47) % 360, 120, 190));
    p.setPen(QPen(Qt::white, 12));
    p.drawEllipse(image.rect().adjusted(60, 60, -60, -60));
    p.end();
    image.save(path);
    return path;
}

// Needs at least three scenes and one prompt slot, because the first slot and scenes 1 and 2 are
// accessed without a check. The special cases sit at fixed indices: 1 has markup in its name, 2 a
// file that does not exist, and 3 gets no picture here.
QList<Scene> scenes(int n, const WorkflowInfo &info, int images)
{
    const QList<PromptSlot> slots = SceneTools::slotsFor(info);
    QList<Scene> out = SceneFixture::scenes(n);
    for (int i = 0; i < n; ++i) {
        Scene &s = out[i];
        s.prompts.insert(slots.at(0).key,
                         i % 2 ? QStringLiteral("Portrait of an old fisherman mending a net in the "
                                                "harbour, soft morning light, 35 mm film")
                               : QStringLiteral("A lighthouse on a cliff at dusk, waves breaking below"));
        if (slots.size() > 1)
            s.prompts.insert(slots.at(1).key, QStringLiteral("blurry, text, watermark"));
        if (i != 3)
            s.image = picture(i);
        // Only even scenes get a second picture, so scenes with and without one stand side by
        // side. The offset of 20 keeps these files apart from the first ones: scene 4 uses indices
        // 4 and 24.
        if (images > 1 && i % 2 == 0)
            s.more = QStringList{picture(i + 20)};
    }
    out[1].name = QStringLiteral("Scene <b>002</b> & co");
    // Replaces the picture set in the loop with a name that picture() never creates.
    out[2].image = TestEnvironment::root() + QStringLiteral("/deleted picture.png");
    return out;
}

// Waits until the pictures in view have arrived from the thread pool.
void waitForPictures(ScenePanel *panel)
{
    if (ImagePanel *images = panel->imagePanel()) {
        ImageListWidget *list = images->list();
        for (int r = 0; r < list->count(); ++r) {
            const QString path = panel->workingScenes()
                                     .at(list->item(r)->data(ImagePanel::kSceneRole).toInt())
                                     .imageAt(images->currentSlot());
            // An empty path counts as not existing, so a scene without a picture is passed over
            // just like the one with the deleted file.
            if (QFileInfo::exists(path) && list->visualItemRect(list->item(r)).intersects(list->viewport()->rect()))
                QTRY_VERIFY(!list->item(r)->icon().isNull());
        }
    }
    for (OpenSceneCard *card : panel->findChildren<OpenSceneCard *>()) {
        for (int i = 0; card->preview(i); ++i) {
            // A QLabel holds either text or a pixmap, so a preview that shows text has no picture
            // to wait for.
            if (card->preview(i)->text().isEmpty())
                QTRY_VERIFY(!card->preview(i)->pixmap().isNull());
        }
    }
    for (QLabel *l : panel->findChildren<QLabel *>()) {
        if (l->isVisibleTo(panel) && QFileInfo::exists(l->property("path").toString()))
            QTRY_VERIFY(!l->pixmap().isNull());
    }
}

} // namespace

class TestSceneEditorGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ThemeSettings::load();
        QVERIFY(QDir().mkpath(GalleryOutput::folder()));
    }

    // Five rows per look, ten in all. The tags become file names, so they must stay unique and
    // free of path separators.
    void grab_data()
    {
        QTest::addColumn<ThemeMode>("look");
        QTest::addColumn<ScenePanel::Mode>("mode");
        QTest::addColumn<int>("images");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<bool>("dragging");
        for (const ThemeMode look : {ThemeMode::Dark, ThemeMode::Light}) {
            const QByteArray name = Theme::toString(look).toLatin1();
            QTest::addRow("open-card-page-%s", name.constData()) << look << ScenePanel::Page << 1 << true << false;
            QTest::addRow("open-card-manager-two-images-%s", name.constData())
                << look << ScenePanel::Manager << 2 << true << false;
            QTest::addRow("images-grid-%s", name.constData()) << look << ScenePanel::Page << 1 << true << true;
            QTest::addRow("images-list-%s", name.constData()) << look << ScenePanel::Page << 1 << false << true;
            QTest::addRow("images-list-two-slots-manager-%s", name.constData())
                << look << ScenePanel::Manager << 2 << false << false;
        }
    }
    void grab()
    {
        QFETCH(ThemeMode, look);
        QFETCH(ScenePanel::Mode, mode);
        QFETCH(int, images);
        QFETCH(bool, grid);
        QFETCH(bool, dragging);
        Theme::apply(look);
        const WorkflowInfo info = SceneFixture::info(1, 1, images);
        // Declared before the window, so that the store outlives the panel, which gets only a bare
        // pointer to it.
        SceneFixture f;
        f.setScenes(scenes(9, info, images));

        QMainWindow window;
        auto *host = new QWidget(&window);
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(24, 20, 24, 20);
        auto *panel = new ScenePanel(f.store.get(), f.id, info, mode, host);
        layout->addWidget(panel);
        window.setCentralWidget(host);
        window.resize(mode == ScenePanel::Manager ? QSize(1180, 820) : QSize(1100, 820));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ImagePanel *imagePanel = panel->imagePanel();
        QVERIFY(imagePanel);
        if (!grid)
            QTest::mouseClick(imagePanel->viewToggle(), Qt::LeftButton);
        const bool openCard = QByteArray(QTest::currentDataTag()).startsWith("open-card");
        if (openCard) {
            panel->cardList()->startEdit(1);
            QTRY_VERIFY(panel->findChild<OpenSceneCard *>());
            // The open card at the top of the list, so that all of it is seen.
            QCoreApplication::processEvents();
            QScrollArea *area = panel->cardList()->area();
            // A scroll bar clamps its value to its range, so setValue() would stay at 0 until the
            // layout has given it a maximum.
            QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
            area->verticalScrollBar()->setValue(panel->cardList()->card(1)->y());
        }
        QCoreApplication::processEvents();
        waitForPictures(panel);

        // The drag events only point to this data, so it is kept at function level and lives until
        // the window has been grabbed.
        std::unique_ptr<QMimeData> data;
        if (dragging) {
            // A drag of the first two rows, held over the fourth row.
            ImageListWidget *list = imagePanel->list();
            list->item(0)->setSelected(true);
            list->item(1)->setSelected(true);
            data.reset(list->model()->mimeData(list->selectionModel()->selectedIndexes()));
            const QRect r = list->visualItemRect(list->item(3));
            // Both points lie near the leading edge of row 3, left in the grid and top in the
            // list, so that the drop falls before that row. A grid cell starting at x = 300 is hit
            // at 308.
            const QPoint at = grid ? QPoint(r.left() + 8, r.center().y()) : QPoint(r.center().x(), r.top() + 6);
            QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &enter);
            // No leave or drop event follows, so the marker is still there for the grab.
            QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &move);
            QCOMPARE(list->dropRow(), 3);
        }
        QTest::qWait(50); // the layout's last pass after the pictures
        const QImage image = window.grab().toImage();
        const QString path = QDir(GalleryOutput::folder())
                                 .filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png"));
        QVERIFY2(image.save(path), qPrintable(path));
        qInfo().noquote() << "wrote" << path;
        if (openCard) {
            // The whole card as well: in the scene manager the list shows only part of it.
            const QString cardPath =
                QDir(GalleryOutput::folder())
                    .filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral("-card.png"));
            QVERIFY(panel->cardList()->card(1)->grab().toImage().save(cardPath));
        }
    }
};

QV_TEST_MAIN(TestSceneEditorGallery)
#include "tst_SceneEditorGallery.moc"
