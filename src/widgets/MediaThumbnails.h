#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// Drawing and decoding behind the media card's tiles. GUI thread only.
class MediaThumbnails
{
public:
    static constexpr int kTile = 112;

    // A picture decoded at tile size by the reader itself, orientation applied; null when unreadable.
    static QImage readPicture(const QString &path);
    // The image centred on a transparent 112 x 112 tile, optionally with a play badge.
    static QIcon squareIcon(const QImage &image, bool playBadge);
    // The shared tile of a video without a picture of its own.
    static QIcon videoThumb();

private:
    MediaThumbnails() = delete;
};
