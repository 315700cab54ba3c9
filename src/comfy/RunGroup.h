#pragma once

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>

#include "comfy/ComfyConnection.h"
#include "comfy/ComfyRunner.h"
#include "comfy/RunGroupRecords.h"
#include "comfy/RunPlan.h"
#include "comfy/SceneQueue.h"

class QNetworkReply;
class QTimer;

// One run of a profile over one or more ComfyUI servers: one worker per PC on a shared queue.
// The group probes the chosen PCs, checks that each has what the workflow needs, relays the
// workers' reports with its own counts, lets free PCs help, hands a dropped PC's rest to another
// PC, lets a dropped PC rejoin, and ends the run.
//
// Every network answer carries the generation it was sent with; a stop or a new round makes
// older answers harmless.
class RunGroup : public QObject
{
    Q_OBJECT
public:
    using Worker = RunGroupWorker;
    using PcInfo = RunGroupPcInfo;

    explicit RunGroup(QObject *parent = nullptr);
    ~RunGroup() override;

    void start(const RunPlan &plan, const QList<ComfyConnection> &connections);
    void continueWithReady();

    void pause();
    void resume();
    void stopAfterScene();
    void stop();

    bool removePc(const QString &name);
    void retryPc(const QString &name);
    bool moveScene(int row);

    bool canMoveScene(int row) const;
    bool canRemovePc(const QString &name) const;
    int workerCount() const;
    bool pauseRequested() const;
    bool stopAfterRequested() const;
    QList<PcInfo> pcInfos() const;

    // What a ComfyUI lacks for the workflow: "model X" items in the order found, then "node Y".
    static QStringList missingOn(const QJsonObject &graph, const QJsonObject &objectInfo);

Q_SIGNALS:
    void log(QString text);
    void pcLost(QString name);
    void sceneOnPc(int index, QString pcName);
    void stateChanged(ComfyRunner::State state);
    void sceneStarted(int index, QString name);
    void sceneFinished(int index, bool ok, QString message);
    void sceneReleased(int index);
    void counts(int done, int failed, int total);
    void finished(QString summary, bool stopped, bool anyFailed);
    void needDecision(QString text);

private:
    // Start, probe and compatibility.
    void probeAndStart();
    void checkCompatibility(const QList<ComfyConnection> &connections);
    QNetworkReply *ask(const ComfyConnection &conn, const QString &path, int timeoutMs);

    // Workers and their events.
    void createWorker(const ComfyConnection &conn, bool prefixed);
    void startWorkers(const QList<ComfyConnection> &connections);
    void startWorker(ComfyRunner *runner, const ComfyConnection &conn, bool canHandOver);
    void workerEnded(ComfyRunner *runner, const ComfyConnection &conn, bool stopped);
    void workerFinished(bool stopped);
    void workerStateChanged();
    void endRun(bool stopped, const QString &extra);

    // Free PCs, helpers, take-over and rejoin.
    void checkHelp();
    void helpAnswered(QNetworkReply *answer, const ComfyConnection &conn, int gen);
    void addHelper(const ComfyConnection &conn);
    QList<ComfyConnection> takeoverCandidates(const ComfyConnection &from) const;
    void tryTakeover();
    void pollTakeover();
    void postPollTakeover(int delayMs);
    void takeoverAnswered(QNetworkReply *answer, const ComfyConnection &conn, int gen);
    void tryRejoin(const ComfyConnection &conn, bool manual);
    void rejoinAnswered(QNetworkReply *answer, const ComfyConnection &conn, bool manual, int gen);
    void checkRejoin();
    bool helperAvailable() const;

    // Small reads.
    bool queueHasMore() const;
    void setMoving(bool on);
    bool isFreeFor(const ComfyConnection &conn) const;
    bool hasLiveWorker(const QString &connectionId) const;
    bool inLost(const QString &connectionId) const;
    const Worker *holderOf(int row) const;
    static bool reachable(const Worker &w);
    static bool running(const Worker &w);
    void say(const QString &text);

    QNetworkAccessManager network;
    QList<Worker> workers;
    RunPlan plan;
    QList<ComfyConnection> chosen;
    SceneQueuePtr queue;

public:
    // Read by the page and the shell; `owner` and `helpAllowed` are written by the page.
    ComfyRunner::State state = ComfyRunner::Idle;
    QString owner;
    bool helpAllowed = false;

private:
    bool probing = false;
    bool starting = false;
    bool awaitingDecision = false;
    QList<ComfyConnection> ready;
    bool stopDuringProbe = false;
    ComfyConnection takeoverFrom;
    QStringList takenOutNames;
    QList<ComfyConnection> lost;
    bool takeoverActive = false;
    int takeoverGen = 0;
    bool stopRequested = false;
    bool diskFull = false;
    bool lastStopped = false;
    int done = 0;
    int failed = 0;
    int total = 0;
    int generation = 0;
    bool helpCheckBusy = false;
    QTimer *tick = nullptr;
    QStringList helperIds;
    QStringList removedIds;
    bool rejoinBusy = false;
    qint64 lastRejoinTry = 0;
    QStringList excludedIds;
    QStringList releaseWhenDone; // helpers given back to a waiting profile
};
