/*
 * Splits one run between several ComfyUIs by giving each its own runner while all of them draw
 * scenes from one shared queue. With more than one connection, start() first probes which ones
 * answer and then checks whether they have what the graph needs; a single connection goes straight
 * to its runner. Runner signals are merged into one set of counts and one state, and each ending
 * runner passes through workerEnded() to workerFinished(), which waits for the others, starts a
 * takeover or ends the run. Network replies carry the generation they were sent in, so raising
 * that number makes outstanding ones harmless.
 */
#include "comfy/RunGroup.h"

#include "comfy/ComfyAddress.h"
#include "comfy/Connections.h"
#include "comfy/RunGroupProbe.h"
#include "common/Redaction.h"
#include "common/Timing.h"

#include <QDir>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <vector>

namespace {
constexpr int kProbeTimeoutMs = 4000;
// The object list describes every installed node type, so it is a far bigger answer than the
// system stats and gets more time.
constexpr int kObjectInfoTimeoutMs = 30000;
} // namespace

RunGroup::RunGroup(QObject *parent)
    : QObject(parent)
{
}

RunGroup::~RunGroup() = default;

QStringList RunGroup::missingOn(const QJsonObject &graph, const QJsonObject &objectInfo)
{
    return RunGroupProbe::missingOn(graph, objectInfo);
}

// Runner messages and the group's own ones both leave through here, so addresses or other private
// text are redacted in one place.
void RunGroup::say(const QString &text)
{
    Q_EMIT log(Redaction::text(text));
}

bool RunGroup::reachable(const Worker &w)
{
    return w.runner && !w.runner->connectionLost;
}

// A paused runner counts as running too, so a pause on the last PC keeps the run open.
bool RunGroup::running(const Worker &w)
{
    return w.runner && w.runner->state != ComfyRunner::Idle;
}

bool RunGroup::queueHasMore() const
{
    return queue && queue->hasMore();
}

void RunGroup::setMoving(bool on)
{
    if (!queue)
        return;
    QMutexLocker lock(&queue->mutex);
    queue->moving = on;
}

// The caller has to delete the reply. A stalled transfer is aborted and still emits finished, with
// an error, which the countdowns in the probe rounds rely on to reach zero.
QNetworkReply *RunGroup::ask(const ComfyConnection &conn, const QString &path, int timeoutMs)
{
    QNetworkRequest request(ComfyAddress(conn.url).url(path));
    request.setTransferTimeout(Timing::timeoutMs(timeoutMs));
    return network.get(request);
}

void RunGroup::start(const RunPlan &runPlan, const QList<ComfyConnection> &connections)
{
    if (state != ComfyRunner::Idle || connections.isEmpty())
        return;
    plan = runPlan;
    chosen = connections;
    failed = 0;
    lastStopped = false;
    total = int(plan.scenes.size());
    stopRequested = false;
    diskFull = false;
    stopDuringProbe = false;
    lost.clear();
    removedIds.clear();
    takenOutNames.clear();
    releaseWhenDone.clear();
    rejoinBusy = false;
    lastRejoinTry = 0;
    takeoverActive = false;
    ++takeoverGen;
    awaitingDecision = false;

    // Scenes that already have a result count as done from the start: with 10 scenes and 3 results
    // the first counts are 3, 0, 10.
    int already = 0;
    queue = ComfyRunner::makeQueue(plan, &already);
    done = already;
    plan.queue = queue;
    QDir().mkpath(plan.outputFolder);

    helpCheckBusy = false;
    excludedIds.clear();
    helperIds.clear();

    // The timer is made once and kept for later runs, so its slot is connected a single time;
    // endRun() merely stops it.
    if (!tick) {
        tick = new QTimer(this);
        tick->setInterval(Timing::ms(Intervals::kGroupCheckMs));
        connect(tick, &QTimer::timeout, this, [this] {
            checkHelp();
            checkRejoin();
        });
    }
    tick->setInterval(Timing::ms(Intervals::kGroupCheckMs));
    tick->start();

    if (state != ComfyRunner::Running) {
        state = ComfyRunner::Running;
        Q_EMIT stateChanged(state);
    }
    Q_EMIT counts(done, failed, total);
    if (done > 0)
        say(tr("%n scene(s) already have a result and are skipped.", nullptr, done));

    if (chosen.size() == 1)
        startWorkers(chosen);
    else
        probeAndStart();
}

