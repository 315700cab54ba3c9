/*
 * Turns the counts and times of a run, all in milliseconds, into the texts and bar shares of the
 * progress card. The functions keep no state, so the same record, view and clock time give the
 * same answer apart from the elapsed times of a live run. The average time per scene links them:
 * it feeds the estimate and measures the current scene's bar, and 0 means not known yet. estimate
 * takes its number from timeLeftMs and words it with inText, and its note is handed on to stats,
 * which reads the finish time out of it.
 */
#include "page/ProgressFormat.h"

#include <algorithm>

namespace {

constexpr qint64 kMinute = 60000;
constexpr qint64 kHour = 3600000;
// Below this the time left reads "In 1 min"; from kHourForm on in hours and minutes.
constexpr qint64 kOneMinuteUpTo = 89999;
// This is 59.5 minutes, where rounding reaches 60: the text turns to "In 1 h 0 min" here and "In
// 60 min" does not appear.
constexpr qint64 kHourForm = 3570000;
// The shortest time left while every remaining scene is being made.
constexpr qint64 kLastScenesFloor = 30000;

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The time is divided by scenes, not files: 3 files from 2 scenes that took 120000 ms read "3 ·
// 01:00". With no scene yet, dashes stand in and the division by zero is avoided.
QString perScene(int files, qint64 ms, int scenes)
{
    return ProgressFormat::tr("%1 · %2").arg(files).arg(scenes > 0 ? ProgressFormat::formatTime(ms / scenes)
                                                                   : QStringLiteral("--:--"));
}

} // namespace

// Parts of a second are cut off, not rounded: 59999 reads "00:59", and 3661000 reads "1:01:01".
QString ProgressFormat::formatTime(qint64 ms)
{
    ms = std::max<qint64>(0, ms);
    const QString minutes = twoDigits((ms / kMinute) % 60);
    const QString seconds = twoDigits((ms / 1000) % 60);
    if (ms < kHour)
        return QStringLiteral("%1:%2").arg(minutes, seconds);
    return QStringLiteral("%1:%2:%3").arg(ms / kHour).arg(minutes, seconds);
}

QString ProgressFormat::inText(qint64 ms)
{
    // Half a minute is added so that the divisions below round to the nearest minute: 89999 still
    // gives 1 and 90000 gives 2. Anything under 30000 would round to 0, which the first branch
    // lifts to 1.
    const qint64 rounded = ms + kMinute / 2;
    if (ms <= kOneMinuteUpTo)
        return tr("In %1 min").arg(1);
    if (ms < kHourForm)
        return tr("In %1 min").arg(rounded / kMinute);
    return tr("In %1 h %2 min").arg(rounded / kHour).arg((rounded / kMinute) % 60);
}

qint64 ProgressFormat::average(const RunProgress &p)
{
    // Before the first finished scene this gives 0, which callers test for as "no average yet".
    return p.finishedThisRun > 0 ? p.finishedMs / p.finishedThisRun : 0;
}

qint64 ProgressFormat::nowElapsed(const RunProgress &p)
{
    qint64 longest = 0;
    for (const RunningScene &scene : p.runningScenes)
        longest = std::max(longest, scene.elapsedMs());
    return longest;
}

// Chooses among three ways: the slowest scene when all that is left is running, the summed pace of
// the PCs when two or more work, and otherwise the plain average shared among the workers.
qint64 ProgressFormat::timeLeftMs(const RunProgress &p, int workers)
{
    const int remaining = p.remaining();
    const qint64 avg = average(p);
    const int running = int(p.runningScenes.size());
    if (running >= remaining) {
        // Every scene left is being made: the slowest of them decides.
        qint64 ms = kLastScenesFloor;
        for (const RunningScene &scene : p.runningScenes) {
            const auto pc = p.pcTimes.constFind(scene.pc);
            // pcTimes pairs a PC's total time with its number of scenes. Without a finished scene
            // on that PC there is nothing to compare with, so the whole estimate is withheld.
            if (pc == p.pcTimes.cend() || pc->second < 1)
                return kCalculating;
            // A PC averaging 100000 ms with 40000 elapsed has 60000 left. A scene past its average
            // comes out negative and the 30000 floor holds.
            ms = std::max(ms, pc->first / pc->second - scene.elapsedMs());
        }
        return ms;
    }
    if (running >= 2) {
        // Scenes per millisecond of the PCs at work.
        double rate = 0;
        for (const RunningScene &scene : p.runningScenes) {
            const auto pc = p.pcTimes.constFind(scene.pc);
            if (pc != p.pcTimes.cend() && pc->second >= 1) {
                // Averages of 60000 and 30000 ms add up to one scene per 20000 ms, so 10 remaining
                // scenes take 200000 ms.
                const qint64 pcAvg = pc->first / pc->second;
                if (pcAvg > 0)
                    rate += 1.0 / double(pcAvg);
            } else {
                // A PC with no finished scene is credited with the overall average, or with its
                // elapsed time once that is longer, so a slow newcomer lowers the pace.
                rate += 1.0 / double(std::max(scene.elapsedMs(), avg));
            }
        }
        if (rate > 0)
            return qint64(double(remaining) / rate);
    }
    // With an average of 60000, 5 scenes and 2 workers this gives 150000 ms. The lower limit of 1
    // keeps a worker count of 0 from dividing by zero.
    return avg * remaining / std::max(1, workers);
}

