#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// A scene some PC is making now. Times come from Clock, so tests can move them.
struct RunningScene
{
    QString name;
    QString pc; // empty until the group names the PC
    qint64 startedMs = 0;

    qint64 elapsedMs() const;
};

// One tile of the latest scenes: a scene finished in this run, or a result found on disk.
struct RecentScene
{
    QString name;
    bool ok = false;
    qint64 ms = 0;     // time taken in this run; 0 for a result found on disk
    QStringList files; // absolute paths
    QDateTime when;    // newest result file of a scene found on disk; invalid otherwise
};

// The counts and the bookkeeping of the current or the last run of one page, without widgets.
// The run's handlers write it; the progress display reads it.
class RunProgress
{
public:
    // The run group's counts while a run goes, else the idle count of the results folder.
    int done = 0;
    int failed = 0;
    int total = 0;

    int finishedThisRun = 0;
    qint64 finishedMs = 0;
    int imageScenes = 0;
    int videoScenes = 0;
    qint64 imageSceneMs = 0;
    qint64 videoSceneMs = 0;
    int imagesMade = 0;
    int videosMade = 0;
    qint64 resultBytes = 0; // since the page was built; never zeroed
    int scenesWithFiles = 0;
    QMap<QString, QPair<qint64, int>> pcTimes; // PC name -> (milliseconds, scenes)
    QMap<int, RunningScene> runningScenes;     // by row of the run's scene list
    QString nowName;
    QList<RecentScene> recent; // newest first, at most three
    QString runFolder;
    qint64 runStartedMs = -1; // Clock time the run began; -1 before the first run
    qint64 lastRunMs = 0;

    bool resetPending = false;
    bool pausedForDisk = false;
    bool nothingToMake = false;
    bool unfinished = false;

    // max(0, total - done - failed).
    int remaining() const;
    // Milliseconds since the run began; 0 before the first run.
    qint64 runElapsedMs() const;
    // nowName from runningScenes: their names by row, joined with " + ".
    void updateNowName();

    // What clearing the project forgets: the latest scenes, the last run's time and statistics,
    // a pending Reset, an unfinished run and the scenes being made. Counts and bytes stay.
    void forgetProject();
};
