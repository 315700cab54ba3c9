/*
 * Turns finished ".part" files into a scene's results and deletes older files of the scene that
 * were not written again. The two steps are separate calls, and removeStale() depends on being
 * given the names just written. Finding, replacing and deleting files goes through ResultFiles,
 * which keeps its folder listing up to date.
 */
#include "comfy/ResultCommit.h"

#include "comfy/PartFile.h"
#include "comfy/ResultFiles.h"

#include <QFileInfo>
#include <QSet>

bool ResultCommit::moveIntoPlace(const QStringList &targets, QString *failedTarget)
{
    for (const QString &target : targets) {
        // The old result stays under its name until the new one replaces it in one step.
        if (!ResultFiles::placeResult(PartFile::partPath(target), target)) {
            if (failedTarget)
                *failedTarget = target;
            // Targets already moved keep their new files; nothing is rolled back.
            return false;
        }
    }
    return true;
}

QStringList ResultCommit::removeStale(const QString &folder, const QString &sceneName, const QStringList &written,
                                      const QList<Scene> &scenes)
{
    QSet<QString> keep;
    // Compared in lower case, so a file just written is not deleted because the listing spells its
    // name differently.
    for (const QString &name : written)
        keep.insert(name.toLower());
    QStringList candidates;
    const QStringList files = ResultFiles::knownResultFiles(folder, sceneName);
    for (const QString &file : files) {
        if (!keep.contains(file.toLower()))
            candidates << file;
    }
    if (candidates.isEmpty())
        return {};

    // "x_2.png" is the second output of scene x and the only one of a scene named x_2.
    const QString base = ResultFiles::fileBase(sceneName).toLower();
    QSet<QString> otherBases;
    for (const Scene &scene : scenes)
        otherBases.insert(ResultFiles::fileBase(scene.name).toLower());
    const QHash<QString, QString> stored = ResultFiles::storedFingerprints(folder);
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        otherBases.insert(it.key().toLower());
    // The scene's own name usually comes in through `scenes` or the fingerprints; left in, it
    // would protect the scene's stale "x.jpg" after "x.png" was written.
    otherBases.remove(base);

    QStringList removed;
    for (const QString &file : std::as_const(candidates)) {
        if (otherBases.contains(QFileInfo(file).completeBaseName().toLower()))
            continue;
        // A file that cannot be deleted is left out of the returned list, and the loop goes on.
        if (ResultFiles::removeResult(folder, file))
            removed << file;
    }
    return removed;
}
