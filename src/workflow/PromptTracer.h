#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "workflow/WorkflowTarget.h"

// Follows conditioning and text links back to the node inputs that hold the prompt texts.
// Both walks are iterative, so a chain of thousands of nodes cannot exhaust the stack, and
// their visited sets end every cycle.
class PromptTracer
{
public:
    // The inputs of a text encoder that hold its prompt texts.
    static QStringList promptFields(const QString &classType, const QJsonObject &inputs, bool negative);
    // The string inputs behind a text link; visited holds node ids.
    static QList<WorkflowTarget> resolveText(const QJsonObject &graph, const QJsonValue &value,
                                             QSet<QString> &visited);
    // The prompt inputs behind a conditioning link; visited holds "node#slot" keys.
    static QList<WorkflowTarget> resolveCond(const QJsonObject &graph, const QJsonValue &value,
                                             QSet<QString> &visited, bool negative);

private:
    PromptTracer() = delete;
};
