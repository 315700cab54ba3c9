#pragma once

#include <QColor>
#include <QDateTime>
#include <QSize>
#include <QString>

class MediaPreviewPanel;

// Files for the media tests, made in a temporary folder by the test itself.
namespace MediaFixtures {

// A fixed, whole-second time, `offset` seconds after it.
QDateTime at(int offset);

bool setTime(const QString &path, const QDateTime &when);
// An empty file (suffix decides what the card makes of it) with the given modification time.
bool touch(const QString &path, const QDateTime &when);
bool writePicture(const QString &path, const QSize &size, const QColor &colour, const QDateTime &when);

// Whether the cases that play or grab videos can run: ffmpeg to make them and a multimedia back end.
bool canMakeVideos();
bool videoBackend();
// A short test-pattern video made with ffmpeg; false with `error` set when that fails.
bool makeVideo(const QString &path, double seconds, QString *error);

// Runs the event loop until the panel's next scan result arrived; false on time-out.
bool waitForScan(MediaPreviewPanel *panel, int timeoutMs = 20000);

} // namespace MediaFixtures
