/*
 * Watches one queued prompt until it ends in results, an error, a timeout or a loss. Each poll
 * asks ComfyUI for the prompt's history; the answer either leaves polling running, fails the scene
 * or passes the outputs to SceneCollector. While history has no entry, "/queue" is asked now and
 * then whether the prompt still exists. All state lives on the runner, and answers arrive later,
 * so each handler compares the serial it was started with against the runner's. Raising the serial
 * is what makes older answers harmless.
 */
#include "comfy/SceneFollower.h"

#include "comfy/ComfyAnswers.h"
#include "comfy/ComfyRunner.h"
#include "comfy/RunnerFailurePolicy.h"
#include "comfy/SceneCollector.h"
#include "common/Clock.h"
#include "common/Timing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>

namespace {
constexpr int kPollMs = Intervals::kWorkerPollMs;
constexpr int kHistoryTimeoutMs = 8000;
constexpr int kCancelTimeoutMs = 8000;
constexpr int kChecksEvery = 10;      // a "/queue" check every tenth poll without a history entry
constexpr int kPollErrorsAllowed = 5; // the sixth failed poll in a row loses the scene

// Reads the reply empty, so call it once per answer. A body that is not a JSON object becomes an
// empty object, which historyAnswered then counts as "not in history".
QJsonObject bodyOf(QNetworkReply *answer)
{
    return QJsonDocument::fromJson(answer->readAll()).object();
}
} // namespace

// Clears what the previous prompt left behind. A leftover pollInFlight would make every later poll
// return at once.
void SceneFollower::startPolling(ComfyRunner *r)
{
    r->pollErrors = 0;
    r->notInHistory = 0;
    r->notInQueue = 0;
    r->pollInFlight = false;
    r->timer.start(Timing::ms(kPollMs));
}

void SceneFollower::poll(ComfyRunner *r, int row, int forSerial)
{
    if (r->pollInFlight || forSerial != r->serial || r->promptId.isEmpty())
        return;
    // A limit of 0 or less, or a negative start time, switches the check off. With a limit of
    // 600000 ms, a scene at exactly 600000 goes on and one at 600001 is over.
    const qint64 limit = r->limitMs();
    if (limit > 0 && r->sceneStartMs >= 0 && Clock::monotonicMs() - r->sceneStartMs > limit) {
        if (r->plan.handOverSlow && r->queueHasOthers()) {
            overTime(r, row, limit);
            return;
        }
        // With hand-over off or no other worker to take the scene, it keeps running and the note
        // is given once.
        if (!r->longWarned) {
            r->longWarned = true;
            r->say(ComfyRunner::tr("%1: running longer than usual (%2 min). Nothing is cut.")
                       .arg(r->sceneName(row))
                       .arg(RunnerFailurePolicy::limitMinutes(limit)));
        }
    }
    r->pollInFlight = true;
    QNetworkReply *answer = r->get(r->url(QLatin1String("/history/") + r->promptId), kHistoryTimeoutMs);
    r->reply = answer;
    QObject::connect(answer, &QNetworkReply::finished, r, [=] { historyAnswered(r, answer, row, forSerial); });
}

// Gives up the scene here and offers it to another PC. Either redoFailed or sceneEnded lowers the
// queue's count of scenes in the making, one of them per call.
void SceneFollower::overTime(ComfyRunner *r, int row, qint64 limit)
{
    const qint64 minutes = RunnerFailurePolicy::limitMinutes(limit);
    const QString name = r->sceneName(row);
    ++r->timeouts;
    r->say(ComfyRunner::tr("%1: takes longer than %2 minutes on this PC.").arg(name).arg(minutes));
    // Needs the prompt id, so it comes before the id is cleared below.
    cancelOnComfy(r, r->promptId);
    // Raised before the abort: aborting emits finished, and historyAnswered must see an outdated
    // serial instead of counting a connection error.
    ++r->serial;
    r->timer.stop();
    r->pollInFlight = false;
    if (r->reply)
        r->reply->abort();
    r->promptId.clear();
    r->sceneActive = false;
    if (r->plan.queue->redoFailed(row, r->plan.pcId, 1)) {
        r->say(ComfyRunner::tr("%1: another PC makes it.").arg(name));
        Q_EMIT r->sceneReleased(row);
    } else {
        r->plan.queue->sceneEnded();
        ++r->failed;
        r->say(ComfyRunner::tr("%1: failed. It ran out of time on every PC that tried it.").arg(name));
        Q_EMIT r->sceneFinished(row, false, ComfyRunner::tr("It ran out of time."));
        r->emitCounts();
    }
    // With the automatic limit the first timeout is forgiven and the second takes this PC out;
    // otherwise the plan's setting decides at the first. The last PC stays in either way.
    const bool takeOut = (r->plan.autoLimit ? r->timeouts > 1 : r->plan.timeoutTakesOut) && r->queueHasOthers();
    if (takeOut) {
        r->takenOut = true;
        r->takenOutReason =
            ComfyRunner::tr("A scene took longer than %1 minutes. This PC is taken out of the run.").arg(minutes);
        r->say(r->takenOutReason);
        r->postFinishRun(true, r->takenOutReason);
    } else {
        r->postRunNext();
    }
}

