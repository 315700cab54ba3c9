#pragma once

#include <QByteArray>
#include <QString>

// Reads files that come from outside (profiles file, backup, imported profiles, workflow files)
// without letting an oversized one fill the memory.
class BoundedFile
{
public:
    // Far beyond any real profiles file, small enough to read into memory.
    static constexpr qint64 kMaxBytes = qint64(256) * 1024 * 1024;

    enum class Result { Ok, CannotOpen, TooLarge };

    static Result read(const QString &path, QByteArray *data, qint64 maxBytes = kMaxBytes);

private:
    BoundedFile() = delete;
};
