/*
 * Checks a refresh button whose arc rests in the text colour and turns in the accent colour while
 * it spins. State is read through the button's getters; the drawing is checked by painting it into
 * an image and counting coloured pixels along the circle of the arc. Waiting is done with qWait()
 * and QTRY_VERIFY, which keep the event loop running so that the animation can advance. Each test
 * and data row starts in the dark theme.
 */
#include "support/TestMain.h"
#include "widgets/RefreshButton.h"
#include "widgets/Theme.h"

#include <QElapsedTimer>
#include <QImage>
#include <QtMath>

namespace {

// Smoothed edge pixels are stored with their channels multiplied by alpha: at alpha 128, a red of
// 200 is kept as about 100. Undoing that first lets a half-covered pixel match its colour. Fully
// transparent pixels hold no colour and never match; otherwise each channel may be off by 8.
bool near(QRgb pixel, const QColor &c)
{
    const QColor p = QColor::fromRgba(qUnpremultiply(pixel));
    return qAlpha(pixel) > 0 && qAbs(p.red() - c.red()) <= 8 && qAbs(p.green() - c.green()) <= 8
           && qAbs(p.blue() - c.blue()) <= 8;
}

QImage grab(RefreshButton &button)
{
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// Pixels of colour `c` on the ring of radius 7 around the centre, counted separately for the
// right-hand side (where the resting arc leaves its gap) and for the rest of the ring.
struct RingCount
{
    int gap = 0;
    int arc = 0;
};

RingCount ring(const QImage &image, const QColor &c)
{
    RingCount count;
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QPointF d = QPointF(x + 0.5, y + 0.5) - centre;
            const double r = qSqrt(d.x() * d.x() + d.y() * d.y());
            if (r < 5.5 || r > 8.5 || !near(image.pixel(x, y), c))
                continue;
            const double deg = qRadiansToDegrees(qAtan2(-d.y(), d.x()));
            if (qAbs(deg) < 25.0)
                ++count.gap;
            else
                ++count.arc;
        }
    }
    return count;
}

} // namespace

class tst_RefreshButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Theme::apply(ThemeMode::Dark); }
    void cleanupTestCase() { Theme::apply(ThemeMode::Dark); }

    void construction();
    void spinsAndRests();
    void restartsFromTheStart();
    void arcColour_data();
    void arcColour();
};

void tst_RefreshButton::construction()
{
    QWidget parent;
    RefreshButton button(&parent);
    QVERIFY(button.text().isEmpty());
    QCOMPARE(button.minimumSize(), QSize(38, 34));
    QCOMPARE(button.maximumSize(), QSize(38, 34));
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(button.toolTip(), QStringLiteral("Refresh"));
    QVERIFY(!button.isSpinning());
    QCOMPARE(button.currentAngle(), 0.0);
}

void tst_RefreshButton::spinsAndRests()
{
    RefreshButton button;
    const ThemeTokens t = Theme::tokens(Theme::current());
    QCOMPARE(button.arcColor(), t.text);

    button.startSpinning();
    QVERIFY(button.isSpinning());
    QCOMPARE(button.arcColor(), t.accent);

    // The angle climbs through the turn and starts over: the spin loops endlessly.
    double last = button.currentAngle();
    bool climbed = false;
    bool wrapped = false;
    QElapsedTimer clock;
    clock.start();
    // A fall of the angle counts as a wrap only after it has risen once. The limit of 10 seconds
    // ends the loop if the button never turns, and the checks below then fail.
    while (!(climbed && wrapped) && clock.elapsed() < 10000) {
        QTest::qWait(20);
        const double now = button.currentAngle();
        QVERIFY(now >= 0.0 && now <= 360.0);
        climbed = climbed || now > last;
        wrapped = wrapped || (climbed && now < last);
        last = now;
    }
    QVERIFY(climbed);
    QVERIFY(wrapped);
    QVERIFY(button.isSpinning());

    button.stopSpinning();
    QVERIFY(!button.isSpinning());
    QCOMPARE(button.currentAngle(), 0.0);
    QCOMPARE(button.arcColor(), t.text);
    // Gives a leftover animation step time to arrive; the angle has to stay at 0.
    QTest::qWait(60);
    QCOMPARE(button.currentAngle(), 0.0);
}

void tst_RefreshButton::restartsFromTheStart()
{
    RefreshButton button;
    button.startSpinning();
    // Past 90° the second start is clearly visible: the angle has to be below 90° again directly
    // after the call, while the button goes on spinning.
    QTRY_VERIFY(button.currentAngle() > 90.0);
    button.startSpinning();
    QVERIFY(button.isSpinning());
    QVERIFY2(button.currentAngle() < 90.0, qPrintable(QString::number(button.currentAngle())));
    button.stopSpinning();
}

void tst_RefreshButton::arcColour_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("dark") << ThemeMode::Dark;
    QTest::newRow("light") << ThemeMode::Light;
}

void tst_RefreshButton::arcColour()
{
    QFETCH(ThemeMode, mode);
    Theme::apply(mode);
    const ThemeTokens t = Theme::tokens(mode);
    // The pixel counts below can tell resting from spinning only if the two colours differ.
    QVERIFY(t.accent != t.text);
    RefreshButton button;

    // Resting: text colour, gap at three o'clock, no accent.
    QImage image = grab(button);
    RingCount text = ring(image, t.text);
    QVERIFY2(text.arc > 20, qPrintable(QString::number(text.arc)));
    QCOMPARE(text.gap, 0);
    QCOMPARE(ring(image, t.accent).arc + ring(image, t.accent).gap, 0);

    button.startSpinning();
    // Waits for a position well into the turn, away from the start. The picture is taken straight
    // afterwards, with no further waiting in between.
    QTRY_VERIFY(button.currentAngle() > 45.0 && button.currentAngle() < 315.0);
    image = grab(button);
    const RingCount accent = ring(image, t.accent);
    QVERIFY2(accent.arc + accent.gap > 20, qPrintable(QString::number(accent.arc + accent.gap)));
    text = ring(image, t.text);
    QCOMPARE(text.arc + text.gap, 0);

    // Back at rest: the gap returns to three o'clock in the text colour.
    button.stopSpinning();
    image = grab(button);
    text = ring(image, t.text);
    QVERIFY(text.arc > 20);
    QCOMPARE(text.gap, 0);
    QCOMPARE(ring(image, t.accent).arc + ring(image, t.accent).gap, 0);
}

QV_TEST_MAIN(tst_RefreshButton)

#include "tst_RefreshButton.moc"
