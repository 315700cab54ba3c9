/*
 * Converts between the target lists of a workflow analysis and rows of ticks, in both directions,
 * and stores nothing itself. A tick is tied to its candidate by position alone, so the ticks must
 * be turned back with the same candidates in the same order they were made from.
 */
#include "scenes/PromptPickerChoice.h"

#include "workflow/WorkflowAnalyzer.h"

#include <QCoreApplication>

QString PromptPickerChoice::rowText(const WorkflowCandidate &candidate)
{
    // The class has no tr() of its own, so the text is looked up under the dialog's translation
    // context.
    if (candidate.preview.isEmpty())
        return QCoreApplication::translate("PromptPickerDialog", "(empty text)  —  %1").arg(candidate.label);
    return QLatin1Char('"') + candidate.preview + QStringLiteral("\"  —  ") + candidate.label;
}

QList<bool> PromptPickerChoice::ticksFor(const WorkflowInfo &info, const QList<WorkflowTarget> &targets)
{
    QList<bool> ticks;
    ticks.reserve(info.candidates.size());
    for (const WorkflowCandidate &candidate : info.candidates) {
        WorkflowTarget target;
        target.node = candidate.node;
        target.input = candidate.input;
        ticks.append(targets.contains(target));
    }
    return ticks;
}

QList<PromptPickerChoice::StageTicks> PromptPickerChoice::initialTicks(const WorkflowInfo &info)
{
    QList<StageTicks> stages;
    for (const WorkflowStage &stage : info.stages) {
        StageTicks ticks;
        ticks.video = stage.video;
        ticks.positive = ticksFor(info, stage.positive);
        ticks.negative = ticksFor(info, stage.negative);
        stages.append(ticks);
    }
    return stages;
}

QList<WorkflowTarget> PromptPickerChoice::tickedTargets(const WorkflowInfo &info, const QList<bool> &ticks)
{
    QList<WorkflowTarget> targets;
    // Missing ticks count as unticked: with three candidates and the ticks {true, false}, the
    // result holds candidate 0 alone.
    const qsizetype rows = qMin(ticks.size(), info.candidates.size());
    for (qsizetype i = 0; i < rows; ++i) {
        if (!ticks.at(i))
            continue;
        const WorkflowCandidate &candidate = info.candidates.at(i);
        WorkflowTarget target;
        target.node = candidate.node;
        target.input = candidate.input;
        target.classType = candidate.classType;
        targets.append(target);
    }
    return targets;
}

QJsonObject PromptPickerChoice::overrideFor(const WorkflowInfo &info, const QList<StageTicks> &stages)
{
    QList<WorkflowStage> chosen;
    // A stage without a single tick is added too, with empty lists, so `chosen` keeps the number
    // and order of `stages`.
    for (const StageTicks &ticks : stages) {
        WorkflowStage stage;
        stage.video = ticks.video;
        stage.positive = tickedTargets(info, ticks.positive);
        stage.negative = tickedTargets(info, ticks.negative);
        chosen.append(stage);
    }
    return WorkflowAnalyzer::overrideToJson(chosen);
}
