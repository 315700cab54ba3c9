#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Thumbnails the desktop has already made for a file. On Linux this is the freedesktop thumbnail
// cache ("thumbnails/<size>/<md5 of the file URI>.png"); an entry counts only when the
// modification time it records equals the file's own, so a stale picture is never shown.
class VideoThumbnails
{
public:
    // The cache folder (the one holding "normal", "large", ...). Empty restores the desktop's default.
    static void setCacheRoot(const QString &root);
    static QString cacheRoot();

    // The cached thumbnail closest to `wanted` (the next larger size first), or a null image.
    static QImage cached(const QString &path, const QSize &wanted);

    // Name of the cache file of `path` inside a size folder.
    static QString cacheName(const QString &path);

private:
    VideoThumbnails() = delete;
};
