#pragma once

#include <QImage>
#include <QObject>
#include <QStringList>

class QMediaPlayer;
class QTimer;
class QVideoFrame;
class QVideoSink;

// Takes the first frame of videos that the desktop has no thumbnail for. One process-wide
// worker on a thread of its own: opening a file can block for a long time in the media back
// end, and the card must keep painting meanwhile. Results arrive through `grabbed`.
class MediaFrameGrabber : public QObject
{
    Q_OBJECT

public:
    // Created on first use, from the GUI thread; stopped when the application ends.
    static MediaFrameGrabber *instance();

    // Thread-safe. A file already queued or being read is not queued twice; failures are dropped.
    void request(const QString &path);
    void clear();

    // Whether a multimedia back end is present at all.
    static bool available();

Q_SIGNALS:
    void grabbed(const QString &path, const QImage &frame);

private:
    MediaFrameGrabber();

    // Worker thread only.
    void enqueue(const QString &path);
    void next();
    void finishCurrent();
    void onFrame(const QVideoFrame &frame);

    static constexpr int kMaxQueued = 64;
    static constexpr int kGiveUpMs = 4000;

    QStringList queue;
    QString current;
    QMediaPlayer *player = nullptr;
    QVideoSink *sink = nullptr;
    QTimer *giveUp = nullptr;
};
