/*
 * Mirrors one profile's redo time and failed names: the constructor loads both, and each setter
 * changes the copy first, then stores it and returns the settings' write state, so the new value
 * stays readable after a failed write.
 */
#include "page/RunMemory.h"

#include "model/AppSettings.h"
#include "model/ProfileSettings.h"

RunMemory::RunMemory(const QString &profileId)
    : m_profileId(profileId)
    , m_redoSince(ProfileSettings::redoSince(profileId))
    , m_failedNames(ProfileSettings::failedNames(profileId))
{ }

bool RunMemory::setRedoSince(const QDateTime &time)
{
    m_redoSince = time;
    ProfileSettings::setRedoSince(m_profileId, time);
    return AppSettings::instance().writeOk();
}

bool RunMemory::setFailedNames(const QSet<QString> &names)
{
    m_failedNames = names;
    return persistFailed();
}

bool RunMemory::addFailed(const QString &name)
{
    m_failedNames.insert(name);
    return persistFailed();
}

bool RunMemory::removeFailed(const QString &name)
{
    m_failedNames.remove(name);
    return persistFailed();
}

// Stores the whole set each time, so adding a name already present still goes through the
// settings.
bool RunMemory::persistFailed()
{
    ProfileSettings::setFailedNames(m_profileId, m_failedNames);
    return AppSettings::instance().writeOk();
}
