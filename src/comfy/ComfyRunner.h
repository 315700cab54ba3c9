#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

#include "comfy/ComfyAnswers.h"
#include "comfy/RunPlan.h"
#include "comfy/SceneQueue.h"

class PartFile;
class QNetworkReply;

// One worker of a run: makes the run's scenes on one ComfyUI, one at a time, sharing a
// SceneQueue with the workers of the same run on other PCs. A scene goes claim -> upload ->
// queue -> follow -> download -> done; any failure on the way goes to sceneFailed.
//
// Every step of a scene carries the `serial` current when it began. Ending a scene in any way
// raises it, so answers of an abandoned step are dropped when they arrive.
class ComfyRunner : public QObject
{
    Q_OBJECT
public:
    enum State { Idle = 0, Running = 1, Paused = 2 };
    Q_ENUM(State)

    // One output file of a finished prompt to fetch through "/view".
    using Download = ComfyAnswers::Output;

    // Free bytes on the volume of a folder; below 0 when unknown. Tests replace it.
    using FreeSpaceProbe = std::function<qint64(const QString &folder)>;

    explicit ComfyRunner(QObject *parent = nullptr);
    ~ComfyRunner() override;

    void start(const RunPlan &plan);
    void pause();
    void resume();
    void stopAfterScene();
    void stop();
    bool giveBackScene();

    // The run's shared queue; scenes that already have a result are claimed and counted.
    static SceneQueuePtr makeQueue(const RunPlan &plan, int *doneCount = nullptr);

    // The results folder, through the result-file rules.
    static QString fileBase(const QString &name);
    static bool hasResult(const QString &folder, const QString &name, const QDateTime &since = QDateTime());
    static QStringList resultFiles(const QString &folder, const QString &name);
    static QHash<QString, QString> storedFingerprints(const QString &folder);
    static bool storeFingerprint(const QString &folder, const QString &name, const QString &fingerprint);

    // The readable text of a ComfyUI error answer; empty when it holds none.
    static QString errorText(const QJsonObject &reply);
    // The closing line of a run, shared with the run group; `diskFull` says it ends paused on a full disk.
    static QString summaryText(int done, int failed, bool stopped, bool diskFull, const QString &extra);

    // Tests only: nullptr restores the real volume query.
    static void setFreeSpaceProbe(FreeSpaceProbe probe);
    // Through the probe when one is set.
    static qint64 freeSpace(const QString &folder);

    QUrl url(const QString &path) const;
    // Time a scene may take on this PC in ms; 0 = no limit.
    qint64 limitMs() const;

Q_SIGNALS:
    void log(QString text);
    void stateChanged(ComfyRunner::State state);
    void sceneStarted(int index, QString name);
    void sceneFinished(int index, bool ok, QString message);
    void sceneReleased(int index);
    void counts(int done, int failed, int total);
    void finished(QString summary, bool stopped, bool anyFailed);

private:
    // Run control.
    void runNext();
    void postRunNext(int delayMs = 0);
    void finishRun(bool stopped, const QString &extra);
    void postFinishRun(bool stopped, const QString &extra);
    void setRunState(State newState);
    void enterPause();

    // Failure policy.
    void sceneFailed(int row, const QString &text, bool countsAgainstPc);
    void afterFailure();
    void finalizeFailed(bool all);
    bool queueHasOthers() const;

    // Submission.
    void beginScene(int row);
    void uploadImage(int row, int serial, int k, const QList<QString> &names);
    void uploadAnswered(QNetworkReply *answer, int row, int serial, int k, const QList<QString> &names);
    void queuePrompt(int row, const QList<QString> &names, int serial);
    void queueAnswered(QNetworkReply *answer, int row, int serial);

    // Following and collecting (SceneFollower, SceneCollector).
    friend class SceneFollower;
    friend class SceneCollector;
    void startPolling();
    void poll(int row, int serial);
    void checkJobStillThere(int row, int serial);
    void cancelOnComfy(const QString &id);
    void collectAndSave(int row, int serial, const QJsonObject &outputs);
    void downloadNext(int row, int serial);
    void sceneDone(int row);
    void discardParts();

    QNetworkReply *get(const QUrl &address, int timeoutMs);
    QNetworkReply *postJson(const QString &path, const QJsonObject &body, int timeoutMs);
    void say(const QString &text);
    QString sceneName(int row) const;
    int sceneCount() const { return int(plan.scenes.size()); }
    void emitCounts();
    QString shownAddress() const;
    QString unreachableText() const;

    QNetworkAccessManager network;
    QPointer<QNetworkReply> reply;
    QTimer timer;
    RunPlan plan;

public:
    // Read by the run group.
    State state = Idle;
    int currentRow = -1;
    bool pauseRequested = false;
    bool stopAfterRequested = false;
    bool sceneActive = false;
    bool connectionLost = false;
    bool diskFull = false;
    bool takenOut = false;
    QString takenOutReason;
    QString promptId;

private:
    int done = 0;
    int failed = 0;
    int serial = 0;
    qint64 sceneStartMs = -1; // Clock time the scene began; -1 = no scene timed
    qint64 sumMs = 0;
    int timedScenes = 0;
    bool slowerNoteShown = false;
    int pollErrors = 0;
    int notInHistory = 0;
    int notInQueue = 0;
    bool pollInFlight = false;
    bool stopRequested = false;
    int failStreak = 0;
    bool lastWasMemory = false;
    int timeouts = 0;
    bool longWarned = false;
    QString skippedNote;
    QSet<QString> ownPromptIds;
    QString clientId;
    QList<Download> downloads;
    QStringList savedFiles;
    int downloadIndex = 0;

    // The file in flight and the finished ones of this scene, all still under their ".part" names.
    std::unique_ptr<PartFile> partFile;
    QStringList partTargets;
};
