#pragma once

#include <QList>
#include <QString>

#include "workflow/WorkflowCandidate.h"
#include "workflow/WorkflowStage.h"
#include "workflow/WorkflowType.h"

// The result of analysing one API-format workflow; a plain value copied freely.
class WorkflowInfo
{
public:
    bool ok = false;
    QString error; // translated reason when ok is false
    qint32 type = WorkflowType::Undetermined;
    QList<WorkflowStage> stages; // image stage before video stage
    qint32 nodeCount = 0;
    bool manual = false; // prompt fields come from the override chosen by hand
    QList<WorkflowCandidate> candidates;

    QString typeName() const;
    QString summary() const;
    QString details() const;
};
