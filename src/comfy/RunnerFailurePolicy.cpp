/*
 * Sorts failure texts by known phrases and works out how long a scene may take, from its arguments
 * alone and without stored state.
 */
#include "comfy/RunnerFailurePolicy.h"

#include "common/Timing.h"

namespace {
constexpr qint64 kLimitFactor = 4;
constexpr int kTimedBeforeLimit = 3;
constexpr qint64 kManualGraceMs = 5 * 60 * 1000;
constexpr qint64 kMinuteMs = 60 * 1000;
} // namespace

bool RunnerFailurePolicy::isDiskFull(const QString &text)
{
    return text.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("Errno 28"), Qt::CaseSensitive);
}

bool RunnerFailurePolicy::isMemoryError(const QString &text)
{
    static const char *const words[] = {
        "out of memory",      "outofmemory",     "cuda error: out of", "not enough memory",   "failed to allocate",
        "unable to allocate", "cannot allocate", "memoryerror",        "insufficient memory", "allocation on device",
    };
    const QString lower = text.toLower();
    for (const char *word : words) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

qint64 RunnerFailurePolicy::limitMs(bool autoLimit, int limitMinutes, qint64 sumMs, int timedScenes)
{
    if (autoLimit) {
        // Also keeps the division below from meeting zero scenes.
        if (timedScenes < kTimedBeforeLimit)
            return 0;
        // Three scenes of 600000 ms in total average 200000 ms, which gives a limit of 800000 ms.
        return qMax<qint64>(sumMs / timedScenes * kLimitFactor, Intervals::kMinSceneLimitMs);
    }
    if (limitMinutes <= 0)
        return 0;
    const qint64 base = qint64(limitMinutes) * kMinuteMs;
    // Ten manual minutes give 900000 ms before the first timed scene and 600000 ms after it.
    return timedScenes == 0 ? base + kManualGraceMs : base;
}

qint64 RunnerFailurePolicy::limitMinutes(qint64 limitMs)
{
    // 60000 ms shows as 1 minute, 60001 ms as 2.
    return (limitMs + kMinuteMs - 1) / kMinuteMs;
}
