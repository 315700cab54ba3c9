/*
 * Checks how SceneTools turns an analysed workflow into prompt slots and an ordered list of image
 * inputs. Each table row describes a workflow in short JSON, which info() expands into a
 * WorkflowInfo through target(), targets() and groups(). The tests pass that to SceneTools and
 * flatten the result to plain strings, with targetText() for target lists, so that order and
 * duplicates are compared as well as content. The last test works on the comparison function alone
 * and tries it on every pair and triple of a set of awkward node ids.
 */
#include "model/SceneTools.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Targets are written "node/input" here, so node ids may hold colons.
WorkflowTarget target(const QString &text)
{
    // Splitting at the last slash turns "12:5/text" into node "12:5" and input "text". The text
    // must hold a slash: without one, lastIndexOf() gives -1 and both parts become the whole text.
    WorkflowTarget t;
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    t.node = text.left(slash);
    t.input = text.mid(slash + 1);
    t.classType = QStringLiteral("CLIPTextEncode");
    return t;
}

// A missing key arrives as an undefined value, whose toArray() is empty, so rows may leave out the
// lists they don't need.
QList<WorkflowTarget> targets(const QJsonValue &value)
{
    QList<WorkflowTarget> out;
    const QJsonArray list = value.toArray();
    for (const QJsonValue &v : list)
        out.append(target(v.toString()));
    return out;
}

QList<QList<WorkflowTarget>> groups(const QJsonValue &value)
{
    QList<QList<WorkflowTarget>> out;
    const QJsonArray list = value.toArray();
    for (const QJsonValue &v : list)
        out.append(targets(v));
    return out;
}

// A compact JSON description keeps the table rows readable.
WorkflowInfo info(const QByteArray &json)
{
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    WorkflowInfo result;
    // Set for every row, even "{}", so a test that needs a failed analysis has to clear it
    // afterwards.
    result.ok = true;
    result.manual = o.value(QStringLiteral("manual")).toBool();
    const QJsonArray stages = o.value(QStringLiteral("stages")).toArray();
    for (const QJsonValue &v : stages) {
        const QJsonObject s = v.toObject();
        WorkflowStage stage;
        stage.video = s.value(QStringLiteral("video")).toBool();
        stage.positive = targets(s.value(QStringLiteral("p")));
        stage.negative = targets(s.value(QStringLiteral("n")));
        // The groups are filled independently of the flat p and n lists. Rows use this to describe
        // workflows where the two disagree.
        stage.positiveGroups = groups(s.value(QStringLiteral("pg")));
        stage.negativeGroups = groups(s.value(QStringLiteral("ng")));
        stage.images = targets(s.value(QStringLiteral("img")));
        result.stages.append(stage);
    }
    return result;
}

QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *text : texts)
        out.append(QString::fromUtf8(text));
    return out;
}

// Keeps the list's own order and repeats, so a wrong order or a lost duplicate changes the text.
QString targetText(const QList<WorkflowTarget> &list)
{
    QStringList parts;
    for (const WorkflowTarget &t : list)
        parts.append(t.node + QLatin1Char('/') + t.input);
    return parts.join(QLatin1Char(','));
}
} // namespace

