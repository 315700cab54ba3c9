/*
 * Runs the whole settings dialog modally and checks what Save, Cancel, the close cross and Esc
 * leave behind in the store and in Theme. exec() blocks, so a test first arms ModalAnswerer, which
 * acts once the dialog is on screen, and only then calls exec() and compares the results. The
 * dialog reads the store while it is being built, so stored values a test wants shown must be
 * written before that. Controls can be set either before exec() or from inside the armed callback.
 */
#include "support/ModalAnswerer.h"
#include "support/TestMain.h"

#include "app/SettingsAppearanceTab.h"
#include "app/SettingsColoursPage.h"
#include "app/SettingsDialog.h"
#include "app/SettingsGeneralTab.h"
#include "app/SettingsNotificationsTab.h"
#include "app/SettingsTestTools.h"
#include "app/TextList.h"
#include "app/UpdateChecker.h"
#include "comfy/ShareGuard.h"
#include "model/AppSettings.h"
#include "widgets/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace SettingsTestTools;

namespace {

// A snapshot of one mode's look as Theme holds it, taken before the dialog opens and compared
// after it closes. A setting missing here would not be noticed when Cancel fails to restore it, so
// a new one must be added to the fields, to theme() and to the comparison.
struct LookOf
{
    int gloss;
    int bgGlow;
    QColor glowA;
    QColor glowB;
    QColor base;
    QColor accent;

    static LookOf theme(ThemeMode m)
    {
        // The values are matched to the fields by position. Swapping two of the same type, such as
        // glowA and glowB, would still compile.
        return {Theme::gloss(m), Theme::bgGlow(m), Theme::bgGlowA(m), Theme::bgGlowB(m), Theme::baseColor(m),
                Theme::accentOverride(m)};
    }
    bool operator==(const LookOf &o) const
    {
        return gloss == o.gloss && bgGlow == o.bgGlow && glowA == o.glowA && glowB == o.glowB && base == o.base
               && accent == o.accent;
    }
};

// The folder the dialog shows when none is stored. It only builds the path and does not create
// anything on disk.
QString defaultWorkflows()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Quorvantel/Workflows");
}

} // namespace

