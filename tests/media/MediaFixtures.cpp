/*
 * Builds files, pictures and short videos for media tests and waits for a preview panel's scan.
 * Modification times are set explicitly from a fixed base, so sorting by time does not depend on
 * how fast the files are written. Failures come back as false.
 */
#include "MediaFixtures.h"

#include "widgets/MediaFrameGrabber.h"
#include "widgets/MediaPreviewPanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>

namespace MediaFixtures {

QDateTime at(int offset)
{
    // The offset is in seconds and may be negative: at(-5) is five seconds before at(0).
    return QDateTime::fromSecsSinceEpoch(1700000000 + offset, Qt::UTC);
}

bool setTime(const QString &path, const QDateTime &when)
{
    QFile f(path);
    // ReadWrite keeps the contents, which WriteOnly would cut to nothing; the file must be open
    // for its time to be set.
    if (!f.open(QIODevice::ReadWrite))
        return false;
    return f.setFileTime(when, QFileDevice::FileModificationTime);
}

bool touch(const QString &path, const QDateTime &when)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // An existing file is emptied here.
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Closed before the time is set, so that this handle cannot change it afterwards.
    f.close();
    return setTime(path, when);
}

bool writePicture(const QString &path, const QSize &size, const QColor &colour, const QDateTime &when)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    if (!image.save(path))
        return false;
    return setTime(path, when);
}

QString ffmpegPath()
{
#ifdef QV_FFMPEG
    return QStringLiteral(QV_FFMPEG);
#else
    // An empty path makes canMakeVideos() false.
    return QString();
#endif
}

bool canMakeVideos()
{
    const QString exe = ffmpegPath();
    return !exe.isEmpty() && QFileInfo(exe).isExecutable();
}

bool videoBackend()
{
    return canMakeVideos() && MediaFrameGrabber::available();
}

bool makeVideo(const QString &path, double seconds, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess p;
    // Two seconds give 20 frames of 96 by 64 pixels. With -y an existing file is overwritten
    // without a question.
    const QStringList args = {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc=duration=%1:size=96x64:rate=10").arg(seconds),
                              QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
                              QStringLiteral("mpeg4"), path};
    p.start(ffmpegPath(), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return QFileInfo(path).size() > 0;
}

bool waitForScan(MediaPreviewPanel *panel, int timeoutMs)
{
    // A scan that ended before this call is not seen and the wait times out, so call it right
    // after starting the scan.
    QSignalSpy spy(panel, &MediaPreviewPanel::scanDone);
    return spy.wait(timeoutMs);
}

} // namespace MediaFixtures
