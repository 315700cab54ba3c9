/*
 * Checks the animated logo from its numbers to its pixels. The static functions glowIntensity()
 * and passPose() are compared with exact values at chosen milliseconds, so the curves are tested
 * without waiting. Other tests start real animations and check states, signal counts and the
 * earliest time a signal may arrive; upper limits are loose. The rendering tests draw the widget
 * into an image and sort its pixels by theme colour, which relies on init() applying the same
 * theme before every test.
 */
#include "support/TestMain.h"
#include "widgets/LogoWidget.h"
#include "widgets/Theme.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

// Generous headroom over the nominal end times: the machine may be loaded or sanitized.
constexpr qint64 kSlackMs = 4000;

// Records when a signal arrived, measured on a clock started before the animation.
struct Arrival
{
    // Has to be started before the animation, or the recorded times come out too short.
    QElapsedTimer clock;
    // One entry per signal, so the size also shows that a signal came exactly once.
    QList<qint64> at;
};

// Catches presses the logo lets through.
class PressSink : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        // Accepting keeps the press here, so it is counted once and goes no further up.
        event->accept();
    }
};

// The theme colour a pixel was painted in. None is fully transparent, and Other takes what matches
// no token, such as blends where two colours meet.
enum class Ink { None, Text, Accent, Muted, Other };

// Allows 6 steps per channel, because undoing the premultiplied alpha rounds the colour. Alpha
// itself is not compared.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6 && qAbs(a.blue() - b.blue()) <= 6;
}

// Tries accent, text and muted in that order, and the first match wins.
Ink inkOf(QRgb pixel, const ThemeTokens &t)
{
    if (qAlpha(pixel) == 0)
        return Ink::None;
    // The canvas stores colours multiplied by alpha. Dividing it out lets a half transparent
    // accent pixel, such as a soft edge, still count as accent.
    const QColor c = QColor::fromRgba(qUnpremultiply(pixel));
    if (near(c, t.accent))
        return Ink::Accent;
    if (near(c, t.text))
        return Ink::Text;
    if (near(c, t.muted))
        return Ink::Muted;
    return Ink::Other;
}

