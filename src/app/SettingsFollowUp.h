#pragma once

#include <QString>

// What the main window does once the settings dialog has closed. After Save the pages list
// their workflows again (the folder or the ComfyUI address may have changed) and rebuild their
// choice of PCs, the self-painted header widgets follow the look, a new workflows folder is
// created so that file dialogs open there, and a new language asks for a restart. After Cancel
// nothing follows: the share switch acted at once already and stays as it is.
class SettingsFollowUp
{
public:
    // Taken just before the dialog opens.
    struct Before
    {
        QString workflowsFolder;
    };
    static Before take();

    struct Steps
    {
        bool refreshPages = false; // every page's workflows and choice of PCs
        bool restyle = false;      // the theme button's text, the logo and the refresh button
        QString createFolder;      // the workflows folder to create, empty for none
        bool askRestart = false;
    };
    static Steps after(const Before &before, bool accepted, bool languageChanged);

    // Creates the folder with its parents; false when it cannot be made.
    static bool createFolder(const QString &folder);

private:
    SettingsFollowUp() = delete;
};
