/*
 * Replaces a file's content in one step: the new bytes go to a hidden temporary file beside the
 * target, and a rename puts it in place once it is synced, so readers meet the old content or the
 * new. open(), writeChunk() and commit() must run in that order and share the descriptor and the
 * temporary path. A failing step stores its error text and drops the temporary file, so later
 * steps return false and keep the first error until open() starts afresh.
 */
#include "common/AtomicFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// open() builds names with this mark and length and removeLeftovers() recognises them by both:
// "a.json" gives ".a.json.tmp-" plus six characters.
constexpr char kTempMark[] = ".tmp-";
constexpr int kTempRandomChars = 6; // what mkstemp puts in place of "XXXXXX"

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

mode_t toMode(QFileDevice::Permissions p)
{
    mode_t m = 0;
    if (p & QFileDevice::ReadOwner) m |= S_IRUSR;
    if (p & QFileDevice::WriteOwner) m |= S_IWUSR;
    if (p & QFileDevice::ExeOwner) m |= S_IXUSR;
    if (p & QFileDevice::ReadGroup) m |= S_IRGRP;
    if (p & QFileDevice::WriteGroup) m |= S_IWGRP;
    if (p & QFileDevice::ExeGroup) m |= S_IXGRP;
    if (p & QFileDevice::ReadOther) m |= S_IROTH;
    if (p & QFileDevice::WriteOther) m |= S_IWOTH;
    if (p & QFileDevice::ExeOther) m |= S_IXOTH;
    return m;
}

// A rename survives a power loss only once the directory entry is on disk. Errors are ignored,
// since the rename has already happened.
void syncDirectoryOf(const QString &path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

AtomicFile::AtomicFile(const QString &path, QFileDevice::Permissions newFilePermissions)
    : m_path(path), m_permissions(newFilePermissions)
{
}

AtomicFile::~AtomicFile()
{
    discard();
}

// The error number comes in as an argument because the clean-up may change errno.
bool AtomicFile::fail(const QString &what, int err)
{
    m_error = QCoreApplication::translate("AtomicFile", "%1 \"%2\": %3").arg(what, QDir::toNativeSeparators(m_path), errnoText(err));
    discard();
    return false;
}

bool AtomicFile::open()
{
    discard();
    m_error.clear();
    const QFileInfo info(m_path);
    // Same directory, because rename() cannot cross filesystems. mkstemp writes the real name over
    // the X's in this buffer.
    QByteArray templ = QFile::encodeName(info.absolutePath() + QLatin1String("/.") + info.fileName()
                                         + QLatin1String(kTempMark) + QString(kTempRandomChars, QLatin1Char('X')));
    const int fd = ::mkstemp(templ.data());
    if (fd < 0)
        return fail(QCoreApplication::translate("AtomicFile", "Cannot create a file beside"), errno);
    m_fd = fd;
    m_tempPath = QFile::decodeName(templ);
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);

    // An existing target keeps its permissions; a new one gets the requested ones.
    struct stat st;
    const QByteArray target = QFile::encodeName(m_path);
    mode_t mode = toMode(m_permissions);
    // The mask strips the file type: 0100644 becomes 0644. mkstemp creates the file as 0600, hence
    // the fchmod.
    if (::stat(target.constData(), &st) == 0)
        mode = st.st_mode & 07777;
    if (::fchmod(m_fd, mode) != 0)
        return fail(QCoreApplication::translate("AtomicFile", "Cannot set the permissions of"), errno);
    return true;
}

bool AtomicFile::writeChunk(const char *data, qint64 size)
{
    if (m_fd < 0) {
        if (m_error.isEmpty())
            m_error = QCoreApplication::translate("AtomicFile", "The file is not open.");
        return false;
    }
    // write() may take less than asked: if 4096 of 10000 bytes go, the next round offers 5904.
    // Size 0 succeeds at once.
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(QCoreApplication::translate("AtomicFile", "Cannot write"), errno);
        }
        data += n;
        size -= n;
    }
    return true;
}

bool AtomicFile::commit()
{
    if (m_fd < 0) {
        if (m_error.isEmpty())
            m_error = QCoreApplication::translate("AtomicFile", "The file is not open.");
        return false;
    }
    // Synced before the rename, or a crash could leave the target's name on incomplete data.
    if (::fsync(m_fd) != 0)
        return fail(QCoreApplication::translate("AtomicFile", "Cannot write"), errno);
    const int fd = m_fd;
    // Forgotten before close(), so that discard() cannot close a number that may already belong to
    // another file.
    m_fd = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        m_fd = -1;
        return fail(QCoreApplication::translate("AtomicFile", "Cannot write"), err);
    }
    const QByteArray from = QFile::encodeName(m_tempPath);
    const QByteArray to = QFile::encodeName(m_path);
    if (::rename(from.constData(), to.constData()) != 0)
        return fail(QCoreApplication::translate("AtomicFile", "Cannot replace"), errno);
    // The temporary name is gone now; clearing it leaves the destructor nothing to unlink.
    m_tempPath.clear();
    syncDirectoryOf(m_path);
    return true;
}

// Can be called repeatedly, and leaves the error text alone.
void AtomicFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_tempPath).constData());
        m_tempPath.clear();
    }
}

bool AtomicFile::write(const QString &path, const QByteArray &data, QString *error)
{
    return write(path, data, kDefaultPermissions, error);
}

bool AtomicFile::write(const QString &path, const QByteArray &data, QFileDevice::Permissions newFilePermissions,
                       QString *error)
{
    AtomicFile file(path, newFilePermissions);
    const bool ok = file.open() && file.writeChunk(data) && file.commit();
    if (error)
        *error = ok ? QString() : file.errorString();
    return ok;
}

bool AtomicFile::replace(const QString &source, const QString &target, QString *error)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (::rename(from.constData(), to.constData()) != 0) {
        // Saved first, as building the message may change errno.
        const int err = errno;
        if (error)
            *error = QCoreApplication::translate("AtomicFile", "%1 \"%2\": %3")
                         .arg(QCoreApplication::translate("AtomicFile", "Cannot replace"),
                              QDir::toNativeSeparators(target), errnoText(err));
        return false;
    }
    syncDirectoryOf(target);
    if (error)
        error->clear();
    return true;
}

int AtomicFile::removeLeftovers(const QString &path, qint64 olderThanMs)
{
    const QFileInfo target(path);
    const QString start = QLatin1Char('.') + target.fileName() + QLatin1String(kTempMark);
    const QDateTime now = QDateTime::currentDateTime();
    int removed = 0;
    // Without Hidden, names starting with a dot would not be listed.
    const QFileInfoList entries = target.absoluteDir().entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // For "a.json" the start has 12 characters, so only names of 18 pass.
        if (!name.startsWith(start) || name.size() != start.size() + kTempRandomChars)
            continue;
        const QStringView random = QStringView(name).mid(start.size());
        if (!std::all_of(random.begin(), random.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; }))
            continue;
        // A young file may belong to a write still under way, so it stays.
        if (entry.lastModified().msecsTo(now) > olderThanMs && QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}
