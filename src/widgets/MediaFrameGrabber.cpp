/*
 * Pulls one still frame out of each requested video, one file at a time, on a low-priority thread.
 * request() and clear() only post to that thread, so the queue, the current path and the player
 * are touched there alone and need no lock. next() starts the oldest queued file; a usable frame,
 * an error, the end of the file or the timeout leads to finishCurrent(), which schedules next()
 * again. A non-empty current path marks the worker as busy.
 */
#include "widgets/MediaFrameGrabber.h"

#include <QCoreApplication>
#include <QMediaPlayer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

QThread *g_thread = nullptr;
MediaFrameGrabber *g_grabber = nullptr;

// The wait must come before the delete: the grabber's deferred deletion runs as the thread ends,
// and destroying a running QThread aborts the program.
void stopGrabber()
{
    if (!g_thread)
        return;
    g_thread->quit();
    g_thread->wait();
    delete g_thread;
    g_thread = nullptr;
    g_grabber = nullptr;
}

} // namespace

MediaFrameGrabber::MediaFrameGrabber() = default;

MediaFrameGrabber *MediaFrameGrabber::instance()
{
    if (g_grabber)
        return g_grabber;
    g_thread = new QThread;
    g_thread->setObjectName(QStringLiteral("media frames"));
    g_grabber = new MediaFrameGrabber;
    g_grabber->moveToThread(g_thread);
    // Deleted on its own thread once the loop has ended, with the player and sink inside.
    QObject::connect(g_thread, &QThread::finished, g_grabber, &QObject::deleteLater);
    g_thread->start(QThread::LowPriority);
    qAddPostRoutine(stopGrabber);
    return g_grabber;
}

bool MediaFrameGrabber::available()
{
    static const bool present = [] {
        QMediaPlayer probe;
        return probe.isAvailable();
    }();
    return present;
}

void MediaFrameGrabber::request(const QString &path)
{
    QMetaObject::invokeMethod(this, [this, path] { enqueue(path); }, Qt::QueuedConnection);
}

void MediaFrameGrabber::clear()
{
    QMetaObject::invokeMethod(this, [this] { queue.clear(); }, Qt::QueuedConnection);
}

void MediaFrameGrabber::enqueue(const QString &path)
{
    // The limit leaves out the file being read, so 64 can wait behind it; a further request is
    // dropped.
    if (path == current || queue.contains(path) || queue.size() >= kMaxQueued)
        return;
    queue.append(path);
    if (current.isEmpty())
        next();
}

void MediaFrameGrabber::next()
{
    if (!current.isEmpty() || queue.isEmpty())
        return;
    // Built here and not in the constructor, which runs on the caller's thread before the move.
    if (!player) {
        // No audio output: grabbing stays silent.
        player = new QMediaPlayer(this);
        if (!player->isAvailable()) {
            queue.clear();
            return;
        }
        sink = new QVideoSink(this);
        player->setVideoSink(sink);
        giveUp = new QTimer(this);
        giveUp->setSingleShot(true);
        giveUp->setInterval(kGiveUpMs);
        connect(giveUp, &QTimer::timeout, this, &MediaFrameGrabber::finishCurrent);
        connect(sink, &QVideoSink::videoFrameChanged, this, &MediaFrameGrabber::onFrame);
        connect(player, &QMediaPlayer::errorOccurred, this, [this] {
            if (!current.isEmpty())
                finishCurrent();
        });
        connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
            if (!current.isEmpty() && (s == QMediaPlayer::InvalidMedia || s == QMediaPlayer::EndOfMedia))
                finishCurrent();
        });
    }
    if (!player->isAvailable()) {
        queue.clear();
        return;
    }
    current = queue.takeFirst();
    giveUp->start();
    player->setSource(QUrl::fromLocalFile(current));
    player->play();
}

void MediaFrameGrabber::onFrame(const QVideoFrame &frame)
{
    if (current.isEmpty() || !frame.isValid())
        return;
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    // Copied first, because finishCurrent() clears it.
    const QString path = current;
    finishCurrent();
    Q_EMIT grabbed(path, image);
}

void MediaFrameGrabber::finishCurrent()
{
    giveUp->stop();
    // Cleared before the stop, so the handlers ignore signals that stopping raises.
    current.clear();
    player->stop();
    player->setSource(QUrl());
    QTimer::singleShot(0, this, &MediaFrameGrabber::next);
}
