/*
 * Estimates the disk space a run still needs and words it as a note. The average size of the
 * results so far is multiplied by the number of open scenes and set against the free space of the
 * nearest folder that exists. The outcome is a warning, the plain figures, or a reminder when
 * either number is unknown.
 */
#include "page/DiskNote.h"

#include "comfy/ComfyRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

const char *const kInfoColour = "#58a6ff";

QString size(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

QString DiskNote::Note::style() const
{
    return QStringLiteral("color:%1;font-size:13px;").arg(colour.isEmpty() ? QLatin1String(kInfoColour) : colour);
}

QString DiskNote::existingFolder(const QString &start)
{
    QString folder = start;
    // A run folder that is not created yet still lies on a known drive: "/data/out/run1" with only
    // "/data" present ends at "/data". A root is its own parent, which ends the walk.
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return QString();
        folder = parent;
    }
    return folder;
}

DiskNote::Note DiskNote::note(const RunProgress &p, const QString &projectFolder, const QColor &bad)
{
    Note n;
    n.colour = QLatin1String(kInfoColour);
    // Failed scenes count as open too, so the estimate includes making them again.
    const qint64 open = qint64(p.remaining()) + p.failed;
    if (p.total < 1 || open < 1)
        return n;
    const QString folder = existingFolder(p.runFolder.isEmpty() ? projectFolder : p.runFolder);
    const qint64 free = folder.isEmpty() ? -1 : ComfyRunner::freeSpace(folder);
    // With 300 MB from 3 scenes and 5 open, this gives 500 MB. Zero means there is no estimate
    // yet, as -1 means unknown free space.
    const qint64 need = p.scenesWithFiles >= 1 ? p.resultBytes / p.scenesWithFiles * open : 0;
    if (need >= 1 && free >= 0) {
        if (free < need) {
            n.text = tr("Not enough space: about %1 are still needed, only %2 are free. Free some space now.")
                         .arg(size(need), size(free));
            n.colour = bad.name();
        } else {
            n.text = tr("Space still needed: about %1 · free: %2").arg(size(need), size(free));
        }
        return n;
    }
    n.text = tr("Make sure there is enough free space on the drive of the results folder.");
    return n;
}
