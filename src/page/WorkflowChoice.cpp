#include "page/WorkflowChoice.h"

#include "page/PageContext.h"
#include "page/ProjectCard.h"
#include "workflow/ComfyWorkflowSource.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QFile>
#include <QJsonDocument>
#include <QLabel>

WorkflowChoice::WorkflowChoice(PageContext &context, ProjectCard *card, SceneHost *scenes, QObject *parent)
    : QObject(parent)
    , m_ctx(context)
    , m_card(card)
    , m_scenes(scenes)
{
    m_source = new ComfyWorkflowSource(this);
    connect(m_source, &ComfyWorkflowSource::savedListed, this, &WorkflowChoice::onSavedListed);
    connect(m_source, &ComfyWorkflowSource::notice, this, &WorkflowChoice::log);
    connect(m_source, &ComfyWorkflowSource::graphReady, this, &WorkflowChoice::onGraphReady);
}

WorkflowInfo WorkflowChoice::currentInfo() const
{
    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    if (!found)
        return WorkflowInfo();
    if (!profile.comfyWorkflow.isEmpty()) {
        if (profile.workflowGraph.isEmpty())
            return WorkflowInfo();
        return WorkflowAnalyzer::analyze(profile.workflowGraph, profile.promptOverride, profile.nodeInfo);
    }
    if (!profile.workflowFile.isEmpty())
        return WorkflowAnalyzer::analyzeFile(profile.workflowFile, profile.promptOverride, profile.nodeInfo);
    return WorkflowInfo();
}

QJsonObject WorkflowChoice::currentGraph() const
{
    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    if (!found)
        return QJsonObject();
    if (!profile.comfyWorkflow.isEmpty())
        return profile.workflowGraph;
    if (profile.workflowFile.isEmpty())
        return QJsonObject();
    QFile file(profile.workflowFile);
    if (file.size() > WorkflowAnalyzer::kMaxFileBytes || !file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

void WorkflowChoice::reportInitial()
{
    bool found = false;
    const Profile profile = m_ctx.profile(&found);
    if (!found)
        return;
    if (!profile.comfyWorkflow.isEmpty()) {
        reportWorkflow();
        loadFromComfy();
    } else if (!profile.workflowFile.isEmpty()) {
        reportWorkflow();
    }
}

void WorkflowChoice::rebuildWorkflowCombo() { }

void WorkflowChoice::updateWorkflowButtons() { }

void WorkflowChoice::workflowIndexChanged(int index)
{
    Q_UNUSED(index);
}

void WorkflowChoice::chooseWorkflowFile() { }

void WorkflowChoice::refreshFromComfy() { }

void WorkflowChoice::refreshWorkflows() { }

void WorkflowChoice::fixDetection() { }

void WorkflowChoice::clearWorkflowStatus()
{
    m_card->widgets().workflowStatus->clear();
}

void WorkflowChoice::reportWorkflow() { }

void WorkflowChoice::ensureNodeInfo() { }

void WorkflowChoice::loadFromComfy() { }

void WorkflowChoice::onSavedListed(const QList<SavedWorkflow> &list, bool ok)
{
    Q_UNUSED(list);
    Q_UNUSED(ok);
}

void WorkflowChoice::onGraphReady(const QString &relPath, const QJsonObject &graph, GraphStatus status)
{
    Q_UNUSED(relPath);
    Q_UNUSED(graph);
    Q_UNUSED(status);
}
