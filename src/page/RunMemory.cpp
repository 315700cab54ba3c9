#include "page/RunMemory.h"

#include "model/ProfileSettings.h"

RunMemory::RunMemory(const QString &profileId)
    : failedNames(ProfileSettings::failedNames(profileId))
    , redoSince(ProfileSettings::redoSince(profileId))
    , m_profileId(profileId)
{ }

void RunMemory::setRedoSince(const QDateTime &time)
{
    redoSince = time;
    ProfileSettings::setRedoSince(m_profileId, time);
}

void RunMemory::persistFailed() const
{
    ProfileSettings::setFailedNames(m_profileId, failedNames);
}
