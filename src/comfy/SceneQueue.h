#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QString>

// The scenes of one run, shared by every worker of the run and by the run group. A scene is
// known by its row in the plan's scene list; the queue only tracks who may make which row.
//
// Holders read and write the fields directly, but only with `mutex` held. The mutex is not
// recursive: no member calls another locking member while it holds it. Workers are known by
// the address of the worker object, compared and never dereferenced.
class SceneQueue
{
public:
    QSet<QString> pcs;                  // connection ids of the attached workers
    QList<int> parked;                  // rows failed somewhere, waiting for another PC, in parking order
    QHash<int, QString> parkReason;     // row -> failure text of its last parking; kept after it leaves `parked`
    QHash<int, int> redoCount;          // row -> times put back by redoFailed (0 or 1)
    QHash<int, QSet<QString>> failedOn; // row -> PCs the scene failed or ran out of time on
    QHash<int, QString> pinnedPc;       // row -> the one PC a put-back scene is reserved for
    mutable QMutex mutex;               // guards every other field
    QByteArray sceneState;              // one byte per row: 0 free, 1 claimed (made, done, failed or parked)
    QHash<const void *, qint64> avgMs;  // worker -> its average scene time in ms
    QHash<const void *, QString> workerPc; // worker -> its PC, for judging what another worker may take
    QHash<int, const void *> lastWorker; // row -> the worker that handed it back
    int cursor = 0;                     // every scan starts here; only ever lowered
    int runners = 0;                    // attached workers
    bool moving = false;                // a scene moved off a PC waits for another PC
    int taken = 0;                      // scenes being made right now; never below 0

    explicit SceneQueue(int rowCount = 0);
    SceneQueue(const SceneQueue &) = delete;
    SceneQueue &operator=(const SceneQueue &) = delete;

    int rowCount() const { return int(sceneState.size()); }

    // The lowest free row this worker may take, marked claimed; -1 when there is none for it
    // now (free rows may still exist for other workers).
    int claim(const void *worker, const QString &pcId);
    // Caller holds `mutex`: another attached PC could still make the row.
    bool otherEligible(int row, const QString &pcId) const;
    // Caller holds `mutex`: `claim` would give this free row to the worker on `pcId`.
    bool mayClaimLocked(int row, const void *worker, const QString &pcId) const;
    // Caller holds `mutex`: some free row is one `claim` would give to this worker (on its known PC).
    bool canClaimAnyLocked(const void *worker) const;
    // The worker hands the row back; it becomes free at once and the giver is remembered.
    void release(int row, const void *worker);
    // The row failed on `pcId` and waits for another PC; it stays claimed.
    void park(int row, const QString &pcId, const QString &reason);
    // Puts a timed-out (kind 1) or lost (kind 2) scene back once per run, optionally reserved
    // for `pinTo`. False means it was put back before (or the request is void): fail the scene.
    bool redoFailed(int row, const QString &pcId, int kind, const QString &pinTo = QString());
    // Removes and returns, in parking order, the parked rows every attached PC has failed on
    // (every parked row when `all`), each with its reason.
    QList<QPair<int, QString>> takeExhausted(bool all);
    // Some row from `cursor` on is free.
    bool hasMore() const;

    // The locked steps holders take besides the operations above.
    void attach(const QString &pcId);
    void detach(const void *worker, const QString &pcId);
    void setAverage(const void *worker, qint64 ms, const QString &pcId = QString());
    // A scene that is done or failed for good leaves the hands of its worker; the row stays claimed.
    void sceneEnded();
    // A scene whose PC became unreachable goes back to the free rows.
    void putBack(int row);
    // The first parked row that has not failed on `pcId`, taken off the parked list; -1 when none.
    int takeParked(const QString &pcId);
    int freeRows() const;

private:
    void lowerTakenLocked();
    void freeRowLocked(int row);
};

using SceneQueuePtr = QSharedPointer<SceneQueue>;
