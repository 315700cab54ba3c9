// The run group's free PCs: helpers, take-over of a dropped PC's rest, rejoin and scene moves.
#include "comfy/RunGroup.h"

#include "comfy/Connections.h"
#include "comfy/RunGroupProbe.h"
#include "common/Clock.h"
#include "common/Timing.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>

namespace {
// The timeouts of the questions sent to a PC: a short one for "/system_stats", a longer one for
// "/object_info".
constexpr int kProbeTimeoutMs = 4000;
constexpr int kObjectInfoTimeoutMs = 30000;
constexpr int kTakeoverRetryMs = 5000;
// Longest time a moved scene is held for a PC that has yet to join. It is longer than the 30000 ms
// a helper's "/object_info" question may take, so the hold outlasts that question.
constexpr int kMoveHoldMs = 40000;
constexpr int kMoveFollowUpMs = 200;
constexpr qint64 kRejoinSpacingMs = 20000;
} // namespace

// Ended workers stay in the list until a rejoin removes them, so a matching id alone is not
// enough; the worker must also be running.
bool RunGroup::hasLiveWorker(const QString &connectionId) const
{
    for (const Worker &w : workers) {
        if (w.conn.id == connectionId && running(w))
            return true;
    }
    return false;
}

bool RunGroup::inLost(const QString &connectionId) const
{
    for (const ComfyConnection &c : lost) {
        if (c.id == connectionId)
            return true;
    }
    return false;
}

// A free PC is not excluded in this run, has no live worker here, is not among the dropped ones,
// is not leased by another owner and is not wanted by a waiting profile. Both the help check and
// the move check rely on this one test.
bool RunGroup::isFreeFor(const ComfyConnection &c) const
{
    return !excludedIds.contains(c.id) && !hasLiveWorker(c.id) && !inLost(c.id)
           && Connections::busy({c.id}, owner).isEmpty() && !Connections::wantedByWaiting(c.id);
}

// Finds the worker whose active scene is this row and already has a prompt id. The pointer leads
// into the workers list, so use it before anything adds or removes a worker.
const RunGroup::Worker *RunGroup::holderOf(int row) const
{
    if (row < 0)
        return nullptr;
    for (const Worker &w : workers) {
        const ComfyRunner *r = w.runner;
        if (r && r->sceneActive && r->currentRow == row && !r->promptId.isEmpty())
            return &w;
    }
    return nullptr;
}

// Tells whether a helper could join, without asking the PC. A PC counted here may still be turned
// down once its "/object_info" answer is read.
bool RunGroup::helperAvailable() const
{
    if (!helpAllowed || state != ComfyRunner::Running)
        return false;
    const QList<ComfyConnection> all = Connections::all();
    for (const ComfyConnection &c : all) {
        if (isFreeFor(c))
            return true;
    }
    return false;
}

// First gives wanted helpers back, then looks for a new helper. The giving back comes before the
// guards, so it also happens when help is switched off or the queue is empty.
void RunGroup::checkHelp()
{
    // The loop runs over a copy, so a change to the workers during its calls cannot disturb it.
    const QList<Worker> list = workers;
    for (const Worker &w : list) {
        if (!helperIds.contains(w.conn.id) || !running(w) || !Connections::wantedByWaiting(w.conn.id))
            continue;
        say(tr("%1 is wanted by a profile in line. It finishes its scene and goes back.").arg(w.conn.name));
        // Leaving helperIds keeps the next check from announcing and stopping the same helper
        // again.
        helperIds.removeAll(w.conn.id);
        releaseWhenDone << w.conn.id;
        w.runner->stopAfterScene();
    }

    // One question at a time, and none while a take-over looks for a PC itself or when no scene is
    // left to share.
    if (!helpAllowed || helpCheckBusy || state != ComfyRunner::Running || awaitingDecision || probing
        || takeoverActive || stopRequested || !queueHasMore())
        return;
    for (const Worker &w : std::as_const(workers)) {
        // A pause or a stop after the scene on one running worker keeps new helpers out of the
        // whole group.
        if (running(w) && (w.runner->pauseRequested || w.runner->stopAfterRequested))
            return;
    }
    const QList<ComfyConnection> all = Connections::all();
    for (const ComfyConnection &c : all) {
        if (!isFreeFor(c))
            continue;
        helpCheckBusy = true;
        const int gen = generation;
        QNetworkReply *reply = ask(c, QStringLiteral("/object_info"), kObjectInfoTimeoutMs);
        connect(reply, &QNetworkReply::finished, this, [this, reply, c, gen] { helpAnswered(reply, c, gen); });
        // Only the first free PC is asked. If it turns out unfit it lands in excludedIds, and a
        // later check reaches the next one.
        return;
    }
}

