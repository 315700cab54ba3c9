#pragma once

#include <QFrame>

#include <functional>

// A framed box that runs a callback when released on with the left button.
class ClickFrame : public QFrame
{
    Q_OBJECT

public:
    explicit ClickFrame(QWidget *parent = nullptr);

    std::function<void()> onClick;
    // Releases count only while true.
    bool clickable = false;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
