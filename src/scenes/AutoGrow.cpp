#include "scenes/AutoGrow.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace {

// Screen lines of the text at the box's present width, counted up to `cap`. The box's own
// layout cannot be asked: it lays blocks out only when they are painted and keeps one line per
// block until then, so after a change of width it would count the old lines. The width is the
// box's inside without a scroll bar: below `cap` lines the box is tall enough to need none.
int wrappedLines(const QPlainTextEdit *box, int cap)
{
    const QTextDocument *doc = box->document();
    const qreal width = box->contentsRect().width() - 2 * doc->documentMargin();
    const QTextOption option = doc->defaultTextOption();
    int lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid() && lines < cap; b = b.next()) {
        if (!b.isVisible())
            continue;
        const QString text = b.text();
        if (width <= 0 || text.isEmpty()) {
            ++lines;
            continue;
        }
        QTextLayout layout(text, box->font());
        layout.setTextOption(option);
        layout.beginLayout();
        int count = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            if (lines + ++count >= cap)
                break;
        }
        layout.endLayout();
        lines += std::max(1, count);
    }
    return lines;
}

// Follows the width of the box: its lines wrap anew.
class WidthWatch : public QObject
{
public:
    WidthWatch(QPlainTextEdit *box, int maxLines) : QObject(box), m_box(box), m_maxLines(maxLines)
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_box && event->type() == QEvent::Resize) {
            const auto *resize = static_cast<QResizeEvent *>(event);
            if (resize->size().width() != resize->oldSize().width())
                m_box->setFixedHeight(AutoGrow::heightFor(m_box, m_maxLines));
        }
        return false;
    }

private:
    QPlainTextEdit *m_box;
    int m_maxLines;
};

} // namespace

int AutoGrow::heightFor(const QPlainTextEdit *box, int maxLines)
{
    const int cap = std::max(1, maxLines);
    const int lines = std::clamp(wrappedLines(box, cap), 1, cap);
    const int margin = int(box->document()->documentMargin());
    return 2 * margin + 2 * box->frameWidth() + 14 + QFontMetrics(box->font()).lineSpacing() * lines;
}

void AutoGrow::attach(QPlainTextEdit *box, int maxLines)
{
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto apply = [box, maxLines] { box->setFixedHeight(heightFor(box, maxLines)); };
    QObject::connect(box, &QPlainTextEdit::textChanged, box, apply);
    QObject::connect(box->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, box,
                     apply);
    new WidthWatch(box, maxLines);
    QTimer::singleShot(0, box, apply);
}
