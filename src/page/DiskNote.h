#pragma once

#include "page/RunProgress.h"

#include <QColor>
#include <QCoreApplication>
#include <QString>

// The note on disk space under the Progress card: how much the scenes still open will take,
// judged from the bytes of this page's results so far, against what the results folder's
// drive has free; a general reminder while there is nothing to judge from.
class DiskNote
{
    Q_DECLARE_TR_FUNCTIONS(ProfilePage)

public:
    struct Note
    {
        QString text; // empty: no note
        QString colour;
        QString style() const;
    };
    // `projectFolder` stands in while the run has no folder of its own; `bad` is the look's
    // colour for a warning. Free space comes from ComfyRunner::freeSpace.
    static Note note(const RunProgress &p, const QString &projectFolder, const QColor &bad);

    // The folder itself while it exists, else its nearest existing parent; empty when the walk
    // reaches no folder (a drive that is not attached).
    static QString existingFolder(const QString &folder);

private:
    DiskNote() = delete;
};
