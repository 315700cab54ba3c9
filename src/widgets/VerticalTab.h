#pragma once

#include <QPushButton>

// Narrow accent tab against the right edge of a page; its caption reads from bottom to top.
class VerticalTab : public QPushButton
{
    Q_OBJECT

public:
    VerticalTab(const QString &text, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};
