#pragma once

#include "workflow/GraphStatus.h"
#include "workflow/SavedWorkflow.h"
#include "workflow/WorkflowInfo.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class ComfyWorkflowSource;
class PageContext;
class ProjectCard;
class SceneHost;

// The profile's workflow: the choice in the project card (a workflow saved in ComfyUI or a file),
// reading it, its status line, the node definitions a file needs, and the remap of its prompt
// nodes. Every other part of the page reads the workflow through currentInfo and currentGraph.
class WorkflowChoice : public QObject
{
    Q_OBJECT

public:
    WorkflowChoice(PageContext &context, ProjectCard *card, SceneHost *scenes, QObject *parent);

    ComfyWorkflowSource *source() const { return m_source; }

    // The analysis of the profile's workflow, afresh on every call; `ok` false without one, and
    // without an error text while a ComfyUI workflow's graph has not arrived yet.
    WorkflowInfo currentInfo() const;
    // The API graph a run sends; empty when there is none.
    QJsonObject currentGraph() const;

    // The first report when the page is built: a ComfyUI workflow is reported and fetched, a
    // file workflow reported, nothing else.
    void reportInitial();

    void rebuildWorkflowCombo();
    void updateWorkflowButtons();
    void workflowIndexChanged(int index);
    void chooseWorkflowFile();
    void refreshFromComfy();
    void refreshWorkflows();
    void fixDetection();
    void clearWorkflowStatus();
    void reportWorkflow();
    void ensureNodeInfo();
    void loadFromComfy();

Q_SIGNALS:
    void log(const QString &text);
    // The workflow's prompt fields or picture inputs may have changed: a new scene panel.
    void scenePanelRebuildWanted();

private:
    void onSavedListed(const QList<SavedWorkflow> &list, bool ok);
    void onGraphReady(const QString &relPath, const QJsonObject &graph, GraphStatus status);

    PageContext &m_ctx;
    ProjectCard *m_card;
    SceneHost *m_scenes;
    ComfyWorkflowSource *m_source = nullptr;
    QList<SavedWorkflow> m_savedWorkflows;
    bool m_refreshing = false;
    bool m_nodeInfoPending = false;
    // Counts the reports, so that one started inside another is not overwritten by the outer one.
    quint64 m_reportSerial = 0;
};
