/*
 * Follows a splash window from start() to its finished signal: the logo glows, a pass runs over
 * it, then the window fades out. Signals are noted in a Timeline in the order they arrive, and
 * QSignalSpy waits for them and counts them. A key or mouse press during the glow ends the splash
 * at once, while one during the fade changes nothing. In each case finished comes exactly once,
 * with the window already hidden, and after a skip the splash cannot be started again.
 */
#include "support/TestMain.h"
#include "widgets/LogoWidget.h"
#include "widgets/SplashScreen.h"
#include "widgets/Theme.h"

#include <QAbstractAnimation>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QScreen>
#include <QSignalSpy>

namespace {

// Added to waits and upper bounds so that a slow machine does not fail a test; the lower bounds do
// without it.
constexpr qint64 kSlackMs = 4000;
// Three glow cycles, then the pass, then the fade.
constexpr qint64 kGlowEndsAfter = 2459;
// The least time a run without a skip should take, as the three stages follow one another.
constexpr qint64 kSequenceMs = kGlowEndsAfter + LogoWidget::kPassMs + SplashScreen::kFadeMs;

// What happened when, on one clock started before the splash.
struct Timeline
{
    // The lists run in parallel: note() appends to both, so an event and its time share an index.
    QElapsedTimer clock;
    QStringList events;
    QList<qint64> at;
    // Starts as true, so a check that the window was hidden also fails if finished never arrives.
    bool visibleAtFinish = true;

    void note(const QString &what)
    {
        events.append(what);
        at.append(clock.elapsed());
    }
    // Time of the first event with this name, or −1 if there is none: indexOf() then gives −1, and
    // value() answers an index out of range with its default.
    qint64 when(const QString &what) const { return at.value(events.indexOf(what), -1); }
};

// To be called before start(), so that no signal is missed. The handlers keep a reference to the
// timeline, and visibility is read inside the handler because it matters at the moment of the
// signal, not afterwards.
void follow(SplashScreen &splash, Timeline &timeline)
{
    LogoWidget *logo = splash.logoWidget();
    QObject::connect(logo, &LogoWidget::glowFinished, &splash, [&] { timeline.note(QStringLiteral("glow")); });
    QObject::connect(logo, &LogoWidget::passFinished, &splash, [&] { timeline.note(QStringLiteral("pass")); });
    QObject::connect(&splash, &SplashScreen::finished, &splash, [&] {
        timeline.visibleAtFinish = splash.isVisible();
        timeline.note(QStringLiteral("finished"));
    });
}

} // namespace

class tst_SplashScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Theme::apply(ThemeMode::Dark); }

    void construction();
    void paintsRoundedBackdrop();
    void fullSequence();
    void skip_data();
    void skip();
    void pressDuringFade();
    void startAfterSkipDoesNothing();
};

