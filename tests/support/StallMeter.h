#pragma once

// Benchmarks only: how long the GUI thread goes without running its event loop. A 1 ms timer
// ticks while the meter runs; the longest gap between two ticks is the longest stall.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.elapsed());
            m_since.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_since.start();
        m_timer.start();
    }
    // The longest gap so far, the one still open included.
    qint64 longest() const { return std::max(m_longest, m_since.elapsed()); }
    qint64 stop()
    {
        m_longest = longest();
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};
