/*
 * Tests the conversion of a workflow saved by the ComfyUI editor, with nodes, links and nested
 * subgraphs, into the flat graph its API runs. A converter is built from node definitions,
 * `convert` returns the graph, and `unknownClass` then tells which undefined class was met. Folder
 * fixtures and recorded runs check whole graphs, while small inline workflows check single rules:
 * id form, type matching, link choice and bypassing. The last tests feed deep, looping and
 * malformed input, for which the conversion must still end and keep the usable nodes.
 */
#include "workflow/UiConverter.h"

#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

QString editorData()
{
    return QStringLiteral(QV_TEST_DATA_DIR) + QStringLiteral("/editor");
}

// A file that cannot be opened or parsed gives an empty object, not an error, so fixtures() checks
// the workflow and the definitions for emptiness itself.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// QJsonDocument holds only an object or an array at its top, so other values are printed inside an
// array: 5 becomes "[5]", and a node missing from one graph becomes "[null]".
QString compact(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// The first API node where two graphs differ, as a readable line; empty when they are equal.
QString firstDifference(const QJsonObject &actual, const QJsonObject &expected)
{
    // Takes the ids of both graphs, so a node that only one of them has is found too: its value on
    // the other side is undefined and differs from any object.
    QStringList ids = actual.keys() + expected.keys();
    ids.removeDuplicates();
    // Two sorted key lists joined together are not sorted, and sorting makes the reported node the
    // same on each run.
    std::sort(ids.begin(), ids.end());
    for (const QString &id : std::as_const(ids)) {
        const QJsonValue a = actual.value(id);
        const QJsonValue e = expected.value(id);
        if (a != e)
            return QStringLiteral("node %1\n  actual:   %2\n  expected: %3").arg(id, compact(a), compact(e));
    }
    return QString();
}

// Node definitions for the inline cases: a loader, a preview and a save node.
QJsonObject smallInfo()
{
    // PreviewImage and ImageInvert have no "input_order", so the converter has to cope without it.
    // The default "ComfyUI" is what the rows below expect for `filename_prefix` when a node brings
    // no usable widget value.
    return parse(R"({
        "LoadImage": {"input": {"required": {"image": [["a.png", "b.png"], {"image_upload": true}]}},
                      "input_order": {"required": ["image"]}, "output": ["IMAGE", "MASK"]},
        "PreviewImage": {"input": {"required": {"images": ["IMAGE"]}}, "output": []},
        "SaveImage": {"input": {"required": {"images": ["IMAGE"], "filename_prefix": ["STRING", {"default": "ComfyUI"}]}},
                      "input_order": {"required": ["images", "filename_prefix"]}, "output": []},
        "ImageInvert": {"input": {"required": {"image": ["IMAGE"]}}, "output": ["IMAGE"]}
    })");
}

// A chain of definitions D0 -> D1 -> ...; each holds one ImageInvert and `fanOut` instances of the next.
QJsonObject nestedChain(int levels, int fanOut)
{
    QJsonArray definitions;
    for (int level = 0; level < levels; ++level) {
        QJsonArray nodes{QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("type"), QStringLiteral("ImageInvert")}}};
        // The last definition holds only its ImageInvert, which ends the chain; otherwise it would
        // name a definition that does not exist.
        if (level + 1 < levels) {
            for (int k = 0; k < fanOut; ++k) {
                // Instance ids start at 2 because the ImageInvert beside them already has id 1.
                nodes.append(QJsonObject{{QStringLiteral("id"), 2 + k},
                                         {QStringLiteral("type"), QStringLiteral("def-%1").arg(level + 1)}});
            }
        }
        definitions.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("def-%1").arg(level)},
                                       {QStringLiteral("nodes"), nodes},
                                       {QStringLiteral("links"), QJsonArray()}});
    }
    // The top level is a single instance, id 1, of the outermost definition, so the first inner
    // node gets the API id "1:1".
    return QJsonObject{
        {QStringLiteral("nodes"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("type"), QStringLiteral("def-0")}}}},
        {QStringLiteral("links"), QJsonArray()},
        {QStringLiteral("definitions"), QJsonObject{{QStringLiteral("subgraphs"), definitions}}}};
}

} // namespace

