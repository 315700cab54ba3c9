#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// One media file found by a folder scan.
struct MediaEntry
{
    QString path;
    bool isVideo = false;
    qint64 mtime = 0; // milliseconds since the Unix epoch
};

// The recursive folder walk of the media card. Pure: it runs on a pool thread with copies only.
class MediaScan
{
public:
    static constexpr int kMaxEntries = 20000;
    static constexpr quint64 kSeed = 0x14650fb0739d0383ULL;

    struct Result
    {
        QList<MediaEntry> entries; // newest first
        quint64 signature = kSeed;
    };

    static Result run(const QString &folder, const QStringList &imageExt, const QStringList &videoExt);

    // Folds one file into a signature (FNV-style, wrapping unsigned arithmetic).
    static quint64 fold(quint64 signature, const QString &path, qint64 mtime);

private:
    MediaScan() = delete;
};
