#pragma once

#include "model/Profile.h"

#include <QString>

// Where a profile's results go and which folder its media card shows. Results land in a project
// folder inside the output folder, named after the project, unless a run adopted a results folder.
// A default Profile stands for a missing one: every rule then gives an empty text.
class ProjectFolders
{
public:
    // The folder name a project name becomes: one folder, never "." or "..", never ending in dots
    // or spaces (which some file systems drop, so two names would meet in one folder). A blank
    // name becomes the translated "Project".
    static QString folderName(const QString &projectName);

    // The output folder joined with folderName(projectName); empty without an output folder.
    static QString defaultProjectFolder(const Profile &profile);
    // The adopted results folder when it and the output folder are set, else the default.
    static QString projectFolder(const Profile &profile);
    // projectFolder() while it exists as a folder, else the output folder itself.
    static QString mediaFolder(const Profile &profile);

private:
    ProjectFolders() = delete;
};
