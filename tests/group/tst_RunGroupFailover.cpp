/*
 * Runs a RunGroup against fake ComfyUI servers and disturbs it while scenes are being made. Each
 * test registers its PCs, attaches a recorder to the group, starts a plan and then takes a server
 * down, calls the group or changes a lease. The outcome is read from the recorder's logs, counts
 * and endings, from the group's PC infos and from the requests the servers have seen. Leases in
 * Connections and the time scale are shared by the whole program, so leases are reset before each
 * test row and the scale is put back at the end.
 */
#include "support/TestMain.h"

#include "support/GroupHarness.h"

using namespace GroupHarness;

// A run group while PCs come and go: a PC lost mid-run with each failure reaction, take-over,
// rejoin, helpers, taking a PC out and moving a scene.
class TestRunGroupFailover : public QObject
{
    Q_OBJECT
private:
    // The profile that the groups under test run for. "p2" and "p3" play the other profiles that
    // compete for the PCs.
    static const QString &owner()
    {
        static const QString o = QStringLiteral("p1");
        return o;
    }
    // Leases outlive a RunGroup, so one left by an earlier row would make a PC look taken. p2 is
    // also removed from the line, because helper() puts it there.
    static void resetLeases()
    {
        Connections::release(owner());
        Connections::release(QStringLiteral("p2"));
        Connections::dequeue(QStringLiteral("p2"));
    }
    // Waits until the server has a prompt running, then takes it down.
    static bool downWhileWorking(FakeComfyUi &server)
    {
        // Returns false without touching the server if no prompt arrives in time, so the caller's
        // QVERIFY fails at the cause and not at a later check.
        if (!server.waitForRequest("POST", QStringLiteral("/prompt"), 1, kWaitMs))
            return false;
        server.goDown();
        return true;
    }

private Q_SLOTS:
    void initTestCase() { Timing::setScale(kScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }
    // Qt Test calls init() before every data row, not just once per test function.
    void init() { resetLeases(); }

    void lostMidRun_data()
    {
        QTest::addColumn<QString>("onFail");
        QTest::newRow("any") << QStringLiteral("any");
        QTest::newRow("stop") << QStringLiteral("stop");
        QTest::newRow("main") << QStringLiteral("main");
    }
    // B fails with a scene in work. With "any" and "main" the other PCs must still make all 12
    // scenes, while "stop" must end the run early. The reaction is set on B's connection only.
    void lostMidRun()
    {
        QFETCH(QString, onFail);
        Servers s(3, 30);
        QTemporaryDir dir;
        const QList<ComfyConnection> pcs = {conn(QStringLiteral("main"), QStringLiteral("A"), s[0].url()),
                                            conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url(), onFail),
                                            conn(QStringLiteral("c2"), QStringLiteral("C"), s[2].url())};
        // The main PC is passed by its address, so mid(1) leaves it out and registers B and C.
        setRegistry(s[0].url(), pcs.mid(1));
        RunGroup group;
        group.owner = owner();
        // Attached before start(), so that nothing the group reports from the start on is missed.
        GroupRecorder rec(&group);
        group.start(plan(s[0].url(), dir.path(), scenes(12)), pcs);
        QVERIFY(downWhileWorking(s[1]));
        QVERIFY(rec.waitEnd());

        QVERIFY(rec.logs.contains(QStringLiteral("B is no longer reachable.")));
        QCOMPARE(rec.lostNames, QStringList{QStringLiteral("B")});
        if (onFail == QLatin1String("stop")) {
            QVERIFY(rec.logs.contains(QStringLiteral(
                "B stopped. As you chose for this PC, the run stops after the scenes that are running now.")));
            QVERIFY(rec.stopped);
            // Scenes already running on A and C are still finished, so the exact count varies. It
            // just has to stay below the full 12.
            QVERIFY(rec.made < 12);
            return;
        }
        if (onFail == QLatin1String("main")) {
            QVERIFY(rec.logs.contains(QStringLiteral("B stopped. As you chose for this PC, only the main PC makes the "
                                                     "rest: C finishes its scene and stops.")));
            // A is the main PC and carries on, so the message must name C alone as the PC that
            // stops.
            QVERIFY(!rec.anyLogStarts(QStringLiteral("B stopped. As you chose for this PC, only the main PC makes the rest: A")));
        }
        QVERIFY(!rec.stopped);
        // All 12 include the scene B was working on, which another PC had to make again.
        QCOMPARE(rec.made, 12);
        // Entries keep the order of pcs, so index 1 is B. A lost PC has status 2 here, a helper
        // that was given back has 4 in helper(), and a PC taken out by the user has 5 in
        // removePc().
        QCOMPARE(group.pcInfos().at(1).status, 2);
    }

