/*
 * Turns a palette and a look into the text of a Qt style sheet. The rules are written once with
 * @names in place of colours; values() works out a colour or gradient for each name, and build()
 * puts them in by plain text replacement. A second, smaller template for arrows uses numbered
 * places instead and is filled by arrowRules(). Light and dark looks differ only in the values and
 * the arrow images, never in the main rules. Nothing is stored between calls, so the same
 * arguments give the same text.
 */
#include "widgets/StyleSheet.h"

#include "widgets/ThemeColors.h"

namespace {

// Later rules of equal specificity win, so the order of the rules is part of the look.
const char kTemplate[] = R"QSS(QWidget { color: @text; font-family: "IBM Plex Sans", "Segoe UI", sans-serif; font-size: 14px; }
QMainWindow, QDialog { background: @bgGlow; }
QLabel { background: transparent; }
QLabel#muted { color: @muted; }
QLabel#cardTitle { font-weight: 600; font-size: 16px; }
QLabel#hint { color: @warn; font-weight: 700; }
QLabel#dot { color: @muted; font-size: 11px; }
QLabel#dot[running="true"] { color: @ok; }
QLabel#dot[state="running"] { color: @ok; }
QLabel#dot[state="running"][blink="off"] { color: @muted; }
QLabel#dot[state="paused"] { color: @ok; }
QLabel#dot[state="error"] { color: @bad; }
QLabel#dot[state="error"][blink="off"] { color: @muted; }
QLabel#dot[state="done"] { color: @ok; font-weight: 700; }
QLabel#statusText { font-size: 15px; font-weight: 600; }
QFrame#header { background: transparent; border: none; }
QFrame#bottomBar { background: @panel; border: none; border-top: 1px solid @border; }
QFrame#sidebar { background: @glossPanel; border: 1px solid @glossEdge; border-radius: 16px; }
QFrame#card { background: @glossPanel; border: 1px solid @glossEdge; border-radius: 16px; }
QWidget#profileItem { background: transparent; }
QPushButton { background: @glossBtn; border: 1px solid @glossEdge; border-radius: 8px; padding: 8px 16px; }
QPushButton:hover { background: @glossBtnHot; border-color: @muted; }
QPushButton:disabled { color: @disabled; background: transparent; border-color: @border; }
QPushButton#primary { background: @glossAcc; color: @onAccent; border: 1px solid @accentHover; font-weight: 600; }
QPushButton#primary:hover { background: @glossAccHot; border-color: @accentHover; }
QPushButton#primary:disabled { background: @raised; color: @disabled; border-color: @border; }
QPushButton#danger { background: transparent; color: @bad; border: 1px solid @bad; font-weight: 600; }
QPushButton#danger:hover { background: @badTint; border-color: @bad; }
QPushButton#danger:disabled { color: @disabled; border-color: @border; background: transparent; }
QPushButton#quiet { background: transparent; border: 1px solid transparent; color: @muted; }
QPushButton#quiet:hover { color: @text; background: @raised; border-color: @border; }
QPushButton#quiet:disabled { color: @disabled; }
QPushButton#addProfile { background: @glossAcc; border: 1px solid @accentHover; color: @onAccent; font-weight: 600; padding: 9px 16px; }
QPushButton#addProfile:hover { background: @glossAccHot; border-color: @accentHover; }
QPushButton#small { padding: 5px 12px; font-size: 13px; }
QPushButton#small:checked { background: @accentTint; border: 1px solid @accent; color: @accent; font-weight: 600; }
QFrame#toolGroup { background: transparent; border: 1px solid @border; border-radius: 10px; }
QFrame#toolGroup QPushButton { border: none; background: transparent; border-radius: 8px; padding: 6px 12px; }
QFrame#toolGroup QPushButton:hover { background: @raised; }
QFrame#toolGroup QFrame#toolSep { background: @border; border: none; }
QPushButton#closeX { border: none; background: transparent; padding: 2px 8px; color: @muted; font-size: 15px; }
QPushButton#closeX:hover { color: @bad; background: transparent; }
QPushButton#connectBtn { font-weight: 600; }
QPushButton#connectBtn[state="connecting"] { border-color: @warn; color: @warn; }
QPushButton#connectBtn[state="connected"] { border-color: @ok; color: @ok; font-weight: 600; }
QPushButton#connectBtn[state="failed"] { border-color: @bad; color: @bad; font-weight: 600; }
QSpinBox, QDoubleSpinBox, QDateTimeEdit, QDateEdit, QTimeEdit { background: @glossInput; color: @text; border: 1px solid @border; border-radius: 8px; padding: 5px 8px; selection-background-color: @accent; selection-color: @onAccent; }
QSpinBox:hover, QDoubleSpinBox:hover, QDateTimeEdit:hover, QDateEdit:hover, QTimeEdit:hover { border-color: @muted; }
QSpinBox:focus, QDoubleSpinBox:focus, QDateTimeEdit:focus, QDateEdit:focus, QTimeEdit:focus { border-color: @accent; }
QCalendarWidget QWidget { background: @panel; color: @text; }
QCalendarWidget QAbstractItemView { background: @panel; color: @text; selection-background-color: @accent; selection-color: @onAccent; }
QCalendarWidget QAbstractItemView:disabled { color: @muted; }
QLineEdit, QComboBox, QPlainTextEdit { background: @glossInput; border: 1px solid @border; border-bottom-color: @glossEdge; border-radius: 8px; padding: 7px 10px; }
QLineEdit, QPlainTextEdit { selection-background-color: @accent; selection-color: @onAccent; }
QLineEdit:hover, QComboBox:hover, QPlainTextEdit:hover { border-color: @muted; }
QLineEdit:focus, QPlainTextEdit:focus { border-color: @accent; }
QComboBox, QComboBox:focus, QComboBox:on { border: 1px solid @border; border-radius: 8px; padding: 7px 10px; }
QComboBox:hover, QComboBox:focus:hover { border-color: @muted; }
QLineEdit:read-only { color: @muted; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; border: none; width: 26px; }
QComboBox::down-arrow { image: none; width: 0; height: 0; border-left: 5px solid transparent; border-right: 5px solid transparent; border-top: 7px solid @muted; margin-right: 9px; }
QComboBox::down-arrow:on, QComboBox:hover::down-arrow { border-top-color: @accent; }
QComboBox { combobox-popup: 0; }
QComboBoxPrivateContainer { background: @panel; border: none; margin: 0; padding: 0; }
QComboBox QAbstractItemView::item { padding: 6px 10px; min-height: 22px; }
QComboBox QAbstractItemView { background: @panel; border: 1px solid @muted; selection-background-color: @raised; selection-color: @text; outline: none; }
QPlainTextEdit#log { font-family: "IBM Plex Mono", Consolas, monospace; font-size: 13px; }
QCheckBox { spacing: 9px; background: transparent; }
QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid @muted; border-radius: 4px; background: @bg; }
QCheckBox::indicator:hover { border-color: @accent; }
QCheckBox::indicator:checked { background: @accent; border-color: @accent; image: url(:/check.png); }
QListWidget { background: transparent; border: none; outline: none; }
QListWidget::item { border: 1px solid @border; border-radius: 10px; background: @panel; margin: 3px 0; }
QListWidget::item:hover { border-color: @muted; }
QListWidget::item:selected { border: 1px solid @accentEdge; border-left: 3px solid @accent; background: @accentTint; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QTabWidget::pane { border: 1px solid @border; border-radius: 10px; top: -1px; }
QTabBar::tab { background: transparent; padding: 9px 16px; color: @muted; border: none; border-bottom: 2px solid transparent; }
QTabBar::tab:selected { color: @text; font-weight: 600; border-bottom: 2px solid @accent; }
QTabBar::tab:hover { color: @text; }
QDialog#popup { background: @panel; border: 2px solid @accentEdge; border-radius: 14px; }
QListView::indicator { width: 16px; height: 16px; border: 1px solid @muted; border-radius: 4px; background: transparent; }
QListView::indicator:checked { background: @accent; border-color: @accent; image: url(:/check.png); }
QFrame#divider { background: @border; border: none; }
QFrame#mediaPanel { background: @panel; border: 2px solid @accentEdge; border-radius: 12px; }
QFrame#statBox { background: @raised; border: 1px solid @border; border-radius: 12px; }
QFrame#statBox QLabel { background: transparent; border: none; }
QMenu { background: @panel; border: 1px solid @border; border-radius: 8px; padding: 5px; }
QMenu::item { padding: 8px 20px; border-radius: 5px; }
QMenu::item:selected { background: @raised; }
QToolTip { background: @raised; color: @text; border: 1px solid @border; padding: 5px; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar::handle:vertical { background: @border; border-radius: 5px; min-height: 28px; }
QScrollBar::handle:vertical:hover { background: @muted; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle:horizontal { background: @border; border-radius: 5px; min-width: 28px; }
QScrollBar::handle:horizontal:hover { background: @muted; }
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }
)QSS";

// Up and down arrows of spin boxes, date-time edits and editable combo boxes. The style sheet
// cannot draw a triangle itself (a bordered empty box is all Qt 6.4 makes of the border trick), so
// these rules name compiled-in images, one set for each look. Non-editable combo boxes are
// painted by ComboPainter and never reach the combo rules here. The template's
// "QComboBox:hover::down-arrow" reads as a rule for the box itself and paints the top edge of an
// editable box in the accent at all times; the last two rules put that edge back.
const char kArrowTemplate[] = R"QSS(QAbstractSpinBox::up-button { subcontrol-origin: border; subcontrol-position: top right; width: 24px; border: none; background: transparent; }
QAbstractSpinBox::down-button { subcontrol-origin: border; subcontrol-position: bottom right; width: 24px; border: none; background: transparent; }
QAbstractSpinBox::up-arrow { image: url(:/arrows/%1/up.png); width: 10px; height: 6px; }
QAbstractSpinBox::up-arrow:hover, QAbstractSpinBox::up-arrow:pressed { image: url(:/arrows/%1/up-hot.png); }
QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off { image: url(:/arrows/%1/up-off.png); }
QAbstractSpinBox::down-arrow { image: url(:/arrows/%1/down.png); width: 10px; height: 6px; }
QAbstractSpinBox::down-arrow:hover, QAbstractSpinBox::down-arrow:pressed { image: url(:/arrows/%1/down-hot.png); }
QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off { image: url(:/arrows/%1/down-off.png); }
QDateTimeEdit::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 26px; border: none; }
QComboBox::down-arrow:editable { image: url(:/arrows/%1/down.png); border: none; width: 10px; height: 6px; margin-right: 9px; }
QComboBox::down-arrow:editable:hover, QComboBox::down-arrow:editable:on { image: url(:/arrows/%1/down-hot.png); }
QComboBox::down-arrow:editable:disabled { image: url(:/arrows/%1/down-off.png); }
QComboBox:editable:!hover { border-top-color: %2; }
QComboBox:editable:hover { border-top-color: %3; }
)QSS";