class TestSettingsDialog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir root;
    ShareGuard share; // never started here

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(isolate(share, root.path()));
    }

    void init()
    {
        // Both the settings and the store-package flag outlive a single test. Clearing the flag
        // here keeps storePackageHidesTheUpdateCheck() from affecting the tests after it.
        resetAll();
        UpdateChecker::setStorePackage(false);
    }

    void shape()
    {
        SettingsDialog dialog(share, nullptr);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("cardTitle"))->text(), QStringLiteral("Settings"));
        QTabWidget *tabs = dialog.tabWidget();
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        QCOMPARE(titles, QStringList({QStringLiteral("General"), QStringLiteral("Appearance"),
                                      QStringLiteral("Notifications"), QStringLiteral("Share this PC"),
                                      QStringLiteral("About")}));
        // Without scroll buttons a tab bar cannot scroll to titles that do not fit, so the dialog
        // has to be wide enough for all five.
        QVERIFY(!tabs->tabBar()->usesScrollButtons());
        QCOMPARE(buttons(&dialog, QStringLiteral("Save")).value(0)->objectName(), QStringLiteral("primary"));
        QCOMPARE(dialog.generalTab()->languageBox()->count(), 16);
        // The first entry matters beyond its place in the list: storedChoicesOutsideTheLists()
        // shows that an unknown stored language falls back to index 0.
        QCOMPARE(dialog.generalTab()->languageBox()->itemData(0).toString(), QStringLiteral("en"));
    }

    // The rows fit a margin of 80 pixels in each direction, capped at 980 x 760: a 1000 x 700
    // screen gives 920 x 620, and 1060 x 840 is the smallest that gives the full size. The minimum
    // is 900 x 640 but may not exceed the size itself, so 920 x 620 has a minimum of 900 x 620 and
    // 720 x 520 cannot shrink at all.
    void fitsTheScreen_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("minimum");
        QTest::newRow("large screen") << QSize(1920, 1080) << QSize(980, 760) << QSize(900, 640);
        QTest::newRow("1000 x 700") << QSize(1000, 700) << QSize(920, 620) << QSize(900, 620);
        QTest::newRow("small screen") << QSize(800, 600) << QSize(720, 520) << QSize(720, 520);
        QTest::newRow("just enough") << QSize(1060, 840) << QSize(980, 760) << QSize(900, 640);
    }
    void fitsTheScreen()
    {
        QFETCH(QSize, available);
        QFETCH(QSize, size);
        QFETCH(QSize, minimum);
        // fitted() is called without a dialog and takes the available size as an argument, so the
        // result does not depend on the screen the test runs on.
        const SettingsDialog::Fit fit = SettingsDialog::fitted(available);
        QCOMPARE(fit.size, size);
        QCOMPARE(fit.minimum, minimum);
    }

    // Every value is written on every Save, in this order.
    void saveWritesInOrder()
    {
        SettingsDialog dialog(share, nullptr);
        QStringList keys;
        AppSettings::instance().setWriteObserver([&keys](const QString &key) { keys << key; });
        ModalAnswerer::clickWhenShown(QStringLiteral("Save"));
        const int result = dialog.exec();
        // The observer holds a reference to the local list, so it is removed before the first
        // check: a failing QCOMPARE returns at once, and a later write would then reach a
        // destroyed list.
        AppSettings::instance().setWriteObserver({});
        QCOMPARE(result, int(QDialog::Accepted));
        // The order is general, notifications, appearance, then the dark colours followed by the
        // light ones. Dark keys have no mode in their name, light keys sit under
        // "appearance/light/". A new setting needs its key here at the place where it is written.
        const QStringList expected = texts({
            "general/language", "general/startupTheme", "general/workflowsFolder", "general/comfyUrl",
            "general/autoConnect", "window/startFullScreen", "general/updateCheck", "notifications/enabled",
            "notifications/finished", "notifications/failed", "notifications/lost", "appearance/splash",
            "appearance/glow", "appearance/glowWidth", "appearance/glowDensity",
            "appearance/accent", "appearance/gloss", "appearance/bgGlow", "appearance/glowA", "appearance/glowB",
            "appearance/baseColor",
            "appearance/light/accent", "appearance/light/gloss", "appearance/light/bgGlow", "appearance/light/glowA",
            "appearance/light/glowB", "appearance/light/baseColor"});
        QCOMPARE(keys, expected);
        // Untouched, the stored values are the shown defaults.
        QCOMPARE(raw().value(QStringLiteral("appearance/baseColor")).toString(), QStringLiteral("#0d0d0e"));
        QCOMPARE(raw().value(QStringLiteral("appearance/light/accent")).toString(), QString());
        QCOMPARE(raw().value(QStringLiteral("general/comfyUrl")).toString(), QStringLiteral("http://127.0.0.1:8188"));
    }

    void languageChanged_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("changed");
        QTest::newRow("same language") << "en" << false;
        QTest::newRow("German") << "de" << true;
    }
    void languageChanged()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, changed);
        SettingsDialog dialog(share, nullptr);
        QCOMPARE(dialog.languageChanged(), false);
        QComboBox *box = dialog.generalTab()->languageBox();
        // Chosen by data and not by row, so the test does not depend on the order of the
        // languages.
        box->setCurrentIndex(box->findData(chosen));
        ModalAnswerer::clickWhenShown(QStringLiteral("Save"));
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        // The flag is false before exec() and gets its answer with Save: choosing "en" again
        // leaves it false, "de" makes it true.
        QCOMPARE(dialog.languageChanged(), changed);
        QCOMPARE(AppSettings::instance().language(), chosen);
        // The running interface keeps its language.
        QCOMPARE(tr("Settings"), QStringLiteral("Settings"));
    }

    void cancelWritesNothing()
    {
        SettingsDialog dialog(share, nullptr);
        dialog.generalTab()->languageBox()->setCurrentIndex(3);
        dialog.generalTab()->comfyUrlEdit()->setText(QStringLiteral("http://10.0.0.5:8188"));
        // The controls are already changed when the recording starts. An empty list at the end
        // shows that closing with Cancel does not write even the edited values.
        QStringList keys;
        AppSettings::instance().setWriteObserver([&keys](const QString &key) { keys << key; });
        ModalAnswerer::clickWhenShown(QStringLiteral("Cancel"));
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        AppSettings::instance().setWriteObserver({});
        QCOMPARE(keys, QStringList());
        QCOMPARE(dialog.languageChanged(), false);
    }

    void storedChoicesOutsideTheLists()
    {
        // Written with raw() because the values are deliberately not ones the lists offer. The
        // match is exact, so "DE" does not find the "de" entry and "Light" does not find the light
        // one; the boxes show "en" and "dark", and Save then replaces the stored texts with those.
        raw().setValue(QStringLiteral("general/language"), QStringLiteral("DE"));
        raw().setValue(QStringLiteral("general/startupTheme"), QStringLiteral("Light"));
        SettingsDialog dialog(share, nullptr);
        QCOMPARE(dialog.generalTab()->languageBox()->currentIndex(), 0);
        QCOMPARE(dialog.generalTab()->startupThemeBox()->currentData().toString(), QStringLiteral("dark"));
        ModalAnswerer::clickWhenShown(QStringLiteral("Save"));
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(AppSettings::instance().language(), QStringLiteral("en"));
        QCOMPARE(AppSettings::instance().startupTheme(), QStringLiteral("dark"));
        // "DE" differed from the first language, so the language counts as changed.
        QVERIFY(dialog.languageChanged());
    }

    // A blank folder is stored as an empty text, not as the default path, and the next dialog
    // shows the default in its place. In the last row the blanks and the tab around "/data/flows"
    // are cut off before it is stored.
    void textsAreTrimmed_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shownNextTime");
        QTest::newRow("blanks only") << "   " << "" << defaultWorkflows();
        QTest::newRow("empty") << "" << "" << defaultWorkflows();
        QTest::newRow("folder with blanks") << "  /data/flows \t" << "/data/flows" << "/data/flows";
    }
    void textsAreTrimmed()
    {
        QFETCH(QString, folder);
        QFETCH(QString, stored);
        QFETCH(QString, shownNextTime);
        {
            // The inner block destroys the first dialog before the second is built, so what the
            // second one shows can only come from the store.
            SettingsDialog dialog(share, nullptr);
            QCOMPARE(dialog.generalTab()->workflowsFolderEdit()->text(), defaultWorkflows());
            dialog.generalTab()->workflowsFolderEdit()->setText(folder);
            dialog.generalTab()->comfyUrlEdit()->setText(QStringLiteral("  "));
            ModalAnswerer::clickWhenShown(QStringLiteral("Save"));
            QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        }
        // Read with raw() to see the empty text itself and not a default that might stand in for
        // it.
        QCOMPARE(raw().value(QStringLiteral("general/workflowsFolder")).toString(), stored);
        QCOMPARE(raw().value(QStringLiteral("general/comfyUrl")).toString(), QString());
        SettingsDialog again(share, nullptr);
        QCOMPARE(again.generalTab()->workflowsFolderEdit()->text(), shownNextTime);
    }

    void notificationsFollowTheMasterSwitch()
    {
        // One lower switch starts off, so the test can tell kept values from values that were all
        // set alike.
        raw().setValue(QStringLiteral("notifications/failed"), false);
        SettingsDialog dialog(share, nullptr);
        SettingsNotificationsTab *tab = dialog.notificationsTab();
        const QList<QCheckBox *> lower = {tab->notifyFinishedBox(), tab->notifyFailedBox(), tab->notifyLostBox()};
        for (QCheckBox *box : lower)
            QVERIFY(box->isEnabled());
        // The states are collected in the callback and compared after exec(). A failing check
        // inside the lambda would return from the lambda only, Save would not be clicked and
        // exec() would keep waiting.
        QList<bool> enabledAfterClick;
        ModalAnswerer::whenShown([&](QWidget *m) {
            dialog.tabWidget()->setCurrentWidget(tab);
            // The click is aimed at the left edge, where the check mark is. The middle of a box
            // wider than its text may lie outside the area that reacts.
            QTest::mouseClick(tab->notifyBox(), Qt::LeftButton, {}, QPoint(8, tab->notifyBox()->height() / 2));
            for (QCheckBox *box : lower)
                enabledAfterClick << box->isEnabled();
            ModalAnswerer::click(m, QStringLiteral("Save"));
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(enabledAfterClick, QList<bool>({false, false, false}));
        QVERIFY(!tab->notifyBox()->isChecked());
        // Greyed out is not the same as off: the lower boxes keep their own marks and are saved
        // with them, so they are back as they were when the master switch goes on again.
        QCOMPARE(tab->notifyFinishedBox()->isChecked(), true);
        QCOMPARE(tab->notifyFailedBox()->isChecked(), false);
        QCOMPARE(AppSettings::instance().notificationsEnabled(), false);
        QCOMPARE(AppSettings::instance().notifyFinished(), true);
        QCOMPARE(AppSettings::instance().notifyFailed(), false);
        QCOMPARE(AppSettings::instance().notifyLost(), true);
    }

    void storePackageHidesTheUpdateCheck()
    {
        UpdateChecker::setStorePackage(true);
        SettingsDialog dialog(share, nullptr);
        QCheckBox *box = dialog.generalTab()->updateCheckBox();
        ModalAnswerer::clickWhenShown(QStringLiteral("Save"));
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        // isHidden() tells whether the box itself was hidden. isVisible() would prove nothing
        // here, as it is false for every child once the dialog has closed.
        QVERIFY(box->isHidden());
        QVERIFY(!box->isChecked());
        // Save writes the hidden box like the others, so the stored setting becomes false as well.
        QCOMPARE(AppSettings::instance().updateCheck(), false);
    }

    void openAndCancelLeavesThemeUntouched_data()
    {
        QTest::addColumn<int>("how"); // 0 Cancel, 1 close cross, 2 Esc
        QTest::newRow("Cancel") << 0;
        QTest::newRow("close cross") << 1;
        QTest::newRow("Esc") << 2;
    }
    void openAndCancelLeavesThemeUntouched()
    {
        QFETCH(int, how);
        Theme::setGloss(ThemeMode::Dark, 33);
        const QString sentinel = QStringLiteral("QLabel { color: #010203; }");
        // A style sheet that no theme builds. Applying any theme would replace it, so finding it
        // unchanged afterwards shows that neither opening nor closing the dialog applied one.
        qApp->setStyleSheet(sentinel);
        SettingsDialog dialog(share, nullptr);
        // The interface theme choice alone applies nothing.
        dialog.appearanceTab()->themeBox()->setCurrentIndex(1);
        ModalAnswerer::whenShown([how](QWidget *m) {
            if (how == 0)
                ModalAnswerer::click(m, QStringLiteral("Cancel"));
            else if (how == 1)
                ModalAnswerer::clickClose(m);
            else
                ModalAnswerer::pressEscape(m);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(qApp->styleSheet(), sentinel);
        QCOMPARE(Theme::current(), ThemeMode::Dark);
        QCOMPARE(Theme::gloss(ThemeMode::Dark), 33);
    }

    // Qt Test looks for a data function named after the test, so this one is needed even though it
    // only passes on the rows of the other.
    void cancelRestoresThePreviewedLook_data() { openAndCancelLeavesThemeUntouched_data(); }
    void cancelRestoresThePreviewedLook()
    {
        QFETCH(int, how);
        // The look is changed in Theme before the dialog is built, because Cancel has to bring
        // back what was in use at that moment and not the built-in look. The light glow gets an
        // invalid second colour, so an unset value has to survive the round trip as well.
        Theme::setBaseColor(ThemeMode::Dark, QColor(QStringLiteral("#101820")));
        Theme::setBgGlowColors(ThemeMode::Light, QColor(QStringLiteral("#445566")), QColor());
        Theme::apply(ThemeMode::Dark);
        const LookOf dark = LookOf::theme(ThemeMode::Dark);
        const LookOf light = LookOf::theme(ThemeMode::Light);
        SettingsDialog dialog(share, nullptr);
        SettingsAppearanceTab *tab = dialog.appearanceTab();
        ModalAnswerer::whenShown([how, tab](QWidget *m) {
            // Edits on both pages; the light one switches the application to light for now.
            tab->colours(0)->glossSlider()->setValue(91);
            tab->colours(0)->chooseStyle(5);
            tab->colours(1)->bgGlowSlider()->setValue(77);
            if (how == 0)
                ModalAnswerer::click(m, QStringLiteral("Cancel"));
            else if (how == 1)
                ModalAnswerer::clickClose(m);
            else
                ModalAnswerer::pressEscape(m);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(LookOf::theme(ThemeMode::Dark) == dark);
        QVERIFY(LookOf::theme(ThemeMode::Light) == light);
        // The light edit came last and had switched the application to light. Restoring the
        // colours is therefore not enough: the mode and the style sheet must go back to dark too.
        QCOMPARE(Theme::current(), ThemeMode::Dark);
        QCOMPARE(qApp->styleSheet(), Theme::buildStyleSheet(Theme::tokens(ThemeMode::Dark)));
        QCOMPARE(raw().contains(QStringLiteral("appearance/gloss")), false);
    }

    void saveKeepsThePreviewAndAppliesTheChosenTheme()
    {
        SettingsDialog dialog(share, nullptr);
        SettingsAppearanceTab *tab = dialog.appearanceTab();
        tab->colours(0)->glossSlider()->setValue(12);
        QVERIFY(tab->coloursPreviewed());
        // Colours and mode are separate choices: gloss 12 was set on the dark page, yet Save
        // applies light. The dark value must still be kept in Theme and stored, although it is not
        // on screen.
        tab->themeBox()->setCurrentIndex(1);
        ModalAnswerer::clickWhenShown(QStringLiteral("Save"));
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(!tab->coloursPreviewed());
        QCOMPARE(Theme::current(), ThemeMode::Light);
        QCOMPARE(Theme::gloss(ThemeMode::Dark), 12);
        QCOMPARE(AppSettings::instance().gloss(0), 12);
        // The interface theme is not stored: the next start uses the start-up mode.
        QCOMPARE(AppSettings::instance().startupTheme(), QStringLiteral("dark"));
    }
};

QV_TEST_MAIN(TestSettingsDialog)
#include "tst_SettingsDialog.moc"
