#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "workflow/WorkflowStage.h"

// Divides the graph upstream of a set of output nodes into one stage and finds its prompt
// inputs, per-sampler groups and picture inputs.
class StageAnalyzer
{
public:
    // The linked inputs of a node that carry positive and negative conditioning, by name.
    struct CondInputs
    {
        QStringList positive;
        QStringList negative;
    };

    // graph holds only entries with "class_type". Appends "class id" of every sampler of the
    // stage to samplerNames; sets videoError once the stage loads a video.
    static WorkflowStage analyzeStage(const QJsonObject &graph, const QStringList &outputs, bool video,
                                      QStringList &samplerNames, QString &videoError);
    static CondInputs conditioningInputs(const QJsonObject &graph, const QString &nodeId);

private:
    StageAnalyzer() = delete;
};
