#pragma once

// Shared by the progress tests: a clock that stands still, and run records filled as the run's
// handlers fill them.
#include "common/Clock.h"
#include "common/Timing.h"
#include "page/RunProgress.h"

#include <QString>

// While it lives, elapsed times are exactly what a case sets; Clock::advance still moves it.
// It starts a day on, so that times in the past are valid clock readings.
class StoppedClock
{
public:
    StoppedClock()
        : m_scaleBefore(Timing::scale())
    {
        Timing::setScale(1e12);
        Clock::advance(24 * 3600 * 1000);
    }
    ~StoppedClock() { Timing::setScale(m_scaleBefore); }
    StoppedClock(const StoppedClock &) = delete;
    StoppedClock &operator=(const StoppedClock &) = delete;

private:
    double m_scaleBefore;
};

// A scene that has run for `elapsedMs` on `pc` (empty: not named yet).
inline RunningScene runningFor(const QString &name, const QString &pc, qint64 elapsedMs)
{
    RunningScene scene;
    scene.name = name;
    scene.pc = pc;
    scene.startedMs = Clock::monotonicMs() - elapsedMs;
    return scene;
}

// `scenes` finished in this run, taking `averageMs` each.
inline void finished(RunProgress &p, int scenes, qint64 averageMs)
{
    p.finishedThisRun = scenes;
    p.finishedMs = scenes * averageMs;
}