// Asks all chosen connections at once and decides when the last reply is in. Of three PCs, two
// answering go on to the compatibility check, one answering starts without it, and none answering
// ends the run.
void RunGroup::probeAndStart()
{
    ++generation;
    probing = true;
    const int gen = generation;
    struct Round
    {
        int outstanding = 0;
        std::vector<bool> answered;
    };
    // The reply handlers share ownership of the round, which therefore outlives this function and
    // goes away with the last handler.
    auto round = std::make_shared<Round>();
    round->outstanding = int(chosen.size());
    // Answers are stored by position, so the PCs keep their chosen order whatever order the
    // replies arrive in.
    round->answered.assign(size_t(chosen.size()), false);
    for (int i = 0; i < chosen.size(); ++i) {
        QNetworkReply *reply = ask(chosen.at(i), QStringLiteral("/system_stats"), kProbeTimeoutMs);
        connect(reply, &QNetworkReply::finished, this, [this, reply, round, i, gen] {
            reply->deleteLater();
            // A reply from before a stop or a newer round must not touch the current state. It is
            // handed to deleteLater() first, so that it is freed either way.
            if (gen != generation)
                return;
            round->answered[size_t(i)] = reply->error() == QNetworkReply::NoError;
            if (--round->outstanding > 0)
                return;
            probing = false;
            QList<ComfyConnection> answering;
            for (int k = 0; k < chosen.size(); ++k) {
                if (round->answered[size_t(k)])
                    answering << chosen.at(k);
                else
                    say(tr("%1 (%2) does not answer and is left out of this run.")
                            .arg(chosen.at(k).name, ComfyAddress(chosen.at(k).url).shown()));
            }
            if (answering.size() >= 2) {
                checkCompatibility(answering);
            } else if (answering.size() == 1) {
                startWorkers(answering);
            } else {
                say(tr("None of the chosen ComfyUIs answers."));
                failed = 0;
                endRun(true, tr("No ComfyUI is reachable."));
            }
        });
    }
}

// Sorts the connections into those that fit and those that lack something the graph needs. If all
// fit, the workers start at once; if some do, the run waits for a decision; if none does, it ends.
void RunGroup::checkCompatibility(const QList<ComfyConnection> &connections)
{
    ++generation;
    probing = true;
    const int gen = generation;
    struct Round
    {
        int outstanding = 0;
        QList<QStringList> missing;
        QList<ComfyConnection> checked;
    };
    auto round = std::make_shared<Round>();
    round->outstanding = int(connections.size());
    round->checked = connections;
    for (int i = 0; i < connections.size(); ++i)
        round->missing << QStringList();
    for (int i = 0; i < connections.size(); ++i) {
        QNetworkReply *reply = ask(connections.at(i), QStringLiteral("/object_info"), kObjectInfoTimeoutMs);
        connect(reply, &QNetworkReply::finished, this, [this, reply, round, i, gen] {
            reply->deleteLater();
            if (gen != generation)
                return;
            if (reply->error() == QNetworkReply::NoError) {
                const QJsonObject info = QJsonDocument::fromJson(reply->readAll()).object();
                // Only a readable answer can rule a PC out. After an error or an empty object its
                // list stays empty, and an empty list counts as fitting.
                if (!info.isEmpty())
                    round->missing[i] = RunGroupProbe::missingOn(plan.graph, info);
            }
            if (--round->outstanding > 0)
                return;
            probing = false;
            QStringList messages;
            QList<ComfyConnection> fit;
            for (int k = 0; k < round->checked.size(); ++k) {
                if (round->missing.at(k).isEmpty())
                    fit << round->checked.at(k);
                else
                    messages << RunGroupProbe::missingMessage(round->checked.at(k).name, round->missing.at(k));
            }
            if (messages.isEmpty()) {
                startWorkers(round->checked);
                return;
            }
            for (const QString &m : std::as_const(messages))
                say(m);
            if (!fit.isEmpty()) {
                // The run stays in its current state without any worker until continueWithReady()
                // or stop() is called. If B of A, B and C lacks a node, ready holds A and C.
                ready = fit;
                awaitingDecision = true;
                Q_EMIT needDecision(Redaction::text(messages.join(QLatin1Char('\n'))));
            } else {
                say(tr("No chosen ComfyUI has everything the workflow needs."));
                endRun(true, tr("Install the missing items first."));
            }
        });
    }
}

