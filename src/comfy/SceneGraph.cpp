/*
 * Builds the JSON graph for one scene from the workflow, leaving the source object unchanged. Save
 * nodes are added first, then prompt texts and picture names are written through setInput, and
 * finally numeric seeds are redrawn.
 */
#include "comfy/SceneGraph.h"

#include "model/SceneTools.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QJsonValue>
#include <QRandomGenerator64>

namespace {

// QJsonObject hands out copies, so the changed inputs go back into the node and the node into the
// graph. An unknown node is skipped rather than created; an unknown input is added.
void setInput(QJsonObject *graph, const QString &node, const QString &input, const QJsonValue &value)
{
    const auto it = graph->constFind(node);
    if (it == graph->constEnd())
        return;
    QJsonObject object = it.value().toObject();
    QJsonObject inputs = object.value(QLatin1String("inputs")).toObject();
    inputs.insert(input, value);
    object.insert(QLatin1String("inputs"), inputs);
    graph->insert(node, object);
}

} // namespace

QJsonObject SceneGraph::prepare(const QJsonObject &source, const WorkflowInfo &info,
                                const QList<PromptSlot> &promptSlots, const Scene &scene,
                                const QList<QString> &pictureNames)
{
    QJsonObject graph = WorkflowAnalyzer::withVideoSave(source);

    for (const PromptSlot &slot : promptSlots) {
        const QString text = scene.prompts.value(slot.key);
        // An empty negative keeps the workflow's own negative text.
        if (slot.negative && text.trimmed().isEmpty())
            continue;
        for (const WorkflowTarget &target : slot.targets)
            setInput(&graph, target.node, target.input, text);
    }

    if (!pictureNames.isEmpty()) {
        const QList<WorkflowTarget> targets = SceneTools::imageTargets(info);
        for (int i = 0; i < targets.size(); ++i) {
            // The last picture fills the remaining targets: two names and four targets give 0, 1,
            // 1, 1. Surplus names are unused.
            const QString &name = pictureNames.at(qMin(i, int(pictureNames.size()) - 1));
            setInput(&graph, targets.at(i).node, targets.at(i).input, name);
        }
    }

    static const QString seedKeys[] = {QStringLiteral("seed"), QStringLiteral("noise_seed")};
    const QStringList nodes = graph.keys();
    for (const QString &node : nodes) {
        QJsonObject object = graph.value(node).toObject();
        QJsonObject inputs = object.value(QLatin1String("inputs")).toObject();
        bool changed = false;
        for (const QString &key : seedKeys) {
            // Only numbers are replaced. A seed wired to another node is an array and must keep
            // its link.
            if (!inputs.value(key).isDouble())
                continue;
            const quint64 seed = QRandomGenerator64::global()->generate() & kSeedMask;
            inputs.insert(key, QJsonValue(qint64(seed)));
            changed = true;
        }
        if (changed) {
            object.insert(QLatin1String("inputs"), inputs);
            graph.insert(node, object);
        }
    }
    return graph;
}
