/*
 * Checks the logic of the prompt picker without opening a window: the text of a row, which rows
 * start ticked, and how ticks turn back into targets and into a JSON override. Most tests share
 * one fixture of four candidates, and a list of ticks matches it by position alone, so reordering
 * the fixture changes the meaning of the expected lists. One test follows the whole path from the
 * stages of a workflow to ticks and on to the override. The others feed a single step from a data
 * table.
 */
#include "scenes/PromptPickerChoice.h"
#include "support/TestMain.h"

#include <QJsonDocument>

namespace {

// The class type is fixed here, so a test can tell whether a target got its class from the
// candidate. Only a second input of a node has to be named, as in 6/clip_l.
WorkflowCandidate candidate(const char *node, const char *label, const char *preview, const char *input = "text")
{
    WorkflowCandidate c;
    c.node = QString::fromUtf8(node);
    c.input = QString::fromUtf8(input);
    c.classType = QStringLiteral("CLIPTextEncode");
    c.label = QString::fromUtf8(label);
    c.preview = QString::fromUtf8(preview);
    return c;
}

// The class stays empty unless given, so it differs from the candidates' class and a match must
// come from node and input alone.
WorkflowTarget target(const char *node, const char *input = "text", const char *classType = "")
{
    WorkflowTarget t;
    t.node = QString::fromUtf8(node);
    t.input = QString::fromUtf8(input);
    t.classType = QString::fromUtf8(classType);
    return t;
}

// Candidates 6/text, 7/text, 60/text and 6/clip_l: one node may offer two inputs.
WorkflowInfo fourCandidates()
{
    WorkflowInfo info;
    info.ok = true;
    info.candidates = {candidate("6", "Positive", "a cat"), candidate("7", "Negative", "blurry"),
                       candidate("60", "Video prompt", ""), candidate("6", "Positive", "clip", "clip_l")};
    return info;
}

// Joins the targets as node/input with spaces between, in list order, so one string checks both
// content and order. An empty list gives an empty string. The class is left out and needs a check
// of its own.
QString nodesOf(const QList<WorkflowTarget> &targets)
{
    QStringList out;
    for (const WorkflowTarget &t : targets)
        out << t.node + QLatin1Char('/') + t.input;
    return out.join(QLatin1Char(' '));
}

// Text that does not parse gives an empty object, so a slip in an expected literal is not reported
// as a parse error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

class TestPromptPickerChoice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowText_data()
    {
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("with text") << "a cat" << "Positive" << QStringLiteral("\"a cat\"  —  Positive");
        QTest::newRow("empty text") << "" << "Load prompt" << QStringLiteral("(empty text)  —  Load prompt");
        QTest::newRow("markup stays as typed") << "<b>x</b>" << "<i>Title</i>"
                                               << QStringLiteral("\"<b>x</b>\"  —  <i>Title</i>");
        // The label itself holds %1. Chained calls of QString::arg would take such text, once
        // inserted, for a placeholder and fill it.
        QTest::newRow("placeholder in a label is not filled") << "" << "%1 node"
                                                              << QStringLiteral("(empty text)  —  %1 node");
    }
    void rowText()
    {
        QFETCH(QString, preview);
        QFETCH(QString, label);
        QFETCH(QString, text);
        WorkflowCandidate c;
        c.preview = preview;
        c.label = label;
        QCOMPARE(PromptPickerChoice::rowText(c), text);
    }

    // A target is the node and its input: the class plays no part, another input of the node is
    // another row.
    void ticksFor_data()
    {
        QTest::addColumn<QList<WorkflowTarget>>("targets");
        QTest::addColumn<QList<bool>>("ticks");
        QTest::newRow("none") << QList<WorkflowTarget>() << QList<bool>({false, false, false, false});
        // Node 6 has rows 0 and 3. Only the input tells them apart, so clip_l ticks row 3 and
        // leaves row 0 alone.
        QTest::newRow("node and input") << QList<WorkflowTarget>{target("6", "clip_l")}
                                        << QList<bool>({false, false, false, true});
        QTest::newRow("class ignored") << QList<WorkflowTarget>{target("7", "text", "Other")}
                                       << QList<bool>({false, true, false, false});
        // 99 matches nothing and must not shift the other ticks: 60 still lands on row 2.
        QTest::newRow("not a candidate has no row") << QList<WorkflowTarget>{target("99"), target("60")}
                                                    << QList<bool>({false, false, true, false});
    }
    void ticksFor()
    {
        QFETCH(QList<WorkflowTarget>, targets);
        QFETCH(QList<bool>, ticks);
        QCOMPARE(PromptPickerChoice::ticksFor(fourCandidates(), targets), ticks);
    }

