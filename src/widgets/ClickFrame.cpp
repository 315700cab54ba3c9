#include "widgets/ClickFrame.h"

#include <QMouseEvent>

ClickFrame::ClickFrame(QWidget *parent)
    : QFrame(parent)
{
}

void ClickFrame::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the frame and released outside is no click.
    if (clickable && onClick && event->button() == Qt::LeftButton
        && QRect(0, 0, width(), height()).contains(event->position().toPoint()))
        onClick();
    QFrame::mouseReleaseEvent(event);
}