// The order of the cases decides the label: an active run first, then an interrupted one, then
// nothing to make, then the finished states. What fits none of them keeps "-".
ProgressFormat::Estimate ProgressFormat::estimate(const RunProgress &p, const RunView &run, const QDateTime &now)
{
    Estimate e{QStringLiteral("-"), QString()};
    const int remaining = p.remaining();
    if (run.active()) {
        if (remaining > 0) {
            const qint64 ms = average(p) < 1 ? kCalculating : timeLeftMs(p, run.workerCount);
            if (ms == kCalculating) {
                e.label = tr("Calculating...");
            } else {
                e.label = inText(ms);
                // The clock time has to stay the last word, in translations too: stats takes what
                // follows the last space.
                e.note = tr("Around %1").arg(now.addMSecs(ms).toString(QStringLiteral("HH:mm")));
            }
        } else if (p.total > 0 && p.done > 0) {
            e.label = tr("All Done");
        }
        return e;
    }
    if (p.unfinished) {
        e.label = p.pausedForDisk ? tr("Paused") : tr("Stopped");
        if (p.lastRunMs > 0)
            e.note = tr("After %1").arg(formatTime(p.lastRunMs));
        return e;
    }
    if (p.nothingToMake && p.done == 0 && p.failed == 0) {
        e.label = tr("Nothing to make");
        return e;
    }
    if (p.failed >= 1 && remaining == 0)
        e.label = tr("Finished with errors");
    else if (p.failed == 0 && p.total > 0 && remaining == 0 && p.done > 0)
        e.label = tr("All Done");
    else
        return e;
    // Reached by the two finished labels only.
    if (p.lastRunMs > 0)
        e.note = tr("Took %1").arg(formatTime(p.lastRunMs));
    return e;
}

QString ProgressFormat::countText(const RunProgress &p)
{
    return tr("%1 / %2").arg(p.done).arg(p.total);
}

QString ProgressFormat::countCaption(int total, int sceneCount)
{
    return total < sceneCount ? tr("selected scenes finished (of %1)").arg(sceneCount) : tr("scenes finished");
}

QString ProgressFormat::overallText(const RunProgress &p)
{
    if (p.total < 1)
        return tr("All scenes · no scenes yet");
    // Widened before multiplying so that a large count cannot overflow int. The division rounds
    // down: 199 of 200 reads 99%.
    return tr("All scenes · %1% finished").arg(qint64(p.done) * 100 / p.total);
}

ProgressFormat::Shares ProgressFormat::overallShares(const RunProgress &p)
{
    Shares s;
    if (p.total < 1)
        return s;
    s.value = std::clamp(double(p.done) / p.total, 0.0, 1.0);
    // Failed scenes get at most the room that done leaves: 8 done and 4 failed of 10 draw as 0.8
    // and 0.2.
    s.failed = std::clamp(double(p.failed) / p.total, 0.0, 1.0 - s.value);
    return s;
}

ProgressFormat::NowScene ProgressFormat::nowScene(const RunProgress &p, const RunView &run)
{
    NowScene now;
    if (run.active() && !run.paused() && !p.nowName.isEmpty()) {
        const qint64 elapsed = nowElapsed(p);
        const qint64 avg = average(p);
        now.busy = avg < 1;
        // Stops at 0.95, so a scene that runs 90000 ms against an average of 60000 does not look
        // finished.
        if (!now.busy)
            now.value = std::clamp(double(elapsed) / double(avg), 0.0, 0.95);
        now.time = formatTime(elapsed);
        now.text = tr("Current scene · %1").arg(p.nowName);
        return now;
    }
    now.time = QStringLiteral("-");
    // Paused is asked before active, so a run that is both reads as paused.
    const QString state = run.paused() ? tr("paused") : run.active() ? tr("waiting...") : tr("nothing is running");
    now.text = tr("Current scene · %1").arg(state);
    return now;
}

ProgressFormat::Stats ProgressFormat::stats(const RunProgress &p, const RunView &run, const QString &etaNote)
{
    Stats s;
    const QString none = QStringLiteral("-");
    if (run.active())
        s.runTime = formatTime(p.runElapsedMs());
    else
        s.runTime = p.lastRunMs > 0 ? formatTime(p.lastRunMs) : none;
    // The note ends in the clock time.
    s.finish = run.active() && !etaNote.isEmpty() ? etaNote.mid(etaNote.lastIndexOf(QLatin1Char(' ')) + 1) : none;
    s.images = perScene(p.imagesMade, p.imageSceneMs, p.imageScenes);
    s.videos = perScene(p.videosMade, p.videoSceneMs, p.videoScenes);
    return s;
}

// The first match wins, so a pending reset hides the advice to continue, which would no longer
// hold.
QString ProgressFormat::hint(const RunProgress &p, const RunView &run)
{
    if (run.active())
        return QString();
    const int remaining = p.remaining();
    if (p.resetPending)
        return tr("Reset: the next Start makes every scene again.");
    if (p.unfinished && remaining >= 1) {
        if (p.pausedForDisk)
            return tr("Paused: the disk is full. Free some space, then press Continue.");
        return tr("Stopped. Continue goes on with the %n scene(s) that are not done.", nullptr, remaining);
    }
    if (!p.unfinished && p.done >= 1 && remaining >= 1)
        return tr("Start continues with the %n scene(s) that are not done.", nullptr, remaining);
    if (p.nothingToMake && p.done == 0 && p.failed == 0)
        return tr("Every ticked scene already has a result here. Pick another folder, or press Reset.");
    return QString();
}
