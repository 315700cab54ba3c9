/*
 * Edits the colours, glow and gloss of one mode and keeps the edit apart from both the settings
 * and Theme until the owner asks. The four colours are held in fields, while gloss and background
 * glow live in their sliders; look() gathers the six values and setLook() spreads them out again.
 * Buttons and the style list lead to a choose or restore method, which changes the look and emits
 * edited once; the owner may then call pushToTheme() to show it, and save() to store it. load()
 * starts over from the stored look.
 */
#include "app/SettingsColoursPage.h"

#include "model/AppSettings.h"
#include "widgets/Theme.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The colour itself only names the button for screen readers; what is painted comes from the
// style.
QPushButton *swatch(const QColor &colour, const QSize &size, const QString &style, const QString &tip, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setFixedSize(size);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(style);
    b->setToolTip(tip);
    b->setAccessibleName(colour.name());
    return b;
}

QSlider *slider(QWidget *parent)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setRange(AppSettings::kLookMin, AppSettings::kLookMax);
    return s;
}

// The row has no parent: its labels are adopted when the caller adds the row to the page's layout.
QHBoxLayout *sliderRow(const QString &title, const QString &low, QSlider *slider, const QString &high)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(title));
    row->addWidget(new QLabel(low));
    row->addWidget(slider, 1);
    row->addWidget(new QLabel(high));
    return row;
}

} // namespace

// A mode other than kLightMode becomes 0, so pageMode has just two values.
SettingsColoursPage::SettingsColoursPage(int mode, QWidget *parent)
    : QWidget(parent)
    , pageMode(mode == AppSettings::kLightMode ? AppSettings::kLightMode : 0)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    if (pageMode != AppSettings::kLightMode) {
        layout->addWidget(new QLabel(QCoreApplication::translate("SettingsDialog", "Ready-made styles for the dark mode"), this));
        styles = new QComboBox(this);
        // The -1 of this entry fails the range check in chooseStyle(), so picking it changes
        // nothing.
        styles->addItem(QCoreApplication::translate("SettingsDialog", "Choose a ready-made style..."), -1);
        for (int i = 0; i < ColourStyles::kStyleCount; ++i)
            styles->addItem(ColourStyles::styleName(i), i);
        layout->addWidget(styles);
        // activated fires for a user's choice only, also when the same style is picked again.
        connect(styles, &QComboBox::activated, this, [this](int index) { chooseStyle(styles->itemData(index).toInt()); });
    }

    layout->addSpacing(6);
    auto *glowTitle = new QLabel(QCoreApplication::translate(
        "SettingsDialog", "Glow colour (the background fades from this colour to a very dark shade of it)"), this);
    glowTitle->setWordWrap(true);
    layout->addWidget(glowTitle);
    // Twelve swatches and two buttons are wider than the dialog at its smallest: the buttons
    // take the line below.
    auto *glowRow = new QHBoxLayout;
    glowRow->setSpacing(6);
    for (const QColor &c : ColourStyles::glowSwatches()) {
        QPushButton *b = swatch(c, QSize(46, 32), ColourStyles::glowSwatchStyle(c), ColourStyles::glowSwatchToolTip(c), this);
        // The colour is copied into the handler, because the reference c ends with the loop.
        connect(b, &QPushButton::clicked, this, [this, c] { chooseGlow(c); });
        glowRow->addWidget(b);
    }
    glowRow->addStretch();
    layout->addLayout(glowRow);
    auto *glowButtons = new QHBoxLayout;
    auto *glowOwn = new QPushButton(QCoreApplication::translate("SettingsDialog", "Own colour..."), this);
    auto *glowDefault = new QPushButton(QCoreApplication::translate("SettingsDialog", "Default"), this);
    glowButtons->addWidget(glowOwn);
    glowButtons->addWidget(glowDefault);
    glowButtons->addStretch();
    layout->addLayout(glowButtons);
    connect(glowOwn, &QPushButton::clicked, this, &SettingsColoursPage::pickGlow);
    connect(glowDefault, &QPushButton::clicked, this, &SettingsColoursPage::restoreShippedGlow);

    // setLook() restyles both strips and reads both sliders, so all four must exist before load()
    // runs near the end.
    glowStrip = new QFrame(this);
    glowStrip->setFixedHeight(18);
    layout->addWidget(glowStrip);

    bgGlow = slider(this);
    layout->addLayout(sliderRow(QCoreApplication::translate("SettingsDialog", "Background glow"),
                                QCoreApplication::translate("SettingsDialog", "Flat"), bgGlow,
                                QCoreApplication::translate("SettingsDialog", "Strong")));
    layout->addSpacing(6);
    gloss = slider(this);
    layout->addLayout(sliderRow(QCoreApplication::translate("SettingsDialog", "Gloss"),
                                QCoreApplication::translate("SettingsDialog", "Plain"), gloss,
                                QCoreApplication::translate("SettingsDialog", "Full gloss")));

    layout->addSpacing(6);
    auto *accentTitle = new QLabel(
        QCoreApplication::translate("SettingsDialog", "Accent colour (only buttons, lines, progress and highlights)"), this);
    accentTitle->setWordWrap(true);
    layout->addWidget(accentTitle);
    auto *accentRow = new QHBoxLayout;
    for (const QColor &c : ColourStyles::accentSwatches()) {
        QPushButton *b = swatch(c, QSize(30, 30), ColourStyles::accentSwatchStyle(c), c.name(), this);
        connect(b, &QPushButton::clicked, this, [this, c] { chooseAccent(c); });
        accentRow->addWidget(b);
    }
    accentRow->addSpacing(8);
    auto *accentOwn = new QPushButton(QCoreApplication::translate("SettingsDialog", "Own colour..."), this);
    auto *accentDefault = new QPushButton(QCoreApplication::translate("SettingsDialog", "Default"), this);
    accentRow->addWidget(accentOwn);
    accentRow->addWidget(accentDefault);
    accentRow->addStretch();
    layout->addLayout(accentRow);
    connect(accentOwn, &QPushButton::clicked, this, &SettingsColoursPage::pickAccent);
    // The shipped looks of both modes have no accent of their own: Default means the built-in one.
    connect(accentDefault, &QPushButton::clicked, this, [this] {
        chooseAccent(ColourStyles::colour(QString::fromUtf8(AppSettings::shippedLook(pageMode).accent)));
    });

    accentStrip = new QFrame(this);
    accentStrip->setFixedHeight(18);
    layout->addWidget(accentStrip);
    layout->addStretch();

    load();
    // Either slider reports an edit as it moves, and pageMode tells the receiver which page was
    // changed.
    connect(gloss, &QSlider::valueChanged, this, [this] { Q_EMIT edited(pageMode); });
    connect(bgGlow, &QSlider::valueChanged, this, [this] { Q_EMIT edited(pageMode); });
}

