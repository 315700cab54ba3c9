/*
 * Hands out the rows of a run to competing workers and keeps count of those being made. A claim
 * marks a row and raises the count; afterwards the row is freed, parked for another PC or ended,
 * and each of these lowers the count again. Parked and ended rows stay marked, so scans pass them
 * over. Public operations take the mutex themselves, while the helpers ending in "Locked" and
 * otherEligible expect it to be held.
 */
#include "comfy/SceneQueue.h"

#include <QMutexLocker>

#include <utility>

SceneQueue::SceneQueue(int rowCount)
    : sceneState(qMax(0, rowCount), '\0')
{
}

int SceneQueue::claim(const void *worker, const QString &pcId)
{
    QMutexLocker lock(&mutex);
    const int rows = rowCount();
    for (int row = qMax(0, cursor); row < rows; ++row) {
        if (!mayClaimLocked(row, worker, pcId))
            continue;
        // The giver is forgotten once someone claims the row; failures and reservations stay.
        lastWorker.remove(row);
        sceneState[row] = 1;
        ++taken;
        return row;
    }
    return -1;
}

bool SceneQueue::mayClaimLocked(int row, const void *worker, const QString &pcId) const
{
    if (row < 0 || row >= rowCount() || sceneState.at(row) != 0)
        return false;
    if (!pcId.isEmpty()) {
        const QString pin = pinnedPc.value(row);
        // With PCs A and B attached and the row failed on A, A is refused while B could make it.
        // Once B detaches, A may claim it again.
        const bool notHere = failedOn.value(row).contains(pcId) || (!pin.isEmpty() && pin != pcId);
        // Left to the others only while one of them could still make it.
        if (notHere && otherEligible(row, pcId))
            return false;
    }
    // A worker does not get back a row it just released, unless it is the only one and no scene is
    // being moved.
    const auto giver = lastWorker.constFind(row);
    return !(giver != lastWorker.constEnd() && giver.value() == worker && (runners >= 2 || moving));
}

bool SceneQueue::canClaimAnyLocked(const void *worker) const
{
    // A worker without a recorded PC gets an empty id, which skips the failure and reservation
    // tests.
    const QString pcId = workerPc.value(worker);
    for (int row = qMax(0, cursor); row < rowCount(); ++row)
        if (mayClaimLocked(row, worker, pcId))
            return true;
    return false;
}

bool SceneQueue::otherEligible(int row, const QString &pcId) const
{
    const QSet<QString> failed = failedOn.value(row);
    const QString pin = pinnedPc.value(row);
    for (const QString &pc : pcs) {
        if (pc == pcId || failed.contains(pc))
            continue;
        // A row reserved for a third PC is out of reach for this other PC too.
        if (!pin.isEmpty() && pin != pc && pin != pcId)
            continue;
        return true;
    }
    return false;
}

void SceneQueue::release(int row, const void *worker)
{
    QMutexLocker lock(&mutex);
    if (worker)
        lastWorker.insert(row, worker);
    freeRowLocked(row);
}

void SceneQueue::park(int row, const QString &pcId, const QString &reason)
{
    // The row's state stays claimed, so only takeParked brings it back to a worker.
    QMutexLocker lock(&mutex);
    failedOn[row].insert(pcId);
    if (!parked.contains(row))
        parked.append(row);
    parkReason.insert(row, reason);
    lowerTakenLocked();
}

bool SceneQueue::redoFailed(int row, const QString &pcId, int kind, const QString &pinTo)
{
    QMutexLocker lock(&mutex);
    // Both refusals come before any change, so false leaves the queue as it was.
    if (kind < 1 || redoCount.value(row) > 0)
        return false;
    if (!pinTo.isEmpty() && (!pcs.contains(pinTo) || (kind == 1 && pinTo == pcId)))
        return false;
    redoCount[row] += 1;
    if (kind == 1) {
        bool others = false;
        for (const QString &pc : std::as_const(pcs))
            others = others || pc != pcId;
        // A lone PC is not marked, so a PC that joins later gets no precedence over it.
        if (others)
            failedOn[row].insert(pcId);
    }
    if (!pinTo.isEmpty())
        pinnedPc.insert(row, pinTo);
    freeRowLocked(row);
    return true;
}

QList<QPair<int, QString>> SceneQueue::takeExhausted(bool all)
{
    QMutexLocker lock(&mutex);
    QList<QPair<int, QString>> result;
    // Runs backwards so that removals do not shift rows still to be visited, and prepends to
    // restore the order. From 4, 7, 9 with 4 and 9 exhausted, the result is 4, 9.
    for (int i = int(parked.size()) - 1; i >= 0; --i) {
        const int row = parked.at(i);
        bool exhausted = all;
        if (!exhausted) {
            const QSet<QString> failed = failedOn.value(row);
            // With no PC attached this stays true, so every parked row is returned.
            exhausted = true;
            for (const QString &pc : std::as_const(pcs))
                exhausted = exhausted && failed.contains(pc);
        }
        if (!exhausted)
            continue;
        parked.removeAt(i);
        result.prepend(qMakePair(row, parkReason.value(row)));
    }
    return result;
}

bool SceneQueue::hasMore() const
{
    // True does not promise a successful claim: the free row may be barred for the asking worker.
    QMutexLocker lock(&mutex);
    return sceneState.indexOf('\0', qMax(0, cursor)) >= 0;
}

void SceneQueue::attach(const QString &pcId)
{
    QMutexLocker lock(&mutex);
    ++runners;
    if (!pcId.isEmpty())
        pcs.insert(pcId);
}

void SceneQueue::detach(const void *worker, const QString &pcId)
{
    {
        // This block must end before the mutex is locked again below, or the thread would wait for
        // itself.
        QMutexLocker lock(&mutex);
        avgMs.remove(worker);
        workerPc.remove(worker);
    }
    QMutexLocker lock(&mutex);
    runners = qMax(0, runners - 1);
    pcs.remove(pcId);
}

void SceneQueue::setAverage(const void *worker, qint64 ms, const QString &pcId)
{
    QMutexLocker lock(&mutex);
    avgMs.insert(worker, ms);
    if (!pcId.isEmpty())
        workerPc.insert(worker, pcId);
}

void SceneQueue::sceneEnded()
{
    QMutexLocker lock(&mutex);
    lowerTakenLocked();
}

void SceneQueue::putBack(int row)
{
    QMutexLocker lock(&mutex);
    freeRowLocked(row);
}

int SceneQueue::takeParked(const QString &pcId)
{
    QMutexLocker lock(&mutex);
    for (int i = 0; i < parked.size(); ++i) {
        const int row = parked.at(i);
        if (failedOn.value(row).contains(pcId))
            continue;
        parked.removeAt(i);
        // Parking had lowered the count; the row's state was never freed and needs no change.
        ++taken;
        return row;
    }
    return -1;
}

int SceneQueue::freeRows() const
{
    QMutexLocker lock(&mutex);
    int count = 0;
    for (int row = qMax(0, cursor); row < rowCount(); ++row)
        count += sceneState.at(row) == 0 ? 1 : 0;
    return count;
}

void SceneQueue::lowerTakenLocked()
{
    taken = qMax(0, taken - 1);
}

void SceneQueue::freeRowLocked(int row)
{
    // The row must be valid and in a worker's hands, since the count drops too. With the cursor at
    // 5, freeing row 2 moves it to 2 so scans find it.
    sceneState[row] = 0;
    lowerTakenLocked();
    if (row < cursor)
        cursor = row;
}
