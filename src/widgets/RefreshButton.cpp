/*
 * Draws an open arc on a push button and turns it with an endless animation. Each animation step
 * stores the angle and asks for a repaint, and paintEvent() rotates the arc by that angle. The
 * animation's running state also decides the arc's colour, so no separate flag has to be kept in
 * step.
 */
#include "widgets/RefreshButton.h"

#include "widgets/Theme.h"

#include <QEasingCurve>
#include <QPainter>

RefreshButton::RefreshButton(QWidget *parent)
    : QPushButton(parent)
{
    setFixedSize(38, 34);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Refresh"));

    spin.setStartValue(0.0);
    spin.setEndValue(360.0);
    spin.setDuration(kTurnMs);
    spin.setEasingCurve(QEasingCurve::Linear);
    // A loop count of -1 repeats until stop() is called. As 360 degrees looks the same as 0, the
    // jump between turns is not visible.
    spin.setLoopCount(-1);
    connect(&spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        angle = value.toDouble();
        update();
    });
}

void RefreshButton::startSpinning()
{
    // Always from the start, also when a spin already runs.
    spin.stop();
    spin.start();
}

void RefreshButton::stopSpinning()
{
    spin.stop();
    // Stopping the animation leaves the last angle in place, so the arc is put back to its rest
    // position here.
    angle = 0.0;
    update();
}

bool RefreshButton::isSpinning() const
{
    return spin.state() == QAbstractAnimation::Running;
}

QColor RefreshButton::arcColor() const
{
    const ThemeTokens &tokens = Theme::tokens(Theme::current());
    return isSpinning() ? tokens.accent : tokens.text;
}

void RefreshButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(arcColor(), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Moving the origin to the centre makes the arc turn on the spot. It runs from 40 to 320
    // degrees, and the 80 degree gap makes the turning visible.
    p.translate(QRectF(rect()).center());
    p.rotate(angle);
    // Qt arc angles run counter-clockwise from three o'clock, in sixteenths of a degree.
    p.drawArc(QRectF(-7.0, -7.0, 14.0, 14.0), 40 * 16, 280 * 16);
}
