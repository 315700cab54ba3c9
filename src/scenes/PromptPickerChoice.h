#pragma once

#include "workflow/WorkflowCandidate.h"
#include "workflow/WorkflowInfo.h"
#include "workflow/WorkflowTarget.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// What the prompt picker offers and gives back, without widgets. Every tick list has one row per
// candidate of the workflow, in candidate order; a row is ticked when the stage uses it.
class PromptPickerChoice
{
public:
    // The ticks of one stage: whether candidate i is a prompt (positive) or a negative prompt.
    class StageTicks
    {
    public:
        bool video = false;
        QList<bool> positive;
        QList<bool> negative;
    };

    // "\"preview\"  —  label", or the translated "(empty text)  —  label" for an input without text.
    static QString rowText(const WorkflowCandidate &candidate);

    // One tick per candidate: whether `targets` holds it (the same node and input).
    static QList<bool> ticksFor(const WorkflowInfo &info, const QList<WorkflowTarget> &targets);
    // The ticks of every stage of the analysis, as it currently chooses its prompts.
    static QList<StageTicks> initialTicks(const WorkflowInfo &info);

    // The ticked candidates as targets, in candidate order; ticks beyond the candidates count for
    // nothing.
    static QList<WorkflowTarget> tickedTargets(const WorkflowInfo &info, const QList<bool> &ticks);
    // The prompt override object: per stage kind, "positive" and "negative" with exactly the ticked
    // candidates, empty arrays included; no stages give an empty object.
    static QJsonObject overrideFor(const WorkflowInfo &info, const QList<StageTicks> &stages);

private:
    PromptPickerChoice() = delete;
};
