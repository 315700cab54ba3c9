/*
 * Turns the outputs of a finished prompt into result files in the output folder. The files are
 * fetched one after another, each streamed into a part file, and take their final names together
 * after the last one. The runner holds all state: its serial marks the current attempt, and an
 * answer carrying another serial is ignored. Each path ends in a finished scene, a failed scene or
 * such an ignored answer.
 */
#include "comfy/SceneCollector.h"

#include "comfy/ComfyAddress.h"
#include "comfy/ComfyRunner.h"
#include "comfy/PartFile.h"
#include "comfy/ResultCommit.h"
#include "comfy/ResultFiles.h"
#include "common/Clock.h"
#include "model/SceneTools.h"
#include "workflow/WorkflowType.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
constexpr int kDownloadTimeoutMs = 60000;
constexpr qint64 kReadBufferBytes = 4 * 1024 * 1024; // what Qt holds before the file takes it
constexpr qint64 kDiskReserveBytes = 20 * 1024 * 1024;
constexpr int kAnswerQuoteChars = 400;

using Download = ComfyRunner::Download;

bool isVideoWorkflow(qint32 type)
{
    return type == WorkflowType::TextToVideo || type == WorkflowType::ImageToVideo
           || type == WorkflowType::ImageAndVideo;
}
} // namespace

// Starts a fresh collection: the lists and part files of an earlier attempt go first, since the
// download index and the final move work on them.
void SceneCollector::collectAndSave(ComfyRunner *r, int row, int forSerial, const QJsonObject &outputs)
{
    r->downloads.clear();
    r->savedFiles.clear();
    r->downloadIndex = 0;
    discardParts(r);
    QList<Download> previews;
    ComfyAnswers::collectOutputs(outputs, &r->downloads, &previews);
    // Previews are used only when there is no saved output at all; next to saved files they are
    // ignored.
    if (r->downloads.isEmpty() && !previews.isEmpty()) {
        r->downloads = previews;
        r->say(
            ComfyRunner::tr("The workflow only makes preview files (no Save node). The previews are saved instead."));
    }
    // Pictures alone do not count as a result when a video workflow reported a skipped part.
    // Without such a note they are accepted.
    if (isVideoWorkflow(r->plan.info.type) && !r->skippedNote.isEmpty()) {
        bool video = false;
        for (const Download &d : std::as_const(r->downloads))
            video = video || ComfyAnswers::isVideoSuffix(QFileInfo(d.filename).suffix());
        if (!video) {
            r->sceneFailed(row,
                           ComfyRunner::tr("The video part was skipped by ComfyUI, only pictures came out. Reason: %1")
                               .arg(r->skippedNote),
                           false);
            return;
        }
    }
    if (!r->downloads.isEmpty()) {
        downloadNext(r, row, forSerial);
        return;
    }
    QString answered = QString::fromUtf8(QJsonDocument(outputs).toJson(QJsonDocument::Compact));
    // The quote is cut so that a large answer does not flood the message.
    if (answered.size() > kAnswerQuoteChars)
        answered = answered.left(kAnswerQuoteChars) + QLatin1String("...");
    r->sceneFailed(
        row, ComfyRunner::tr("ComfyUI finished, but no picture or video came out. ComfyUI answered: %1").arg(answered),
        true);
}

// Works as a loop over the downloads: each good answer raises the index and calls this again,
// until the index reaches the end and the files are moved.
void SceneCollector::downloadNext(ComfyRunner *r, int row, int forSerial)
{
    if (forSerial != r->serial)
        return;
    if (r->downloadIndex >= r->downloads.size()) {
        // Only now do the files take their names: a scene is in place whole or not at all.
        QString failedTarget;
        if (!ResultCommit::moveIntoPlace(r->partTargets, &failedTarget)) {
            // The part file of the failed target is still there, so its size tells saveFailed how
            // much room was needed.
            const qint64 size = QFileInfo(PartFile::partPath(failedTarget)).size();
            r->partTargets.clear(); // the unmoved ".part" files keep the new results
            saveFailed(r, row, failedTarget, size);
            return;
        }
        r->partTargets.clear();
        sceneDone(r, row);
        return;
    }
    const Download download = r->downloads.at(r->downloadIndex);
    // The name comes from the scene; the server's names only pick the file.
    const QString name = ResultFiles::resultFileName(r->sceneName(row), r->downloadIndex, int(r->downloads.size()),
                                                     QFileInfo(download.filename).suffix());
    const QString path = QDir(r->plan.outputFolder).filePath(name);
    r->partFile = std::make_unique<PartFile>(path);
    // The parts already fetched are dropped too, because the scene cannot be completed.
    if (!r->partFile->open()) {
        discardParts(r);
        saveFailed(r, row, path, 0);
        return;
    }
    const QUrl address = ComfyAddress(r->plan.address).view(download.filename, download.subfolder, download.type);
    QNetworkReply *answer = r->get(address, kDownloadTimeoutMs);
    answer->setReadBufferSize(kReadBufferBytes);
    r->reply = answer;
    QObject::connect(answer, &QNetworkReply::readyRead, r, [r, answer, forSerial] {
        // The data is taken out before the checks, so that a full read buffer does not stall an
        // answer that is no longer wanted.
        const QByteArray chunk = answer->readAll();
        if (forSerial != r->serial || !r->partFile || answer->error() != QNetworkReply::NoError)
            return;
        // The abort still leads to the finished signal. There the part file's failed state is
        // looked at first, so this counts as a failed save and not as a lost connection.
        if (!r->partFile->write(chunk))
            answer->abort();
    });
    QObject::connect(answer, &QNetworkReply::finished, r, [=] { downloadAnswered(r, answer, row, forSerial); });
}