    void tickedTargets_data()
    {
        QTest::addColumn<QList<bool>>("ticks");
        QTest::addColumn<QString>("targets");
        QTest::newRow("candidate order") << QList<bool>({true, false, true, true}) << "6/text 60/text 6/clip_l";
        // Candidates past the end of the ticks count as not ticked, so two ticks for four
        // candidates give just 7/text.
        QTest::newRow("fewer ticks than candidates") << QList<bool>({false, true}) << "7/text";
        // The two set ticks are at positions 4 and 5, where there is no candidate, so nothing
        // comes out.
        QTest::newRow("ticks beyond the candidates") << QList<bool>({false, false, false, false, true, true})
                                                     << "";
    }
    void tickedTargets()
    {
        QFETCH(QList<bool>, ticks);
        QFETCH(QString, targets);
        const QList<WorkflowTarget> got = PromptPickerChoice::tickedTargets(fourCandidates(), ticks);
        QCOMPARE(nodesOf(got), targets);
        // The joined string leaves out the class, so it is compared here for each target that came
        // back.
        for (const WorkflowTarget &t : got)
            QCOMPARE(t.classType, QStringLiteral("CLIPTextEncode")); // from the candidate
    }

    // The stage's own order does not survive: targets come back in candidate order.
    void initialTicksRoundTrip()
    {
        WorkflowInfo info = fourCandidates();
        WorkflowStage image;
        // 60 is listed before 6 on purpose: the ticks fall on rows 0 and 2, and the override then
        // lists 6 first. In the negatives, 404 has no row and is lost on the way.
        image.positive = {target("60"), target("6")};
        image.negative = {target("7"), target("404")};
        WorkflowStage video;
        video.video = true;
        video.positive = {target("6", "clip_l")};
        info.stages = {image, video};

        const QList<PromptPickerChoice::StageTicks> ticks = PromptPickerChoice::initialTicks(info);
        QCOMPARE(ticks.size(), 2);
        QVERIFY(!ticks.at(0).video);
        QVERIFY(ticks.at(1).video);
        QCOMPARE(ticks.at(0).positive, QList<bool>({true, false, true, false}));
        // A stage without negatives still gets one unset tick per candidate, not an empty list.
        QCOMPARE(ticks.at(1).negative, QList<bool>({false, false, false, false}));
        QCOMPARE(PromptPickerChoice::overrideFor(info, ticks),
                 json(R"({"image": {"positive": [{"node": "6", "input": "text"}, {"node": "60", "input": "text"}],
                                    "negative": [{"node": "7", "input": "text"}]},
                          "video": {"positive": [{"node": "6", "input": "clip_l"}], "negative": []}})"));
    }

    void overrideFor_data()
    {
        QTest::addColumn<QList<bool>>("videoFlags");
        QTest::addColumn<QJsonObject>("expected");
        // Without stages the object has neither an image nor a video key, unlike a stage without
        // ticks, which keeps its key with two empty arrays.
        QTest::newRow("no stages") << QList<bool>() << QJsonObject();
        QTest::newRow("untouched stage keeps empty arrays")
            << QList<bool>({false}) << json(R"({"image": {"positive": [], "negative": []}})");
        QTest::newRow("a later stage of a kind replaces an earlier one")
            << QList<bool>({true, false, true})
            << json(R"({"image": {"positive": [], "negative": []},
                        "video": {"positive": [], "negative": [{"node": "60", "input": "text"}]}})");
    }
    void overrideFor()
    {
        QFETCH(QList<bool>, videoFlags);
        QFETCH(QJsonObject, expected);
        QList<PromptPickerChoice::StageTicks> stages;
        // With flags {true, false, true} only stage 2 gets a tick, on row 2, which is 60/text. The
        // video entry must therefore come from stage 2 and not from stage 0. A single stage gets
        // no tick because i > 0 fails, which is what the row with empty arrays expects.
        for (qsizetype i = 0; i < videoFlags.size(); ++i) {
            PromptPickerChoice::StageTicks ticks;
            ticks.video = videoFlags.at(i);
            // Only the last stage has a tick, so a replaced stage shows.
            ticks.negative = QList<bool>({false, false, i == videoFlags.size() - 1 && i > 0, false});
            stages.append(ticks);
        }
        QCOMPARE(PromptPickerChoice::overrideFor(fourCandidates(), stages), expected);
    }
};

QV_TEST_GUILESS_MAIN(TestPromptPickerChoice)
#include "tst_PromptPickerChoice.moc"
