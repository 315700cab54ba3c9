/*
 * Converts prompt targets to a JSON array of node and input pairs and back, checking each node id
 * against the graph on the way in.
 */
#include "workflow/PromptOverride.h"

#include "workflow/GraphVocabulary.h"

QJsonArray PromptOverride::targetsToJson(const QList<WorkflowTarget> &targets)
{
    QJsonArray out;
    for (const WorkflowTarget &t : targets)
        out.append(QJsonObject{{QStringLiteral("node"), t.node}, {QStringLiteral("input"), t.input}});
    return out;
}

QList<WorkflowTarget> PromptOverride::targetsFromJson(const QJsonObject &graph, const QJsonValue &value)
{
    QList<WorkflowTarget> out;
    // A value that is not an array gives an empty one here, so the result is an empty list.
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        const QJsonObject o = element.toObject();
        const QString node = o.value(QLatin1String("node")).toString();
        const QString input = o.value(QLatin1String("input")).toString();
        if (graph.contains(node))
            out.append(WorkflowTarget{node, input, GraphVocabulary::classOf(graph, node)});
    }
    return out;
}
