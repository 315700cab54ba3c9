#pragma once

#include <QTimer>
#include <QWidget>

// Thin pill-shaped progress bar: a done share and a failed share side by side, or a sliding block
// while the amount of work is unknown. Numbers are not clamped; callers keep value + failed <= 1.
class SegBar : public QWidget
{
    Q_OBJECT

public:
    SegBar(int height, QWidget *parent);

    // Written together by the caller, followed by update().
    double value = 0;
    double failed = 0;

    // Only a change counts: the slide timer runs exactly while busy.
    void setBusy(bool on);
    bool isBusy() const { return busy; }
    void setAccent(bool on);
    bool isAccent() const { return accent; }

    double currentPhase() const { return phase; }
    // One animation step (the 30 ms tick).
    void advance();
    const QTimer &animationTimer() const { return timer; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer timer;
    double phase = 0;
    bool busy = false;
    bool accent = false;
};
