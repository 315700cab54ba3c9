/*
 * Walks a folder tree, keeps the files whose suffix is in either list, and folds their paths and
 * times into a signature that reveals a change without comparing lists.
 */
#include "widgets/MediaScan.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

quint64 MediaScan::fold(quint64 signature, const QString &path, qint64 mtime)
{
    constexpr quint64 kPrime = 0x100000001b3ULL;
    // The fixed seed gives a path the same hash in each scan of this process.
    const quint64 h = static_cast<quint64>(qHash(path, 0));
    signature = (signature ^ h) * kPrime;
    signature = (signature ^ static_cast<quint64>(mtime)) * kPrime;
    return signature;
}

MediaScan::Result MediaScan::run(const QString &folder, const QStringList &imageExt, const QStringList &videoExt)
{
    Result result;
    // A missing folder gives the same result as an empty one: no entries and kSeed.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return result;

    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext() && result.entries.size() < kMaxEntries) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Lowered here, so the suffix lists must be in lower case.
        const QString suffix = info.suffix().toLower();
        if (suffix.isEmpty())
            continue;
        const bool video = videoExt.contains(suffix);
        if (!video && !imageExt.contains(suffix))
            continue;
        MediaEntry entry;
        entry.path = it.filePath();
        entry.isVideo = video;
        entry.mtime = info.lastModified().toMSecsSinceEpoch();
        result.signature = fold(result.signature, entry.path, entry.mtime);
        result.entries.append(entry);
    }

    std::sort(result.entries.begin(), result.entries.end(),
              [](const MediaEntry &a, const MediaEntry &b) { return a.mtime > b.mtime; });
    return result;
}
