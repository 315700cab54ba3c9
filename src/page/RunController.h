#pragma once

#include "comfy/ComfyConnection.h"
#include "comfy/ComfyRunner.h"
#include "comfy/RunPlan.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class FolderChoice;
class PageContext;
class Profile;
class QTimer;
class RunGroup;
class SceneHost;
class ScheduleController;
class WorkflowChoice;

// A page's side of its runs: the only caller of its RunGroup and of the connection leases and the
// wait list. It starts runs (with the questions on the way), waits for busy PCs, pauses,
// continues, stops and resets, and follows every signal of the group, keeping the run's counts
// and memory in the page context. It shows nothing itself: it asks through the page's decisions
// and tells the progress display through its signals.
class RunController : public QObject
{
    Q_OBJECT

public:
    // The page's parts this one uses, set once they all exist.
    struct Links
    {
        SceneHost *scenes = nullptr;            // committed before a start
        WorkflowChoice *workflow = nullptr;     // currentInfo and currentGraph of a start
        FolderChoice *folders = nullptr;        // project folder, results folder, project name
        ScheduleController *schedule = nullptr; // a manual start drops a pending schedule
    };

    // Makes the run group (its owner the profile id) and connects its signals.
    RunController(PageContext &context, QObject *parent);
    ~RunController() override;

    void setLinks(const Links &links) { m_links = links; }

    RunGroup *group() const { return m_group; }
    ComfyRunner::State runState() const;
    bool isQueued() const { return m_queued; }
    // Names of the busy PCs the page waits for, joined with ", ".
    const QString &waitingFor() const { return m_waitingFor; }

    // The connections this profile runs on.
    QList<ComfyConnection> chosenConnections() const;

    // The start road: checks, questions, plan, results decision; then the run or the wait.
    void startRun(bool retryFailed);
    void pauseOrContinue();
    void continueClicked();
    void stopRun();
    void resetRun();
    void queueCheck();
    void cancelQueue();
    void beginRun(const RunPlan &plan, const QList<ComfyConnection> &connections, const QStringList &ids);

    // The Failed box: makes the failed scenes again while nothing runs.
    void retryFailedClicked();
    // The user disconnected this PC's ComfyUI: a run stops.
    void comfyDisconnected();
    // Gives back every lease of the profile and leaves the wait list; the page calls it when it goes.
    void releaseAll();

    // The run group's `helpAllowed` as the profile's choice changes, also while a run goes.
    void setHelpAllowed(bool on);

Q_SIGNALS:
    void log(const QString &text);
    void notifyRequested(const QString &title, const QString &text, bool urgent);
    // What the progress display refreshes.
    void runUiChanged();
    void progressChanged();
    void statBoxesChanged();
    void recentChanged();
    void idleCountsWanted();
    // A finished scene wrote files into the results folder.
    void resultsArrived();
    // "Fix it" on incomplete scenes.
    void sceneManagerWanted();

private:
    // Handlers of the run group's signals.
    void onPcLost(const QString &name);
    void onStateChanged();
    void onCounts(int done, int failed, int total);
    void onSceneOnPc(int index, const QString &pcName);
    void onSceneStarted(int index, const QString &name);
    void onSceneReleased(int index);
    void onSceneFinished(int index, bool ok, const QString &message);
    void onNeedDecision(const QString &text);
    void onFinished(const QString &summary, bool stopped, bool anyFailed);

    // The start road after the profile was read.
    void startWith(const Profile &profile, const QList<ComfyConnection> &connections, bool retryFailed);
    void waitFor(const QStringList &busy, const RunPlan &plan, const QList<ComfyConnection> &connections,
                 const QStringList &ids);
    void endOfRunNotice(bool withErrors);
    // Logs once that the run memory or the profile could not be stored, until a write succeeds.
    void memoryWritten(bool ok);
    void profileWritten();
    QString projectLabel() const;
    QString resultsFolder() const;

    PageContext &m_ctx;
    Links m_links;
    RunGroup *m_group = nullptr;

    // The run that waits for busy PCs.
    bool m_queued = false;
    RunPlan m_pendingPlan;
    QList<ComfyConnection> m_pendingConns;
    QStringList m_pendingIds;
    QString m_waitingFor;
    QTimer *m_queueTimer = nullptr;

    // The scene names of the running plan by row, for the files of a row never reported started.
    QStringList m_runNames;
    bool m_memoryWriteFailed = false;
};
