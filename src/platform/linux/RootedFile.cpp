/*
 * Reads small text files, numbers and folder names below a movable root. The readers all build
 * their paths with path(), and the number readers go through read(), so they share its rules on
 * the root and on empty files.
 */
#include "platform/linux/RootedFile.h"

#include "common/NaturalOrder.h"

#include <QDir>
#include <QFile>

QString RootedFile::path(const QString &root, const QString &relative)
{
    // The relative part must not begin with a slash: QDir returns an absolute path unchanged,
    // which would leave the root.
    return QDir(root.isEmpty() ? QStringLiteral("/") : root).filePath(relative);
}

bool RootedFile::read(const QString &root, const QString &relative, QByteArray *out, qint64 maxBytes)
{
    out->clear();
    QFile file(path(root, relative));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *out = file.read(maxBytes);
    return !out->isEmpty();
}

bool RootedFile::readNumber(const QString &root, const QString &relative, quint64 *out)
{
    QByteArray text;
    if (!read(root, relative, &text, 64))
        return false;
    bool ok = false;
    const quint64 value = text.trimmed().toULongLong(&ok);
    // A text that is not a number leaves the output untouched.
    if (ok)
        *out = value;
    return ok;
}

bool RootedFile::readSigned(const QString &root, const QString &relative, qint64 *out)
{
    QByteArray text;
    if (!read(root, relative, &text, 64))
        return false;
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (ok)
        *out = value;
    return ok;
}

QStringList RootedFile::entries(const QString &root, const QString &relative)
{
    // Links to folders are included, which matters because the entries of /sys/class are such
    // links. A missing folder gives an empty list.
    QStringList names = QDir(path(root, relative)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    NaturalOrder::sort(names);
    return names;
}
