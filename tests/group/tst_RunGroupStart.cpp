/*
 * Runs real RunGroup objects against fake ComfyUI servers and judges them by what a GroupRecorder
 * collected: log lines, counts, states, decisions and the closing summary. With several PCs a
 * start goes through a probe (/system_stats), a compatibility check (/object_info), sometimes a
 * decision that waits for the caller, and then the workers that post to /prompt. The request
 * counts on the servers show which of these phases were reached. The tests share the time scale
 * and the connections held under the owner "p1", so both are reset between or after them.
 */
#include "support/TestMain.h"

#include "support/GroupHarness.h"

using namespace GroupHarness;

// A run group's start: the probe of the chosen PCs, the compatibility check, the decision,
// the workers' relayed lines and the group's counts.
class TestRunGroupStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The time scale is global state, so it is set once before the first test and put back to 1.0
    // after the last one.
    void initTestCase() { Timing::setScale(kScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }
    // Qt Test calls this after every test function and data row, also when a check failed and
    // returned early. A run cut short therefore cannot leave its PCs held for the next test.
    void cleanup() { Connections::release(QStringLiteral("p1")); }

    // A lone PC skips the probe and the check, and its worker's lines go to the log without a PC
    // name in front. The group still counts for the whole plan, while the worker counts only what
    // it made itself.
    void onePcAlone()
    {
        Servers s(1);
        QTemporaryDir dir;
        setRegistry(s[0].url(), {});
        RunPlan p = plan(s[0].url(), dir.path(), scenes(10));
        // Three of the ten scenes get a result file before the start. One byte is enough, since
        // the run goes by the file being there and does not need a readable image.
        for (int i = 1; i <= 3; ++i)
            QVERIFY(writeFile(dir.filePath(QStringLiteral("Scene %1.png").arg(i)), "x"));
        RunGroup group;
        group.owner = QStringLiteral("p1");
        GroupRecorder rec(&group);
        group.start(p, {conn(QStringLiteral("main"), QStringLiteral("This PC"), s[0].url())});
        QVERIFY(rec.waitEnd());

        // The figures read as done, failed and total. The three skipped scenes count as done from
        // the start, so the first report is 3/0/10 and the first made scene gives 4/0/10.
        QCOMPARE(rec.counts.first(), QStringLiteral("3/0/10"));
        QCOMPARE(rec.counts.at(1), QStringLiteral("4/0/10"));
        QCOMPARE(rec.counts.last(), QStringLiteral("10/0/10"));
        QCOMPARE(rec.logs.first(), QStringLiteral("3 scene(s) already have a result and are skipped."));
        QCOMPARE(s[0].requestCount("GET", QStringLiteral("/system_stats")), 0); // a lone PC is not probed
        QCOMPARE(s[0].requestCount("GET", QStringLiteral("/object_info")), 0);
        QVERIFY(!rec.anyLogStarts(QStringLiteral("This run is split")));
        QVERIFY(!rec.anyLogStarts(QStringLiteral("[")));
        // The worker logs 7 done for the scenes it made and the group's summary says 10 done with
        // the skipped ones. With one PC the group's version goes only into the summary, so the log
        // does not end with two totals that seem to disagree.
        QCOMPARE(rec.countLogs(QStringLiteral("Finished. 10 done, 0 failed.")), 0);
        QCOMPARE(rec.logs.last(), QStringLiteral("Finished. 7 done, 0 failed.")); // the worker's own summary
        QCOMPARE(rec.summary, QStringLiteral("Finished. 10 done, 0 failed."));
        QVERIFY(!rec.stopped);
        QCOMPARE(rec.states.first(), int(ComfyRunner::Running));
        QCOMPARE(rec.states.last(), int(ComfyRunner::Idle));
        QCOMPARE(group.state, ComfyRunner::Idle);
        // Every start is followed at once by the PC it runs on.
        for (int i = 0; i < rec.events.size(); ++i) {
            // "start " is six characters long, so mid(6) is the scene part of the event. value(i +
            // 1) gives an empty string past the end, so a start without a following event fails
            // the comparison instead of reading out of range.
            if (rec.events.at(i).startsWith(QLatin1String("start ")))
                QCOMPARE(rec.events.value(i + 1), QStringLiteral("on %1 This PC").arg(rec.events.at(i).mid(6)));
        }

        // A second start while idle again works; one while running or with no PCs does nothing.
        QSignalSpy spy(&group, &RunGroup::stateChanged);
        // The spy was attached after the run had ended, so it sees only what this call causes. An
        // empty PC list must not even change the state for a moment.
        group.start(p, {});
        QCOMPARE(spy.count(), 0);
    }

    void twoPcsSplit_data()
    {
        QTest::addColumn<bool>("combo");
        QTest::newRow("list choices") << false;
        QTest::newRow("combo choices") << true;
    }
    // Runs the same split with both forms in which a server can list its model choices. A form
    // that was not understood would report the model as missing on B and the run would not start
    // by itself.
    void twoPcsSplit()
    {
        QFETCH(bool, combo);
        Servers s(2);
        const QJsonObject graph = workflow(QStringLiteral("text_to_image"));
        // The needed model is second in B's list, so the check has to look through the choices and
        // not just at the first one.
        s[1].setObjectInfo(infoFor(graph, {QStringLiteral("other.ckpt"), QStringLiteral("model.safetensors")}, combo));
        QTemporaryDir dir;
        const QList<ComfyConnection> pcs = {conn(QStringLiteral("main"), QStringLiteral("A"), s[0].url()),
                                            conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url())};
        setRegistry(s[0].url(), {pcs.at(1)});
        RunGroup group;
        group.owner = QStringLiteral("p1");
        GroupRecorder rec(&group);
        group.start(plan(s[0].url(), dir.path(), scenes(8)), pcs);
        QVERIFY(rec.waitEnd());

        QVERIFY(rec.logs.contains(QStringLiteral("This run is split between 2 ComfyUIs: A, B.")));
        // With two PCs each worker line must carry the name of its PC. Only the two lines of the
        // group itself are exempt, the one that announces the split and the total of 8; a worker's
        // own total has its PC's prefix.
        for (const QString &line : std::as_const(rec.logs)) {
            if (line.startsWith(QLatin1String("This run")) || line.startsWith(QLatin1String("Finished. 8")))
                continue;
            QVERIFY2(line.startsWith(QLatin1String("[A] ")) || line.startsWith(QLatin1String("[B] ")), qPrintable(line));
        }
        QCOMPARE(rec.countLogs(QStringLiteral("Finished. 8 done, 0 failed.")), 1);
        QCOMPARE(rec.summary, QStringLiteral("Finished. 8 done, 0 failed."));
        QCOMPARE(rec.made, 8);
        QCOMPARE(s[1].requestCount("GET", QStringLiteral("/object_info")), 1);
        // Both servers must have been given work. The total of 8 alone would also be reached if
        // one PC had made everything.
        QVERIFY(s[0].requestCount("POST", QStringLiteral("/prompt")) > 0);
        QVERIFY(s[1].requestCount("POST", QStringLiteral("/prompt")) > 0);
        const QList<RunGroup::PcInfo> infos = group.pcInfos();
        QCOMPARE(infos.size(), 2);
        QCOMPARE(infos.at(0).status, 4);
        QCOMPARE(infos.at(1).name, QStringLiteral("B"));
    }

    void silentPcs_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("silent"); // how many of them, from the last, do not answer
        QTest::newRow("three, one closed") << 3 << 1;
        QTest::newRow("two, one closed") << 2 << 1;
        QTest::newRow("all closed") << 2 << 2;
    }
    // Silent PCs are dropped with a log line and the run goes on with those that answer. Only when
    // none is left does the group stop, without making a scene.
    void silentPcs()
    {
        QFETCH(int, count);
        QFETCH(int, silent);
        Servers s(count);
        QTemporaryDir dir;
        QList<ComfyConnection> pcs;
        // The last PC's address gets an extra path that must not show up in any log line. That PC
        // is silent in every row, so the line about leaving it out is the one put to the test.
        for (int i = 0; i < count; ++i)
            pcs << conn(i == 0 ? QStringLiteral("main") : QStringLiteral("c%1").arg(i), QStringLiteral("PC%1").arg(i),
                        s[i].url() + (i == count - 1 ? QStringLiteral("/k/SECRET") : QString()));
        for (int i = count - silent; i < count; ++i)
            s[i].goDown();
        setRegistry(s[0].url(), pcs.mid(1));
        RunGroup group;
        group.owner = QStringLiteral("p1");
        GroupRecorder rec(&group);
        group.start(plan(s[0].url(), dir.path(), scenes(3)), pcs);
        QVERIFY(rec.waitEnd());

        const int answering = count - silent;
        // The expected text uses the server's plain address, without the path added above, so it
        // also fixes how much of the address may be shown.
        for (int i = answering; i < count; ++i)
            QVERIFY(rec.logs.contains(
                QStringLiteral("PC%1 (%2) does not answer and is left out of this run.").arg(i).arg(s[i].url())));
        for (const QString &line : std::as_const(rec.logs))
            QVERIFY2(!line.contains(QLatin1String("SECRET")), qPrintable(line));
        if (answering == 0) {
            QVERIFY(rec.logs.contains(QStringLiteral("None of the chosen ComfyUIs answers.")));
            QCOMPARE(rec.summary, QStringLiteral("Stopped. 0 done, 0 failed. No ComfyUI is reachable."));
            QCOMPARE(rec.logs.last(), rec.summary);
            QVERIFY(rec.stopped);
            return;
        }
        // Two answering PCs are checked; a lone one starts without the check.
        QCOMPARE(s[0].requestCount("GET", QStringLiteral("/object_info")), answering >= 2 ? 1 : 0);
        QCOMPARE(rec.made, 3);
        QVERIFY(!rec.stopped);
    }

    void missingItems_data()
    {
        QTest::addColumn<bool>("onlyOneLacks");
        QTest::newRow("decision") << true;
        QTest::newRow("every PC lacks") << false;
    }
    // When one PC lacks something the group asks before it goes on without that PC. When both lack
    // something there is nothing to decide and the run ends at once.
    void missingItems()
    {
        QFETCH(bool, onlyOneLacks);
        Servers s(2);
        const QJsonObject graph = workflow(QStringLiteral("text_to_image"));
        // Eight unknown classes and the model: the message shows six items and "and 3 more".
        QJsonObject bigGraph = graph;
        for (int i = 0; i < 7; ++i)
            bigGraph.insert(QStringLiteral("x%1").arg(i), QJsonObject{{QStringLiteral("class_type"), QStringLiteral("Extra%1").arg(i)},
                                                                     {QStringLiteral("inputs"), QJsonObject()}});
        QJsonObject full = infoFor(bigGraph, {QStringLiteral("model.safetensors")});
        // B lacks the model, SaveImage and Extra0 to Extra6, which makes nine items. The message
        // names the model and five nodes and counts the other three.
        QJsonObject noModel = infoFor(bigGraph, {QStringLiteral("other.safetensors")},
                                      false, {QStringLiteral("Extra0"), QStringLiteral("Extra1"), QStringLiteral("Extra2"),
                                              QStringLiteral("Extra3"), QStringLiteral("Extra4"), QStringLiteral("Extra5"),
                                              QStringLiteral("Extra6"), QStringLiteral("SaveImage")});
        // A is the PC that differs between the rows: with the full description it can run alone,
        // with the reduced one no PC is left.
        s[0].setObjectInfo(onlyOneLacks ? full : noModel);
        s[1].setObjectInfo(noModel);
        QTemporaryDir dir;
        const QList<ComfyConnection> pcs = {conn(QStringLiteral("main"), QStringLiteral("A"), s[0].url()),
                                            conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url())};
        setRegistry(s[0].url(), {pcs.at(1)});
        RunPlan p = plan(s[0].url(), dir.path(), scenes(3));
        p.graph = bigGraph;
        RunGroup group;
        group.owner = QStringLiteral("p1");
        GroupRecorder rec(&group);
        group.start(p, pcs);

        const QString bLine = QStringLiteral("B is missing: model model.safetensors, node SaveImage, node Extra0, node Extra1, "
                                             "node Extra2, node Extra3, and 3 more");
        if (!onlyOneLacks) {
            QVERIFY(rec.waitEnd());
            QVERIFY(rec.logs.contains(bLine));
            QVERIFY(rec.logs.contains(QStringLiteral("No chosen ComfyUI has everything the workflow needs.")));
            QCOMPARE(rec.summary, QStringLiteral("Stopped. 0 done, 0 failed. Install the missing items first."));
            QVERIFY(rec.decisions.isEmpty());
            return;
        }
        QVERIFY(rec.waitFor([&rec] { return !rec.decisions.isEmpty(); }));
        QCOMPARE(rec.decisions, QStringList{bLine});
        QVERIFY(rec.logs.contains(bLine));
        // While the decision is open not even the PC that has everything may start, because the
        // user can still stop the run to install the missing items.
        QCOMPARE(s[0].requestCount("POST", QStringLiteral("/prompt")), 0);
        group.continueWithReady();
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.made, 3);
        QCOMPARE(s[1].requestCount("POST", QStringLiteral("/prompt")), 0);
        // The PC that was left out is gone from the group's list, not just idle, and it was never
        // sent a prompt.
        QCOMPARE(group.pcInfos().size(), 1);
        group.continueWithReady(); // no decision pending: nothing
        QCOMPARE(rec.endings, 1);
    }

    void controls()
    {
        Servers s(2, 30);
        QTemporaryDir dir;
        const QList<ComfyConnection> pcs = {conn(QStringLiteral("main"), QStringLiteral("A"), s[0].url()),
                                            conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url())};
        setRegistry(s[0].url(), {pcs.at(1)});
        RunGroup group;
        group.owner = QStringLiteral("p1");
        GroupRecorder rec(&group);
        // The count is 1 before the run, 2 while two PCs work and 1 again after the end, so an
        // idle group never reports zero workers.
        QCOMPARE(group.workerCount(), 1);
        group.start(plan(s[0].url(), dir.path(), scenes(12)), pcs);
        // Waiting for two finished scenes makes sure that the pause hits a run under way and not
        // its start phase.
        QVERIFY(rec.waitFor([&rec] { return rec.made >= 2; }));
        QCOMPARE(group.workerCount(), 2);
        group.pause();
        // The request is visible at once, but the paused state is only waited for, since the
        // workers may still be busy with a scene when they are asked.
        QVERIFY(group.pauseRequested());
        QVERIFY(rec.waitFor([&group] { return group.state == ComfyRunner::Paused; }));
        QVERIFY(!group.canRemovePc(QStringLiteral("B"))); // only while running
        QVERIFY(!group.removePc(QStringLiteral("B")));
        const int madeWhilePaused = rec.made;
        // The count is taken after the group has reached the paused state. A worker that went on
        // making scenes would raise it during this wait.
        QTest::qWait(200);
        QCOMPARE(rec.made, madeWhilePaused);
        group.resume();
        QVERIFY(rec.waitFor([&group] { return group.state == ComfyRunner::Running; }));
        QVERIFY(rec.waitFor([&rec] { return rec.made >= 6; }));
        group.stop();
        QVERIFY(rec.waitEnd());
        QVERIFY(rec.stopped);
        QVERIFY(rec.summary.startsWith(QLatin1String("Stopped. ")));
        // With several PCs the group's summary belongs in the log, and a stop that reaches two
        // workers must still write it only once.
        QCOMPARE(rec.countLogs(rec.summary), 1);
        QCOMPARE(rec.states.last(), int(ComfyRunner::Idle));
        QCOMPARE(group.workerCount(), 1);
        // Requests from this run must not linger, or the next start would begin with a pause or a
        // stop already asked for.
        QVERIFY(!group.pauseRequested());
        QVERIFY(!group.stopAfterRequested());
    }

    void stopWhileWaiting_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::newRow("probe") << QStringLiteral("/system_stats");
        QTest::newRow("check") << QStringLiteral("/object_info");
        QTest::newRow("decision") << QString();
    }
    // Stops the group in each phase before any worker exists. The group has to end by itself then,
    // as no worker can report back.
    void stopWhileWaiting()
    {
        QFETCH(QString, phase);
        Servers s(2);
        if (!phase.isEmpty()) {
            // The delay keeps the answers out until after the stop, which is what holds the group
            // in the chosen phase. B's request is the one waited for further down.
            s[0].script("GET", phase, FakeComfyUi::Response::delayed(150));
            s[1].script("GET", phase, FakeComfyUi::Response::delayed(150));
        } else {
            // B knows none of the workflow's nodes, so the check ends in a decision and the group
            // waits there for as long as the test needs.
            s[1].setObjectInfo(QJsonObject{{QStringLiteral("Other"), QJsonObject()}});
        }
        QTemporaryDir dir;
        const QList<ComfyConnection> pcs = {conn(QStringLiteral("main"), QStringLiteral("A"), s[0].url()),
                                            conn(QStringLiteral("c1"), QStringLiteral("B"), s[1].url())};
        setRegistry(s[0].url(), {pcs.at(1)});
        QVERIFY(writeFile(dir.filePath(QStringLiteral("Scene 1.png")), "x"));
        RunGroup group;
        group.owner = QStringLiteral("p1");
        GroupRecorder rec(&group);
        group.start(plan(s[0].url(), dir.path(), scenes(3)), pcs);
        if (phase.isEmpty())
            QVERIFY(rec.waitFor([&rec] { return !rec.decisions.isEmpty(); }));
        else
            QVERIFY(s[1].waitForRequest("GET", phase));
        group.stop();
        // Nothing runs the event loop between stop() and these checks, so the ending has to be
        // reported within the call itself. The one scene done is the file written before the
        // start.
        QCOMPARE(rec.endings, 1);
        QCOMPARE(rec.summary, QStringLiteral("Stopped. 1 done, 0 failed."));
        QCOMPARE(group.state, ComfyRunner::Idle);
        // Late answers and a late decision change nothing.
        group.continueWithReady();
        // Longer than the 150 ms delay, so the held answers arrive in this time and would show up
        // as a second ending or a posted prompt.
        QTest::qWait(400);
        QCOMPARE(rec.endings, 1);
        QCOMPARE(s[0].requestCount("POST", QStringLiteral("/prompt")), 0);
        QCOMPARE(s[1].requestCount("POST", QStringLiteral("/prompt")), 0);
        // Stopped in the probe phase, the check must never be asked for, hence 0. In the check and
        // decision phases it had already been sent once, and the late calls must not repeat it.
        QCOMPARE(s[0].requestCount("GET", QStringLiteral("/object_info")), phase == QLatin1String("/object_info") ? 1 : (phase.isEmpty() ? 1 : 0));
    }
};

QV_TEST_GUILESS_MAIN(TestRunGroupStart)
#include "tst_RunGroupStart.moc"
