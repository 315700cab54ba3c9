#pragma once

#include <QString>
#include <QStringList>

// The one list of picture and video suffixes shared by the media card, its counts, the viewer and
// the worker's video check.
// Lower case, without the dot. "m4v" is among the videos because runs save results with it.
class MediaSuffixes
{
public:
    static const QStringList &images();
    static const QStringList &videos();

    // The text after the last dot of the file name, lower case; empty when there is none.
    static QString suffixOf(const QString &path);
    static bool isMedia(const QString &path);
    static bool isVideo(const QString &path);

private:
    MediaSuffixes() = delete;
};