// Makes a top-to-bottom gradient with four stops, each taken from the base towards its own target
// colour with the strength k. The stops at 0.5 and 0.52 lie so close that they read as a hard
// edge: on a button 50 pixels high the change happens between pixel 25 and 26, like light on
// glass.
QString grad4(const QColor &base, const QColor &c0, const QColor &c50, const QColor &c52, const QColor &c100,
              double k)
{
    // QColor::name() writes #rrggbb and drops the alpha, so these gradients are opaque.
    return QStringLiteral("qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 %1, stop:0.5 %2, stop:0.52 %3, stop:1 %4)")
        .arg(ThemeColors::towards(base, c0, k).name(), ThemeColors::towards(base, c50, k).name(),
             ThemeColors::towards(base, c52, k).name(), ThemeColors::towards(base, c100, k).name());
}

// Writes a colour with its transparency, which QColor::name() would lose. Alpha counts from 0 to
// 255, so 40 is about 16 percent, and it replaces the alpha the colour itself may carry.
QString rgba(const QColor &c, int alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// Makes the diagonal gradient of cards and the sidebar, from the top left to the bottom right
// corner.
QString glossPanel(const QColor &panel, bool light, double k)
{
    // panelStops() takes a flag for dark, hence the negation. At least five stops must come back,
    // as entries 0 to 4 are read below.
    const QGradientStops s = ThemeColors::panelStops(panel, !light, k);
    // Only the colours are taken from the stops; the positions are written out here. If the
    // positions in panelStops() change, this text has to change with them. The step from 0.30 to
    // 0.305 draws a sharp diagonal edge.
    return QStringLiteral("qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 %1, stop:0.12 %2, stop:0.30 %3, "
                          "stop:0.305 %4, stop:1 %5)")
        .arg(s.at(0).second.name(), s.at(1).second.name(), s.at(2).second.name(), s.at(3).second.name(),
             s.at(4).second.name());
}

// Makes the background of main windows and dialogs: a diagonal gradient with two glow colours, or
// one flat colour when there is no glow. Both forms are valid after "background:", so the template
// need not know which one it gets.
QString bgGlow(const ThemeTokens &t, const StyleSheet::Look &look, bool light)
{
    const double g = ThemeColors::glowStrength(look.bgGlow, !light);
    // Without glow a plain colour is enough, and the glow colours are not looked at.
    if (g <= 0.0)
        return t.bg.name();
    // An invalid colour in the look means "not chosen". The first glow then falls back to the
    // accent.
    const QColor a = look.glowA.isValid() ? look.glowA : t.accent;
    // The fallback is derived from the theme's accent, not from the first glow, so choosing only
    // glowA leaves the second glow unchanged.
    const QColor b = look.glowB.isValid() ? look.glowB : ThemeColors::derivedGlowB(t.accent);
    const QGradientStops s = ThemeColors::backdropStops(t.bg, a, b, g);
    // Entries 0, 1, 3, 4 and 5 are read, so the list needs at least six stops. The stop at 0.42 is
    // the plain background colour itself, which keeps the two glows apart. The positions are fixed
    // here as in glossPanel().
    return QStringLiteral("qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 %1, stop:0.20 %2, stop:0.42 %3, "
                          "stop:0.66 %4, stop:0.84 %5, stop:1 %6)")
        .arg(s.at(0).second.name(), s.at(1).second.name(), t.bg.name(), s.at(3).second.name(),
             s.at(4).second.name(), s.at(5).second.name());
}

// Truncated per-channel blend of panel and muted, for text that must read as switched off.
QColor disabled(const QColor &panel, const QColor &muted, double p, double m)
{
    // With weights 0.32 and 0.68, a panel red of 30 and a muted red of 140 give 9.6 + 95.2 =
    // 104.8, stored as 104. The weights have to add up to no more than 1, or a channel could pass
    // 255 and make the colour invalid.
    return QColor(int(panel.red() * p + muted.red() * m), int(panel.green() * p + muted.green() * m),
                  int(panel.blue() * p + muted.blue() * m));
}

} // namespace

