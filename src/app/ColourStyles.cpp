/*
 * Turns appearance choices into colour values and style sheet strings. It keeps no state: the
 * style table is constant and the settings are only read. A look starts from the stored settings
 * or from a table row, and the glow edits return a changed copy of the look they are given. Colour
 * texts pass through one parser, so an empty text becomes an invalid QColor, which travels inside
 * the look until a chip builder puts a fallback in its place. For storing, colourText gives the
 * text form back.
 */
#include "app/ColourStyles.h"

#include "model/AppSettings.h"
#include "widgets/ThemeColors.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Rows are found by position, so moving one changes what an index means. The two numbers are
// gloss, then background glow: "Carbon black" has gloss 55 and glow 25. QT_TRANSLATE_NOOP only
// marks the name for the translation tools; styleName looks it up under the same "SettingsDialog"
// context, and the two must match. Keep kStyleCount equal to the number of rows: too many rows do
// not compile, while too few leave null texts at the end.
const ColourStyles::StyleRow kStyles[ColourStyles::kStyleCount] = {
    {QT_TRANSLATE_NOOP("SettingsDialog", "Jet black"), "#050505", "#ff6b35", 45, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Carbon black"), "#0a0b0d", "#4fa3ff", 55, 25, "#1c2433", "#2a3345"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Onyx black"), "#000000", "#e5e7eb", 40, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Metallic black"), "#0d0e10", "#c3cad6", 90, 40, "#3a4150", "#5d6678"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Crimson silk"), "#0a0305", "#e11d2e", 55, 70, "#a10f1e", "#5a0610"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Violet curve"), "#07050c", "#d946ef", 55, 70, "#8b3fc9", "#d9468f"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Aurora (teal and green)"), "#04090c", "#2dd4bf", 50, 65, "#0f8a6a", "#2a5ac0"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Magma (red and orange)"), "#0b0403", "#ff6a2b", 50, 65, "#b02a10", "#d9741a"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Deep ocean"), "#03070d", "#38bdf8", 50, 65, "#0f4f9a", "#0f8aa8"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Midnight emerald"), "#030a08", "#34d399", 50, 60, "#0f7a4a", "#1a4a8a"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Sunset plum"), "#0a0409", "#f472b6", 55, 65, "#7a2a8a", "#d9505a"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Rose dusk"), "#0b0507", "#fb7185", 50, 60, "#b04a6a", "#d98a5a"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Royal indigo"), "#04040d", "#818cf8", 55, 65, "#2f3fb0", "#7a3fc0"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Galaxy (blue and pink)"), "#05050f", "#e879f9", 55, 70, "#2a4fd0", "#c04aa0"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Very dark violet"), "#0b0612", "#b57bff", 50, 55, "#5b2a9a", "#2a1550"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Black cherry"), "#12050a", "#ff4d6d", 50, 60, "#8a1030", "#3d0a1c"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Oxblood"), "#140506", "#e5533d", 50, 60, "#7a1510", "#3a0c0a"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Bordeaux"), "#130609", "#d9486a", 50, 60, "#8c1636", "#4a0f2a"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Eggplant violet"), "#120815", "#c77dff", 50, 60, "#6a2a8a", "#3a1a5a"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Midnight violet"), "#0a0618", "#8b7bff", 50, 60, "#3b2f9e", "#7a3fc0"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Obsidian black"), "#070708", "#ff6b35", 45, 35, "#2a2f45", "#4a3a2a"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Space black"), "#09090c", "#7aa2ff", 45, 55, "#1f4aa8", "#5a2fb0"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Cosmos black"), "#08060e", "#a78bfa", 45, 60, "#7a3fd0", "#c04aa0"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Nebula black"), "#0b0810", "#e879f9", 45, 60, "#5a2fb0", "#1c8fa0"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Nebula"), "#1a1030", "#c084fc", 55, 65, "#14a39a", "#7a3fd0"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Silver graphite (default)"), "#0d0d0e", "", 50, 65, "#c3cad6", "#4e5055"},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Warm graphite"), "", "", 60, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Navy steel"), "#0a111c", "#ec8a54", 60, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Midnight black"), "#080808", "#ff6b35", 45, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Classic blue-charcoal"), "#0b0e13", "#ff6b35", 60, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Deep purple black"), "#0d0a14", "#a76bff", 50, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Violet void"), "#0a0710", "#c084fc", 45, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Eclipse (purple and orange)"), "#0c0812", "#ff7a3d", 55, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Obsidian and amber"), "#0a0a0b", "#f59e0b", 40, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Ember"), "#0f0907", "#ff5a36", 50, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Coffee"), "#17100c", "#d4a373", 50, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Wine"), "#14080d", "#e5486a", 50, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Forest night"), "#0a110d", "#3dbd78", 50, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Moss and gold"), "#0e100a", "#d9a441", 45, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Slate and teal"), "#14181e", "#14b8a6", 50, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Night comfort (low blue light)"), "#14100c", "#e8a33d", 30, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Flat graphite (no gloss)"), "", "", 0, 0, "", ""},
    {QT_TRANSLATE_NOOP("SettingsDialog", "Full gloss graphite"), "", "", 100, 0, "", ""},
};

// The mode comparisons below test for this value alone; any other mode takes the dark branch.
constexpr int kLight = AppSettings::kLightMode;
// Used by both glowSwatches and glowSwatchToolTip, so the tool tip recognises exactly the colour
// that the list offers.
const char kSilver[] = "#c3cad6";

// Qt reports hue -1 for greys. Using 0 instead does not tint them red, because a grey has
// saturation 0 and stays grey at any hue.
int hueOf(const QColor &c)
{
    const int h = c.hsvHue();
    return h < 0 ? 0 : h;
}

QColor hex(const char *text)
{
    return ColourStyles::colour(QString::fromLatin1(text));
}

} // namespace

