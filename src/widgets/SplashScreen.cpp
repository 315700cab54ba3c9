/*
 * Shows a frameless window centred on the primary screen and runs a chain of signals: the logo's
 * glow ends, its pass begins, the pass ends, and the window fades out. A key or mouse press cuts
 * the chain short. Both ways lead to end(), which hides the window and emits finished(). The
 * closing flag marks that one way has been taken, and the ended flag keeps the signal to a single
 * emission.
 */
#include "widgets/SplashScreen.h"

#include "widgets/LogoWidget.h"
#include "widgets/Theme.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

SplashScreen::SplashScreen()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Lets the window take keyboard focus, which key presses need to reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(620, 300);

    logo = new LogoWidget(40, this);
    logo->setClickable(false);

    auto *layout = new QVBoxLayout(this);
    // The trailing space on the left balances the room right of the wordmark.
    layout->setContentsMargins(logo->trailingSpace(), 0, 0, 0);
    layout->addStretch();
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addStretch();

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        // The available geometry leaves out task bars and docks, so the window is centred in the
        // free area.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void SplashScreen::start()
{
    if (closing)
        return;
    show();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    // The connections are made before the glow starts, and being unique they do not double when
    // start() is called again.
    connect(logo, &LogoWidget::glowFinished, logo, &LogoWidget::playPass, Qt::UniqueConnection);
    connect(logo, &LogoWidget::passFinished, this, &SplashScreen::fadeOut, Qt::UniqueConnection);
    logo->startGlow(kGlowCycles);
}

void SplashScreen::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    skip();
}

void SplashScreen::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    skip();
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    const ThemeTokens tokens = Theme::tokens(Theme::current());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens.border, 1.2));
    p.setBrush(Theme::backdropBrush(Theme::current(), QRectF(0, 0, width(), height())));
    // The inset of 0.6 is half the pen width, which keeps the outline from being cut at the
    // window's edge.
    p.drawRoundedRect(QRectF(0.6, 0.6, width() - 1.2, height() - 1.2), 14, 14);
}

void SplashScreen::fadeOut()
{
    if (closing)
        return;
    // Set before the animation starts, so a press during the fade no longer ends the window at
    // once and a repeated pass signal starts no second fade.
    closing = true;
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, &SplashScreen::end);
    // The animation deletes itself when done, so no pointer to it is kept.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void SplashScreen::skip()
{
    // Stops the logo in either case, also when the fade already runs.
    logo->stopAll();
    // A running fade ends on its own and reports then.
    if (closing)
        return;
    // From here on start() and fadeOut() return at once.
    closing = true;
    end();
}

void SplashScreen::end()
{
    if (ended)
        return;
    ended = true;
    // Hidden before the signal goes out, so receivers can open their own window without this one
    // on top.
    hide();
    Q_EMIT finished();
}
