/*
 * Makes picture icons in the background and hands them out by path. request() runs makeTile() on
 * the global pool; the result returns to this object's thread, where store() caches it and emits
 * ready(), while lookup() answers from the cache alone. The pending set keeps a path from being
 * started twice.
 */
#include "scenes/SceneThumbnails.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

SceneThumbnails::SceneThumbnails(QObject *parent) : QObject(parent) {}

bool SceneThumbnails::lookup(const QString &path, QIcon *icon) const
{
    const auto found = cache.constFind(path);
    if (found == cache.constEnd())
        return false;
    if (icon)
        *icon = found.value();
    return true;
}

QImage SceneThumbnails::makeTile(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling while decoding spares the full-size image: 4000 x 3000 is read as 112 x 84. The box
    // is square, so the fit also holds for a picture turned by its orientation tag.
    if (size.isValid())
        reader.setScaledSize(size.scaled(kTile, kTile, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return QImage();
    QImage tile(kTile, kTile, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fit = image.size().scaled(kTile, kTile, Qt::KeepAspectRatio);
    p.drawImage(QRect((kTile - fit.width()) / 2, (kTile - fit.height()) / 2, fit.width(), fit.height()), image);
    p.end();
    return tile;
}

void SceneThumbnails::request(const QString &path)
{
    if (cache.contains(path) || pending.contains(path))
        return;
    pending.insert(path);
    // The watcher lives on this thread and dies with this object, so a tile that arrives after
    // the editor closed is dropped; the pool job holds nothing but its own copy of the path.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        const QImage tile = watcher->result();
        watcher->deleteLater();
        pending.remove(path);
        // An unreadable file is cached as a null icon, so it is not read again until the cache is
        // emptied.
        store(path, tile.isNull() ? QIcon() : QIcon(QPixmap::fromImage(tile)));
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &SceneThumbnails::makeTile, QString(path)));
}

void SceneThumbnails::store(const QString &path, const QIcon &icon)
{
    // Tested before the insert, so the cache can reach 601 entries; the next new path empties it.
    if (cache.size() > kCacheLimit)
        cache.clear();
    cache.insert(path, icon);
    Q_EMIT ready(path, icon);
}
