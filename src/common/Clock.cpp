/*
 * Keeps a process-wide clock as a base plus the real time since that base divided by the timing
 * scale, plus whatever advance() added. Callers share one state behind its mutex, and a scale
 * change must call rebase() first, so that time already passed keeps its old speed.
 */
#include "common/Clock.h"

#include "common/Timing.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

namespace {
struct ClockState
{
    QMutex mutex;
    QElapsedTimer real;
    qint64 baseReal = 0;     // real ms at the last rebase
    qint64 baseVirtual = 0;  // virtual ms at the last rebase
    qint64 manual = 0;       // added by advance()
    qint64 wallStart = 0;    // wall clock ms since epoch when the clock started
    ClockState()
    {
        real.start();
        wallStart = QDateTime::currentMSecsSinceEpoch();
    }
};

ClockState &state()
{
    static ClockState s;
    return s;
}

// The caller must hold the mutex. At scale 0.5, 50 real ms after the base count as 100.
qint64 virtualLocked(ClockState &s)
{
    const double scale = Timing::scale();
    const qint64 realNow = s.real.elapsed();
    const qint64 delta = realNow - s.baseReal;
    const qint64 scaled = scale == 1.0 ? delta : qint64(double(delta) / scale);
    return s.baseVirtual + scaled + s.manual;
}
} // namespace

qint64 Clock::monotonicMs()
{
    ClockState &s = state();
    QMutexLocker lock(&s.mutex);
    return virtualLocked(s);
}

qint64 Clock::nowMsecsSinceEpoch()
{
    ClockState &s = state();
    QMutexLocker lock(&s.mutex);
    // An untouched clock follows the system clock, later corrections included; otherwise the time
    // is counted on from wallStart.
    if (Timing::scale() == 1.0 && s.manual == 0 && s.baseVirtual == s.baseReal)
        return QDateTime::currentMSecsSinceEpoch();
    return s.wallStart + virtualLocked(s);
}

QDateTime Clock::now()
{
    return QDateTime::fromMSecsSinceEpoch(nowMsecsSinceEpoch());
}

void Clock::advance(qint64 ms)
{
    ClockState &s = state();
    QMutexLocker lock(&s.mutex);
    s.manual += ms;
}

void Clock::reset()
{
    ClockState &s = state();
    QMutexLocker lock(&s.mutex);
    s.manual = 0;
    s.baseReal = s.real.elapsed();
    s.baseVirtual = s.baseReal;
}

void Clock::rebase()
{
    ClockState &s = state();
    QMutexLocker lock(&s.mutex);
    // The manual part is taken out because virtualLocked() adds it again on each reading; kept in
    // the base, it would count twice.
    const qint64 v = virtualLocked(s) - s.manual;
    s.baseReal = s.real.elapsed();
    s.baseVirtual = v;
}
