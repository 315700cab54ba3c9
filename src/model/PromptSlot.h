#pragma once

#include <QList>
#include <QString>

#include "workflow/WorkflowTarget.h"

// One prompt field that every scene of a profile fills; derived from the analysis, never saved.
class PromptSlot
{
public:
    QString key;   // key of the slot's text in Scene::prompts
    QString label; // translated label
    qint32 stage = 0; // 0 image stage, 1 video stage
    bool negative = false;
    QList<WorkflowTarget> targets;
};