void RunGroup::continueWithReady()
{
    // stop() clears the flag, so a decision that comes in after it starts nothing.
    if (!awaitingDecision)
        return;
    awaitingDecision = false;
    startWorkers(ready);
}

// Wires up a runner without starting it. Names are put before log lines only when several PCs
// share the log.
void RunGroup::createWorker(const ComfyConnection &conn, bool prefixed)
{
    auto *runner = new ComfyRunner(this);
    workers.append(Worker{runner, conn});
    const QString prefix = prefixed ? QStringLiteral("[%1] ").arg(conn.name) : QString();
    const QString pcName = conn.name;
    connect(runner, &ComfyRunner::log, this, [this, prefix](const QString &text) { say(prefix + text); });
    connect(runner, &ComfyRunner::stateChanged, this, [this] {
        if (!workers.isEmpty())
            workerStateChanged();
    });
    connect(runner, &ComfyRunner::sceneStarted, this, [this, pcName](int index, const QString &name) {
        Q_EMIT sceneStarted(index, name);
        Q_EMIT sceneOnPc(index, pcName);
    });
    // Giving a scene back changes no count; it is counted when a worker finishes it.
    connect(runner, &ComfyRunner::sceneReleased, this, [this](int index) { Q_EMIT sceneReleased(index); });
    connect(runner, &ComfyRunner::sceneFinished, this, [this](int index, bool ok, const QString &message) {
        if (ok)
            ++done;
        else
            ++failed;
        Q_EMIT sceneFinished(index, ok, message);
        Q_EMIT counts(done, failed, total);
    });
    connect(runner, &ComfyRunner::finished, this, [this, runner, conn](const QString &, bool stopped, bool) {
        workerEnded(runner, conn, stopped);
    });
}

void RunGroup::startWorker(ComfyRunner *runner, const ComfyConnection &conn, bool canHandOver)
{
    // Each worker gets its own copy of the plan with its address, id and time limit, while the
    // queue in it is the shared one. A PC without an entry in pcMinutes gets 0.
    RunPlan p = plan;
    p.address = conn.url;
    p.pcId = conn.id;
    p.limitMinutes = plan.pcMinutes.value(conn.id, 0);
    p.canHandOver = canHandOver;
    p.queue = queue;
    runner->start(p);
}

void RunGroup::startWorkers(const QList<ComfyConnection> &connections)
{
    // Runners of an earlier run are deleted later, from the event loop, because a slot reacting to
    // one of their signals may be what started this run.
    for (const Worker &w : std::as_const(workers)) {
        if (w.runner)
            w.runner->deleteLater();
    }
    workers.clear();
    if (connections.size() >= 2) {
        QStringList names;
        for (const ComfyConnection &c : connections)
            names << c.name;
        say(tr("This run is split between %1 ComfyUIs: %2.").arg(connections.size()).arg(names.join(QStringLiteral(", "))));
    }
    // All workers exist before the first one starts, so code that looks through the list during a
    // start sees the whole group.
    for (const ComfyConnection &c : connections)
        createWorker(c, connections.size() > 1);
    // A runner can end inside its own start(). Without this flag, the first of two failing at once
    // would find no other one running and end the run before the second had its turn.
    starting = true;
    const QList<Worker> created = workers;
    for (const Worker &w : created)
        startWorker(w.runner, w.conn, !takeoverCandidates(w.conn).isEmpty());
    starting = false;
    // Makes up for the endings held back above: if every runner has already ended, the run is
    // settled here, otherwise the call returns at the first running one.
    workerFinished(lastStopped);
}

