/*
 * Reads and writes a few values per profile, and the id of the last shown profile, in the shared
 * settings store. Each per-profile accessor builds its key from a fixed prefix and the profile id,
 * then goes straight to AppSettings. The per-profile setters remove the key for an invalid time or
 * an empty set, so "cleared" and "never set" read back alike.
 */
#include "model/ProfileSettings.h"

#include "model/AppSettings.h"

#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace {
const QString kLastProfileKey = QStringLiteral("ui/lastProfile");

AppSettings &store()
{
    return AppSettings::instance();
}
} // namespace

QString ProfileSettings::scheduleKey(const QString &profileId)
{
    return QLatin1String("schedule/") + profileId;
}

QString ProfileSettings::redoKey(const QString &profileId)
{
    return QLatin1String("redo/") + profileId;
}

QString ProfileSettings::failedKey(const QString &profileId)
{
    return QLatin1String("failed/") + profileId;
}

QDateTime ProfileSettings::schedule(const QString &profileId)
{
    // Without this check an empty id would use the bare key "schedule/", one slot shared by every
    // caller that has no profile.
    if (profileId.isEmpty())
        return {};
    return store().value(scheduleKey(profileId)).toDateTime();
}

void ProfileSettings::setSchedule(const QString &profileId, const QDateTime &at)
{
    if (profileId.isEmpty())
        return;
    if (at.isValid())
        store().setValue(scheduleKey(profileId), at);
    else
        store().remove(scheduleKey(profileId));
}

void ProfileSettings::clearSchedule(const QString &profileId)
{
    // The invalid time is what makes setSchedule remove the key.
    setSchedule(profileId, QDateTime());
}

QDateTime ProfileSettings::redoSince(const QString &profileId)
{
    if (profileId.isEmpty())
        return {};
    const QString text = store().value(redoKey(profileId)).toString();
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, Qt::ISODate);
}

void ProfileSettings::setRedoSince(const QString &profileId, const QDateTime &time)
{
    if (profileId.isEmpty())
        return;
    // ISODate text carries no milliseconds: a time of 10:15:30.900 reads back as 10:15:30.
    if (time.isValid())
        store().setValue(redoKey(profileId), time.toString(Qt::ISODate));
    else
        store().remove(redoKey(profileId));
}

QSet<QString> ProfileSettings::failedNames(const QString &profileId)
{
    if (profileId.isEmpty())
        return {};
    const QStringList list = store().value(failedKey(profileId)).toStringList();
    // Duplicates in the stored list collapse here and its order is lost, which is why
    // setFailedNames sorts again before writing.
    return QSet<QString>(list.cbegin(), list.cend());
}

void ProfileSettings::setFailedNames(const QString &profileId, const QSet<QString> &names)
{
    if (profileId.isEmpty())
        return;
    if (names.isEmpty()) {
        store().remove(failedKey(profileId));
        return;
    }
    // Sorted, so that the same set always writes the same file.
    QStringList list(names.cbegin(), names.cend());
    std::sort(list.begin(), list.end());
    store().setValue(failedKey(profileId), list);
}

void ProfileSettings::removeWithProfile(const QString &profileId)
{
    if (!profileId.isEmpty())
        store().remove(redoKey(profileId));
}

QString ProfileSettings::lastProfile()
{
    return store().value(kLastProfileKey).toString();
}

void ProfileSettings::setLastProfile(const QString &profileId)
{
    store().setValue(kLastProfileKey, profileId);
}
