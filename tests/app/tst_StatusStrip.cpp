/*
 * Checks that a HeaderSummary::Strip given to setStrip() reaches the labels and the bar, and that
 * the bar paints its share correctly. The strip tests read the child widgets directly and never
 * show the window. The painting test renders bars into images and compares pixels with an empty
 * and a full bar painted in the same look, so no colour is written into the test. Theme::apply()
 * has to come before those images are painted.
 */
#include "app/MiniBar.h"
#include "app/StatusStrip.h"
#include "support/TestMain.h"
#include "widgets/Theme.h"

#include <QImage>
#include <QLabel>

#include <cstdlib>

Q_DECLARE_METATYPE(ThemeMode)

namespace {
// The literals contain a middle dot, which takes two bytes in UTF-8 and would become two
// characters if read as Latin-1.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Paints a fresh, unshown bar into an image. At the default width of 200 a value of 0.25 should
// fill 50 pixels.
QImage paintBar(double value, int width = 200)
{
    MiniBar bar;
    bar.resize(width, MiniBar::kHeight);
    bar.setValue(value);
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so pixels the bar leaves untouched, such as those
    // outside its rounded ends, would otherwise be random.
    image.fill(Qt::transparent);
    bar.render(&image);
    return image;
}

HeaderSummary::Strip generating(const char *name, double share, const char *count)
{
    HeaderSummary::Strip strip;
    strip.text = s("Generating  ·  ") + s(name);
    strip.showProgress = true;
    strip.share = share;
    strip.countText = s(count);
    return strip;
}
} // namespace

class TestStatusStrip : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsReady()
    {
        StatusStrip strip;
        QCOMPARE(strip.textLabel()->text(), s("Ready"));
        QCOMPARE(strip.textLabel()->objectName(), s("statusText"));
        QCOMPARE(strip.countLabel()->objectName(), s("muted"));
        // isHidden() reports the child's own state. isVisible() would be false for both children
        // in any case, because the strip itself is not shown.
        QVERIFY(strip.miniBar()->isHidden());
        QVERIFY(strip.countLabel()->isHidden());
    }

    void followsTheSummary()
    {
        StatusStrip strip;
        // The markup in the name must come out literally, which is why the text format of both
        // labels is checked as well.
        strip.setStrip(generating("<i>Cats</i>", 0.25, "1 / 4 scenes  ·  done around 23:40"));
        QCOMPARE(strip.textLabel()->text(), s("Generating  ·  <i>Cats</i>"));
        QCOMPARE(strip.textLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(strip.countLabel()->textFormat(), Qt::PlainText);
        QVERIFY(!strip.miniBar()->isHidden());
        QVERIFY(!strip.countLabel()->isHidden());
        QCOMPARE(strip.miniBar()->value(), 0.25);
        QCOMPARE(strip.countLabel()->text(), s("1 / 4 scenes  ·  done around 23:40"));

        // Only the text is set. The default progress fields have to hide the bar and the count
        // that the previous call made visible.
        HeaderSummary::Strip ready;
        ready.text = s("Ready  ·  Harbor");
        strip.setStrip(ready);
        QCOMPARE(strip.textLabel()->text(), s("Ready  ·  Harbor"));
        QVERIFY(strip.miniBar()->isHidden());
        QVERIFY(strip.countLabel()->isHidden());
    }

    void barGeometry()
    {
        StatusStrip strip;
        MiniBar *bar = strip.miniBar();
        // Equal minimum and maximum pin the height to 10, while the width may grow with the layout
        // up to 380.
        QCOMPARE(bar->minimumHeight(), 10);
        QCOMPARE(bar->maximumHeight(), 10);
        QCOMPARE(bar->maximumWidth(), 380);
        QCOMPARE(bar->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(bar->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }

    // The fill reaches value x width from the left; values outside 0..1 paint an empty or full bar.
    void barFill_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("filledUpTo"); // pixels from the left painted as full
        // The expected edge is the value limited to 0..1 times the width of 200: -0.5 gives 0,
        // 0.25 gives 50 and 2.0 gives 200.
        QTest::newRow("dark, empty") << ThemeMode::Dark << 0.0 << 0;
        QTest::newRow("dark, below 0") << ThemeMode::Dark << -0.5 << 0;
        QTest::newRow("dark, a quarter") << ThemeMode::Dark << 0.25 << 50;
        QTest::newRow("dark, full") << ThemeMode::Dark << 1.0 << 200;
        QTest::newRow("dark, above 1") << ThemeMode::Dark << 2.0 << 200;
        QTest::newRow("light, half") << ThemeMode::Light << 0.5 << 100;
    }
    void barFill()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(double, value);
        QFETCH(int, filledUpTo);
        Theme::apply(mode);
        const QImage empty = paintBar(0.0);
        const QImage full = paintBar(1.0);
        const QImage bar = paintBar(value);
        // Away from the rounded ends and the gloss edge at half height.
        for (int y : {2, 7}) {
            // If the two references looked alike in this row, the comparisons below would pass for
            // any fill.
            QVERIFY(empty.pixel(100, y) != full.pixel(100, y));
            for (int x = 6; x < 194; x += 4) {
                // With the edge at 50, the samples at 46 and 54 are compared with full and empty,
                // and the one at 50 is skipped.
                if (x >= filledUpTo - 1 && x <= filledUpTo)
                    continue; // the antialiased edge
                const QImage &expected = x < filledUpTo ? full : empty;
                QVERIFY2(bar.pixel(x, y) == expected.pixel(x, y),
                         qPrintable(QStringLiteral("x %1 y %2").arg(x).arg(y)));
            }
        }
        // The colours are the look's own: the filled part is accent under the gloss, the rest bg.
        const QColor accentish = full.pixelColor(100, 7);
        const QColor bgish = empty.pixelColor(100, 7);
        const ThemeTokens t = Theme::tokens(mode);
        // Sums the differences of the three channels. The gloss shifts the painted colour, so the
        // test asks which token is nearer and not whether one is equal.
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        QVERIFY(distance(accentish, t.accent) < distance(accentish, t.bg));
        QVERIFY(distance(bgish, t.bg) < distance(bgish, t.accent));
    }
};

QV_TEST_MAIN(TestStatusStrip)
#include "tst_StatusStrip.moc"