void RunGroup::helpAnswered(QNetworkReply *answer, const ComfyConnection &conn, int gen)
{
    answer->deleteLater();
    // Cleared before the early returns, or an outdated answer would block all later help checks.
    helpCheckBusy = false;
    if (gen != generation || state != ComfyRunner::Running || !queueHasMore())
        return;
    if (answer->error() != QNetworkReply::NoError) {
        excludedIds << conn.id;
        setMoving(false);
        return;
    }
    const QJsonObject info = QJsonDocument::fromJson(answer->readAll()).object();
    // An answer that holds no JSON object counts as nothing missing; compared as it is, it would
    // report every node of the workflow.
    const QStringList missing = info.isEmpty() ? QStringList() : RunGroupProbe::missingOn(plan.graph, info);
    if (!missing.isEmpty()) {
        excludedIds << conn.id;
        setMoving(false);
        say(tr("%1 is free but cannot help: it is missing %2.")
                .arg(conn.name, missing.mid(0, 3).join(QStringLiteral(", "))));
        return;
    }
    // The answer can take many seconds, and another profile may have leased the PC meanwhile. It
    // is not excluded, so it can be asked again later.
    if (!Connections::busy({conn.id}, owner).isEmpty()) {
        setMoving(false);
        return;
    }
    addHelper(conn);
}

// Leases the PC before its worker starts. createWorker must leave the new worker at the end of the
// list, because the last entry is the one started. The scene hold ends once the helper runs.
void RunGroup::addHelper(const ComfyConnection &conn)
{
    Connections::acquire({conn.id}, owner);
    helperIds << conn.id;
    say(tr("%1 is free and helps with the rest of the scenes.").arg(conn.name));
    createWorker(conn, true);
    startWorker(workers.last().runner, conn, false);
    setMoving(false);
}

// The dropped PC's onFail picks who may follow: "stop" nobody, "main" only the main PC, any other
// value every PC that is not lost. Leased PCs stay in the list, since they may become free; an
// empty list ends the run.
QList<ComfyConnection> RunGroup::takeoverCandidates(const ComfyConnection &from) const
{
    QList<ComfyConnection> out;
    if (from.onFail == QLatin1String("stop"))
        return out;
    const QList<ComfyConnection> all = Connections::all();
    for (const ComfyConnection &c : all) {
        if (c.id == from.id || inLost(c.id))
            continue;
        if (from.onFail == QLatin1String("main") && c.id != Connections::kMainId)
            continue;
        out << c;
    }
    return out;
}

// Needs at least one entry in lost, and takes the newest as the PC to replace.
void RunGroup::tryTakeover()
{
    if (takeoverActive)
        return;
    takeoverActive = true;
    takeoverFrom = lost.last();
    // Polls and answers of an earlier take-over carry the old number and are dropped from here on.
    ++takeoverGen;
    say(tr("%1 stopped. The next free PC that may take over makes the rest. Click Stop to cancel.")
            .arg(takeoverFrom.name));
    postPollTakeover(0);
}

