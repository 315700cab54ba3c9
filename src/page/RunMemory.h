#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

// The run memory of one profile that outlives the application: the redo time (results older
// than it do not count as done; invalid: every result counts) and the names of the scenes that
// failed in earlier runs. Read once when made; every change is stored at once, and an invalid
// time or an empty set removes its key. A setter returns false when the settings file could not
// be written; the value is then kept in memory only.
class RunMemory
{
public:
    explicit RunMemory(const QString &profileId);

    QDateTime redoSince() const { return m_redoSince; }
    bool setRedoSince(const QDateTime &time);

    const QSet<QString> &failedNames() const { return m_failedNames; }
    bool setFailedNames(const QSet<QString> &names);
    bool addFailed(const QString &name);
    bool removeFailed(const QString &name);

private:
    bool persistFailed();

    QString m_profileId;
    QDateTime m_redoSince;
    QSet<QString> m_failedNames;
};
