/*
 * Drives a SceneQueue through the rules that decide which worker gets which row, then checks the
 * plain records that carry the queue around. The tests bring a queue into a known state, through
 * its calls or by writing its fields, and compare one decision with the bookkeeping left behind.
 * claim() turns a free row into a claimed one; release(), putBack() and an accepted redoFailed()
 * free it again, while park() leaves it claimed and lists it for takeParked() or takeExhausted().
 * The counter taken follows the rows in work. One test runs eight threads on a single queue.
 */
#include "comfy/ComfyConnection.h"
#include "comfy/RunGroupRecords.h"
#include "comfy/RunPlan.h"
#include "comfy/SceneQueue.h"
#include "support/TestMain.h"

#include <QAtomicInt>
#include <QThread>

#include <thread>
#include <vector>

namespace {
// Workers are told apart by pointer, so two chars with distinct addresses are enough; their values
// play no part.
const char workerA = 'a';
const char workerB = 'b';
const void *const wA = &workerA;
const void *const wB = &workerB;

QString s(const char *text)
{
    return QString::fromLatin1(text);
}

// "row=pc" entries, for compact tables.
QList<QPair<int, QString>> pairs(const QStringList &entries)
{
    // "0=c1" becomes (0, "c1"). An entry has to contain the '=' that ends the row number.
    QList<QPair<int, QString>> out;
    for (const QString &e : entries) {
        const qsizetype eq = e.indexOf(QLatin1Char('='));
        out.append(qMakePair(e.left(eq).toInt(), e.mid(eq + 1)));
    }
    return out;
}

void setPcs(SceneQueue &q, const QStringList &pcs)
{
    for (const QString &pc : pcs)
        q.attach(pc);
}

// Writes the state directly instead of calling claim(), so taken stays 0 and no worker is tied to
// these rows.
void claimAll(SceneQueue &q, const QList<int> &rows)
{
    for (const int row : rows) {
        q.sceneState[row] = 1;
    }
}
} // namespace