// Renders the logo into a larger transparent canvas, `margin` pixels in from every side.
QImage renderWithMargin(LogoWidget &logo, int margin)
{
    // The border gives stray paint somewhere to land, where a canvas of the widget's own size
    // would cut it off.
    QImage image(logo.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The offset puts the widget's top left corner at (margin, margin), and the empty region
    // stands for the whole widget.
    logo.render(&image, QPoint(margin, margin), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

} // namespace

class tst_LogoWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and data row, so no test depends on a theme
    // left by another.
    void init() { Theme::apply(ThemeMode::Dark); }

    void construction();
    void sizeHintFollowsSize_data();
    void sizeHintFollowsSize();
    void glowIntensity_data();
    void glowIntensity();
    void passPose_data();
    void passPose();
    void countedGlowTiming_data();
    void countedGlowTiming();
    void passTiming();
    void passRestarts();
    void runningGlow();
    void runningOffLetsCountedGlowEnd();
    void countedGlowWhileRunning();
    void stopAll();
    void presses_data();
    void presses();
    void rendersInside_data();
    void rendersInside();
    void taglineToggles();
};

void tst_LogoWidget::construction()
{
    LogoWidget logo;
    QCOMPARE(logo.designSize(), 22);
    QVERIFY(logo.showsTagline());
    QVERIFY(logo.isClickable());
    QVERIFY(!logo.isRunning());
    QVERIFY(!logo.isGlowing());
    QVERIFY(!logo.isPassing());
    QVERIFY(!logo.isAnimating());
    QCOMPARE(logo.glowCycleCount(), 0);
    QVERIFY(logo.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(logo.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(logo.currentPass().offset, 0.0);
    QCOMPARE(logo.currentPass().fade, 1.0);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(logo.arrowIntensity(i), 0.0);

    QCOMPARE(logo.wordmarkFont().family(), QStringLiteral("Chakra Petch"));
    QCOMPARE(logo.wordmarkFont().pixelSize(), 22);
    QCOMPARE(logo.wordmarkFont().weight(), QFont::Bold);
    QCOMPARE(logo.taglineFont().family(), QStringLiteral("IBM Plex Mono"));
    QCOMPARE(logo.taglineFont().pixelSize(), 8);
    // The tagline does not scale strictly with the wordmark: 8 px at size 22 would give about 14.5
    // at size 40, not 16.
    QCOMPARE(LogoWidget(40).taglineFont().pixelSize(), 16);
}

void tst_LogoWidget::sizeHintFollowsSize_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("trailing");
    QTest::newRow("default") << 22 << 19;
    QTest::newRow("header") << 30 << 26;
    // The trailing space is 40 px at the design size of 46, cut to whole pixels: 40 * 40 / 46 =
    // 34.78 gives 34.
    QTest::newRow("splash") << 40 << 34;
    QTest::newRow("design") << 46 << 40;
}

void tst_LogoWidget::sizeHintFollowsSize()
{
    QFETCH(int, size);
    QFETCH(int, trailing);
    LogoWidget logo(size);
    // Lengths are given for a design size of 46 and scaled by this factor. At size 22 it is about
    // 0.478, so the arrows are about 39.2 wide and the name starts near 51.7.
    const double s = size / 46.0;
    QCOMPARE(logo.trailingSpace(), trailing);
    QCOMPARE(logo.arrowsWidth(), 82.0 * s);
    QCOMPARE(logo.nameX(), 108.0 * s);

    const QSize hint = logo.sizeHint();
    QCOMPARE(logo.minimumSizeHint(), hint);
    const QFontMetrics word(logo.wordmarkFont());
    const QFontMetrics tag(logo.taglineFont());
    // Arrows and gap, the wordmark and the trailing space, plus 4 px. The scaled start of the name
    // is cut to whole pixels: 51 at size 22, 108 at size 46.
    QCOMPARE(hint.width(), trailing + word.horizontalAdvance(QStringLiteral("QUORVANTEL")) + int(108.0 * s) + 4);
    // The taller of the arrows and the two stacked lines of text decides the height.
    QCOMPARE(hint.height(), qMax(int(52.0 * s), word.height() + tag.height() + 4));

    // Hiding the tagline never moves the layout around the logo.
    logo.setShowTagline(false);
    QCOMPARE(logo.sizeHint(), hint);
    QVERIFY(LogoWidget(size + 10).sizeHint().width() > hint.width());
}

// One cycle lasts 700 ms: up to full in the first 25% (175 ms), down to zero over the next 45%
// (until 490 ms), then rest. Each following arrow runs 180 ms later, so the peaks of the first
// cycle fall at 175, 355 and 535 ms. A cycle count of 0 means endless.
void tst_LogoWidget::glowIntensity_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("arrow");
    QTest::addColumn<int>("cycles");
    QTest::addColumn<double>("expected");
    QTest::newRow("start") << 0 << 0 << 1 << 0.0;
    // 70 of the 175 rising milliseconds give 0.4.
    QTest::newRow("rising") << 70 << 0 << 1 << 0.4;
    QTest::newRow("peak") << 175 << 0 << 1 << 1.0;
    QTest::newRow("fading") << 332 << 0 << 1 << 1.0 - (332.0 / 700.0 - 0.25) / 0.45;
    QTest::newRow("rest begins") << 490 << 0 << 1 << 0.0;
    QTest::newRow("second arrow waits") << 179 << 1 << 1 << 0.0;
    QTest::newRow("second arrow peak") << 355 << 1 << 1 << 1.0;
    QTest::newRow("third arrow peak") << 535 << 2 << 1 << 1.0;
    QTest::newRow("counted cycle over") << 875 << 0 << 1 << 0.0;
    // 875 is 700 + 175, the peak of a second cycle. With one cycle, as in the row above, the arrow
    // stays dark.
    QTest::newRow("second of two cycles") << 875 << 0 << 2 << 1.0;
    QTest::newRow("endless goes on") << 7175 << 0 << 0 << 1.0;
    // The third arrow starts at 360, so this is 2095 ms into its own time and 695 ms into its
    // third cycle, which is in the rest.
    QTest::newRow("last arrow of three") << 2455 << 2 << 3 << 0.0;
    QTest::newRow("last arrow, last peak") << 1935 << 2 << 3 << 1.0;
}

void tst_LogoWidget::glowIntensity()
{
    QFETCH(int, ms);
    QFETCH(int, arrow);
    QFETCH(int, cycles);
    QFETCH(double, expected);
    // Uses an absolute tolerance because the fuzzy comparison of QCOMPARE is relative and gives no
    // leeway around an expected 0.
    QVERIFY2(qAbs(LogoWidget::glowIntensity(ms, arrow, cycles) - expected) < 1e-9,
             qPrintable(QString::number(LogoWidget::glowIntensity(ms, arrow, cycles))));
}

void tst_LogoWidget::passPose_data()
{
    // A 300 pixel wide widget at design scale: the arrows are 82 wide and glide 218 pixels.
    QTest::addColumn<int>("ms");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("fade");
    // 600 ms is u = 0.909 of the 660 ms way out. The eased offset u * u * (3 - 2u) is 0.977 of
    // 218, about 212.9, and the fade, which starts at u = 0.6, is down to about 0.23.
    const double u = 600.0 / 660.0;
    QTest::newRow("start") << 0 << 0.0 << 1.0;
    QTest::newRow("half way out") << 330 << 109.0 << 1.0;
    QTest::newRow("fading out") << 600 << u * u * (3.0 - 2.0 * u) * 218.0 << 1.0 - (u - 0.6) / 0.4;
    QTest::newRow("gone at 55%") << 660 << 218.0 << 0.0;
    // Between 55% and 56% of the 1200 ms the arrows wait, invisible, at the right end. The jump to
    // the left follows at 672 ms, while the fade is still 0, so it can't be seen.
    QTest::newRow("gone at 55.9%") << 671 << 218.0 << 0.0;
    // The arrows re-enter from their own width of 82 plus 10 px left of home.
    QTest::newRow("beyond the left at 56%") << 672 << -92.0 << 0.0;
    // Halfway between 672 and 1200 ms, so half of the 92 px is left and the fade is at 0.5.
    QTest::newRow("coming in") << 936 << -46.0 << 0.5;
    QTest::newRow("home") << 1200 << 0.0 << 1.0;
    QTest::newRow("past the end") << 5000 << 0.0 << 1.0;
}

void tst_LogoWidget::passPose()
{
    QFETCH(int, ms);
    QFETCH(double, offset);
    QFETCH(double, fade);
    const LogoWidget::PassPose pose = LogoWidget::passPose(ms, 300.0, 1.0);
    QVERIFY2(qAbs(pose.offset - offset) < 1e-9, qPrintable(QString::number(pose.offset)));
    QVERIFY2(qAbs(pose.fade - fade) < 1e-9, qPrintable(QString::number(pose.fade)));
}

void tst_LogoWidget::countedGlowTiming_data()
{
    QTest::addColumn<int>("cycles");
    QTest::addColumn<qint64>("endsAfter");
    // The last arrow starts at 360 ms and needs 700 ms per cycle: 360 + 700 = 1060, and 360 + 2100
    // = 2460 for three. The limits are 1 ms below these sums.
    QTest::newRow("zero plays one") << 0 << qint64(1059);
    QTest::newRow("one") << 1 << qint64(1059);
    QTest::newRow("three") << 3 << qint64(2459);
}

void tst_LogoWidget::countedGlowTiming()
{
    QFETCH(int, cycles);
    QFETCH(qint64, endsAfter);
    LogoWidget logo;
    Arrival arrival;
    connect(&logo, &LogoWidget::glowFinished, &logo, [&] { arrival.at.append(arrival.clock.elapsed()); });
    QSignalSpy passes(&logo, &LogoWidget::passFinished);

    arrival.clock.start();
    logo.startGlow(cycles);
    QVERIFY(logo.isGlowing());
    QVERIFY(logo.isAnimating());
    // A request for 0 cycles is raised to 1, since a count of 0 stands for the endless glow.
    QCOMPARE(logo.glowCycleCount(), qMax(cycles, 1));

    QTRY_VERIFY_WITH_TIMEOUT(!arrival.at.isEmpty(), int(endsAfter + kSlackMs));
    // Only an early signal is an error here; a late one is covered by the timeout above.
    QVERIFY2(arrival.at.first() >= endsAfter, qPrintable(QString::number(arrival.at.first())));
    QVERIFY(!logo.isGlowing());
    QCOMPARE(logo.glowCycleCount(), 0);
    // The animation may stop a little after the glow has ended, so this waits instead of checking
    // at once.
    QTRY_VERIFY(!logo.isAnimating());
    QCOMPARE(arrival.at.size(), 1);
    // The two effects report separately: a glow must not send passFinished, and passTiming()
    // checks the reverse.
    QCOMPARE(passes.size(), 0);
}

void tst_LogoWidget::passTiming()
{
    LogoWidget logo;
    logo.resize(logo.sizeHint());
    Arrival arrival;
    connect(&logo, &LogoWidget::passFinished, &logo, [&] { arrival.at.append(arrival.clock.elapsed()); });
    QSignalSpy glows(&logo, &LogoWidget::glowFinished);

    arrival.clock.start();
    logo.playPass();
    QVERIFY(logo.isPassing());
    QVERIFY(logo.isAnimating());

    QTRY_VERIFY_WITH_TIMEOUT(!arrival.at.isEmpty(), LogoWidget::kPassMs + kSlackMs);
    QVERIFY2(arrival.at.first() >= LogoWidget::kPassMs, qPrintable(QString::number(arrival.at.first())));
    QVERIFY(!logo.isPassing());
    // After the pass the arrows are back in the resting pose, not left at the last animated frame.
    QCOMPARE(logo.currentPass().offset, 0.0);
    QCOMPARE(logo.currentPass().fade, 1.0);
    QTRY_VERIFY(!logo.isAnimating());
    QCOMPARE(arrival.at.size(), 1);
    QCOMPARE(glows.size(), 0);
}

void tst_LogoWidget::passRestarts()
{
    LogoWidget logo;
    Arrival arrival;
    connect(&logo, &LogoWidget::passFinished, &logo, [&] { arrival.at.append(arrival.clock.elapsed()); });
    logo.playPass();
    // Restarts in the middle of the first pass. If that one still reported, its signal would come
    // about 400 ms too early on the clock started below.
    QTest::qWait(400);
    QVERIFY(arrival.at.isEmpty());
    arrival.clock.start();
    logo.playPass();
    QTRY_VERIFY_WITH_TIMEOUT(!arrival.at.isEmpty(), LogoWidget::kPassMs + kSlackMs);
    // Counted from the second call: the first pass never reports.
    QVERIFY2(arrival.at.first() >= LogoWidget::kPassMs, qPrintable(QString::number(arrival.at.first())));
    QTRY_VERIFY(!logo.isAnimating());
    QCOMPARE(arrival.at.size(), 1);
}

void tst_LogoWidget::runningGlow()
{
    LogoWidget logo;
    QSignalSpy glows(&logo, &LogoWidget::glowFinished);
    logo.setRunning(true);
    QVERIFY(logo.isRunning());
    QVERIFY(logo.isGlowing());
    QVERIFY(logo.isAnimating());
    // The count is 0 both at rest and in the endless glow, so isGlowing() is what tells the two
    // apart.
    QCOMPARE(logo.glowCycleCount(), 0);

    // Longer than a counted cycle: an endless glow keeps going.
    QTest::qWait(1200);
    QVERIFY(logo.isGlowing());
    QVERIFY(logo.isAnimating());

    // Switching off ends the endless glow at once and without glowFinished, which belongs to
    // counted glows.
    logo.setRunning(false);
    QVERIFY(!logo.isGlowing());
    QVERIFY(!logo.isRunning());
    QTRY_VERIFY(!logo.isAnimating());
    QCOMPARE(glows.size(), 0);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(logo.arrowIntensity(i), 0.0);

    // Unchanged calls do nothing.
    logo.setRunning(false);
    QVERIFY(!logo.isAnimating());
}

void tst_LogoWidget::runningOffLetsCountedGlowEnd()
{
    LogoWidget logo;
    QSignalSpy glows(&logo, &LogoWidget::glowFinished);
    logo.setRunning(true);
    // The counted glow takes over from the endless one, so switching running off must leave it to
    // finish and report.
    logo.startGlow(1);
    logo.setRunning(false);
    QVERIFY(logo.isGlowing());
    QVERIFY(glows.wait(1059 + kSlackMs));
    QVERIFY(!logo.isGlowing());
    QTRY_VERIFY(!logo.isAnimating());
    QCOMPARE(glows.size(), 1);
}

void tst_LogoWidget::countedGlowWhileRunning()
{
    LogoWidget logo;
    QSignalSpy glows(&logo, &LogoWidget::glowFinished);
    logo.setRunning(true);
    logo.startGlow(1);
    QCOMPARE(logo.glowCycleCount(), 1);
    QVERIFY(glows.wait(1059 + kSlackMs));
    // The profile still generates: back to the endless glow.
    QVERIFY(logo.isGlowing());
    QCOMPARE(logo.glowCycleCount(), 0);
    QVERIFY(logo.isAnimating());
    // Ending the endless glow must not add a second signal to the one from the counted glow.
    logo.setRunning(false);
    QVERIFY(!logo.isGlowing());
    QTRY_VERIFY(!logo.isAnimating());
    QCOMPARE(glows.size(), 1);
}

// Stops running, glow and pass together, without either finish signal. Unlike after
// setRunning(false), the animation has to be off on return, so nothing here waits for it.
void tst_LogoWidget::stopAll()
{
    LogoWidget logo;
    QSignalSpy glows(&logo, &LogoWidget::glowFinished);
    QSignalSpy passes(&logo, &LogoWidget::passFinished);
    logo.setRunning(true);
    logo.startGlow(2);
    logo.playPass();
    logo.stopAll();
    QVERIFY(!logo.isRunning());
    QVERIFY(!logo.isGlowing());
    QVERIFY(!logo.isPassing());
    QCOMPARE(logo.glowCycleCount(), 0);
    QVERIFY(!logo.isAnimating());
    // Turns the event loop so that a leftover timer or queued signal would show up in the spies.
    QTest::qWait(100);
    QCOMPARE(glows.size(), 0);
    QCOMPARE(passes.size(), 0);
}

// Only a left press on a clickable logo starts a pass; the other two combinations must go through
// to the parent.
void tst_LogoWidget::presses_data()
{
    QTest::addColumn<bool>("clickable");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("passes");
    QTest::newRow("left on clickable") << true << Qt::LeftButton << true;
    QTest::newRow("right on clickable") << true << Qt::RightButton << false;
    QTest::newRow("left on fixed") << false << Qt::LeftButton << false;
}

void tst_LogoWidget::presses()
{
    QFETCH(bool, clickable);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, passes);
    PressSink parent;
    // Owned by the parent, which also receives the presses the logo ignores.
    auto *logo = new LogoWidget(22, &parent);
    logo->resize(logo->sizeHint());
    parent.resize(logo->size() + QSize(20, 20));
    logo->setClickable(clickable);
    QCOMPARE(logo->cursor().shape(), clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    QTest::mousePress(logo, button, Qt::NoModifier, QPoint(10, logo->height() / 2));
    QCOMPARE(logo->isPassing(), passes);
    QCOMPARE(logo->isAnimating(), passes);
    // What the logo does not take reaches its parent.
    QCOMPARE(parent.presses, passes ? 0 : 1);
    logo->stopAll();
}

void tst_LogoWidget::rendersInside_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("small") << 22;
    QTest::newRow("splash") << 40;
}

