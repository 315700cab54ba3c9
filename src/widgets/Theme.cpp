/*
 * Keeps one look per mode in two-slot arrays and turns it into colour tokens, brushes and the
 * application style on demand. The setters store values and do nothing more; tokens() rebuilds the
 * colours from the stored base and accent, and the two brushes start from its result. apply()
 * pushes the same tokens into the palette and the style sheet, so widgets styled by these show a
 * setter's change after the next apply().
 */
#include "widgets/Theme.h"

#include "widgets/ComboPainter.h"
#include "widgets/StyleSheet.h"
#include "widgets/ThemeColors.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPalette>
#include <QPointer>

#include <algorithm>

namespace {

// Slot 0 is dark and slot 1 is light, as indexOf() maps them; the arrays below follow the same
// order.
int g_gloss[2] = {60, 60};
int g_bgGlow[2] = {0, 0};
QColor g_glowA[2];
QColor g_glowB[2];
// Default colours are invalid: no base means the built-in one, no accent means no override.
QColor g_base[2];
QColor g_accent[2];
ThemeMode g_mode = ThemeMode::Dark;

ThemeTokens g_dark;
ThemeTokens g_light;
ThemeTokens g_custom;

// Turns null when the painter is destroyed, so a later apply() creates and installs another.
QPointer<ComboPainter> g_painter;

int indexOf(ThemeMode mode)
{
    return mode == ThemeMode::Light ? 1 : 0;
}

QLinearGradient diagonal(const QRectF &rect, const QGradientStops &stops)
{
    QLinearGradient gradient(rect.topLeft(), QPointF(rect.x() + rect.width(), rect.y() + rect.height()));
    gradient.setStops(stops);
    return gradient;
}

} // namespace

const ThemeTokens &Theme::tokens(ThemeMode mode)
{
    // Rebuilding both looks here means the setters have no cache to invalidate.
    g_dark = ThemeColors::darkTokens(g_base[0]);
    g_light = ThemeColors::lightTokens(g_base[1]);
    const int index = indexOf(mode);
    // A mode number other than 0 and 1 gets the light colours but the dark index's override.
    const ThemeTokens &chosen = mode == ThemeMode::Dark ? g_dark : g_light;
    if (!g_accent[index].isValid())
        return chosen;
    g_custom = ThemeColors::withAccent(chosen, g_accent[index]);
    return g_custom;
}

ThemeMode Theme::current()
{
    return g_mode;
}

void Theme::apply(ThemeMode mode)
{
    // Stored before the application check, so current() answers correctly even when there is
    // nothing to restyle yet.
    g_mode = mode;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    // One filter serves the whole application; creating one per call would pile up painters
    // handling the same events.
    if (!g_painter) {
        g_painter = new ComboPainter(app);
        app->installEventFilter(g_painter);
    }
    const ThemeTokens t = tokens(mode);
    QPalette palette = QApplication::palette();
    // Disabled and inactive widgets read their own colour groups and would keep the old colours if
    // left out.
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        const auto g = static_cast<QPalette::ColorGroup>(group);
        palette.setBrush(g, QPalette::Highlight, QBrush(t.muted));
        palette.setBrush(g, QPalette::HighlightedText, QBrush(t.text));
        // Links in rich-text labels (the About tab): the toolkit's dark blue is unreadable on dark.
        palette.setBrush(g, QPalette::Link, QBrush(t.accent));
        palette.setBrush(g, QPalette::LinkVisited, QBrush(t.accent));
    }
    QApplication::setPalette(palette);
    app->setStyleSheet(buildStyleSheet(t));
}

ThemeMode Theme::fromString(const QString &s)
{
    return s.compare(QLatin1String("light"), Qt::CaseInsensitive) == 0 ? ThemeMode::Light : ThemeMode::Dark;
}

QString Theme::toString(ThemeMode mode)
{
    return mode == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
}

void Theme::setGloss(ThemeMode mode, int value)
{
    g_gloss[indexOf(mode)] = std::clamp(value, 0, 100);
}

int Theme::gloss(ThemeMode mode)
{
    return g_gloss[indexOf(mode)];
}

void Theme::setBgGlow(ThemeMode mode, int value)
{
    g_bgGlow[indexOf(mode)] = std::clamp(value, 0, 100);
}

int Theme::bgGlow(ThemeMode mode)
{
    return g_bgGlow[indexOf(mode)];
}

void Theme::setBgGlowColors(ThemeMode mode, const QColor &a, const QColor &b)
{
    g_glowA[indexOf(mode)] = a;
    g_glowB[indexOf(mode)] = b;
}

QColor Theme::bgGlowA(ThemeMode mode)
{
    return g_glowA[indexOf(mode)];
}

QColor Theme::bgGlowB(ThemeMode mode)
{
    return g_glowB[indexOf(mode)];
}

void Theme::setBaseColor(ThemeMode mode, const QColor &color)
{
    g_base[indexOf(mode)] = color;
}

QColor Theme::baseColor(ThemeMode mode)
{
    return g_base[indexOf(mode)];
}

void Theme::setAccentOverride(ThemeMode mode, const QColor &color)
{
    g_accent[indexOf(mode)] = color;
}

QColor Theme::accentOverride(ThemeMode mode)
{
    return g_accent[indexOf(mode)];
}

QBrush Theme::backdropBrush(ThemeMode mode, const QRectF &rect)
{
    const ThemeTokens t = tokens(mode);
    const int index = indexOf(mode);
    const double g = ThemeColors::glowStrength(g_bgGlow[index], mode == ThemeMode::Dark);
    // Without glow a flat brush is enough, and the stops expect a strength above zero.
    if (g <= 0.0)
        return QBrush(t.bg);
    const QColor a = g_glowA[index].isValid() ? g_glowA[index] : t.accent;
    const QColor b = g_glowB[index].isValid() ? g_glowB[index] : ThemeColors::derivedGlowB(t.accent);
    return QBrush(diagonal(rect, ThemeColors::backdropStops(t.bg, a, b, g)));
}

QBrush Theme::panelBrush(ThemeMode mode, const QRectF &rect)
{
    const QColor panel = tokens(mode).panel;
    // Gloss 60 gives k = 1, exactly the target shades; 0 gives a flat panel and 100 gives about
    // 1.67, which overshoots them.
    const double k = g_gloss[indexOf(mode)] / 60.0;
    return QBrush(diagonal(rect, ThemeColors::panelStops(panel, mode == ThemeMode::Dark, k)));
}

QString Theme::buildStyleSheet(const ThemeTokens &tokens)
{
    // No mode is passed in, so the slot follows the background: a dark-mode base pale enough to
    // count as light takes the light gloss and glow.
    const int index = StyleSheet::isLightLook(tokens) ? 1 : 0;
    StyleSheet::Look look;
    look.gloss = g_gloss[index];
    look.bgGlow = g_bgGlow[index];
    look.glowA = g_glowA[index];
    look.glowB = g_glowB[index];
    return StyleSheet::build(tokens, look);
}
