#pragma once

#include <QWidget>

class LogoWidget;

// The start-up window: a large logo that glows three times, flies its chevrons across and
// fades out. Any key or mouse press skips it. finished() comes once, with the window hidden.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    SplashScreen();

    static constexpr int kGlowCycles = 3;
    static constexpr int kFadeMs = 350;

    void start();

    LogoWidget *logoWidget() const { return logo; }
    bool isClosing() const { return closing; }

Q_SIGNALS:
    void finished();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fadeOut();
    void skip();
    void end();

    LogoWidget *logo = nullptr;
    bool closing = false;
    bool ended = false;
};
