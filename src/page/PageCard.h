#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

// One card of the project page: a frame styled as "card" with an optional title above its content.
class PageCard : public QFrame
{
    Q_OBJECT

public:
    // No title label when `title` is empty.
    explicit PageCard(const QString &title, QWidget *parent = nullptr);

    // Adds the card's content below the title, with stretch 1.
    void setContent(QWidget *content);
    QLabel *titleLabel() const { return m_title; }
    QVBoxLayout *cardLayout() const { return m_layout; }

private:
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_title = nullptr;
};
