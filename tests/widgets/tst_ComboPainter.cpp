/*
 * Paints combo boxes into images and compares single pixels with the theme's colour tokens. Apart
 * from the polish test, the tests share one path: put the box on a magenta Holder, fill it with
 * makeCombo, grab it, then measure pixels by their largest channel difference. Text is judged as
 * ink, pixels that stand out from the fill, because glyph shapes depend on the font. The theme
 * mode is shared state, so init() sets Dark before each test and tests that need Light switch it
 * themselves.
 */
#include "support/TestMain.h"
#include "widgets/Theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QRect>

#include <algorithm>
#include <cstdlib>

// Lets ThemeMode travel in a QVariant, as the data columns and QFETCH need. The macro specialises
// a global template, so it stays outside the anonymous namespace.
Q_DECLARE_METATYPE(ThemeMode)

namespace {

const int kWidth = 240;
const int kHeight = 38;

int distance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

bool near(const QColor &a, const QColor &b, int tolerance = 2)
{
    return distance(a, b) <= tolerance;
}

QString describe(const QColor &actual, const QColor &wanted)
{
    return actual.name() + QStringLiteral(" wanted ") + wanted.name();
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in and must end
// the test itself. Both colours appear twice, so an argument such as holder.grab() can be
// evaluated again for the message.
#define QV_VERIFY_NEAR(actual, wanted, tolerance)                                                               \
    QVERIFY2(near((actual), (wanted), (tolerance)), qPrintable(describe((actual), (wanted))))

// Ink of the text: pixels inside the given rectangle that differ clearly from the fill.
QRect inkBox(const QImage &image, const QRect &area, const QColor &fill)
{
    // A null rectangle united with another gives the other one, so the first ink pixel starts the
    // box. Without ink it stays null, which callers catch with isEmpty().
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (distance(image.pixelColor(x, y), fill) > 40)
                box = box.united(QRect(x, y, 1, 1));
        }
    }
    return box;
}

// The ink pixel most like the wanted colour: anti-aliased glyphs reach it on their stems.
int closestInk(const QImage &image, const QRect &area, const QColor &wanted)
{
    // 255 is the largest possible distance, so an empty area counts as no match.
    int best = 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::min(best, distance(image.pixelColor(x, y), wanted));
    }
    return best;
}

const QColor kHolder(255, 0, 255);

// A loud background under the combo box, so that its rounded corners show.
struct Holder : QFrame
{
    // Being a member, it is destroyed before the QFrame base and leaves the child list before the
    // parent would delete its children.
    QComboBox combo{this};

    Holder()
    {
        setObjectName(QStringLiteral("holder"));
        setStyleSheet(QStringLiteral("QFrame#holder { background: #ff00ff; border: none; }"));
        setFixedSize(kWidth + 20, kHeight + 20);
        combo.move(10, 10);
    }

    QImage grab()
    {
        // Cuts the combo box out of the painted holder, so (0, 0) is the box's corner and magenta
        // shows where the box paints nothing. The QWidget:: prefix is needed because this method
        // hides the base one.
        return QWidget::grab(combo.geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

void makeCombo(QComboBox &combo, const QString &text)
{
    combo.addItem(text);
    combo.addItem(QStringLiteral("Second"));
    combo.setFixedSize(kWidth, kHeight);
}

} // namespace

// Qt Test runs the private slots as tests, except init() and the _data slots, which supply rows.
// The class lives in a .cpp file, so its moc output is included after it, at the end.
class TestComboPainter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        Theme::apply(ThemeMode::Dark);
    }

    void polishMarksComboBoxesOnly()
    {
        QComboBox combo;
        QLineEdit edit;
        QVERIFY(!combo.property("flatPainted").isValid());
        combo.ensurePolished();
        edit.ensurePolished();
        QCOMPARE(combo.property("flatPainted"), QVariant(true));
        QVERIFY(!edit.property("flatPainted").isValid());
    }

