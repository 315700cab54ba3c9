/*
 * Passes profile reads and writes on to the store, with plain defaults when there is none.
 */
#include "page/PageContext.h"

#include "model/ProfileStore.h"

PageContext::PageContext(ProfileStore *s, const QString &id)
    : store(s)
    , profileId(id)
    , memory(id)
{ }

Profile PageContext::profile(bool *found) const
{
    // The guarded store pointer turns null when the store is destroyed, so each method here tests
    // it before use.
    if (!store) {
        if (found)
            *found = false;
        return Profile();
    }
    return store->copyOf(profileId, found);
}

bool PageContext::profileExists() const
{
    return store && store->find(profileId);
}

void PageContext::update(const Profile &profile) const
{
    if (store)
        store->update(profile);
}

QString PageContext::saveError() const
{
    return store && store->lastSaveFailed ? store->lastSaveError : QString();
}
