// Pictures of the settings dialog: every tab in both looks, and the appearance tab with three
// ready-made styles chosen.
//   QV_GALLERY_DIR=/some/folder ctest -R tst_SettingsGallery
// Without QV_GALLERY_DIR the pictures go to the test's temporary folder and are removed at exit.
// For full-size pictures run it under Xvfb with a large screen (the dialog fits itself to the
// screen): xvfb-run -a -s "-screen 0 1600x1000x24" with QT_QPA_PLATFORM=xcb.
#include "support/FakeComfyUi.h"
#include "support/GalleryOutput.h"
#include "support/TestMain.h"

#include "app/SettingsAppearanceTab.h"
#include "app/SettingsColoursPage.h"
#include "app/SettingsDialog.h"
#include "comfy/ShareGuard.h"
#include "widgets/Theme.h"
#include "widgets/ThemeSettings.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTabWidget>

Q_DECLARE_METATYPE(ThemeMode)

namespace {

bool save(QWidget *widget, const QString &file)
{
    return GalleryOutput::saveWidget(widget, file);
}

} // namespace

class TestSettingsGallery : public QObject
{
    Q_OBJECT

private:
    ShareGuard share;
    FakeComfyUi comfy; // the ComfyUI the share tab finds, in place of the ports of this PC

    // The finder reads the listening ports from a socket table with the fake ComfyUI alone.
    bool pointFinderAtFake()
    {
        const QString root = TestEnvironment::root() + QStringLiteral("/system");
        if (!QDir().mkpath(root + QStringLiteral("/proc/net")))
            return false;
        QFile table(root + QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::WriteOnly))
            return false;
        table.write("  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
                    "   0: 0100007F:"
                    + QByteArray::number(comfy.port(), 16).toUpper().rightJustified(4, '0')
                    + " 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1 0 100 0 0 10 0\n");
        share.finder()->setSystemRoot(root);
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QSettings settings(QStringLiteral("Quorvantel"), QStringLiteral("Quorvantel"));
        settings.setValue(QStringLiteral("share/port"), 0);
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        ThemeSettings::load();
        share.setListenAddress(QHostAddress(QHostAddress::LocalHost));
        QVERIFY(pointFinderAtFake());
        QVERIFY(QDir().mkpath(GalleryOutput::folder()));
    }

    void tabs_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<bool>("sharing");
        QTest::newRow("dark") << ThemeMode::Dark << false;
        QTest::newRow("light") << ThemeMode::Light << false;
        QTest::newRow("dark, sharing on") << ThemeMode::Dark << true;
        QTest::newRow("light, sharing on") << ThemeMode::Light << true;
    }
    void tabs()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(bool, sharing);
        QSettings(QStringLiteral("Quorvantel"), QStringLiteral("Quorvantel"))
            .setValue(QStringLiteral("share/enabled"), sharing);
        if (sharing) {
            QVERIFY(share.start());
            QVERIFY(QTest::qWaitFor([this] { return share.comfyPort() != 0; }, 10000));
        } else {
            share.stop();
        }
        Theme::apply(mode);
        SettingsDialog dialog(share, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(50); // the first layout pass of the labels
        const QString look = Theme::toString(mode);
        const QStringList names = {QStringLiteral("general"), QStringLiteral("appearance"),
                                   QStringLiteral("notifications"), QStringLiteral("share"), QStringLiteral("about")};
        for (int i = 0; i < dialog.tabWidget()->count(); ++i) {
            if (sharing && names.at(i) != QLatin1String("share"))
                continue;
            dialog.tabWidget()->setCurrentIndex(i);
            QCoreApplication::processEvents();
            const QString suffix = sharing ? QStringLiteral("-on") : QString();
            QVERIFY(save(&dialog, QStringLiteral("settings-%1-%2%3.png").arg(look, names.at(i), suffix)));
        }
        if (!sharing) {
            // The whole appearance page, also what lies below the scroll area's edge.
            dialog.tabWidget()->setCurrentIndex(1);
            QVERIFY(
                save(dialog.appearanceTab()->widget(), QStringLiteral("settings-%1-appearance-page.png").arg(look)));
        }
        dialog.reject();
        share.stop();
    }

    void readyMadeStyles_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("crimson silk") << 4;
        QTest::newRow("deep ocean") << 8;
        QTest::newRow("warm graphite") << 26;
    }
    void readyMadeStyles()
    {
        QFETCH(int, style);
        Theme::apply(ThemeMode::Dark);
        SettingsDialog dialog(share, nullptr);
        dialog.tabWidget()->setCurrentIndex(1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QComboBox *styles = dialog.appearanceTab()->colours(0)->styleBox();
        styles->setCurrentIndex(styles->findData(style));
        Q_EMIT styles->activated(styles->currentIndex());
        QCoreApplication::processEvents();
        QVERIFY(save(&dialog, QStringLiteral("settings-style-%1.png").arg(style)));
        dialog.reject(); // puts the look back
    }
};

QV_TEST_MAIN(TestSettingsGallery)
#include "tst_SettingsGallery.moc"
