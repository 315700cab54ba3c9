/*
 * Pins down the colour looks of the app: the ready-made styles, the look derived from a glow
 * swatch, the shipped defaults and the style sheets of chips and swatches. A look is a ModeLook
 * value, and where a mode is passed, 0 is dark and 1 is light. The with... functions return a look
 * that the tests compare field by field or hand on to a style-sheet function. Derived colours are
 * checked against HSV values worked out by hand. The settings are cleared before each test,
 * because the last one writes to them and expects shipped values at its start.
 */
#include "support/TestMain.h"

#include "app/ColourStyles.h"
#include "model/AppSettings.h"

#include <QRegularExpression>
#include <QSet>
#include <QSettings>

namespace {

// The names used here have no alpha part, so the colours are opaque RGB ones. An unset colour is
// written QColor() instead, which == tells apart from any valid colour, black included.
QColor c(const char *name)
{
    return QColor(QLatin1String(name));
}

// "h/s/v" as the stored colour text of that HSV colour.
QString fromHsv(const QString &hsv)
{
    // All three parts must be there, since at() does not allow an index past the end. "217/23/85"
    // becomes fromHsv(217, 23, 85), whose name is "#4d5055".
    const QStringList p = hsv.split(QLatin1Char('/'));
    return QColor::fromHsv(p.at(0).toInt(), p.at(1).toInt(), p.at(2).toInt()).name();
}

} // namespace

