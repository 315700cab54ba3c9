#include "page/LogDocument.h"

#include <QBrush>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

LogDocument::LogDocument(QTextDocument *document)
    : m_document(document)
{ }

QString LogDocument::stamped(const QString &time, const QString &text)
{
    return QStringLiteral("[%1] %2").arg(time, text);
}

void LogDocument::append(const QString &line, const QColor &colour)
{
    if (m_padded) {
        // From the end back to the end of the last message: both blank blocks and their separators.
        QTextCursor cursor(m_document);
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor, 2);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_padded = false;
    }
    appendBlock(line, colour);
    appendBlock(QString(), QColor());
    appendBlock(QString(), QColor());
    m_padded = true;
}

void LogDocument::clear()
{
    m_document->clear();
    m_padded = false;
}

void LogDocument::appendBlock(const QString &text, const QColor &colour)
{
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    if (colour.isValid())
        format.setForeground(QBrush(colour));
    // The first line of an empty document goes into its existing first block.
    if (!m_document->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), format);
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar(0x2028));
    cursor.insertText(shown, format);
}
