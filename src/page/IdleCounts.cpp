/*
 * Walks the selected scenes of a profile once and sorts each into failed, done or still open. A
 * scene is done when the worker's rules find a result for it and its fingerprint has not changed.
 * The files of done scenes are then counted as videos or pictures, and on request their times give
 * the list of recent scenes. The stored fingerprints are read once before the loop and passed to
 * the check of each scene.
 */
#include "page/IdleCounts.h"

#include "comfy/ComfyRunner.h"
#include "model/SceneTools.h"
#include "page/RecentResults.h"

#include <QDir>
#include <QFileInfo>

IdleCounts IdleCounts::count(const Profile &profile, bool found, const QString &folder,
                             const QSet<QString> &failedNames, const QDateTime &redoSince, bool resetPending,
                             bool collect)
{
    IdleCounts c;
    if (!found)
        return c;
    QList<RecentScene> seen;
    // A pending reset or an empty folder name skips every look at the disk.
    const bool look = !resetPending && !folder.isEmpty();
    const QHash<QString, QString> stored = look ? ComfyRunner::storedFingerprints(folder) : QHash<QString, QString>();
    for (const Scene &scene : profile.scenes) {
        if (!scene.selected)
            continue;
        ++c.total;
        // A remembered failure wins over files on disk. Of 10 selected scenes with 2 failed and 5
        // done, 3 are open.
        if (failedNames.contains(scene.name)) {
            ++c.failed;
            continue;
        }
        if (!look || !ComfyRunner::hasResult(folder, scene.name, redoSince) || sceneChanged(scene, folder, stored))
            continue;
        ++c.done;
        RecentScene entry;
        entry.name = scene.name;
        entry.ok = true;
        entry.files = absoluteResultFiles(folder, scene.name);
        for (const QString &path : std::as_const(entry.files)) {
            if (isVideoFile(path))
                ++c.videosMade;
            else
                ++c.imagesMade;
            if (collect) {
                const QDateTime modified = QFileInfo(path).lastModified();
                // The newest file dates the scene: files from 10:00 and 10:05 give 10:05.
                if (!entry.when.isValid() || modified > entry.when)
                    entry.when = modified;
            }
        }
        if (collect)
            seen << entry;
    }
    // Sorting has to come before the cut, since the scenes were gathered in profile order.
    if (collect)
        c.recent = RecentResults::newestFirst(seen).mid(0, RecentResults::kMax);
    return c;
}

bool IdleCounts::sceneChanged(const Scene &scene, const QString &folder, const QHash<QString, QString> &stored)
{
    const QString fingerprint = stored.value(ComfyRunner::fileBase(scene.name));
    if (fingerprint.isEmpty() || SceneTools::fingerprint(scene) == fingerprint)
        return false;
    return ComfyRunner::hasResult(folder, scene.name, QDateTime());
}

bool IdleCounts::isVideoFile(const QString &path)
{
    static const QStringList videos = {QStringLiteral("mp4"), QStringLiteral("webm"), QStringLiteral("mov"),
                                       QStringLiteral("mkv"), QStringLiteral("gif"),  QStringLiteral("avi")};
    // Only the last dot counts: "clip.final.MP4" is a video, and a name without a dot is a
    // picture.
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && videos.contains(path.mid(dot + 1).toLower());
}

QStringList IdleCounts::absoluteResultFiles(const QString &folder, const QString &sceneName)
{
    QStringList paths;
    const QDir dir(folder);
    const QStringList names = ComfyRunner::resultFiles(folder, sceneName);
    for (const QString &name : names)
        paths << QDir::cleanPath(dir.absoluteFilePath(name));
    return paths;
}
