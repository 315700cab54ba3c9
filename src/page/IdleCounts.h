#pragma once

#include "model/Profile.h"
#include "page/RunProgress.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What a profile's results folder holds while no run goes: how many ticked scenes have a current
// result, how many are remembered as failed, how many pictures and videos there are, and the
// newest results for the latest-scenes strip. Reads the folder through the worker's result-file
// rules, so the counts agree with what the next run would make.
class IdleCounts
{
public:
    int done = 0;
    int failed = 0;
    int total = 0;
    int imagesMade = 0;
    int videosMade = 0;
    // With `collect`: the newest three scenes found, newest first.
    QList<RecentScene> recent;

    // `found` false (no profile) counts nothing. After a Reset (`resetPending`) nothing counts as
    // done and nothing is collected; remembered failures still count.
    static IdleCounts count(const Profile &profile, bool found, const QString &folder, const QSet<QString> &failedNames,
                            const QDateTime &redoSince, bool resetPending, bool collect);

    // The scene has a stored fingerprint that differs from its current one, and a result of any
    // age: its result is out of date. Without a stored fingerprint a scene never counts as changed.
    static bool sceneChanged(const Scene &scene, const QString &folder, const QHash<QString, QString> &stored);
    // mp4, webm, mov, mkv, gif and avi, in any letter case, count as videos; everything else as pictures.
    static bool isVideoFile(const QString &path);
    // The scene's result files in the folder as absolute paths, in the order of
    // ComfyRunner::resultFiles: what a finished scene left behind, whatever its name holds.
    static QStringList absoluteResultFiles(const QString &folder, const QString &sceneName);
};
