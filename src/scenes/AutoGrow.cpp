#include "scenes/AutoGrow.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>

namespace {

// Screen lines of the laid-out document; a block not laid out yet counts as one.
int laidOutLines(const QPlainTextEdit *box)
{
    int lines = 0;
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
        if (!b.isVisible())
            continue;
        const int count = b.layout() ? b.layout()->lineCount() : 0;
        lines += std::max(1, count);
    }
    return lines;
}

} // namespace

int AutoGrow::heightFor(const QPlainTextEdit *box, int maxLines)
{
    const int lines = std::clamp(laidOutLines(box), 1, std::max(1, maxLines));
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
    QTimer::singleShot(0, box, apply);
}
