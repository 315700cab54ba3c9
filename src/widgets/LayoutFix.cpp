#include "widgets/LayoutFix.h"

#include <QLabel>
#include <QLayout>
#include <QPicture>
#include <QPixmap>
#include <QTimer>

namespace {

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QChar::LineSeparator);
}

int neededHeight(QLabel *label)
{
    if (label->wordWrap())
        return label->width() > 40 ? label->heightForWidth(label->width()) : 0;
    if (hasLineBreak(label->text()))
        return 0;
    return label->fontMetrics().lineSpacing() + 2 * label->margin() + 2;
}

} // namespace

void LayoutFix::schedule(QWidget *widget)
{
    if (!widget)
        return;
    for (int delay : {0, 300, 1500})
        QTimer::singleShot(delay, Qt::PreciseTimer, widget, [widget] { run(widget); });
}

void LayoutFix::run(QWidget *widget)
{
    if (!widget)
        return;
    const QList<QLabel *> labels = widget->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        label->ensurePolished();
        if (label->text().isEmpty() || !label->pixmap().isNull() || !label->picture().isNull()
            || label->movie())
            continue;
        // A wrapped label on a hidden page of a shown window (a tab not opened yet) still has a
        // width no layout gave it; a height for that width would stay for good. The page runs
        // the fix again when it is shown.
        if (label->wordWrap() && !label->isVisible() && label->window()->isVisible())
            continue;
        const int needed = neededHeight(label);
        if (needed > 0 && needed > label->minimumHeight())
            label->setMinimumHeight(needed);
        label->updateGeometry();
    }
    if (QLayout *layout = widget->layout())
        layout->invalidate();
}
