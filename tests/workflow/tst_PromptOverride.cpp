/*
 * Checks a saved prompt choice on its whole way: stages are turned into an override object, read
 * back against a graph, and used by WorkflowAnalyzer in place of its own tracing. targetsFromJson
 * needs the graph to drop targets whose node is gone and to fill in the class type, which the
 * saved form doesn't hold. An override that is an empty object leaves the analysis automatic.
 */
#include "support/TestMain.h"
#include "workflow/PromptOverride.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QJsonDocument>

namespace {
QJsonObject g(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QJsonValue v(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

QStringList names(const QList<WorkflowTarget> &targets)
{
    QStringList out;
    for (const WorkflowTarget &t : targets)
        out.append(t.node + QLatin1Char('/') + t.input + QLatin1Char('/') + t.classType);
    return out;
}

// The node with the empty id lets read() see what becomes of an id that isn't a string: it reads
// as empty and finds this node, where it would otherwise be dropped.
const char *kGraph = R"({
    "6": {"class_type": "CLIPTextEncode", "inputs": {"text": "a"}},
    "7": {"class_type": "CLIPTextEncode", "inputs": {"text": "b"}},
    "": {"class_type": "Odd", "inputs": {}},
    "8": {"class_type": "KSampler", "inputs": {"positive": ["6", 0], "negative": ["7", 0]}},
    "9": {"class_type": "SaveImage", "inputs": {"images": ["8", 0]}}})";
} // namespace

class TestPromptOverride : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writeStages()
    {
        WorkflowStage image;
        image.positive = {WorkflowTarget{QStringLiteral("6"), QStringLiteral("text"), QStringLiteral("X")}};
        WorkflowStage video;
        video.video = true;
        // laterImage repeats target 6 and adds 7. Both image stages go under one key, so 6 must
        // appear once, and the class type X isn't written.
        WorkflowStage laterImage = image;
        laterImage.positive.append(WorkflowTarget{QStringLiteral("7"), QStringLiteral("text"), QString()});
        const QJsonObject json = WorkflowAnalyzer::overrideToJson({image, video, laterImage});
        QCOMPARE(QJsonDocument(json).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"image":{"negative":[],"positive":[{"input":"text","node":"6"},{"input":"text","node":"7"}]},)"
                            R"("video":{"negative":[],"positive":[]}})"));
        QVERIFY(WorkflowAnalyzer::overrideToJson({}).isEmpty());
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("not an array") << QByteArray(R"({"node": "6", "input": "text"})") << QStringList();
        // Node 70 isn't in the graph and goes; 7 stays ahead of 6, as sorting is no part of
        // reading.
        QTest::newRow("deleted node dropped, order kept")
            << QByteArray(R"([{"node": "7", "input": "text"}, {"node": "70", "input": "text"}, {"node": "6", "input": "text"}])")
            << QStringList{QStringLiteral("7/text/CLIPTextEncode"), QStringLiteral("6/text/CLIPTextEncode")};
        QTest::newRow("repeats and unknown inputs stay")
            << QByteArray(R"([{"node": "6", "input": "nope"}, {"node": "6", "input": "nope"}])")
            << QStringList{QStringLiteral("6/nope/CLIPTextEncode"), QStringLiteral("6/nope/CLIPTextEncode")};
        // 5 is no object and the last entry has no node, so both read as an empty id and an empty
        // input.
        QTest::newRow("numeric node reads as the empty key")
            << QByteArray(R"([{"node": 6, "input": "text"}, 5, {"input": 3}])")
            << QStringList{QStringLiteral("/text/Odd"), QStringLiteral("//Odd"), QStringLiteral("//Odd")};
    }
    void read()
    {
        QFETCH(QByteArray, value);
        QFETCH(QStringList, targets);
        QCOMPARE(names(PromptOverride::targetsFromJson(g(kGraph), v(value.constData()))), targets);
    }

    void roundTrip()
    {
        const QJsonObject graph = g(kGraph);
        const QList<WorkflowTarget> targets{WorkflowTarget{QStringLiteral("7"), QStringLiteral("text"), QString()},
                                            WorkflowTarget{QStringLiteral("6"), QStringLiteral("text"), QString()}};
        const QList<WorkflowTarget> back = PromptOverride::targetsFromJson(graph, PromptOverride::targetsToJson(targets));
        // This holds although targets has no class types and back does, so comparing two targets
        // leaves the class type out.
        QCOMPARE(back, targets);
        QCOMPARE(back.first().classType, QStringLiteral("CLIPTextEncode"));
    }

    void emptyNegativeReadsBackEmpty()
    {
        const WorkflowInfo automatic = WorkflowAnalyzer::analyze(g(kGraph), {}, {});
        QVERIFY(automatic.ok);
        WorkflowStage chosen = automatic.stages.first();
        // The empty list has to survive as a choice: sampler 8 still links to 7, and the analysis
        // must not fill it in again. The manual stage has no positive groups either.
        chosen.negative.clear();
        const QJsonObject override = WorkflowAnalyzer::overrideToJson({chosen});
        const WorkflowInfo info = WorkflowAnalyzer::analyze(g(kGraph), override, {});
        QVERIFY(info.ok && info.manual);
        QCOMPARE(info.stages.first().positive, chosen.positive);
        QVERIFY(info.stages.first().negative.isEmpty());
        QVERIFY(info.stages.first().positiveGroups.isEmpty());
    }

    // Chosen lists are put in generation order; the array order does not survive.
    void chosenListsAreOrdered()
    {
        // Both encoders feed sampler 8 and tie, so the number decides. 7 is accepted as positive
        // although the graph uses it as the negative, and the missing negative key reads as an
        // empty list.
        const QJsonObject override = g(R"({"image": {"positive": [{"node": "7", "input": "text"}, {"node": "6", "input": "text"}]},
                                           "video": {"positive": []}})");
        const WorkflowInfo info = WorkflowAnalyzer::analyze(g(kGraph), override, {});
        QVERIFY(info.ok && info.manual);
        QCOMPARE(names(info.stages.first().positive),
                 (QStringList{QStringLiteral("6/text/CLIPTextEncode"), QStringLiteral("7/text/CLIPTextEncode")}));
        QVERIFY(info.stages.first().negative.isEmpty());
    }

    void emptyOverrideIsAutomatic()
    {
        const WorkflowInfo info = WorkflowAnalyzer::analyze(g(kGraph), WorkflowAnalyzer::overrideToJson({}), {});
        QVERIFY(info.ok && !info.manual);
        QCOMPARE(info.stages.first().positiveGroups.size(), 1);
    }
};

QV_TEST_GUILESS_MAIN(TestPromptOverride)
#include "tst_PromptOverride.moc"
