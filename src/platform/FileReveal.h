#pragma once

#include <QString>
#include <QUrl>

// Shows a file selected in the desktop's file manager; where that is not possible the folder
// holding it is opened instead. Returns at once; the outcome is not reported.
class FileReveal
{
public:
    static void showInFolder(const QString &path);

    // The folder that the fallback opens for `path`.
    static QUrl folderUrl(const QString &path);

private:
    FileReveal() = delete;
};
