#pragma once

#include "model/Profile.h"

#include <QObject>
#include <QString>

class PageContext;
class ProjectCard;

// The project name and the output folder of the project card, and the results folder a run
// adopts: what the user changes there is stored in the profile at once and logged.
class FolderChoice : public QObject
{
    Q_OBJECT

public:
    FolderChoice(PageContext &context, ProjectCard *card, QObject *parent);

    // The fields as the profile has them (a missing profile leaves them empty).
    void showProfile(const Profile &profile);

    QString defaultProjectFolder() const;
    QString projectFolder() const;
    QString mediaFolder() const;
    // The name as typed, trimmed: what a notice about the project calls it.
    QString projectNameText() const;

    // "Choose output folder": a new output folder drops an adopted results folder.
    void chooseOutputFolder();
    // Return or leaving the name field: a new name drops an adopted results folder.
    void projectNameEdited();
    // A run moved to a new or chosen folder: the profile's results go there from now on.
    void adoptResultsFolder(const QString &folder);
    // Empties the name field without taking it as an edit.
    void clearName();

Q_SIGNALS:
    void log(const QString &text);
    // The media card shows another folder now; `rescan` asks for a fresh scan as well.
    void mediaFolderChanged(bool rescan);

private:
    void showOutput(const QString &folder, bool adopted);

    PageContext &m_ctx;
    ProjectCard *m_card;
};
