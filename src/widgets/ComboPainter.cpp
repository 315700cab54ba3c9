/*
 * Takes over the painting of non-editable combo boxes through an event filter. On Polish it marks
 * a combo and attaches itself to it; on Paint it draws the whole box in the current theme's
 * colours and returns true, which keeps the combo's own painting from running.
 */
#include "widgets/ComboPainter.h"

#include "widgets/Theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>

namespace {

const char kMarker[] = "flatPainted";

} // namespace

ComboPainter::ComboPainter(QObject *parent)
    : QObject(parent)
{
}

bool ComboPainter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Polish && type != QEvent::Paint)
        return false;
    auto *combo = qobject_cast<QComboBox *>(watched);
    if (!combo)
        return false;
    if (type == QEvent::Polish) {
        // A widget can be polished more than once; the mark limits the installation to the first
        // time.
        if (!combo->property(kMarker).toBool()) {
            combo->setProperty(kMarker, true);
            combo->installEventFilter(this);
        }
        return false;
    }
    if (combo->isEditable())
        return false;
    paint(combo);
    return true;
}

void ComboPainter::paint(QComboBox *combo)
{
    const ThemeTokens t = Theme::tokens(Theme::current());
    const bool enabled = combo->isEnabled();
    // An open list keeps the box hot after the pointer has moved off it.
    const bool hot = enabled && (combo->underMouse() || (combo->view() && combo->view()->isVisible()));
    const int w = combo->width();
    const int h = combo->height();

    QPainter p(combo);
    p.setRenderHint(QPainter::Antialiasing, true);

    p.setPen(QPen(hot ? t.muted : t.border, 1));
    p.setBrush(t.bg);
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 8, 8);

    // The text keeps clear of the arrow at the right.
    const QRect textRect(10, 0, w - 40, h);
    p.setFont(combo->font());
    p.setPen(enabled ? t.text : t.muted);
    const QString text = QFontMetrics(combo->font()).elidedText(combo->currentText(), Qt::ElideRight, w - 40);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);

    // At a width of 200 the text ends at 170 and the arrow spans 178 to 188.
    const qreal cx = w - 17;
    const qreal cy = h / 2.0;
    const QPolygonF arrow({QPointF(cx - 5, cy - 2.5), QPointF(cx + 5, cy - 2.5), QPointF(cx, cy + 3.5)});
    p.setPen(Qt::NoPen);
    p.setBrush(hot ? t.accent : t.muted);
    p.drawPolygon(arrow);
}
