/*
 * Records a file's state from a single stat call, so that comparing two stamps tells whether the
 * file was changed or replaced.
 */
#include "platform/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

FileStamp FileStamp::of(const QString &path)
{
    FileStamp stamp;
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.m_exists = true;
    stamp.m_seconds = qint64(st.st_mtim.tv_sec);
    stamp.m_nanoseconds = qint64(st.st_mtim.tv_nsec);
    stamp.m_size = qint64(st.st_size);
    stamp.m_device = quint64(st.st_dev);
    stamp.m_inode = quint64(st.st_ino);
    return stamp;
}

QDateTime FileStamp::modified() const
{
    if (!m_exists)
        return QDateTime();
    // Drops what is finer than a millisecond, so two unequal stamps can give the same time.
    return QDateTime::fromMSecsSinceEpoch(m_seconds * 1000 + m_nanoseconds / 1000000);
}

bool FileStamp::operator==(const FileStamp &other) const
{
    if (m_exists != other.m_exists)
        return false;
    // Two missing files are equal. Device and inode catch a replacement of the same size and time.
    return !m_exists
           || (m_seconds == other.m_seconds && m_nanoseconds == other.m_nanoseconds && m_size == other.m_size
               && m_device == other.m_device && m_inode == other.m_inode);
}
