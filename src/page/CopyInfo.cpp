/*
 * Turns one workflow analysis into translated text lines; a failed analysis gives just the
 * workflow line and its error.
 */
#include "page/CopyInfo.h"

#include <QFileInfo>

bool CopyInfo::nothingToCopy(const WorkflowInfo &info)
{
    return !info.ok && info.error.isEmpty() && info.stages.isEmpty();
}

QStringList CopyInfo::lines(const Profile &profile, bool found, const WorkflowInfo &info, const QString &version)
{
    QString workflow;
    // The profile's named workflow wins over its file, which is shown without the path:
    // "flows/a.json" gives "a.json". A missing profile leaves the name empty.
    if (found)
        workflow = profile.comfyWorkflow.isEmpty() ? QFileInfo(profile.workflowFile).fileName() : profile.comfyWorkflow;
    QStringList out{tr("Workflow: %1").arg(workflow), info.ok ? info.summary() : info.error};
    if (!info.ok)
        return out;
    // The empty string makes a blank line before the details.
    out << QString() << info.details();
    QStringList pictures;
    for (const WorkflowStage &stage : info.stages) {
        for (const WorkflowTarget &target : stage.images)
            pictures << tr("%1 (node %2)").arg(target.classType, target.node);
    }
    if (!pictures.isEmpty())
        out << tr("Picture inputs: %1").arg(pictures.join(QStringLiteral(", ")));
    out << tr("Nodes in workflow: %1").arg(info.nodeCount) << tr("App version: %1").arg(version);
    return out;
}
