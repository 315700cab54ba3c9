#pragma once

#include "model/Profile.h"
#include "model/ProfileStore.h"
#include "page/RunMemory.h"
#include "page/RunProgress.h"

#include <QPointer>
#include <QString>

#include <functional>

class PageDecisions;

// What the parts of one project page share: the store and the profile's id, the questions the
// page asks, the check of this PC's ComfyUI link, and the run's memory and counts. Owned by the
// page; its parts keep a reference for as long as the page lives.
//
// The page never keeps a pointer to its profile: it reads a copy whenever it needs one and writes
// a changed copy back whole, since a box or dialog may let another part change the store.
class PageContext
{
public:
    PageContext(ProfileStore *store, const QString &profileId);
    PageContext(const PageContext &) = delete;
    PageContext &operator=(const PageContext &) = delete;

    const QPointer<ProfileStore> store;
    const QString profileId;
    PageDecisions *decisions = nullptr; // set by the page before any part asks
    std::function<bool()> comfyCheck;   // installed by the main window
    RunMemory memory;
    RunProgress progress;

    // This PC's ComfyUI counts as connected while no check is installed.
    bool comfyConnected() const { return !comfyCheck || comfyCheck(); }
    // A copy of the stored profile; a default Profile and `found` false when it (or the store) is gone.
    Profile profile(bool *found = nullptr) const;
    bool profileExists() const;
    // Writes the whole copy back; nothing without a store.
    void update(const Profile &profile) const;
    // Why the store's last write of the profiles file failed; empty when it succeeded.
    QString saveError() const;
};