void SceneFollower::historyAnswered(ComfyRunner *r, QNetworkReply *answer, int row, int forSerial)
{
    answer->deleteLater();
    // Returns before touching pollInFlight, which may by now belong to a newer prompt's request.
    if (forSerial != r->serial)
        return;
    r->pollInFlight = false;
    if (answer->error() != QNetworkReply::NoError) {
        if (++r->pollErrors > kPollErrorsAllowed) {
            r->timer.stop();
            r->connectionLost = true;
            r->sceneFailed(row, ComfyRunner::tr("The connection to ComfyUI was lost."), true);
        }
        return;
    }
    r->pollErrors = 0;
    const QJsonObject body = bodyOf(answer);
    if (!body.contains(r->promptId)) {
        // Counts 10, 20, 30 and so on trigger a queue check; the polls between them just wait.
        if (++r->notInHistory % kChecksEvery == 0)
            checkJobStillThere(r, row, forSerial);
        return;
    }
    const QJsonObject entry = body.value(r->promptId).toObject();
    const QJsonObject status = entry.value(QLatin1String("status")).toObject();
    if (status.value(QLatin1String("status_str")).toString() == QLatin1String("error")) {
        r->timer.stop();
        QString text = ComfyRunner::tr("ComfyUI reported an error while making this scene.");
        ComfyAnswers::executionError(status, &text);
        r->sceneFailed(row, text, true);
        return;
    }
    const QJsonObject outputs = entry.value(QLatin1String("outputs")).toObject();
    // Either sign of completion is enough: the completed flag, or outputs without it. With
    // neither, the next poll asks again.
    if (status.value(QLatin1String("completed")).toBool() != true && outputs.isEmpty())
        return;
    r->timer.stop();
    const QStringList list = ComfyAnswers::outputList(outputs);
    r->say(ComfyRunner::tr("ComfyUI report: %1 node(s) reused from the last run; results from: %2")
               .arg(ComfyAnswers::cachedCount(status))
               .arg(list.isEmpty() ? ComfyRunner::tr("none") : list.join(QLatin1String(", "))));
    SceneCollector::collectAndSave(r, row, forSerial, outputs);
}

// Does not set pollInFlight, so history polling continues beside it. The id is copied to tell
// later whether the runner still follows the same prompt.
void SceneFollower::checkJobStillThere(ComfyRunner *r, int row, int forSerial)
{
    QNetworkReply *answer = r->get(r->url(QStringLiteral("/queue")), kHistoryTimeoutMs);
    const QString id = r->promptId;
    QObject::connect(answer, &QNetworkReply::finished, r, [=] { queueCheckAnswered(r, answer, row, forSerial, id); });
}

void SceneFollower::queueCheckAnswered(ComfyRunner *r, QNetworkReply *answer, int row, int forSerial, const QString &id)
{
    answer->deleteLater();
    // A failed queue request proves nothing, so it leaves the missing count as it was.
    if (forSerial != r->serial || r->promptId != id || answer->error() != QNetworkReply::NoError)
        return;
    if (ComfyAnswers::inQueue(bodyOf(answer), id)) {
        r->notInQueue = 0;
        return;
    }
    // One miss is tolerated, since the prompt may have left the queue after history was last
    // asked. Missing at polls 10 and 20 means lost; being found in between starts the count again.
    if (++r->notInQueue <= 1)
        return;
    r->timer.stop();
    ++r->serial;
    r->pollInFlight = false;
    r->promptId.clear();
    r->sceneActive = false;
    // Kind 2 does not mark this PC as failed for the row, so the same PC may claim it again.
    // Without a queue, or after an earlier put-back, the scene fails.
    if (r->plan.queue && r->plan.queue->redoFailed(row, r->plan.pcId, 2)) {
        r->say(ComfyRunner::tr("%1: ComfyUI lost this scene (it was probably restarted). Trying again.")
                   .arg(r->sceneName(row)));
        Q_EMIT r->sceneReleased(row);
        r->postRunNext();
        return;
    }
    r->sceneFailed(row, ComfyRunner::tr("ComfyUI no longer has this scene in its queue (it was probably restarted)."),
                   true);
}

// Deletes first and then reads the queue, so that a prompt still reported there can be
// interrupted. The lambda keeps its own copy of the id because overTime clears the runner's right
// after this call.
void SceneFollower::cancelOnComfy(ComfyRunner *r, const QString &id)
{
    if (id.isEmpty())
        return;
    QJsonObject remove;
    remove.insert(QLatin1String("delete"), QJsonArray{id});
    QNetworkReply *deleted = r->postJson(QStringLiteral("/queue"), remove, kCancelTimeoutMs);
    QObject::connect(deleted, &QNetworkReply::finished, deleted, &QObject::deleteLater);

    QNetworkReply *answer = r->get(r->url(QStringLiteral("/queue")), kCancelTimeoutMs);
    QObject::connect(answer, &QNetworkReply::finished, r, [r, answer, id] {
        answer->deleteLater();
        if (answer->error() != QNetworkReply::NoError || !ComfyAnswers::inQueue(bodyOf(answer), id, true))
            return;
        QJsonObject which;
        which.insert(QLatin1String("prompt_id"), id);
        QNetworkReply *interrupted = r->postJson(QStringLiteral("/interrupt"), which, kCancelTimeoutMs);
        QObject::connect(interrupted, &QNetworkReply::finished, interrupted, &QObject::deleteLater);
    });
}

void SceneFollower::checkOtherJobs(ComfyRunner *r, QNetworkReply *answer)
{
    answer->deleteLater();
    // The run may have ended while the answer was on its way; the note would then be pointless.
    if (answer->error() != QNetworkReply::NoError || r->state == ComfyRunner::Idle)
        return;
    const int count = ComfyAnswers::foreignJobs(bodyOf(answer), r->ownPromptIds);
    if (count > 0)
        r->say(ComfyRunner::tr(
            "ComfyUI has %n other job(s) queued. They run first, so the first scene may take longer.", nullptr, count));
}
