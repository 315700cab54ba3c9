#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Writes a file the way nothing is ever lost: the bytes go to a temporary file beside the
// target, are flushed to disk, and only then replace the target with one rename(2). The old
// file stays in place until the new one is complete; a failure leaves it untouched, removes
// the temporary file and reports why.
class AtomicFile
{
public:
    // Permissions of a newly created target. Existing targets keep their own permissions.
    static constexpr QFileDevice::Permissions kDefaultPermissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

    static bool write(const QString &path, const QByteArray &data, QString *error = nullptr);
    static bool write(const QString &path, const QByteArray &data, QFileDevice::Permissions newFilePermissions,
                      QString *error);

    // Moves a finished file (for example a ".part" download) over the target in one step; the
    // source is kept when the move fails.
    static bool replace(const QString &source, const QString &target, QString *error = nullptr);

    // Removes the temporary files that writes of `path` left behind when their process was
    // killed, those last changed more than `olderThanMs` ago; a younger one may belong to a write
    // still under way. Returns how many went.
    static int removeLeftovers(const QString &path, qint64 olderThanMs);

    // Streaming form: open, write in pieces, then commit or discard.
    explicit AtomicFile(const QString &path, QFileDevice::Permissions newFilePermissions = kDefaultPermissions);
    ~AtomicFile(); // discards when not committed
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    bool open();
    bool writeChunk(const char *data, qint64 size);
    bool writeChunk(const QByteArray &data) { return writeChunk(data.constData(), data.size()); }
    bool commit();
    void discard();
    QString errorString() const { return m_error; }
    QString temporaryPath() const { return m_tempPath; }

private:
    bool fail(const QString &what, int err);

    QString m_path;
    QString m_tempPath;
    QFileDevice::Permissions m_permissions;
    int m_fd = -1;
    QString m_error;
};
