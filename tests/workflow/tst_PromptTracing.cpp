/*
 * Checks how prompt text is found in a workflow graph: GraphVocabulary recognises links and node
 * classes, and PromptTracer follows a conditioning link upstream until it reaches the inputs that
 * hold the text. Node information isn't passed as an argument but set by an InfoScope for as long
 * as that lives; where it describes a class, declared types come before the rules that go by input
 * name. resolveCond also takes a visited set, which it fills on its way.
 */
#include "support/TestMain.h"
#include "workflow/GraphVocabulary.h"
#include "workflow/PromptTracer.h"

#include <QJsonArray>
#include <QJsonDocument>

using V = GraphVocabulary;

namespace {
// Stops at once on bad JSON, since an empty graph would make the lookups give empty answers that
// look like results.
QJsonObject g(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test graph: %s", qPrintable(error.errorString()));
    return doc.object();
}

// Same shape as a link inside a graph: source node, then output slot.
QJsonValue link(const QString &node, int slot = 0)
{
    return QJsonArray{node, slot};
}

QStringList names(const QList<WorkflowTarget> &targets)
{
    QStringList out;
    for (const WorkflowTarget &t : targets)
        out.append(t.node + QLatin1Char('/') + t.input);
    return out;
}

// resolveCond adds what it has entered to the set, so each trace starts with an empty one; a
// shared set could make a second trace end at nodes the first had been through.
QStringList cond(const QJsonObject &graph, const QJsonValue &value, bool negative)
{
    QSet<QString> visited;
    return names(PromptTracer::resolveCond(graph, value, visited, negative));
}
} // namespace

