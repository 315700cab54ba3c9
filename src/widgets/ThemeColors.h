#pragma once

#include "widgets/ThemeTokens.h"

#include <QColor>
#include <QGradientStops>
#include <QVector>

// The colour arithmetic of the look, free of any stored state: every input is a parameter,
// so Theme and the style sheet share one implementation and tests can call it directly.
class ThemeColors
{
public:
    // Tokens of the dark look from its base colour (invalid: the built-in base).
    static ThemeTokens darkTokens(const QColor &base);
    // Tokens of the light look from its base colour (invalid: the fixed light table).
    static ThemeTokens lightTokens(const QColor &base);
    // The tokens with the accent replaced and the text on it chosen for contrast.
    static ThemeTokens withAccent(const ThemeTokens &tokens, const QColor &accent);

    // Per channel round(x*(1-f) + y*f), f limited to 0..1, opaque.
    static QColor mix(const QColor &x, const QColor &y, double f);
    // Per channel trunc(base + (target-base)*k + 0.5), clamped to 0..255, opaque.
    static QColor towards(const QColor &base, const QColor &target, double k);

    // The second glow colour when none is chosen: a neighbouring, brighter hue of the accent.
    static QColor derivedGlowB(const QColor &accent);
    // Six diagonal stops of the background glow; strength g > 0.
    static QGradientStops backdropStops(const QColor &bg, const QColor &a, const QColor &b, double g);
    // Five diagonal stops of the glossy panel; darkTargets picks the target set.
    static QGradientStops panelStops(const QColor &panel, bool darkTargets, double k);

    // Background-glow strength of a look: percent scaled by 0.8 (dark) or 0.35 (light).
    static double glowStrength(int bgGlowPercent, bool darkScale);

private:
    ThemeColors() = delete;
};
