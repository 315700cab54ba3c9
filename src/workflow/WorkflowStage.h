#pragma once

#include <QList>

#include "workflow/WorkflowTarget.h"

// The image or the video part of an analysed workflow.
class WorkflowStage
{
public:
    bool video = false;
    QList<WorkflowTarget> positive; // in prompt order
    QList<WorkflowTarget> negative;
    QList<QList<WorkflowTarget>> positiveGroups; // per sampler, merged; empty when chosen by hand
    QList<QList<WorkflowTarget>> negativeGroups;
    QList<WorkflowTarget> images;
    bool usesImageStage = false; // the video starts from the picture of the image stage
};
