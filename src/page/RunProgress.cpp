/*
 * Derives times, the remaining count and the joined names from the run's fields, holding numbers
 * at zero or above.
 */
#include "page/RunProgress.h"

#include "common/Clock.h"

#include <algorithm>

qint64 RunningScene::elapsedMs() const
{
    return std::max<qint64>(0, Clock::monotonicMs() - startedMs);
}

int RunProgress::remaining() const
{
    // The clamp covers counts that do not add up: total 5, done 4 and failed 2 give 0, not -1.
    return std::max(0, total - done - failed);
}

qint64 RunProgress::runElapsedMs() const
{
    // A negative start means no run yet and must not enter the subtraction.
    return runStartedMs < 0 ? 0 : std::max<qint64>(0, Clock::monotonicMs() - runStartedMs);
}

void RunProgress::updateNowName()
{
    QStringList names;
    for (const RunningScene &scene : std::as_const(runningScenes))
        names << scene.name;
    nowName = names.join(QStringLiteral(" + "));
}

void RunProgress::forgetProject()
{
    recent.clear();
    lastRunMs = 0;
    imagesMade = 0;
    videosMade = 0;
    imageSceneMs = 0;
    videoSceneMs = 0;
    imageScenes = 0;
    videoScenes = 0;
    finishedMs = 0;
    finishedThisRun = 0;
    pcTimes.clear();
    resetPending = false;
    unfinished = false;
    runningScenes.clear();
    nowName.clear();
}