class TestSceneTools : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The four expected columns run in parallel, one entry per slot. A key is stage|p or n|rest,
    // where the stage is 0 for image and 1 for video, taken from the video flag and not from the
    // position in the list. Positive slots come before negative ones within a stage. A label is
    // numbered only if its side of the stage has more than one slot.
    void slotsFor_data()
    {
        QTest::addColumn<QByteArray>("workflow");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("slotTargets");
        QTest::addColumn<QList<int>>("stages");

        QTest::newRow("no stages") << QByteArray("{}") << QStringList() << QStringList() << QStringList()
                                   << QList<int>();
        QTest::newRow("one sampler")
            << QByteArray(R"({"stages":[{"p":["6/text"],"n":["7/text"],"pg":[["6/text"]],"ng":[["7/text"]]}]})")
            << strings({"0|p|auto", "0|n|auto"}) << strings({"Image prompt", "Image negative prompt"})
            << strings({"6/text", "7/text"}) << QList<int>{0, 0};
        QTest::newRow("two positive groups")
            << QByteArray(R"({"stages":[{"p":["6/text","16/text"],"n":["7/text"],
                          "pg":[["6/text"],["16/text"]],"ng":[["7/text"]]}]})")
            << strings({"0|p|auto", "0|p|auto2", "0|n|auto"})
            << strings({"Image prompt 1", "Image prompt 2", "Image negative prompt"})
            << strings({"6/text", "16/text", "7/text"}) << QList<int>{0, 0, 0};
        // Slots follow groups, not targets: the three negative targets sit in two groups, so they
        // give auto and auto2, and the first of these slots drives both 4/a and 5/a. The only
        // stage is a video one, so its keys start with 1 although it is first in the list.
        QTest::newRow("three samplers on the video stage")
            << QByteArray(R"({"stages":[{"video":true,"p":["1/a","2/a","3/a"],"n":["4/a","5/a","6/a"],
                          "pg":[["1/a"],["2/a"],["3/a"]],"ng":[["4/a","5/a"],["6/a"]]}]})")
            << strings({"1|p|auto", "1|p|auto2", "1|p|auto3", "1|n|auto", "1|n|auto2"})
            << strings({"Video prompt 1", "Video prompt 2", "Video prompt 3", "Video negative prompt 1",
                           "Video negative prompt 2"})
            << strings({"1/a", "2/a", "3/a", "4/a,5/a", "6/a"}) << QList<int>{1, 1, 1, 1, 1};
        QTest::newRow("image stage before video stage")
            << QByteArray(R"({"stages":[{"p":["6/text"],"pg":[["6/text"]]},
                          {"video":true,"p":["30/text"],"n":["31/text"],"pg":[["30/text"]],"ng":[["31/text"]]}]})")
            << strings({"0|p|auto", "1|p|auto", "1|n|auto"})
            << strings({"Image prompt", "Video prompt", "Video negative prompt"})
            << strings({"6/text", "30/text", "31/text"}) << QList<int>{0, 1, 1};
        // With p filled but no groups given, its targets share a single slot instead of getting
        // one each.
        QTest::newRow("no groups: one slot with every target")
            << QByteArray(R"({"stages":[{"p":["6/text","9/text"]}]})") << strings({"0|p|auto"})
            << strings({"Image prompt"}) << strings({"6/text,9/text"}) << QList<int>{0};
        // The flat list decides whether a side has slots at all. Here n is missing in the first
        // stage and p in the second, so their groups yield nothing.
        QTest::newRow("groups without targets are ignored")
            << QByteArray(R"({"stages":[{"p":["6/text"],"ng":[["7/text"]]},{"video":true,"pg":[["8/text"]]}]})")
            << strings({"0|p|auto"}) << strings({"Image prompt"}) << strings({"6/text"}) << QList<int>{0};
        QTest::newRow("by hand, one target")
            << QByteArray(R"({"manual":true,"stages":[{"p":["6/text"]}]})") << strings({"0|p|6:text"})
            << strings({"Image prompt"}) << strings({"6/text"}) << QList<int>{0};
        // By hand, each target gets a slot of its own and the pg entry is ignored. The key ends in
        // node:input in place of auto, so 12:5/text becomes 1|p|12:5:text.
        QTest::newRow("by hand, three targets and a subgraph node")
            << QByteArray(R"({"manual":true,"stages":[{"video":true,"p":["3/text","12:5/text","4/prompt"],
                          "n":["9/neg"],"pg":[["3/text"]]}]})")
            << strings({"1|p|3:text", "1|p|12:5:text", "1|p|4:prompt", "1|n|9:neg"})
            << strings({"Video prompt 1", "Video prompt 2", "Video prompt 3", "Video negative prompt"})
            << strings({"3/text", "12:5/text", "4/prompt", "9/neg"}) << QList<int>{1, 1, 1, 1};
    }
    void slotsFor()
    {
        QFETCH(QByteArray, workflow);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, slotTargets);
        QFETCH(QList<int>, stages);

        const QList<PromptSlot> made = SceneTools::slotsFor(info(workflow));
        QStringList gotKeys, gotLabels, gotTargets;
        QList<int> gotStages;
        for (const PromptSlot &slot : made) {
            gotKeys.append(slot.key);
            gotLabels.append(slot.label);
            gotTargets.append(targetText(slot.targets));
            gotStages.append(slot.stage);
            // The stage is a single digit, which puts the p or n at index 2 of the key. The flag
            // must agree with that letter.
            QCOMPARE(slot.negative, slot.key.mid(2, 1) == QStringLiteral("n"));
        }
        QCOMPARE(gotKeys, keys);
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotTargets, slotTargets);
        QCOMPARE(gotStages, stages);
    }

    // Slots depend on the stages alone, so an analysis marked as failed still offers those it
    // found.
    void slotsIgnoreOk()
    {
        WorkflowInfo failed = info(R"({"stages":[{"p":["6/text"]}]})");
        failed.ok = false;
        QCOMPARE(SceneTools::slotsFor(failed).size(), 1);
    }

    // order is the complete sorted target list, while count is what imageCount() reports; the two
    // can differ because the count has an upper limit.
    void images_data()
    {
        QTest::addColumn<QByteArray>("workflow");
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("count");

        QTest::newRow("none") << QByteArray(R"({"stages":[{"p":["6/text"]}]})") << "" << 0;
        QTest::newRow("one") << QByteArray(R"({"stages":[{"img":["10/image"]}]})") << "10/image" << 1;
        // Sorted as text, 12 would come before 3; whole-number ids are compared by value.
        QTest::newRow("numeric order") << QByteArray(R"({"stages":[{"img":["12/image","3/image","40/image"]}]})")
                                       << "3/image,12/image,40/image" << 3;
        QTest::newRow("text order, upper case first")
            << QByteArray(R"({"stages":[{"img":["a/image","B/image"]}]})") << "B/image,a/image" << 2;
        // Targets of both stages are merged before sorting, so 1/image from the video stage comes
        // ahead of everything in the image stage.
        QTest::newRow("both stages, image stage first within a node")
            << QByteArray(R"({"stages":[{"img":["5/image","2/image"]},{"video":true,"img":["5/start","1/image"]}]})")
            << "1/image,2/image,5/image,5/start" << 4;
        // Duplicates aren't merged: the same node and input used by two stages counts as two
        // images.
        QTest::newRow("a target in two stages stays twice")
            << QByteArray(R"({"stages":[{"img":["4/image"]},{"video":true,"img":["4/image"]}]})")
            << "4/image,4/image" << 2;
        // imageTargets() still returns all seven, and only imageCount() stops at 6.
        QTest::newRow("seven inputs, count capped")
            << QByteArray(R"({"stages":[{"img":["7/i","6/i","5/i","4/i"]},{"video":true,"img":["3/i","2/i","1/i"]}]})")
            << "1/i,2/i,3/i,4/i,5/i,6/i,7/i" << 6;
        // Numbers and non-numbers in one list: all numeric ids by value, then the rest by text.
        QTest::newRow("mixed ids")
            << QByteArray(R"({"stages":[{"img":["10/image","5:12/image","9/image","B/image",
                          "12:5/image","3/image"]}]})")
            << "3/image,9/image,10/image,12:5/image,5:12/image,B/image" << 6;
    }
    void images()
    {
        QFETCH(QByteArray, workflow);
        QFETCH(QString, order);
        QFETCH(int, count);
        const WorkflowInfo analysed = info(workflow);
        QCOMPARE(targetText(SceneTools::imageTargets(analysed)), order);
        QCOMPARE(SceneTools::imageCount(analysed), count);
        // Ties needsImage() to the same workflow's count, so the two can't drift apart.
        QCOMPARE(SceneTools::needsImage(analysed), count > 0);
    }

    // The comparison must be a strict weak order on any mix, or sorting is undefined.
    void imageOrderIsTotal()
    {
        // The ids mix the cases where value order and text order disagree. If numbers were
        // compared by value but mixed pairs by text, 9 < 10, 10 < 5:12 and 5:12 < 9 would form a
        // cycle. 0010 has the same value as 10, 99999999999 doesn't fit in 32 bits, and the last
        // id is empty.
        const QStringList ids{QStringLiteral("9"),    QStringLiteral("10"),   QStringLiteral("5:12"),
                              QStringLiteral("-3"),   QStringLiteral("a"),    QStringLiteral("B"),
                              QStringLiteral("12:5"), QStringLiteral("0010"), QStringLiteral("99999999999"),
                              QStringLiteral("")};
        QList<WorkflowTarget> all;
        for (const QString &id : ids)
            all.append(target(id + QStringLiteral("/image")));
        for (const WorkflowTarget &a : all) {
            // An element must never sort before itself, which a comparison written with <= would
            // break.
            QVERIFY(!SceneTools::imageTargetLess(a, a));
            for (const WorkflowTarget &b : all) {
                if (SceneTools::imageTargetLess(a, b))
                    QVERIFY2(!SceneTools::imageTargetLess(b, a), qPrintable(a.node + QLatin1Char(' ') + b.node));
                // Ten ids give 1000 triples, few enough to try them all instead of picking
                // samples.
                for (const WorkflowTarget &c : all) {
                    const bool ab = SceneTools::imageTargetLess(a, b), bc = SceneTools::imageTargetLess(b, c);
                    if (ab && bc)
                        QVERIFY(SceneTools::imageTargetLess(a, c));
                    // Two targets count as equal when neither sorts before the other. That
                    // relation has to carry over as well: if a ties with b and b with c, then a
                    // must tie with c. Checking only that "less" carries over would miss this.
                    const bool abEq = !ab && !SceneTools::imageTargetLess(b, a);
                    const bool bcEq = !bc && !SceneTools::imageTargetLess(c, b);
                    if (abEq && bcEq)
                        QVERIFY(!SceneTools::imageTargetLess(a, c) && !SceneTools::imageTargetLess(c, a));
                }
            }
        }
    }
};

// The test class is declared with Q_OBJECT in a source file, so the .moc include below has to stay
// or its meta-object code is never built in.
QV_TEST_GUILESS_MAIN(TestSceneTools)
#include "tst_SceneTools.moc"
