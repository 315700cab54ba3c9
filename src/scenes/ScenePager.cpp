/*
 * Pure page arithmetic on a start index and a scene count, plus the lookup that turns a typed
 * number into an index.
 */
#include "scenes/ScenePager.h"

#include <QRegularExpression>

#include <algorithm>

int ScenePager::clampStart(int start, int count)
{
    // With 31 scenes a start of 45 becomes (30 / 15) * 15 = 30; with none it becomes 0.
    if (start >= count)
        start = std::max(0, ((count - 1) / kPageSize) * kPageSize);
    start = std::max(0, start);
    return start - start % kPageSize;
}

int ScenePager::step(int start, int count, int delta)
{
    const int target = start + delta * kPageSize;
    if (target < 0 || target >= count)
        return -1;
    return target - target % kPageSize;
}

QString ScenePager::text(int start, int count)
{
    return tr("Scenes %1 to %2 of %3  (page %4 of %5)")
        .arg(start + 1)
        .arg(std::min(count, start + kPageSize))
        .arg(count)
        .arg(start / kPageSize + 1)
        .arg((count + kPageSize - 1) / kPageSize);
}

int ScenePager::jumpTarget(const QList<Scene> &scenes, int number)
{
    if (number <= 0 || scenes.isEmpty())
        return -1;
    static const QRegularExpression trailingNumber(QStringLiteral("(\\d+)\\D*$"));
    for (int i = 0; i < scenes.size(); ++i) {
        const QRegularExpressionMatch m = trailingNumber.match(scenes.at(i).name);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        // Digits too long for 64 bits leave ok false, so that name is passed over.
        const qlonglong value = m.captured(1).toLongLong(&ok);
        if (ok && value == number)
            return i;
    }
    // No name matched: number 20 among 12 scenes gives index 11, the last.
    return std::min(int(scenes.size()), number) - 1;
}
