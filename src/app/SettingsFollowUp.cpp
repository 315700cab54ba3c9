/*
 * Compares the settings from before and after the dialog and turns the result into steps for the
 * caller to carry out.
 */
#include "app/SettingsFollowUp.h"

#include "model/AppSettings.h"

#include <QDir>
#include <QFileInfo>

SettingsFollowUp::Before SettingsFollowUp::take()
{
    return {AppSettings::instance().workflowsFolder()};
}

SettingsFollowUp::Steps SettingsFollowUp::after(const Before &before, bool accepted, bool languageChanged)
{
    Steps steps;
    if (!accepted)
        return steps;
    steps.refreshPages = true;
    steps.restyle = true;
    // A blank field reads as the default folder, never as the working directory.
    const QString folder = AppSettings::instance().workflowsFolder();
    // Cleaning both paths keeps a mere difference in spelling from counting as a new folder:
    // "C:/flows/" and "C:/flows" are equal here.
    if (QDir::cleanPath(folder) != QDir::cleanPath(before.workflowsFolder))
        steps.createFolder = folder;
    steps.askRestart = languageChanged;
    return steps;
}

bool SettingsFollowUp::createFolder(const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return false;
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}
