#pragma once

#include "app/HeaderSummary.h"

#include <QWidget>

class MiniBar;
class QLabel;

// The middle of the header: "Ready", or the profile that generates with a progress bar and its
// scene count. It shows what HeaderSummary worked out; the texts are plain, names as typed.
class StatusStrip : public QWidget
{
    Q_OBJECT

public:
    explicit StatusStrip(QWidget *parent = nullptr);

    void setStrip(const HeaderSummary::Strip &strip);

    QLabel *textLabel() const { return m_textLabel; }
    MiniBar *miniBar() const { return m_miniBar; }
    QLabel *countLabel() const { return m_countLabel; }

private:
    QLabel *m_textLabel = nullptr;
    MiniBar *m_miniBar = nullptr;
    QLabel *m_countLabel = nullptr;
};
