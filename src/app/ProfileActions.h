#pragma once

#include "model/Profile.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include <optional>

class ProfileStore;

// What the profile actions of the main window do to the store, and the texts of their boxes,
// without a window: adding, importing, exporting, renaming and removing a profile, and the first
// profile of a first start. The window asks the questions, shows the boxes and keeps its list
// and pages in step with what these report. Every step looks the profile up again by id: a box
// may have let another part change the store meanwhile.
class ProfileActions
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // A box for the window to show; kind None shows nothing.
    struct Message
    {
        enum Kind { None, Information, Warning };
        Kind kind = None;
        QString title;
        QString text;
    };

    struct Added
    {
        bool ok = false;
        Profile profile; // as stored
        Message message; // the import's report: the information or the refusal
    };

    // What may happen at the posted removal of a profile.
    enum class Removal {
        Gone,   // the store no longer holds it: nothing to do
        Busy,   // a run started since the question: refused with the busy warning
        IsLast, // it is the last one left: refused with the "at least one profile" note
        Remove,
    };

    explicit ProfileActions(ProfileStore *store);

    // The new-profile dialog's answers (its import choice goes to importFile).
    Profile add(const QString &name, const QString &workflowFile, const QString &comfyWorkflow);

    // Reads an export file into a new profile with a fresh id; picture paths that name no local
    // picture are cleared and counted in the message. Names may repeat.
    Added importFile(const QString &path);

    // Writes the stored profile to `path`, replacing a file there only once the new one is
    // complete. Nothing for an id the store does not hold.
    Message exportProfile(const QString &id, const QString &path) const;
    // The proposed file name: the name with \ / : * ? " < > | replaced by "_", then ".json".
    static QString exportFileName(const QString &profileName);

    // Takes the rename box's answer: trimmed, and nothing changes for an empty one or an
    // unknown id. Returns the new name when the store took it.
    std::optional<QString> rename(const QString &id, const QString &answer) const;

    // Checked again when the posted removal runs, not only when it was asked for.
    Removal checkRemoval(const QString &id, bool busy, int rowCount) const;
    // Removes the profile and its redo time; its other per-profile settings stay.
    void remove(const QString &id) const;

    // The store's load problem, for the "Profiles" box of every start that met one.
    Message loadNotice() const;
    // After the first-start dialog: "My first project" when the store still holds no profile.
    std::optional<Profile> ensureFirstProfile() const;

    // Texts of the boxes; the profile name is shown as typed.
    static QString busyCloseText(const QString &name);
    static QString busyClearText(const QString &name);
    static QString closeChoiceText(const QString &name);
    static QString clearQuestionText(const QString &name);
    static QString lastProfileText();
    static QString busyTitle();

private:
    QPointer<ProfileStore> m_store;
};
