/*
 * Checks the decisions made before a run starts, without a page or a server. RunPlanBuilder is
 * called directly with small scene lists and a workflow analysed from the test graph: incomplete()
 * finds the scenes that cannot run, and its names are passed on to toMake(), which returns the
 * scenes left. The other tests cover the plan's fixed values, the warning texts and the grouping
 * of scenes whose result files would get the same name.
 */
#include "support/TestMain.h"

#include "model/SceneTools.h"
#include "page/RunPlanBuilder.h"
#include "support/PageHarness.h"
#include "workflow/WorkflowAnalyzer.h"

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QList<Scene> scenesNamed(const QStringList &names)
{
    QList<Scene> out;
    for (const QString &name : names) {
        Scene scene;
        // The name doubles as the id, so two scenes with the same name share an id too. No prompts
        // are filled in, which makes such a scene incomplete.
        scene.id = name;
        scene.name = name;
        out << scene;
    }
    return out;
}
} // namespace

// What a Start makes of a profile's scenes: the plan with its fixed failure policy, the incomplete
// scenes and their warning, the scenes left, and scenes whose result files would collide.
class TestRunPlanBuilder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void planHasTheFixedFailurePolicy()
    {
        const QJsonObject graph = PageHarness::workflowGraph();
        const WorkflowInfo info = WorkflowAnalyzer::analyze(graph, {}, {});
        const RunPlan plan = RunPlanBuilder::plan(s("http://127.0.0.1:8188"), graph, info, scenesNamed({s("A")}));
        QCOMPARE(plan.address, s("http://127.0.0.1:8188"));
        QCOMPARE(plan.scenes.size(), 1);
        QVERIFY(!plan.promptSlots.isEmpty());
        QCOMPARE(plan.parkFailed, 1);
        QCOMPARE(plan.sickAfter, 5);
        QVERIFY(plan.timeoutTakesOut);
        QVERIFY(plan.handOverSlow);
        QCOMPARE(plan.ramAction, 1);
        QVERIFY(plan.autoLimit);
        QVERIFY(plan.pcMinutes.isEmpty());
        // What the run group fills in per worker stays at its default.
        QVERIFY(plan.pcId.isEmpty());
        QCOMPARE(plan.limitMinutes, 0);
        QVERIFY(!plan.canHandOver);
        QVERIFY(!plan.redoAll);
    }

    void incompleteWarningShowsEightLines_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one") << 1 << s("1 scene(s) are not complete:\n\nS1: no prompt");
        QTest::newRow("eight")
            << 8
            << s("8 scene(s) are not complete:\n\nS1: no prompt\nS2: no prompt\nS3: no prompt\nS4: no "
                 "prompt\nS5: no prompt\nS6: no prompt\nS7: no prompt\nS8: no prompt");
        // The heading gives the full count of 10 while the list stops after eight lines and ends
        // in "...". Exactly eight lines are shown without the dots.
        QTest::newRow("ten")
            << 10
            << s("10 scene(s) are not complete:\n\nS1: no prompt\nS2: no prompt\nS3: no prompt\nS4: no "
                 "prompt\nS5: no prompt\nS6: no prompt\nS7: no prompt\nS8: no prompt\n...");
    }
    void incompleteWarningShowsEightLines()
    {
        QFETCH(int, count);
        QFETCH(QString, expected);
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines << s("S%1: no prompt").arg(i);
        QCOMPARE(RunPlanBuilder::incompleteText(lines), expected);
    }

    void incompleteAndLeftScenes()
    {
        const WorkflowInfo info = WorkflowAnalyzer::analyze(PageHarness::workflowGraph(), {}, {});
        const QList<PromptSlot> promptSlots = SceneTools::slotsFor(info);
        // One scene for each case: "Done" is ticked and has prompts, the two called "Empty" are
        // ticked without prompts, and the last two get prompts but lose their tick below.
        QList<Scene> scenes = scenesNamed({s("Done"), s("Empty"), s("Unticked"), s("Failed"), s("Empty")});
        for (Scene &scene : scenes) {
            if (scene.name != s("Empty")) {
                for (const PromptSlot &slot : promptSlots)
                    scene.prompts.insert(slot.key, s("a cat"));
            }
        }
        scenes[2].selected = false;
        scenes[3].selected = false;
        // Both unticked scenes count as failed, so a normal start must skip them and a retry must
        // take them.
        const QSet<QString> failed{s("Failed"), s("Unticked")};

        // With false for a normal start, only ticked scenes are examined. Each "Empty" scene gives
        // its own line, but the set of names holds the shared name once.
        const RunPlanBuilder::Incomplete ticked =
            RunPlanBuilder::incomplete(scenes, promptSlots, SceneTools::imageCount(info), false, failed);
        QCOMPARE(ticked.lines.size(), 2); // both scenes named "Empty"
        QVERIFY(ticked.lines.first().startsWith(s("Empty: ")));
        QCOMPARE(ticked.names, QSet<QString>{s("Empty")});
        // Of the five scenes two are unticked and two are incomplete, which leaves "Done".
        QList<Scene> left = RunPlanBuilder::toMake(scenes, false, failed, ticked.names);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().name, s("Done"));

        // A retry takes the failed names, ticked or not.
        const RunPlanBuilder::Incomplete retry =
            RunPlanBuilder::incomplete(scenes, promptSlots, SceneTools::imageCount(info), true, failed);
        // The "Empty" scenes are not among the failed names, so a retry does not examine them and
        // has nothing to warn about.
        QVERIFY(retry.lines.isEmpty());
        left = RunPlanBuilder::toMake(scenes, true, failed, retry.names);
        QCOMPARE(left.size(), 2);
        // The scenes keep their order in the profile; the set of failed names has no order of its
        // own.
        QCOMPARE(left.at(0).name, s("Unticked"));
        QCOMPARE(left.at(1).name, s("Failed"));
    }

    void collisions_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("groups");
        // Neither "x_a" nor "x 2" counts as a numbered output of a scene: only an underscore
        // followed by digits does.
        QTest::newRow("distinct") << QStringList{s("a"), s("b"), s("x_a"), s("x 2")} << QStringList{};
        QTest::newRow("forbidden signs") << QStringList{s("a/b"), s("c"), s("a:b")}
                                         << QStringList{s("\"a/b\", \"a:b\"")};
        QTest::newRow("letter case") << QStringList{s("Cat"), s("cat"), s("CAT")}
                                     << QStringList{s("\"Cat\", \"cat\", \"CAT\"")};
        QTest::newRow("blanks at the ends")
            << QStringList{s("dog "), s(" dog")} << QStringList{s("\"dog \", \" dog\"")};
        // Further results of a scene get a number after its name, so the second one of "x" would
        // take the file name of scene "x_2".
        QTest::newRow("second output of x") << QStringList{s("x"), s("x_2")} << QStringList{s("\"x\", \"x_2\"")};
        // The stem is found wherever it stands in the list and without regard to letter case:
        // "X_12" comes first and still joins "x".
        QTest::newRow("numbered before its stem")
            << QStringList{s("X_12"), s("y"), s("x")} << QStringList{s("\"X_12\", \"x\"")};
        // Without a scene "x" nothing else claims these names, and the two differ from each other.
        QTest::newRow("numbered without its stem") << QStringList{s("x_2"), s("x_3")} << QStringList{};
        QTest::newRow("underscore only") << QStringList{s("x_"), s("x")} << QStringList{};
        QTest::newRow("empty name is scene") << QStringList{s(""), s("Scene")} << QStringList{s("\"\", \"Scene\"")};
        // Groups are ordered by their first member: "b" comes before "a?", so its group is listed
        // first although "B" follows later.
        QTest::newRow("two groups") << QStringList{s("b"), s("a?"), s("B"), s("a*")}
                                    << QStringList{s("\"b\", \"B\""), s("\"a?\", \"a*\"")};
        // Stems are followed step by step: "x_2_3" belongs to "x_2" and that one to "x", so all
        // three end up in one group, listed in scene order.
        QTest::newRow("chain of stems") << QStringList{s("x_2_3"), s("x"), s("x_2")}
                                        << QStringList{s("\"x_2_3\", \"x\", \"x_2\"")};
    }
    void collisions()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, groups);
        QCOMPARE(RunPlanBuilder::collisions(scenesNamed(names)), groups);
    }

    void collisionTextNamesTheScenes()
    {
        const QString text = RunPlanBuilder::collisionText({s("\"a/b\", \"a:b\"")});
        QVERIFY(text.startsWith(s("These scenes would save their results under the same file names")));
        // Blank lines set the group apart from the sentences around it.
        QVERIFY(text.contains(s("\n\n\"a/b\", \"a:b\"\n\n")));
    }
};

QV_TEST_GUILESS_MAIN(TestRunPlanBuilder)
#include "tst_RunPlanBuilder.moc"
