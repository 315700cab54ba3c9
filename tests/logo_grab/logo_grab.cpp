// Grabs the splash and the logo at a few moments of their animations into PNG files.
// Usage: logo_grab <folder> [dark|light]

#include "support/TestEnvironment.h"
#include "widgets/LogoWidget.h"
#include "widgets/SplashScreen.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>

namespace {

// One stream for the whole program, created at the first call. Qt::endl flushes it, so each line
// appears as soon as its picture is done.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// A transparent widget grab, laid on the window colour so the picture reads like the screen.
QImage picture(QWidget &widget, const QColor &under, int zoom = 1)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(under);
    {
        // The inner block ends the painter before the image is scaled or returned.
        QPainter p(&image);
        // DrawChildren without DrawWindowBackground keeps the widget's own background from
        // covering the fill colour.
        widget.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // Fast transformation does not smooth: at zoom 3 each pixel becomes a sharp block of 3 by 3.
    if (zoom > 1)
        image = image.scaled(image.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return image;
}

// The time is only for the log. A failed write is reported and returned, and the callers go on
// with the next picture.
bool save(const QImage &image, const QString &folder, const QString &name, qint64 atMs)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = image.save(path);
    out() << (ok ? "wrote " : "FAILED ") << path << " at " << atMs << " ms" << Qt::endl;
    return ok;
}

// Waits for a point on the clock, not for a span, so the time spent on grabbing and saving does
// not add up. At 300 ms a wait for 355 takes 55 ms; a moment already past returns at once. qWait()
// runs the event loop, which keeps the animation moving.
void waitUntil(const QElapsedTimer &clock, qint64 ms)
{
    const qint64 left = ms - clock.elapsed();
    if (left > 0)
        QTest::qWait(int(left));
}

// The splash from start to the beginning of its fade: glow peaks of each chevron, then the pass.
bool grabSplash(const QString &folder, const QString &mode, const QColor &under)
{
    bool ok = true;
    SplashScreen splash;
    LogoWidget *logo = splash.logoWidget();
    QElapsedTimer clock;
    // Stays at -1 until the glow ends. The handler sets it while qWait() below runs the event
    // loop.
    qint64 glowEnd = -1;
    QObject::connect(logo, &LogoWidget::glowFinished, logo, [&] { glowEnd = clock.elapsed(); });
    bool passEnded = false;
    QObject::connect(logo, &LogoWidget::passFinished, logo, [&] { passEnded = true; });

    splash.show();
    if (!QTest::qWaitForWindowExposed(&splash))
        out() << "splash not exposed; grabbing anyway" << Qt::endl;
    ok &= save(picture(splash, under), folder, QStringLiteral("splash-%1-0-rest").arg(mode), 0);

    // Started right before the splash, so that the moments below count from the start of the
    // animation.
    clock.start();
    splash.start();
    const struct { qint64 ms; const char *label; } glow[] = {
        {175, "1-glow-first-peak"}, {355, "2-glow-second-peak"}, {535, "3-glow-third-peak"},
        {1225, "4-glow-cycle-two"}};
    for (const auto &moment : glow) {
        waitUntil(clock, moment.ms);
        const QString name = QStringLiteral("splash-%1-%2").arg(mode, QLatin1String(moment.label));
        ok &= save(picture(splash, under), folder, name, clock.elapsed());
    }
    // Short steps, so that the wait ends soon after the signal. The limit is 10 seconds on the
    // same clock.
    while (glowEnd < 0 && clock.elapsed() < 10000)
        QTest::qWait(2);
    const struct { qint64 ms; const char *label; } pass[] = {
        {250, "5-pass-gliding"}, {560, "6-pass-fading"}, {666, "7-pass-gone"}, {850, "8-pass-returning"},
        {1100, "9-pass-home"}};
    for (const auto &moment : pass) {
        // The pass is timed from the end of the glow: if that came at 1500 ms, the first picture
        // is taken at 1750.
        waitUntil(clock, glowEnd + moment.ms);
        const QString name = QStringLiteral("splash-%1-%2").arg(mode, QLatin1String(moment.label));
        ok &= save(picture(splash, under), folder, name, clock.elapsed() - glowEnd);
    }
    // The spy sees only what is emitted from here on, so the splash must finish after the last
    // pass picture. If no signal comes within 10 seconds, the result is false.
    QSignalSpy finished(&splash, &SplashScreen::finished);
    ok &= finished.wait(10000);
    out() << "splash finished at " << clock.elapsed() << " ms" << Qt::endl;
    return ok;
}

// Logos of the three sizes in use at rest, without tagline, and in an endless glow; zoomed 3x.
bool grabLogos(const QString &folder, const QString &mode, const QColor &under)
{
    bool ok = true;
    for (int size : {22, 30, 40}) {
        LogoWidget logo(size);
        // The logo is never shown and has no layout, so it must be given its size by hand.
        logo.resize(logo.sizeHint());
        const QString base = QStringLiteral("logo-%1-%2-").arg(mode).arg(size);
        ok &= save(picture(logo, under, 3), folder, base + QStringLiteral("rest"), 0);
        logo.setShowTagline(false);
        ok &= save(picture(logo, under, 3), folder, base + QStringLiteral("no-tagline"), 0);
        // The tagline comes back, so that the running picture can be compared with the one at
        // rest.
        logo.setShowTagline(true);
        QElapsedTimer clock;
        clock.start();
        logo.setRunning(true);
        // The same moment as the second glow peak of the splash.
        waitUntil(clock, 355);
        ok &= save(picture(logo, under, 3), folder, base + QStringLiteral("running"), clock.elapsed());
        logo.stopAll();
    }
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::setUp();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The first argument is the program itself. Exit code 2 means wrong usage; 1 means that the
    // folder or some step of the grabbing failed.
    if (args.size() < 2) {
        out() << "usage: logo_grab <folder> [dark|light]" << Qt::endl;
        return 2;
    }
    const QString folder = args.at(1);
    const QString mode = args.size() > 2 ? args.at(2) : QStringLiteral("dark");
    if (!QDir().mkpath(folder)) {
        out() << "cannot create " << folder << Qt::endl;
        return 1;
    }
    // File names use the parsed mode turned back into text, not the argument as typed.
    const ThemeMode themeMode = Theme::fromString(mode);
    // Applied before any of the widgets is created.
    Theme::apply(themeMode);
    const QColor under = Theme::tokens(themeMode).bg;

    bool ok = grabLogos(folder, Theme::toString(themeMode), under);
    // &= does not short-circuit, so the splash is grabbed even if a logo failed. It lies on mid
    // grey instead of the window colour.
    ok &= grabSplash(folder, Theme::toString(themeMode), QColor(128, 128, 128));
    return ok ? 0 : 1;
}