    // The user's stop takes precedence over the reaction set for a PC. B has "main", but after
    // stopAfterScene() its loss must not announce that the main PC makes the rest.
    void lostAfterUserStop()
    {
        Servers s(2, 60);
        QTemporaryDir dir;
        const QList<ComfyConnection> pcs = {conn(QStringLiteral("main"), QStringLiteral("A"), s[0].url()),
                                            conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url(), QStringLiteral("main"))};
        setRegistry(s[0].url(), pcs.mid(1));
        RunGroup group;
        group.owner = owner();
        GroupRecorder rec(&group);
        group.start(plan(s[0].url(), dir.path(), scenes(12)), pcs);
        // B must have a scene before the stop is requested, otherwise it would go down idle and
        // the test would prove nothing.
        QVERIFY(s[1].waitForRequest("POST", QStringLiteral("/prompt")));
        group.stopAfterScene();
        QVERIFY(group.stopAfterRequested());
        s[1].goDown();
        QVERIFY(rec.waitEnd());
        QVERIFY(rec.stopped);
        QVERIFY(!rec.anyLogStarts(QStringLiteral("B stopped.")));
    }

    void takeover_data()
    {
        QTest::addColumn<bool>("leasedDuringProbe");
        QTest::newRow("free") << false;
        QTest::newRow("leased while it is asked") << true;
    }
    // The run starts on B alone, with the main PC registered but not part of the group. When B is
    // lost, the main PC is the candidate to take over. In the second row another profile leases it
    // at the worst moment, and the group has to go on waiting until it is free.
    void takeover()
    {
        QFETCH(bool, leasedDuringProbe);
        Servers s(2, 30);
        QTemporaryDir dir;
        const ComfyConnection b = conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url());
        setRegistry(s[0].url(), {b});
        if (leasedDuringProbe) {
            // Another profile takes This PC between the question and the answer.
            s[0].script("GET", QStringLiteral("/system_stats"), FakeComfyUi::Handler([](const FakeComfyUi::Request &) {
                            Connections::acquire({QStringLiteral("main")}, QStringLiteral("p2"));
                            FakeComfyUi::Response r;
                            // The server still gives its usual answer, so the PC looks available
                            // and only the lease can keep the group from using it.
                            r.normalAnswer = true;
                            return r;
                        }),
                        1);
        }
        RunGroup group;
        group.owner = owner();
        GroupRecorder rec(&group);
        group.start(plan(s[1].url(), dir.path(), scenes(8)), {b});
        QVERIFY(downWhileWorking(s[1]));
        QVERIFY(rec.waitLog(QStringLiteral(
            "B stopped. The next free PC that may take over makes the rest. Click Stop to cancel.")));
        if (leasedDuringProbe) {
            QVERIFY(s[0].waitForRequest("GET", QStringLiteral("/system_stats")));
            QTest::qWait(300); // several polls
            QVERIFY(!rec.anyLogStarts(QStringLiteral("This PC takes over")));
            // p2 must keep its lease, and no ending may be reported: the group is neither taking
            // over nor giving up. Releasing p2 below is what lets the run go on.
            QCOMPARE(Connections::owners().value(QStringLiteral("main")), QStringLiteral("p2"));
            QCOMPARE(rec.endings, 0);
            Connections::release(QStringLiteral("p2"));
        }
        QVERIFY(rec.waitEnd());
        QVERIFY(rec.logs.contains(QStringLiteral("This PC takes over the rest of the scenes.")));
        QVERIFY(!rec.stopped);
        QCOMPARE(rec.made, 8);
        // The group has taken the lease for its own profile and still holds it when the run ends.
        QCOMPARE(Connections::owners().value(QStringLiteral("main")), owner());
        // The PC that takes over works without a prefix.
        QVERIFY(rec.logs.contains(QStringLiteral("Finished. 8 done, 0 failed.")));
    }

    // The first row ends without any waiting because of the reaction "stop". The second starts to
    // wait, and the user ends it.
    void takeoverEnds_data()
    {
        QTest::addColumn<QString>("onFail");
        QTest::addColumn<bool>("userStops");
        QTest::newRow("no candidate for stop") << QStringLiteral("stop") << false;
        QTest::newRow("user stops the wait") << QStringLiteral("any") << true;
    }
    // Counterpart of takeover(): the main PC is never used, so the run has to end as stopped with
    // scenes left over.
    void takeoverEnds()
    {
        QFETCH(QString, onFail);
        QFETCH(bool, userStops);
        Servers s(2, 30);
        QTemporaryDir dir;
        const ComfyConnection b = conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url(), onFail);
        setRegistry(s[0].url(), {b});
        Connections::acquire({QStringLiteral("main")}, QStringLiteral("p2")); // the only candidate is held
        RunGroup group;
        group.owner = owner();
        GroupRecorder rec(&group);
        group.start(plan(s[1].url(), dir.path(), scenes(8)), {b});
        QVERIFY(downWhileWorking(s[1]));
        // With "stop" the run ends by itself, and the line about waiting for the next free PC must
        // not appear.
        if (!userStops) {
            QVERIFY(rec.waitEnd());
            QVERIFY(!rec.anyLogStarts(QStringLiteral("B stopped. The next free PC")));
            QVERIFY(rec.stopped);
            return;
        }
        QVERIFY(rec.waitLog(QStringLiteral(
            "B stopped. The next free PC that may take over makes the rest. Click Stop to cancel.")));
        QTest::qWait(250);
        // A PC leased by another profile is not even asked whether it is reachable.
        QCOMPARE(s[0].requestCount("GET", QStringLiteral("/system_stats")), 0);
        group.stop();
        // Checked without waiting, so stop() has to report the end before it returns.
        QCOMPARE(rec.endings, 1);
        QVERIFY(rec.stopped);
        // The candidate becomes free after the end. A poll that was still active would now ask it
        // or end the run a second time, so both counts are checked again after a pause.
        Connections::release(QStringLiteral("p2"));
        QTest::qWait(250);
        QCOMPARE(rec.endings, 1);
        QCOMPARE(s[0].requestCount("GET", QStringLiteral("/system_stats")), 0);
    }

    void rejoin_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::newRow("automatic") << false;
        QTest::newRow("manual") << true;
    }
    // B goes down, comes back and has to work again, either found by the group itself or through
    // retryPc(). The access code in B's address must not show up in any log line.
    void rejoin()
    {
        QFETCH(bool, manual);
        Servers s(2, 40);
        QTemporaryDir dir;
        const QList<ComfyConnection> pcs = {conn(QStringLiteral("main"), QStringLiteral("A"), s[0].url()),
                                            conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url() + QStringLiteral("/k/SECRET"))};
        s[1].setRequiredCode(QStringLiteral("SECRET"));
        setRegistry(s[0].url(), pcs.mid(1));
        RunGroup group;
        group.owner = owner();
        GroupRecorder rec(&group);
        // 40 scenes leave enough work for B to return to. With a short plan, A could finish
        // everything before B is back.
        group.start(plan(s[0].url(), dir.path(), scenes(40)), pcs);
        QVERIFY(downWhileWorking(s[1]));
        QVERIFY(rec.waitLog(QStringLiteral("B is no longer reachable.")));
        if (manual) {
            group.retryPc(QStringLiteral("nobody")); // not lost: nothing
            group.retryPc(QStringLiteral("B"));
            QVERIFY(rec.waitLog(QStringLiteral("B does not answer yet.")));
            group.retryPc(QStringLiteral("B")); // the user's tries are not spaced
            // The count has to reach 2: one line from the try above and one from this try. Waiting
            // for the text alone would be satisfied by the first line.
            QVERIFY(rec.waitFor([&rec] { return rec.countLogs(QStringLiteral("B does not answer yet.")) == 2; }));
        }
        QVERIFY(s[1].comeBack());
        // In the automatic row nothing is called, so the group has to notice by itself that B
        // answers again.
        if (manual)
            group.retryPc(QStringLiteral("B"));
        QVERIFY(rec.waitLog(QStringLiteral("B is back and takes scenes again.")));
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.made, 40);
        QVERIFY(!rec.stopped);
        const QList<RunGroup::PcInfo> infos = group.pcInfos();
        // Still two entries: B returns to its old one and is not added as a third PC.
        QCOMPARE(infos.size(), 2);
        QCOMPARE(infos.at(1).name, QStringLiteral("B"));
        QVERIFY(rec.anyLogStarts(QStringLiteral("[B] ")));
        for (const QString &line : std::as_const(rec.logs))
            QVERIFY2(!line.contains(QLatin1String("SECRET")), qPrintable(line));
    }

    void notRejoinedAutomatically_data()
    {
        QTest::addColumn<QString>("onFail");
        QTest::addColumn<bool>("removed");
        QTest::newRow("main") << QStringLiteral("main") << false;
        QTest::newRow("taken out by the user") << QStringLiteral("any") << true;
    }
    // B leaves the run either by failure with the reaction "main" or because the user takes it
    // out. In both rows the remaining PCs have to make all 30 scenes.
    void notRejoinedAutomatically()
    {
        QFETCH(QString, onFail);
        QFETCH(bool, removed);
        Servers s(3, 40);
        QTemporaryDir dir;
        const QList<ComfyConnection> pcs = {conn(QStringLiteral("main"), QStringLiteral("A"), s[0].url()),
                                            conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url(), onFail),
                                            conn(QStringLiteral("c2"), QStringLiteral("C"), s[2].url())};
        setRegistry(s[0].url(), pcs.mid(1));
        RunGroup group;
        group.owner = owner();
        GroupRecorder rec(&group);
        group.start(plan(s[0].url(), dir.path(), scenes(30)), pcs);
        QVERIFY(s[1].waitForRequest("POST", QStringLiteral("/prompt")));
        // In this row B is out before its server goes down, so the failure hits a PC that no
        // longer belongs to the run.
        if (removed)
            QVERIFY(group.removePc(QStringLiteral("B")));
        s[1].goDown();
        QVERIFY(rec.waitEnd());
        QVERIFY(!rec.logs.contains(QStringLiteral("B is back and takes scenes again.")));
        QCOMPARE(rec.made, 30);
    }

    void helper_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("help allowed") << true;
        QTest::newRow("help not allowed") << false;
    }
    // The run starts on A alone, so B can join only as a helper from the registry. It works until
    // another profile lines up for it, and then has to be given back after its current scene.
    void helper()
    {
        QFETCH(bool, allowed);
        Servers s(3, 30);
        QTemporaryDir dir;
        const ComfyConnection a = conn(QStringLiteral("main"), QStringLiteral("A"), s[0].url());
        const ComfyConnection held = conn(QStringLiteral("c1"), QStringLiteral("Held"), s[1].url());
        const ComfyConnection b = conn(QStringLiteral("c2"), QStringLiteral("B"), s[2].url());
        // Held comes before B in the registry, so the group has to skip a leased PC to get to B.
        setRegistry(s[0].url(), {held, b});
        Connections::acquire({QStringLiteral("c1")}, QStringLiteral("p3")); // passed over for the next one
        RunGroup group;
        group.owner = owner();
        group.helpAllowed = allowed;
        GroupRecorder rec(&group);
        Connections::acquire({QStringLiteral("main")}, owner());
        group.start(plan(s[0].url(), dir.path(), scenes(60)), {a});
        if (!allowed) {
            QVERIFY(rec.waitEnd(60000));
            // Without permission B is not even asked for its nodes.
            QCOMPARE(s[2].requestCount("GET", QStringLiteral("/object_info")), 0);
            QCOMPARE(rec.made, 60);
            Connections::release(QStringLiteral("p3"));
            return;
        }
        QVERIFY(rec.waitLog(QStringLiteral("B is free and helps with the rest of the scenes.")));
        // The leased PC was skipped without a request to it.
        QCOMPARE(s[1].requestCount("GET", QStringLiteral("/object_info")), 0);
        QCOMPARE(Connections::owners().value(QStringLiteral("c2")), owner());
        // B must have a scene in work before p2 lines up. Only then does the test cover that a
        // helper finishes its scene before it goes back.
        QVERIFY(s[2].waitForRequest("POST", QStringLiteral("/prompt")));
        Connections::enqueue(QStringLiteral("p2"), {QStringLiteral("c2")});
        QVERIFY(rec.waitLog(QStringLiteral("B is wanted by a profile in line. It finishes its scene and goes back.")));
        // The size is tested first, because at(1) on a list with a single entry would abort the
        // test.
        QVERIFY(rec.waitFor([&group] { return group.pcInfos().size() == 2 && group.pcInfos().at(1).status == 4; }));
        // Checked before waitEnd(): the helper's lease is given up when its scene is done and is
        // not kept until the run ends.
        QVERIFY(Connections::busy({QStringLiteral("c2")}, QStringLiteral("p2")).isEmpty());
        QVERIFY(rec.waitEnd(60000));
        QCOMPARE(rec.made, 60);
        QVERIFY(rec.anyLogStarts(QStringLiteral("[B] ")));
        Connections::release(QStringLiteral("p3"));
    }

    void helperLacking()
    {
        Servers s(2, 30);
        // The server now offers a single node class that the plan does not use, so everything the
        // scenes need is lacking.
        s[1].setObjectInfo(QJsonObject{{QStringLiteral("Nothing"), QJsonObject()}});
        QTemporaryDir dir;
        const ComfyConnection a = conn(QStringLiteral("main"), QStringLiteral("A"), s[0].url());
        setRegistry(s[0].url(), {conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url())});
        RunGroup group;
        group.owner = owner();
        group.helpAllowed = true;
        GroupRecorder rec(&group);
        group.start(plan(s[0].url(), dir.path(), scenes(30)), {a});
        QVERIFY(rec.waitEnd(60000));
        // Five lacking classes, three named; asked once, then left out for the run.
        QVERIFY(rec.logs.contains(QStringLiteral("B is free but cannot help: it is missing node KSampler, "
                                                 "node CheckpointLoaderSimple, node EmptyLatentImage.")));
        QCOMPARE(s[1].requestCount("GET", QStringLiteral("/object_info")), 1);
    }

    void removePc_data()
    {
        QTest::addColumn<bool>("whileSending");
        QTest::newRow("scene queued") << false;
        QTest::newRow("scene still being sent") << true;
    }
    // The scene of the PC taken out goes to another PC, also when the PC was still sending it: it
    // is cancelled there once ComfyUI has queued it.
    void removePc()
    {
        // B is taken out with one scene on its hands, which must be made elsewhere and cancelled
        // on B. Both rows expect the same result and differ only in how far the sending has got.
        QFETCH(bool, whileSending);
        Servers s(2, 40);
        QTemporaryDir dir;
        const QList<ComfyConnection> pcs = {conn(QStringLiteral("main"), QStringLiteral("A"), s[0].url()),
                                            conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url())};
        setRegistry(s[0].url(), pcs.mid(1));
        RunGroup group;
        group.owner = owner();
        GroupRecorder rec(&group);
        QVERIFY(!group.removePc(QStringLiteral("B"))); // not running yet
        // Keeps B's scene from finishing, so it is still there when B is taken out.
        s[1].setHoldJobs(true);
        if (whileSending)
            s[1].script("POST", QStringLiteral("/prompt"), FakeComfyUi::Response::delayed(Timing::ms(5000)), 1);
        group.start(plan(s[0].url(), dir.path(), scenes(10)), pcs);
        if (whileSending)
            QVERIFY(s[1].waitForRequest("POST", QStringLiteral("/prompt"), 1, kWaitMs));
        else
            QVERIFY(rec.waitFor([&rec] { return rec.logs.contains(QStringLiteral("[B] Scene 2: sent to ComfyUI.")); }));
        QVERIFY(group.canRemovePc(QStringLiteral("B")));
        QVERIFY(!group.canRemovePc(QStringLiteral("Z")));
        QVERIFY(group.removePc(QStringLiteral("B")));
        // No waiting here: the message and the lost name have to be there when removePc() returns.
        QVERIFY(rec.logs.contains(QStringLiteral("B was taken out of the run by you. Its scene goes to another PC.")));
        QCOMPARE(rec.lostNames, QStringList{QStringLiteral("B")});
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.made, 10);
        QVERIFY(!rec.stopped);
        QCOMPARE(group.pcInfos().at(1).status, 5);
        // Exactly one prompt: B got no further scene after it was taken out.
        QCOMPARE(s[1].requestCount("POST", QStringLiteral("/prompt")), 1);
        // The cancelling reaches the server with a delay, above all when the prompt's answer came
        // late, so this is polled.
        QTRY_VERIFY(s[1].runningPromptId().isEmpty() && s[1].pendingPromptIds().isEmpty()); // cancelled there
        QVERIFY(!group.canRemovePc(QStringLiteral("A")));
        QVERIFY(!group.removePc(QStringLiteral("A")));
        // B no longer counts as a worker, although pcInfos() still lists it.
        QCOMPARE(group.workerCount(), 1);
    }

    // Takes a single scene away from B while B stays in the run, and expects it to be made by A.
    void moveScene()
    {
        Servers s(2, 30);
        QTemporaryDir dir;
        const QList<ComfyConnection> pcs = {conn(QStringLiteral("main"), QStringLiteral("A"), s[0].url()),
                                            conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url())};
        setRegistry(s[0].url(), pcs.mid(1));
        s[1].setHoldJobs(true);
        RunGroup group;
        group.owner = owner();
        GroupRecorder rec(&group);
        group.start(plan(s[0].url(), dir.path(), scenes(6)), pcs);
        QVERIFY(rec.waitFor([&s] { return !s[1].runningPromptId().isEmpty(); }));
        int row = -1;
        // pcOf maps a scene's row to the PC it was given to. The server may be running the prompt
        // before the group knows it, so the search is repeated until canMoveScene() accepts a row
        // of B.
        QVERIFY(rec.waitFor([&] {
            for (auto it = rec.pcOf.constBegin(); it != rec.pcOf.constEnd(); ++it) {
                if (it.value() == QLatin1String("B") && group.canMoveScene(it.key()))
                    row = it.key();
            }
            return row >= 0;
        }));
        QVERIFY(!group.canMoveScene(-1));
        QVERIFY(group.moveScene(row));
        // The row has to be reported as released before moveScene() returns, while its new
        // assignment to A may come later and is waited for.
        QVERIFY(rec.released.contains(row));
        QVERIFY(!group.moveScene(row)); // no longer held there
        QVERIFY(rec.waitFor([&] { return rec.pcOf.value(row) == QLatin1String("A"); }));
        // B is still in the run and may have been given another scene by now. With the hold in
        // place that scene would never finish, nor would the run.
        s[1].setHoldJobs(false);
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.made, 6);
        QVERIFY(!rec.stopped);
    }
};

// The group needs an event loop but no windows, so this program runs without a GUI application.
QV_TEST_GUILESS_MAIN(TestRunGroupFailover)
#include "tst_RunGroupFailover.moc"
