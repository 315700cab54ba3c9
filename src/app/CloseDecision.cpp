/*
 * Decides which question to ask before the application closes or restarts, and words it. box()
 * picks the box from the current situation, the text functions describe that box, and proceeds()
 * turns the user's answer into go or stay. Nothing is stored between calls, so the caller passes
 * the same purpose and box to each step.
 */
#include "app/CloseDecision.h"

#include "model/ProfileStore.h"

// The order sets the priority: a running generation wins over unsaved changes, so busy and unsaved
// together give Busy. An idle, saved restart gives None.
CloseDecision::Box CloseDecision::box(Purpose purpose, bool anyBusy, bool saved)
{
    if (anyBusy)
        return Box::Busy;
    if (!saved)
        return Box::Unsaved;
    // A confirmed restart asked its own question already.
    return purpose == Purpose::Close ? Box::Confirm : Box::None;
}

// The answer counts only for Confirm and Unsaved; None goes ahead and Busy stays, whatever
// `accepted` says.
bool CloseDecision::proceeds(Box box, bool accepted)
{
    switch (box) {
    case Box::None:
        return true;
    case Box::Busy:
        return false;
    case Box::Confirm:
    case Box::Unsaved:
        break;
    }
    return accepted;
}

QString CloseDecision::title(Purpose purpose, Box box)
{
    switch (box) {
    case Box::None:
        return {};
    case Box::Busy:
        return tr("Generation is running");
    case Box::Confirm:
    case Box::Unsaved:
        break;
    }
    return purpose == Purpose::Close ? tr("Close Quorvantel") : tr("Restart needed");
}

QString CloseDecision::text(Purpose purpose, Box box, const QString &saveError)
{
    switch (box) {
    case Box::None:
        return {};
    case Box::Busy:
        return tr("A profile is still generating. Stop it before closing the app.");
    case Box::Confirm:
        // Speaks only of closing, because box() gives Confirm for no other purpose.
        return tr("Everything is saved already. Close the app?");
    case Box::Unsaved:
        break;
    }
    const QString why = saveError.isEmpty() ? tr("The profiles file could not be written.") : saveError;
    return purpose == Purpose::Close
               ? tr("%1\n\nChanges since the last successful save are lost when the app closes now. Close it anyway?")
                     .arg(why)
               : tr("%1\n\nChanges since the last successful save are lost when the app restarts now. Restart it "
                    "anyway?")
                     .arg(why);
}

// An empty text means that there is nothing to proceed with, as for Busy.
QString CloseDecision::proceedButton(Purpose purpose, Box box)
{
    switch (box) {
    case Box::Confirm:
        return tr("Close app");
    case Box::Unsaved:
        return purpose == Purpose::Close ? tr("Close anyway") : tr("Restart anyway");
    case Box::None:
    case Box::Busy:
        break;
    }
    return {};
}

QString CloseDecision::cancelButton()
{
    return tr("Cancel");
}

QString CloseDecision::saveErrorOf(const ProfileStore &store)
{
    // While saving is blocked, the reason is taken from the notice, not from the last save error.
    // If the result is empty, text() uses a general sentence.
    return store.saveBlocked ? store.notice : store.lastSaveError;
}
