/*
 * Checks a progress bar, a clickable frame and a vertical tab, largely by painting them into an
 * image and reading single pixels. For the bar, a pixel is turned into the name of the nearest
 * theme colour, so expectations read as word lists. The theme is state shared by the whole
 * process: init() puts it back to dark before each test and data row, so a test may switch it. A
 * slot ending in _data fills a table, and Qt Test then runs the slot of the same name once per
 * row.
 */
#include "support/TestMain.h"
#include "widgets/ClickFrame.h"
#include "widgets/SegBar.h"
#include "widgets/Theme.h"
#include "widgets/VerticalTab.h"

#include <QImage>
#include <QMouseEvent>

#include <memory>

namespace {

// The image starts transparent and the widget is rendered without DrawWindowBackground, so a pixel
// that is not painted keeps alpha 0. The checks on clear corners rest on that. The widget need not
// be shown first.
QImage grab(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Sum of the red, green and blue differences: 0 for equal colours, 765 for black against white.
// Alpha takes no part, so coverage has to be checked apart.
int distance(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// Which token a painted pixel comes from, by nearest colour (the gloss only tints a little mid-height).
QString nearestToken(const QColor &px, ThemeMode mode)
{
    const ThemeTokens t = Theme::tokens(mode);
    const QList<QPair<QString, QColor>> candidates = {{QStringLiteral("border"), t.border},
                                                      {QStringLiteral("ok"), t.ok},
                                                      {QStringLiteral("bad"), t.bad},
                                                      {QStringLiteral("accent"), t.accent}};
    QString best;
    // Larger than the greatest possible distance of 765, so the first candidate is taken at once.
    // The strict comparison in the loop leaves a tie with the earlier entry.
    int bestDistance = 1 << 30;
    for (const auto &c : candidates) {
        const int d = distance(px, c.second);
        if (d < bestDistance) {
            bestDistance = d;
            best = c.first;
        }
    }
    return best;
}

// Tokens along the middle row of a 200 px bar at 10 %, 30 %, ... 90 %.
QStringList barTokens(SegBar &bar, ThemeMode mode = ThemeMode::Dark)
{
    // Painted once, then sampled at x = 20, 60, 100, 140 and 180. The bar has to be resized to 200
    // px beforehand, or these columns no longer match the percentages.
    const QImage image = grab(&bar);
    QStringList out;
    for (int x = 20; x < 200; x += 40)
        out << nearestToken(image.pixelColor(x, bar.height() / 2), mode);
    return out;
}

QStringList tokens(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out << QString::fromLatin1(n);
    return out;
}

// Sends a release without a press before it. sendEvent() returns after the handler has run, so the
// caller can read the effect at once. No button is given as still held, because the released one
// was the only one.
void release(QWidget *w, Qt::MouseButton button, const QPoint &pos)
{
    QMouseEvent ev(QEvent::MouseButtonRelease, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

} // namespace

class tst_PageWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Theme::apply(ThemeMode::Dark); }
    void cleanupTestCase() { Theme::apply(ThemeMode::Dark); }

    void segBarConstruction();
    void segBarShares_data();
    void segBarShares();
    void segBarPillAndGloss();
    void segBarBusyBlock();
    void segBarBusyTimer();
    void segBarPhaseWraps();
    void segBarFollowsTheme();

    void clickFrame_data();
    void clickFrame();
    void clickFrameOwnsCallback();

    void verticalTab();
    void verticalTabHover();
};

void tst_PageWidgets::segBarConstruction()
{
    SegBar bar(8, nullptr);
    QCOMPARE(bar.height(), 8);
    QCOMPARE(bar.minimumHeight(), 8);
    QCOMPARE(bar.maximumHeight(), 8);
    QCOMPARE(bar.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(bar.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // QCOMPARE on doubles is a relative comparison, so against 0.0 nothing but an exact zero
    // passes.
    QCOMPARE(bar.value, 0.0);
    QCOMPARE(bar.failed, 0.0);
    QCOMPARE(bar.currentPhase(), 0.0);
    QVERIFY(!bar.isBusy());
    QVERIFY(!bar.isAccent());
    QCOMPARE(bar.animationTimer().interval(), 30);
    QVERIFY(!bar.animationTimer().isActive());
}

void tst_PageWidgets::segBarShares_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("failed");
    QTest::addColumn<bool>("accent");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty track") << 0.0 << 0.0 << false << tokens({"border", "border", "border", "border", "border"});
    QTest::newRow("all done") << 1.0 << 0.0 << false << tokens({"ok", "ok", "ok", "ok", "ok"});
    // The failed share starts where the done share ends: 60 % ok takes the samples at 10, 30 and
    // 50 %, and the 40 % behind it takes those at 70 and 90 %.
    QTest::newRow("done and failed fill it") << 0.6 << 0.4 << false << tokens({"ok", "ok", "ok", "bad", "bad"});
    QTest::newRow("part done part failed") << 0.2 << 0.4 << false << tokens({"ok", "bad", "bad", "border", "border"});
    // Half of 200 px covers columns 0 to 99. The middle sample at x = 100 is the first column past
    // the share and shows the track; the accent row depends on the same edge.
    QTest::newRow("only failed") << 0.0 << 0.5 << false << tokens({"bad", "bad", "border", "border", "border"});
    QTest::newRow("accent colour") << 0.5 << 0.0 << true << tokens({"accent", "accent", "border", "border", "border"});
}

void tst_PageWidgets::segBarShares()
{
    QFETCH(double, value);
    QFETCH(double, failed);
    QFETCH(bool, accent);
    QFETCH(QStringList, expected);

    SegBar bar(12, nullptr);
    bar.resize(200, 12);
    bar.value = value;
    bar.failed = failed;
    bar.setAccent(accent);
    QCOMPARE(barTokens(bar), expected);
}

void tst_PageWidgets::segBarPillAndGloss()
{
    SegBar bar(12, nullptr);
    bar.resize(200, 12);
    bar.value = 1.0;
    const QImage image = grab(&bar);
    // Rounded ends: the corners stay clear.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(199, 11).alpha(), 0);
    // An opaque middle rules out that the corners are clear just because nothing was painted.
    QCOMPARE(image.pixelColor(100, 6).alpha(), 255);
    // The gloss brightens the top, so the top row is lighter than the middle.
    const QColor top = image.pixelColor(100, 0);
    const QColor mid = image.pixelColor(100, 7);
    QVERIFY(top.lightness() > mid.lightness());
}

void tst_PageWidgets::segBarBusyBlock()
{
    SegBar bar(12, nullptr);
    bar.resize(200, 12);
    bar.value = 1.0; // hidden while busy
    bar.setBusy(true);
    // At phase 0 the block waits just left of the bar.
    QCOMPARE(barTokens(bar), tokens({"border", "border", "border", "border", "border"}));
    // One advance() adds 0.02, so 25 calls give 0.5 and the 20 further down lead to 0.9. The block
    // is 25 % wide and its left edge fits 1.25 × phase − 0.25 of the width: −25 % at phase 0, 37.5
    // % at 0.5 and 87.5 % at 0.9.
    for (int i = 0; i < 25; ++i)
        bar.advance();
    // Adding 0.02 again and again gathers rounding errors, hence a tolerance in place of QCOMPARE.
    QVERIFY(qAbs(bar.currentPhase() - 0.5) < 1e-9);
    // Phase 0.5: the block covers 37.5 % to 62.5 %.
    QCOMPARE(barTokens(bar), tokens({"border", "border", "ok", "border", "border"}));
    for (int i = 0; i < 20; ++i)
        bar.advance();
    // Phase 0.9: 87.5 % to 112.5 %.
    QCOMPARE(barTokens(bar), tokens({"border", "border", "border", "border", "ok"}));

    // Switched off, the shares show again and the phase stays.
    bar.setBusy(false);
    bar.value = 0.6;
    bar.failed = 0.4;
    QCOMPARE(barTokens(bar), tokens({"ok", "ok", "ok", "bad", "bad"}));
    QVERIFY(qAbs(bar.currentPhase() - 0.9) < 1e-9);
}

// The bar is never shown here, so the timer has to follow setBusy() alone and not visibility.
// Repeating a call with the same value must change nothing.
void tst_PageWidgets::segBarBusyTimer()
{
    SegBar bar(6, nullptr);
    bar.setBusy(true);
    QVERIFY(bar.animationTimer().isActive());
    // Starting a running QTimer stops it and registers it afresh, which would show up as a
    // different id.
    const int id = bar.animationTimer().timerId();
    bar.setBusy(true); // no restart
    QCOMPARE(bar.animationTimer().timerId(), id);
    bar.setBusy(false);
    QVERIFY(!bar.animationTimer().isActive());
    bar.setBusy(false);
    QVERIFY(!bar.animationTimer().isActive());
    QVERIFY(!bar.isBusy());

    // The timer drives the same step.
    bar.setBusy(true);
    // A timer tick arrives through the event loop, which QTRY_VERIFY keeps running while it waits.
    QTRY_VERIFY(bar.currentPhase() > 0.0);
}

// Steps by hand until the phase is back at 0. Tick 49 gives 0.98 and tick 50 would reach about
// 1.0; rounding decides whether that tick wraps or the next one does, so both 50 and 51 are
// accepted. The last phase before the wrap is then 0.98 or about 1.0, above the 0.97 asked for.
// The limit of 100 ends the loop if the phase never returns to 0.
void tst_PageWidgets::segBarPhaseWraps()
{
    SegBar bar(6, nullptr);
    int ticks = 0;
    double last = 0;
    do {
        last = bar.currentPhase();
        bar.advance();
        ++ticks;
        QVERIFY(bar.currentPhase() <= 1.0);
    } while (bar.currentPhase() > 0.0 && ticks < 100);
    QVERIFY2(ticks == 50 || ticks == 51, qPrintable(QString::number(ticks)));
    QVERIFY(last > 0.97);
}

// A change of look reaches the bar at its next paint without any call to it.
void tst_PageWidgets::segBarFollowsTheme()
{
    SegBar bar(12, nullptr);
    bar.resize(200, 12);
    bar.value = 1.0;
    const QColor dark = grab(&bar).pixelColor(100, 7);
    Theme::apply(ThemeMode::Light);
    const QColor light = grab(&bar).pixelColor(100, 7);
    QVERIFY(dark != light);
    QCOMPARE(barTokens(bar, ThemeMode::Light), tokens({"ok", "ok", "ok", "ok", "ok"}));

    Theme::setAccentOverride(ThemeMode::Light, QColor(0, 90, 255));
    bar.setAccent(true);
    QCOMPARE(barTokens(bar, ThemeMode::Light), tokens({"accent", "accent", "accent", "accent", "accent"}));
    // The gloss shifts the painted colour a little, so the pixel has to lie within 90 of the
    // override on the scale of distance(), not match it.
    QVERIFY(distance(grab(&bar).pixelColor(100, 7), QColor(0, 90, 255)) < 90);
    // A default-constructed QColor is invalid. It is passed so that later tests do not inherit
    // this accent through the shared theme.
    Theme::setAccentOverride(ThemeMode::Light, QColor());
}

// Positions are meant for the 100 × 60 frame built in clickFrame(): (99, 59) is its last pixel and
// x = 100 the first column outside. A release outside does occur in practice, because Qt keeps
// sending mouse events to the pressed widget until the button is up. The runs column is the
// expected number of callback calls.
void tst_PageWidgets::clickFrame_data()
{
    QTest::addColumn<bool>("clickable");
    QTest::addColumn<bool>("withCallback");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("runs");

    QTest::newRow("left inside") << true << true << Qt::LeftButton << QPoint(10, 10) << 1;
    QTest::newRow("left at last pixel") << true << true << Qt::LeftButton << QPoint(99, 59) << 1;
    QTest::newRow("left at origin") << true << true << Qt::LeftButton << QPoint(0, 0) << 1;
    QTest::newRow("dragged out right") << true << true << Qt::LeftButton << QPoint(100, 10) << 0;
    QTest::newRow("dragged out above") << true << true << Qt::LeftButton << QPoint(10, -1) << 0;
    QTest::newRow("right button") << true << true << Qt::RightButton << QPoint(10, 10) << 0;
    QTest::newRow("middle button") << true << true << Qt::MiddleButton << QPoint(10, 10) << 0;
    QTest::newRow("not clickable") << false << true << Qt::LeftButton << QPoint(10, 10) << 0;
    QTest::newRow("no callback") << true << false << Qt::LeftButton << QPoint(10, 10) << 0;
}

void tst_PageWidgets::clickFrame()
{
    QFETCH(bool, clickable);
    QFETCH(bool, withCallback);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, pos);
    QFETCH(int, runs);

    ClickFrame frame;
    frame.resize(100, 60);
    // Both start out unset, so a new frame does nothing on a click until its owner fills in the
    // flag and the callback.
    QVERIFY(!frame.clickable);
    QVERIFY(!frame.onClick);
    int count = 0;
    frame.clickable = clickable;
    if (withCallback)
        frame.onClick = [&count] { ++count; };
    release(&frame, button, pos);
    QCOMPARE(count, runs);
}

void tst_PageWidgets::clickFrameOwnsCallback()
{
    // The use count tells the number of owners: this local pointer and the copy captured by the
    // callback make 2. A count of 1 after the deletion shows that the frame let go of the callback
    // together with its captures.
    auto token = std::make_shared<int>(7);
    auto *frame = new ClickFrame;
    frame->onClick = [token] {};
    QCOMPARE(token.use_count(), 2L);
    delete frame;
    QCOMPARE(token.use_count(), 1L);
}

void tst_PageWidgets::verticalTab()
{
    VerticalTab tab(QStringLiteral("Results"), nullptr);
    QCOMPARE(tab.size(), QSize(24, 170));
    QCOMPARE(tab.minimumSize(), QSize(24, 170));
    QCOMPARE(tab.maximumSize(), QSize(24, 170));
    QCOMPARE(tab.focusPolicy(), Qt::NoFocus);
    QCOMPARE(tab.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(tab.text(), QStringLiteral("Results"));

    int clicks = 0;
    connect(&tab, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    tab.click();
    QCOMPARE(clicks, 1);

    const ThemeTokens t = Theme::tokens(Theme::current());
    const QImage image = grab(&tab);
    // Halfway across and well above the caption, so this pixel shows the bare fill.
    QCOMPARE(image.pixelColor(12, 8), t.accent);
    // Left corners rounded, right edge straight.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(0, 169).alpha(), 0);
    QCOMPARE(image.pixelColor(23, 0), t.accent);
    QCOMPARE(image.pixelColor(23, 169), t.accent);

    // The caption runs along the tab: its ink is taller than wide.
    QRect ink;
    // Collects the bounding box of the caption. A pixel counts if it is opaque, which leaves out
    // the soft edge of the rounded corners, and closer to the text colour than to the fill.
    // Uniting the null start rectangle with the first hit gives just that pixel.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = image.pixelColor(x, y);
            if (px.alpha() == 255 && distance(px, t.onAccent) < distance(px, t.accent))
                ink |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!ink.isEmpty());
    QVERIFY2(ink.height() > 2 * ink.width(), qPrintable(QStringLiteral("%1x%2").arg(ink.width()).arg(ink.height())));
    // Half of the 170 px height is 85; the caption may sit a few pixels off, depending on the
    // font.
    QVERIFY(qAbs(ink.center().y() - 85) < 10);
}

// The tab covers x 176 to 199 and y 20 to 189 of the page, so (188, 100) is over it and (50, 100)
// beside it. The moves go to the window and not to the tab, which leaves it to Qt to work out
// enter and leave. That needs a window on screen, hence the wait for exposure.
void tst_PageWidgets::verticalTabHover()
{
    QWidget page;
    page.resize(200, 220);
    auto *tab = new VerticalTab(QStringLiteral("Results"), &page);
    tab->move(176, 20);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QColor accent = Theme::tokens(Theme::current()).accent;

    QTest::mouseMove(page.windowHandle(), QPoint(188, 100));
    QTRY_VERIFY(tab->underMouse());
    // rgba() brings both sides to 8 bits per channel. QColor compares 16-bit channels, and
    // lighter() can give values that an image pixel cannot hold exactly.
    QCOMPARE(grab(tab).pixelColor(12, 8).rgba(), accent.lighter(112).rgba());

    QTest::mouseMove(page.windowHandle(), QPoint(50, 100));
    QTRY_VERIFY(!tab->underMouse());
    QCOMPARE(grab(tab).pixelColor(12, 8).rgba(), accent.rgba());
}

// The class uses Q_OBJECT inside a .cpp file, so the output of moc is included after it; without
// that include the program does not link.
QV_TEST_MAIN(tst_PageWidgets)
#include "tst_PageWidgets.moc"