class TestSceneQueue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each case asks what one claim by pc returns; -1 means there is nothing for it now. The
    // lowest row that is allowed wins, so in the two-row cases a result of 1 shows that row 0 was
    // passed over.
    void claimOrder_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("claimed");
        QTest::addColumn<QStringList>("failed");
        QTest::addColumn<QStringList>("pinned");
        QTest::addColumn<QStringList>("pcs");
        QTest::addColumn<QString>("pc");
        QTest::addColumn<int>("expected");

        const QStringList two{s("main"), s("c1")};
        QTest::newRow("every row has a result") << 3 << QList<int>{0, 1, 2} << QStringList() << QStringList() << two << s("c1") << -1;
        QTest::newRow("lowest free row") << 4 << QList<int>{0, 2} << QStringList() << QStringList() << two << s("c1") << 1;
        QTest::newRow("failed here, another PC may take it")
            << 2 << QList<int>{} << QStringList{s("0=c1")} << QStringList() << two << s("c1") << 1;
        // Once both attached PCs have failed row 0, leaving it for the other one would strand it,
        // so the failures stop counting and c1 gets 0 again.
        QTest::newRow("failed on every PC: may be taken again")
            << 2 << QList<int>{} << QStringList{s("0=c1"), s("0=main")} << QStringList() << two << s("c1") << 0;
        QTest::newRow("failed here, no other PC attached")
            << 2 << QList<int>{} << QStringList{s("0=c1")} << QStringList() << QStringList{s("c1")} << s("c1") << 0;
        QTest::newRow("only free row failed here, another PC may take it")
            << 1 << QList<int>{} << QStringList{s("0=c1")} << QStringList() << two << s("c1") << -1;
        QTest::newRow("no PC id ignores failures")
            << 2 << QList<int>{} << QStringList{s("0=c1")} << QStringList() << two << QString() << 0;
        QTest::newRow("pinned to another attached PC")
            << 2 << QList<int>{} << QStringList() << QStringList{s("0=main")} << two << s("c1") << 1;
        QTest::newRow("pinned to this PC") << 2 << QList<int>{} << QStringList() << QStringList{s("0=c1")} << two << s("c1") << 0;
        // A pin binds only while its PC is attached. c2 is not in the list, so c1 may take row 0.
        QTest::newRow("pinned to a PC that left the run")
            << 2 << QList<int>{} << QStringList() << QStringList{s("0=c2")} << two << s("c1") << 0;
        // A pin also gives way once its PC has failed the row: main is attached, yet c1 gets row
        // 0.
        QTest::newRow("pinned to a PC that failed it")
            << 2 << QList<int>{} << QStringList{s("0=main")} << QStringList{s("0=main")} << two << s("c1") << 0;
        QTest::newRow("pinned elsewhere, third PC also waits")
            << 2 << QList<int>{} << QStringList() << QStringList{s("0=main")} << QStringList{s("main"), s("c1"), s("c2")}
            << s("c2") << 1;
        // Compared with the plain failed-here case only the pin is new, and the answer changes
        // from 1 to 0. main has not failed row 0, but the pin to the absent c2 keeps it from
        // counting as a PC that could take it.
        QTest::newRow("failed here, the other PC's row is pinned to a third")
            << 2 << QList<int>{} << QStringList{s("0=c1")} << QStringList{s("0=c2")} << two << s("c1") << 0;
    }

    void claimOrder()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, claimed);
        QFETCH(QStringList, failed);
        QFETCH(QStringList, pinned);
        QFETCH(QStringList, pcs);
        QFETCH(QString, pc);
        QFETCH(int, expected);

        SceneQueue q(rows);
        setPcs(q, pcs);
        claimAll(q, claimed);
        for (const auto &f : pairs(failed))
            q.failedOn[f.first].insert(f.second);
        for (const auto &p : pairs(pinned))
            q.pinnedPc.insert(p.first, p.second);

        QCOMPARE(q.claim(wA, pc), expected);
        QCOMPARE(q.taken, expected >= 0 ? 1 : 0);
        if (expected >= 0)
            QCOMPARE(int(q.sceneState.at(expected)), 1);
    }

    // Cases for a worker that meets a row it gave back itself. With runners at 2 the row is left
    // for somebody else; with runners at 1 nobody else would come, so the giver gets it unless
    // moving is set. A different worker is not held back in either situation.
    void handedBackRow_data()
    {
        QTest::addColumn<int>("runners");
        QTest::addColumn<bool>("moving");
        QTest::addColumn<bool>("sameWorker");
        QTest::addColumn<int>("expected");

        QTest::newRow("giver skips it while others are attached") << 2 << false << true << -1;
        QTest::newRow("another worker takes it") << 2 << false << false << 3;
        QTest::newRow("giver alone takes it back") << 1 << false << true << 3;
        QTest::newRow("giver alone waits while the scene is moved") << 1 << true << true << -1;
        QTest::newRow("another worker takes it while moving") << 1 << true << false << 3;
    }

    void handedBackRow()
    {
        QFETCH(int, runners);
        QFETCH(bool, moving);
        QFETCH(bool, sameWorker);
        QFETCH(int, expected);

        SceneQueue q(4);
        // runners is set without attach(), so pcs stays empty and no failure or pin rule
        // interferes.
        q.runners = runners;
        for (int row = 0; row < 4; ++row)
            QCOMPARE(q.claim(wA, s("main")), row);
        q.release(3, wA);
        QCOMPARE(q.taken, 3);
        QCOMPARE(q.lastWorker.value(3), wA);
        q.moving = moving;

        QCOMPARE(q.claim(sameWorker ? wA : wB, s("main")), expected);
        // Taking the row wipes the memory of its giver. A refused claim has to keep it, or the
        // same worker would get the row at its next try.
        if (expected >= 0) {
            QVERIFY(!q.lastWorker.contains(3));
            QCOMPARE(q.taken, 4);
        } else {
            QCOMPARE(q.lastWorker.value(3), wA);
            QCOMPARE(q.taken, 3);
            // A refusal is not the end of the run: the row is still free and counted, so a later
            // claim can succeed.
            QVERIFY(q.hasMore());
        }
    }

    void releaseFreesRowAndLowersCursor()
    {
        SceneQueue q(6);
        QCOMPARE(q.claim(wA, QString()), 0);
        QCOMPARE(q.claim(wA, QString()), 1);
        // With the cursor at 5 a scan upwards from there would miss row 1, so release() has to
        // pull it down to the freed row.
        q.cursor = 5; // as if every lower row had been scanned past
        q.release(1, nullptr);
        QCOMPARE(q.cursor, 1);
        QVERIFY(!q.lastWorker.contains(1)); // no giver given: nobody is remembered
        QCOMPARE(q.taken, 1);
        // The first release of row 0 brings taken from 1 to 0, and the second must not take it to
        // -1.
        q.release(0, wB);
        q.release(0, wA); // a later giver replaces the earlier one
        QCOMPARE(q.lastWorker.value(0), wA);
        QCOMPARE(q.cursor, 0);
        QCOMPARE(q.taken, 0);
    }

    void parkKeepsRowClaimed()
    {
        SceneQueue q(3);
        setPcs(q, {s("main"), s("c1")});
        QCOMPARE(q.claim(wA, s("main")), 0);
        // The second park adds c1 to the failures and replaces the reason, but must not list row 0
        // twice, or the same parked row could be handed out two times.
        q.park(0, s("main"), s("first"));
        q.park(0, s("c1"), s("second"));
        QCOMPARE(q.parked, QList<int>{0});
        QCOMPARE(q.parkReason.value(0), s("second"));
        QCOMPARE(q.failedOn.value(0), (QSet<QString>{s("main"), s("c1")}));
        QCOMPARE(int(q.sceneState.at(0)), 1);
        QCOMPARE(q.taken, 0); // parked once while claimed once: never below zero
        QCOMPARE(q.claim(wB, s("c2")), 1); // a parked row is never claimed again
    }

    void takeParkedSkipsRowsFailedHere()
    {
        SceneQueue q(4);
        setPcs(q, {s("main"), s("c1")});
        for (int row = 0; row < 4; ++row)
            q.claim(wA, s("main"));
        // Four claims less three parks leave taken at 1. Row 2 failed only on c1, so main gets it
        // and taken rises to 2; rows 1 and 3 failed on main, so main then gets -1 and c1 takes row
        // 1.
        q.park(2, s("c1"), s("x"));
        q.park(1, s("main"), s("y"));
        q.park(3, s("main"), s("z"));
        QCOMPARE(q.taken, 1);
        QCOMPARE(q.takeParked(s("main")), 2);
        QCOMPARE(q.parked, (QList<int>{1, 3}));
        QCOMPARE(q.taken, 2);
        QCOMPARE(q.takeParked(s("main")), -1);
        QCOMPARE(q.takeParked(s("c1")), 1);
        QCOMPARE(q.parked, QList<int>{3});
    }

    // Kind 1 is a time-out and kind 2 a lost job; zero and below are refused. A time-out marks the
    // PC as failed when another one is attached, so the retry goes elsewhere. A lost job leaves no
    // mark, so the same PC may try again.
    void redoFailed_data()
    {
        QTest::addColumn<QStringList>("pcs");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("pinTo");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("markedFailedHere");

        const QStringList two{s("main"), s("c1")};
        QTest::newRow("kind 0 is void") << two << 0 << QString() << false << false;
        QTest::newRow("negative kind is void") << two << -3 << QString() << false << false;
        QTest::newRow("time-out with another PC") << two << 1 << QString() << true << true;
        // main is the only PC that could retry the scene, so the redo is accepted and no failure
        // is recorded against it.
        QTest::newRow("time-out alone") << QStringList{s("main")} << 1 << QString() << true << false;
        QTest::newRow("lost job marks nothing") << two << 2 << QString() << true << false;
        QTest::newRow("time-out pinned to the other PC") << two << 1 << s("c1") << true << true;
        QTest::newRow("time-out pinned to this PC") << two << 1 << s("main") << false << false;
        QTest::newRow("lost job pinned to this PC") << two << 2 << s("main") << true << false;
        QTest::newRow("pinned to a PC not in the run") << two << 2 << s("c9") << false << false;
        QTest::newRow("pin compares ids exactly") << two << 2 << s("C1") << false << false;
    }

    void redoFailed()
    {
        QFETCH(QStringList, pcs);
        QFETCH(int, kind);
        QFETCH(QString, pinTo);
        QFETCH(bool, expected);
        QFETCH(bool, markedFailedHere);

        SceneQueue q(3);
        setPcs(q, pcs);
        QCOMPARE(q.claim(wA, s("main")), 0);
        QCOMPARE(q.claim(wA, s("main")), 1);

        QCOMPARE(q.redoFailed(1, s("main"), kind, pinTo), expected);
        QCOMPARE(q.failedOn.value(1).contains(s("main")), markedFailedHere);
        // A refused redo must change nothing: the row stays claimed by the caller, and no count or
        // pin is left to affect a later redo.
        if (!expected) {
            QCOMPARE(int(q.sceneState.at(1)), 1);
            QCOMPARE(q.taken, 2);
            QVERIFY(q.redoCount.isEmpty());
            QVERIFY(q.pinnedPc.isEmpty());
            return;
        }
        QCOMPARE(int(q.sceneState.at(1)), 0);
        QCOMPARE(q.taken, 1);
        QCOMPARE(q.redoCount.value(1), 1);
        QCOMPARE(q.pinnedPc.value(1), pinTo);

        // Once per run, whatever the kind: the second time the worker must fail the scene.
        const QString pc = !pinTo.isEmpty() ? pinTo : markedFailedHere ? s("c1") : s("main");
        // The claim has to come from a PC that may have the row: the pinned one if there is a pin,
        // c1 if main is marked as failed, otherwise main.
        QCOMPARE(q.claim(wB, pc), 1);
        QVERIFY(!q.redoFailed(1, pc, kind == 1 ? 2 : 1));
        QCOMPARE(int(q.sceneState.at(1)), 1);
        QCOMPARE(q.taken, 2);
        QCOMPARE(q.redoCount.value(1), 1);
    }

    void pinnedRowWaitsForItsPc()
    {
        SceneQueue q(2);
        setPcs(q, {s("main"), s("c1"), s("c2")});
        QCOMPARE(q.claim(wA, s("main")), 0);
        // The redo frees row 0 but ties it to c2, so main moves on to row 1 and c1 gets nothing
        // although row 0 is free.
        QVERIFY(q.redoFailed(0, s("main"), 2, s("c2")));
        QCOMPARE(q.claim(wA, s("main")), 1);
        QCOMPARE(q.claim(wB, s("c1")), -1);
        QCOMPARE(q.claim(wB, s("c2")), 0);
    }

    void takeExhaustedKeepsParkingOrder()
    {
        SceneQueue q(6);
        setPcs(q, {s("main"), s("c1")});
        for (int row = 0; row < 6; ++row)
            q.claim(wA, s("main"));
        // The rows are first parked in the order 4, 1, 3. Parking 1 and 3 again completes their
        // failures on both PCs without a second list entry; row 4 failed on main alone, so c1
        // could still take it.
        q.park(4, s("main"), s("r4"));
        q.park(1, s("main"), s("r1"));
        q.park(3, s("c1"), s("r3"));
        q.park(1, s("c1"), s("r1 again"));
        q.park(3, s("main"), s("r3 again"));
        const int takenBefore = q.taken;

        // With false only the rows that failed on both attached PCs come out. They stay claimed,
        // so claim() does not hand them out again, and taken is left alone.
        const auto exhausted = q.takeExhausted(false);
        QCOMPARE(exhausted, (QList<QPair<int, QString>>{{1, s("r1 again")}, {3, s("r3 again")}}));
        QCOMPARE(q.parked, QList<int>{4});
        QCOMPARE(q.taken, takenBefore);
        QCOMPARE(int(q.sceneState.at(1)), 1);
        QVERIFY(q.failedOn.contains(1));

        q.parked.append(5); // parked with no reason recorded
        QCOMPARE(q.takeExhausted(true), (QList<QPair<int, QString>>{{4, s("r4")}, {5, QString()}}));
        QVERIFY(q.parked.isEmpty());
        QVERIFY(q.takeExhausted(true).isEmpty());
    }

    void takeExhaustedWithoutPcs()
    {
        SceneQueue q(2);
        // With no PC attached nobody is left to take the parked rows, so even false returns them
        // all, in list order rather than by row number.
        q.sceneState.fill(1);
        q.parked = {1, 0};
        QCOMPARE(q.takeExhausted(false), (QList<QPair<int, QString>>{{1, QString()}, {0, QString()}}));
    }

    void hasMoreFollowsFreeRows()
    {
        SceneQueue none(0);
        QVERIFY(!none.hasMore());
        QCOMPARE(none.claim(wA, s("main")), -1);

        SceneQueue q(2);
        q.sceneState[0] = 1;
        QVERIFY(q.hasMore());
        QCOMPARE(q.freeRows(), 1);
        QCOMPARE(q.claim(wA, s("main")), 1);
        QVERIFY(!q.hasMore());
        q.putBack(1);
        QVERIFY(q.hasMore());
        QCOMPARE(q.taken, 0);
    }

    void takenNeverBelowZero()
    {
        SceneQueue q(2);
        // Nothing was claimed, so taken starts at 0. These five calls normally lower it, and each
        // has to stop at zero.
        q.release(0, wA);
        q.park(1, s("main"), s("x"));
        q.putBack(0);
        q.sceneEnded();
        QVERIFY(q.redoFailed(1, s("main"), 2));
        QCOMPARE(q.taken, 0);
    }

    void attachAndDetach()
    {
        SceneQueue q(1);
        q.attach(s("main"));
        q.attach(QString()); // a worker without a PC id counts but names no PC
        q.attach(s("c1"));
        QCOMPARE(q.runners, 3);
        QCOMPARE(q.pcs, (QSet<QString>{s("main"), s("c1")}));
        q.setAverage(wA, 1200);
        q.setAverage(wB, 800);
        q.detach(wA, s("main"));
        QCOMPARE(q.runners, 2);
        QCOMPARE(q.pcs, QSet<QString>{s("c1")});
        QCOMPARE(q.avgMs.keys(), QList<const void *>{wB});
    }

    // What another worker may take is judged by the same rules as its claim.
    void canClaimAnyMatchesClaim_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("claimable");
        QTest::newRow("free row") << s("free") << true;
        QTest::newRow("handed back by it, two runners") << s("gaveBack") << false;
        QTest::newRow("handed back by it, alone") << s("gaveBackAlone") << true;
        QTest::newRow("failed on its PC, another PC attached") << s("failedHere") << false;
        QTest::newRow("failed on its PC and on the other") << s("failedEverywhere") << true;
        QTest::newRow("pinned to the other PC") << s("pinnedElsewhere") << false;
        QTest::newRow("no free row") << s("none") << false;
    }
    void canClaimAnyMatchesClaim()
    {
        QFETCH(QString, setup);
        QFETCH(bool, claimable);
        SceneQueue q(1);
        q.attach(s("main"));
        if (setup != s("gaveBackAlone"))
            q.attach(s("c1"));
        // The third argument ties wA to main in workerPc. canClaimAnyLocked() is given the worker
        // alone and depends on this entry to apply failures and pins.
        q.setAverage(wA, 500, s("main"));
        if (setup.startsWith(s("gaveBack")))
            q.lastWorker.insert(0, wA);
        if (setup == s("failedHere") || setup == s("failedEverywhere"))
            q.failedOn[0].insert(s("main"));
        if (setup == s("failedEverywhere"))
            q.failedOn[0].insert(s("c1"));
        if (setup == s("pinnedElsewhere"))
            q.pinnedPc.insert(0, s("c1"));
        if (setup == s("none"))
            q.sceneState[0] = 1;
        bool judged = false;
        {
            // canClaimAnyLocked() is called with the mutex held. It has to run before claim(),
            // because a successful claim changes the very state that is being judged.
            QMutexLocker lock(&q.mutex);
            judged = q.canClaimAnyLocked(wA);
        }
        QCOMPARE(judged, claimable);
        QCOMPARE(q.claim(wA, s("main")) >= 0, claimable);
        q.detach(wA, s("main"));
        QVERIFY(!q.workerPc.contains(wA));
    }

    // Several workers claim, hand back, park and finish at once; every row ends done exactly once.
    void concurrentWorkersTakeEveryRowOnce()
    {
        constexpr int kRows = 3000;
        constexpr int kWorkers = 8;
        SceneQueue q(kRows);
        std::vector<QAtomicInt> done(kRows);
        std::vector<QAtomicInt> handedBack(kRows);
        std::vector<QAtomicInt> parkedOnce(kRows);
        QAtomicInt finished;
        QAtomicInt stuck;
        std::vector<char> tokens(kWorkers);

        // Plain threads: their joins are visible to the thread sanitizer, unlike QThread::wait.
        std::vector<std::thread> threads;
        for (int w = 0; w < kWorkers; ++w) {
            threads.emplace_back([&, w] {
                const void *me = &tokens[size_t(w)];
                const QString pc = QStringLiteral("pc%1").arg(w);
                q.attach(pc);
                for (qint64 spins = 0; finished.loadAcquire() < kRows; ++spins) {
                    // A bound on the loop, so that a row nobody can get fails the test instead of
                    // hanging it.
                    if (spins > 200000000) {
                        stuck.storeRelease(1);
                        break;
                    }
                    int row = q.claim(me, pc);
                    // A parked row is not free, so claim() cannot return it. Without this second
                    // attempt such rows would be left over.
                    if (row < 0)
                        row = q.takeParked(pc);
                    if (row < 0) {
                        QThread::yieldCurrentThread();
                        continue;
                    }
                    // The flag goes from 0 to 1 once per row, so each row is given back at most
                    // once. Row 35 divides by 5 and 7: it is released first, parked the second
                    // time and finished the third.
                    if (row % 5 == 0 && handedBack[size_t(row)].testAndSetRelaxed(0, 1)) {
                        q.release(row, me);
                        continue;
                    }
                    if (row % 7 == 0 && parkedOnce[size_t(row)].testAndSetRelaxed(0, 1)) {
                        q.park(row, pc, QStringLiteral("failed on %1").arg(pc));
                        continue;
                    }
                    q.setAverage(me, row);
                    done[size_t(row)].fetchAndAddRelaxed(1);
                    q.sceneEnded();
                    // finished goes up last, after sceneEnded(), so no loop sees the full count
                    // before the last row has left taken.
                    finished.fetchAndAddRelease(1);
                }
                q.detach(me, pc);
            });
        }
        for (auto &t : threads)
            t.join();

        QCOMPARE(stuck.loadAcquire(), 0);
        for (int row = 0; row < kRows; ++row)
            QCOMPARE(done[size_t(row)].loadRelaxed(), 1);
        // The threads are joined, so the fields can be read without the mutex. Each row taken was
        // matched by one release, park or end, which brings taken back to 0.
        QCOMPARE(q.taken, 0);
        QCOMPARE(q.runners, 0);
        QVERIFY(q.pcs.isEmpty());
        QVERIFY(q.avgMs.isEmpty());
        QVERIFY(q.parked.isEmpty());
        QVERIFY(!q.hasMore());
    }

    void recordDefaults()
    {
        const ComfyConnection conn;
        QVERIFY(conn.id.isEmpty() && conn.name.isEmpty() && conn.url.isEmpty());
        QCOMPARE(conn.onFail, s("any"));
        QVERIFY(conn.enabled);

        const RunPlan plan;
        QCOMPARE(plan.parkFailed, 1);
        QCOMPARE(plan.sickAfter, 3);
        QCOMPARE(plan.limitMinutes, 0);
        QCOMPARE(plan.ramAction, 1);
        QVERIFY(plan.timeoutTakesOut && plan.handOverSlow && plan.autoLimit);
        QVERIFY(!plan.canHandOver && !plan.redoAll);
        QVERIFY(!plan.redoSince.isValid());
        QVERIFY(!plan.info.ok);
        QVERIFY(plan.queue.isNull());

        const RunGroupWorker worker;
        QVERIFY(worker.runner == nullptr);
        QCOMPARE(worker.conn.onFail, s("any"));
        const RunGroupPcInfo info;
        QCOMPARE(info.status, 0);
    }

    void planCopiesShareOneQueue()
    {
        // A weak pointer watches the queue without keeping it alive, so it shows when the last
        // plan holding it is gone.
        QWeakPointer<SceneQueue> watch;
        {
            RunPlan plan;
            plan.queue = SceneQueuePtr::create(4);
            watch = plan.queue;
            RunPlan copy = plan;
            copy.pcId = s("c1");
            QCOMPARE(copy.queue.data(), plan.queue.data());
            // A claim made through the copy shows up in plan, since copying a RunPlan shares the
            // queue behind the pointer.
            copy.queue->claim(wA, copy.pcId);
            QCOMPARE(plan.queue->taken, 1);

            RunPlan moved = std::move(copy);
            plan = RunPlan();
            QVERIFY(!watch.isNull()); // the moved copy still holds it
            QCOMPARE(moved.queue->taken, 1);
        }
        QVERIFY(watch.isNull()); // freed with the last holder
    }
};

QV_TEST_GUILESS_MAIN(TestSceneQueue)
#include "tst_SceneQueue.moc"