// Decides between light and dark from the background colour alone, so a custom palette is sorted
// by how it looks and needs no flag. The HSL lightness is the mean of the largest and smallest
// channel: #f0f4f8 gives 244 and is light, #101820 gives 24 and is dark.
bool StyleSheet::isLightLook(const ThemeTokens &tokens)
{
    return tokens.bg.lightness() >= 128;
}

// Returns the main rules with their @names still in place. Each byte becomes one character, so the
// template has to stay within Latin-1.
QString StyleSheet::templateText()
{
    return QString::fromLatin1(kTemplate);
}

// Works out the text for each @name as an ordered list. A list and not a map, because build()
// replaces in exactly this order. Where one name begins with another, the longer has to come
// first: @glossBtnHot before @glossBtn, @glossAccHot before @glossAcc, @accentHover, @accentTint
// and @accentEdge before @accent, and @badTint before @bad. A new name has to be placed by the
// same rule.
QVector<QPair<QString, QString>> StyleSheet::values(const ThemeTokens &t, const Look &look)
{
    const bool light = isLightLook(t);
    // A gloss of 60 gives the full strength 1.0, 30 gives 0.5 and 0 gives 0. Dividing by 60.0
    // keeps the fraction.
    const double k = look.gloss / 60.0;
    const QColor white(255, 255, 255);
    const QColor &r = t.raised;
    const QColor &a = t.accent;

    QVector<QPair<QString, QString>> v;
    auto add = [&v](const char *name, const QString &value) { v.append({QString::fromLatin1(name), value}); };
    add("@bgGlow", bgGlow(t, look, light));
    add("@glossPanel", glossPanel(t.panel, light, k));
    {
        // Input fields are darker at the top, which makes them look sunk in. darker(135) divides
        // the brightness by 1.35, so 54 becomes 40; the light look needs only a faint shade of
        // 106.
        const QColor top = light ? t.panel.darker(106) : t.bg.darker(135);
        const QColor rest = light ? t.panel : t.bg;
        // The second colour is used for both 0.4 and 1, so the lower part of the field stays flat.
        add("@glossInput",
            QStringLiteral("qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 %1, stop:0.4 %2, stop:1 %2)")
                .arg(top.name(), rest.name()));
    }
    // The hover gradient has brighter targets than the normal one below, such as 165 against 148
    // at the top of a dark button. lighter() multiplies the brightness, so a pure black raised
    // colour would stay black.
    add("@glossBtnHot", light ? grad4(r, white, QColor(0xf7, 0xfb, 0xff), r.darker(104), r, k)
                              : grad4(r, r.lighter(165), r.lighter(138), r, r.lighter(140), k));
    // In a light look the shine goes up to white and the lower half is shaded; a dark look gets
    // its shine from brighter tones of the button colour, as white would be too harsh a target.
    add("@glossBtn", light ? grad4(r, white, r.lighter(106), r.darker(108), r.darker(102), k)
                           : grad4(r, r.lighter(148), r.lighter(124), r.darker(104), r.lighter(108), k));
    // Accent buttons use the same factors in light and dark looks, because their base is the
    // accent and not a background tone.
    add("@glossAccHot", grad4(a, a.lighter(132), a.lighter(116), a, a.lighter(110), k));
    add("@glossAcc", grad4(a, a.lighter(122), a.lighter(108), a.darker(104), a.lighter(104), k));
    // The light look softens its border colour to about 59 percent; the dark look uses the text
    // colour at about 27 percent, which shows as a thin bright rim.
    add("@glossEdge", light ? rgba(t.border, 150) : rgba(t.text, 70));
    // Darker on light and brighter on dark, so the edge stands out from the background in both
    // looks.
    add("@accentHover", (light ? a.darker(108) : a.lighter(112)).name());
    // Faint enough for the surface below to show through a checked or selected item. The next line
    // gives the stronger version for borders.
    add("@accentTint", rgba(a, 40));
    add("@accentEdge", rgba(a, 170));
    add("@badTint", rgba(t.bad, 40));
    // Both pairs of weights add up to 1. The light look keeps more of the muted colour, 0.8
    // against 0.68.
    add("@disabled",
        (light ? disabled(t.panel, t.muted, 0.2, 0.8) : disabled(t.panel, t.muted, 0.32, 0.68)).name());
    // From here on the palette colours go in unchanged. The short names @bg, @accent and @bad have
    // to stay below their longer relatives above.
    add("@bg", t.bg.name());
    add("@panel", t.panel.name());
    add("@raised", t.raised.name());
    add("@text", t.text.name());
    add("@muted", t.muted.name());
    add("@border", t.border.name());
    // Its place relative to @accent does not matter: the text "@accent" does not occur in
    // "@onAccent".
    add("@onAccent", t.onAccent.name());
    add("@accent", t.accent.name());
    add("@ok", t.ok.name());
    add("@warn", t.warn.name());
    add("@bad", t.bad.name());
    return v;
}

