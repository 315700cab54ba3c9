#include "scenes/RichTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kHintWidth = 480;
constexpr int kMinimumWidth = 160;

} // namespace

RichTextView::RichTextView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    document.setDocumentMargin(0);
    document.setUndoRedoEnabled(false);
    document.setDefaultFont(font());
}

void RichTextView::setHtml(const QString &html)
{
    // The style sheet's font first, so that the text is not laid out once more when it comes.
    ensurePolished();
    document.setDefaultFont(font());
    source = html;
    document.setHtml(html);
    laidOutWidth = -1;
    // A hidden view is laid out when it is shown at its width.
    if (isVisible())
        fit();
    update();
}

QSize RichTextView::sizeHint() const
{
    return QSize(kHintWidth, minimumHeight());
}

QSize RichTextView::minimumSizeHint() const
{
    return QSize(kMinimumWidth, minimumHeight());
}

void RichTextView::fit()
{
    const int w = width();
    if (w == laidOutWidth)
        return;
    laidOutWidth = w;
    document.setTextWidth(w);
    const int h = int(std::ceil(document.size().height()));
    if (h != minimumHeight())
        setMinimumHeight(h);
}

void RichTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fit();
}

void RichTextView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fit();
}

void RichTextView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        document.setDefaultFont(font());
        laidOutWidth = -1;
        if (isVisible())
            fit();
    }
}

void RichTextView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // Text without a colour of its own takes the widget's text colour, as in a label.
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    context.clip = rect();
    document.documentLayout()->draw(&p, context);
}
