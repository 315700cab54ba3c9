/*
 * Paints a pill-shaped bar in one of two modes: shares of finished and failed work, or a block
 * that slides across while busy. The timer drives advance(), which moves the phase that
 * paintEvent() turns into the block's position.
 */
#include "widgets/SegBar.h"

#include "widgets/Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

SegBar::SegBar(int height, QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    timer.setInterval(30);
    connect(&timer, &QTimer::timeout, this, &SegBar::advance);
}

void SegBar::setBusy(bool on)
{
    if (on == busy)
        return;
    busy = on;
    if (busy)
        timer.start();
    else
        timer.stop();
    update();
}

void SegBar::setAccent(bool on)
{
    accent = on;
    update();
}

void SegBar::advance()
{
    // Steps of 0.02 every 30 ms take the phase from 0 to 1 in about 1.5 seconds.
    phase += 0.02;
    if (phase > 1.0)
        phase = 0;
    update();
}

void SegBar::paintEvent(QPaintEvent *)
{
    const ThemeTokens &t = Theme::tokens(Theme::current());
    const double w = width();
    const double h = height();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(0, 0, w, h), h * 0.5, h * 0.5);
    // Everything below is a plain rectangle; the clip alone gives the round ends.
    p.setClipPath(pill);

    p.fillRect(rect(), t.border);
    const QColor bar = accent ? t.accent : t.ok;
    if (busy) {
        const double block = 0.25 * w;
        // With a width of 200 the block is 50 wide and starts at -50 for phase 0, 75 for 0.5 and
        // 200 for 1, so it enters and leaves fully hidden.
        p.fillRect(QRectF((w + block) * phase - block, 0, block, h), bar);
    } else {
        // On a width of 200, value 0.6 and failed 0.1 fill 0 to 120 and then 120 to 140.
        p.fillRect(QRectF(0, 0, value * w, h), bar);
        p.fillRect(QRectF(value * w, 0, failed * w, h), t.bad);
    }

    // Painted last so that the shine lies over track and bar alike.
    QLinearGradient gloss(0, 0, 0, h);
    gloss.setColorAt(0, QColor(255, 255, 255, 120));
    gloss.setColorAt(0.5, QColor(255, 255, 255, 28));
    gloss.setColorAt(0.52, QColor(0, 0, 0, 30));
    gloss.setColorAt(1, QColor(255, 255, 255, 22));
    p.fillRect(rect(), gloss);
}
