#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

// What a profile's runs leave for later runs, kept in the settings across restarts: the redo time
// (older results do not count as done) and the scenes that failed. Read once when the page is
// built; every change is written back at once.
class RunMemory
{
public:
    explicit RunMemory(const QString &profileId);

    QSet<QString> failedNames;
    QDateTime redoSince; // invalid: every result counts

    // Sets and stores the redo time; an invalid time removes it.
    void setRedoSince(const QDateTime &time);
    // Stores failedNames; an empty set removes the key.
    void persistFailed() const;

private:
    QString m_profileId;
};
