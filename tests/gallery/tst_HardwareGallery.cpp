// The hardware card, open beside its button, in both looks:
//   QV_GALLERY_DIR=/some/folder ctest -R tst_HardwareGallery
#include "support/GalleryOutput.h"
#include "support/TestMain.h"
#include "widgets/HardwarePanel.h"
#include "widgets/Theme.h"
#include "widgets/ThemeSettings.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

// Opens a HardwarePanel that reads a folder of test data in place of the real machine, so the
// picture does not depend on the PC running the test. The sources are set before the panel is
// toggled open; the test then waits for its full height and its content, checks that the row names
// fit and saves the whole window.
Q_DECLARE_METATYPE(ThemeMode)

namespace { } // namespace

class TestHardwareGallery : public QObject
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
        QTest::addColumn<QString>("tree");
        QTest::newRow("dark-amd") << ThemeMode::Dark << QStringLiteral("amd");
        QTest::newRow("light-amd") << ThemeMode::Light << QStringLiteral("amd");
        // The tree without a GPU is grabbed in the dark look only.
        QTest::newRow("dark-no-gpu") << ThemeMode::Dark << QStringLiteral("no-gpu");
    }
    void grab()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(QString, tree);
        Theme::apply(mode);
        QWidget top;
        top.setObjectName(QStringLiteral("central"));
        top.resize(520, 340);
        auto *panel = new HardwarePanel(&top);
        HardwareMonitor::Sources sources;
        sources.root = QStringLiteral(QV_TEST_DATA_DIR "/hardware/") + tree;
        sources.nvmlLibrary = QString();
        panel->setSources(sources);
        auto *button = new QPushButton(QStringLiteral("HW"), &top);
        // Leaves 290 pixels above the button, more than the 250 of the open panel.
        button->setGeometry(20, 290, 100, 30);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        panel->toggle(button);
        QVERIFY(QTest::qWaitFor([panel] { return panel->geometry().height() == 250; }));
        // Full height alone is not enough: the content is waited for separately, as the row labels
        // are measured next.
        QVERIFY(QTest::qWaitFor([panel] { return !panel->contentWidget()->isHidden(); }));
        // Every row name shows whole.
        for (int i = 0; i < 5; ++i) {
            const QLabel *name = panel->row(i).label;
            // A wrapping name is measured by height, another by width: a name that wraps to two
            // lines of 16 pixels needs a height of 32, while one of 80 pixels on a single line
            // needs a width of 80.
            const int needed = name->wordWrap() ? name->heightForWidth(name->width()) : name->sizeHint().width();
            QVERIFY2(name->wordWrap() ? name->height() >= needed : name->width() >= needed, qPrintable(name->text()));
        }
        // The row's tag gives each picture its own name, such as hardware-dark-amd.png.
        const QString path =
            QDir(GalleryOutput::folder())
                .filePath(QStringLiteral("hardware-%1.png").arg(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY2(top.grab().save(path), qPrintable(path));
        qInfo().noquote() << "wrote" << path;
    }
};

QV_TEST_MAIN(TestHardwareGallery)
#include "tst_HardwareGallery.moc"
