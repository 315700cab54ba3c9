#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Reads the small text files of /proc and /sys below a root folder that tests can move.
class RootedFile
{
public:
    static QString path(const QString &root, const QString &relative);
    // At most maxBytes; /proc files report a size of 0, so the size is never trusted.
    static bool read(const QString &root, const QString &relative, QByteArray *out, qint64 maxBytes = 256 * 1024);
    // A file holding one unsigned decimal number, white space around it allowed.
    static bool readNumber(const QString &root, const QString &relative, quint64 *out);
    static bool readSigned(const QString &root, const QString &relative, qint64 *out);
    // Names inside a folder in natural order ("card2" before "card10").
    static QStringList entries(const QString &root, const QString &relative);

private:
    RootedFile() = delete;
};
