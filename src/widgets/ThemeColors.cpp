/*
 * Derives every colour of a look from a few inputs. The token functions shift a base colour's
 * brightness and borrow its hue for the text, while the status colours are fixed. The stop
 * functions blend those tokens into gradients through mix(), which stays between its two colours,
 * or towards(), which may go past its target. Both round and clamp through channel().
 */
#include "widgets/ThemeColors.h"

#include <QtGlobal>

#include <algorithm>

namespace {

QColor hex(const char *name)
{
    return QColor(QLatin1String(name));
}

int channel(double v)
{
    // Adding 0.5 before the cut rounds halves up: 127.5 becomes 128. The clamp catches overshoot
    // from towards().
    return std::clamp(int(v + 0.5), 0, 255);
}

int hueOrZero(const QColor &c)
{
    // Qt reports hue -1 for greys; 0 serves as well, because their saturation of 0 leaves the hue
    // without effect.
    const int h = c.hsvHue();
    return h < 0 ? 0 : h;
}

} // namespace

ThemeTokens ThemeColors::darkTokens(const QColor &base)
{
    const QColor b = base.isValid() ? base : hex("#12100f");
    const int h = hueOrZero(b);
    const int s = b.hsvSaturation();
    ThemeTokens t;
    t.bg = b;
    // lighter() scales the HSV value: the built-in base has value 18, so panel, raised and border
    // land near 38, 56 and 90.
    t.panel = b.lighter(210);
    t.raised = b.lighter(310);
    // Capping the saturation keeps the text close to white with just a tint of the base hue.
    t.text = QColor::fromHsv(h, std::min(s, 28), 247, 255).toRgb();
    t.muted = QColor::fromHsv(h, std::min(s, 40), 205, 255).toRgb();
    t.border = b.lighter(500);
    t.accent = hex("#ff7a3d");
    t.onAccent = hex("#1a0a03");
    t.ok = hex("#3ddc84");
    t.warn = hex("#f2b632");
    t.bad = hex("#ff5470");
    return t;
}

ThemeTokens ThemeColors::lightTokens(const QColor &base)
{
    ThemeTokens t;
    t.onAccent = hex("#ffffff");
    t.ok = hex("#17884a");
    t.warn = hex("#b97d00");
    t.bad = hex("#c92a42");
    // The fixed table replaces the derivation entirely, including a different accent; the four
    // colours set above are common to both paths.
    if (!base.isValid()) {
        t.bg = hex("#b0c2d6");
        t.panel = hex("#eef4fb");
        t.raised = hex("#dae5f2");
        t.text = hex("#122438");
        t.muted = hex("#3a4c64");
        t.border = hex("#8aa3bf");
        t.accent = hex("#e8601f");
        return t;
    }
    const int h = hueOrZero(base);
    const int s = std::min(base.hsvSaturation(), 90);
    t.bg = base;
    // A truncated mix towards white: the panel never rounds up past the formula.
    t.panel = QColor(int(base.red() * 0.3 + 255 * 0.7), int(base.green() * 0.3 + 255 * 0.7),
                     int(base.blue() * 0.3 + 255 * 0.7));
    // In the light look raised areas are darker than the background: value 216 becomes 200.
    t.raised = base.darker(108);
    t.text = QColor::fromHsv(h, std::min(s, 60), 42, 255).toRgb();
    t.muted = QColor::fromHsv(h, std::min(s, 50), 92, 255).toRgb();
    t.border = base.darker(130);
    t.accent = hex("#d9460f");
    return t;
}

ThemeTokens ThemeColors::withAccent(const ThemeTokens &tokens, const QColor &accent)
{
    ThemeTokens t = tokens;
    t.accent = accent;
    // Qt keeps lightness in single precision: a colour of exactly 60 % reads back as 0.6f, which
    // must count as "not above" the threshold.
    t.onAccent = accent.lightnessF() > 0.6f ? hex("#1a0a03") : hex("#ffffff");
    return t;
}

QColor ThemeColors::mix(const QColor &x, const QColor &y, double f)
{
    f = std::clamp(f, 0.0, 1.0);
    return QColor(channel(x.red() * (1.0 - f) + y.red() * f), channel(x.green() * (1.0 - f) + y.green() * f),
                  channel(x.blue() * (1.0 - f) + y.blue() * f));
}

QColor ThemeColors::towards(const QColor &base, const QColor &target, double k)
{
    // k is not limited here: base 100, target 130 and k = 1.5 give 145.
    return QColor(channel(base.red() + (target.red() - base.red()) * k),
                  channel(base.green() + (target.green() - base.green()) * k),
                  channel(base.blue() + (target.blue() - base.blue()) * k));
}

// The hue moves 40 degrees and wraps, so 350 becomes 30; the lower limits keep a dull or dark
// accent visible as a glow.
QColor ThemeColors::derivedGlowB(const QColor &accent)
{
    // Qt reports -1 for an achromatic accent; it is used as it comes.
    return QColor::fromHsv((accent.hsvHue() + 40) % 360, std::max(accent.hsvSaturation(), 120),
                           std::max(accent.value(), 150), 255)
        .toRgb();
}

QGradientStops ThemeColors::backdropStops(const QColor &bg, const QColor &a, const QColor &b, double g)
{
    // Plain background at 0.42 separates the two glows, and the last stop returns faintly to the
    // first colour.
    return {
        {0.0, mix(bg, a, 0.4 * g)},  {0.2, mix(bg, a, g)},         {0.42, bg},
        {0.66, mix(bg, b, 0.85 * g)}, {0.84, mix(bg, b, 0.5 * g)}, {1.0, mix(bg, a, 0.25 * g)},
    };
}

QGradientStops ThemeColors::panelStops(const QColor &panel, bool darkTargets, double k)
{
    const QColor p = panel;
    const QColor targets[5] = {
        darkTargets ? p.lighter(230) : hex("#ffffff"), darkTargets ? p.lighter(175) : hex("#fbfdff"),
        darkTargets ? p.lighter(138) : p,              darkTargets ? p.lighter(108) : p.darker(104),
        darkTargets ? p.darker(112) : p.darker(114),
    };
    // The stops at 0.30 and 0.305 almost touch, which draws the sharp edge of the gloss.
    const double at[5] = {0.0, 0.12, 0.30, 0.305, 1.0};
    QGradientStops stops;
    for (int i = 0; i < 5; ++i)
        stops.append({at[i], towards(p, targets[i], k)});
    return stops;
}

double ThemeColors::glowStrength(int bgGlowPercent, bool darkScale)
{
    // 50 percent gives 0.4 on dark and 0.175 on light.
    return bgGlowPercent / 100.0 * (darkScale ? 0.8 : 0.35);
}
