/*
 * Makes scenes one at a time on one ComfyUI, taking rows from a queue that other workers may
 * share. start() resets the run and calls runNext(), which claims a row for beginScene(); the
 * images go up one after another, then the graph is posted, and SceneFollower and SceneCollector
 * take over for polling and saving. A failure goes through sceneFailed() and then either to
 * afterFailure() and the next row or to finishRun(). Steps of a scene carry the serial they began
 * under, so a reply that comes after the serial has moved on is dropped.
 */
#include "comfy/ComfyRunner.h"

#include "comfy/ComfyAddress.h"
#include "comfy/MultipartUpload.h"
#include "comfy/PartFile.h"
#include "comfy/ResultCommit.h"
#include "comfy/ResultFiles.h"
#include "comfy/RunnerFailurePolicy.h"
#include "comfy/SceneCollector.h"
#include "comfy/SceneFollower.h"
#include "comfy/SceneGraph.h"
#include "common/Clock.h"
#include "common/Redaction.h"
#include "common/Timing.h"
#include "model/SceneTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStorageInfo>
#include <QUuid>

namespace {

constexpr int kPollMs = Intervals::kWorkerPollMs;
constexpr int kRetryMs = Intervals::kWorkerPollMs; // waiting for a faster PC or for the others
constexpr int kQueueCheckTimeoutMs = 8000;
constexpr int kSmallPcLimit = 5; // a lone PC is never taken out before this many failures

ComfyRunner::FreeSpaceProbe &freeSpaceProbe()
{
    // One probe for the whole process, made on first use. While it is empty, freeSpace() asks the
    // real disk.
    static ComfyRunner::FreeSpaceProbe probe;
    return probe;
}

bool freeRowFrom(const SceneQueue &q)
{
    // A zero byte marks a free row. The start is held at 0 because a negative one would count from
    // the end. The caller holds the queue's mutex.
    return q.sceneState.indexOf('\0', qMax(0, q.cursor)) >= 0;
}

} // namespace

ComfyRunner::ComfyRunner(QObject *parent)
    : QObject(parent)
    , clientId(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // A coarse timer may run 5 % late, which would add up to 75 ms to every scene.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(Timing::ms(kPollMs));
    // Row and serial are read when the timer fires, not when it is set up, so one connection
    // serves all scenes.
    connect(&timer, &QTimer::timeout, this, [this] { poll(currentRow, serial); });
}

ComfyRunner::~ComfyRunner()
{
    // Replies still in flight must not reach handlers of a half-destroyed worker.
    const QList<QNetworkReply *> pending = network.findChildren<QNetworkReply *>();
    for (QNetworkReply *answer : pending)
        answer->disconnect(this);
    discardParts();
}

// ---- results folder -------------------------------------------------------------------------

SceneQueuePtr ComfyRunner::makeQueue(const RunPlan &plan, int *doneCount)
{
    // Rows that already have a result are marked 1 and so are not free to claim. redoAll leaves
    // all rows free; redoNames frees single ones although their result exists.
    auto queue = SceneQueuePtr::create(int(plan.scenes.size()));
    int count = 0;
    if (!plan.redoAll) {
        for (int row = 0; row < plan.scenes.size(); ++row) {
            const QString &name = plan.scenes.at(row).name;
            if (!hasResult(plan.outputFolder, name, plan.redoSince) || plan.redoNames.contains(name))
                continue;
            QMutexLocker lock(&queue->mutex);
            queue->sceneState[row] = 1;
            ++count;
        }
    }
    if (doneCount)
        *doneCount = count;
    return queue;
}

QString ComfyRunner::fileBase(const QString &name)
{
    return ResultFiles::fileBase(name);
}

bool ComfyRunner::hasResult(const QString &folder, const QString &name, const QDateTime &since)
{
    return ResultFiles::hasResult(folder, name, since);
}

QStringList ComfyRunner::resultFiles(const QString &folder, const QString &name)
{
    return ResultFiles::resultFiles(folder, name);
}

QHash<QString, QString> ComfyRunner::storedFingerprints(const QString &folder)
{
    return ResultFiles::storedFingerprints(folder);
}