void SceneCollector::downloadAnswered(ComfyRunner *r, QNetworkReply *answer, int row, int forSerial)
{
    answer->deleteLater();
    if (forSerial != r->serial || !r->partFile)
        return;
    // Kept now, because the part file is gone by the time the path is used below.
    const QString path = r->partFile->target();
    // The last bytes may arrive without a readyRead of their own.
    if (!r->partFile->failed() && answer->error() == QNetworkReply::NoError && answer->bytesAvailable() > 0)
        r->partFile->write(answer->readAll());
    if (!r->partFile->failed() && answer->error() != QNetworkReply::NoError) {
        if (ComfyAnswers::isConnectionError(answer->error())) {
            // Tells a PC that cannot be reached from a server that answered with an error; the
            // other branch clears the flag.
            r->connectionLost = true;
            r->sceneFailed(row,
                           ComfyRunner::tr("The connection to ComfyUI at %1 was lost while downloading the result.")
                               .arg(r->shownAddress()),
                           true);
        } else {
            r->connectionLost = false;
            r->sceneFailed(row, ComfyRunner::tr("The result could not be downloaded: %1").arg(answer->errorString()),
                           true);
        }
        return;
    }
    const qint64 expected = answer->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (!r->partFile->finish()) {
        // The header may be absent and then reads as 0, so the larger of the announced and the
        // written size is used.
        const qint64 size = qMax(expected, r->partFile->written());
        discardParts(r);
        saveFailed(r, row, path, size);
        return;
    }
    r->partFile.reset();
    // The finished part waits here under its target path; the rename comes only after the last
    // download.
    r->partTargets << path;
    r->savedFiles << QFileInfo(path).fileName();
    ++r->downloadIndex;
    downloadNext(r, row, forSerial);
}

// Decides between a full disk and any other save error. A file of 5 MiB needs 25 MiB free with the
// reserve; below that the disk counts as full. A negative free space is not taken as full.
void SceneCollector::saveFailed(ComfyRunner *r, int row, const QString &path, qint64 size)
{
    const qint64 free = r->freeSpace(r->plan.outputFolder);
    if (free >= 0 && free < size + kDiskReserveBytes) {
        r->diskFull = true;
        r->sceneFailed(
            row,
            ComfyRunner::tr(
                "The disk is full: free some space, then press Continue. The scenes that are done are kept."),
            false);
        return;
    }
    r->sceneFailed(row, ComfyRunner::tr("The result could not be saved to %1.").arg(QDir::toNativeSeparators(path)),
                   false);
}

void SceneCollector::sceneDone(ComfyRunner *r, int row)
{
    ++r->done;
    // From here on, late answers of this scene no longer match the serial.
    ++r->serial;
    r->sceneActive = false;
    r->promptId.clear();
    const Scene &scene = r->plan.scenes.at(row);
    r->storeFingerprint(r->plan.outputFolder, scene.name, SceneTools::fingerprint(scene));
    // Outputs of an earlier attempt that this one did not write would pass for current results.
    ResultCommit::removeStale(r->plan.outputFolder, scene.name, r->savedFiles, r->plan.scenes);
    const QString files = r->savedFiles.join(QLatin1String(", "));
    r->say(ComfyRunner::tr("%1: done (%2).").arg(scene.name, files));
    // A negative start time means the scene was not timed, so it stays out of the average.
    if (r->sceneStartMs >= 0) {
        r->sumMs += Clock::monotonicMs() - r->sceneStartMs;
        ++r->timedScenes;
        r->plan.queue->setAverage(r, r->sumMs / r->timedScenes, r->plan.pcId);
    }
    // One good scene ends a run of failures and timeouts.
    r->failStreak = 0;
    r->timeouts = 0;
    // The queue and the runner's own counters are up to date before the signals go out, and the
    // next scene is asked for last.
    r->plan.queue->sceneEnded();
    Q_EMIT r->sceneFinished(row, true, files);
    r->emitCounts();
    r->postRunNext();
}

// Removes the file being written and the finished parts still waiting for their names. Results
// already moved into place are not touched.
void SceneCollector::discardParts(ComfyRunner *r)
{
    if (r->partFile) {
        r->partFile->remove();
        r->partFile.reset();
    }
    for (const QString &target : std::as_const(r->partTargets))
        PartFile::removePart(target);
    r->partTargets.clear();
}