// Even a delay of 0 goes through the event loop, so the caller finishes before the poll runs. The
// number is taken now and compared when the timer fires.
void RunGroup::postPollTakeover(int delayMs)
{
    const int gen = takeoverGen;
    QTimer::singleShot(delayMs == 0 ? 0 : Timing::ms(delayMs), Qt::CoarseTimer, this, [this, gen] {
        if (gen == takeoverGen)
            pollTakeover();
    });
}

// One round of the search: it ends the run when no scene or no candidate is left, asks the first
// candidate that is not leased, or waits when all are leased.
void RunGroup::pollTakeover()
{
    if (!takeoverActive)
        return;
    if (!queueHasMore()) {
        takeoverActive = false;
        endRun(false, QString());
        return;
    }
    const QList<ComfyConnection> candidates = takeoverCandidates(takeoverFrom);
    if (candidates.isEmpty()) {
        takeoverActive = false;
        endRun(true, tr("No other PC can take over."));
        return;
    }
    for (const ComfyConnection &c : candidates) {
        if (!Connections::busy({c.id}, owner).isEmpty())
            continue;
        const int gen = takeoverGen;
        QNetworkReply *reply = ask(c, QStringLiteral("/system_stats"), kProbeTimeoutMs);
        connect(reply, &QNetworkReply::finished, this, [this, reply, c, gen] { takeoverAnswered(reply, c, gen); });
        return;
    }
    postPollTakeover(kTakeoverRetryMs);
}

void RunGroup::takeoverAnswered(QNetworkReply *answer, const ComfyConnection &conn, int gen)
{
    answer->deleteLater();
    if (gen != takeoverGen || !takeoverActive)
        return;
    if (answer->error() != QNetworkReply::NoError) {
        // As a lost PC it is no candidate any more. With two silent candidates the first two
        // rounds drop one each, and the third finds none and ends the run.
        lost << conn;
        say(tr("%1 does not answer and cannot take over.").arg(conn.name));
        postPollTakeover(kTakeoverRetryMs);
        return;
    }
    // Another profile may have leased the PC while it was being asked: keep waiting for it.
    if (!Connections::busy({conn.id}, owner).isEmpty()) {
        postPollTakeover(kTakeoverRetryMs);
        return;
    }
    // Cleared before the workers start, so that a drop of the new PC can begin another take-over.
    takeoverActive = false;
    Connections::acquire({conn.id}, owner);
    say(tr("%1 takes over the rest of the scenes.").arg(conn.name));
    startWorkers({conn});
}

void RunGroup::retryPc(const QString &name)
{
    for (const ComfyConnection &c : std::as_const(lost)) {
        if (c.name == name) {
            const ComfyConnection copy = c;
            tryRejoin(copy, true);
            return;
        }
    }
}

// Asks a dropped PC whether it is back, but only while another reachable worker runs and scenes
// remain. The manual flag only decides whether the user is told of a failed try.
void RunGroup::tryRejoin(const ComfyConnection &conn, bool manual)
{
    if (rejoinBusy || stopRequested || state != ComfyRunner::Running)
        return;
    bool someoneWorks = false;
    for (const Worker &w : std::as_const(workers))
        someoneWorks = someoneWorks || (running(w) && reachable(w));
    if (someoneWorks && queueHasMore()) {
        rejoinBusy = true;
        const int gen = generation;
        QNetworkReply *reply = ask(conn, QStringLiteral("/system_stats"), kProbeTimeoutMs);
        connect(reply, &QNetworkReply::finished, this,
                [this, reply, conn, manual, gen] { rejoinAnswered(reply, conn, manual, gen); });
    } else if (manual) {
        say(tr("No scenes are left for %1 to make.").arg(conn.name));
    }
}

