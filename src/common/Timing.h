#pragma once

#include <QtGlobal>

// Every interval of the run engine lives here, so that tests can shrink them all at once.
// Production code asks `Timing::ms(...)` for a timer interval and reads elapsed time from `Clock`;
// with a scale below 1 both run faster by the same factor, so limits measured against the clock
// and timers that wait for them stay in step.
namespace Intervals {
constexpr int kHeartbeatMs = 5000;        // main link heartbeat
constexpr int kWorkerPollMs = 1500;       // worker history poll and its retries
constexpr int kGroupCheckMs = 5000;       // run group check for free PCs
constexpr int kWaitListPollMs = 2000;     // page wait-list poll
constexpr int kPageProgressMs = 1000;     // page progress display
constexpr int kShellHeaderMs = 400;       // shell header refresh
constexpr int kShellRescanMs = 8000;      // looking for ComfyUI on this PC again while the link has failed
constexpr int kShellRefreshMs = 900;      // a refresh click holds further clicks off this long
constexpr int kMediaPollMs = 5000;        // media card folder poll
constexpr int kMinSceneLimitMs = 10 * 60 * 1000; // the shortest per-scene time limit
} // namespace Intervals

class Timing
{
public:
    // An interval as production code uses it: the given production value times the scale, at least 1 ms.
    static int ms(int productionMs);
    static qint64 ms64(qint64 productionMs);
    // A transfer time-out: scaled like an interval, but never below kMinTimeoutMs (or the
    // production value, when that is shorter). A shrunken time-out is there to end a test
    // quickly, not to fire where a loaded machine merely answers slowly.
    static int timeoutMs(int productionMs);
    static constexpr int kMinTimeoutMs = 2000;

    // Tests only: 1.0 is production speed; 0.01 makes every interval a hundred times shorter.
    static void setScale(double scale);
    static double scale();

private:
    Timing() = delete;
};
