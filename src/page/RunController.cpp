#include "page/RunController.h"

#include "comfy/Connections.h"
#include "comfy/RunGroup.h"
#include "page/PageContext.h"
#include "page/ProfilePage.h"

RunController::RunController(PageContext &context, QObject *parent)
    : QObject(parent)
    , m_ctx(context)
{
    m_group = new RunGroup(this);
    m_group->owner = m_ctx.profileId;
    connect(m_group, &RunGroup::log, this, &RunController::log);
    connect(m_group, &RunGroup::pcLost, this, &RunController::onPcLost);
    connect(m_group, &RunGroup::stateChanged, this, &RunController::onStateChanged);
    connect(m_group, &RunGroup::counts, this, &RunController::onCounts);
    connect(m_group, &RunGroup::sceneOnPc, this, &RunController::onSceneOnPc);
    connect(m_group, &RunGroup::sceneStarted, this, &RunController::onSceneStarted);
    connect(m_group, &RunGroup::sceneReleased, this, &RunController::onSceneReleased);
    connect(m_group, &RunGroup::sceneFinished, this, &RunController::onSceneFinished);
    connect(m_group, &RunGroup::needDecision, this, &RunController::onNeedDecision);
    connect(m_group, &RunGroup::finished, this, &RunController::onFinished);
}

RunController::~RunController() = default;

ComfyRunner::State RunController::runState() const
{
    return m_group ? m_group->state : ComfyRunner::Idle;
}

QList<ComfyConnection> RunController::chosenConnections() const
{
    // Nothing is chosen yet: no run starts without its PCs.
    return {};
}

void RunController::startRun(bool retryFailed)
{
    // The start road: checks, questions, the plan and the results decision.
    Q_UNUSED(retryFailed);
}

void RunController::pauseOrContinue() { }

void RunController::continueClicked() { }

void RunController::stopRun() { }

void RunController::resetRun() { }

void RunController::queueCheck() { }

void RunController::cancelQueue() { }

void RunController::beginRun(const RunPlan &plan, const QList<ComfyConnection> &connections, const QStringList &ids)
{
    Q_UNUSED(plan);
    Q_UNUSED(connections);
    Q_UNUSED(ids);
}

void RunController::retryFailedClicked()
{
    if (runState() == ComfyRunner::Idle && !m_ctx.memory.failedNames().isEmpty())
        startRun(true);
}

void RunController::comfyDisconnected()
{
    if (runState() == ComfyRunner::Idle)
        return;
    Q_EMIT log(ProfilePage::tr("ComfyUI was disconnected: the run is stopped. Connect again and press Continue."));
    m_group->stop();
}

void RunController::releaseAll()
{
    Connections::release(m_ctx.profileId);
    Connections::dequeue(m_ctx.profileId);
}

void RunController::onPcLost(const QString &name)
{
    Q_UNUSED(name);
}

void RunController::onStateChanged()
{
    Q_EMIT runUiChanged();
}

void RunController::onCounts(int done, int failed, int total)
{
    m_ctx.progress.done = done;
    m_ctx.progress.failed = failed;
    m_ctx.progress.total = total;
    Q_EMIT progressChanged();
    if (runState() == ComfyRunner::Idle)
        Q_EMIT runUiChanged();
}

void RunController::onSceneOnPc(int index, const QString &pcName)
{
    Q_UNUSED(index);
    Q_UNUSED(pcName);
}

void RunController::onSceneStarted(int index, const QString &name)
{
    Q_UNUSED(index);
    Q_UNUSED(name);
}

void RunController::onSceneReleased(int index)
{
    Q_UNUSED(index);
}

void RunController::onSceneFinished(int index, bool ok, const QString &message)
{
    Q_UNUSED(index);
    Q_UNUSED(ok);
    Q_UNUSED(message);
}

void RunController::onNeedDecision(const QString &text)
{
    Q_UNUSED(text);
}

void RunController::onFinished(const QString &summary, bool stopped, bool anyFailed)
{
    Q_UNUSED(summary);
    Q_UNUSED(stopped);
    Q_UNUSED(anyFailed);
}