void RunGroup::rejoinAnswered(QNetworkReply *answer, const ComfyConnection &conn, bool manual, int gen)
{
    answer->deleteLater();
    rejoinBusy = false;
    if (gen != generation || stopRequested || state != ComfyRunner::Running || !queueHasMore())
        return;
    if (answer->error() != QNetworkReply::NoError) {
        if (manual)
            say(tr("%1 does not answer yet.").arg(conn.name));
        return;
    }
    if (!Connections::busy({conn.id}, owner).isEmpty()) {
        if (manual)
            say(tr("%1 is back, but another profile uses it now.").arg(conn.name));
        return;
    }
    // The PC leaves the lost list and its ended worker goes, so that it has a single entry when
    // the new one is added.
    lost.erase(std::remove_if(lost.begin(), lost.end(), [&conn](const ComfyConnection &c) { return c.id == conn.id; }),
               lost.end());
    // Runs backwards, so a removal does not shift the entries still to be visited.
    for (int i = int(workers.size()) - 1; i >= 0; --i) {
        const Worker &w = workers.at(i);
        if (w.conn.id == conn.id && !running(w)) {
            w.runner->deleteLater();
            workers.removeAt(i);
        }
    }
    Connections::acquire({conn.id}, owner);
    say(tr("%1 is back and takes scenes again.").arg(conn.name));
    createWorker(conn, true);
    // The worker may hand over only if the PC's own onFail leaves at least one candidate.
    startWorker(workers.last().runner, conn, !takeoverCandidates(conn).isEmpty());
}

void RunGroup::checkRejoin()
{
    if (lost.isEmpty() || rejoinBusy || stopRequested || state != ComfyRunner::Running || !queueHasMore())
        return;
    const qint64 now = Clock::nowMsecsSinceEpoch();
    if (now - lastRejoinTry < kRejoinSpacingMs)
        return;
    // Set before the search, so the 20000 ms spacing also holds when no lost PC qualifies.
    lastRejoinTry = now;
    for (const ComfyConnection &c : std::as_const(lost)) {
        // PCs with these policies, and those the user took out, do not return by themselves;
        // retryPc can still bring them back.
        if (c.onFail == QLatin1String("stop") || c.onFail == QLatin1String("main") || removedIds.contains(c.id))
            continue;
        const ComfyConnection copy = c;
        tryRejoin(copy, false);
        return;
    }
}

bool RunGroup::canMoveScene(int row) const
{
    if (workers.isEmpty())
        return false;
    const Worker *holder = holderOf(row);
    if (!holder)
        return false;
    for (const Worker &w : workers) {
        if (&w != holder && running(w) && reachable(w))
            return true;
    }
    return helperAvailable();
}

bool RunGroup::moveScene(int row)
{
    if (!canMoveScene(row))
        return false;
    const Worker *holder = holderOf(row);
    bool otherRunning = false;
    // Read-only access keeps the list from detaching, which would move the entries and break the
    // comparison with holder.
    for (const Worker &w : std::as_const(workers))
        otherRunning = otherRunning || (&w != holder && running(w) && reachable(w));
    const bool held = !otherRunning;
    if (held) {
        setMoving(true);
        // The timer shares ownership of the queue and has no context object, so it can end the
        // hold even after the group is gone.
        const SceneQueuePtr keep = queue;
        QTimer::singleShot(Timing::ms(kMoveHoldMs), Qt::CoarseTimer, [keep] {
            QMutexLocker lock(&keep->mutex);
            keep->moving = false;
        });
    }
    ComfyRunner *runner = holder ? holder->runner : nullptr;
    if (runner && runner->giveBackScene()) {
        if (held) {
            // Looks for a helper or a returning PC soon after the scene went back, since no other
            // worker is there to take it.
            QTimer::singleShot(Timing::ms(kMoveFollowUpMs), this, [this] {
                checkHelp();
                checkRejoin();
            });
        }
        return true;
    }
    // The runner kept its scene, so nothing is left to hold.
    setMoving(false);
    return false;
}