    void paintsRoundedBox_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("dark") << ThemeMode::Dark;
        QTest::newRow("light") << ThemeMode::Light;
    }
    void paintsRoundedBox()
    {
        QFETCH(ThemeMode, mode);
        Theme::apply(mode);
        const ThemeTokens t = Theme::tokens(mode);
        Holder holder;
        makeCombo(holder.combo, QStringLiteral("Illustrated Hello"));
        const QImage image = holder.grab();
        const int w = image.width();
        const int h = image.height();
        // The coordinates below assume one image pixel per widget pixel; a scaled screen would
        // give a larger image and stop the test here.
        QCOMPARE(w, kWidth);
        QCOMPARE(h, kHeight);

        // The frame: a one-pixel line on the edges, the corners rounded off to the holder's colour.
        QV_VERIFY_NEAR(image.pixelColor(w / 2, 0), t.border, 2);
        QV_VERIFY_NEAR(image.pixelColor(w / 2, h - 1), t.border, 2);
        QV_VERIFY_NEAR(image.pixelColor(0, h / 2), t.border, 2);
        QV_VERIFY_NEAR(image.pixelColor(w - 1, h / 2), t.border, 2);
        for (const QPoint &corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
            QV_VERIFY_NEAR(image.pixelColor(corner), kHolder, 2);
        // Filled with bg inside.
        QV_VERIFY_NEAR(image.pixelColor(5, h / 2), t.bg, 0);
        QV_VERIFY_NEAR(image.pixelColor(w - 30, 3), t.bg, 0);

        // The triangle: muted while cold, nothing above or below it.
        QV_VERIFY_NEAR(image.pixelColor(w - 17, h / 2), t.muted, 2);
        // The arrow's centre is (223, 19). The fill must be back at y = 15, y = 24 and x = 216,
        // which limits its size too.
        QV_VERIFY_NEAR(image.pixelColor(w - 17, h / 2 - 4), t.bg, 0);
        QV_VERIFY_NEAR(image.pixelColor(w - 17, h / 2 + 5), t.bg, 0);
        QV_VERIFY_NEAR(image.pixelColor(w - 24, h / 2), t.bg, 0);

        // The text: left at x = 10, vertically centred, in the text colour.
        const QFontMetrics fm(holder.combo.font());
        // Covers x 8 to 215 and y 2 to 35, leaving out the border and ending just before the arrow
        // check at x = 216.
        const QRect textArea(8, 2, w - 32, h - 4); // clear of the rounded corners
        const QRect ink = inkBox(image, textArea, t.bg);
        QVERIFY(!ink.isEmpty());
        QVERIFY2(ink.left() >= 10 && ink.left() <= 10 + fm.averageCharWidth(), qPrintable(QString::number(ink.left())));
        QVERIFY(ink.right() <= 10 + fm.horizontalAdvance(QStringLiteral("Illustrated Hello")) + 1);
        // With a font height of 16, lineTop is (38 - 16) / 2 = 11 and ink may lie from y = 10 to y
        // = 28, one pixel of slack included.
        const int lineTop = (h - fm.height()) / 2;
        QVERIFY(ink.top() >= lineTop - 1);
        QVERIFY(ink.bottom() <= lineTop + fm.height() + 1);
        QVERIFY(std::abs((ink.top() + ink.bottom()) / 2 - h / 2) <= fm.height() / 2);
        QVERIFY2(closestInk(image, ink, t.text) <= 40, qPrintable(t.text.name()));
    }

    void longTextIsElidedBeforeTheArrow()
    {
        const ThemeTokens t = Theme::tokens(ThemeMode::Dark);
        Holder holder;
        const QString text = QStringLiteral("WWWW a very long entry that cannot fit into the box at all WWWW");
        makeCombo(holder.combo, text);
        const QImage image = holder.grab();
        const QFontMetrics fm(holder.combo.font());
        // Text gets 240 - 40 = 200 pixels from x = 10, so its last column is 209, or kWidth - 31.
        // The scan below reaches 215, so a spill towards the arrow is seen.
        const QString elided = fm.elidedText(text, Qt::ElideRight, kWidth - 40);
        QVERIFY(elided != text);
        const QRect ink = inkBox(image, QRect(8, 2, kWidth - 32, kHeight - 4), t.bg);
        QVERIFY(!ink.isEmpty());
        QVERIFY2(ink.right() <= kWidth - 31, qPrintable(QString::number(ink.right())));
        QVERIFY(ink.right() >= 10 + fm.horizontalAdvance(elided) - fm.averageCharWidth());
        // The arrow keeps its place and colour.
        QV_VERIFY_NEAR(image.pixelColor(kWidth - 17, kHeight / 2), t.muted, 2);
    }

    void hotUnderMouse_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("dark") << ThemeMode::Dark;
        QTest::newRow("light") << ThemeMode::Light;
    }
    // Muted has two roles: it colours the arrow of a cold box and the border of a hot one, whose
    // arrow turns to accent.
    void hotUnderMouse()
    {
        QFETCH(ThemeMode, mode);
        Theme::apply(mode);
        const ThemeTokens t = Theme::tokens(mode);
        Holder holder;
        makeCombo(holder.combo, QStringLiteral("Item"));
        // Sets Qt's hover flag directly, so the result doesn't depend on where the real pointer
        // is.
        holder.combo.setAttribute(Qt::WA_UnderMouse, true);
        const QImage image = holder.grab();
        QV_VERIFY_NEAR(image.pixelColor(kWidth - 17, kHeight / 2), t.accent, 2);
        QV_VERIFY_NEAR(image.pixelColor(kWidth / 2, 0), t.muted, 2);
        QV_VERIFY_NEAR(image.pixelColor(5, kHeight / 2), t.bg, 0);
    }

    void hotWhileListIsOpen()
    {
        const ThemeTokens t = Theme::tokens(ThemeMode::Dark);
        Holder holder;
        makeCombo(holder.combo, QStringLiteral("Item"));
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        holder.combo.showPopup();
        QTRY_VERIFY(holder.combo.view()->isVisible());
        QV_VERIFY_NEAR(holder.grab().pixelColor(kWidth - 17, kHeight / 2), t.accent, 2);
        holder.combo.hidePopup();
        QTRY_VERIFY(!holder.combo.view()->isVisible());
        QV_VERIFY_NEAR(holder.grab().pixelColor(kWidth - 17, kHeight / 2), t.muted, 2);
    }

    void disabledIsNeverHot()
    {
        const ThemeTokens t = Theme::tokens(ThemeMode::Dark);
        Holder holder;
        makeCombo(holder.combo, QStringLiteral("Illustrated"));
        holder.combo.setAttribute(Qt::WA_UnderMouse, true);
        holder.combo.setEnabled(false);
        const QImage image = holder.grab();
        QV_VERIFY_NEAR(image.pixelColor(kWidth - 17, kHeight / 2), t.muted, 2);
        QV_VERIFY_NEAR(image.pixelColor(kWidth / 2, 0), t.border, 2);
        // Text in muted: no ink brighter than it.
        const QRect ink = inkBox(image, QRect(8, 2, kWidth - 32, kHeight - 4), t.bg);
        QVERIFY(!ink.isEmpty());
        // Checked from both sides: some ink comes within 40 of muted, and no pixel comes within 15
        // of the normal text colour.
        QVERIFY(closestInk(image, ink, t.muted) <= 40);
        QVERIFY(closestInk(image, ink, t.text) > 15);
    }

    void followsTheCurrentMode()
    {
        Holder holder;
        makeCombo(holder.combo, QStringLiteral("Item"));
        // The same widget is grabbed before and after the switch, so colours kept from the first
        // painting would fail.
        QV_VERIFY_NEAR(holder.grab().pixelColor(5, kHeight / 2), Theme::tokens(ThemeMode::Dark).bg, 0);
        Theme::apply(ThemeMode::Light);
        QV_VERIFY_NEAR(holder.grab().pixelColor(5, kHeight / 2), Theme::tokens(ThemeMode::Light).bg, 0);
    }

    void editableIsLeftToTheSheet()
    {
        const ThemeTokens t = Theme::tokens(ThemeMode::Dark);
        Holder holder;
        makeCombo(holder.combo, QStringLiteral("Item"));
        holder.combo.setEditable(true);
        // Tolerance 0 in the check below makes a difference of one level in one channel enough.
        const QImage image = holder.grab();
        // The sheet's input gradient starts darker than bg at the top; the painter would fill bg.
        QVERIFY2(!near(image.pixelColor(kWidth - 30, 2), t.bg, 0), qPrintable(image.pixelColor(kWidth - 30, 2).name()));
    }
};

QV_TEST_MAIN(TestComboPainter)
#include "tst_ComboPainter.moc"