// An index outside the table is clamped: -1 gives the first row and 43 the last one, "Full gloss
// graphite".
const ColourStyles::StyleRow &ColourStyles::style(int index)
{
    return kStyles[std::clamp(index, 0, kStyleCount - 1)];
}

QString ColourStyles::styleName(int index)
{
    return QCoreApplication::translate("SettingsDialog", style(index).name);
}

QColor ColourStyles::colour(const QString &text)
{
    if (text.isEmpty())
        return {};
    // QColor also reads colour names, so "red" is accepted here and colourText would write it back
    // as "#ff0000".
    const QColor c(text);
    return c.isValid() ? c : QColor();
}

QString ColourStyles::colourText(const QColor &colour)
{
    // name() leaves out the alpha channel, so a translucent colour comes back opaque after a round
    // trip through the text.
    return colour.isValid() ? colour.name() : QString();
}

ColourStyles::ModeLook ColourStyles::stored(int mode)
{
    const AppSettings &s = AppSettings::instance();
    ModeLook look;
    look.base = colour(s.baseColor(mode));
    look.accent = colour(s.accentColor(mode));
    look.glowA = colour(s.glowColorA(mode));
    look.glowB = colour(s.glowColorB(mode));
    look.gloss = s.gloss(mode);
    look.bgGlow = s.bgGlow(mode);
    return look;
}

ColourStyles::ModeLook ColourStyles::withStyle(int index)
{
    const StyleRow &row = style(index);
    // Starts from an empty look, so nothing of the former one survives. "Warm graphite" (index 26)
    // leaves all four colours invalid, with gloss 60 and background glow 0.
    ModeLook look;
    look.base = hex(row.base);
    look.accent = hex(row.accent);
    look.gloss = row.gloss;
    look.glowA = hex(row.glowA);
    look.glowB = hex(row.glowB);
    look.bgGlow = row.bgGlow;
    return look;
}

ColourStyles::ModeLook ColourStyles::withGlow(int mode, const ModeLook &look, const QColor &c)
{
    // An invalid colour, as QColorDialog returns on cancel, leaves the look untouched.
    if (!c.isValid())
        return look;
    ModeLook out = look;
    const int h = hueOf(c);
    const int s = c.hsvSaturation();
    const int v = c.value();
    out.glowA = c.toRgb();
    // The given colour may be translucent; glow A is always opaque.
    out.glowA.setAlpha(255);
    if (mode == kLight) {
        // Light mode needs pale companions: the hue stays, glow B keeps 60 % of the saturation,
        // and the base first caps it at 70. With saturation 200, glow B gets 120 and the base 70 *
        // 45 / 100 = 31, both at a high brightness.
        out.glowB = QColor::fromHsv(h, s * 60 / 100, 245).toRgb();
        out.base = QColor::fromHsv(h, std::min(s, 70) * 45 / 100, 236).toRgb();
    } else {
        // Glow B has 40 % of the brightness but at least 30, so it does not sink into the base at
        // 14. "#e11d2e" has value 225 and gives 90; a colour of value 50 would give 20 and is
        // raised to 30.
        out.glowB = QColor::fromHsv(h, s, std::max(30, v * 40 / 100)).toRgb();
        out.base = QColor::fromHsv(h, s, 14).toRgb();
    }
    // Only values under 45 are lifted: 44 becomes 65, while 45 or 60 stays as the user set it.
    if (out.bgGlow < 45)
        out.bgGlow = 65;
    return out;
}

