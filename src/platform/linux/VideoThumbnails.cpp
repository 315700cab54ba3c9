#include "platform/VideoThumbnails.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

namespace {

QMutex g_rootLock;
QString g_root; // empty: the desktop's default

struct SizeFolder
{
    const char *name;
    int edge;
};

// Ascending; the freedesktop names and their longest edges.
constexpr SizeFolder kFolders[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

// Where desktops keep the cache, whatever mode the standard paths are in.
QString defaultRoot()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QLatin1String("/.cache");
    return base + QLatin1String("/thumbnails");
}

// The recorded time is whole seconds; some writers add a fraction.
bool timeMatches(const QString &recorded, const QFileInfo &file)
{
    bool ok = false;
    const double seconds = recorded.trimmed().toDouble(&ok);
    if (!ok)
        return false;
    const qint64 fileSeconds = file.lastModified().toSecsSinceEpoch();
    return static_cast<qint64>(seconds) == fileSeconds;
}

// The image has to be read first: the reader's own text lookup splits keys at the colon.
QImage readIfCurrent(const QString &thumbPath, const QFileInfo &file)
{
    QImageReader reader(thumbPath, "png");
    QImage image = reader.read();
    if (image.isNull() || !timeMatches(image.text(QStringLiteral("Thumb::MTime")), file))
        return {};
    return image;
}

} // namespace

void VideoThumbnails::setCacheRoot(const QString &root)
{
    QMutexLocker lock(&g_rootLock);
    g_root = root;
}

QString VideoThumbnails::cacheRoot()
{
    QMutexLocker lock(&g_rootLock);
    return g_root.isEmpty() ? defaultRoot() : g_root;
}

QString VideoThumbnails::cacheName(const QString &path)
{
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex())
           + QLatin1String(".png");
}

QImage VideoThumbnails::cached(const QString &path, const QSize &wanted)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return {};
    const QString root = cacheRoot();
    const QString name = cacheName(path);
    const int need = qMax(wanted.width(), wanted.height());

    // The smallest folder that is big enough, then the larger ones, then the smaller ones.
    int first = 0;
    const int count = int(sizeof(kFolders) / sizeof(kFolders[0]));
    while (first < count - 1 && kFolders[first].edge < need)
        ++first;
    QList<int> order;
    for (int i = first; i < count; ++i)
        order.append(i);
    for (int i = first - 1; i >= 0; --i)
        order.append(i);

    for (int i : order) {
        const QString candidate = root + QLatin1Char('/') + QLatin1String(kFolders[i].name) + QLatin1Char('/') + name;
        if (!QFileInfo::exists(candidate))
            continue;
        const QImage image = readIfCurrent(candidate, file);
        if (!image.isNull())
            return image;
    }
    return {};
}
