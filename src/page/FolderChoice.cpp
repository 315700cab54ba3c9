/*
 * Keeps the name and output fields of the project card in step with the stored profile. A change
 * reads a fresh copy of the profile, alters it, writes it back through the context, and then
 * signals the media folder and a log line. A results folder set by a run takes the place of the
 * output folder in the field until a new name or a new output folder clears it.
 */
#include "page/FolderChoice.h"

#include "page/PageContext.h"
#include "page/PageDecisions.h"
#include "page/ProfilePage.h"
#include "page/ProjectCard.h"
#include "page/ProjectFolders.h"

#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>

FolderChoice::FolderChoice(PageContext &context, ProjectCard *card, QObject *parent)
    : QObject(parent)
    , m_ctx(context)
    , m_card(card)
{ }

void FolderChoice::showProfile(const Profile &profile)
{
    m_card->widgets().projectNameEdit->setText(profile.projectName);
    // A filled resultsFolder is the only mark of adoption. It hides outputFolder in the field
    // without overwriting it, so the old choice can come back later.
    const bool adopted = !profile.resultsFolder.isEmpty();
    showOutput(adopted ? profile.resultsFolder : profile.outputFolder, adopted);
}

void FolderChoice::showOutput(const QString &folder, bool adopted)
{
    QLineEdit *edit = m_card->widgets().outputEdit;
    edit->setText(folder);
    edit->setToolTip(adopted ? ProfilePage::tr("The results of this profile are saved here") : QString());
}

QString FolderChoice::defaultProjectFolder() const
{
    return ProjectFolders::defaultProjectFolder(m_ctx.profile());
}

QString FolderChoice::projectFolder() const
{
    return ProjectFolders::projectFolder(m_ctx.profile());
}

QString FolderChoice::mediaFolder() const
{
    return ProjectFolders::mediaFolder(m_ctx.profile());
}

QString FolderChoice::projectNameText() const
{
    return m_card->widgets().projectNameEdit->text().trimmed();
}

void FolderChoice::chooseOutputFolder()
{
    QPointer<FolderChoice> alive(this);
    const QString folder = m_ctx.decisions->chooseOutputFolder(m_card->widgets().outputEdit->text());
    // The dialog ran the event loop: the page may be gone, and the profile is read only now.
    if (!alive || folder.isEmpty())
        return;
    // The field takes the choice even when the profile is gone; just the write below depends on
    // it.
    showOutput(folder, false);
    bool found = false;
    Profile profile = m_ctx.profile(&found);
    if (found) {
        profile.outputFolder = folder;
        profile.resultsFolder.clear();
        m_ctx.update(profile);
    }
    // Sent after the update, so that a receiver asking for mediaFolder() gets the new one.
    Q_EMIT mediaFolderChanged(false);
    Q_EMIT log(ProfilePage::tr("Output folder set to %1").arg(QDir::toNativeSeparators(folder)));
}

void FolderChoice::projectNameEdited()
{
    const QString name = m_card->widgets().projectNameEdit->text().trimmed();
    bool found = false;
    Profile profile = m_ctx.profile(&found);
    // A second call with the same name stops here, without another write, scan or log line. Spaces
    // around the name make no difference.
    if (!found || name == profile.projectName)
        return;
    profile.projectName = name;
    if (!profile.resultsFolder.isEmpty()) {
        // The results of the renamed project go to its new default folder.
        profile.resultsFolder.clear();
        showOutput(profile.outputFolder, false);
    }
    m_ctx.update(profile);
    Q_EMIT mediaFolderChanged(true);
    Q_EMIT log(ProfilePage::tr("Project name set to \"%1\".").arg(name));
}

void FolderChoice::adoptResultsFolder(const QString &folder)
{
    bool found = false;
    Profile profile = m_ctx.profile(&found);
    if (found) {
        profile.resultsFolder = folder;
        m_ctx.update(profile);
    }
    showOutput(folder, true);
    Q_EMIT mediaFolderChanged(true);
    Q_EMIT log(ProfilePage::tr("Results folder set to %1").arg(QDir::toNativeSeparators(folder)));
}

void FolderChoice::clearName()
{
    // Without the blocker, clear() would send textChanged to whoever listens. The name stored in
    // the profile stays.
    QSignalBlocker blocker(m_card->widgets().projectNameEdit);
    m_card->widgets().projectNameEdit->clear();
}
