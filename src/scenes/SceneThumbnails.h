#pragma once

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

// The thumbnail maker of one scene editor: 112 x 112 icons of picture files, cached per path.
// Files are read and scaled on the thread pool; the GUI thread only turns the finished tile into
// an icon, so a slow disk or a huge photograph never holds up the window.
class SceneThumbnails : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTile = 112;
    static constexpr int kCacheLimit = 600; // more than this: the cache is emptied as a whole

    explicit SceneThumbnails(QObject *parent = nullptr);

    // True when the path was made before; `icon` is then its icon (null for an unreadable file).
    bool lookup(const QString &path, QIcon *icon) const;
    // Starts making the icon unless it is known or on its way; ready() follows.
    void request(const QString &path);
    int cached() const { return int(cache.size()); }
    int inFlight() const { return int(pending.size()); }

    // The tile of a picture: scaled by the reader to fit 112 x 112, centred on transparency.
    // Null when the file cannot be read. Safe on any thread.
    static QImage makeTile(const QString &path);

Q_SIGNALS:
    void ready(const QString &path, const QIcon &icon);

private:
    void store(const QString &path, const QIcon &icon);

    QHash<QString, QIcon> cache;
    QSet<QString> pending;
};
