/*
 * Builds the appearance form and lets colour edits be tried on the running application before they
 * are stored. Edits arrive from the two colour pages through their edited signal; once
 * beginLivePreview() has taken the snapshot, previewColours() pushes both pages to Theme and
 * applies the edited mode. Two endings follow: save() stores the values and clears previewed,
 * while cancel() writes the snapshot back if previewed is set. Index 0 stands for dark and 1 for
 * light in the combo box, the tabs, the pages and the snapshots alike, so their orders must agree.
 */
#include "app/SettingsAppearanceTab.h"

#include "app/SettingsColoursPage.h"
#include "model/AppSettings.h"
#include "widgets/GlowOverlay.h"
#include "widgets/LayoutFix.h"
#include "widgets/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The row and its label have no parent yet; they get one when the caller adds the row to the
// page's layout. The minimum label width lines up the sliders of rows with short titles.
QHBoxLayout *labelledSlider(const QString &title, QSlider *slider)
{
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(title);
    label->setMinimumWidth(90);
    row->addWidget(label);
    row->addWidget(slider, 1);
    return row;
}

// Index 1 gives Light; 0 and anything else, such as the -1 of an empty combo box, give Dark.
ThemeMode modeOf(int index)
{
    return index == 1 ? ThemeMode::Light : ThemeMode::Dark;
}

} // namespace

SettingsAppearanceTab::SettingsAppearanceTab(QWidget *parent)
    : QScrollArea(parent)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("appearancePage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);

    auto *form = new QFormLayout;
    theme = new QComboBox(page);
    theme->addItem(QCoreApplication::translate("SettingsDialog", "Dark"), QStringLiteral("dark"));
    theme->addItem(QCoreApplication::translate("SettingsDialog", "Light"), QStringLiteral("light"));
    form->addRow(QCoreApplication::translate("SettingsDialog", "Interface theme"), theme);
    layout->addLayout(form);

    modes = new QTabWidget(page);
    for (int mode = 0; mode < 2; ++mode) {
        pages[mode] = new SettingsColoursPage(mode, modes);
        connect(pages[mode], &SettingsColoursPage::edited, this, [this](int edited) {
            if (!livePreview)
                return;
            previewed = true;
            previewColours(edited);
        });
    }
    modes->addTab(pages[0], QCoreApplication::translate("SettingsDialog", "Dark mode colours"));
    modes->addTab(pages[1], QCoreApplication::translate("SettingsDialog", "Light mode colours"));
    layout->addWidget(modes);
    connect(modes, &QTabWidget::currentChanged, this, [this](int index) { LayoutFix::schedule(modes->widget(index)); });
    // Choosing a theme shows its colours; it applies nothing before Save.
    connect(theme, &QComboBox::currentIndexChanged, modes, &QTabWidget::setCurrentIndex);

    splash = new QCheckBox(QCoreApplication::translate(
        "SettingsDialog", "Show the loading screen when the app starts (click or press a key to skip it)"), page);
    glow = new QCheckBox(QCoreApplication::translate(
        "SettingsDialog", "Soft glow on the Progress card while a profile is generating (uses the accent colour)"), page);
    layout->addWidget(splash);
    layout->addWidget(glow);

    glowWidth = new QSlider(Qt::Horizontal, page);
    // Ranges come before load(), because QSlider clamps a value to the range it has at that time.
    glowWidth->setRange(AppSettings::kGlowWidthMin, AppSettings::kGlowWidthMax);
    glowDensity = new QSlider(Qt::Horizontal, page);
    glowDensity->setRange(AppSettings::kGlowDensityMin, AppSettings::kGlowDensityMax);
    layout->addLayout(labelledSlider(QCoreApplication::translate("SettingsDialog", "Glow width"), glowWidth));
    layout->addLayout(labelledSlider(QCoreApplication::translate("SettingsDialog", "Glow density"), glowDensity));

    auto *note = new QLabel(QCoreApplication::translate("SettingsDialog", "The choice is used after you click Save."), page);
    note->setObjectName(QStringLiteral("muted"));
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch();

    // Loaded before the glow signals are connected, so filling in the stored values shows no
    // preview.
    load();
    connect(glow, &QCheckBox::toggled, this, [this](bool on) { followGlowSwitch(on); });
    auto previewGlow = [this] { GlowOverlay::preview(glowWidth->value(), glowDensity->value()); };
    connect(glowWidth, &QSlider::valueChanged, this, previewGlow);
    connect(glowDensity, &QSlider::valueChanged, this, previewGlow);

    setWidget(page);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QWidget#appearancePage { background: transparent; }"));
}