class TestPromptTracing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void links_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("isLink");
        QTest::addColumn<QString>("node");
        QTest::addColumn<int>("slot");
        QTest::newRow("string id") << QByteArray(R"(["6", 1])") << true << QStringLiteral("6") << 1;
        QTest::newRow("numeric id") << QByteArray("[12, 0]") << true << QStringLiteral("12") << 0;
        // An id that is no whole number in int range still makes a link, but its node reads as 0.
        // A fractional slot falls back to 0 in the same way.
        QTest::newRow("fractional id") << QByteArray("[1.5, 0]") << true << QStringLiteral("0") << 0;
        QTest::newRow("huge id") << QByteArray("[1e12, 0]") << true << QStringLiteral("0") << 0;
        QTest::newRow("fractional slot") << QByteArray(R"(["6", 2.5])") << true << QStringLiteral("6") << 0;
        // Whether an array is a link depends on its length and a numeric slot, not on the first
        // element: the object in the last row still counts and gives an empty node.
        QTest::newRow("string slot") << QByteArray(R"(["6", "0"])") << false << QString() << 0;
        QTest::newRow("three elements") << QByteArray(R"(["6", 0, 1])") << false << QString() << 0;
        QTest::newRow("one element") << QByteArray(R"(["6"])") << false << QString() << 0;
        QTest::newRow("object first") << QByteArray(R"([{"a": 1}, 0])") << true << QString() << 0;
    }
    void links()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, isLink);
        QFETCH(QString, node);
        QFETCH(int, slot);
        const QJsonValue value = QJsonDocument::fromJson(json).array();
        QCOMPARE(V::isLink(value), isLink);
        // Node and slot mean something only for a link, so they aren't compared otherwise.
        if (isLink) {
            QCOMPARE(V::linkNode(value), node);
            QCOMPARE(V::linkSlot(value), slot);
        }
        QVERIFY(!V::isLink(QJsonValue(QStringLiteral("6"))));
    }

    void outputClasses_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("video");
        QTest::newRow("SaveImage") << QStringLiteral("SaveImage") << true << false;
        // SaveImage matches in lower case too and with a suffix, apart from the websocket class;
        // PreviewImage has to match exactly.
        QTest::newRow("saveimage lower") << QStringLiteral("saveimage_extended") << true << false;
        QTest::newRow("websocket") << QStringLiteral("SaveImageWebsocket") << false << false;
        QTest::newRow("PreviewImage") << QStringLiteral("PreviewImage") << true << false;
        QTest::newRow("previewimage") << QStringLiteral("previewimage") << false << false;
        QTest::newRow("PreviewImageX") << QStringLiteral("PreviewImageX") << false << false;
        QTest::newRow("SAVEVIDEO") << QStringLiteral("SAVEVIDEO") << false << true;
        QTest::newRow("VHS_VideoCombine") << QStringLiteral("VHS_VideoCombine") << false << true;
        QTest::newRow("SaveAnimatedWEBP") << QStringLiteral("SaveAnimatedWEBP") << false << true;
        QTest::newRow("SaveWEBM") << QStringLiteral("SaveWEBM") << false << true;
    }
    void outputClasses()
    {
        QFETCH(QString, cls);
        QFETCH(bool, image);
        QFETCH(bool, video);
        QCOMPARE(V::isImageOutput(cls), image);
        QCOMPARE(V::isVideoOutput(cls), video);
    }

    void samplers_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<bool>("sampler");
        QTest::newRow("KSampler") << QStringLiteral("KSampler") << true;
        // KSamplerSelect counts as a sampler while SamplerSelectHelper doesn't, so having Sampler
        // in the name isn't enough.
        QTest::newRow("KSamplerSelect") << QStringLiteral("KSamplerSelect") << true;
        QTest::newRow("SamplerCustomAdvanced") << QStringLiteral("SamplerCustomAdvanced") << true;
        QTest::newRow("WanVideoSampler") << QStringLiteral("WanVideoSampler") << true;
        QTest::newRow("SamplerSelect") << QStringLiteral("SamplerSelectHelper") << false;
        QTest::newRow("loader") << QStringLiteral("CheckpointLoader") << false;
    }
    void samplers()
    {
        QFETCH(QString, cls);
        QFETCH(bool, sampler);
        QCOMPARE(V::isSampler(cls), sampler);
    }

    void classAndInputsOfOddNodes()
    {
        // Node 1 is a number, 2 has a numeric class and a list for inputs, and 9 doesn't exist;
        // each has to read as empty instead of failing.
        const QJsonObject graph = g(R"({"1": 5, "2": {"class_type": 3, "inputs": [1]}, "3": {"class_type": "X", "inputs": {"a": 1}}})");
        QCOMPARE(V::classOf(graph, QStringLiteral("1")), QString());
        QCOMPARE(V::classOf(graph, QStringLiteral("2")), QString());
        QCOMPARE(V::classOf(graph, QStringLiteral("9")), QString());
        QVERIFY(V::inputsOf(graph, QStringLiteral("2")).isEmpty());
        QCOMPARE(V::inputsOf(graph, QStringLiteral("3")).size(), 1);
    }

    void promptFields_data()
    {
        QTest::addColumn<QByteArray>("inputs");
        QTest::addColumn<bool>("withInfo");
        QTest::addColumn<QStringList>("positive");
        QTest::addColumn<QStringList>("negative");
        // Fields come out in key order, not in the order written here, because QJsonObject sorts
        // its keys. With two fields and no neg in a name, both are positive.
        QTest::newRow("flux fields") << QByteArray(R"({"t5xxl": "b", "clip_l": "a", "guidance": 3.5})") << false
                                     << QStringList{QStringLiteral("clip_l"), QStringLiteral("t5xxl")} << QStringList();
        // A single field has to serve whichever side asks, so it is returned for both. A link
        // counts as text here, while a number in the next row doesn't.
        QTest::newRow("one field either way") << QByteArray(R"({"t5xxl": ["4", 0]})") << false
                                              << QStringList{QStringLiteral("t5xxl")} << QStringList{QStringLiteral("t5xxl")};
        QTest::newRow("numbers do not count") << QByteArray(R"({"t5xxl": 1, "clip_l": 2})") << false << QStringList()
                                              << QStringList();
        // style is declared without multiline and so is no prompt field, though it holds a string.
        QTest::newRow("multiline split by neg")
            << QByteArray(R"({"positive_text": "a", "negative_text": "b", "style": "c"})") << true
            << QStringList{QStringLiteral("positive_text")} << QStringList{QStringLiteral("negative_text")};
        QTest::newRow("multiline without neg")
            << QByteArray(R"({"t_one": "a", "t_two": "b"})") << true
            << QStringList{QStringLiteral("t_one"), QStringLiteral("t_two")} << QStringList();
        // t5xxl is declared as single-line and clip_l isn't declared, and once the class is
        // described the known field names no longer help.
        QTest::newRow("info ignores names") << QByteArray(R"({"t5xxl": "a", "clip_l": "b"})") << true << QStringList()
                                            << QStringList();
    }
    void promptFields()
    {
        QFETCH(QByteArray, inputs);
        QFETCH(bool, withInfo);
        QFETCH(QStringList, positive);
        QFETCH(QStringList, negative);
        const QJsonObject info = g(R"({"Enc": {"input": {"required": {
            "positive_text": ["STRING", {"multiline": true}], "negative_text": ["STRING", {"multiline": true}],
            "style": ["STRING"], "t5xxl": ["STRING", {"multiline": false}]},
            "optional": {"t_one": ["STRING", {"multiline": true}], "t_two": ["STRING", {"multiline": true}]}},
            "output": ["CONDITIONING"]}})");
        // The scope gets a pointer to info, so info is declared first and outlives it. A null
        // pointer tests the rules that go by name.
        const GraphVocabulary::InfoScope scope(withInfo ? &info : nullptr);
        const QJsonObject in = QJsonDocument::fromJson(inputs).object();
        QCOMPARE(PromptTracer::promptFields(QStringLiteral("Enc"), in, false), positive);
        QCOMPARE(PromptTracer::promptFields(QStringLiteral("Enc"), in, true), negative);
    }

    void resolveCond_data()
    {
        QTest::addColumn<QByteArray>("graph");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<QStringList>("targets");
        // The target is the input that holds the string, here value on node 1, not the linked text
        // input on node 2.
        QTest::newRow("text through a primitive")
            << QByteArray(R"({"1": {"class_type": "PrimitiveString", "inputs": {"value": "cat"}},
                              "2": {"class_type": "CLIPTextEncode", "inputs": {"text": ["1", 0]}}})")
            << QStringLiteral("2") << 0 << false << QStringList{QStringLiteral("1/value")};
        QTest::newRow("text wins over flux fields")
            << QByteArray(R"({"2": {"class_type": "CLIPTextEncodeFlux", "inputs": {"clip_l": "a", "t5xxl": "b", "text": "c"}}})")
            << QStringLiteral("2") << 0 << false << QStringList{QStringLiteral("2/text")};
        QTest::newRow("negative_prompt on slot 1")
            << QByteArray(R"({"2": {"class_type": "WanVideoTextEncode", "inputs": {"positive_prompt": "a", "negative_prompt": "b"}}})")
            << QStringLiteral("2") << 1 << true << QStringList{QStringLiteral("2/negative_prompt")};
        // The link to node 1 must not be followed, or its text would be taken for the negative
        // prompt.
        QTest::newRow("zero out has no prompt")
            << QByteArray(R"({"1": {"class_type": "CLIPTextEncode", "inputs": {"text": "a"}},
                              "2": {"class_type": "ConditioningZeroOut", "inputs": {"conditioning": ["1", 0]}}})")
            << QStringLiteral("2") << 0 << true << QStringList();
        // Node 1 leads to 2, and 2 back to 1, which is already visited. That branch gives nothing,
        // and conditioning_b still leads to 3.
        QTest::newRow("cycle ends")
            << QByteArray(R"({"1": {"class_type": "Combine", "inputs": {"conditioning_a": ["2", 0]}},
                              "2": {"class_type": "Combine", "inputs": {"conditioning_a": ["1", 0], "conditioning_b": ["3", 0]}},
                              "3": {"class_type": "CLIPTextEncode", "inputs": {"text": "x"}}})")
            << QStringLiteral("1") << 0 << false << QStringList{QStringLiteral("3/text")};
        // Order follows the inputs, not the node ids, so 2 comes before 1. conditioning_3 leads to
        // 2 again and adds nothing.
        QTest::newRow("combine keeps branch order, once each")
            << QByteArray(R"({"1": {"class_type": "CLIPTextEncode", "inputs": {"text": "b"}},
                              "2": {"class_type": "CLIPTextEncode", "inputs": {"text": "a"}},
                              "3": {"class_type": "ConditioningCombine", "inputs": {"conditioning_1": ["2", 0], "conditioning_2": ["1", 0], "conditioning_3": ["2", 0]}}})")
            << QStringLiteral("3") << 0 << false << QStringList{QStringLiteral("2/text"), QStringLiteral("1/text")};
        // Both branches are reported, false first, although switch is true. on_false is named even
        // though the node has no such input.
        QTest::newRow("switch without on_false")
            << QByteArray(R"({"1": {"class_type": "PrimitiveString", "inputs": {"value": "t"}},
                              "2": {"class_type": "TextSwitch", "inputs": {"switch": true, "on_true": ["1", 0]}},
                              "3": {"class_type": "CLIPTextEncode", "inputs": {"text": ["2", 0]}}})")
            << QStringLiteral("3") << 0 << false << QStringList{QStringLiteral("2/on_false"), QStringLiteral("1/value")};
        QTest::newRow("switch with both branches")
            << QByteArray(R"({"1": {"class_type": "PrimitiveString", "inputs": {"value": "t"}},
                              "2": {"class_type": "Switch", "inputs": {"on_false": "f", "on_true": ["1", 0]}},
                              "3": {"class_type": "CLIPTextEncode", "inputs": {"text": ["2", 0]}}})")
            << QStringLiteral("3") << 0 << false << QStringList{QStringLiteral("2/on_false"), QStringLiteral("1/value")};
        // The prompt the generator works from is the target; its text input is passed over.
        QTest::newRow("text generator reads its prompt")
            << QByteArray(R"({"1": {"class_type": "OllamaTextGenerate", "inputs": {"prompt": "idea", "text": "no"}},
                              "3": {"class_type": "CLIPTextEncode", "inputs": {"text": ["1", 0]}}})")
            << QStringLiteral("3") << 0 << false << QStringList{QStringLiteral("1/prompt")};
        // The text input links to node 9, which the graph lacks, so the trace has to go on through
        // source.
        QTest::newRow("text source chain")
            << QByteArray(R"({"1": {"class_type": "Src", "inputs": {"string": "s"}},
                              "2": {"class_type": "Pass", "inputs": {"text": ["9", 0], "source": ["1", 0]}},
                              "3": {"class_type": "CLIPTextEncode", "inputs": {"text": ["2", 0]}}})")
            << QStringLiteral("3") << 0 << false << QStringList{QStringLiteral("1/string")};
        // The node has one output for each side: slot 1 gives the negative, so the trace goes to
        // 2.
        QTest::newRow("pass-through picks by slot")
            << QByteArray(R"({"1": {"class_type": "CLIPTextEncode", "inputs": {"text": "p"}},
                              "2": {"class_type": "CLIPTextEncode", "inputs": {"text": "n"}},
                              "3": {"class_type": "ControlNetApplyAdvanced", "inputs": {"positive": ["1", 0], "negative": ["2", 0]}}})")
            << QStringLiteral("3") << 1 << true << QStringList{QStringLiteral("2/text")};
        // Slot 2 belongs to neither side, so the linked positive must not stand in for it.
        QTest::newRow("pass-through other slot is empty")
            << QByteArray(R"({"1": {"class_type": "CLIPTextEncode", "inputs": {"text": "p"}},
                              "3": {"class_type": "ControlNetApplyAdvanced", "inputs": {"positive": ["1", 0]}}})")
            << QStringLiteral("3") << 2 << false << QStringList();
        // With no conditioning to follow, a text input on the node itself is taken, prompt before
        // text. The next row asks the same node for the negative and gets nothing, so that one
        // text isn't listed on both sides.
        QTest::newRow("positive text fallback")
            << QByteArray(R"({"3": {"class_type": "CustomCond", "inputs": {"text": "t", "prompt": "p"}}})")
            << QStringLiteral("3") << 0 << false << QStringList{QStringLiteral("3/prompt")};
        QTest::newRow("no text fallback for negative")
            << QByteArray(R"({"3": {"class_type": "CustomCond", "inputs": {"text": "t", "prompt": "p"}}})")
            << QStringLiteral("3") << 0 << true << QStringList();
        // clip and Model_x both lead to node 2, so 2/text in the result would show that they had
        // been followed. The capital letter makes no difference.
        QTest::newRow("generic inputs skip model and clip")
            << QByteArray(R"({"1": {"class_type": "CLIPTextEncode", "inputs": {"text": "a"}},
                              "2": {"class_type": "CLIPTextEncode", "inputs": {"text": "b"}},
                              "3": {"class_type": "Odd", "inputs": {"clip": ["2", 0], "Model_x": ["2", 0], "style": ["1", 0]}}})")
            << QStringLiteral("3") << 0 << false << QStringList{QStringLiteral("1/text")};
        // A link to a node that isn't there ends the trace with an empty list, not an error.
        QTest::newRow("missing node")
            << QByteArray(R"({"3": {"class_type": "Odd", "inputs": {"conditioning": ["404", 0]}}})")
            << QStringLiteral("3") << 0 << false << QStringList();
    }
    void resolveCond()
    {
        QFETCH(QByteArray, graph);
        QFETCH(QString, from);
        QFETCH(int, slot);
        QFETCH(bool, negative);
        QFETCH(QStringList, targets);
        const QJsonObject gr = QJsonDocument::fromJson(graph).object();
        // This parse reports no errors, and a broken graph would come out empty and pass the rows
        // that expect no targets.
        QVERIFY(!gr.isEmpty());
        QCOMPARE(cond(gr, link(from, slot), negative), targets);
    }

    void targetsCarryTheirClass()
    {
        const QJsonObject graph = g(R"({"1": {"class_type": "PrimitiveString", "inputs": {"value": "cat"}},
                                        "2": {"class_type": "CLIPTextEncode", "inputs": {"text": ["1", 0]}}})");
        QSet<QString> visited;
        const QList<WorkflowTarget> got = PromptTracer::resolveCond(graph, link(QStringLiteral("2")), visited, false);
        QCOMPARE(got.size(), 1);
        // The class is that of node 1, which holds the text, and not of node 2, where the trace
        // began.
        QCOMPARE(got.first().classType, QStringLiteral("PrimitiveString"));
        // A visited entry is node and slot together, so one node can be entered again by another
        // output.
        QVERIFY(visited.contains(QStringLiteral("2#0")));
    }

    // A node that makes conditioning by its declared outputs: its multi-line text first, else
    // its declared conditioning inputs.
    void nodeInformationConditioning()
    {
        const QJsonObject graph = g(R"({
            "1": {"class_type": "CLIPTextEncode", "inputs": {"text": "base"}},
            "2": {"class_type": "StyleApply", "inputs": {"style_text": "painted", "base": ["1", 0]}},
            "3": {"class_type": "CondMix", "inputs": {"a": ["1", 0], "b_cond": ["1", 0], "clip": ["1", 0]}}})");
        const QJsonObject info = g(R"({
            "StyleApply": {"input": {"required": {"style_text": ["STRING", {"multiline": true}], "base": ["CONDITIONING"]}, "optional": {}}, "output": ["CONDITIONING"]},
            "CondMix": {"input": {"required": {"a": ["CONDITIONING"]}, "optional": {"clip": ["CLIP"]}}, "output": ["CONDITIONING", "LATENT"]}})");
        // Without it the generic inputs lead past the node's own text.
        QCOMPARE(cond(graph, link(QStringLiteral("2")), false), QStringList{QStringLiteral("1/text")});
        // The scope must come after the first check, because it changes the results of the calls
        // that follow.
        const GraphVocabulary::InfoScope scope(&info);
        QCOMPARE(cond(graph, link(QStringLiteral("2")), false), QStringList{QStringLiteral("2/style_text")});
        // CondMix has no multi-line text, so its declared input a is followed. The class of node 1
        // isn't in the information and its text is still found by name.
        QCOMPARE(cond(graph, link(QStringLiteral("3")), false), QStringList{QStringLiteral("1/text")});
        // Slot 1 is LATENT: the declared outputs do not apply and the generic inputs are used.
        QCOMPARE(cond(graph, link(QStringLiteral("3"), 1), false), QStringList{QStringLiteral("1/text")});
    }
};

QV_TEST_GUILESS_MAIN(TestPromptTracing)
#include "tst_PromptTracing.moc"
