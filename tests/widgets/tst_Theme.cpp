/*
 * Checks how Theme turns a mode and its stored settings into colour tokens, backdrop and panel
 * brushes, and the application's palette and sheet. Most tests store settings, call Theme and
 * compare the outcome with reference formulas in the namespace ref, as text so that a failure
 * shows readable colours. The settings are global and kept per mode, so they are reset before each
 * test, and many tests also confirm that the other mode did not change. The two tests at the end
 * go through AppSettings and ThemeSettings::load(), which copies stored values into Theme;
 * AppSettings itself is not reset between tests.
 */
#include "support/TestMain.h"
#include "widgets/Theme.h"
#include "widgets/ThemeSettings.h"
#include "model/AppSettings.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPalette>

#include <algorithm>
#include <cmath>

Q_DECLARE_METATYPE(ThemeMode)

namespace {

QColor c(const char *name)
{
    return QColor(QLatin1String(name));
}

// Gloss 60 with no glow and no own colours is the state from which each test starts; tests that
// set nothing expect the built-in tokens. A new per-mode setting in Theme needs a line here, or it
// leaks into later tests.
void resetTheme()
{
    for (ThemeMode m : {ThemeMode::Dark, ThemeMode::Light}) {
        Theme::setGloss(m, 60);
        Theme::setBgGlow(m, 0);
        Theme::setBgGlowColors(m, QColor(), QColor());
        Theme::setBaseColor(m, QColor());
        Theme::setAccentOverride(m, QColor());
    }
}

// The reference computations, written out from the formulas on their own terms.
namespace ref {

// Qt reports hue -1 for greys, and 0 takes its place. Greys also have saturation 0, so the derived
// text colours stay grey.
int hue0(const QColor &x)
{
    return x.hsvHue() < 0 ? 0 : x.hsvHue();
}

// The built-in background takes the place of an invalid base. Panel, raised and border are the
// base made brighter, so they follow its hue, while accent and signal colours are fixed.
ThemeTokens dark(const QColor &base)
{
    const QColor b = base.isValid() ? base : c("#12100f");
    const int s = b.hsvSaturation();
    // Initialised by position, in the same order in which names() lists the fields. Text and muted
    // keep the hue of the base, but their saturation is capped: #102a66 has about 215, of which
    // the text takes 28 and the muted text 40.
    return {b,
            b.lighter(210),
            b.lighter(310),
            QColor::fromHsv(hue0(b), std::min(s, 28), 247),
            QColor::fromHsv(hue0(b), std::min(s, 40), 205),
            b.lighter(500),
            c("#ff7a3d"),
            c("#1a0a03"),
            c("#3ddc84"),
            c("#f2b632"),
            c("#ff5470")};
}

// The colours used as long as no light base is set. They are not the result of light() for the
// same background; the accent, for one, is different.
ThemeTokens fixedLight()
{
    return {c("#b0c2d6"), c("#eef4fb"), c("#dae5f2"), c("#122438"), c("#3a4c64"), c("#8aa3bf"),
            c("#e8601f"), c("#ffffff"), c("#17884a"), c("#b97d00"), c("#c92a42")};
}

// Setting any valid base leaves the fixed table and derives the tokens instead. The panel is 30 %
// base and 70 % white, with the fraction dropped: a channel of 200 gives (600 + 1785) / 10 = 238.
ThemeTokens light(const QColor &l)
{
    if (!l.isValid())
        return fixedLight();
    // Integer arithmetic gives the exact integer part of 0.3*x + 0.7*255.
    auto towardsWhite = [](int x) { return (3 * x + 1785) / 10; };
    const int s = std::min(l.hsvSaturation(), 90);
    return {l,
            QColor(towardsWhite(l.red()), towardsWhite(l.green()), towardsWhite(l.blue())),
            l.darker(108),
            QColor::fromHsv(hue0(l), std::min(s, 60), 42),
            QColor::fromHsv(hue0(l), std::min(s, 50), 92),
            l.darker(130),
            c("#d9460f"),
            c("#ffffff"),
            c("#17884a"),
            c("#b97d00"),
            c("#c92a42")};
}

// The share f is limited to 0 to 1, so the result always lies between x and y. Glow uses this
// blend.
QColor mix(const QColor &x, const QColor &y, double f)
{
    f = std::min(1.0, std::max(0.0, f));
    auto ch = [f](int a, int b) { return int(std::floor(a * (1 - f) + b * f + 0.5)); };
    return QColor(ch(x.red(), y.red()), ch(x.green(), y.green()), ch(x.blue(), y.blue()));
}

// In contrast to mix(), k may exceed 1 and carry a channel past its target; only the finished
// channel is limited. Gloss above 60 depends on that.
QColor towards(const QColor &p, const QColor &target, double k)
{
    auto ch = [k](int a, int b) { return std::clamp(int(std::floor(a + (b - a) * k + 0.5)), 0, 255); };
    return QColor(ch(p.red(), target.red()), ch(p.green(), target.green()), ch(p.blue(), target.blue()));
}

} // namespace ref

// Comparing names avoids QColor's equality, which also looks at the colour model, so an HSV colour
// can differ from the same colour in RGB. HexArgb includes the alpha. Invalid colours get a word
// of their own because they would otherwise read as black.
QStringList names(const ThemeTokens &t)
{
    QStringList out;
    for (const QColor *x : {&t.bg, &t.panel, &t.raised, &t.text, &t.muted, &t.border, &t.accent, &t.onAccent, &t.ok,
                            &t.warn, &t.bad})
        out << (x->isValid() ? x->name(QColor::HexArgb) : QStringLiteral("invalid"));
    return out;
}

// QString::number() writes six significant digits, so tiny floating-point differences in a stop's
// position don't matter, while the colour must match exactly.
QStringList stopNames(const QGradientStops &stops)
{
    QStringList out;
    for (const auto &s : stops)
        out << QString::number(s.first) + QLatin1Char(' ') + s.second.name(QColor::HexArgb);
    return out;
}

QGradientStops stops(std::initializer_list<std::pair<double, QColor>> list)
{
    QGradientStops out;
    for (const auto &p : list)
        out.append({p.first, p.second});
    return out;
}

// Returns null for a brush that is not a linear gradient, which callers check before going on. The
// pointer belongs to the brush, so the brush has to stay alive in a local variable while the
// gradient is read.
const QLinearGradient *linear(const QBrush &brush)
{
    return brush.style() == Qt::LinearGradientPattern ? static_cast<const QLinearGradient *>(brush.gradient())
                                                      : nullptr;
}

} // namespace

