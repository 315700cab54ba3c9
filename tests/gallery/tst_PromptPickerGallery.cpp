// Renders the prompt picker in each look and writes it as PNG, for review:
//   QV_GALLERY_DIR=/some/folder ctest -R tst_PromptPickerGallery
// Without QV_GALLERY_DIR the pictures go to the test's temporary folder and are removed at exit.
#include "scenes/PromptPickerDialog.h"
#include "support/GalleryOutput.h"
#include "support/TestMain.h"
#include "widgets/Theme.h"
#include "widgets/ThemeSettings.h"

#include <QDir>
#include <QListWidget>
#include <QScreen>

Q_DECLARE_METATYPE(ThemeMode)

namespace {

WorkflowCandidate candidate(const char *node, const char *label, const char *preview)
{
    WorkflowCandidate c;
    c.node = QString::fromUtf8(node);
    c.input = QStringLiteral("text");
    c.classType = QStringLiteral("CLIPTextEncode");
    c.label = QString::fromUtf8(label);
    c.preview = QString::fromUtf8(preview);
    return c;
}

WorkflowTarget target(const char *node)
{
    WorkflowTarget t;
    t.node = QString::fromUtf8(node);
    t.input = QStringLiteral("text");
    return t;
}

// An image and a video stage with long and empty texts, as real workflows have them.
WorkflowInfo sample()
{
    WorkflowInfo info;
    info.ok = true;
    info.candidates = {
        candidate("6", "CLIP Text Encode (Positive Prompt)",
                  "a lighthouse on a cliff at dusk, waves crashing, volumetric..."),
        candidate("7", "CLIP Text Encode (Negative Prompt)", "blurry, low quality, watermark, text"),
        candidate("60", "Video prompt", "the camera slowly pans to the left while the light turns on"),
        candidate("61", "Video negative", "static, jitter"),
        candidate("70", "Notes for <b>the</b> team", ""),
    };
    WorkflowStage image;
    image.positive = {target("6")};
    image.negative = {target("7")};
    WorkflowStage video;
    video.video = true;
    video.positive = {target("60")};
    video.negative = {target("61")};
    info.stages = {image, video};
    return info;
}

} // namespace

class TestPromptPickerGallery : public QObject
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
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<QString>("file");
        QTest::newRow("dark") << ThemeMode::Dark << QStringLiteral("prompt-picker-dark.png");
        QTest::newRow("light") << ThemeMode::Light << QStringLiteral("prompt-picker-light.png");
    }
    void grab()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(QString, file);
        Theme::apply(mode);
        PromptPickerDialog dialog(sample(), nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage image = dialog.grab().toImage();
        const QString path = QDir(GalleryOutput::folder()).filePath(file);
        QVERIFY2(image.save(path), qPrintable(path));
        qInfo().noquote() << "wrote" << path;

        // Nothing is cut: the lists lie inside the dialog and, unless the screen is too small for
        // the dialog (the offscreen screen is), show all their rows.
        const QList<QListWidget *> lists = dialog.findChildren<QListWidget *>();
        QCOMPARE(lists.size(), 4);
        const bool roomy = dialog.height() < dialog.screen()->availableGeometry().height() - 24;
        for (QListWidget *list : lists) {
            const QRect inDialog(list->mapTo(&dialog, QPoint()), list->size());
            QVERIFY(dialog.rect().contains(inDialog));
            const QRect last = list->visualItemRect(list->item(list->count() - 1));
            if (roomy)
                QVERIFY2(list->viewport()->rect().contains(last), qPrintable(list->item(list->count() - 1)->text()));
        }
    }
};

QV_TEST_MAIN(TestPromptPickerGallery)
#include "tst_PromptPickerGallery.moc"