void tst_LogoWidget::rendersInside()
{
    QFETCH(int, size);
    const ThemeTokens t = Theme::tokens(Theme::current());
    const int margin = 30;
    LogoWidget logo(size);
    logo.resize(logo.sizeHint());
    // The widget's place in canvas coordinates. Painted pixels beyond it count as outside.
    const QRect inside(QPoint(margin, margin), logo.size());

    // At rest nothing touches the top, bottom or right edge; the wordmark and tagline never do.
    // (The first chevron's round caps reach the left edge by design, and a passing chevron
    // glides up to the right edge.)
    auto check = [&](const char *moment, bool atRest) {
        const QImage image = renderWithMargin(logo, margin);
        int text = 0, accent = 0, muted = 0;
        int rightmost = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const Ink ink = inkOf(image.pixel(x, y), t);
                if (ink == Ink::None)
                    continue;
                const QString where = QStringLiteral("%1 at %2,%3").arg(QLatin1String(moment)).arg(x).arg(y);
                if (!inside.contains(x, y))
                    QFAIL(qPrintable(QStringLiteral("painted outside: ") + where));
                // Text and muted ink belong to the wordmark and tagline, which stay put, so the
                // edge rule holds for them even while the chevrons move.
                const bool lettering = ink == Ink::Text || ink == Ink::Muted;
                // The left edge is missing on purpose because of the round caps.
                const bool edge = y == inside.top() || y == inside.bottom() || x == inside.right();
                if (edge && (atRest || lettering))
                    QFAIL(qPrintable(QStringLiteral("touches the edge: ") + where));
                text += ink == Ink::Text;
                accent += ink == Ink::Accent;
                muted += ink == Ink::Muted;
                if (lettering)
                    rightmost = qMax(rightmost, x);
            }
        }
        QVERIFY2(text > 0, moment);
        QVERIFY2(accent > 0, moment);
        QVERIFY2(muted > 0, moment);
        // The lettering ends before the trailing space.
        QVERIFY2(rightmost < inside.right() - logo.trailingSpace() / 2, moment);
    };

    check("at rest", true);
    // Three cycles last 2460 ms, longer than the samples below, so the glow overlaps the whole
    // pass.
    logo.startGlow(3);
    logo.playPass();
    // Eight samples 150 ms apart cover about 1200 ms, the length of one pass, so the arrows are
    // seen going out and coming back in.
    for (int i = 0; i < 8; ++i) {
        QTest::qWait(150);
        check("glowing and passing", false);
    }
    logo.stopAll();
}

void tst_LogoWidget::taglineToggles()
{
    const ThemeTokens t = Theme::tokens(Theme::current());
    LogoWidget logo(40);
    logo.resize(logo.sizeHint());
    // Counts the muted pixels. On a resting logo they come from the tagline alone, so hiding it
    // has to bring the count to 0.
    auto mutedPixels = [&] {
        const QImage image = renderWithMargin(logo, 0);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += inkOf(image.pixel(x, y), t) == Ink::Muted;
        return count;
    };
    // Makes sure the tagline is really drawn first; otherwise the zero below would prove nothing.
    QVERIFY(mutedPixels() > 20);
    logo.setShowTagline(false);
    QVERIFY(!logo.showsTagline());
    QCOMPARE(mutedPixels(), 0);
}

QV_TEST_MAIN(tst_LogoWidget)

#include "tst_LogoWidget.moc"
