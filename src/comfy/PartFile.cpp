/*
 * Writes a download into a temporary file next to its target, in the order open(), write() for
 * each piece, finish(). A failed open or short write sets m_failed, which blocks further writes
 * until open() is called again. Moving the finished file to its target name is left to the caller.
 */
#include "comfy/PartFile.h"

#include "comfy/ResultFiles.h"

#include <QFileInfo>

PartFile::PartFile(const QString &target)
    : m_target(target)
    , m_file(partPath(target))
{
}

PartFile::~PartFile()
{
    // Closing does not delete: an abandoned ".part" file stays on disk until remove() or
    // removePart() is called.
    if (m_file.isOpen())
        m_file.close();
}

QString PartFile::partPath(const QString &target)
{
    return target + QLatin1String(".part");
}

void PartFile::removePart(const QString &target)
{
    ResultFiles::changeFolder(QFileInfo(target).absolutePath(), [&target] { return QFile::remove(partPath(target)); });
}

bool PartFile::open()
{
    m_written = 0;
    // Creating the file changes the folder, so it runs through changeFolder(), which keeps the
    // folder's cached listing in step.
    m_failed = !ResultFiles::changeFolder(QFileInfo(m_target).absolutePath(), [this] {
        return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    });
    return !m_failed;
}

bool PartFile::write(const QByteArray &data)
{
    if (m_failed || !m_file.isOpen())
        return false;
    const qint64 n = m_file.write(data);
    if (n != data.size()) {
        m_failed = true;
        return false;
    }
    m_written += n;
    return true;
}

bool PartFile::finish()
{
    if (!m_file.isOpen())
        return false;
    const bool flushed = m_file.flush();
    m_file.close();
    // The error is read after close(), so a failure while closing counts too, and an earlier
    // failed write is not forgotten.
    m_failed = m_failed || !flushed || m_file.error() != QFileDevice::NoError;
    return !m_failed;
}

void PartFile::remove()
{
    if (m_file.isOpen())
        m_file.close();
    removePart(m_target);
}