void tst_SplashScreen::construction()
{
    SplashScreen splash;
    QVERIFY(splash.isWindow());
    QCOMPARE(splash.windowType(), Qt::SplashScreen);
    QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(splash.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(splash.focusPolicy(), Qt::StrongFocus);
    QCOMPARE(splash.size(), QSize(620, 300));
    QVERIFY(!splash.isClosing());
    QVERIFY(splash.isHidden());

    LogoWidget *logo = splash.logoWidget();
    QVERIFY(logo);
    QCOMPARE(logo->designSize(), 40);
    QVERIFY(!logo->isClickable());
    QCOMPARE(logo->cursor().shape(), Qt::ArrowCursor);
    // The left margin equals the space the logo keeps at its right end.
    QCOMPARE(splash.layout()->contentsMargins(), QMargins(logo->trailingSpace(), 0, 0, 0));

    // Skipped without a primary screen. Two pixels of difference are allowed, since halving odd
    // sizes rounds.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        QVERIFY(qAbs((splash.frameGeometry().center() - screen->availableGeometry().center()).manhattanLength()) <= 2);

    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    // Centred horizontally in the room right of the margin, and vertically.
    const QRect area = QRect(QPoint(0, 0), splash.size()).adjusted(logo->trailingSpace(), 0, 0, 0);
    QCOMPARE(logo->size(), logo->sizeHint());
    QVERIFY(qAbs(logo->geometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(logo->geometry().center().y() - area.center().y()) <= 1);
    QVERIFY(!logo->isAnimating());
}

void tst_SplashScreen::paintsRoundedBackdrop()
{
    SplashScreen splash;
    const ThemeTokens t = Theme::tokens(Theme::current());
    QImage image(splash.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren is left out, so the logo is not in the picture and the pixels show the window's
    // own painting.
    splash.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);

    // Rounded corners stay see-through; the middle edge carries the border; inside is the backdrop.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(619, 299)), 0);
    QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
    // The edge pixel may be partly transparent, so its colour is restored from the premultiplied
    // form before it is compared, with a tolerance of 40 per channel.
    const QColor edge = QColor::fromRgba(qUnpremultiply(image.pixel(310, 0)));
    QVERIFY(qAlpha(image.pixel(310, 0)) > 0);
    QVERIFY2(qAbs(edge.red() - t.border.red()) <= 40 && qAbs(edge.green() - t.border.green()) <= 40
                 && qAbs(edge.blue() - t.border.blue()) <= 40,
             qPrintable(edge.name()));
    QCOMPARE(QColor(image.pixel(20, 150)), t.bg);
}

void tst_SplashScreen::fullSequence()
{
    SplashScreen splash;
    Timeline timeline;
    follow(splash, timeline);
    QSignalSpy finished(&splash, &SplashScreen::finished);

    // Started before the splash, so the measured times cannot come out shorter than the real ones
    // on this clock.
    timeline.clock.start();
    splash.start();
    QVERIFY(splash.isVisible());
    QVERIFY(splash.logoWidget()->isGlowing());
    QCOMPARE(splash.logoWidget()->glowCycleCount(), 3);

    QVERIFY(finished.wait(int(kSequenceMs + kSlackMs)));
    QCOMPARE(timeline.events,
             QStringList({QStringLiteral("glow"), QStringLiteral("pass"), QStringLiteral("finished")}));
    // Order and lower bounds are firm, upper bounds loose. The fade runs on the animation
    // driver's clock, which may start a tick before ours: a little allowance there.
    QVERIFY2(timeline.when(QStringLiteral("glow")) >= kGlowEndsAfter, qPrintable(QString::number(timeline.at[0])));
    QVERIFY2(timeline.when(QStringLiteral("pass")) - timeline.when(QStringLiteral("glow")) >= LogoWidget::kPassMs,
             qPrintable(QString::number(timeline.at[1])));
    const qint64 fade = timeline.when(QStringLiteral("finished")) - timeline.when(QStringLiteral("pass"));
    QVERIFY2(fade >= SplashScreen::kFadeMs - 20, qPrintable(QString::number(fade)));
    QVERIFY(timeline.when(QStringLiteral("finished")) < kSequenceMs + kSlackMs);

    QVERIFY(!timeline.visibleAtFinish);
    QVERIFY(splash.isHidden());
    QVERIFY(splash.isClosing());
    QCOMPARE(splash.windowOpacity(), 0.0);
    // Retried and not checked once, because the logo and the fade animation may need another turn
    // of the event loop to finish and be deleted.
    QTRY_VERIFY(!splash.logoWidget()->isAnimating());
    // The fade animation removed itself.
    QTRY_VERIFY(splash.findChildren<QAbstractAnimation *>().isEmpty());

    // Leaves time for a second finished signal, which must not come.
    QTest::qWait(200);
    QCOMPARE(finished.size(), 1);
}

// The delays stay far below the end of the glow at 2459 ms, because skip() requires the logo to be
// glowing still when the press comes.
void tst_SplashScreen::skip_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("afterMs");
    QTest::newRow("key at once") << QStringLiteral("key") << 0;
    QTest::newRow("key while glowing") << QStringLiteral("key") << 600;
    QTest::newRow("click on the window") << QStringLiteral("click") << 300;
    QTest::newRow("click on the logo") << QStringLiteral("logo") << 300;
}

void tst_SplashScreen::skip()
{
    QFETCH(QString, how);
    QFETCH(int, afterMs);
    SplashScreen splash;
    Timeline timeline;
    follow(splash, timeline);
    QSignalSpy finished(&splash, &SplashScreen::finished);
    LogoWidget *logo = splash.logoWidget();

    splash.start();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    if (afterMs > 0)
        QTest::qWait(afterMs);
    QVERIFY(logo->isGlowing());

    // A lambda, because the same input is given twice: once to skip and once more to the closed
    // splash. The point (10, 10) hits the window itself, while the last branch presses on the
    // logo, a child widget, and has to skip just the same.
    auto press = [&] {
        if (how == QLatin1String("key"))
            QTest::keyClick(&splash, Qt::Key_Escape);
        else if (how == QLatin1String("click"))
            QTest::mousePress(&splash, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        else
            QTest::mousePress(logo, Qt::LeftButton, Qt::NoModifier, QPoint(logo->width() / 2, logo->height() / 2));
    };

    press();
    // At once, not after a fade.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!timeline.visibleAtFinish);
    QVERIFY(splash.isHidden());
    QVERIFY(splash.isClosing());
    QVERIFY(!logo->isGlowing());
    QVERIFY(!logo->isPassing());
    QVERIFY(!logo->isAnimating());

    // The second press meets a splash that is already closed and must not report again. The event
    // list also shows that a skip leaves out the glow and pass signals.
    press();
    QTest::qWait(300);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(timeline.events, QStringList({QStringLiteral("finished")}));
}

void tst_SplashScreen::pressDuringFade()
{
    SplashScreen splash;
    Timeline timeline;
    follow(splash, timeline);
    QSignalSpy passes(splash.logoWidget(), &LogoWidget::passFinished);
    QSignalSpy finished(&splash, &SplashScreen::finished);

    splash.start();
    // Returns when the pass ends, which is when the fade begins: the splash is closing by then but
    // has not reported yet.
    QVERIFY(passes.wait(int(kGlowEndsAfter + LogoWidget::kPassMs + kSlackMs)));
    QVERIFY(splash.isClosing());
    QCOMPARE(finished.size(), 0);

    // The fade carries on and reports by itself.
    QTest::keyClick(&splash, Qt::Key_Space);
    QCOMPARE(finished.size(), 0);
    QVERIFY(!splash.logoWidget()->isAnimating());
    // The wait succeeds only if the signal comes after the key press, so the fade was neither cut
    // short nor stopped by it.
    QVERIFY(finished.wait(int(SplashScreen::kFadeMs + kSlackMs)));
    QVERIFY(!timeline.visibleAtFinish);

    // By now the splash is finished and hidden; more input must not bring a second signal.
    QTest::keyClick(&splash, Qt::Key_Space);
    QTest::mousePress(&splash, Qt::LeftButton);
    QTest::qWait(200);
    QCOMPARE(finished.size(), 1);
}

void tst_SplashScreen::startAfterSkipDoesNothing()
{
    SplashScreen splash;
    QSignalSpy finished(&splash, &SplashScreen::finished);
    splash.start();
    QTest::keyClick(&splash, Qt::Key_Escape);
    QCOMPARE(finished.size(), 1);

    // Closing is final for this object: another start() neither shows the window nor sets the logo
    // moving, and finished stays at one.
    splash.start();
    QVERIFY(splash.isHidden());
    QVERIFY(!splash.logoWidget()->isAnimating());
    QTest::qWait(100);
    QCOMPARE(finished.size(), 1);
}

QV_TEST_MAIN(tst_SplashScreen)

#include "tst_SplashScreen.moc"