SettingsColoursPage *SettingsAppearanceTab::colours(int mode) const
{
    return pages[mode == AppSettings::kLightMode ? 1 : 0];
}

void SettingsAppearanceTab::load()
{
    const AppSettings &s = AppSettings::instance();
    // The theme on show is selected, which can differ from the stored start-up mode.
    const int current = Theme::current() == ThemeMode::Light ? 1 : 0;
    {
        // With the combo box silent, its link to the tabs does not fire, so the tab is set by hand
        // below.
        const QSignalBlocker block(theme);
        theme->setCurrentIndex(current);
    }
    modes->setCurrentIndex(current);
    for (SettingsColoursPage *page : pages)
        page->load();
    // These blockers last to the end of the method; toggled is therefore not seen and
    // followGlowSwitch() is called directly.
    const QSignalBlocker blockGlow(glow);
    const QSignalBlocker blockWidth(glowWidth);
    const QSignalBlocker blockDensity(glowDensity);
    splash->setChecked(s.splashEnabled());
    glow->setChecked(s.glowEnabled());
    glowWidth->setValue(s.glowWidth());
    glowDensity->setValue(s.glowDensity());
    followGlowSwitch(false);
}

// load() passes false to set the sliders' state without showing the glow.
void SettingsAppearanceTab::followGlowSwitch(bool preview)
{
    glowWidth->setEnabled(glow->isChecked());
    glowDensity->setEnabled(glow->isChecked());
    if (preview)
        GlowOverlay::preview(glowWidth->value(), glowDensity->value());
}

void SettingsAppearanceTab::save()
{
    AppSettings &s = AppSettings::instance();
    s.setSplashEnabled(splash->isChecked());
    s.setGlowEnabled(glow->isChecked());
    s.setGlowWidth(glowWidth->value());
    s.setGlowDensity(glowDensity->value());
    // Both modes are stored and pushed first, so the one Theme::apply() at the end works with the
    // new values.
    for (SettingsColoursPage *page : pages) {
        page->save();
        page->pushToTheme();
    }
    // A cancel() coming straight after the save must not bring the old colours back.
    previewed = false;
    // The chosen theme shows now; the next start still uses the stored start-up mode.
    Theme::apply(Theme::fromString(theme->currentData().toString()));
}

void SettingsAppearanceTab::beginLivePreview()
{
    // cancel() returns to this mode, whichever mode the previews applied meanwhile.
    startMode = Theme::current() == ThemeMode::Light ? 1 : 0;
    for (int i = 0; i < 2; ++i) {
        const ThemeMode m = modeOf(i);
        saved[i] = {Theme::gloss(m), Theme::bgGlow(m), Theme::bgGlowA(m), Theme::bgGlowB(m), Theme::baseColor(m),
                    Theme::accentOverride(m)};
    }
    livePreview = true;
}

void SettingsAppearanceTab::cancel()
{
    if (!previewed)
        return;
    // Both modes go back, since each preview pushed both pages.
    for (int i = 0; i < 2; ++i) {
        const ThemeMode m = modeOf(i);
        Theme::setGloss(m, saved[i].gloss);
        Theme::setBgGlow(m, saved[i].bgGlow);
        Theme::setBgGlowColors(m, saved[i].glowA, saved[i].glowB);
        Theme::setBaseColor(m, saved[i].base);
        Theme::setAccentOverride(m, saved[i].accent);
    }
    previewed = false;
    Theme::apply(modeOf(startMode));
}

void SettingsAppearanceTab::previewColours(int mode)
{
    for (SettingsColoursPage *page : pages)
        page->pushToTheme();
    const int index = mode == AppSettings::kLightMode ? 1 : 0;
    // Moving the combo box also turns to the matching tab through the signal connected in the
    // constructor; editing the light page gives index 1 and applies Light.
    theme->setCurrentIndex(index);
    Theme::apply(modeOf(index));
}
