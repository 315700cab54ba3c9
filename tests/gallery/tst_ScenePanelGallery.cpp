// Renders the scene panel on the project page and in the scene manager, in each look, with a few
// and with many scenes, and writes each as PNG:
//   QV_GALLERY_DIR=/some/folder ctest -R tst_ScenePanelGallery
// Without QV_GALLERY_DIR the pictures go to the test's temporary folder and are removed at exit.
#include "model/SceneTools.h"
#include "scenes/PromptBox.h"
#include "scenes/PromptPanel.h"
#include "scenes/SceneCard.h"
#include "scenes/SceneCardList.h"
#include "scenes/ScenePanel.h"
#include "support/GalleryOutput.h"
#include "support/SceneFixture.h"
#include "support/TestMain.h"
#include "widgets/Theme.h"
#include "widgets/ThemeSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// Each data row fills a fixture store with 0, 3 or 20 scenes, shows a ScenePanel on them in page
// or manager mode and saves the window under the row's tag. One WorkflowInfo goes both to scenes()
// and to the panel, so the prompts are stored under the keys of the slots that the panel is given.
// The look is applied before the widgets are built, and the grab comes last, after the cards'
// pictures have loaded.
Q_DECLARE_METATYPE(ThemeMode)
Q_DECLARE_METATYPE(ScenePanel::Mode)

namespace {

// Creates the file on first use and afterwards only returns its path. Callers pass 0 to 5, so at
// most six files arise; index 5 is 640 x 400 with hue 235, while index 4 is 480 x 640.
QString picture(int i)
{
    const QString path = TestEnvironment::root() + QStringLiteral("/gallery-%1.png").arg(i);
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

// Scenes as a user has them: prompts of different lengths, one without a prompt, pictures on
// most, a name with markup, a few unticked.
QList<Scene> scenes(int n, const WorkflowInfo &info)
{
    const QList<PromptSlot> slots = SceneTools::slotsFor(info);
    const QStringList prompts = {
        QStringLiteral("A lighthouse on a cliff at dusk, waves breaking below, wide shot"),
        QStringLiteral("Portrait of an old fisherman mending a net in the harbour, soft morning light, "
                       "35 mm film, shallow depth of field, warm colours, fine detail in the hands and the rope"),
        QStringLiteral("Night market in the rain"),
    };
    QList<Scene> out = SceneFixture::scenes(n);
    for (int i = 0; i < n; ++i) {
        Scene &s = out[i];
        // Scene 1 is the one without a prompt. The texts repeat every three scenes, so the long
        // one, at index 1, first appears on scene 4 and is not seen in rows with three scenes.
        if (i != 1)
            s.prompts.insert(slots.at(0).key, prompts.at(i % prompts.size()));
        if (slots.size() > 1 && i % 3 == 0)
            s.prompts.insert(slots.at(1).key, QStringLiteral("blurry, text, watermark"));
        // Scene 2 stays without a picture even when the workflow needs one. The others share six
        // files, so scene 7 shows the same picture as scene 1.
        if (SceneTools::needsImage(info) && i != 2)
            s.image = picture(i % 6);
        // Every fourth scene is unticked: 3, 7, 11, 15 and 19 out of twenty, and none out of
        // three.
        s.selected = i % 4 != 3;
    }
    // The rows with no scenes come through here too, where index 2 would be out of range.
    if (n > 2)
        out[2].name = QStringLiteral("Scene <b>003</b> & co");
    return out;
}

} // namespace

class TestScenePanelGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ThemeSettings::load();
        QVERIFY(QDir().mkpath(GalleryOutput::folder()));
    }

    // Six rows per look, twelve in all. Each tag is used as a file name, so two rows with the same
    // tag would overwrite each other's picture.
    void grab_data()
    {
        QTest::addColumn<ThemeMode>("look");
        QTest::addColumn<ScenePanel::Mode>("mode");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("images");
        for (const ThemeMode look : {ThemeMode::Dark, ThemeMode::Light}) {
            const QString name = Theme::toString(look);
            for (const int count : {3, 20}) {
                QTest::addRow("page-%s-%d", qPrintable(name), count) << look << ScenePanel::Page << count << 1;
                QTest::addRow("manager-%s-%d", qPrintable(name), count) << look << ScenePanel::Manager << count << 1;
            }
            QTest::addRow("manager-%s-3-no-images", qPrintable(name)) << look << ScenePanel::Manager << 3 << 0;
            QTest::addRow("page-%s-0", qPrintable(name)) << look << ScenePanel::Page << 0 << 0;
        }
    }
    void grab()
    {
        QFETCH(ThemeMode, look);
        QFETCH(ScenePanel::Mode, mode);
        QFETCH(int, count);
        QFETCH(int, images);
        Theme::apply(look);
        const WorkflowInfo info = SceneFixture::info(images ? 1 : 3, 1, images);
        // Must outlive the window, because the panel inside it holds a bare pointer to the store.
        SceneFixture f;
        f.setScenes(scenes(count, info));

        QMainWindow window;
        auto *host = new QWidget(&window);
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(24, 20, 24, 20);
        auto *panel = new ScenePanel(f.store.get(), f.id, info, mode, host);
        layout->addWidget(panel);
        window.setCentralWidget(host);
        window.resize(mode == ScenePanel::Manager ? QSize(1180, 820) : QSize(980, 820));
        // Two lines of typed text show the first prompt box in use. The count is checked first
        // because box(0) is used without a null check.
        if (mode == ScenePanel::Manager && panel->promptPanel()->boxCount() > 0)
            panel->promptPanel()->box(0)->editor()->setPlainText(
                QStringLiteral("A red bicycle against a blue wall\nA cat asleep on a windowsill"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (count > 15)
            panel->cardList()->jumpToScene(12);
        // Pictures come from the thread pool: wait until the shown cards have theirs.
        for (int i = 0; i < std::min(count, 15); ++i) {
            SceneCard *card = panel->cardList()->card(i);
            QVERIFY(card);
            for (QLabel *l : card->findChildren<QLabel *>()) {
                // The label's "path" property tells which labels show a file. Those without one
                // are skipped, as their pixmap may stay null.
                if (!l->property("path").toString().isEmpty())
                    QTRY_VERIFY(!l->pixmap().isNull());
            }
        }
        QTest::qWait(50); // the layout's last pass after the pictures
        const QImage image = window.grab().toImage();
        const QString path = QDir(GalleryOutput::folder())
                                 .filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png"));
        QVERIFY2(image.save(path), qPrintable(path));
        qInfo().noquote() << "wrote" << path;
    }
};

QV_TEST_MAIN(TestScenePanelGallery)
#include "tst_ScenePanelGallery.moc"