class TestColourStyles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this before each test function and before each row of a table. Without it, the
    // accent and gloss that storedLook() writes would still be there on the next run.
    void init()
    {
        QSettings(QStringLiteral("Quorvantel"), QStringLiteral("Quorvantel")).clear();
    }

    // Checks the form of each row first, then a few fixed positions, because the other tests
    // address styles by index.
    void styleTable()
    {
        // A repeated name would not grow the set, so the size check below demands 43 different
        // names.
        QSet<QString> names;
        // The group is optional, so an empty text passes as well as "#0d0d0e". Upper case such as
        // "#ABCDEF" and the short form "#fff" fail, which keeps the table in the form that
        // colourText() gives back.
        const QRegularExpression colourText(QStringLiteral("^(#[0-9a-f]{6})?$"));
        for (int i = 0; i < ColourStyles::kStyleCount; ++i) {
            const ColourStyles::StyleRow &row = ColourStyles::style(i);
            names.insert(QString::fromUtf8(row.name));
            for (const char *text : {row.base, row.accent, row.glowA, row.glowB})
                QVERIFY2(colourText.match(QString::fromLatin1(text)).hasMatch(), row.name);
            // Both ends are legal: style 41 has gloss 0 and style 42 has gloss 100.
            QVERIFY(row.gloss >= 0 && row.gloss <= 100);
            QVERIFY(row.bgGlow >= 0 && row.bgGlow <= 100);
        }
        QCOMPARE(names.size(), 43);
        QCOMPARE(QString::fromUtf8(ColourStyles::style(0).name), QStringLiteral("Jet black"));
        QCOMPARE(QString::fromUtf8(ColourStyles::style(42).name), QStringLiteral("Full gloss graphite"));
        QCOMPARE(ColourStyles::styleName(26), QStringLiteral("Warm graphite"));

        // The default row is the shipped dark look.
        const ColourStyles::StyleRow &def = ColourStyles::style(25);
        // Mode 0, the dark one. The same look is written down in two tables, and the comparisons
        // below fail as soon as one of them is changed without the other.
        const AppSettings::ShippedLook &shipped = AppSettings::shippedLook(0);
        QCOMPARE(QString::fromUtf8(def.name), QStringLiteral("Silver graphite (default)"));
        QCOMPARE(QString::fromLatin1(def.base), QString::fromLatin1(shipped.baseColor));
        QCOMPARE(QString::fromLatin1(def.accent), QString::fromLatin1(shipped.accent));
        QCOMPARE(def.gloss, shipped.gloss);
        QCOMPARE(def.bgGlow, shipped.bgGlow);
        QCOMPARE(QString::fromLatin1(def.glowA), QString::fromLatin1(shipped.glowA));
        QCOMPARE(QString::fromLatin1(def.glowB), QString::fromLatin1(shipped.glowB));
    }

    // QColor() marks a colour the style leaves unset. The graphite rows set none at all and differ
    // in gloss alone, while Carbon black and Nebula bring their own glow colours and a background
    // glow.
    void readyMadeStyles_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<int>("gloss");
        QTest::addColumn<int>("bgGlow");
        QTest::addColumn<QColor>("glowA");
        QTest::addColumn<QColor>("glowB");
        QTest::newRow("Jet black") << 0 << c("#050505") << c("#ff6b35") << 45 << 0 << QColor() << QColor();
        QTest::newRow("Carbon black") << 1 << c("#0a0b0d") << c("#4fa3ff") << 55 << 25 << c("#1c2433") << c("#2a3345");
        QTest::newRow("Nebula") << 24 << c("#1a1030") << c("#c084fc") << 55 << 65 << c("#14a39a") << c("#7a3fd0");
        QTest::newRow("Warm graphite") << 26 << QColor() << QColor() << 60 << 0 << QColor() << QColor();
        QTest::newRow("Flat graphite") << 41 << QColor() << QColor() << 0 << 0 << QColor() << QColor();
        QTest::newRow("Full gloss graphite") << 42 << QColor() << QColor() << 100 << 0 << QColor() << QColor();
    }
    // withStyle() gets nothing but the index, so no field of an earlier look can be carried over.
    void readyMadeStyles()
    {
        QFETCH(int, index);
        QFETCH(QColor, base);
        QFETCH(QColor, accent);
        QFETCH(int, gloss);
        QFETCH(int, bgGlow);
        QFETCH(QColor, glowA);
        QFETCH(QColor, glowB);
        const ColourStyles::ModeLook look = ColourStyles::withStyle(index);
        QCOMPARE(look.base, base);
        QCOMPARE(look.accent, accent);
        QCOMPARE(look.gloss, gloss);
        QCOMPARE(look.bgGlow, bgGlow);
        QCOMPARE(look.glowA, glowA);
        QCOMPARE(look.glowB, glowB);
    }

    // Style 26 has neither a base nor glow colours, yet the chip must not come out blank: all
    // three gradient stops fall back to the same built-in dark colour.
    void warmGraphiteChipShowsThePlainBase()
    {
        const ColourStyles::ModeLook look = ColourStyles::withStyle(26);
        QCOMPARE(ColourStyles::glowChipStyle(0, look),
                 QStringLiteral("QFrame { background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #12100f, stop:0.5 "
                                "#12100f, stop:1 #12100f); border:2px solid #9aa0a8; border-radius:8px; }"));
    }

    // The appearance results of a glow swatch in both modes, given as hue/saturation/value.
    void glowSwatch_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QColor>("swatch");
        QTest::addColumn<int>("bgGlowBefore");
        // Plain literals can fill this QString column, because QtTest's << operator turns a const
        // char * into a QString.
        QTest::addColumn<QString>("glowB");
        QTest::addColumn<QString>("base");
        // A background glow below 45 is raised to 65 so that the chosen glow can be seen, and one
        // of 45 or more is kept: 20 becomes 65, while 50 and 80 stay.
        QTest::addColumn<int>("bgGlowAfter");
        // #c3cad6 is 217/23/214: glow B at value max(30, 214 * 40 / 100) = 85, base at value 14.
        QTest::newRow("dark silver, glow 20") << 0 << c("#c3cad6") << 20 << "217/23/85" << "217/23/14" << 65;
        // This row and the next sit on both sides of the threshold: 45 is kept, 44 becomes 65.
        QTest::newRow("dark silver, glow 45 stays") << 0 << c("#c3cad6") << 45 << "217/23/85" << "217/23/14" << 45;
        QTest::newRow("dark silver, glow 44 raised") << 0 << c("#c3cad6") << 44 << "217/23/85" << "217/23/14" << 65;
        // #e11d2e is 354/222/225: value 225 * 40 / 100 = 90.
        QTest::newRow("dark red") << 0 << c("#e11d2e") << 80 << "354/222/90" << "354/222/14" << 80;
        // A dark colour keeps glow B at the floor value 30.
        QTest::newRow("dark near black") << 0 << QColor::fromHsv(120, 200, 60) << 0 << "120/200/30" << "120/200/14" << 65;
        // A grey has no hue: hue 0.
        QTest::newRow("dark grey") << 0 << c("#808080") << 0 << "0/0/51" << "0/0/14" << 65;
        // Light: glow B at (h, s * 60 / 100, 245), base at (h, min(s, 70) * 45 / 100, 236).
        QTest::newRow("light silver") << 1 << c("#c3cad6") << 0 << "217/13/245" << "217/10/236" << 65;
        // Saturation 222 counts in full for glow B, 222 * 60 / 100 = 133, but is capped at 70 for
        // the base, 70 * 45 / 100 = 31. The division is a whole-number one and drops the half of
        // 31.5.
        QTest::newRow("light red") << 1 << c("#e11d2e") << 50 << "354/133/245" << "354/31/236" << 50;
        // The green is 142/211/197. Glow B gets 211 * 60 / 100 = 126, and the cap of 70 gives the
        // base the same saturation 31 as the red.
        QTest::newRow("light green") << 1 << c("#22c55e") << 10 << "142/126/245" << "142/31/236" << 65;
    }
    void glowSwatch()
    {
        QFETCH(int, mode);
        QFETCH(QColor, swatch);
        QFETCH(int, bgGlowBefore);
        QFETCH(QString, glowB);
        QFETCH(QString, base);
        QFETCH(int, bgGlowAfter);
        // Base and glow colours stay unset, so what comes back in them must stem from the swatch.
        // Accent and gloss get values of their own to show that they pass through unchanged.
        ColourStyles::ModeLook look;
        look.accent = c("#123456");
        look.gloss = 33;
        look.bgGlow = bgGlowBefore;
        const ColourStyles::ModeLook out = ColourStyles::withGlow(mode, look, swatch);
        // Compared by name, because == on QColor also compares the colour model: an HSV colour is
        // not equal to an RGB one that looks the same.
        QCOMPARE(out.glowA.name(), swatch.name());
        QCOMPARE(out.glowB.name(), fromHsv(glowB));
        QCOMPARE(out.base.name(), fromHsv(base));
        // name() leaves out the alpha value, so opacity needs its own check.
        QCOMPARE(out.glowB.alpha(), 255);
        QCOMPARE(out.base.alpha(), 255);
        QCOMPARE(out.bgGlow, bgGlowAfter);
        // Accent and gloss are not the glow's business.
        QCOMPARE(out.accent, c("#123456"));
        QCOMPARE(out.gloss, 33);
    }

    // The first dark row of glowSwatch() again, this time with fixed hex texts, so that the
    // expected values do not pass through fromHsv(). The result then goes into the chip, whose
    // stops are glow A, glow B and base in that order.
    void silverSwatchOnTheDarkPage()
    {
        ColourStyles::ModeLook look;
        look.bgGlow = 20;
        const ColourStyles::ModeLook out = ColourStyles::withGlow(0, look, c("#c3cad6"));
        QCOMPARE(out.glowA.name(), QStringLiteral("#c3cad6"));
        QCOMPARE(out.glowB.name(), QStringLiteral("#4d5055"));
        QCOMPARE(out.base.name(), QStringLiteral("#0d0d0e"));
        QCOMPARE(ColourStyles::glowChipStyle(0, out),
                 QStringLiteral("QFrame { background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #c3cad6, stop:0.5 "
                                "#4d5055, stop:1 #0d0d0e); border:2px solid #9aa0a8; border-radius:8px; }"));
    }

    void shippedGlow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QColor>("glowA");
        QTest::addColumn<QColor>("glowB");
        QTest::addColumn<int>("gloss");
        QTest::addColumn<int>("bgGlow");
        QTest::addColumn<QColor>("base");
        // Shipped glow B is "#4e5055", one step of red away from the "#4d5055" that withGlow()
        // derives from the same silver. So the shipped look has to be taken from its table and
        // cannot be worked out with withGlow().
        QTest::newRow("dark") << 0 << c("#c3cad6") << c("#4e5055") << 50 << 65 << c("#0d0d0e");
        // The light look ships without colours of its own, so going back to it must unset all
        // three.
        QTest::newRow("light") << 1 << QColor() << QColor() << 60 << 0 << QColor();
    }
    void shippedGlow()
    {
        QFETCH(int, mode);
        QFETCH(QColor, glowA);
        QFETCH(QColor, glowB);
        QFETCH(int, gloss);
        QFETCH(int, bgGlow);
        QFETCH(QColor, base);
        // Starts from a look with a green glow, so both glow colours and the base hold something
        // that must be replaced.
        const ColourStyles::ModeLook before = ColourStyles::withGlow(mode, ColourStyles::withStyle(4), c("#22c55e"));
        // Unlike withGlow(), this resets the gloss too; the accent is the one field it keeps.
        const ColourStyles::ModeLook out = ColourStyles::withShippedGlow(mode, before);
        QCOMPARE(out.glowA, glowA);
        QCOMPARE(out.glowB, glowB);
        QCOMPARE(out.gloss, gloss);
        QCOMPARE(out.bgGlow, bgGlow);
        QCOMPARE(out.base, base);
        QCOMPARE(out.accent, before.accent); // the accent stays
    }

    // A chosen accent is shown as it is. Without one the mode's built-in accent is shown, and in
    // light mode that depends on the base: "#e8601f" without a base, the darker "#d9460f" with
    // one. The dark built-in accent is the same either way.
    void accentChip_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QString>("shown");
        QTest::newRow("dark chosen") << 0 << c("#3b82f6") << QColor() << "#3b82f6";
        QTest::newRow("dark built-in") << 0 << QColor() << QColor() << "#ff7a3d";
        QTest::newRow("dark built-in with a base") << 0 << QColor() << c("#0a111c") << "#ff7a3d";
        QTest::newRow("light built-in") << 1 << QColor() << QColor() << "#e8601f";
        QTest::newRow("light built-in with a base") << 1 << QColor() << c("#d0d8e0") << "#d9460f";
    }
    void accentChip()
    {
        QFETCH(int, mode);
        QFETCH(QColor, accent);
        QFETCH(QColor, base);
        QFETCH(QString, shown);
        ColourStyles::ModeLook look;
        look.accent = accent;
        look.base = base;
        QCOMPARE(ColourStyles::accentChipStyle(mode, look),
                 QStringLiteral("QFrame { background:%1; border-radius:8px; }").arg(shown));
    }

    void swatches()
    {
        const QList<QColor> glow = ColourStyles::glowSwatches();
        // The count and both ends pin the list without repeating it. The two end colours are also
        // the ones worked through in glowSwatch().
        QCOMPARE(glow.size(), 12);
        QCOMPARE(glow.first(), c("#e11d2e"));
        QCOMPARE(glow.last(), c("#c3cad6"));
        QCOMPARE(ColourStyles::accentSwatches().size(), 8);
        QCOMPARE(ColourStyles::accentSwatches().last(), c("#ef4444"));
        // Silver has a name for its tool tip; the red shows its colour text instead.
        QCOMPARE(ColourStyles::glowSwatchToolTip(c("#c3cad6")), QStringLiteral("Silver to black"));
        QCOMPARE(ColourStyles::glowSwatchToolTip(c("#e11d2e")), QStringLiteral("#e11d2e"));
        // %2 at 45 % of the value (225 * 45 / 100 = 101), %3 at value 14.
        QCOMPARE(ColourStyles::glowSwatchStyle(c("#e11d2e")),
                 QStringLiteral("QPushButton { background: qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 #e11d2e, "
                                "stop:0.5 %1, stop:1 %2); border:2px solid #9aa0a8; border-radius:8px; }"
                                "QPushButton:hover { border-color:#ffffff; }")
                     .arg(QColor::fromHsv(354, 222, 101).name(), QColor::fromHsv(354, 222, 14).name()));
        // The border is transparent rather than absent, so its 2px are already taken up and the
        // button does not change size when hovering colours it.
        QCOMPARE(ColourStyles::accentSwatchStyle(c("#ff6b35")),
                 QStringLiteral("QPushButton { background:#ff6b35; border:2px solid transparent; border-radius:15px; }"
                                "QPushButton:hover { border-color:#ffffff; }"));
        QCOMPARE(ColourStyles::glowPickerStart(0), c("#a0283c"));
        QCOMPARE(ColourStyles::glowPickerStart(1), c("#78a0dc"));
    }

    // Texts that name no colour end up empty, and readable ones end up as "#" and six lower-case
    // digits, whichever way they were written.
    void colourTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("unreadable") << "nonsense" << "";
        QTest::newRow("upper case") << "#ABCDEF" << "#abcdef";
        QTest::newRow("short form") << "#fff" << "#ffffff";
    }
    // Goes through both directions: colour() reads the text and colourText() writes it back. An
    // unreadable text turns into an invalid colour on the way, and that is stored as an empty
    // text.
    void colourTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QCOMPARE(ColourStyles::colourText(ColourStyles::colour(text)), stored);
    }

    void storedLook()
    {
        // Nothing is stored yet, so this must be the shipped dark look. Its accent is unset, which
        // leaves the choice to the built-in one.
        ColourStyles::ModeLook dark = ColourStyles::stored(0);
        QCOMPARE(dark.base, c("#0d0d0e"));
        QVERIFY(!dark.accent.isValid());
        QCOMPARE(dark.glowA, c("#c3cad6"));
        QCOMPARE(dark.gloss, 50);
        QCOMPARE(dark.bgGlow, 65);
        // An unreadable text in the settings must read back as an unset accent, not as some
        // colour. The gloss written next to it still has to come through.
        AppSettings::instance().setAccentColor(1, QStringLiteral("not a colour"));
        AppSettings::instance().setGloss(1, 12);
        const ColourStyles::ModeLook light = ColourStyles::stored(1);
        QVERIFY(!light.accent.isValid());
        QVERIFY(!light.base.isValid());
        QCOMPARE(light.gloss, 12);
    }
};

// No widget is created here: the style sheets are compared as text, and QColor works without a GUI
// application.
QV_TEST_GUILESS_MAIN(TestColourStyles)
#include "tst_ColourStyles.moc"