class TestUiConverter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fixtures_data()
    {
        QTest::addColumn<QString>("folder");
        const QDir root(editorData());
        const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        // Guards against a missing or incomplete data folder, with which the test would run few
        // rows or none and still look fine.
        QVERIFY(folders.size() >= 19);
        for (const QString &name : folders) {
            if (QFile::exists(root.filePath(name + QStringLiteral("/workflow.json"))))
                QTest::newRow(name.toUtf8().constData()) << root.filePath(name);
        }
    }
    void fixtures()
    {
        QFETCH(QString, folder);
        const QJsonObject workflow = readObject(folder + QStringLiteral("/workflow.json"));
        const QJsonObject info = readObject(folder + QStringLiteral("/object_info.json"));
        const QJsonObject expected = readObject(folder + QStringLiteral("/expected.json"));
        QVERIFY(!workflow.isEmpty());
        QVERIFY(!info.isEmpty());

        QString unknown;
        // This file is optional. Without it `unknown` stays empty, and the converter must then
        // report no unknown class.
        QFile unknownFile(folder + QStringLiteral("/unknown_class.txt"));
        if (unknownFile.open(QIODevice::ReadOnly))
            unknown = QString::fromUtf8(unknownFile.readAll()).trimmed();

        UiConverter converter(info);
        const QJsonObject graph = converter.convert(workflow);
        // Comparing through firstDifference() names the node and prints both sides, where a plain
        // comparison of two large graphs would not show where they differ.
        const QString difference = firstDifference(graph, expected);
        if (!difference.isEmpty())
            QFAIL(qPrintable(difference));
        QCOMPARE(converter.unknownClass, unknown);

        // A second conversion with the same converter starts from scratch.
        QCOMPARE(converter.convert(workflow), graph);
    }

    // A workflow file as the server stores it, converted with the server's full node definitions,
    // gives the graph that ComfyUI recorded for that workflow's run.
    void recordedWorkflowGivesRecordedGraph()
    {
        const QString api = QStringLiteral(QV_RECORDED_API_DIR);
        const QJsonObject info = readObject(api + QStringLiteral("/object_info.json"));
        const QJsonObject workflow = readObject(api + QStringLiteral("/userdata_workflow_webp_clip.json"));
        const QJsonObject history = readObject(api + QStringLiteral("/history_max_items_300.json"));
        QVERIFY(!info.isEmpty() && !workflow.isEmpty());
        // A history entry keeps its prompt as an array whose element 2 is the API graph. If a step
        // of this chain is missing, the result is an empty object, which the check below catches.
        const QJsonObject queued = history.value(QStringLiteral("c1ae7989-ad3e-47b8-b13e-d990c040c904"))
                                       .toObject()
                                       .value(QStringLiteral("prompt"))
                                       .toArray()
                                       .at(2)
                                       .toObject();
        QVERIFY(!queued.isEmpty());

        UiConverter converter(info);
        QJsonObject graph = converter.convert(workflow);
        // The recorded graph is compared without "_meta", so it is taken out of the converted
        // nodes first. toObject() returns a copy, hence the changed node is written back through
        // the iterator.
        for (auto it = graph.begin(); it != graph.end(); ++it) {
            QJsonObject node = it.value().toObject();
            node.remove(QStringLiteral("_meta"));
            it.value() = node;
        }
        const QString difference = firstDifference(graph, queued);
        if (!difference.isEmpty())
            QFAIL(qPrintable(difference));
        QVERIFY(converter.unknownClass.isEmpty());
    }

    void recordedTextToImage()
    {
        const QString api = QStringLiteral(QV_RECORDED_API_DIR);
        UiConverter converter(readObject(api + QStringLiteral("/object_info.json")));
        const QJsonObject graph = converter.convert(readObject(api + QStringLiteral("/userdata_workflow_text-to-image.json")));
        // Here "_meta" stays in the comparison. A linked input is a pair of source id as text and
        // output slot: node 8 takes `samples` from output 0 of node 3 and `vae` from output 2 of
        // node 4.
        const QJsonObject expected = parse(R"({
            "3": {"class_type": "KSampler", "_meta": {"title": ""},
                  "inputs": {"model": ["4", 0], "positive": ["6", 0], "negative": ["7", 0], "latent_image": ["5", 0],
                             "seed": 156680208700286, "steps": 20, "cfg": 8.0, "sampler_name": "euler",
                             "scheduler": "normal", "denoise": 1.0}},
            "4": {"class_type": "CheckpointLoaderSimple", "_meta": {"title": ""},
                  "inputs": {"ckpt_name": "v1-5-pruned-emaonly.safetensors"}},
            "5": {"class_type": "EmptyLatentImage", "_meta": {"title": ""},
                  "inputs": {"width": 512, "height": 512, "batch_size": 1}},
            "6": {"class_type": "CLIPTextEncode", "_meta": {"title": "Positive Prompt"},
                  "inputs": {"clip": ["4", 1], "text": "a lighthouse on a cliff at sunset, oil painting"}},
            "7": {"class_type": "CLIPTextEncode", "_meta": {"title": "Negative Prompt"},
                  "inputs": {"clip": ["4", 1], "text": "blurry, low quality, watermark"}},
            "8": {"class_type": "VAEDecode", "_meta": {"title": ""}, "inputs": {"samples": ["3", 0], "vae": ["4", 2]}},
            "9": {"class_type": "SaveImage", "_meta": {"title": ""}, "inputs": {"images": ["8", 0], "filename_prefix": "ComfyUI"}}
        })");
        const QString difference = firstDifference(graph, expected);
        if (!difference.isEmpty())
            QFAIL(qPrintable(difference));
    }

    // Ids are walked as text (1, 10, 2, 9), so the class reached from node 2 is reported last.
    void idsAreWalkedAsText()
    {
        UiConverter converter(smallInfo());
        const QJsonObject graph = converter.convert(parse(R"({
            "nodes": [
                {"id": 1, "type": "CustomA", "mode": 0},
                {"id": 9, "type": "CustomB", "mode": 0},
                {"id": 2, "type": "PreviewImage", "inputs": [{"name": "images", "type": "IMAGE", "link": 1}]},
                {"id": 10, "type": "PreviewImage", "inputs": [{"name": "images", "type": "IMAGE", "link": 2}]}
            ],
            "links": [[1, 1, 0, 2, 0, "IMAGE"], [2, 9, 0, 10, 0, "IMAGE"]]
        })"));
        // Neither custom class is in the definitions, so nodes 1 and 9 are left out. keys() lists
        // ids in text order, which puts "10" before "2".
        QCOMPARE(graph.keys(), (QStringList{QStringLiteral("10"), QStringLiteral("2")}));
        // Node 10 reports CustomB first, then node 2 replaces it with CustomA. A walk in number
        // order would end with CustomB.
        QCOMPARE(converter.unknownClass, QStringLiteral("CustomA"));
    }

    // An untyped link (five-element array) leaving a bypassed node: the facing input, else the first linked one.
    void untypedLinkLeavingBypassedNode_data()
    {
        QTest::addColumn<int>("outputSlot");
        QTest::addColumn<int>("sourceSlot");
        // Output 1 faces input 1, `image`, whose link 2 comes from slot 0 of node 1.
        QTest::newRow("facing input") << 1 << 0;
        // There is no input 3, so the first linked input, `mask`, is used; its link 1 comes from
        // slot 1 of node 1.
        QTest::newRow("no facing input") << 3 << 1;
    }
    void untypedLinkLeavingBypassedNode()
    {
        QFETCH(int, outputSlot);
        QFETCH(int, sourceSlot);
        QJsonObject workflow = parse(R"({
            "nodes": [
                {"id": 1, "type": "LoadImage", "widgets_values": ["a.png", "image"]},
                {"id": 2, "type": "MaskBlend", "mode": 4, "inputs": [{"name": "mask", "type": "MASK", "link": 1},
                                                                    {"name": "image", "type": "IMAGE", "link": 2}]},
                {"id": 3, "type": "PreviewImage", "inputs": [{"name": "images", "type": "IMAGE", "link": 3}]}
            ],
            "links": [[1, 1, 1, 2, 0, "MASK"], [2, 1, 0, 2, 1, "IMAGE"]]
        })");
        QJsonArray links = workflow.value(QStringLiteral("links")).toArray();
        // The sixth element, the type, is left out on purpose: without it the type cannot help to
        // choose an input of the bypassed node, and only the slot is left.
        links.append(QJsonArray{3, 2, outputSlot, 3, 0});
        workflow.insert(QStringLiteral("links"), links);
        UiConverter converter(smallInfo());
        const QJsonObject graph = converter.convert(workflow);
        QCOMPARE(graph.value(QStringLiteral("3")).toObject().value(QStringLiteral("inputs")).toObject().value(QStringLiteral("images")),
                 QJsonValue(QJsonArray{QStringLiteral("1"), sourceSlot}));
    }

    // Of two inner links that end in the same output slot, the one with the lower id is followed.
    void lowerOutputLinkWins()
    {
        // Inside a subgraph, -10 stands for its input side and -20 for its output side. Link 5
        // from node 7 is listed before link 3 from node 8, so following the first one found would
        // give "2:7".
        UiConverter converter(smallInfo());
        const QJsonObject graph = converter.convert(parse(R"({
            "nodes": [
                {"id": 1, "type": "LoadImage", "widgets_values": ["a.png", "image"]},
                {"id": 2, "type": "sg", "inputs": [{"name": "image", "type": "IMAGE", "link": 1}]},
                {"id": 3, "type": "PreviewImage", "inputs": [{"name": "images", "type": "IMAGE", "link": 2}]}
            ],
            "links": [[1, 1, 0, 2, 0, "IMAGE"], [2, 2, 0, 3, 0, "IMAGE"]],
            "definitions": {"subgraphs": [{"id": "sg", "inputs": [{"name": "image", "type": "IMAGE", "linkIds": [1]}],
                "nodes": [{"id": 7, "type": "ImageInvert", "inputs": [{"name": "image", "type": "IMAGE", "link": 1}]},
                          {"id": 8, "type": "ImageInvert", "inputs": [{"name": "image", "type": "IMAGE", "link": 1}]}],
                "links": [{"id": 1, "origin_id": -10, "origin_slot": 0, "target_id": 7, "target_slot": 0, "type": "IMAGE"},
                          {"id": 5, "origin_id": 7, "origin_slot": 0, "target_id": -20, "target_slot": 0, "type": "IMAGE"},
                          {"id": 3, "origin_id": 8, "origin_slot": 0, "target_id": -20, "target_slot": 0, "type": "IMAGE"}]}]}
        })"));
        QCOMPARE(graph.value(QStringLiteral("3")).toObject().value(QStringLiteral("inputs")).toObject().value(QStringLiteral("images")),
                 QJsonValue(QJsonArray{QStringLiteral("2:8"), 0}));
        // The way back out works too: the inner link 1 starts at the input side, so it continues
        // with the instance's own input and ends at node 1 outside.
        QCOMPARE(graph.value(QStringLiteral("2:8")).toObject().value(QStringLiteral("inputs")).toObject().value(QStringLiteral("image")),
                 QJsonValue(QJsonArray{QStringLiteral("1"), 0}));
    }

    void nodeIds_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::newRow("integer") << "5" << "5";
        QTest::newRow("whole double") << "5.0" << "5";
        QTest::newRow("cut toward zero") << "5.9" << "5";
        QTest::newRow("negative cut toward zero") << "-3.9" << "-3";
        QTest::newRow("text as it is") << "\"5\"" << "5";
        // Text ids are not normalised, so "05" and 5 name different nodes.
        QTest::newRow("text keeps its form") << "\"05\"" << "05";
        QTest::newRow("subgraph input side") << "-10" << "-10";
        // The value is beyond a 64-bit integer, so it must be written out in full digits, neither
        // wrapped nor given an exponent.
        QTest::newRow("large number") << "1e20" << "100000000000000000000";
        // Whatever is neither a number nor text becomes "0".
        QTest::newRow("null") << "null" << "0";
        QTest::newRow("bool") << "true" << "0";
    }
    void nodeIds()
    {
        QFETCH(QString, json);
        QFETCH(QString, id);
        // The value is wrapped in an array because fromJson() accepts only an object or an array
        // at the top.
        const QJsonArray wrapped = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(json).toUtf8()).array();
        QCOMPARE(UiConverter::nodeIdOf(wrapped.at(0)), id);
    }

    void numericAndTextIdsMeet()
    {
        // Node and link write the same id in different forms: 5 against "5", and 7.0 against 7.
        // The link is found only because both sides go through one common text form.
        UiConverter converter(smallInfo());
        const QJsonObject graph = converter.convert(parse(R"({
            "nodes": [
                {"id": 5, "type": "LoadImage", "widgets_values": ["b.png", "image"]},
                {"id": 7.0, "type": "SaveImage", "inputs": [{"name": "images", "type": "IMAGE", "link": 3}],
                 "widgets_values": ["x"]}
            ],
            "links": [{"id": 3, "origin_id": "5", "origin_slot": 0, "target_id": 7, "target_slot": 0, "type": "IMAGE"}]
        })"));
        QCOMPARE(graph.value(QStringLiteral("7")).toObject().value(QStringLiteral("inputs")).toObject().value(QStringLiteral("images")),
                 QJsonValue(QJsonArray{QStringLiteral("5"), 0}));
        // The second widget value, "image", has no input of its own in the definition and must not
        // show up here.
        QCOMPARE(graph.value(QStringLiteral("5")).toObject().value(QStringLiteral("inputs")).toObject(),
                 parse(R"({"image": "b.png"})"));
    }

    void typesFit_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("fits");
        QTest::newRow("same") << "IMAGE" << "IMAGE" << true;
        QTest::newRow("different") << "MASK" << "IMAGE" << false;
        QTest::newRow("any input") << "*" << "IMAGE" << true;
        // A link without a type fits whatever the input asks for, which keeps links in the
        // five-element form usable.
        QTest::newRow("untyped link") << "MASK" << "" << true;
        // An input may accept several types in one text, separated by commas; one match is enough.
        QTest::newRow("list holds it") << "IMAGE,LATENT" << "LATENT" << true;
        QTest::newRow("list lacks it") << "IMAGE,LATENT" << "MASK" << false;
        QTest::newRow("letter case counts") << "image" << "IMAGE" << false;
    }
    void typesFit()
    {
        QFETCH(QString, input);
        QFETCH(QString, link);
        QFETCH(bool, fits);
        QCOMPARE(UiConverter::typesFit(input, link), fits);
    }

    // Nesting stops at a fixed depth, and an exploding fan-out stops at the expansion budget.
    void nestingIsBounded_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("fanOut");
        QTest::addColumn<int>("nodes");
        QTest::newRow("shallow chain is expanded whole") << 5 << 1 << 5;
        QTest::newRow("deep chain stops at the nesting bound") << 40 << 1 << UiConverter::kMaxNesting;
        // Fully expanded, 14 levels with a fan-out of 4 would be 1 + 4 + ... + 4^13 = 89478485
        // scopes. The nesting bound alone would not keep that small, so a budget on the total is
        // needed.
        QTest::newRow("fan-out stops at the budget") << 14 << 4 << UiConverter::kMaxScopes;
    }
    void nestingIsBounded()
    {
        QFETCH(int, levels);
        QFETCH(int, fanOut);
        QFETCH(int, nodes);
        UiConverter converter(smallInfo());
        const QJsonObject graph = converter.convert(nestedChain(levels, fanOut));
        // Each expanded definition adds exactly one ImageInvert, so the graph's size equals the
        // number of definitions expanded.
        QCOMPARE(graph.size(), nodes);
        QVERIFY(graph.contains(QStringLiteral("1:1")));
    }

    // Outside input of any shape converts to some graph; these rows name the API ids it keeps.
    void malformedInput_data()
    {
        QTest::addColumn<QString>("workflow");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("checkedNode");
        QTest::addColumn<QString>("checkedInputs");

        const QString load = QStringLiteral(R"({"id": 1, "type": "LoadImage", "widgets_values": ["a.png", "image"]})");
        const QString save = QStringLiteral(R"({"id": 2, "type": "SaveImage", "inputs": [{"name": "images", "type": "IMAGE", "link": 3}], "widgets_values": ["out"]})");
        // `rest` goes straight behind the links array, so it has to bring its own leading comma.
        // Empty `links` gives an empty array.
        auto wf = [](const QString &nodes, const QString &links, const QString &rest = QString()) {
            return QStringLiteral(R"({"nodes": [%1], "links": [%2]%3})").arg(nodes, links, rest);
        };

        // Two of these arrays carry the id 3 that the save node asks for, but they have three and
        // four elements, too few for a link. The input is dropped and the node stays.
        QTest::newRow("link arrays of every length")
            << wf(load + QStringLiteral(",") + save, QStringLiteral(R"([1], [2, 1], [3, 1, 0], "x", 5, null, {}, [3, 1, 0, 2])"))
            << QStringList{QStringLiteral("1"), QStringLiteral("2")} << "2" << R"({"filename_prefix": "out"})";
        QTest::newRow("link from a missing node")
            << wf(save, QStringLiteral(R"([3, 99, 0, 2, 0, "IMAGE"])"))
            << QStringList{QStringLiteral("2")} << "2" << R"({"filename_prefix": "out"})";
        // A source slot too large for an integer comes out as 0, and the negative target slot does
        // no harm, since the save node finds the link by its id.
        QTest::newRow("link with wild slots")
            << wf(load + QStringLiteral(",") + save, QStringLiteral(R"([3, 1, 1e30, 2, -7, "IMAGE"])"))
            << QStringList{QStringLiteral("1"), QStringLiteral("2")} << "2" << R"({"images": ["1", 0], "filename_prefix": "out"})";
        // A link id given as text is not taken as a number, and entries of `inputs` that are no
        // objects are passed over. Without widget values the prefix falls back to its default.
        QTest::newRow("link id of the wrong kind")
            << wf(QStringLiteral(R"({"id": 2, "type": "SaveImage", "inputs": [{"name": "images", "link": "3"}, 7, null]})"),
                  QStringLiteral(R"([0, 1, 0, 2, 0, "IMAGE"])"))
            << QStringList{QStringLiteral("2")} << "2" << R"({"filename_prefix": "ComfyUI"})";
        QTest::newRow("duplicate node ids: the later one counts")
            << wf(load + QStringLiteral(R"(, {"id": 1, "type": "LoadImage", "widgets_values": ["b.png"]})"), QString())
            << QStringList{QStringLiteral("1")} << "1" << R"({"image": "b.png"})";
        // Text or a number in place of the list counts as no values. Inside a list an element is
        // passed on whatever its kind, so node 3 gets the empty array as its prefix.
        QTest::newRow("widgets_values of other kinds")
            << wf(QStringLiteral(R"({"id": 1, "type": "LoadImage", "widgets_values": "a.png"}, {"id": 2, "type": "SaveImage", "widgets_values": 5}, {"id": 3, "type": "SaveImage", "widgets_values": [[], {}]})"), QString())
            << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")} << "3"
            << R"({"filename_prefix": []})";
        QTest::newRow("nodes and links of the wrong kind")
            << QStringLiteral(R"({"nodes": {"1": {}}, "links": "none", "definitions": []})") << QStringList() << "" << "";
        // Instance 4 does find its definition, but that has no usable nodes and so expands to
        // nothing; node 5 has no class at all.
        QTest::newRow("definitions of the wrong shape")
            << wf(QStringLiteral(R"({"id": 4, "type": "sg"}, {"id": 5, "type": ""})"), QString(),
                  QStringLiteral(R"(, "definitions": {"subgraphs": [1, "x", null, {"id": 5}, {"id": "sg", "nodes": "x", "links": 5, "inputs": 7}]})"))
            << QStringList() << "" << "";
        QTest::newRow("only editor nodes and missing classes")
            << wf(QStringLiteral(R"({"id": 1, "type": "Note", "widgets_values": ["hi"]}, {"id": 2, "type": "MarkdownNote"}, {"id": 3, "type": "Reroute", "inputs": [{"name": "", "type": "*", "link": null}]}, {"id": 4, "type": "CustomThing"}, {"id": 5, "type": "PrimitiveNode", "widgets_values": [1]})"),
                  QString())
            << QStringList() << "" << "";
        // At the top level there is no enclosing instance to continue with, so a link from -10
        // leads nowhere and the input is dropped.
        QTest::newRow("subgraph input side at the top level")
            << wf(save, QStringLiteral(R"([3, -10, 0, 2, 0, "IMAGE"])")) << QStringList{QStringLiteral("2")} << "2"
            << R"({"filename_prefix": "out"})";
        QTest::newRow("set node without a get node")
            << wf(load + QStringLiteral(R"(, {"id": 8, "type": "SetNode", "inputs": [{"name": "IMAGE", "type": "IMAGE", "link": 1}], "widgets_values": ["img"]})"),
                  QStringLiteral(R"([1, 1, 0, 8, 0, "IMAGE"])"))
            << QStringList{QStringLiteral("1")} << "1" << R"({"image": "a.png"})";
        // The source of `images` is followed from the set node 8 to the get node 9, which leads by
        // the name "x" back to 8. The search has to notice the circle and give up the input.
        QTest::newRow("get and set feeding each other")
            << wf(QStringLiteral(R"({"id": 8, "type": "SetNode", "inputs": [{"name": "IMAGE", "type": "IMAGE", "link": 1}], "widgets_values": ["x"]}, {"id": 9, "type": "GetNode", "widgets_values": ["x"]}, {"id": 2, "type": "SaveImage", "inputs": [{"name": "images", "type": "IMAGE", "link": 3}]})"),
                  QStringLiteral(R"([1, 9, 0, 8, 0, "IMAGE"], [3, 8, 0, 2, 0, "IMAGE"])"))
            << QStringList{QStringLiteral("2")} << "2" << R"({"filename_prefix": "ComfyUI"})";
        // Node 5 passes on what comes from 6, and 6 what comes from 5, so following bypassed nodes
        // needs an end of its own.
        QTest::newRow("bypassed nodes in a loop")
            << wf(QStringLiteral(R"({"id": 5, "type": "ImageInvert", "mode": 4, "inputs": [{"name": "image", "type": "IMAGE", "link": 6}]}, {"id": 6, "type": "ImageInvert", "mode": 4, "inputs": [{"name": "image", "type": "IMAGE", "link": 5}]}, {"id": 2, "type": "SaveImage", "inputs": [{"name": "images", "type": "IMAGE", "link": 3}]})"),
                  QStringLiteral(R"([5, 6, 0, 5, 0, "IMAGE"], [6, 5, 0, 6, 0, "IMAGE"], [3, 5, 0, 2, 0, "IMAGE"])"))
            << QStringList{QStringLiteral("2")} << "2" << R"({"filename_prefix": "ComfyUI"})";
        // The definition joins its input side directly to its output side, and the instance's
        // input is fed by its own output. The circle therefore runs in and out of the subgraph
        // without meeting a real node.
        QTest::newRow("instance fed from its own output")
            << wf(QStringLiteral(R"({"id": 1, "type": "sg", "inputs": [{"name": "image", "type": "IMAGE", "link": 1}]}, {"id": 2, "type": "SaveImage", "inputs": [{"name": "images", "type": "IMAGE", "link": 2}]})"),
                  QStringLiteral(R"([1, 1, 0, 1, 0, "IMAGE"], [2, 1, 0, 2, 0, "IMAGE"])"),
                  QStringLiteral(R"(, "definitions": {"subgraphs": [{"id": "sg", "inputs": [{"name": "image", "type": "IMAGE", "linkIds": [1]}], "nodes": [], "links": [{"id": 1, "origin_id": -10, "origin_slot": 0, "target_id": -20, "target_slot": 0, "type": "IMAGE"}]}]})"))
            << QStringList{QStringLiteral("2")} << "2" << R"({"filename_prefix": "ComfyUI"})";
        // The proxy entry ["9", "image"] has the right shape but names an input SaveImage does not
        // have, and the inner link aims at slot 99. None of the instance's values may reach node
        // 9, which keeps its default.
        QTest::newRow("malformed proxy widgets and instance inputs")
            << wf(QStringLiteral(R"({"id": 1, "type": "sg", "inputs": [{"name": "image", "widget": {"name": 5}}, 3], "widgets_values": ["v", 1, 2], "properties": {"proxyWidgets": [[], [1], "x", [null, null], ["9", "image"]]}})"),
                  QString(),
                  QStringLiteral(R"(, "definitions": {"subgraphs": [{"id": "sg", "inputs": [{"name": "image", "type": "IMAGE", "linkIds": [1, "1", null, 1e40]}], "nodes": [{"id": 9, "type": "SaveImage", "inputs": "none"}], "links": [{"id": 1, "origin_id": -10, "origin_slot": 0, "target_id": 9, "target_slot": 99}]}]})"))
            << QStringList{QStringLiteral("1:9")} << "1:9" << R"({"filename_prefix": "ComfyUI"})";
    }
    void malformedInput()
    {
        QFETCH(QString, workflow);
        QFETCH(QStringList, ids);
        QFETCH(QString, checkedNode);
        QFETCH(QString, checkedInputs);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(workflow.toUtf8(), &error);
        // A typing mistake in a row would parse to an empty document, and the rows that expect an
        // empty graph would then pass without testing anything.
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));

        UiConverter converter(smallInfo());
        const QJsonObject graph = converter.convert(doc.object());
        // keys() is in text order, so the ids in each row have to be listed that way.
        QCOMPARE(graph.keys(), ids);
        // Rows that expect an empty graph have no node to look into and leave this name empty.
        if (!checkedNode.isEmpty()) {
            QCOMPARE(graph.value(checkedNode).toObject().value(QStringLiteral("inputs")).toObject(),
                     QJsonDocument::fromJson(checkedInputs.toUtf8()).object());
        }
    }
};

QV_TEST_GUILESS_MAIN(TestUiConverter)
#include "tst_UiConverter.moc"