// Notes why a runner ended, applies what was chosen for a lost PC and releases helper connections.
// workerFinished() comes last because it may end the run or begin a takeover, and both depend on
// what is recorded here.
void RunGroup::workerEnded(ComfyRunner *runner, const ComfyConnection &conn, bool stopped)
{
    if (runner->diskFull)
        diskFull = true;
    if (runner->takenOut) {
        if (!excludedIds.contains(conn.id))
            excludedIds << conn.id;
        takenOutNames << conn.name;
        say(tr("%1 was taken out of the run: %2 The other PCs make the rest.").arg(conn.name, runner->takenOutReason));
        Q_EMIT pcLost(conn.name);
    }
    if (runner->connectionLost) {
        lost << conn;
        say(tr("%1 is no longer reachable.").arg(conn.name));
        Q_EMIT pcLost(conn.name);
        // Once a stop has been requested, the choice for a lost PC no longer matters, as the run
        // is ending anyway.
        if (!stopRequested) {
            if (conn.onFail == QLatin1String("stop")) {
                say(tr("%1 stopped. As you chose for this PC, the run stops after the scenes that are running now.")
                        .arg(conn.name));
                // This also sets stopRequested, so workerFinished() ends the run instead of
                // looking for a takeover.
                stopAfterScene();
            } else if (conn.onFail == QLatin1String("main")) {
                // With the main PC, B and C running, losing B lets C finish its scene and stop
                // while the main PC carries on with the queue.
                const QList<Worker> list = workers;
                for (const Worker &w : list) {
                    if (w.runner == runner || !running(w) || w.conn.id == Connections::kMainId)
                        continue;
                    say(tr("%1 stopped. As you chose for this PC, only the main PC makes the rest: %2 finishes its "
                           "scene and stops.")
                            .arg(conn.name, w.conn.name));
                    w.runner->stopAfterScene();
                }
            }
        }
    }
    if (helperIds.contains(conn.id) || releaseWhenDone.contains(conn.id)) {
        // The id is taken out of both lists before the release, so the same connection is not
        // released again for this entry.
        helperIds.removeAll(conn.id);
        releaseWhenDone.removeAll(conn.id);
        Connections::releaseConnection(conn.id);
    }
    workerFinished(stopped);
}

// Decides what happens after a worker has ended. The order matters: a running worker keeps the run
// going, a requested stop beats a takeover, and a takeover needs a lost PC, scenes left in the
// queue and a candidate for the PC lost last.
void RunGroup::workerFinished(bool stopped)
{
    lastStopped = stopped;
    if (starting)
        return;
    for (const Worker &w : std::as_const(workers)) {
        if (running(w))
            return;
    }
    if (state == ComfyRunner::Idle)
        return;
    if (stopRequested) {
        endRun(true, QString());
        return;
    }
    if (!lost.isEmpty() && queueHasMore() && !takeoverCandidates(lost.last()).isEmpty()) {
        tryTakeover();
        return;
    }
    // Scenes left in the queue make the run count as stopped even if the last worker ended
    // normally.
    endRun(lastStopped || queueHasMore(), QString());
}

// Derives the group's state from its workers, with running winning over paused: one running and
// one paused give Running, and Paused follows when the running one ends. With neither, the
// unchanged state is announced again, since going idle is left to endRun().
void RunGroup::workerStateChanged()
{
    bool anyRunning = false;
    bool anyPaused = false;
    for (const Worker &w : std::as_const(workers)) {
        if (!w.runner)
            continue;
        anyRunning = anyRunning || w.runner->state == ComfyRunner::Running;
        anyPaused = anyPaused || w.runner->state == ComfyRunner::Paused;
    }
    if (anyRunning) {
        if (state != ComfyRunner::Running) {
            state = ComfyRunner::Running;
            Q_EMIT stateChanged(state);
        }
    } else if (anyPaused) {
        if (state != ComfyRunner::Paused) {
            state = ComfyRunner::Paused;
            Q_EMIT stateChanged(state);
        }
    } else {
        Q_EMIT stateChanged(state);
    }
}

// Takes effect once per run, as the idle check turns away later calls. A full disk is passed to
// the summary only for a stopped run.
void RunGroup::endRun(bool stopped, const QString &extra)
{
    if (state == ComfyRunner::Idle)
        return;
    const QString summary = ComfyRunner::summaryText(done, failed, stopped, stopped && diskFull, extra);
    if (tick)
        tick->stop();
    // The state is idle before any signal goes out, because start() refuses to work in another
    // state and a slot may want to call it.
    state = ComfyRunner::Idle;
    Q_EMIT stateChanged(state);
    // The summary is logged here for several workers and also for none, as when the run ends
    // during the probe.
    if (workers.size() != 1)
        say(summary);
    Q_EMIT finished(summary, stopped, failed > 0);
}

void RunGroup::pause()
{
    // A copy is walked because a runner's signals can lead back into this class and change the
    // list.
    const QList<Worker> list = workers;
    for (const Worker &w : list)
        w.runner->pause();
}

