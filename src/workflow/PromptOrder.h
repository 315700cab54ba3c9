#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "workflow/WorkflowTarget.h"

// Puts prompt targets into generation order (the prompt of the first sampling pass first) and
// merges per-sampler groups into disjoint groups in that order.
class PromptOrder
{
public:
    // Who takes each node's outputs, and whether the links form a cycle: the same for every
    // list of one graph, so an analysis works it out once.
    struct Links
    {
        QHash<QString, QStringList> consumers;
        bool acyclic = true;
    };
    static Links linksOf(const QJsonObject &graph);

    static void orderByGeneration(const QJsonObject &graph, QList<WorkflowTarget> &targets);
    static void orderByGeneration(const QJsonObject &graph, QList<WorkflowTarget> &targets, const Links &links);
    static QList<QList<WorkflowTarget>> mergeGroups(const QList<QList<WorkflowTarget>> &groups,
                                                    const QList<WorkflowTarget> &ordered);

private:
    PromptOrder() = delete;
};
