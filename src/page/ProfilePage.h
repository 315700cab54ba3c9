#pragma once

#include "comfy/ComfyRunner.h"
#include "page/PageContext.h"
#include "page/ProgressDisplay.h"
#include "page/RunProgress.h"
#include "workflow/WorkflowInfo.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ActivityLog;
class FolderChoice;
class MediaColumn;
class PageCard;
class PageDecisions;
class ProfileStore;
class ProgressCard;
class ProjectCard;
class QTimer;
class RunController;
class RunGroup;
class RunOnChoice;
class SceneHost;
class ScenePanel;
class ScheduleController;
class WorkflowChoice;

// The working page of one profile: its workflow, folders, scenes and PCs, and the one place from
// which its runs are started, watched and controlled. The page wires its sections (the project,
// scenes, progress and log cards, the media column) to the objects that decide (the workflow
// choice, the folders, the run controller, the schedule, the progress display); it holds no
// pointer to its profile and reads a copy from the store whenever it needs one.
class ProfilePage : public QWidget
{
    Q_OBJECT

public:
    using RunningScene = ::RunningScene;
    using RecentScene = ::RecentScene;
    using PcRowW = ProgressDisplay::PcRow;

    // `decisions` answers the page's questions; null: the application's boxes. Not owned.
    ProfilePage(ProfileStore *store, const QString &profileId, QWidget *parent, PageDecisions *decisions = nullptr);
    ~ProfilePage() override;

    const QString &profileId() const { return m_ctx.profileId; }

    // What the main window reads every 400 ms; no side effects.
    RunGroup *group() const;
    ComfyRunner::State runState() const;
    bool isQueued() const;
    int doneCount() const { return m_ctx.progress.done; }
    int failedCount() const { return m_ctx.progress.failed; }
    int totalCount() const { return m_ctx.progress.total; }
    QString etaText() const;
    // Whether this PC's ComfyUI link is connected; until one is installed it counts as connected.
    void setComfyCheck(std::function<bool()> check);

    QString defaultProjectFolder() const;
    QString projectFolder() const;
    QString mediaFolder() const;
    void adoptResultsFolder(const QString &folder);
    WorkflowInfo currentInfo() const;
    QJsonObject currentGraph() const;

    // What the parts share: store, id, decisions, the run's memory and counts.
    PageContext &context() { return m_ctx; }
    const PageContext &context() const { return m_ctx; }

    // The sections and objects of the page.
    ProjectCard *projectCard() const { return m_projectCard; }
    SceneHost *sceneHost() const { return m_scenes; }
    ScenePanel *scenePanel() const;
    ProgressCard *progressCard() const { return m_progressCard; }
    ActivityLog *activityLog() const { return m_log; }
    MediaColumn *mediaColumn() const { return m_media; }
    RunController *runController() const { return m_run; }
    WorkflowChoice *workflowChoice() const { return m_workflow; }
    ScheduleController *schedule() const { return m_schedule; }
    ProgressDisplay *progressDisplay() const { return m_display; }

Q_SIGNALS:
    void notifyRequested(const QString &title, const QString &text, bool urgent = false);

public Q_SLOTS:
    void log(const QString &text);
    void connectionsChanged();
    void refreshWorkflows();
    void saveNow();
    void clearProject();
    void comfyDisconnected();

    void chooseOutputFolder();
    void projectNameEdited();
    void chooseWorkflowFile();
    void reportWorkflow();
    void ensureNodeInfo();
    void refreshFromComfy();
    void fixDetection();
    void clearWorkflowStatus();
    void workflowIndexChanged(int index);

    void toggleMediaPanel();
    void rebuildScenePanel();
    void openSceneManager();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildTree();
    void makeObjects();
    void connectParts();
    void copyInfo();
    void refreshGlow();
    void showMediaFolder(bool rescan);
    QWidget *sceneToFreeze() const;
    bool runIdle() const;

    PageContext m_ctx;
    std::unique_ptr<PageDecisions> m_ownDecisions;

    ProjectCard *m_projectCard = nullptr;
    PageCard *m_scenesCard = nullptr;
    SceneHost *m_scenes = nullptr;
    ProgressCard *m_progressCard = nullptr;
    ActivityLog *m_log = nullptr;
    MediaColumn *m_media = nullptr;

    RunController *m_run = nullptr;
    WorkflowChoice *m_workflow = nullptr;
    FolderChoice *m_folders = nullptr;
    ScheduleController *m_schedule = nullptr;
    RunOnChoice *m_runOn = nullptr;
    ProgressDisplay *m_display = nullptr;
    QTimer *m_glowTimer = nullptr;

    bool m_rebuildOnShow = false;
    bool m_inStyleChange = false;
};
