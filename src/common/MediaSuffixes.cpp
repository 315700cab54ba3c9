#include "common/MediaSuffixes.h"

#include <QFileInfo>

namespace {

// Built before main runs so that the scan jobs only ever copy finished lists.
const QStringList kImageExt = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                               QStringLiteral("webp"), QStringLiteral("bmp"), QStringLiteral("gif")};
const QStringList kVideoExt = {QStringLiteral("mp4"), QStringLiteral("webm"), QStringLiteral("mov"),
                               QStringLiteral("mkv"), QStringLiteral("avi"), QStringLiteral("m4v")};

} // namespace

const QStringList &MediaSuffixes::images()
{
    return kImageExt;
}

const QStringList &MediaSuffixes::videos()
{
    return kVideoExt;
}

QString MediaSuffixes::suffixOf(const QString &path)
{
    // QFileInfo::suffix is already "after the last dot of the file name".
    return QFileInfo(path).suffix().toLower();
}

bool MediaSuffixes::isMedia(const QString &path)
{
    const QString s = suffixOf(path);
    return !s.isEmpty() && (kImageExt.contains(s) || kVideoExt.contains(s));
}

bool MediaSuffixes::isVideo(const QString &path)
{
    const QString s = suffixOf(path);
    return !s.isEmpty() && kVideoExt.contains(s);
}
