#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include "workflow/WorkflowTarget.h"

// Reads and writes the target lists of the hand-chosen prompt override:
// [{"node": "6", "input": "text"}, ...].
class PromptOverride
{
public:
    static QJsonArray targetsToJson(const QList<WorkflowTarget> &targets);
    // Targets whose node the graph no longer has are dropped; the class comes from the graph.
    static QList<WorkflowTarget> targetsFromJson(const QJsonObject &graph, const QJsonValue &value);

private:
    PromptOverride() = delete;
};
