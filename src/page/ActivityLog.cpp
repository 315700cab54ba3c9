/*
 * Builds the log view and appends messages to its document through LogDocument. Each message has
 * its addresses redacted first, and both the colour and the stamped line come from that redacted
 * text.
 */
#include "page/ActivityLog.h"

#include "common/Redaction.h"
#include "page/LogClassifier.h"
#include "page/ProfilePage.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTime>
#include <QTimer>

namespace {

QPlainTextEdit *makeView(QWidget *parent)
{
    auto *view = new QPlainTextEdit(parent);
    view->setObjectName(QStringLiteral("log"));
    view->setReadOnly(true);
    view->setMaximumBlockCount(ActivityLog::kMaxBlocks);
    view->setMinimumHeight(70);
    return view;
}

} // namespace

// m_lines works on the document of m_view, so the view must be declared and made first.
ActivityLog::ActivityLog(QWidget *parent)
    : PageCard(ProfilePage::tr("Activity log"), parent)
    , m_view(makeView(this))
    , m_lines(m_view->document())
{
    setContent(m_view);
}

void ActivityLog::log(const QString &text)
{
    const QString shown = Redaction::addressesIn(text);
    const QColor colour = LogClassifier::colourOf(shown);
    m_lines.append(LogDocument::stamped(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), shown), colour);
    scrollToEnd();
    // Once more after the view has laid out the new lines.
    QPlainTextEdit *view = m_view;
    // The view is the timer's context object, so the call is dropped if the view goes first; the
    // lambda holds no pointer to the card.
    QTimer::singleShot(0, view, [view] { view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum()); });
}

void ActivityLog::clear()
{
    m_lines.clear();
}

void ActivityLog::scrollToEnd()
{
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}
