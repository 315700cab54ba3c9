#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A result file while it downloads: written piece by piece under "<target>.part", so the
// target name only ever holds a complete file. Whoever gives up on it removes it.
class PartFile
{
public:
    explicit PartFile(const QString &target);
    ~PartFile();
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    static QString partPath(const QString &target);
    // Deletes the ".part" file of `target`.
    static void removePart(const QString &target);

    bool open();
    bool write(const QByteArray &data);
    // Flushes and closes; true when every byte reached the file.
    bool finish();
    // Closes (when open) and deletes the ".part" file.
    void remove();

    QString target() const { return m_target; }
    qint64 written() const { return m_written; }
    bool failed() const { return m_failed; }

private:
    QString m_target;
    QFile m_file;
    qint64 m_written = 0;
    bool m_failed = false;
};
