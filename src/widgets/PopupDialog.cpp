/*
 * Builds the frame shared by popups: the title row with its close button, an empty body layout for
 * subclasses, dragging, and a dark layer over the parent window. The layer's life follows the
 * dialog's visibility: showEvent() creates it, and hideEvent() or the destructor removes it
 * through removeDim(). Dragging runs from press to release, with the grab offset kept in between.
 */
#include "widgets/PopupDialog.h"

#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Darkens the parent window behind a popup.
class DimLayer : public QWidget
{
public:
    explicit DimLayer(QWidget *parent)
        : QWidget(parent)
    {
        // Qt must not fill the background first, or the translucent black would cover a plain
        // surface instead of the window's contents.
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("popupDim"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 120));
    }
};

} // namespace

PopupDialog::PopupDialog(const QString &title, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("popup"));
    // Without this the corners outside the rounded panel would show as opaque.
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 12, 18, 18);
    outer->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    // Titles may carry scene, file or profile names.
    titleLabel->setTextFormat(Qt::PlainText);
    titleRow->addWidget(titleLabel);
    titleRow->addStretch();

    auto *closeButton = new QPushButton(QStringLiteral("\u2715"));
    closeButton->setObjectName(QStringLiteral("closeX"));
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setToolTip(tr("Close"));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(closeButton);
    outer->addLayout(titleRow);

    // The stretch of 1 gives the body the spare height, so the title row stays at its natural
    // size.
    body = new QVBoxLayout;
    body->setSpacing(12);
    outer->addLayout(body, 1);
}

PopupDialog::~PopupDialog()
{
    // A dialog destroyed while shown never sees its hide event.
    removeDim();
}

void PopupDialog::mousePressEvent(QMouseEvent *event)
{
    // The position is relative to the dialog, so the strip is measured from its own top edge.
    if (event->button() == Qt::LeftButton && event->position().y() < kDragStrip) {
        dragging = true;
        // Keeps the distance from the dialog's corner to the pointer. A press at (510, 320) on a
        // dialog at (400, 300) stores (110, 20); moving to (530, 330) then places the dialog at
        // (420, 310).
        dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void PopupDialog::mouseReleaseEvent(QMouseEvent *event)
{
    dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void PopupDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging) {
        move(event->globalPosition().toPoint() - dragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void PopupDialog::paintEvent(QPaintEvent *)
{
    const ThemeMode mode = Theme::current();
    QColor edge = Theme::tokens(mode).accent;
    edge.setAlpha(190);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(edge, 2));
    p.setBrush(Theme::panelBrush(mode, QRectF(0, 0, width(), height())));
    // The inset of 1 is half the pen width, so the whole outline falls inside the widget.
    p.drawRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 14, 14);
}

void PopupDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    QWidget *w = parentWidget() ? parentWidget()->window() : nullptr;
    const bool full = isFullScreen();

    // Size and position are left alone in full screen, where the dialog has to cover the screen.
    if (!full) {
        QScreen *s = w ? w->screen() : screen();
        if (s) {
            const QRect avail = s->availableGeometry();
            // Leaves 24 pixels free in each direction: a dialog 1100 wide on a screen with 1024
            // available becomes 1000 wide.
            const int newWidth = qMin(width(), avail.width() - 24);
            const int newHeight = qMin(height(), avail.height() - 24);
            if (newWidth != width() || newHeight != height())
                resize(newWidth, newHeight);
        }
    }
    if (!w)
        return;

    // A second show event without a hide in between must not stack another layer and darken the
    // window twice.
    if (!dim) {
        dim = new DimLayer(w);
        dim->setGeometry(0, 0, w->width(), w->height());
        dim->show();
        dim->raise();
    }
    // Runs after the resize above, so the centring uses the final size.
    if (!full)
        move(w->mapToGlobal(w->rect().center()) - QPoint(width() / 2, height() / 2));
}

void PopupDialog::hideEvent(QHideEvent *event)
{
    removeDim();
    QDialog::hideEvent(event);
}

void PopupDialog::removeDim()
{
    if (!dim)
        return;
    dim->hide();
    // Deletion waits for the event loop because this can run inside event handling. Clearing the
    // pointer lets the next show build a new layer and makes a second call do nothing.
    dim->deleteLater();
    dim = nullptr;
}
