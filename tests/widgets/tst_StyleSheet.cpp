/*
 * Recomputes the colours and gradients of the application style sheet from a set of theme tokens
 * and compares them with the text that StyleSheet and Theme produce. A typical test stores
 * settings in Theme, takes the tokens for a mode, builds the sheet and looks up single rules in
 * it, relying on the layout of one rule per line. Theme's settings are shared by the whole
 * process, so they are put back to a fixed baseline before each test, and setters have to run
 * before the tokens are taken. Other tests examine the raw template: its placeholders, their
 * replacement order and the order of the rules. The last two polish real labels to see what the
 * cascade gives them.
 */
#include "support/TestMain.h"
#include "widgets/StyleSheet.h"
#include "widgets/Theme.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// Registers the enum with Qt's meta-type system, through which addColumn() and QFETCH identify the
// type of a data column.
Q_DECLARE_METATYPE(ThemeMode)

namespace {

// A malformed name gives an invalid colour rather than an error, and in these tests an invalid
// colour means "not set, use the built-in or derived one". A typing mistake here would therefore
// change what a test checks.
QColor c(const char *name)
{
    return QColor(QLatin1String(name));
}

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The baseline the tests count on: gloss 60 is factor 1, glow 0 is a plain background, and invalid
// colours switch off the base, glow and accent settings. Both modes are reset because some tests
// set one mode and then read the other.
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

// Moves p along the line to target: k = 0 gives p, k = 1 gives target, and a larger k goes past
// it. With k = 100/60, a channel going from 100 towards 130 ends at 150, and one going from 200
// towards 250 reaches 283 and is held at 255.
QColor towards(const QColor &p, const QColor &target, double k)
{
    // floor(x + 0.5) rounds halves upwards for falling channels too. The clamp must come before
    // the QColor is made, because a component outside 0 to 255 would make the whole colour
    // invalid.
    auto ch = [k](int a, int b) { return std::clamp(int(std::floor(a + (b - a) * k + 0.5)), 0, 255); };
    return QColor(ch(p.red(), target.red()), ch(p.green(), target.green()), ch(p.blue(), target.blue()));
}

QString grad(const QColor &b, const QColor &c0, const QColor &c50, const QColor &c52, const QColor &c100, double k)
{
    return QStringLiteral("qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 ") + towards(b, c0, k).name() +
           QStringLiteral(", stop:0.5 ") + towards(b, c50, k).name() + QStringLiteral(", stop:0.52 ") +
           towards(b, c52, k).name() + QStringLiteral(", stop:1 ") + towards(b, c100, k).name() +
           QStringLiteral(")");
}

// The alpha is written as an integer from 0 to 255, not as a fraction or percentage, and no blanks
// follow the commas.
QString rgba(const QColor &x, int alpha)
{
    return QStringLiteral("rgba(") + QString::number(x.red()) + QLatin1Char(',') + QString::number(x.green()) +
           QLatin1Char(',') + QString::number(x.blue()) + QLatin1Char(',') + QString::number(alpha) +
           QLatin1Char(')');
}

// The rules as "selector { declarations; }", one per line.
QStringList rules(const QString &sheet)
{
    return sheet.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Returns the first rule whose selector is exactly the given text, or a null string if there is
// none. The appended " { " keeps "QPushButton" from matching "QPushButton:hover" or
// "QPushButton#primary". A selector list has to be passed whole, as in "QMainWindow, QDialog".
QString ruleFor(const QString &sheet, const QString &selector)
{
    const QString head = selector + QStringLiteral(" { ");
    for (const QString &rule : rules(sheet)) {
        if (rule.startsWith(head))
            return rule;
    }
    return QString();
}

// Expected values of the placeholders, computed here from their definitions.
struct Expected
{
    // Each field holds the text for the placeholder of the same name with an @ in front. The gloss
    // fields are gradients except glossEdge, which is an rgba() colour; accentHover and disabled
    // are plain hex names.
    QString glossBtn, glossBtnHot, glossAcc, glossAccHot, glossEdge, glossInput, accentHover, disabled;
};

// The caller says whether the look is light instead of this function asking StyleSheet, so a wrong
// light or dark decision there shows up as a mismatch.
Expected expectedFor(const ThemeTokens &t, bool light, int gloss)
{
    // The divisor is floating point on purpose: gloss 25 gives about 0.417, where integer division
    // would give 0. Gloss 60 lands on the targets below and 100 goes two thirds beyond them.
    const double k = gloss / 60.0;
    const QColor &r = t.raised;
    const QColor &a = t.accent;
    Expected e;
    // lighter(165) multiplies the HSV value by 1.65 and darker(104) divides it by 1.04. Where a
    // target is r itself, that stop keeps the raised colour at every gloss strength.
    e.glossBtnHot = light ? grad(r, c("#ffffff"), c("#f7fbff"), r.darker(104), r, k)
                          : grad(r, r.lighter(165), r.lighter(138), r, r.lighter(140), k);
    e.glossBtn = light ? grad(r, c("#ffffff"), r.lighter(106), r.darker(108), r.darker(102), k)
                       : grad(r, r.lighter(148), r.lighter(124), r.darker(104), r.lighter(108), k);
    // Unlike the button gradients, the accent gradients use the same factors for light and dark
    // looks.
    e.glossAccHot = grad(a, a.lighter(132), a.lighter(116), a, a.lighter(110), k);
    e.glossAcc = grad(a, a.lighter(122), a.lighter(108), a.darker(104), a.lighter(104), k);
    // The edge does not depend on the gloss. A light look uses the border colour at alpha 150, a
    // dark one the text colour at alpha 70.
    e.glossEdge = light ? rgba(t.border, 150) : rgba(t.text, 70);
    // Input fields get a darker tone at the top that fades out by 40 % of the height. The strength
    // k plays no part, so this shading remains at gloss 0.
    const QColor top = light ? t.panel.darker(106) : t.bg.darker(135);
    const QColor rest = light ? t.panel : t.bg;
    e.glossInput = QStringLiteral("qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 ") + top.name() +
                   QStringLiteral(", stop:0.4 ") + rest.name() + QStringLiteral(", stop:1 ") + rest.name() +
                   QStringLiteral(")");
    e.accentHover = (light ? a.darker(108) : a.lighter(112)).name();
    // Integer arithmetic: exact integer part of the weighted sum.
    auto dis = [light](int p, int m) { return light ? (20 * p + 80 * m) / 100 : (32 * p + 68 * m) / 100; };
    e.disabled = QColor(dis(t.panel.red(), t.muted.red()), dis(t.panel.green(), t.muted.green()),
                        dis(t.panel.blue(), t.muted.blue()))
                     .name();
    return e;
}

// Replaces one name after another in its own copy of the rule, so the list must hold longer names
// before the shorter ones they begin with. With "@accent" first, "@accentTint" would turn into a
// colour name followed by "Tint".
QString withValues(QString rule, const QList<QPair<const char *, QString>> &values)
{
    for (const auto &v : values)
        rule.replace(QString::fromLatin1(v.first), v.second);
    return rule;
}

// Only the background changes and the other tokens stay those of the dark mode. Whatever look
// comes out of such a set can thus be put down to the background alone.
ThemeTokens tokensWithBg(const QColor &bg)
{
    ThemeTokens t = Theme::tokens(ThemeMode::Dark);
    t.bg = bg;
    return t;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot named x_data() supplies
// the rows for x(), so the two have to be renamed together, and the column names must match the
// variables in QFETCH.
class TestStyleSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row as well as before each test function, so rows don't see each
    // other's settings.
    void init()
    {
        resetTheme();
    }

    // Secures the layout that rules() and ruleFor() depend on: each line is one complete rule with
    // a single opening brace.
    void templateShape()
    {
        const QString tpl = StyleSheet::templateText();
        const QStringList all = rules(tpl);
        // Adding or removing a template rule means changing this number and the sum in
        // noPlaceholderLeft().
        QCOMPARE(all.size(), 100);
        for (const QString &rule : all) {
            QVERIFY2(rule.endsWith(QLatin1String("; }")), qPrintable(rule));
            QCOMPARE(rule.count(QLatin1Char('{')), 1);
        }
        QVERIFY(all.first().startsWith(QLatin1String("QWidget { ")));
        QVERIFY(all.last().startsWith(QLatin1String("QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { ")));
        QVERIFY(tpl.size() < 9000);

        // Comparing the two sets works both ways: it finds a placeholder in the template that has
        // no value, and a value that no rule uses.
        QSet<QString> found;
        // The match takes the longest run of letters, so "@glossBtnHot" counts as one name and not
        // as "@glossBtn" with a rest. A placeholder containing a digit or an underscore would be
        // cut short here.
        const QRegularExpression placeholder(QStringLiteral("@[A-Za-z]+"));
        for (auto it = placeholder.globalMatch(tpl); it.hasNext();)
            found.insert(it.next().captured());
        QSet<QString> replaced;
        for (const auto &p : StyleSheet::values(Theme::tokens(ThemeMode::Dark), StyleSheet::Look()))
            replaced.insert(p.first);
        QCOMPARE(found.size(), 24);
        QCOMPARE(found, replaced);
    }

    // The values are applied one after another, which makes the order of the list part of its
    // meaning.
    void replacementOrder()
    {
        const auto values = StyleSheet::values(Theme::tokens(ThemeMode::Dark), StyleSheet::Look());
        QStringList order;
        for (const auto &p : values)
            order << p.first;
        QCOMPARE(values.size(), 24);
        // A name that begins another must come after it, or it would eat the longer one.
        for (int i = 0; i < order.size(); ++i) {
            // Only later entries are compared with entry i. "@bgGlow" before "@bg" passes, the
            // reverse fails, and so does a name listed twice, since a string starts with itself.
            for (int j = i + 1; j < order.size(); ++j)
                QVERIFY2(!order.at(j).startsWith(order.at(i)), qPrintable(order.at(i) + QLatin1Char(' ') + order.at(j)));
        }
        QCOMPARE(order.first(), QStringLiteral("@bgGlow"));
        QCOMPARE(order.last(), QStringLiteral("@bad"));
    }

    // The rows cover gloss 0 and 100, glow off, partial and full, and both modes with and without
    // a base colour and an accent.
    void noPlaceholderLeft_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<int>("gloss");
        QTest::addColumn<int>("glow");
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("accent");
        QTest::newRow("dark default") << ThemeMode::Dark << 60 << 0 << QColor() << QColor();
        QTest::newRow("light default") << ThemeMode::Light << 60 << 0 << QColor() << QColor();
        QTest::newRow("dark shipped") << ThemeMode::Dark << 50 << 65 << c("#0d0d0e") << QColor();
        QTest::newRow("light glow, base, accent") << ThemeMode::Light << 100 << 100 << c("#dde3ea") << c("#3377ff");
        QTest::newRow("dark no gloss, accent") << ThemeMode::Dark << 0 << 20 << QColor() << c("#ffffff");
    }
    void noPlaceholderLeft()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(int, gloss);
        QFETCH(int, glow);
        QFETCH(QColor, base);
        QFETCH(QColor, accent);
        // The settings are stored first because tokens() reads the base colour and the accent, and
        // buildStyleSheet() the gloss and glow.
        Theme::setGloss(mode, gloss);
        Theme::setBgGlow(mode, glow);
        Theme::setBaseColor(mode, base);
        Theme::setAccentOverride(mode, accent);
        const QString sheet = Theme::buildStyleSheet(Theme::tokens(mode));
        // An @ left over is a placeholder that was not replaced; a % is a marker that arg() did
        // not fill.
        QVERIFY(!sheet.contains(QLatin1Char('@')));
        QVERIFY(!sheet.contains(QLatin1Char('%')));
        // The template's rules, then the arrow rules.
        QCOMPARE(rules(sheet).size(), 100 + 14);
        // The arrow rules have to close the sheet, so that they win over template rules of equal
        // specificity.
        QVERIFY(sheet.endsWith(StyleSheet::arrowRules(Theme::tokens(mode))));
    }