bool ComfyRunner::storeFingerprint(const QString &folder, const QString &name, const QString &fingerprint)
{
    return ResultFiles::storeFingerprint(folder, name, fingerprint);
}

QString ComfyRunner::errorText(const QJsonObject &reply)
{
    return ComfyAnswers::errorText(reply);
}

void ComfyRunner::setFreeSpaceProbe(FreeSpaceProbe probe)
{
    // Setting an empty probe brings the real disk query back.
    freeSpaceProbe() = std::move(probe);
}

qint64 ComfyRunner::freeSpace(const QString &folder)
{
    if (freeSpaceProbe())
        return freeSpaceProbe()(folder);
    const QStorageInfo storage(folder);
    // -1 means the free space is unknown, which a caller must tell apart from 0, a full disk.
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

// ---- helpers --------------------------------------------------------------------------------

QUrl ComfyRunner::url(const QString &path) const
{
    return ComfyAddress(plan.address).url(path);
}

QNetworkReply *ComfyRunner::get(const QUrl &address, int timeoutMs)
{
    QNetworkRequest request(address);
    // The transfer time-out counts time without data, not the whole request. When it strikes, Qt
    // aborts with code 5, which ComfyAnswers::isConnectionError() takes as unreachable.
    request.setTransferTimeout(Timing::timeoutMs(timeoutMs));
    return network.get(request);
}

QNetworkReply *ComfyRunner::postJson(const QString &path, const QJsonObject &body, int timeoutMs)
{
    QNetworkRequest request(url(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setTransferTimeout(Timing::timeoutMs(timeoutMs));
    return network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void ComfyRunner::say(const QString &text)
{
    // Server texts and error strings may quote an address; its pairing code never shows.
    Q_EMIT log(Redaction::text(text));
}

QString ComfyRunner::sceneName(int row) const
{
    // Gives an empty name for a row out of range, such as the -1 that currentRow holds between
    // runs.
    return row >= 0 && row < plan.scenes.size() ? plan.scenes.at(row).name : QString();
}

void ComfyRunner::emitCounts()
{
    Q_EMIT counts(done, failed, sceneCount());
}

QString ComfyRunner::shownAddress() const
{
    return ComfyAddress(plan.address).shown();
}

QString ComfyRunner::unreachableText() const
{
    return tr("ComfyUI is not reachable.");
}

void ComfyRunner::setRunState(State newState)
{
    // An unchanged state emits nothing. pause(), resume() and stopAfterScene() therefore emit
    // stateChanged() themselves when only a request flag changes.
    if (state == newState)
        return;
    state = newState;
    Q_EMIT stateChanged(state);
}

void ComfyRunner::postRunNext(int delayMs)
{
    // The run may have ended or a scene may have begun by the time this fires; runNext() checks
    // for both. With this as context, the call is dropped when the worker is gone.
    QTimer::singleShot(Timing::ms(delayMs), this, [this] { runNext(); });
}

void ComfyRunner::postFinishRun(bool stopped, const QString &extra)
{
    // Posted so that the failing reply handler returns before the run is torn down. If the run has
    // ended by then, finishRun() does nothing.
    QTimer::singleShot(0, this, [this, stopped, extra] { finishRun(stopped, extra); });
}

bool ComfyRunner::queueHasOthers() const
{
    if (!plan.queue)
        return false;
    QMutexLocker lock(&plan.queue->mutex);
    // This worker is attached too, so it takes a count of 2 for somebody else to be there.
    return plan.queue->runners > 1;
}

// ---- run control ----------------------------------------------------------------------------

void ComfyRunner::start(const RunPlan &newPlan)
{
    if (state != Idle)
        return;
    plan = newPlan;
    pauseRequested = false;
    stopRequested = false;
    stopAfterRequested = false;
    connectionLost = false;
    diskFull = false;
    done = 0;
    failed = 0;
    currentRow = -1;
    timeouts = 0;
    lastWasMemory = false;
    sceneStartMs = -1;
    if (!plan.outputFolder.isEmpty())
        QDir().mkpath(plan.outputFolder);

    // A plan without a queue gets one of its own, and only then does done begin with the scenes
    // that have a result. With a shared queue it begins at 0, so that several workers do not each
    // count the same scenes.
    const bool ownQueue = !plan.queue;
    if (ownQueue)
        plan.queue = makeQueue(plan, &done);
    takenOut = false;
    takenOutReason.clear();
    failStreak = 0;
    // Paired with detach() in finishRun(). It has to come before runNext(), since the choice
    // between waiting, handing over and finishing rests on the number of runners.
    plan.queue->attach(plan.pcId);
    sumMs = 0;
    timedScenes = 0;
    slowerNoteShown = false;

    QStringList resultNodes;
    for (auto it = plan.graph.constBegin(); it != plan.graph.constEnd(); ++it) {
        const QString type = it.value().toObject().value(QLatin1String("class_type")).toString();
        // Matches parts of the class name in either letter case: "SaveImage" by "Save",
        // "PreviewImage" by "Preview". The break lists a node once even if two marks fit. The list
        // serves the log only; a workflow without a match still runs.
        static const char *const marks[] = {"Save", "Preview", "VideoCombine", "Output"};
        for (const char *mark : marks) {
            if (type.contains(QLatin1String(mark), Qt::CaseInsensitive)) {
                resultNodes << QStringLiteral("%1 (#%2)").arg(type, it.key());
                break;
            }
        }
    }
    if (resultNodes.isEmpty())
        say(tr("This workflow has no node that saves a result."));
    else
        say(tr("Result nodes in this workflow: %1").arg(resultNodes.join(QLatin1String(", "))));

    setRunState(Running);
    emitCounts();
    if (ownQueue && done > 0)
        say(tr("%n scene(s) already have a result and are skipped.", nullptr, done));
    ownPromptIds.clear();

    // Runs beside the first scene: runNext() does not wait for the answer.
    QNetworkReply *answer = get(url(QStringLiteral("/queue")), kQueueCheckTimeoutMs);
    connect(answer, &QNetworkReply::finished, this, [this, answer] { SceneFollower::checkOtherJobs(this, answer); });
    runNext();
}

QString ComfyRunner::summaryText(int done, int failed, bool stopped, bool diskFull, const QString &extra)
{
    QString summary;
    // Tested before stopped, because a run ended by a full disk also arrives with stopped set and
    // would otherwise lose the advice.
    if (diskFull)
        summary = tr("Paused: the disk is full. Free some space, then press Continue.");
    else if (stopped)
        summary = tr("Stopped. %1 done, %2 failed.").arg(done).arg(failed);
    else
        summary = tr("Finished. %1 done, %2 failed.").arg(done).arg(failed);
    if (!extra.isEmpty())
        summary += QLatin1Char(' ') + extra;
    return summary;
}

void ComfyRunner::enterPause()
{
    setRunState(Paused);
    say(tr("Paused. Click Continue to go on."));
}

void ComfyRunner::runNext()
{
    // Delayed calls can arrive late or twice. Without this check a second one would claim another
    // row while a scene is still being made.
    if (state == Idle || sceneActive)
        return;
    // The place where a requested stop after the scene takes effect, before a new row is claimed.
    if (stopRequested || stopAfterRequested) {
        finishRun(true, QString());
        return;
    }
    SceneQueue &q = *plan.queue;
    bool anyFree = false;
    {
        // The lock ends with its block. claim() and takeParked() are called without it, while
        // canClaimAnyLocked() is called with it held.
        QMutexLocker lock(&q.mutex);
        anyFree = freeRowFrom(q);
    }

    if (anyFree) {
        if (pauseRequested) {
            enterPause(); // the free scenes stay for the other PCs
            return;
        }
        // A PC at least twice as slow waits while the faster one alone would make all free
        // scenes in no more than this PC's time for one. Only a faster worker that may claim one
        // of them counts: one barred from them (it gave them back, or failed or timed out on them)
        // would leave this PC waiting for ever.
        bool wait = false;
        {
            QMutexLocker lock(&q.mutex);
            // 0 while this PC has no average yet; it then claims without waiting.
            const qint64 own = q.avgMs.value(this);
            if (own > 0 && q.cursor < q.rowCount()) {
                int freeCount = 0;
                for (int row = qMax(0, q.cursor); row < q.rowCount(); ++row)
                    freeCount += q.sceneState.at(row) == 0 ? 1 : 0;
                for (auto it = q.avgMs.constBegin(); freeCount > 0 && it != q.avgMs.constEnd(); ++it) {
                    const qint64 m = it.value();
                    // With own 60 s, a faster PC at 20 s and 3 free scenes, 60 >= 40 and 60 >= 60
                    // hold, so this PC waits. With 4 free scenes the faster one needs 80 s, and
                    // this PC takes one.
                    if (it.key() != this && m > 0 && own >= 2 * m && own >= freeCount * m
                        && q.canClaimAnyLocked(it.key()))
                        wait = true;
                }
            }
        }
        if (wait) {
            // The wait is checked anew at each retry, but the note is logged once per run.
            if (!slowerNoteShown) {
                slowerNoteShown = true;
                say(tr("A faster PC takes the last scenes, this PC waits."));
            }
            postRunNext(kRetryMs);
            return;
        }
        // Can be negative although a row was free a moment ago: the lock was released in between,
        // and this worker may be barred from what is left. So the free rows are looked at again
        // before deciding.
        const int row = q.claim(this, plan.pcId);
        if (row >= 0) {
            currentRow = row;
            beginScene(row);
            return;
        }
        {
            QMutexLocker lock(&q.mutex);
            anyFree = freeRowFrom(q);
        }
        if (anyFree)
            postRunNext(kRetryMs);
        else
            finishRun(false, QString());
        return;
    }

    bool anyParked = false;
    {
        QMutexLocker lock(&q.mutex);
        anyParked = !q.parked.isEmpty();
    }
    // No free row is left here. A pause still takes hold if parked scenes remain; without them the
    // run goes on to its end instead of pausing with nothing to continue.
    if (pauseRequested && anyParked) {
        enterPause();
        return;
    }
    const int parkedRow = q.takeParked(plan.pcId);
    if (parkedRow >= 0) {
        say(tr("%1: this PC tries the scene that failed on another PC.").arg(sceneName(parkedRow)));
        currentRow = parkedRow;
        beginScene(parkedRow);
        return;
    }
    // Comes before the look at other workers, because that look also asks whether parked scenes
    // are left.
    finalizeFailed(false);
    bool othersBusy = false;
    {
        QMutexLocker lock(&q.mutex);
        // A scene that another worker holds may still fail there and be parked or put back. This
        // worker stays and asks again until nothing is taken or parked, or it is the last one.
        othersBusy = (q.taken > 0 || !q.parked.isEmpty()) && q.runners > 1;
    }
    if (othersBusy)
        postRunNext(kRetryMs);
    else
        finishRun(false, QString());
}

void ComfyRunner::pause()
{
    if (state != Running)
        return;
    // Only a flag: runNext() acts on it once the current scene is over. resume() can withdraw it
    // before that.
    pauseRequested = true;
    say(tr("Pause requested: the scene that is running now will finish first."));
    Q_EMIT stateChanged(Running);
}

void ComfyRunner::resume()
{
    if (state == Running && pauseRequested) {
        pauseRequested = false;
        say(tr("Pause cancelled."));
        Q_EMIT stateChanged(Running);
    } else if (state == Paused) {
        pauseRequested = false;
        state = Running;
        Q_EMIT stateChanged(Running);
        say(tr("Continuing."));
        // enterPause() leaves no timer behind, so the run would stand still without this call.
        runNext();
    }
}

void ComfyRunner::stopAfterScene()
{
    if (state == Idle)
        return;
    // No scene is being made during a pause, so there is nothing to wait for.
    if (state == Paused) {
        stop();
        return;
    }
    stopAfterRequested = true;
    say(tr("Stop requested: the scene that is running now will finish first, then the run ends."));
    Q_EMIT stateChanged(state);
}

void ComfyRunner::stop()
{
    if (state == Idle)
        return;
    // Must come before abort(), which emits finished() at once. With the old serial the handler
    // would take the abort, code 5, for a lost connection and fail the scene a second time.
    ++serial;
    stopRequested = true;
    timer.stop();
    pollInFlight = false;
    if (reply)
        reply->abort();
    // Without an id there is no prompt that could be named to ComfyUI. The id is cleared only
    // after this call.
    if (state == Running && currentRow >= 0 && !promptId.isEmpty())
        cancelOnComfy(promptId);
    promptId.clear();
    discardParts();
    if (sceneActive && currentRow >= 0 && currentRow < sceneCount()) {
        sceneActive = false;
        plan.queue->sceneEnded(); // the row stays claimed: a stopped run hands nothing on
        // The interrupted scene counts as failed; rows not yet claimed count as neither done nor
        // failed.
        ++failed;
        say(tr("%1: failed (force stop).").arg(sceneName(currentRow)));
        Q_EMIT sceneFinished(currentRow, false, tr("Force stop"));
        emitCounts();
    }
    finishRun(true, QString());
}

bool ComfyRunner::giveBackScene()
{
    // Needs a scene that ComfyUI has accepted. Before that there is no prompt id to cancel, and
    // the caller gets false with nothing changed.
    if (!sceneActive || currentRow < 0 || promptId.isEmpty() || !plan.queue)
        return false;
    // Raised before the abort for the same reason as in stop(): the aborted reply must find itself
    // outdated.
    ++serial;
    timer.stop();
    pollInFlight = false;
    if (reply)
        reply->abort();
    cancelOnComfy(promptId);
    promptId.clear();
    sceneActive = false;
    discardParts();
    const int row = currentRow;
    // The row goes back without counting as failed, and the queue is told which worker gave it up.
    plan.queue->release(row, this);
    say(tr("%1: moved away from this PC. Another PC makes it.").arg(sceneName(row)));
    Q_EMIT sceneReleased(row);
    postRunNext();
    return true;
}

void ComfyRunner::finishRun(bool stopped, const QString &extra)
{
    // Several paths may end the same run, such as a posted finish followed by a forced stop. The
    // first one counts, so finished() is emitted once per run.
    if (state == Idle)
        return;
    timer.stop();
    pollInFlight = false;
    ++serial;
    sceneActive = false;
    discardParts();

    // Skipped when the run was cut short by a stop, a full disk or a lost connection: the parked
    // scenes are then not declared failed.
    if (!queueHasOthers() && !stopRequested && !stopAfterRequested && !diskFull && !connectionLost)
        finalizeFailed(true); // the last worker fails what nobody can make any more

    // Built after finalizeFailed(), which may have raised failed.
    const QString summary = summaryText(done, failed, stopped, diskFull, extra);
    const bool anyFailed = failed > 0;

    plan.queue->detach(this, plan.pcId);
    // The state is Idle before finished() goes out, so a listener may call start() from there.
    state = Idle;
    currentRow = -1;
    Q_EMIT stateChanged(Idle);
    say(summary);
    Q_EMIT finished(Redaction::text(summary), stopped, anyFailed);
}

// ---- failure policy -------------------------------------------------------------------------

qint64 ComfyRunner::limitMs() const
{
    return RunnerFailurePolicy::limitMs(plan.autoLimit, plan.limitMinutes, sumMs, timedScenes);
}

void ComfyRunner::sceneFailed(int row, const QString &rawText, bool countsAgainstPc)
{
    // Redacted first, because the text goes on to the queue and to listeners as well as to the
    // log.
    const QString text = Redaction::text(rawText);
    // Outdates whatever is still on its way for this scene, so that one failure is not handled
    // twice.
    ++serial;
    sceneActive = false;
    timer.stop();
    pollInFlight = false;
    promptId.clear();
    discardParts();
    if (RunnerFailurePolicy::isDiskFull(text))
        diskFull = true;
    const QString name = sceneName(row);

    bool failNow = false;
    // A lost connection says nothing about the scene. If another PC can take it, the row goes back
    // uncounted; otherwise it fails here. The run of this worker ends in both cases.
    if (connectionLost) {
        if (queueHasOthers() || plan.canHandOver) {
            plan.queue->putBack(row);
            say(tr("%1: could not be made here (%2). It goes back to the queue for another PC.").arg(name, text));
            Q_EMIT sceneReleased(row);
            postFinishRun(true, unreachableText());
            return;
        }
        if (countsAgainstPc)
            failStreak = 0;
        failNow = true;
    } else if (!countsAgainstPc) {
        // The fault lies with the scene, such as a missing image: it fails at once, is not parked
        // and leaves the streak as it was.
        failNow = true;
    } else if (diskFull) {
        failStreak = 0;
        failNow = true;
    } else if (RunnerFailurePolicy::isMemoryError(text)) {
        // 0 leaves the streak alone; 2 counts the failure and fails the scene without parking it;
        // 3 counts it and has afterFailure() take this PC out if others remain; any other value
        // counts it like an ordinary failure.
        switch (plan.ramAction) {
        case 0:
            lastWasMemory = false;
            break;
        case 2:
            ++failStreak;
            lastWasMemory = false;
            failNow = true;
            break;
        case 3:
            ++failStreak;
            lastWasMemory = true;
            break;
        default:
            ++failStreak;
            lastWasMemory = false;
            break;
        }
    } else {
        lastWasMemory = false;
        ++failStreak;
    }

    // A parked scene is not failed yet: failed and sceneFinished() wait until another PC has tried
    // it or finalizeFailed() gives it up.
    if (!failNow && plan.parkFailed > 0) {
        plan.queue->park(row, plan.pcId, text);
        say(tr("%1: failed on this PC (%2). The other PCs try it when they are free.").arg(name, text));
        Q_EMIT sceneReleased(row);
        QTimer::singleShot(0, this, [this] { afterFailure(); });
        return;
    }

    plan.queue->sceneEnded();
    ++failed;
    say(tr("%1: failed. %2").arg(name, text));
    Q_EMIT sceneFinished(row, false, text);
    emitCounts();
    // A full disk or a lost connection would fail the following scenes too, so the run ends here
    // instead of going to afterFailure().
    if (diskFull)
        postFinishRun(true, QString());
    else if (connectionLost)
        postFinishRun(true, unreachableText());
    else
        QTimer::singleShot(0, this, [this] { afterFailure(); });
}

void ComfyRunner::afterFailure()
{
    // Cleared in either case. A PC that is alone carries on, since nobody else could make the
    // remaining scenes.
    if (lastWasMemory) {
        lastWasMemory = false;
        if (queueHasOthers() && state != Idle) {
            takenOut = true;
            takenOutReason = tr("This PC ran out of memory. It is taken out of the run.");
            say(takenOutReason);
            finishRun(true, takenOutReason);
            return;
        }
    }
    int limit = plan.sickAfter;
    // With sickAfter 3, a PC among others goes out after 3 failures in a row and a lone one after
    // qMax(5, 3) = 5. With sickAfter 8 it is 8 for both, and 0 turns the rule off.
    if (!queueHasOthers())
        limit = qMax(kSmallPcLimit, plan.sickAfter);
    if (plan.sickAfter > 0 && failStreak >= limit && state != Idle) {
        takenOut = true;
        takenOutReason = tr("%1 scenes in a row failed on this PC. It is taken out of the run.").arg(failStreak);
        say(takenOutReason);
        finishRun(true, takenOutReason);
        return;
    }
    runNext();
}

void ComfyRunner::finalizeFailed(bool all)
{
    if (!plan.queue)
        return;
    // Takes the parked scenes that have no PC left to try them, or with all set whatever is still
    // parked.
    const QList<QPair<int, QString>> exhausted = plan.queue->takeExhausted(all);
    for (const auto &entry : exhausted) {
        ++failed;
        const QString name = sceneName(entry.first);
        // These rows did not run here just now, yet listeners get the same pair of started and
        // finished signals as for a scene that did.
        Q_EMIT sceneStarted(entry.first, name);
        say(tr("%1: failed on every PC that tried it. %2").arg(name, entry.second));
        Q_EMIT sceneFinished(entry.first, false, entry.second);
        emitCounts();
    }
}

// ---- submission -----------------------------------------------------------------------------

namespace {
constexpr int kUploadTimeoutMs = 60000;
constexpr int kPromptTimeoutMs = 30000;

QJsonObject bodyOf(QNetworkReply *answer)
{
    // An empty or malformed body gives an empty object, so fields read as empty. readAll() drains
    // the reply, so a second call on it would find nothing.
    return QJsonDocument::fromJson(answer->readAll()).object();
}
} // namespace

void ComfyRunner::beginScene(int row)
{
    // A new serial per scene separates its replies from those of the scene before, even when the
    // same row is made again.
    ++serial;
    promptId.clear();
    giveBackWhenQueued = false;
    sceneActive = true;
    sceneStartMs = Clock::monotonicMs();
    longWarned = false;
    downloads.clear();
    savedFiles.clear();
    discardParts();
    const QString name = sceneName(row);
    Q_EMIT sceneStarted(row, name);
    say(tr("%1: started.").arg(name));

    const int n = SceneTools::imageCount(plan.info);
    // A workflow without image inputs skips the uploads and sends the graph straight away.
    if (n <= 0) {
        queuePrompt(row, {}, serial);
        return;
    }
    const Scene &scene = plan.scenes.at(row);
    // All images are checked before the first upload, so a missing last one is noticed before
    // anything is sent.
    for (int k = 0; k < n; ++k) {
        const QString path = scene.imageAt(k);
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            sceneFailed(row,
                        n == 1 ? tr("The image of this scene is missing.")
                               : tr("Image %1 of this scene is missing.").arg(k + 1),
                        false);
            return;
        }
    }
    uploadImage(row, serial, 0, {});
}

void ComfyRunner::uploadImage(int row, int forSerial, int k, const QList<QString> &names)
{
    const QString path = plan.scenes.at(row).imageAt(k);
    auto *file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        // The form does not exist yet, so the file has no other owner.
        delete file;
        sceneFailed(row, tr("The image file could not be opened."), false);
        return;
    }
    QHttpMultiPart *form = MultipartUpload::build(file, MultipartUpload::uploadName(path, k));
    QNetworkRequest request(url(QStringLiteral("/upload/image")));
    request.setTransferTimeout(Timing::timeoutMs(kUploadTimeoutMs));
    QNetworkReply *answer = network.post(request, form);
    // The form must outlive the upload, because it is read while sending. As a child of the reply
    // it is freed together with it.
    form->setParent(answer);
    // Kept so that stop() and giveBackScene() can abort the request in flight.
    reply = answer;
    connect(answer, &QNetworkReply::finished, this, [=] { uploadAnswered(answer, row, forSerial, k, names); });
}

void ComfyRunner::uploadAnswered(QNetworkReply *answer, int row, int forSerial, int k, const QList<QString> &names)
{
    // Done before the serial check, so outdated replies are freed as well. It cannot be a plain
    // delete, since the reply is just emitting its signal.
    answer->deleteLater();
    if (forSerial != serial)
        return;
    const QJsonObject body = bodyOf(answer);
    const QString name = body.value(QLatin1String("name")).toString();
    if (answer->error() == QNetworkReply::NoError && !name.isEmpty()) {
        const QString subfolder = body.value(QLatin1String("subfolder")).toString();
        QList<QString> next = names;
        // The name comes from the answer, since the server may store the file under another one:
        // "a.png" in "in" gives "in/a.png". Position k in the list belongs to image k of the
        // scene.
        next << (subfolder.isEmpty() ? name : subfolder + QLatin1Char('/') + name);
        if (k + 1 < SceneTools::imageCount(plan.info))
            uploadImage(row, forSerial, k + 1, next);
        else
            queuePrompt(row, next, forSerial);
        return;
    }
    if (ComfyAnswers::isConnectionError(answer->error())) {
        // Set before sceneFailed(), which reads it to choose between handing the row on and
        // counting a failure.
        connectionLost = true;
        sceneFailed(row, tr("Could not reach ComfyUI at %1.").arg(shownAddress()), true);
        return;
    }
    connectionLost = false;
    sceneFailed(row, tr("The image could not be sent to ComfyUI: %1").arg(answer->errorString()), true);
}

void ComfyRunner::queuePrompt(int row, const QList<QString> &names, int forSerial)
{
    const QJsonObject graph = SceneGraph::prepare(plan.graph, plan.info, plan.promptSlots, plan.scenes.at(row), names);
    QJsonObject body;
    // The plan's graph stays as it is; each scene gets its own prepared one with its uploaded
    // names.
    body.insert(QLatin1String("prompt"), graph);
    body.insert(QLatin1String("client_id"), clientId);
    QNetworkReply *answer = postJson(QStringLiteral("/prompt"), body, kPromptTimeoutMs);
    reply = answer;
    connect(answer, &QNetworkReply::finished, this, [=] { queueAnswered(answer, row, forSerial); });
}

void ComfyRunner::queueAnswered(QNetworkReply *answer, int row, int forSerial)
{
    answer->deleteLater();
    if (forSerial != serial)
        return;
    const QJsonObject body = bodyOf(answer);
    // Checked before the id: a lost connection brings no id either and would otherwise look like a
    // refused scene.
    if (ComfyAnswers::isConnectionError(answer->error())) {
        connectionLost = true;
        sceneFailed(row, tr("Could not reach ComfyUI at %1.").arg(shownAddress()), true);
        return;
    }
    const QString id = body.value(QLatin1String("prompt_id")).toString();
    if (id.isEmpty()) {
        // A refusal usually explains itself in the body. Qt's error string steps in only when the
        // body yields no text.
        QString text = errorText(body);
        if (text.isEmpty())
            text = tr("ComfyUI did not accept the scene: %1").arg(answer->errorString());
        sceneFailed(row, text, true);
        return;
    }
    promptId = id;
    ownPromptIds.insert(id);
    // A wish to hand the scene over that came before the id was known is met now. If it succeeds
    // the row is no longer this worker's, so polling must not start.
    if (giveBackWhenQueued) {
        giveBackWhenQueued = false;
        if (giveBackScene())
            return;
    }
    say(tr("%1: sent to ComfyUI.").arg(sceneName(row)));
    skippedNote.clear();
    // An accepted prompt can still carry node errors. They are kept as a note and logged, and the
    // scene goes on.
    if (!body.value(QLatin1String("node_errors")).toObject().isEmpty()) {
        skippedNote = errorText(body);
        say(tr("ComfyUI skipped parts of the workflow: %1").arg(skippedNote));
    }
    startPolling();
}

// ---- the scene job's later steps -----------------------------------------------------------

void ComfyRunner::startPolling()
{
    // The helpers are static and get the worker itself, since row, serial and prompt id live here.
    SceneFollower::startPolling(this);
}

void ComfyRunner::poll(int row, int forSerial)
{
    SceneFollower::poll(this, row, forSerial);
}

void ComfyRunner::checkJobStillThere(int row, int forSerial)
{
    SceneFollower::checkJobStillThere(this, row, forSerial);
}

void ComfyRunner::cancelOnComfy(const QString &id)
{
    // The id is passed along because the callers clear promptId right after.
    SceneFollower::cancelOnComfy(this, id);
}

void ComfyRunner::collectAndSave(int row, int forSerial, const QJsonObject &outputs)
{
    SceneCollector::collectAndSave(this, row, forSerial, outputs);
}

void ComfyRunner::downloadNext(int row, int forSerial)
{
    SceneCollector::downloadNext(this, row, forSerial);
}

void ComfyRunner::sceneDone(int row)
{
    SceneCollector::sceneDone(this, row);
}

void ComfyRunner::discardParts()
{
    // Also called when no download has begun, and from the destructor, so it must cope with having
    // nothing to discard.
    SceneCollector::discardParts(this);
}
