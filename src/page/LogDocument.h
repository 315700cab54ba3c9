#pragma once

#include <QColor>
#include <QString>

class QTextDocument;

// The lines of an activity log in a text document: one block per message, each message in its
// own colour, and two blank blocks at the end so that the newest line never sits on the bottom
// edge of the view. The document's block limit drops the oldest lines.
class LogDocument
{
public:
    explicit LogDocument(QTextDocument *document);

    // Appends one message as one block; line feeds inside it become line separators.
    void append(const QString &line, const QColor &colour);
    void clear();
    // The document ends in the two blank blocks.
    bool padded() const { return m_padded; }

    // "[HH:mm:ss] text".
    static QString stamped(const QString &time, const QString &text);

private:
    void appendBlock(const QString &text, const QColor &colour);

    QTextDocument *m_document;
    bool m_padded = false;
};
