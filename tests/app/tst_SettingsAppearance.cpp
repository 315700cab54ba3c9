/*
 * Works the appearance tab's controls and reads the outcome in up to three places: the page's own
 * look(), the process-wide Theme and the stored settings. init() resets the settings and opens a
 * new dialog, the tests edit the dark page (index 0) or the light page (index 1), and cleanup()
 * deletes the dialog. Colour and slider edits reach Theme at once as a preview, while the store
 * has to wait for Save. Theme outlives the dialog, so a test must not count on values an earlier
 * test left there.
 */
#include "support/TestMain.h"

#include "app/SettingsAppearanceTab.h"
#include "app/SettingsColoursPage.h"
#include "app/SettingsDialog.h"
#include "app/SettingsTestTools.h"
#include "comfy/ShareGuard.h"
#include "model/AppSettings.h"
#include "widgets/GlowOverlay.h"
#include "widgets/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace SettingsTestTools;

namespace {

// QColor equality compares the colour spec as well as the components. This makes an RGB colour, so
// it suits looks that hold RGB too; derived colours are compared by name() instead.
QColor c(const char *name)
{
    return QColor(QLatin1String(name));
}

} // namespace

// The appearance tab inside a real dialog, driven through its buttons; the colour arithmetic
// itself is tested without widgets in tst_ColourStyles.
class TestSettingsAppearance : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir root;
    ShareGuard share;
    // tab is borrowed from dialog and is good only until that dialog is deleted, so open() sets
    // both together.
    SettingsDialog *dialog = nullptr;
    SettingsAppearanceTab *tab = nullptr;

    // Waits until the window is exposed, so that mouse clicks meet widgets that are laid out. A
    // failed QVERIFY returns from this helper alone, not from its caller.
    void open()
    {
        dialog = new SettingsDialog(share, nullptr);
        tab = dialog->appearanceTab();
        dialog->tabWidget()->setCurrentWidget(tab);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
    }
    void showMode(int mode)
    {
        tab->modeTabs()->setCurrentIndex(mode);
    }
    // The null check comes first because swatch() and buttons() results are passed in directly; a
    // null button then ends as a failed test, not a crash.
    void click(QAbstractButton *button)
    {
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(isolate(share, root.path()));
    }

    void init()
    {
        // The reset has to come before open(), because the dialog fills its controls from the
        // stored settings while it is being built.
        resetAll();
        open();
    }
    void cleanup()
    {
        delete dialog;
        dialog = nullptr;
    }

    // A style is known by its item data, not by its row: "Warm graphite" carries 26 wherever it
    // stands in the list, and the first entry carries -1, which stands for no style.
    void warmGraphite()
    {
        SettingsColoursPage *dark = tab->colours(0);
        QComboBox *styles = dark->styleBox();
        QVERIFY(styles);
        QVERIFY(!tab->colours(1)->styleBox()); // the light page has none
        QCOMPARE(styles->count(), 44);
        QCOMPARE(styles->itemData(0).toInt(), -1);
        const int index = styles->findText(QStringLiteral("Warm graphite"));
        QCOMPARE(styles->itemData(index).toInt(), 26);

        // The first entry does nothing.
        Q_EMIT styles->activated(0);
        QVERIFY(!tab->coloursPreviewed());

        styles->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which QComboBox keeps for a choice made by
        // the user, so the test emits it by hand.
        Q_EMIT styles->activated(index);
        const ColourStyles::ModeLook look = dark->look();
        QVERIFY(!look.base.isValid());
        QVERIFY(!look.accent.isValid());
        QVERIFY(!look.glowA.isValid());
        QVERIFY(!look.glowB.isValid());
        QCOMPARE(dark->glossSlider()->value(), 60);
        QCOMPARE(dark->bgGlowSlider()->value(), 0);
        // With both glow colours unset the chip still needs something to paint: its gradient has
        // the same colour at all three stops and so looks flat.
        QVERIFY(dark->glowChip()->styleSheet().contains(QStringLiteral("stop:0 #12100f, stop:0.5 #12100f, stop:1 #12100f")));
        QCOMPARE(styles->currentText(), QStringLiteral("Warm graphite"));
        // Previewed at once.
        QVERIFY(tab->coloursPreviewed());
        QCOMPARE(Theme::gloss(ThemeMode::Dark), 60);
        QCOMPARE(Theme::bgGlow(ThemeMode::Dark), 0);
        QVERIFY(!Theme::baseColor(ThemeMode::Dark).isValid());
    }

    // Picking a swatch lifts a weak background glow but respects a stronger one: 20 becomes 65,
    // while 45 is kept.
    void silverSwatchOnTheDarkPage_data()
    {
        QTest::addColumn<int>("bgGlowBefore");
        QTest::addColumn<int>("bgGlowAfter");
        QTest::newRow("glow 20 is raised") << 20 << 65;
        QTest::newRow("glow 45 stays") << 45 << 45;
    }
    void silverSwatchOnTheDarkPage()
    {
        QFETCH(int, bgGlowBefore);
        QFETCH(int, bgGlowAfter);
        SettingsColoursPage *dark = tab->colours(0);
        showMode(0);
        dark->bgGlowSlider()->setValue(bgGlowBefore);
        QAbstractButton *silver = swatch(dark, QStringLiteral("#c3cad6"));
        QVERIFY(silver);
        QCOMPARE(silver->toolTip(), QStringLiteral("Silver to black"));
        click(silver);
        QCOMPARE(dark->look().glowA, c("#c3cad6"));
        // The second glow colour and the base are derived from the clicked one. They are compared
        // by name, so the spec they are held in does not matter.
        QCOMPARE(dark->look().glowB.name(), QStringLiteral("#4d5055"));
        QCOMPARE(dark->look().base.name(), QStringLiteral("#0d0d0e"));
        QCOMPARE(dark->bgGlowSlider()->value(), bgGlowAfter);
        QCOMPARE(Theme::bgGlowA(ThemeMode::Dark), c("#c3cad6"));
        QCOMPARE(Theme::bgGlow(ThemeMode::Dark), bgGlowAfter);
        QCOMPARE(Theme::current(), ThemeMode::Dark);
    }

    void swatchOnTheLightPage()
    {
        SettingsColoursPage *light = tab->colours(1);
        showMode(1);
        click(swatch(light, QStringLiteral("#22c55e")));
        const QColor b = light->look().glowB;
        const QColor base = light->look().base;
        // #22c55e has hue 142. Both derived colours keep that hue and differ in saturation and
        // value: 126 and 245 for the second glow colour, 31 and 236 for the much paler base.
        QCOMPARE(b.name(), QColor::fromHsv(142, 126, 245).name());
        QCOMPARE(base.name(), QColor::fromHsv(142, 31, 236).name());
        QCOMPARE(light->bgGlowSlider()->value(), 65);
        // Editing the light page shows the light look everywhere until Save or Cancel.
        QCOMPARE(Theme::current(), ThemeMode::Light);
        QCOMPARE(tab->themeBox()->currentData().toString(), QStringLiteral("light"));
    }

    void glowDefaultOnTheDarkPage()
    {
        SettingsColoursPage *dark = tab->colours(0);
        showMode(0);
        click(swatch(dark, QStringLiteral("#ff6b35"))); // an accent first: Default leaves it alone
        click(swatch(dark, QStringLiteral("#e11d2e")));
        dark->glossSlider()->setValue(90);
        const QList<QAbstractButton *> defaults = buttons(dark, QStringLiteral("Default"));
        QCOMPARE(defaults.size(), 2); // glow, accent
        click(defaults.first());
        const ColourStyles::ModeLook look = dark->look();
        QCOMPARE(look.glowA, c("#c3cad6"));
        // One step of red away from the #4d5055 that the silver swatch derives, so Default is not
        // the same as a click on that swatch.
        QCOMPARE(look.glowB, c("#4e5055"));
        QCOMPARE(look.base, c("#0d0d0e"));
        QCOMPARE(dark->glossSlider()->value(), 50);
        QCOMPARE(dark->bgGlowSlider()->value(), 65);
        QCOMPARE(look.accent, c("#ff6b35"));
        QCOMPARE(Theme::gloss(ThemeMode::Dark), 50);
    }

    void accentDefaultStoresEmpty()
    {
        AppSettings::instance().setAccentColor(1, QStringLiteral("#3b82f6"));
        // init() has already opened a dialog with the old accent. Only a new one picks up the
        // value just stored.
        delete dialog;
        open();
        SettingsColoursPage *light = tab->colours(1);
        QCOMPARE(light->look().accent, c("#3b82f6"));
        QVERIFY(light->accentChip()->styleSheet().contains(QStringLiteral("#3b82f6")));
        showMode(1);
        click(buttons(light, QStringLiteral("Default")).last());
        QVERIFY(!light->look().accent.isValid());
        // The chip shows the built-in light accent that now applies.
        QCOMPARE(light->accentChip()->styleSheet(), QStringLiteral("QFrame { background:#e8601f; border-radius:8px; }"));
        click(buttons(dialog, QStringLiteral("Save")).value(0));
        // An unset accent is stored as an empty text and not as the #e8601f on the chip, so the
        // built-in colour is not frozen into the settings.
        QCOMPARE(raw().value(QStringLiteral("appearance/light/accent")).toString(), QString());
        QVERIFY(!Theme::accentOverride(ThemeMode::Light).isValid());
    }

    void lightGlossWhileDark()
    {
        QCOMPARE(Theme::current(), ThemeMode::Dark);
        QCOMPARE(tab->themeBox()->currentData().toString(), QStringLiteral("dark"));
        // The light page is not in front here. Moving its slider alone must bring its tab forward,
        // switch the theme box and apply the light look.
        tab->colours(1)->glossSlider()->setValue(20);
        QCOMPARE(Theme::current(), ThemeMode::Light);
        QCOMPARE(Theme::gloss(ThemeMode::Light), 20);
        QCOMPARE(tab->themeBox()->currentData().toString(), QStringLiteral("light"));
        QCOMPARE(tab->modeTabs()->currentIndex(), 1);
        QCOMPARE(qApp->styleSheet(), Theme::buildStyleSheet(Theme::tokens(ThemeMode::Light)));
    }

    void themeChoiceShowsItsColours()
    {
        tab->themeBox()->setCurrentIndex(1);
        QCOMPARE(tab->modeTabs()->currentIndex(), 1);
        QCOMPARE(Theme::current(), ThemeMode::Dark); // nothing applied yet
        QVERIFY(!tab->coloursPreviewed());
    }

    void glowSwitch()
    {
        QVERIFY(tab->glowBox()->isChecked());
        QVERIFY(tab->glowWidthSlider()->isEnabled());
        tab->glowBox()->setChecked(false);
        QVERIFY(!tab->glowWidthSlider()->isEnabled());
        QVERIFY(!tab->glowDensitySlider()->isEnabled());
        // A disabled slider still accepts a value from code. The overlay made below is not
        // previewing yet, so this 120 shows up only when the switch goes on again.
        tab->glowWidthSlider()->setValue(120);

        // An overlay on a shown window shows what a preview asks for.
        QWidget host;
        host.resize(200, 120);
        auto *overlay = new GlowOverlay(&host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(!overlay->isPreviewing());
        tab->glowBox()->setChecked(true);
        QVERIFY(tab->glowWidthSlider()->isEnabled());
        QVERIFY(overlay->isPreviewing());
        QCOMPARE(overlay->shownWidth(), 120);
        QCOMPARE(overlay->shownDensity(), tab->glowDensitySlider()->value());
        // The glow settings reach the store only on Save, and they are no colour preview.
        QCOMPARE(raw().contains(QStringLiteral("appearance/glowWidth")), false);
        QCOMPARE(tab->coloursPreviewed(), false);
    }
};

// The Q_OBJECT class lives in a .cpp file, so its moc output must be included below; without it
// the meta-object code is missing at link time.
QV_TEST_MAIN(TestSettingsAppearance)
#include "tst_SettingsAppearance.moc"
