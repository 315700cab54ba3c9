#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// What tells one state of a file or folder from another: its modification time at the full
// precision the file system keeps, its size and which file it is. Two stamps of one path differ
// when the entry was changed (as far as its times show) or replaced by another file.
class FileStamp
{
public:
    static FileStamp of(const QString &path);

    bool exists() const { return m_exists; }
    qint64 size() const { return m_size; }
    // The modification time as Qt gives it, to the millisecond.
    QDateTime modified() const;

    bool operator==(const FileStamp &other) const;
    bool operator!=(const FileStamp &other) const { return !(*this == other); }

private:
    bool m_exists = false;
    qint64 m_seconds = 0;
    qint64 m_nanoseconds = 0;
    qint64 m_size = -1;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};