// Fills the arrow rules for one look. They hold no @names, so the replacements in build() leave
// them untouched.
QString StyleSheet::arrowRules(const ThemeTokens &tokens)
{
    // Becomes a folder in the resource path: a dark look reads :/arrows/dark/up.png. Both folders
    // need the same file names.
    const QString set = isLightLook(tokens) ? QStringLiteral("light") : QStringLiteral("dark");
    // The border and muted colours are the ones the template gives a combo box at rest and under
    // the pointer, so the top edge matches the other three sides.
    return QString::fromLatin1(kArrowTemplate).arg(set, tokens.border.name(), tokens.muted.name());
}

// Returns the finished sheet as text and applies it to nothing. A name used in the template but
// absent from values() would stay in the sheet as it is, so each new @name needs an entry there.
QString StyleSheet::build(const ThemeTokens &tokens, const Look &look)
{
    // The arrow rules are joined on at the end so that they win over template rules of equal
    // specificity.
    QString sheet = templateText() + arrowRules(tokens);
    // Longer names first where one begins with another (@bgGlow before @bg, ...): the order is fixed.
    const auto pairs = values(tokens, look);
    // Each pass replaces all occurrences of one name. With @bg first, "@bgGlow" would turn into
    // something like "#101820Glow" and its rule would break. The values contain no @, so a later
    // pass cannot change what an earlier one put in.
    for (const auto &p : pairs)
        sheet.replace(p.first, p.second, Qt::CaseSensitive);
    return sheet;
}
