#pragma once

#include "widgets/HardwareMonitor.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class MeterBar;
class QGridLayout;
class QLabel;
class QPropertyAnimation;
class QSequentialAnimationGroup;
class QTimer;

// The hardware card: grows out beside its anchor button (first the width, then the height) and
// shows processor, memory, graphics memory and temperature once a second while it is open.
// It closes on a second toggle, a click elsewhere, Escape, or at once when its parent hides.
class HardwarePanel : public QWidget
{
    Q_OBJECT
public:
    struct Row
    {
        QLabel *label = nullptr;
        MeterBar *bar = nullptr;
        QLabel *valueLabel = nullptr;
    };

    explicit HardwarePanel(QWidget *parent);
    ~HardwarePanel() override;

    void toggle(QWidget *anchor);

    bool isOpen() const { return open; }
    // Where the monitor reads from; takes effect when the monitor is made at the first opening.
    void setSources(const HardwareMonitor::Sources &sources) { monitorSources = sources; }

    // The rows in grid order: CPU, RAM, VRAM, shared memory, GPU temperature.
    const Row &row(int index) const;
    const QLabel *title() const { return titleLabel; }
    const QWidget *contentWidget() const { return content; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void openCard();
    void closeCard();
    void closeNow();
    void refresh();
    Row makeRow(QGridLayout *grid, int r, const QString &name, double warnAt, double badAt);

    QPointer<QWidget> anchor;
    QWidget *content = nullptr;
    QLabel *titleLabel = nullptr;
    Row cpuRow;
    Row ramRow;
    Row vramRow;
    Row sharedRow;
    Row tempRow;
    QSequentialAnimationGroup *group = nullptr;
    QPropertyAnimation *grow1 = nullptr;
    QPropertyAnimation *grow2 = nullptr;
    QTimer *timer = nullptr;
    std::unique_ptr<HardwareMonitor> monitor;
    HardwareMonitor::Sources monitorSources;
    bool open = false;
    int cardHeight = 250;
    int cardWidth = 330;
};
