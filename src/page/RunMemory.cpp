#include "page/RunMemory.h"

#include "model/ProfileSettings.h"

RunMemory::RunMemory(const QString &profileId)
    : m_profileId(profileId)
    , m_redoSince(ProfileSettings::redoSince(profileId))
    , m_failedNames(ProfileSettings::failedNames(profileId))
{ }

void RunMemory::setRedoSince(const QDateTime &time)
{
    m_redoSince = time;
    ProfileSettings::setRedoSince(m_profileId, time);
}

void RunMemory::setFailedNames(const QSet<QString> &names)
{
    m_failedNames = names;
    persistFailed();
}

void RunMemory::addFailed(const QString &name)
{
    m_failedNames.insert(name);
    persistFailed();
}

void RunMemory::removeFailed(const QString &name)
{
    m_failedNames.remove(name);
    persistFailed();
}

void RunMemory::persistFailed()
{
    ProfileSettings::setFailedNames(m_profileId, m_failedNames);
}
