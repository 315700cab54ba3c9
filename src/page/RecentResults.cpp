/*
 * Orders result records, words a tile's caption and filters its files, keeping no state between
 * calls.
 */
#include "page/RecentResults.h"

#include "page/IdleCounts.h"
#include "page/ProgressFormat.h"

#include <QFileInfo>

#include <algorithm>

QList<RecentScene> RecentResults::newestFirst(QList<RecentScene> scenes)
{
    std::stable_sort(scenes.begin(), scenes.end(), [](const RecentScene &a, const RecentScene &b) {
        if (a.when.isValid() != b.when.isValid())
            return a.when.isValid();
        // Two invalid times compare as equal, so the stable sort leaves them in their incoming
        // order.
        return a.when.isValid() && a.when > b.when;
    });
    return scenes;
}

QString RecentResults::statusText(const RecentScene &scene)
{
    if (!scene.ok)
        return tr("Failed");
    // A duration below 1 ms counts as not measured and falls through to the date.
    if (scene.ms >= 1)
        return tr("Done · %1").arg(ProgressFormat::formatTime(scene.ms));
    if (scene.when.isValid())
        return tr("Done · %1").arg(scene.when.toString(QStringLiteral("dd.MM. HH:mm")));
    return tr("Done");
}

QStringList RecentResults::viewable(const QStringList &files, bool canPlayVideo)
{
    QStringList out;
    for (const QString &file : files) {
        if (QFileInfo(file).isFile() && (canPlayVideo || !IdleCounts::isVideoFile(file)))
            out << file;
    }
    return out;
}
