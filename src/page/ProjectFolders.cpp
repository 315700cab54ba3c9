#include "page/ProjectFolders.h"

#include "comfy/ComfyRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ProjectFolders::folderName(const QString &projectName)
{
    QString name = projectName.trimmed();
    if (name.isEmpty())
        name = QCoreApplication::translate("ProfilePage", "Project");
    // Separators and the other forbidden signs become "_", so a name is always one folder.
    QString base = ComfyRunner::fileBase(name);
    while (!base.isEmpty() && (base.endsWith(QLatin1Char('.')) || base.endsWith(QLatin1Char(' '))))
        base.chop(1);
    // "." and ".." are gone by now; an empty name would be the output folder itself.
    if (base.isEmpty())
        base = QStringLiteral("_");
    return base;
}

QString ProjectFolders::defaultProjectFolder(const Profile &profile)
{
    if (profile.outputFolder.isEmpty())
        return QString();
    return QDir(profile.outputFolder).filePath(folderName(profile.projectName));
}

QString ProjectFolders::projectFolder(const Profile &profile)
{
    if (!profile.resultsFolder.isEmpty() && !profile.outputFolder.isEmpty())
        return profile.resultsFolder;
    return defaultProjectFolder(profile);
}

QString ProjectFolders::mediaFolder(const Profile &profile)
{
    if (profile.outputFolder.isEmpty())
        return QString();
    const QString folder = projectFolder(profile);
    return QFileInfo(folder).isDir() ? folder : profile.outputFolder;
}