ColourStyles::ModeLook ColourStyles::withShippedGlow(int mode, const ModeLook &look)
{
    // The five values come from one shipped record, so glow and base match each other whatever was
    // edited before.
    const AppSettings::ShippedLook &shipped = AppSettings::shippedLook(mode);
    ModeLook out = look;
    out.glowA = hex(shipped.glowA);
    out.glowB = hex(shipped.glowB);
    out.gloss = shipped.gloss;
    out.bgGlow = shipped.bgGlow;
    out.base = hex(shipped.baseColor);
    return out;
}

QList<QColor> ColourStyles::glowSwatches()
{
    QList<QColor> out;
    for (const char *c : {"#e11d2e", "#ff6a2b", "#f59e0b", "#22c55e", "#14b8a6", "#38bdf8", "#3b82f6", "#6366f1",
                          "#a855f7", "#d946ef", "#ec4899", kSilver})
        out << hex(c);
    return out;
}

QList<QColor> ColourStyles::accentSwatches()
{
    QList<QColor> out;
    for (const char *c : {"#ff6b35", "#f59e0b", "#22c55e", "#14b8a6", "#3b82f6", "#a855f7", "#ec4899", "#ef4444"})
        out << hex(c);
    return out;
}

QColor ColourStyles::glowPickerStart(int mode)
{
    return hex(mode == kLight ? "#78a0dc" : "#a0283c");
}

QColor ColourStyles::chipBase(int mode)
{
    return hex(mode == kLight ? "#b0c2d6" : "#12100f");
}

QColor ColourStyles::builtInAccent(int mode, const QColor &base)
{
    // The theme derives its accent from the base, so the look's own base has to be passed, even
    // when it is invalid.
    return mode == kLight ? ThemeColors::lightTokens(base).accent : ThemeColors::darkTokens(base).accent;
}

QString ColourStyles::glowSwatchStyle(const QColor &c)
{
    const int h = hueOf(c);
    // The gradient runs from the colour through 45 % of its brightness to near black. For value
    // 225 the middle is 101. The end uses 14, the same brightness as the dark base in withGlow,
    // and no mode is taken, so a swatch looks alike in both modes.
    const QColor mid = QColor::fromHsv(h, c.hsvSaturation(), c.value() * 45 / 100);
    const QColor deep = QColor::fromHsv(h, c.hsvSaturation(), 14);
    return QStringLiteral("QPushButton { background: qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 %1, stop:0.5 %2, "
                          "stop:1 %3); border:2px solid #9aa0a8; border-radius:8px; }"
                          "QPushButton:hover { border-color:#ffffff; }")
        .arg(c.name(), mid.name(), deep.name());
}

QString ColourStyles::glowSwatchToolTip(const QColor &c)
{
    // QColor equality also compares the colour model. It holds here because both sides were parsed
    // from the same text; an equal-looking colour built with fromHsv would not match.
    if (c == hex(kSilver))
        return QCoreApplication::translate("SettingsDialog", "Silver to black");
    return c.name();
}

QString ColourStyles::accentSwatchStyle(const QColor &c)
{
    // The transparent border already takes its 2 px, so hovering only recolours it and the swatch
    // does not change size.
    return QStringLiteral("QPushButton { background:%1; border:2px solid transparent; border-radius:15px; }"
                          "QPushButton:hover { border-color:#ffffff; }")
        .arg(c.name());
}

QString ColourStyles::glowChipStyle(int mode, const ModeLook &look)
{
    // The base is settled first because both glow colours fall back to it. A look without glow
    // colours therefore gives a flat chip in the base colour.
    const QColor base = look.base.isValid() ? look.base : chipBase(mode);
    const QColor a = look.glowA.isValid() ? look.glowA : base;
    const QColor b = look.glowB.isValid() ? look.glowB : base;
    return QStringLiteral("QFrame { background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 %1, stop:0.5 %2, "
                          "stop:1 %3); border:2px solid #9aa0a8; border-radius:8px; }")
        .arg(a.name(), b.name(), base.name());
}

QString ColourStyles::accentChipStyle(int mode, const ModeLook &look)
{
    // Without a choice the chip shows the accent the mode will have, not the one shown so far.
    const QColor accent = look.accent.isValid() ? look.accent : builtInAccent(mode, look.base);
    return QStringLiteral("QFrame { background:%1; border-radius:8px; }").arg(accent.name());
}