    // Gloss 60 hits the gradient targets exactly, 25 stops short of them with fractions to round,
    // and 100 goes past them and needs the clamp.
    void exactRules_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<int>("gloss");
        QTest::newRow("dark") << ThemeMode::Dark << 60;
        QTest::newRow("light") << ThemeMode::Light << 60;
        QTest::newRow("dark gloss 25") << ThemeMode::Dark << 25;
        QTest::newRow("light gloss 100") << ThemeMode::Light << 100;
    }
    // Fills a list of rules with values computed in this file and looks for each as a complete
    // line of the sheet. A changed space or two swapped declarations is enough to fail.
    void exactRules()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(int, gloss);
        Theme::setGloss(mode, gloss);
        const ThemeTokens t = Theme::tokens(mode);
        const bool light = mode == ThemeMode::Light;
        const Expected e = expectedFor(t, light, gloss);
        const QString sheet = Theme::buildStyleSheet(t);
        // Passed to withValues(), so longer names come first here as well: "@glossBtnHot" before
        // "@glossBtn", "@badTint" before "@bad".
        const QList<QPair<const char *, QString>> v = {
            {"@glossBtnHot", e.glossBtnHot}, {"@glossBtn", e.glossBtn}, {"@glossAccHot", e.glossAccHot},
            {"@glossAcc", e.glossAcc},       {"@glossEdge", e.glossEdge}, {"@glossInput", e.glossInput},
            {"@accentHover", e.accentHover}, {"@accentTint", rgba(t.accent, 40)},
            {"@accentEdge", rgba(t.accent, 170)}, {"@badTint", rgba(t.bad, 40)}, {"@disabled", e.disabled},
            {"@bg", t.bg.name()},            {"@panel", t.panel.name()}, {"@raised", t.raised.name()},
            {"@text", t.text.name()},        {"@muted", t.muted.name()}, {"@border", t.border.name()},
            {"@onAccent", t.onAccent.name()}, {"@accent", t.accent.name()}, {"@ok", t.ok.name()},
            {"@warn", t.warn.name()},        {"@bad", t.bad.name()},
        };
        // A selection from the sheet, not all of it. When one of these template rules is edited,
        // its copy here has to follow.
        const QStringList expected = {
            s("QWidget { color: @text; font-family: \"IBM Plex Sans\", \"Segoe UI\", sans-serif; font-size: 14px; }"),
            s("QMainWindow, QDialog { background: @bg; }"),
            s("QLabel#dot[state=\"running\"][blink=\"off\"] { color: @muted; }"),
            s("QFrame#bottomBar { background: @panel; border: none; border-top: 1px solid @border; }"),
            s("QPushButton { background: @glossBtn; border: 1px solid @glossEdge; border-radius: 8px; padding: 8px 16px; }"),
            s("QPushButton:hover { background: @glossBtnHot; border-color: @muted; }"),
            s("QPushButton:disabled { color: @disabled; background: transparent; border-color: @border; }"),
            s("QPushButton#primary { background: @glossAcc; color: @onAccent; border: 1px solid @accentHover; "
              "font-weight: 600; }"),
            s("QPushButton#primary:hover { background: @glossAccHot; border-color: @accentHover; }"),
            s("QPushButton#danger:hover { background: @badTint; border-color: @bad; }"),
            s("QPushButton#small:checked { background: @accentTint; border: 1px solid @accent; color: @accent; "
              "font-weight: 600; }"),
            s("QPushButton#connectBtn[state=\"connecting\"] { border-color: @warn; color: @warn; }"),
            s("QLineEdit, QComboBox, QPlainTextEdit { background: @glossInput; border: 1px solid @border; "
              "border-bottom-color: @glossEdge; border-radius: 8px; padding: 7px 10px; }"),
            s("QComboBox::down-arrow { image: none; width: 0; height: 0; border-left: 5px solid transparent; "
              "border-right: 5px solid transparent; border-top: 7px solid @muted; margin-right: 9px; }"),
            s("QPlainTextEdit#log { font-family: \"IBM Plex Mono\", Consolas, monospace; font-size: 13px; }"),
            s("QCheckBox::indicator:checked { background: @accent; border-color: @accent; image: url(:/check.png); }"),
            s("QListWidget::item:selected { border: 1px solid @accentEdge; border-left: 3px solid @accent; "
              "background: @accentTint; }"),
            s("QScrollArea > QWidget > QWidget { background: transparent; }"),
            s("QTabBar::tab:selected { color: @text; font-weight: 600; border-bottom: 2px solid @accent; }"),
            s("QDialog#popup { background: @panel; border: 2px solid @accentEdge; border-radius: 14px; }"),
            s("QToolTip { background: @raised; color: @text; border: 1px solid @border; padding: 5px; }"),
            s("QScrollBar::handle:horizontal { background: @border; border-radius: 5px; min-width: 28px; }"),
        };
        // The sheet is split once and searched as a list, so a rule must equal a line and not
        // merely occur inside one.
        const QStringList all = rules(sheet);
        for (const QString &rule : expected) {
            const QString filled = withValues(rule, v);
            QVERIFY2(all.contains(filled), qPrintable(filled));
        }
    }

    // The last two rows set a base colour that goes against the mode: #e8e8e8 has lightness 232
    // and needs the light images even in dark mode, while #202020 has 32 and needs the dark ones.
    void arrowImagesFollowTheLook_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QString>("set");
        QTest::newRow("dark") << ThemeMode::Dark << QColor() << QStringLiteral("dark");
        QTest::newRow("light") << ThemeMode::Light << QColor() << QStringLiteral("light");
        QTest::newRow("dark mode, light base") << ThemeMode::Dark << c("#e8e8e8") << QStringLiteral("light");
        QTest::newRow("light mode, dark base") << ThemeMode::Light << c("#202020") << QStringLiteral("dark");
    }
    void arrowImagesFollowTheLook()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(QColor, base);
        QFETCH(QString, set);
        Theme::setBaseColor(mode, base);
        const ThemeTokens t = Theme::tokens(mode);
        const QString arrows = StyleSheet::arrowRules(t);
        // Captures the path between the brackets, and only if it starts with ":/", the prefix of
        // Qt resources.
        const QRegularExpression url(QStringLiteral("url\\((:/[^)]+)\\)"));
        // Counting is needed because the loop would also pass if the pattern matched nothing.
        int images = 0;
        for (auto it = url.globalMatch(arrows); it.hasNext(); ++images) {
            const QString path = it.next().captured(1);
            QVERIFY2(path.startsWith(QStringLiteral(":/arrows/") + set + QLatin1Char('/')), qPrintable(path));
            // Resource paths exist only when the resource file is linked into the test program, so
            // this checks the images and the build together.
            QVERIFY2(QFile::exists(path), qPrintable(path));
        }
        QCOMPARE(images, 9);
        // The top edge of an editable combo box follows the other edges.
        QVERIFY(rules(arrows).contains(QStringLiteral("QComboBox:editable:!hover { border-top-color: %1; }").arg(t.border.name())));
        QVERIFY(rules(arrows).contains(QStringLiteral("QComboBox:editable:hover { border-top-color: %1; }").arg(t.muted.name())));
    }

    void ruleOrder()
    {
        const QStringList all = rules(StyleSheet::templateText());
        // Gives the position of the first rule with exactly this selector, or -1 if there is none.
        auto at = [&all](const char *head) {
            const QString h = QString::fromLatin1(head) + QStringLiteral(" { ");
            for (int i = 0; i < all.size(); ++i) {
                if (all.at(i).startsWith(h))
                    return i;
            }
            return -1;
        };
        // Later rules of equal specificity win: states after their base rule, the combo block in sequence.
        QVERIFY(at("QLabel#dot") >= 0);
        QVERIFY(at("QLabel#dot") < at("QLabel#dot[running=\"true\"]"));
        QVERIFY(at("QLabel#dot[state=\"running\"]") < at("QLabel#dot[state=\"running\"][blink=\"off\"]"));
        QVERIFY(at("QPushButton") < at("QPushButton:hover"));
        QVERIFY(at("QPushButton:disabled") < at("QPushButton#primary"));
        QVERIFY(at("QLineEdit, QComboBox, QPlainTextEdit") < at("QComboBox, QComboBox:focus, QComboBox:on"));
        QVERIFY(at("QComboBox::down-arrow") < at("QComboBox"));
        QVERIFY(at("QComboBox") < at("QComboBoxPrivateContainer"));
        QVERIFY(at("QDialog#popup") > at("QMainWindow, QDialog"));
    }

    // Uses StyleSheet::build() with a Look of its own, so the gloss stored in Theme has no
    // influence here.
    void glossExtremes()
    {
        const ThemeTokens t = Theme::tokens(ThemeMode::Dark);
        StyleSheet::Look flat;
        flat.gloss = 0;
        const QString sheet = StyleSheet::build(t, flat);
        const QString r = t.raised.name();
        // arg() fills every %1 at once, so this one string demands the same colour at all four
        // stops: with k = 0 each stays at the raised colour.
        QVERIFY(ruleFor(sheet, s("QPushButton")).contains(
            QStringLiteral("stop:0 %1, stop:0.5 %1, stop:0.52 %1, stop:1 %1)").arg(r)));
        const QString p = t.panel.name();
        // The card gradient has five stops, and at gloss 0 all of them must equal the panel
        // colour.
        QVERIFY(ruleFor(sheet, s("QFrame#card")).contains(
            QStringLiteral("stop:0 %1, stop:0.12 %1, stop:0.30 %1, stop:0.305 %1, stop:1 %1)").arg(p)));

        // At 100 the stops overshoot by two thirds and clamp per channel.
        StyleSheet::Look strong;
        strong.gloss = 100;
        ThemeTokens bright = t;
        // Red is already at 255 and blue starts at 192. lighter(122) brings blue to about 248, and
        // five thirds of that step lead to about 285, beyond the range.
        bright.accent = c("#ffe0c0");
        const QString over = StyleSheet::build(bright, strong);
        const QColor first = towards(bright.accent, bright.accent.lighter(122), 100 / 60.0);
        // Makes sure that the chosen accent really reaches the clamp before the sheet is held
        // against it.
        QCOMPARE(first, c("#ffffff"));
        QVERIFY(ruleFor(over, s("QPushButton#primary")).contains(QStringLiteral("stop:0 #ffffff,")));
    }

    // An invalid glow colour stands for one derived from the accent. The scale column is the
    // factor of the look: 0.8 for dark, 0.35 for light.
    void glowGradient_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<int>("glow");
        QTest::addColumn<QColor>("glowA");
        QTest::addColumn<QColor>("glowB");
        QTest::addColumn<double>("scale");
        QTest::newRow("dark shipped") << ThemeMode::Dark << 65 << c("#c3cad6") << c("#4e5055") << 0.8;
        QTest::newRow("dark accent") << ThemeMode::Dark << 100 << QColor() << QColor() << 0.8;
        QTest::newRow("light accent") << ThemeMode::Light << 100 << QColor() << QColor() << 0.35;
    }
    void glowGradient()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(int, glow);
        QFETCH(QColor, glowA);
        QFETCH(QColor, glowB);
        QFETCH(double, scale);
        Theme::setBgGlow(mode, glow);
        Theme::setBgGlowColors(mode, glowA, glowB);
        const ThemeTokens t = Theme::tokens(mode);
        // The effective strength: glow 65 in the dark look gives 0.65 * 0.8 = 0.52.
        const double g = glow / 100.0 * scale;
        const QColor a = glowA.isValid() ? glowA : t.accent;
        // The second colour is the accent turned by 40 degrees, with a floor under saturation and
        // value so that a dull accent still glows. The modulo wraps the hue: 350 becomes 30.
        const QColor b = glowB.isValid() ? glowB
                                         : QColor::fromHsv((t.accent.hsvHue() + 40) % 360,
                                                           std::max(t.accent.hsvSaturation(), 120),
                                                           std::max(t.accent.value(), 150));
        // Blends from the background to y by the share f. In the first row the red channel at stop
        // 0.20 is 18 * 0.48 + 195 * 0.52 = 110.04, which gives 110.
        auto mix = [&t](const QColor &y, double f) {
            f = std::min(f, 1.0);
            auto ch = [f](int p, int q) { return int(std::floor(p * (1 - f) + q * f + 0.5)); };
            return QColor(ch(t.bg.red(), y.red()), ch(t.bg.green(), y.green()), ch(t.bg.blue(), y.blue())).name();
        };
        // The gradient runs diagonally. Stop 0.42 is the bare background and separates the two
        // glow colours; the shares are fixed fractions of g.
        const QString expected =
            QStringLiteral("QMainWindow, QDialog { background: qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 %1, "
                           "stop:0.20 %2, stop:0.42 %3, stop:0.66 %4, stop:0.84 %5, stop:1 %6); }")
                .arg(mix(a, 0.4 * g), mix(a, g), t.bg.name(), mix(b, 0.85 * g), mix(b, 0.5 * g), mix(a, 0.25 * g));
        QCOMPARE(ruleFor(Theme::buildStyleSheet(t), s("QMainWindow, QDialog")), expected);
    }

    // The look changes between lightness 127 and 128. The built-in backgrounds lie well away from
    // that: about 16 for the dark one and 195 for the light one.
    void lightOrDarkLook_data()
    {
        QTest::addColumn<QColor>("bg");
        QTest::addColumn<bool>("light");
        QTest::newRow("lightness 127") << QColor::fromHsl(0, 0, 127) << false;
        QTest::newRow("lightness 128") << QColor::fromHsl(0, 0, 128) << true;
        QTest::newRow("dark built-in") << c("#12100f") << false;
        QTest::newRow("light built-in") << c("#b0c2d6") << true;
    }
    void lightOrDarkLook()
    {
        QFETCH(QColor, bg);
        QFETCH(bool, light);
        const ThemeTokens t = tokensWithBg(bg);
        QCOMPARE(StyleSheet::isLightLook(t), light);
        // The look picks the settings index: gloss 0 in dark, 60 in light.
        Theme::setGloss(ThemeMode::Dark, 0);
        Theme::setGloss(ThemeMode::Light, 60);
        const QString sheet = Theme::buildStyleSheet(t);
        // The two modes hold different gloss values, so reading the wrong one would show: gloss 0
        // makes the button flat, 60 gives it the full gradient.
        const Expected e = expectedFor(t, light, light ? 60 : 0);
        QCOMPARE(ruleFor(sheet, s("QPushButton")),
                 QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; "
                                "padding: 8px 16px; }")
                     .arg(e.glossBtn, e.glossEdge));
        QCOMPARE(ruleFor(sheet, s("QPushButton#primary:hover")),
                 QStringLiteral("QPushButton#primary:hover { background: %1; border-color: %2; }")
                     .arg(e.glossAccHot, e.accentHover));
    }

    void darkModeWithLightBaseUsesLightSheet()
    {
        // The sheet follows its background, the brushes follow the mode.
        Theme::setBaseColor(ThemeMode::Dark, c("#e0e0e0"));
        // The settings of the two modes are set far apart, so that each check below shows whose
        // values were used. The dark glow stays at 0 from the reset.
        Theme::setGloss(ThemeMode::Dark, 0);
        Theme::setGloss(ThemeMode::Light, 60);
        Theme::setBgGlow(ThemeMode::Light, 100);
        const ThemeTokens t = Theme::tokens(ThemeMode::Dark);
        const QString sheet = Theme::buildStyleSheet(t);
        // Border colour at alpha 150 is the edge of the light look; the dark look would use the
        // text colour at alpha 70.
        QVERIFY(ruleFor(sheet, s("QFrame#card")).contains(rgba(t.border, 150)));
        QVERIFY(ruleFor(sheet, s("QMainWindow, QDialog")).contains(QLatin1String("qlineargradient")));
        QVERIFY(ruleFor(sheet, s("QPushButton")).contains(QLatin1String("stop:0 #ffffff")));
        // The brush is asked for the dark mode, whose glow is 0, and stays solid although the
        // sheet above shows the light mode's gradient.
        QCOMPARE(Theme::backdropBrush(ThemeMode::Dark, QRectF(0, 0, 4, 4)).style(), Qt::SolidPattern);
    }

    // With glow 0 the rule must hold a plain colour, not a gradient whose stops are all equal.
    void plainBackgroundWithoutGlow()
    {
        const ThemeTokens t = Theme::tokens(ThemeMode::Light);
        QCOMPARE(ruleFor(Theme::buildStyleSheet(t), s("QMainWindow, QDialog")),
                 QStringLiteral("QMainWindow, QDialog { background: #b0c2d6; }"));
    }

    // The dot's colours come from selector specificity; check what a real label ends up with.
    void dotStates_data()
    {
        QTest::addColumn<QVariant>("running");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("blink");
        QTest::addColumn<QString>("token");
        QTest::newRow("idle") << QVariant() << s("idle") << QString() << s("muted");
        QTest::newRow("running flag") << QVariant(true) << QString() << QString() << s("ok");
        QTest::newRow("running state") << QVariant() << s("running") << s("on") << s("ok");
        // Both ways of marking a running dot are present, and the blink rule still has to win over
        // them.
        QTest::newRow("running, blink off") << QVariant(true) << s("running") << s("off") << s("muted");
        QTest::newRow("error") << QVariant() << s("error") << s("on") << s("bad");
        QTest::newRow("error, blink off") << QVariant() << s("error") << s("off") << s("muted");
        QTest::newRow("done") << QVariant() << s("done") << QString() << s("ok");
    }
    void dotStates()
    {
        QFETCH(QVariant, running);
        QFETCH(QString, state);
        QFETCH(QString, blink);
        QFETCH(QString, token);
        // The sheet must be in place before the label is polished, since polishing is what
        // resolves it.
        Theme::apply(ThemeMode::Dark);
        const ThemeTokens t = Theme::tokens(ThemeMode::Dark);
        QLabel dot(QStringLiteral("\u25cf"));
        dot.setObjectName(QStringLiteral("dot"));
        // Property selectors are evaluated during polishing. A property changed afterwards would
        // have no effect until the widget is polished again, so all are set before
        // ensurePolished().
        if (running.isValid())
            dot.setProperty("running", running);
        if (!state.isEmpty())
            dot.setProperty("state", state);
        if (!blink.isEmpty())
            dot.setProperty("blink", blink);
        dot.ensurePolished();
        const QColor want = token == QLatin1String("ok") ? t.ok : token == QLatin1String("bad") ? t.bad : t.muted;
        // Qt writes the colour that won the cascade into the label's palette, which makes the
        // outcome readable here.
        QCOMPARE(dot.palette().color(QPalette::WindowText).name(), want.name());
        // The dot's own size has to win over the 14 pixels of the general QWidget rule.
        QCOMPARE(dot.font().pixelSize(), 11);
    }

    // families() lists what the sheet asks for, not what is installed, so the checks on names hold
    // on machines without these fonts.
    void fontsNameTheFamiliesWithFallbacks()
    {
        Theme::apply(ThemeMode::Light);
        QLabel label(QStringLiteral("Text"));
        label.ensurePolished();
        const QStringList families = label.font().families();
        QVERIFY2(!families.isEmpty(), qPrintable(label.font().toString()));
        QCOMPARE(families.first(), QStringLiteral("IBM Plex Sans"));
        QVERIFY(families.contains(QStringLiteral("Segoe UI")));
        QCOMPARE(label.font().pixelSize(), 14);
        QCOMPARE(label.palette().color(QPalette::WindowText).name(), Theme::tokens(ThemeMode::Light).text.name());
        // Whatever font the system substitutes, text still gets laid out.
        QVERIFY(QFontMetrics(label.font()).height() > 0);
    }
};

// The .moc include below is needed because a class with Q_OBJECT is declared in a source file and
// not in a header.
QV_TEST_MAIN(TestStyleSheet)
#include "tst_StyleSheet.moc"
