#pragma once

#include <QString>

// The lines of the media card's "Properties" box for one file.
class MediaProperties
{
public:
    static QString describe(const QString &path, bool isVideo);

private:
    MediaProperties() = delete;
};
