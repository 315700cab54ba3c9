/*
 * Makes the 112-pixel tiles of the media grid. readPicture() decodes a file at a reduced size,
 * squareIcon() centres such an image or a video frame and can add a badge, and videoThumb()
 * supplies the placeholder.
 */
#include "widgets/MediaThumbnails.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QImage MediaThumbnails::readPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling inside the reader avoids holding the full picture: 4000 x 3000 is read as 112 x 84.
    // If the format reports no size, the picture is decoded whole and squareIcon() shrinks it.
    if (size.isValid())
        reader.setScaledSize(size.scaled(kTile, kTile, Qt::KeepAspectRatio));
    return reader.read();
}

QIcon MediaThumbnails::squareIcon(const QImage &image, bool playBadge)
{
    QPixmap pix(kTile, kTile);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fit = image.size().scaled(kTile, kTile, Qt::KeepAspectRatio);
    const int w = fit.width();
    const int h = fit.height();
    // Half of the spare space goes on each side, so a 112 x 84 image starts at (0, 14).
    p.drawImage(QRect((kTile - w) / 2, (kTile - h) / 2, w, h), image);
    if (playBadge) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 170));
        p.drawEllipse(QRect(6, 78, 28, 28));
        QPainterPath triangle;
        triangle.moveTo(16, 85);
        triangle.lineTo(28, 92);
        triangle.lineTo(16, 99);
        triangle.closeSubpath();
        p.fillPath(triangle, Qt::white);
    }
    p.end();
    return QIcon(pix);
}

// Drawn on the first call and shared afterwards; a QPixmap needs the GUI application to exist by
// then.
QIcon MediaThumbnails::videoThumb()
{
    static const QIcon icon = [] {
        QPixmap pix(kTile, kTile);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(QStringLiteral("#262b36")));
        p.drawRoundedRect(QRectF(2, 2, 108, 108), 10, 10);
        p.setBrush(QColor(QStringLiteral("#e8a33d")));
        p.drawEllipse(QRect(30, 30, 52, 52));
        QPainterPath triangle;
        triangle.moveTo(48, 42);
        triangle.lineTo(72, 56);
        triangle.lineTo(48, 70);
        triangle.closeSubpath();
        p.fillPath(triangle, QColor(QStringLiteral("#1b1b1b")));
        p.end();
        return QIcon(pix);
    }();
    return icon;
}
