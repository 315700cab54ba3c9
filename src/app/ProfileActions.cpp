/*
 * Turns each profile action into calls on the store and hands the outcome back as a value: a
 * Message, a Removal, or an optional that is empty when nothing was done. No box is opened here.
 * Removal takes two calls, checkRemoval to decide and remove to act, and remove does no checking
 * itself, so the order matters.
 */
#include "app/ProfileActions.h"

#include "app/ProfileImport.h"
#include "model/ProfileExport.h"
#include "model/ProfileSettings.h"
#include "model/ProfileStore.h"

#include <QDir>

ProfileActions::ProfileActions(ProfileStore *store)
    : m_store(store)
{ }

Profile ProfileActions::add(const QString &name, const QString &workflowFile, const QString &comfyWorkflow)
{
    Profile profile;
    profile.name = name;
    // The project name only starts out equal to the name: rename changes the name alone, so the
    // two may differ later.
    profile.projectName = name;
    profile.workflowFile = workflowFile;
    profile.comfyWorkflow = comfyWorkflow;
    return m_store->add(profile);
}

ProfileActions::Added ProfileActions::importFile(const QString &path)
{
    Added added;
    // Title and warning kind are set up front, so each refusal below only fills in its text and
    // leaves ok false. Success switches the kind at the end.
    added.message.title = tr("Import profile");
    added.message.kind = Message::Warning;
    const ProfileImport::Result read = ProfileImport::read(path);
    switch (read.outcome) {
    case ProfileImport::Outcome::NotAProfile:
        added.message.text = tr("This file is not a Quorvantel profile.");
        return added;
    case ProfileImport::Outcome::TooLarge:
        added.message.text =
            tr("This file is larger than %1 MiB and cannot be a Quorvantel profile. Nothing was imported.")
                .arg(ProfileImport::kMaxBytes / (1024 * 1024));
        return added;
    case ProfileImport::Outcome::Ok:
        break;
    }

    // The file's profile whole, under a new id the store hands out.
    const Profile profile = m_store->add(read.profile);

    added.ok = true;
    added.profile = profile;
    added.message.kind = Message::Information;
    // One pass over the placeholders: a name may itself hold "%2".
    added.message.text = tr("\"%1\" was imported with %2 scene(s). Choose an output folder on this PC, and check the "
                            "workflow.")
                             .arg(profile.name, QString::number(profile.scenes.size()));
    // Added only when paths were cleared. tr puts the count in place of %n and lets a translation
    // pick the plural form.
    if (read.droppedPictures > 0)
        added.message.text +=
            QLatin1String("\n\n")
            + tr("%n picture(s) must be chosen again: their files are not on this PC.", nullptr, read.droppedPictures);
    return added;
}

ProfileActions::Message ProfileActions::exportProfile(const QString &id, const QString &path) const
{
    bool found = false;
    const Profile profile = m_store->copyOf(id, &found);
    // The flag, not the copy, tells whether the id was known. An unknown id gives a default
    // Message, whose kind None shows no box.
    if (!found)
        return {};
    Message message;
    message.title = tr("Export profile");
    if (!ProfileExport::write(profile, path)) {
        message.kind = Message::Warning;
        message.text = tr("The file could not be written:\n%1").arg(QDir::toNativeSeparators(path));
        return message;
    }
    message.kind = Message::Information;
    message.text = tr("Saved. The file holds the scenes, prompts and workflow of \"%1\". Results and folders are not "
                      "included.")
                       .arg(profile.name);
    return message;
}

QString ProfileActions::exportFileName(const QString &profileName)
{
    QString name = profileName;
    // Works on a copy, one character at a time, so each forbidden character becomes its own
    // underscore: "A/B: 2" ends up as "A_B_ 2.json".
    for (const QChar c : {u'\\', u'/', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
        name.replace(c, QLatin1Char('_'));
    return name + QLatin1String(".json");
}

std::optional<QString> ProfileActions::rename(const QString &id, const QString &answer) const
{
    const QString name = answer.trimmed();
    bool found = false;
    Profile profile = m_store->copyOf(id, &found);
    // Both refusals come before any write. An answer of blanks alone is empty after trimming, so
    // it leaves the old name in place.
    if (name.isEmpty() || !found)
        return std::nullopt;
    profile.name = name;
    m_store->update(profile);
    return name;
}

// The order of the checks decides which answer wins: a busy profile that is also the last one
// gives Busy, not IsLast. Both busy and rowCount come from the caller, so they must be read when
// the removal runs, not when it was asked for.
ProfileActions::Removal ProfileActions::checkRemoval(const QString &id, bool busy, int rowCount) const
{
    if (!m_store->find(id))
        return Removal::Gone;
    if (busy)
        return Removal::Busy;
    if (rowCount <= 1)
        return Removal::IsLast;
    return Removal::Remove;
}

void ProfileActions::remove(const QString &id) const
{
    m_store->remove(id);
    ProfileSettings::removeWithProfile(id);
}

ProfileActions::Message ProfileActions::loadNotice() const
{
    Message message;
    // No load problem leaves the kind at None. The notice is only read, not cleared, so a second
    // call reports it again.
    if (m_store->notice.isEmpty())
        return message;
    message.kind = Message::Warning;
    message.title = tr("Profiles");
    message.text = m_store->notice;
    return message;
}

std::optional<Profile> ProfileActions::ensureFirstProfile() const
{
    // Looks at the store itself, so a profile added through the dialog is enough to stop the
    // default one from being made. A caller that gets a profile back still has to show it.
    if (!m_store->profiles.isEmpty())
        return std::nullopt;
    return m_store->add(tr("My first project"), QString());
}

QString ProfileActions::busyTitle()
{
    return tr("Generation is running");
}

QString ProfileActions::busyCloseText(const QString &name)
{
    return tr("\"%1\" has a generation running. Stop it, or force stop it, before closing the profile.").arg(name);
}

QString ProfileActions::busyClearText(const QString &name)
{
    return tr("\"%1\" has a generation running. Stop it, or force stop it, before clearing the project.").arg(name);
}

QString ProfileActions::closeChoiceText(const QString &name)
{
    // The name goes in through a single arg call, whose inserted text is not searched again, so a
    // "%1" within a name stays as typed.
    return tr("What do you want to do with \"%1\"?\n\nClear project: removes scenes, prompts, images and log.\nDelete "
              "profile: removes it from the list.\n\nGenerated files are always kept.")
        .arg(name);
}

QString ProfileActions::clearQuestionText(const QString &name)
{
    return tr("Clear \"%1\"? Scenes, prompts, images and log are removed. Generated files are kept.").arg(name);
}

QString ProfileActions::lastProfileText()
{
    return tr("There must always be at least one profile. Add another profile first, or use Clear project to start "
              "fresh.");
}