ColourStyles::ModeLook SettingsColoursPage::look() const
{
    ColourStyles::ModeLook l;
    l.base = base;
    l.accent = accent;
    l.glowA = glowA;
    l.glowB = glowB;
    l.gloss = gloss->value();
    l.bgGlow = bgGlow->value();
    return l;
}

// Takes over a whole look without emitting edited; the caller does that once if needed.
void SettingsColoursPage::setLook(const ColourStyles::ModeLook &l)
{
    base = l.base;
    accent = l.accent;
    glowA = l.glowA;
    glowB = l.glowB;
    // Without the blockers a style that moves both sliders would emit edited twice here and a
    // third time in chooseStyle(), and the first would go out with bgGlow still old.
    const QSignalBlocker blockGloss(gloss);
    const QSignalBlocker blockGlow(bgGlow);
    gloss->setValue(l.gloss);
    bgGlow->setValue(l.bgGlow);
    // The strips are drawn from look(), which reads the sliders, so this comes after setValue().
    refreshGlowChip();
    refreshAccentChip();
}

void SettingsColoursPage::load()
{
    setLook(ColourStyles::stored(pageMode));
}

void SettingsColoursPage::save() const
{
    AppSettings &s = AppSettings::instance();
    // Colours are stored as text, the two slider values as numbers.
    s.setAccentColor(pageMode, ColourStyles::colourText(accent));
    s.setGloss(pageMode, gloss->value());
    s.setBgGlow(pageMode, bgGlow->value());
    s.setGlowColors(pageMode, ColourStyles::colourText(glowA), ColourStyles::colourText(glowB));
    s.setBaseColor(pageMode, ColourStyles::colourText(base));
}

// Sets the values only; applying them is left to the caller, so two pages can be pushed before one
// restyle.
void SettingsColoursPage::pushToTheme() const
{
    const auto m = static_cast<ThemeMode>(pageMode);
    Theme::setGloss(m, gloss->value());
    Theme::setBgGlow(m, bgGlow->value());
    Theme::setBgGlowColors(m, glowA, glowB);
    Theme::setBaseColor(m, base);
    Theme::setAccentOverride(m, accent);
}

// Each edit sets every value first and previews once: a preview restyles the whole application.
void SettingsColoursPage::chooseStyle(int index)
{
    if (index < 0 || index >= ColourStyles::kStyleCount)
        return;
    // The style replaces the whole look, as no current value is passed in, unlike for a glow
    // colour.
    setLook(ColourStyles::withStyle(index));
    Q_EMIT edited(pageMode);
}

void SettingsColoursPage::chooseGlow(const QColor &colour)
{
    if (!colour.isValid())
        return;
    // The current look goes in, so the result can be based on slider values not saved yet.
    setLook(ColourStyles::withGlow(pageMode, look(), colour));
    Q_EMIT edited(pageMode);
}

// An invalid colour is accepted here, unlike in chooseGlow(): pickAccent() reads it as no accent
// chosen and starts from the theme's.
void SettingsColoursPage::chooseAccent(const QColor &colour)
{
    accent = colour;
    refreshAccentChip();
    Q_EMIT edited(pageMode);
}

void SettingsColoursPage::restoreShippedGlow()
{
    setLook(ColourStyles::withShippedGlow(pageMode, look()));
    Q_EMIT edited(pageMode);
}

void SettingsColoursPage::refreshGlowChip()
{
    glowStrip->setStyleSheet(ColourStyles::glowChipStyle(pageMode, look()));
}

void SettingsColoursPage::refreshAccentChip()
{
    accentStrip->setStyleSheet(ColourStyles::accentChipStyle(pageMode, look()));
}

void SettingsColoursPage::pickGlow()
{
    // The picker opens on the first glow colour; if that is invalid, on the mode's start colour.
    const QColor start = glowA.isValid() ? glowA : ColourStyles::glowPickerStart(pageMode);
    // A cancelled dialog returns an invalid colour, which leaves the look as it is and emits
    // nothing.
    const QColor chosen = QColorDialog::getColor(start, this, QCoreApplication::translate("SettingsDialog", "Choose the glow colour"));
    if (chosen.isValid())
        chooseGlow(chosen);
}

void SettingsColoursPage::pickAccent()
{
    const QColor start = accent.isValid() ? accent : Theme::tokens(static_cast<ThemeMode>(pageMode)).accent;
    // Cancelling must be caught here, because chooseAccent() would take the invalid colour and
    // drop the accent.
    const QColor chosen = QColorDialog::getColor(start, this, QCoreApplication::translate("SettingsDialog", "Choose the accent colour"));
    if (chosen.isValid())
        chooseAccent(chosen);
}
