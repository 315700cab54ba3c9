#include "common/BoundedFile.h"

#include <QFile>

BoundedFile::Result BoundedFile::read(const QString &path, QByteArray *data, qint64 maxBytes)
{
    data->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result::CannotOpen;
    const qint64 size = file.size();
    if (size > maxBytes)
        return Result::TooLarge;
    // Read in chunks and keep counting: the file may grow meanwhile, and special files report
    // no size at all.
    QByteArray bytes;
    bytes.reserve(qsizetype(size) + 1);
    constexpr qint64 kChunk = 1 << 20;
    QByteArray chunk(qsizetype(kChunk), Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), kChunk);
        if (n < 0)
            return Result::CannotOpen;
        if (n == 0)
            break;
        if (bytes.size() + n > maxBytes)
            return Result::TooLarge;
        bytes.append(chunk.constData(), qsizetype(n));
    }
    *data = std::move(bytes);
    return Result::Ok;
}
