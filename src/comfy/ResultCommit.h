#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "model/Scene.h"

// Puts a scene's downloaded files in place once all of them are complete, then clears what an
// earlier attempt of the same scene left that this one did not write.
class ResultCommit
{
public:
    // Moves "<target>.part" over each target, in order. On the first failed move it stops,
    // keeps that ".part" file and the later ones, and names the failed target in `failedTarget`.
    static bool moveIntoPlace(const QStringList &targets, QString *failedTarget);

    // Removes the scene's result files in `folder` other than `written` (file names). A file that
    // may as well belong to another scene (of `scenes`, or one with a stored fingerprint) stays.
    static QStringList removeStale(const QString &folder, const QString &sceneName, const QStringList &written,
                                   const QList<Scene> &scenes);

private:
    ResultCommit() = delete;
};
