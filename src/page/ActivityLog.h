#pragma once

#include "page/LogDocument.h"
#include "page/PageCard.h"

class QPlainTextEdit;

// The "Activity log" card: one time-stamped line per message, coloured by what it says, newest
// at the bottom. It holds at most 2000 blocks (two of them the blank lines at the end), so the
// oldest lines fall away; nothing of it is saved.
class ActivityLog : public PageCard
{
    Q_OBJECT

public:
    static constexpr int kMaxBlocks = 2000;

    explicit ActivityLog(QWidget *parent = nullptr);

    // Appends one message (translated, may hold line breaks). An address in it loses its pairing code.
    void log(const QString &text);
    void clear();

    QPlainTextEdit *view() const { return m_view; }
    bool padded() const { return m_lines.padded(); }

private:
    void scrollToEnd();

    QPlainTextEdit *m_view = nullptr;
    LogDocument m_lines;
};
