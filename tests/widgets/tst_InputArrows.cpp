#include "support/TestMain.h"
#include "widgets/StyleSheet.h"
#include "widgets/Theme.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QImage>
#include <QSpinBox>

Q_DECLARE_METATYPE(ThemeMode)

namespace {

// Colours of the compiled-in arrow images.
struct ArrowColours
{
    QColor normal;
    QColor off;
};

ArrowColours coloursOf(ThemeMode mode)
{
    if (mode == ThemeMode::Light)
        return {QColor(0x3a, 0x4c, 0x64), QColor(0x98, 0xa9, 0xbc)};
    return {QColor(0xc4, 0xc8, 0xce), QColor(0x5c, 0x60, 0x66)};
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 30;
}

// Pixels of `colour` in the rectangle: the arrow images are 10 x 6 triangles, so a drawn arrow
// leaves a dozen or more, an empty button none.
int count(const QImage &image, const QRect &area, const QColor &colour)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (near(image.pixelColor(x, y), colour))
                ++n;
        }
    }
    return n;
}

QImage shot(QWidget *w)
{
    w->resize(220, 36);
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        return {};
    return w->grab().toImage();
}

} // namespace

// Spin boxes, date-time edits and editable combo boxes draw real arrows in both looks (the sheet
// alone once left empty squares and a grey block).
class TestInputArrows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void looks_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("dark") << ThemeMode::Dark;
        QTest::newRow("light") << ThemeMode::Light;
    }

    void spinBoxArrows_data() { looks_data(); }
    void spinBoxArrows()
    {
        QFETCH(ThemeMode, mode);
        Theme::apply(mode);
        const ArrowColours c = coloursOf(mode);
        QSpinBox spin;
        spin.setRange(0, 10);
        spin.setValue(5);
        QImage image = shot(&spin);
        QVERIFY(!image.isNull());
        const QRect up(image.width() - 26, 0, 26, image.height() / 2);
        const QRect down(image.width() - 26, image.height() / 2, 26, image.height() - image.height() / 2);
        QVERIFY2(count(image, up, c.normal) >= 8, "no up arrow");
        QVERIFY2(count(image, down, c.normal) >= 8, "no down arrow");

        // At its maximum the up arrow is drawn switched off, the down arrow still normal.
        spin.setValue(10);
        image = spin.grab().toImage();
        QVERIFY(count(image, up, c.off) >= 8);
        QCOMPARE(count(image, up, c.normal), 0);
        QVERIFY(count(image, down, c.normal) >= 8);

        spin.setEnabled(false);
        image = spin.grab().toImage();
        QCOMPARE(count(image, down, c.normal), 0);
        QVERIFY(count(image, down, c.off) >= 8);
    }

    void dateTimeEditArrows_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<bool>("popup");
        QTest::newRow("dark, stepping") << ThemeMode::Dark << false;
        QTest::newRow("light, stepping") << ThemeMode::Light << false;
        QTest::newRow("dark, calendar") << ThemeMode::Dark << true;
        QTest::newRow("light, calendar") << ThemeMode::Light << true;
    }
    void dateTimeEditArrows()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(bool, popup);
        Theme::apply(mode);
        QDateTimeEdit edit(QDateTime(QDate(2026, 6, 15), QTime(7, 30)));
        edit.setCalendarPopup(popup);
        // The day section can step both ways.
        edit.setCurrentSection(QDateTimeEdit::DaySection);
        const QImage image = shot(&edit);
        QVERIFY(!image.isNull());
        const QRect buttons(image.width() - 28, 0, 28, image.height());
        QVERIFY2(count(image, buttons, coloursOf(mode).normal) >= (popup ? 8 : 16), "no arrows");
    }

    void editableComboArrow_data() { looks_data(); }
    void editableComboArrow()
    {
        QFETCH(ThemeMode, mode);
        Theme::apply(mode);
        QComboBox combo;
        combo.setEditable(true);
        combo.addItem(QStringLiteral("Editable"));
        const QImage image = shot(&combo);
        QVERIFY(!image.isNull());
        const QRect arrow(image.width() - 30, 0, 30, image.height());
        QVERIFY2(count(image, arrow, coloursOf(mode).normal) >= 8, "no arrow");
        // The top edge is the colour of the other edges (border, or muted while the pointer is
        // over it), never the accent.
        const ThemeTokens t = Theme::tokens(mode);
        const QColor top = image.pixelColor(image.width() / 2, 0);
        QVERIFY2(!near(top, t.accent), qPrintable(top.name()));
        QVERIFY2(near(top, t.border) || near(top, t.muted), qPrintable(top.name()));
    }
};

QV_TEST_MAIN(TestInputArrows)
#include "tst_InputArrows.moc"