void RunGroup::resume()
{
    const QList<Worker> list = workers;
    for (const Worker &w : list)
        w.runner->resume();
}

void RunGroup::stopAfterScene()
{
    // Stays set until the next start() and keeps workerFinished() from starting a takeover once
    // the last scene is done.
    stopRequested = true;
    const QList<Worker> list = workers;
    for (const Worker &w : list)
        w.runner->stopAfterScene();
}

// During a takeover, an open decision or a probe, the run is ended directly. Otherwise the runners
// are told to stop, and the run ends through workerFinished() when the last of them has.
void RunGroup::stop()
{
    stopRequested = true;
    if (takeoverActive) {
        ++takeoverGen;
        takeoverActive = false;
        endRun(true, QString());
    } else if (awaitingDecision) {
        awaitingDecision = false;
        endRun(true, QString());
    } else if (probing) {
        // Makes the handlers of replies still under way return early, so none of them starts
        // workers after the stop.
        ++generation;
        stopDuringProbe = true;
        probing = false;
        endRun(true, QString());
    } else {
        const QList<Worker> list = workers;
        for (const Worker &w : list)
            w.runner->stop();
    }
}

bool RunGroup::removePc(const QString &name)
{
    if (!canRemovePc(name))
        return false;
    for (const Worker &w : std::as_const(workers)) {
        if (!running(w) || w.conn.name != name)
            continue;
        // Being in this list is what lets pcInfos() tell a PC removed by hand from one that simply
        // ended.
        removedIds << w.conn.id;
        if (!excludedIds.contains(w.conn.id))
            excludedIds << w.conn.id;
        say(tr("%1 was taken out of the run by you. Its scene goes to another PC.").arg(name));
        Q_EMIT pcLost(name);
        ComfyRunner *runner = w.runner;
        // Asked for before the scene is given back, so that the runner does not go on to another
        // scene once it is free.
        runner->stopAfterScene();
        if (runner->sceneActive && runner->currentRow >= 0) {
            // With a prompt id the scene can be given back at once; a PC without an active scene
            // just stops.
            if (!runner->promptId.isEmpty())
                runner->giveBackScene();
            else
                runner->giveBackWhenQueued = true; // still on its way to ComfyUI
        }
        return true;
    }
    return false;
}

// A PC may go only while another one with a different name is running and reachable, so that
// someone is left to make its scene. With A and B running A can be removed, but not after B has
// lost its connection. Two PCs of the same name do not count as each other's replacement.
bool RunGroup::canRemovePc(const QString &name) const
{
    if (state != ComfyRunner::Running)
        return false;
    bool named = false;
    bool other = false;
    for (const Worker &w : workers) {
        if (!running(w) || !reachable(w))
            continue;
        if (w.conn.name == name)
            named = true;
        else
            other = true;
    }
    return named && other;
}

int RunGroup::workerCount() const
{
    int n = 0;
    for (const Worker &w : workers)
        n += running(w) ? 1 : 0;
    // Never below 1, even when idle or still probing.
    return qMax(1, n);
}

bool RunGroup::pauseRequested() const
{
    for (const Worker &w : workers) {
        if (running(w) && w.runner->pauseRequested)
            return true;
    }
    return false;
}

bool RunGroup::stopAfterRequested() const
{
    for (const Worker &w : workers) {
        if (running(w) && w.runner->stopAfterRequested)
            return true;
    }
    return false;
}

// Status codes: 0 has a scene or is paused, 1 runs without a scene, 2 lost its connection, 3 was
// taken out, 4 ended otherwise or has no runner, 5 was removed by hand. The first match wins, so a
// removed PC that still finishes its scene shows 0, and one that was removed and then lost shows
// 5.
QList<RunGroup::PcInfo> RunGroup::pcInfos() const
{
    QList<PcInfo> out;
    for (const Worker &w : workers) {
        PcInfo info;
        info.name = w.conn.name;
        const ComfyRunner *r = w.runner;
        if (!r)
            info.status = 4;
        else if (r->state == ComfyRunner::Running)
            info.status = r->sceneActive ? 0 : 1;
        else if (r->state == ComfyRunner::Paused)
            info.status = 0;
        else if (r->takenOut)
            info.status = 3;
        else if (removedIds.contains(w.conn.id))
            info.status = 5;
        else if (r->connectionLost)
            info.status = 2;
        else
            info.status = 4;
        out << info;
    }
    return out;
}
