#pragma once

#include <QColor>
#include <QList>
#include <QString>

// The appearance page without widgets: the ready-made styles of the dark mode and what each
// colour edit makes of a mode's working look. The page shows these results and previews them.
class ColourStyles
{
public:
    // One ready-made style; colour texts are "#rrggbb" or "" for the default.
    struct StyleRow
    {
        const char *name; // English, shown through the translation lookup
        const char *base;
        const char *accent;
        int gloss;
        int bgGlow;
        const char *glowA;
        const char *glowB;
    };

    // The working look of one mode. An invalid colour is "not chosen": the built-in base or
    // accent, and for the glow colours the accent.
    struct ModeLook
    {
        QColor base;
        QColor accent;
        QColor glowA;
        QColor glowB;
        int gloss = 0;
        int bgGlow = 0;
    };

    static constexpr int kStyleCount = 43;
    static const StyleRow &style(int index); // 0 .. kStyleCount - 1
    static QString styleName(int index);     // translated

    // The stored look of a mode, as the settings hold it.
    static ModeLook stored(int mode);
    // A stored colour text: "" or anything unreadable gives the invalid colour.
    static QColor colour(const QString &text);
    // The stored form: "#rrggbb", or "" for the invalid colour.
    static QString colourText(const QColor &colour);

    // A ready-made style replaces all six values.
    static ModeLook withStyle(int index);
    // A glow swatch or an own glow colour: glow A, a darker glow B and a base of the same hue;
    // a background glow below 45 is raised to 65 so the new glow shows.
    static ModeLook withGlow(int mode, const ModeLook &look, const QColor &colour);
    // Glow "Default": the shipped glow colours, gloss, background glow and base; the accent stays.
    static ModeLook withShippedGlow(int mode, const ModeLook &look);

    static QList<QColor> glowSwatches();
    static QList<QColor> accentSwatches();
    // Where the colour picker starts when no glow colour is chosen.
    static QColor glowPickerStart(int mode);
    // The base a glow chip shows when none is chosen.
    static QColor chipBase(int mode);
    // The accent the mode shows when none is chosen, with this base.
    static QColor builtInAccent(int mode, const QColor &base);

    static QString glowSwatchStyle(const QColor &colour);
    static QString glowSwatchToolTip(const QColor &colour);
    static QString accentSwatchStyle(const QColor &colour);
    static QString glowChipStyle(int mode, const ModeLook &look);
    static QString accentChipStyle(int mode, const ModeLook &look);

private:
    ColourStyles() = delete;
};