// The order of the slots matters at the end: the test of the shipped settings has to run before
// the one that stores others.
class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        resetTheme();
    }

    // Case is ignored, but the word must otherwise match exactly: blanks are not trimmed and
    // longer words don't count. Whatever is not "light" becomes dark.
    void fromString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("light") << QStringLiteral("light") << ThemeMode::Light;
        QTest::newRow("LIGHT") << QStringLiteral("LIGHT") << ThemeMode::Light;
        QTest::newRow("Light") << QStringLiteral("Light") << ThemeMode::Light;
        QTest::newRow("dark") << QStringLiteral("dark") << ThemeMode::Dark;
        QTest::newRow("empty") << QString() << ThemeMode::Dark;
        QTest::newRow("leading blank") << QStringLiteral(" light") << ThemeMode::Dark;
        QTest::newRow("trailing blank") << QStringLiteral("light ") << ThemeMode::Dark;
        QTest::newRow("other word") << QStringLiteral("lights") << ThemeMode::Dark;
    }
    void fromString()
    {
        QFETCH(QString, text);
        QFETCH(ThemeMode, mode);
        QCOMPARE(Theme::fromString(text), mode);
    }

    void toString()
    {
        QCOMPARE(Theme::toString(ThemeMode::Light), QStringLiteral("light"));
        QCOMPARE(Theme::toString(ThemeMode::Dark), QStringLiteral("dark"));
        // A number outside the enumeration is written as dark, in line with fromString(), which
        // falls back to dark too.
        QCOMPARE(Theme::toString(static_cast<ThemeMode>(7)), QStringLiteral("dark"));
        QCOMPARE(Theme::fromString(Theme::toString(ThemeMode::Light)), ThemeMode::Light);
    }

    void strengthsAreClamped_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("stored");
        QTest::newRow("below") << -5 << 0;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("inside") << 37 << 37;
        QTest::newRow("top") << 100 << 100;
        QTest::newRow("above") << 250 << 100;
    }
    void strengthsAreClamped()
    {
        QFETCH(int, value);
        QFETCH(int, stored);
        // Gloss goes into one mode and glow into the other, so each has an untouched partner to
        // compare with below.
        Theme::setGloss(ThemeMode::Dark, value);
        Theme::setBgGlow(ThemeMode::Light, value);
        QCOMPARE(Theme::gloss(ThemeMode::Dark), stored);
        QCOMPARE(Theme::bgGlow(ThemeMode::Light), stored);
        // Each mode keeps its own values.
        QCOMPARE(Theme::gloss(ThemeMode::Light), 60);
        QCOMPARE(Theme::bgGlow(ThemeMode::Dark), 0);
    }

    void coloursAreStoredUnchanged()
    {
        // The alpha of 40 shows that the setter stores the colour as given and does not make it
        // opaque.
        const QColor translucent(10, 20, 30, 40);
        Theme::setBaseColor(ThemeMode::Light, translucent);
        Theme::setAccentOverride(ThemeMode::Dark, c("#123456"));
        Theme::setBgGlowColors(ThemeMode::Dark, c("#abcdef"), QColor());
        QCOMPARE(Theme::baseColor(ThemeMode::Light), translucent);
        // Invalid is the sign for "not set", and it has to survive both a change to the other mode
        // and an explicit invalid argument, as for the second glow colour below.
        QVERIFY(!Theme::baseColor(ThemeMode::Dark).isValid());
        QCOMPARE(Theme::accentOverride(ThemeMode::Dark), c("#123456"));
        QVERIFY(!Theme::accentOverride(ThemeMode::Light).isValid());
        QCOMPARE(Theme::bgGlowA(ThemeMode::Dark), c("#abcdef"));
        QVERIFY(!Theme::bgGlowB(ThemeMode::Dark).isValid());
        // A value outside the enumeration shares the dark index.
        QCOMPARE(Theme::accentOverride(static_cast<ThemeMode>(2)), c("#123456"));
    }

    // The rows aim at the corners of HSV: black has value 0, which no factor can brighten, grey
    // has no hue, and pure red is already at full value, so that lighter() takes away saturation
    // instead.
    void darkTokens_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::newRow("built-in") << QColor();
        QTest::newRow("shipped") << c("#0d0d0e");
        QTest::newRow("black") << c("#000000");
        QTest::newRow("grey") << c("#404040");
        QTest::newRow("saturated blue") << c("#102a66");
        QTest::newRow("pure red") << c("#ff0000");
    }
    void darkTokens()
    {
        QFETCH(QColor, base);
        Theme::setBaseColor(ThemeMode::Dark, base);
        QCOMPARE(names(Theme::tokens(ThemeMode::Dark)), names(ref::dark(base)));
    }

    // Fixed numbers, independent of the reference formulas. Panel, raised and border all stay
    // black on a black base, while text and muted keep their set values 247 (f7) and 205 (cd)
    // without any tint.
    void darkTokenEdgeCases()
    {
        QCOMPARE(Theme::tokens(ThemeMode::Dark).bg, c("#12100f"));
        Theme::setBaseColor(ThemeMode::Dark, c("#000000"));
        const ThemeTokens t = Theme::tokens(ThemeMode::Dark);
        QCOMPARE(t.panel, c("#000000"));
        QCOMPARE(t.raised, c("#000000"));
        QCOMPARE(t.border, c("#000000"));
        QCOMPARE(t.text, c("#f7f7f7"));
        QCOMPARE(t.muted, c("#cdcdcd"));
    }

    // The orange row exceeds the saturation caps of the text colours, grey has no hue, and on
    // white the panel cannot get any brighter.
    void lightTokens_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::newRow("fixed table") << QColor();
        QTest::newRow("pale blue") << c("#c8d4e0");
        QTest::newRow("strong orange") << c("#ff8800");
        QTest::newRow("grey") << c("#808080");
        QTest::newRow("white") << c("#ffffff");
    }
    void lightTokens()
    {
        QFETCH(QColor, base);
        Theme::setBaseColor(ThemeMode::Light, base);
        QCOMPARE(names(Theme::tokens(ThemeMode::Light)), names(ref::light(base)));
    }

    // The light accent belongs to the way the tokens are made: the fixed table has one, derived
    // tokens another. Clearing the base must bring back the whole table and not just the
    // background.
    void lightBaseSwitchesAccentAndBack()
    {
        QCOMPARE(Theme::tokens(ThemeMode::Light).accent, c("#e8601f"));
        Theme::setBaseColor(ThemeMode::Light, c("#d0d8e0"));
        QCOMPARE(Theme::tokens(ThemeMode::Light).accent, c("#d9460f"));
        Theme::setBaseColor(ThemeMode::Light, QColor());
        QCOMPARE(names(Theme::tokens(ThemeMode::Light)), names(ref::fixedLight()));
        // The dark look is untouched by the light base.
        QCOMPARE(names(Theme::tokens(ThemeMode::Dark)), names(ref::dark(QColor())));
    }

    // The last column is the text colour on the accent: white on dark accents, near-black on
    // bright ones. Rows sit on both sides of the threshold and exactly on it.
    void accentOverride_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<QColor>("onAccent");
        QTest::newRow("dark white") << ThemeMode::Dark << QColor() << c("#ffffff") << c("#1a0a03");
        QTest::newRow("dark black") << ThemeMode::Dark << c("#202830") << c("#000000") << c("#ffffff");
        // Lightness exactly 60 %: grey 153 and #3399ff ((255 + 51) / 2 / 255).
        QTest::newRow("light at threshold") << ThemeMode::Light << QColor() << c("#999999") << c("#ffffff");
        QTest::newRow("dark at threshold") << ThemeMode::Dark << QColor() << c("#3399ff") << c("#ffffff");
        // One step of grey beyond the limit: 154 + 154 = 308, and 308 * 5 = 1540 is more than 6 *
        // 255 = 1530.
        QTest::newRow("light just above") << ThemeMode::Light << c("#c0c8d0") << c("#9a9a9a") << c("#1a0a03");
        QTest::newRow("dark just below") << ThemeMode::Dark << QColor() << c("#989898") << c("#ffffff");
    }
    void accentOverride()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(QColor, base);
        QFETCH(QColor, accent);
        QFETCH(QColor, onAccent);
        // Twice the HSL lightness, kept as an integer so that the threshold is compared without
        // rounding. For #3399ff it is 255 + 51 = 306, and 306 * 5 = 1530 is exactly the limit.
        const int l2 = std::max({accent.red(), accent.green(), accent.blue()}) +
                       std::min({accent.red(), accent.green(), accent.blue()});
        // White up to and including 60 % lightness, that is (max + min) / 2 <= 0.6 * 255.
        QCOMPARE(onAccent == c("#ffffff"), l2 * 5 <= 6 * 255);

        const ThemeMode other = mode == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark;
        Theme::setBaseColor(mode, base);
        // Taken after the base is set but before the override, so the last comparison isolates the
        // effect of the override on the other mode.
        const QStringList otherBefore = names(Theme::tokens(other));
        Theme::setAccentOverride(mode, accent);

        // Only accent and onAccent may change; every other token must still follow from the base.
        ThemeTokens expected = mode == ThemeMode::Dark ? ref::dark(base) : ref::light(base);
        expected.accent = accent;
        expected.onAccent = onAccent;
        QCOMPARE(names(Theme::tokens(mode)), names(expected));
        QCOMPARE(names(Theme::tokens(other)), otherBefore);
    }

    // Such a mode is treated in two ways: its tokens are the light ones, because it is not Dark,
    // but its settings are read from the dark index, because it is not Light.
    void modeOutsideEnumeration()
    {
        const auto odd = static_cast<ThemeMode>(2);
        QCOMPARE(names(Theme::tokens(odd)), names(ref::fixedLight()));
        // Its override is the one stored under the dark index.
        Theme::setAccentOverride(ThemeMode::Light, c("#00ff00"));
        // The override stored for Light has no effect here. Only the one stored for Dark, set
        // next, shows up, and the background stays that of the light table.
        QCOMPARE(Theme::tokens(odd).accent, c("#e8601f"));
        Theme::setAccentOverride(ThemeMode::Dark, c("#0000ff"));
        QCOMPARE(Theme::tokens(odd).accent, c("#0000ff"));
        QCOMPARE(Theme::tokens(odd).bg, c("#b0c2d6"));
    }

    void settersTakeEffectOnNextCall()
    {
        const ThemeTokens &ref = Theme::tokens(ThemeMode::Dark);
        // The colour is copied before the setter runs, so the check below holds whether tokens()
        // returns a value or a reference.
        const QColor before = ref.bg;
        Theme::setBaseColor(ThemeMode::Dark, c("#223344"));
        QCOMPARE(before, c("#12100f"));
        QCOMPARE(Theme::tokens(ThemeMode::Dark).bg, c("#223344"));
    }

    // With no glow the brush has to be a plain colour, not a gradient with equal stops.
    void backdropIsSolidWithoutGlow_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("dark") << ThemeMode::Dark;
        QTest::newRow("light") << ThemeMode::Light;
    }
    void backdropIsSolidWithoutGlow()
    {
        QFETCH(ThemeMode, mode);
        Theme::setBgGlow(mode, 0);
        const QBrush brush = Theme::backdropBrush(mode, QRectF(0, 0, 300, 200));
        QCOMPARE(brush.style(), Qt::SolidPattern);
        QCOMPARE(brush.color(), Theme::tokens(mode).bg);
    }

    // The strength is the glow percentage times 0.8 for dark and 0.35 otherwise; 65 in dark gives
    // 0.52. The last row combines a setting stored under the dark index with light tokens and the
    // light factor.
    void backdropGradient_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<int>("glow");
        QTest::addColumn<QColor>("glowA");
        QTest::addColumn<QColor>("glowB");
        QTest::addColumn<double>("strength");
        QTest::newRow("dark full") << ThemeMode::Dark << 100 << QColor() << QColor() << 0.8;
        QTest::newRow("light full") << ThemeMode::Light << 100 << QColor() << QColor() << 0.35;
        QTest::newRow("dark shipped") << ThemeMode::Dark << 65 << c("#c3cad6") << c("#4e5055") << 0.65 * 0.8;
        QTest::newRow("light own colours") << ThemeMode::Light << 40 << c("#ff0000") << c("#00ff00") << 0.4 * 0.35;
        QTest::newRow("odd mode") << static_cast<ThemeMode>(3) << 100 << QColor() << QColor() << 0.35;
    }
    void backdropGradient()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(int, glow);
        QFETCH(QColor, glowA);
        QFETCH(QColor, glowB);
        QFETCH(double, strength);
        Theme::setBgGlow(mode, glow);
        Theme::setBgGlowColors(mode, glowA, glowB);
        const ThemeTokens t = Theme::tokens(mode);
        const QColor a = glowA.isValid() ? glowA : t.accent;
        // Without a colour of its own, the second glow is the accent turned by 40 degrees, with
        // saturation raised to at least 120 and value to at least 150.
        const QColor b = glowB.isValid() ? glowB
                                         : QColor::fromHsv((t.accent.hsvHue() + 40) % 360,
                                                           std::max(t.accent.hsvSaturation(), 120),
                                                           std::max(t.accent.value(), 150));
        const double g = strength;

        // An origin other than zero shows that the gradient runs from the top left to the bottom
        // right corner of the rectangle: 10 + 300 = 310 and 20 + 200 = 220.
        const QRectF rect(10, 20, 300, 200);
        const QBrush brush = Theme::backdropBrush(mode, rect);
        const QLinearGradient *gradient = linear(brush);
        // QVERIFY leaves the test on failure, so a null gradient is not read below.
        QVERIFY(gradient);
        QCOMPARE(gradient->start(), QPointF(10, 20));
        QCOMPARE(gradient->finalStop(), QPointF(310, 220));
        // The first colour is strongest at 0.2 and the second at 0.66, with the bare background
        // between them. Near the end the first returns at a quarter of its strength.
        const QGradientStops expected =
            stops({{0.0, ref::mix(t.bg, a, 0.4 * g)},
                   {0.2, ref::mix(t.bg, a, g)},
                   {0.42, t.bg},
                   {0.66, ref::mix(t.bg, b, 0.85 * g)},
                   {0.84, ref::mix(t.bg, b, 0.5 * g)},
                   {1.0, ref::mix(t.bg, a, 0.25 * g)}});
        QCOMPARE(stopNames(gradient->stops()), stopNames(expected));
    }

    void derivedGlowOfAchromaticAccent()
    {
        // Hue -1 of a grey accent shifts to 39.
        Theme::setAccentOverride(ThemeMode::Dark, c("#808080"));
        Theme::setBgGlow(ThemeMode::Dark, 100);
        const QBrush brush = Theme::backdropBrush(ThemeMode::Dark, QRectF(0, 0, 10, 10));
        const QLinearGradient *gradient = linear(brush);
        QVERIFY(gradient);
        // Saturation 0 is raised to 120 and value 128 to 150, so even a grey accent yields a
        // coloured glow.
        const QColor b = QColor::fromHsv(39, 120, 150);
        // Index 3 is the stop at 0.66, where the second glow colour has 0.85 of the strength, here
        // 0.68 of the mix.
        QCOMPARE(gradient->stops().at(3).second, ref::mix(c("#12100f"), b, 0.85 * 0.8));
    }

    // The odd row stores its gloss under the dark index and still has to get the light gradient,
    // at full strength.
    void panelBrush_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<int>("gloss");
        for (int gloss : {0, 30, 60, 100}) {
            QTest::addRow("dark %d", gloss) << ThemeMode::Dark << gloss;
            QTest::addRow("light %d", gloss) << ThemeMode::Light << gloss;
        }
        QTest::newRow("odd 100") << static_cast<ThemeMode>(2) << 100;
    }
    void panelBrush()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(int, gloss);
        Theme::setGloss(mode, gloss);
        // Only Dark gets a base colour; the other modes clear theirs and so use the fixed light
        // table.
        Theme::setBaseColor(mode, mode == ThemeMode::Dark ? c("#1a1d24") : QColor());
        const QColor p = Theme::tokens(mode).panel;
        const double k = gloss / 60.0;
        const bool dark = mode == ThemeMode::Dark;
        // The targets reached at gloss 60. The dark ones are all relative to the panel, while the
        // light ones start from fixed near-white colours. In light mode the third target is the
        // panel itself, so that stop never moves.
        const QColor targets[5] = {dark ? p.lighter(230) : c("#ffffff"), dark ? p.lighter(175) : c("#fbfdff"),
                                   dark ? p.lighter(138) : p, dark ? p.lighter(108) : p.darker(104),
                                   dark ? p.darker(112) : p.darker(114)};
        // The stops at 0.30 and 0.305 almost coincide, which gives the highlight a sharp lower
        // edge.
        const double at[5] = {0, 0.12, 0.30, 0.305, 1};
        QGradientStops expected;
        for (int i = 0; i < 5; ++i)
            expected.append({at[i], ref::towards(p, targets[i], k)});

        const QBrush brush = Theme::panelBrush(mode, QRectF(5, 6, 70, 80));
        const QLinearGradient *gradient = linear(brush);
        QVERIFY(gradient);
        QCOMPARE(gradient->start(), QPointF(5, 6));
        QCOMPARE(gradient->finalStop(), QPointF(75, 86));
        QCOMPARE(stopNames(gradient->stops()), stopNames(expected));
        // Checked without the reference formula: at gloss 0 the gradient exists but has the panel
        // colour throughout.
        if (gloss == 0) {
            for (const auto &s : gradient->stops())
                QCOMPARE(s.second.name(), p.name());
        }
        // At gloss 60 the factor is 1, so the stops must be the targets themselves.
        if (gloss == 60) {
            for (int i = 0; i < 5; ++i)
                QCOMPARE(gradient->stops().at(i).second.name(), targets[i].name());
        }
    }

    void panelBrushOvershootIsClamped()
    {
        // The light targets start at white: at gloss 100 the first stop overshoots past 255.
        Theme::setGloss(ThemeMode::Light, 100);
        const QBrush brush = Theme::panelBrush(ThemeMode::Light, QRectF(0, 0, 1, 1));
        const QLinearGradient *gradient = linear(brush);
        QVERIFY(gradient);
        // The red channel of the panel is 238; five thirds of the 17 steps to white lead to about
        // 266, which has to be held at 255.
        QCOMPARE(gradient->stops().at(0).second, c("#ffffff"));
        const QColor p = c("#eef4fb");
        // The last stop overshoots in the other direction: blue falls from 251 past its target of
        // about 220 to about 199.
        QCOMPARE(gradient->stops().at(4).second, ref::towards(p, p.darker(114), 100 / 60.0));
    }

    void applySetsPaletteSheetAndMode()
    {
        Theme::setAccentOverride(ThemeMode::Light, c("#2255aa"));
        Theme::apply(ThemeMode::Light);
        QCOMPARE(Theme::current(), ThemeMode::Light);
        const ThemeTokens t = Theme::tokens(ThemeMode::Light);
        const QPalette palette = QApplication::palette();
        // All three colour groups are checked, so that selection and link colours stay the same in
        // inactive windows and disabled widgets.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QCOMPARE(palette.color(group, QPalette::Highlight), t.muted);
            QCOMPARE(palette.color(group, QPalette::HighlightedText), t.text);
            QCOMPARE(palette.color(group, QPalette::Link), t.accent);
            QCOMPARE(palette.color(group, QPalette::LinkVisited), t.accent);
        }
        QCOMPARE(qApp->styleSheet(), Theme::buildStyleSheet(t));
        // The override has to reach the sheet text and not only the palette.
        QVERIFY(qApp->styleSheet().contains(QLatin1String("#2255aa")));

        // A second apply() must replace palette and sheet completely, with nothing of the light
        // look left over.
        Theme::apply(ThemeMode::Dark);
        QCOMPARE(Theme::current(), ThemeMode::Dark);
        QCOMPARE(qApp->styleSheet(), Theme::buildStyleSheet(Theme::tokens(ThemeMode::Dark)));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), Theme::tokens(ThemeMode::Dark).muted);
    }

    // Relies on AppSettings still holding its defaults, so it has to run before loadsStoredLook().
    // The reset left the dark gloss at 60 and the glow at 0, so 50 and 65 prove that load() wrote
    // them.
    void loadsTheShippedLook()
    {
        ThemeSettings::load();
        QCOMPARE(Theme::gloss(ThemeMode::Dark), 50);
        QCOMPARE(Theme::bgGlow(ThemeMode::Dark), 65);
        QCOMPARE(Theme::bgGlowA(ThemeMode::Dark), c("#c3cad6"));
        QCOMPARE(Theme::bgGlowB(ThemeMode::Dark), c("#4e5055"));
        QCOMPARE(Theme::baseColor(ThemeMode::Dark), c("#0d0d0e"));
        QVERIFY(!Theme::accentOverride(ThemeMode::Dark).isValid());
        QCOMPARE(Theme::gloss(ThemeMode::Light), 60);
        QCOMPARE(Theme::bgGlow(ThemeMode::Light), 0);
        QVERIFY(!Theme::bgGlowA(ThemeMode::Light).isValid());
        QVERIFY(!Theme::baseColor(ThemeMode::Light).isValid());
        QCOMPARE(names(Theme::tokens(ThemeMode::Light)), names(ref::fixedLight()));
        QCOMPARE(ThemeSettings::startupMode(), ThemeMode::Dark);
    }

    void loadsStoredLook()
    {
        // Index 1 is the light mode and 0 the dark one. These values stay in the shared instance
        // after the test, since init() resets only Theme.
        AppSettings &s = AppSettings::instance();
        s.setGloss(1, 80);
        s.setBgGlow(1, 30);
        s.setGlowColors(1, QStringLiteral("#112233"), QString());
        s.setBaseColor(1, QStringLiteral("#ccd5de"));
        s.setAccentColor(1, QStringLiteral("#aa3300"));
        // Clears the dark accent, so that the built-in one is expected below and the light accent
        // is seen not to spill over.
        s.setAccentColor(0, QString());
        // The capital letter checks that the stored word is read without regard to case.
        s.setStartupTheme(QStringLiteral("Light"));
        ThemeSettings::load();
        QCOMPARE(Theme::gloss(ThemeMode::Light), 80);
        QCOMPARE(Theme::bgGlow(ThemeMode::Light), 30);
        QCOMPARE(Theme::bgGlowA(ThemeMode::Light), c("#112233"));
        // A glow colour stored without text must arrive as "not set", so that it is derived from
        // the accent.
        QVERIFY(!Theme::bgGlowB(ThemeMode::Light).isValid());
        QCOMPARE(Theme::tokens(ThemeMode::Light).bg, c("#ccd5de"));
        QCOMPARE(Theme::tokens(ThemeMode::Light).accent, c("#aa3300"));
        QCOMPARE(Theme::tokens(ThemeMode::Dark).accent, c("#ff7a3d"));
        QCOMPARE(ThemeSettings::startupMode(), ThemeMode::Light);
    }
};

QV_TEST_MAIN(TestTheme)
#include "tst_Theme.moc"
