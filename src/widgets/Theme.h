#pragma once

#include "widgets/ThemeMode.h"
#include "widgets/ThemeTokens.h"

#include <QBrush>
#include <QColor>
#include <QRectF>
#include <QString>

// The process-wide look: colour tokens of both modes, their brushes and the application style.
// No instances; the state lives at file scope. It reads no settings: the shell copies the
// stored look in through the setters and then calls apply().
class Theme
{
public:
    // Storage that the next call rewrites: copy what you keep.
    static const ThemeTokens &tokens(ThemeMode mode);
    static ThemeMode current();
    // Makes the mode current and restyles the application (palette, style sheet, combo painter).
    static void apply(ThemeMode mode);

    static ThemeMode fromString(const QString &s);
    static QString toString(ThemeMode mode);

    // Setters never repaint; call apply(current()) after changing the current mode's look.
    static void setGloss(ThemeMode mode, int value);
    static int gloss(ThemeMode mode);
    static void setBgGlow(ThemeMode mode, int value);
    static int bgGlow(ThemeMode mode);
    static void setBgGlowColors(ThemeMode mode, const QColor &a, const QColor &b);
    static QColor bgGlowA(ThemeMode mode);
    static QColor bgGlowB(ThemeMode mode);
    static void setBaseColor(ThemeMode mode, const QColor &color);
    static QColor baseColor(ThemeMode mode);
    static void setAccentOverride(ThemeMode mode, const QColor &color);
    static QColor accentOverride(ThemeMode mode);

    // Background of the splash screen: bg with a diagonal glow when the glow is on.
    static QBrush backdropBrush(ThemeMode mode, const QRectF &rect);
    // Glossy fill of the popup dialogs' panel.
    static QBrush panelBrush(ThemeMode mode, const QRectF &rect);

    static QString buildStyleSheet(const ThemeTokens &tokens);

private:
    Theme() = delete;
};
