#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The compatibility check of a run group: what a ComfyUI's "/object_info" answer lacks for a
// workflow, and how that is told.
class RunGroupProbe
{
public:
    // "model X" items in the order found, then "node Y" items; each item once.
    static QStringList missingOn(const QJsonObject &graph, const QJsonObject &objectInfo);
    // "NAME is missing: a, b, ..." with at most six items and "and N more" for the rest.
    static QString missingMessage(const QString &name, const QStringList &missing);

private:
    RunGroupProbe() = delete;
};
