/*
 * Recognises the list's own drags by a mark put into their data, tracks the landing place in
 * m_dropRow while such a drag moves, and paints the line from it. Enter, move and drop each test
 * the mark anew and ignore the event when it fails. A drop changes nothing here: it turns the
 * selection into sorted row numbers and passes them to onMove, whose owner has to refill the list.
 */
#include "scenes/ImageListWidget.h"

#include "scenes/ImageOrder.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kPlaceholderInset = 16;
constexpr int kMarkerWidth = 3;
constexpr int kMarkerInset = 4;

} // namespace

const char *const ImageListWidget::kOwnFormat = "application/x-quorvantel-image-rows";

ImageListWidget::ImageListWidget(QWidget *parent) : QListWidget(parent) {}

// The process id keeps two running programs apart, the object's address two lists in one program.
QByteArray ImageListWidget::ownMark() const
{
    return QByteArray::number(QCoreApplication::applicationPid()) + ':'
           + QByteArray::number(reinterpret_cast<quintptr>(this), 16);
}

QMimeData *ImageListWidget::mimeData(const QList<QListWidgetItem *> &items) const
{
    // The base gives null when there is nothing to drag, so the mark is added only to real data.
    QMimeData *data = QListWidget::mimeData(items);
    if (data)
        data->setData(QString::fromLatin1(kOwnFormat), ownMark());
    return data;
}

bool ImageListWidget::ownDrag(const QDropEvent *event) const
{
    // A drop moves the list's selection, so only a drag of that selection may land: anything
    // else (files, another list's rows) would move pictures the user did not drag.
    if (event->source() && event->source() != this)
        return false;
    const QMimeData *data = event->mimeData();
    return data && data->data(QString::fromLatin1(kOwnFormat)) == ownMark();
}

void ImageListWidget::setDropRow(int row)
{
    if (m_dropRow == row)
        return;
    m_dropRow = row;
    viewport()->update();
}

int ImageListWidget::dropPositionAt(const QPoint &point) const
{
    // Item rectangles and the event's position are both in viewport coordinates, so scrolling
    // needs no correction.
    QList<QRect> rects;
    rects.reserve(count());
    for (int i = 0; i < count(); ++i)
        rects.append(visualItemRect(item(i)));
    return ImageOrder::dropPosition(rects, point, gridLayout());
}

void ImageListWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (!ownDrag(event)) {
        event->ignore();
        return;
    }
    QListWidget::dragEnterEvent(event);
}

void ImageListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (!ownDrag(event)) {
        event->ignore();
        setDropRow(-1);
        return;
    }
    // The base call comes first because it drives the auto scroll and may refuse the event by its
    // own rules; accepting it afterwards overrides that answer.
    QListWidget::dragMoveEvent(event);
    m_dropRow = dropPositionAt(event->position().toPoint());
    event->acceptProposedAction();
    viewport()->update();
}

void ImageListWidget::dragLeaveEvent(QDragLeaveEvent *event)
{
    QListWidget::dragLeaveEvent(event);
    m_dropRow = -1;
    viewport()->update();
}

void ImageListWidget::dropEvent(QDropEvent *event)
{
    if (!ownDrag(event)) {
        event->ignore();
        setDropRow(-1);
        return;
    }
    const int target = dropPositionAt(event->position().toPoint());
    QList<int> rows;
    const QList<QListWidgetItem *> chosen = selectedItems();
    rows.reserve(chosen.size());
    for (QListWidgetItem *it : chosen)
        rows.append(row(it));
    // selectedItems() promises no row order, and the handler gets the rows ascending.
    std::sort(rows.begin(), rows.end());
    stopAutoScroll(); // the base handling, which would do it, is left out on purpose
    m_dropRow = -1;
    viewport()->update();
    // Accepted as "ignore": the view neither moves nor removes anything; the data is never read.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // Called last, with plain numbers instead of item pointers, so the handler may rebuild the
    // list.
    if (!rows.isEmpty() && onMove)
        onMove(rows, target);
}

void ImageListWidget::paintEvent(QPaintEvent *event)
{
    // Items first, so that the marker lies on top of them.
    QListWidget::paintEvent(event);
    QPainter p(viewport());
    if (count() == 0) {
        if (placeholder.isEmpty())
            return;
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(viewport()->rect().adjusted(kPlaceholderInset, kPlaceholderInset, -kPlaceholderInset,
                                               -kPlaceholderInset),
                   Qt::AlignCenter | Qt::TextWordWrap, placeholder);
        return;
    }
    if (m_dropRow < 0)
        return;
    QPen pen(palette().color(QPalette::Highlight), kMarkerWidth, Qt::SolidLine);
    p.setPen(pen);
    // No item stands at the row count, so the marker goes to the far edge of the last one: with 5
    // rows, place 5 is drawn at the right or bottom edge of row 4.
    const bool after = m_dropRow >= count();
    const QRect r = visualItemRect(item(after ? count() - 1 : m_dropRow));
    if (gridLayout()) {
        const int x = after ? r.right() - 1 : r.left() + 1;
        p.drawLine(x, r.top() + kMarkerInset, x, r.bottom() - kMarkerInset);
    } else {
        const int y = after ? r.bottom() - 1 : r.top() + 1;
        p.drawLine(r.left() + kMarkerInset, y, r.right() - kMarkerInset, y);
    }
}
