#pragma once

#include "page/RunProgress.h"
#include "page/RunView.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

// The Progress card's numbers as texts: times, the estimated finish and the time left, the
// counts, the current scene, the statistics and the hint. Functions of the run's records and
// the run view only, so every case is checked without a window.
class ProgressFormat
{
    Q_DECLARE_TR_FUNCTIONS(ProfilePage)

public:
    // "mm:ss" below an hour, "h:mm:ss" from an hour on; a negative time reads as 0.
    static QString formatTime(qint64 ms);
    // The time left as the estimate reads: "In %1 min" (never below 1) up to 59.5 minutes,
    // then "In %1 h %2 min", rounded to the nearest minute.
    static QString inText(qint64 ms);

    // The average time of a scene finished in this run; 0 before the first one.
    static qint64 average(const RunProgress &p);
    // The longest a running scene has been running; 0 when none runs.
    static qint64 nowElapsed(const RunProgress &p);

    static constexpr qint64 kCalculating = -1;
    // The time left of an active run that has scenes left and an average of at least 1 ms, on
    // `workers` PCs. kCalculating while the last scenes run and one of their PCs has no time yet.
    static qint64 timeLeftMs(const RunProgress &p, int workers);

    struct Estimate
    {
        QString label; // the big text, "-" when there is nothing to say
        QString note;  // the line under it, empty for none
    };
    // `now` is the local time the note's clock time counts from.
    static Estimate estimate(const RunProgress &p, const RunView &run, const QDateTime &now);

    static QString countText(const RunProgress &p);
    // `sceneCount`: the scenes of the profile, ticked or not.
    static QString countCaption(int total, int sceneCount);
    static QString overallText(const RunProgress &p);
    struct Shares
    {
        double value = 0;
        double failed = 0;
    };
    // Done and failed shares of the overall bar, together never above 1.
    static Shares overallShares(const RunProgress &p);

    // The box of the current scene: its line (plain text: scene names come from the user or an
    // imported file), its bar and its time.
    struct NowScene
    {
        QString text;
        bool busy = false;
        double value = 0;
        QString time;
    };
    static NowScene nowScene(const RunProgress &p, const RunView &run);

    struct Stats
    {
        QString runTime;
        QString finish;
        QString images;
        QString videos;
    };
    // `etaNote`: the note of the estimate shown now.
    static Stats stats(const RunProgress &p, const RunView &run, const QString &etaNote);
    // The line under the numbers; empty while a run goes.
    static QString hint(const RunProgress &p, const RunView &run);

private:
    ProgressFormat() = delete;
};
