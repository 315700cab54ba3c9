#pragma once

#include "support/TestEnvironment.h"

#include <QDebug>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

// Where the galleries write their pictures: QV_GALLERY_DIR when set, else a folder of the
// test's own environment.
namespace GalleryOutput {

inline QString folder()
{
    const QByteArray env = qgetenv("QV_GALLERY_DIR");
    return env.isEmpty() ? TestEnvironment::root() + QStringLiteral("/gallery") : QString::fromLocal8Bit(env);
}

// `file` is the name in the gallery folder, suffix included.
inline bool saveImage(const QImage &image, const QString &file)
{
    QDir().mkpath(folder());
    const QString path = QDir(folder()).filePath(file);
    if (image.isNull() || !image.save(path))
        return false;
    qInfo().noquote() << "wrote" << path;
    return true;
}

inline bool saveWidget(QWidget *widget, const QString &file)
{
    return saveImage(widget->grab().toImage(), file);
}

} // namespace GalleryOutput
