#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

// What the project page keeps per profile in the application's settings store, beside
// AppSettings and through it: the scheduled start ("schedule/<id>"), the redo time ("redo/<id>")
// and the names of the scenes that failed in earlier runs ("failed/<id>"); and the profile the
// window showed last ("ui/lastProfile"). Nothing is cached: every call reads or writes the store.
// A value that is missing or does not read back as its type counts as absent. An empty profile
// id names no profile: it reads as absent and writes nothing.
class ProfileSettings
{
public:
    // A date-and-time value; writing an invalid time removes the key.
    static QDateTime schedule(const QString &profileId);
    static void setSchedule(const QString &profileId, const QDateTime &at);
    static void clearSchedule(const QString &profileId);

    // ISO 8601 text to the second; writing an invalid time removes the key. Invalid when absent:
    // every result then counts.
    static QDateTime redoSince(const QString &profileId);
    static void setRedoSince(const QString &profileId, const QDateTime &time);

    // A list of texts; writing an empty set removes the key.
    static QSet<QString> failedNames(const QString &profileId);
    static void setFailedNames(const QString &profileId, const QSet<QString> &names);

    // What goes with a removed profile: its redo time only. The schedule and failed names are
    // left behind; ids are never handed out twice, so nothing reads them again.
    static void removeWithProfile(const QString &profileId);

    static QString lastProfile();
    static void setLastProfile(const QString &profileId);

    // The keys themselves.
    static QString scheduleKey(const QString &profileId);
    static QString redoKey(const QString &profileId);
    static QString failedKey(const QString &profileId);

private:
    ProfileSettings() = delete;
};
