/*
 * Renders a MeterBar into an image without showing it and compares single pixels with the theme's
 * colours. One test fixes the colour by value and thresholds, the other how far the fill reaches.
 * The dark theme is applied first, since colourOf() looks up the expected colour in the current
 * theme.
 */
#include "support/TestMain.h"
#include "widgets/MeterBar.h"
#include "widgets/Theme.h"

#include <QImage>

namespace {

// Data rows name a colour by its role; colourOf() looks it up when the pixel is compared.
enum class Fill { Track, Accent, Warn, Bad };

QColor colourOf(Fill fill)
{
    const ThemeTokens &t = Theme::tokens(Theme::current());
    switch (fill) {
    case Fill::Accent:
        return t.accent;
    case Fill::Warn:
        return t.warn;
    case Fill::Bad:
        return t.bad;
    case Fill::Track:
        break;
    }
    return t.border;
}

QImage paint(MeterBar &bar)
{
    QImage image(bar.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so what the bar leaves unpainted has to start out
    // transparent.
    image.fill(Qt::transparent);
    bar.render(&image);
    return image;
}

} // namespace

// Lets Fill travel through QVariant in addColumn and QFETCH; the macro has to stand outside the
// namespace.
Q_DECLARE_METATYPE(Fill)

// The meter as it is painted: the colour at the thresholds and how far the fill reaches.
class TestMeterBar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Theme::apply(ThemeMode::Dark);
        const ThemeTokens t = Theme::tokens(ThemeMode::Dark);
        // The checks below tell the colours apart.
        QVERIFY(t.border != t.accent && t.accent != t.warn && t.warn != t.bad && t.bad != t.border);
    }

    void colourAtThresholds_data()
    {
        QTest::addColumn<double>("warnAt");
        QTest::addColumn<double>("badAt");
        QTest::addColumn<double>("value");
        QTest::addColumn<Fill>("expected");

        // A threshold belongs to the colour it starts: with 80 and 90, 79.9 is still Accent, 80.0
        // is Warn and 90.0 is Bad. The value -1 leaves the track showing.
        QTest::newRow("load 0 %") << 80.0 << 90.0 << 0.0 << Fill::Accent;
        QTest::newRow("load 79.9 %") << 80.0 << 90.0 << 79.9 << Fill::Accent;
        QTest::newRow("load 80 %") << 80.0 << 90.0 << 80.0 << Fill::Warn;
        QTest::newRow("load 89.9 %") << 80.0 << 90.0 << 89.9 << Fill::Warn;
        QTest::newRow("load 90 %") << 80.0 << 90.0 << 90.0 << Fill::Bad;
        QTest::newRow("load 120 %") << 80.0 << 90.0 << 120.0 << Fill::Bad;
        QTest::newRow("74 degrees") << 75.0 << 85.0 << 74.0 << Fill::Accent;
        QTest::newRow("75 degrees") << 75.0 << 85.0 << 75.0 << Fill::Warn;
        QTest::newRow("84 degrees") << 75.0 << 85.0 << 84.0 << Fill::Warn;
        QTest::newRow("85 degrees") << 75.0 << 85.0 << 85.0 << Fill::Bad;
        QTest::newRow("unknown") << 80.0 << 90.0 << -1.0 << Fill::Track;
    }

    void colourAtThresholds()
    {
        QFETCH(double, warnAt);
        QFETCH(double, badAt);
        QFETCH(double, value);
        QFETCH(Fill, expected);
        MeterBar bar(warnAt, badAt);
        bar.resize(200, 10);
        bar.setValue(value);
        // Column 5 lies inside the smallest fill of 10 px, so even 0 % shows its colour there.
        QCOMPARE(paint(bar).pixelColor(5, 5), colourOf(expected));
    }

    // Width 200: the fill ends at 10 px (the least), at the value's share, or at the far edge.
    void fillWidth_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("lastFilled");  // a column inside the fill
        QTest::addColumn<int>("firstTrack");  // a column past it, -1 when the fill reaches the end

        QTest::newRow("0 % still shows a sliver") << 0.0 << 4 << 16;
        // 1 % of 200 px is 2 px, raised to 10: column 4 is filled and 16 is track. At 50 % the
        // edge is at 100, sampled 10 px to either side.
        QTest::newRow("1 % rounds up to the sliver") << 1.0 << 4 << 16;
        QTest::newRow("50 %") << 50.0 << 90 << 110;
        QTest::newRow("100 %") << 100.0 << 195 << -1;
        QTest::newRow("120 % fills the bar") << 120.0 << 195 << -1;
    }

    void fillWidth()
    {
        QFETCH(double, value);
        QFETCH(int, lastFilled);
        QFETCH(int, firstTrack);
        MeterBar bar(80, 90);
        bar.resize(200, 10);
        bar.setValue(value);
        const QImage image = paint(bar);
        // No row has a value from 80 up to 90, so Warn is not needed here.
        const QColor fill = colourOf(value >= 90 ? Fill::Bad : Fill::Accent);
        QCOMPARE(image.pixelColor(lastFilled, 5), fill);
        if (firstTrack >= 0)
            QCOMPARE(image.pixelColor(firstTrack, 5), colourOf(Fill::Track));
    }
};

QV_TEST_MAIN(TestMeterBar)
#include "tst_MeterBar.moc"
