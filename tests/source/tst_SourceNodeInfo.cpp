/*
 * Checks how ComfyWorkflowSource collects the definitions of the node classes a graph uses, and
 * what it keeps of them. Each test gets a fresh fake server and a fresh source, passes a graph to
 * fetchNodeInfo and compares the delivered object with the requests the server counted. The path
 * under test runs from the cache to one request per missing class, and from there to the full
 * definitions when no class request gave an answer. Scripted answers must be set before the fetch,
 * and the server has to outlive the source.
 */
#include "support/TestMain.h"

#include "SourceHarness.h"
#include "workflow/ComfyWorkflowSource.h"

#include <memory>

using namespace SourceHarness;

namespace {

// Node information as one callback saw it.
struct Delivery
{
    // Counted rather than flagged, so that a callback that runs twice fails a test just as one
    // that never runs.
    int calls = 0;
    QJsonObject info;
};

// Node ids count up from 1, so {KSampler, SaveImage} becomes nodes "1" and "2". A class listed
// twice gives two nodes, which is how the tests build graphs with repeated classes.
QJsonObject graphOf(const QStringList &classes)
{
    QJsonObject graph;
    for (int i = 0; i < classes.size(); ++i)
        graph.insert(QString::number(i + 1), QJsonObject{{s("class_type"), classes.at(i)}, {s("inputs"), QJsonObject()}});
    return graph;
}

// QJsonDocument takes only an object or an array at the top level, so the text is wrapped in an
// array and its first element returned. Text that does not parse gives an undefined value, which
// toObject() then turns into an empty object.
QJsonValue parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

// How the per-class requests are answered. Known leaves the fake server's own answers in place,
// Unknown is a successful reply with an empty object, and Fails is an HTTP 500.
enum Answer { Known, Unknown, Fails };

QJsonArray samplerOutput(const QJsonObject &info)
{
    return info.value(s("KSampler")).toObject().value(s("output")).toArray();
}

} // namespace

class TestSourceNodeInfo : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeComfyUi> comfy;
    std::unique_ptr<ComfyWorkflowSource> source;

    // Starts the request and waits for its one callback.
    bool deliver(const QJsonObject &graph, Delivery &out)
    {
        // With everything cached the callback runs inside this call; the wait below then finds
        // calls at 1 and ends at once. Since out is held by reference, it must live until the
        // callback has run.
        source->fetchNodeInfo(graph, [&out](const QJsonObject &info) {
            ++out.calls;
            out.info = info;
        });
        if (!QTest::qWaitFor([&] { return out.calls > 0; }, 15000))
            return false;
        QTest::qWait(30); // a second call would show up here
        return true;
    }

    // Paths are matched by their beginning, so the closing slash counts /object_info/KSampler but
    // not the plain /object_info. The full request needs an exact match instead, because its path
    // is also the beginning of every per-class path.
    int classRequests() const { return comfy->requestCount("GET", s("/object_info/")); }
    int fullRequests() const { return exactCount(*comfy, s("/object_info")); }

    void answerClasses(Answer answer)
    {
        if (answer == Unknown)
            comfy->script("GET", s("/object_info/"), FakeComfyUi::Response::json(QJsonObject()));
        else if (answer == Fails)
            comfy->script("GET", s("/object_info/"), FakeComfyUi::Response::text(500, "500 Internal Server Error"));
    }

private Q_SLOTS:
    void init()
    {
        comfy = std::make_unique<FakeComfyUi>();
        QVERIFY(comfy->isListening());
        pointAt(comfy->url() + s("/"));
        source = std::make_unique<ComfyWorkflowSource>();
    }

    void cleanup()
    {
        // The source goes first, so that it never outlives the server it may still have requests
        // open to.
        source.reset();
        comfy.reset();
    }

    void allCachedAnswersAtOnce()
    {
        // Fetching a workflow also loads the definitions of its classes, which fills the cache
        // this test relies on. The request log is then emptied so that the later count covers
        // fetchNodeInfo alone.
        comfy->addWorkflow(s("t.json"), recorded("userdata_workflow_text-to-image.json"));
        const Outcome out = fetch(*source, s("t.json"));
        QCOMPARE(int(out.status), int(GraphStatus::Ready));
        comfy->clearRequests();

        Delivery got;
        source->fetchNodeInfo(out.graph, [&got](const QJsonObject &info) {
            ++got.calls;
            got.info = info;
        });
        QCOMPARE(got.calls, 1); // before fetchNodeInfo returned
        QCOMPARE(comfy->requestCount(), 0);
        QCOMPARE(got.info.keys(), (QStringList{s("CLIPTextEncode"), s("CheckpointLoaderSimple"), s("EmptyLatentImage"),
                                               s("KSampler"), s("SaveImage"), s("VAEDecode")}));
        QCOMPARE(got.info, source->nodeInfoFor(out.graph));
    }

    void oneRequestPerMissingClass()
    {
        // Nodes "1" to "10" share one class, "11" has another and "12" has an empty class name.
        // With the three malformed entries added below, 15 entries must lead to just two requests.
        QStringList classes;
        for (int i = 0; i < 10; ++i)
            classes << s("KSampler");
        classes << s("CLIPTextEncode") << QString();
        QJsonObject graph = graphOf(classes);
        graph.insert(s("90"), QJsonObject{{s("inputs"), QJsonObject()}});
        graph.insert(s("91"), s("not a node"));
        graph.insert(s("92"), QJsonObject{{s("class_type"), 5}});

        Delivery got;
        QVERIFY(deliver(graph, got));
        QCOMPARE(got.calls, 1);
        QCOMPARE(classRequests(), 2);
        QCOMPARE(comfy->requestCount("GET", s("/object_info/KSampler")), 1);
        QCOMPARE(fullRequests(), 0);
        QCOMPARE(got.info.keys(), (QStringList{s("CLIPTextEncode"), s("KSampler")}));
        const QJsonObject sampler = got.info.value(s("KSampler")).toObject();
        QCOMPARE(sampler.value(s("output")).toArray(), QJsonArray{s("LATENT")});
        const QJsonObject required = sampler.value(s("input")).toObject().value(s("required")).toObject();
        // The options behind a type are dropped, and a list of choices is reduced to the word
        // COMBO, so the kept entry is much smaller than what the server sends.
        QCOMPARE(required.value(s("seed")).toArray(), QJsonArray{s("INT")});
        QCOMPARE(required.value(s("sampler_name")).toArray(), QJsonArray{s("COMBO")});
        QCOMPARE(sampler.value(s("input")).toObject().value(s("optional")).toObject(), QJsonObject());

        // Now cached: the same graph is answered at once.
        comfy->clearRequests();
        Delivery again;
        source->fetchNodeInfo(graph, [&again](const QJsonObject &info) {
            ++again.calls;
            again.info = info;
        });
        QCOMPARE(again.calls, 1);
        QCOMPARE(again.info, got.info);
        QCOMPARE(comfy->requestCount(), 0);
    }

    void entryFormat()
    {
        // One input for each shape a definition can take. A list of choices and the newer "COMBO"
        // spelling both end as COMBO. Of the options only multiline survives, and only as a real
        // true: false and the number 1 are both dropped. Inputs without a type in an array
        // ("empty", "bare", "odd") vanish, as does the whole "hidden" group.
        comfy->setObjectInfoClass(s("Mixed"), parse(R"({
            "input": {
                "required": {"choice": [["a", "b"], {"default": "a"}], "newer": ["COMBO", {"options": ["x"]}],
                             "multi": ["STRING", {"multiline": true, "dynamicPrompts": true}],
                             "single": ["STRING", {"multiline": false}], "truthy": ["STRING", {"multiline": 1}],
                             "plain": ["INT"], "empty": [], "bare": "PROMPT", "odd": {"a": 1}},
                "optional": {"mask": ["MASK", {"tooltip": "t"}]},
                "hidden": {"prompt": "PROMPT"}},
            "output": ["IMAGE", "MASK"], "name": "Mixed", "category": "test"})")
                                                   .toObject());
        // Missing parts are filled in with empty ones, so a reader finds "required", "optional"
        // and "output" in these entries too. Even the value 5 for "Odd" counts as an answer for
        // that class.
        comfy->setObjectInfoClass(s("Bare"), QJsonObject{{s("input"), QJsonObject()}});
        comfy->script("GET", s("/object_info/Odd"), FakeComfyUi::Response::json(parse(R"({"Odd": 5})").toObject()));

        Delivery got;
        QVERIFY(deliver(graphOf({s("Mixed"), s("Bare"), s("Odd")}), got));
        const QJsonObject expected = parse(R"({
            "Mixed": {"input": {"required": {"choice": ["COMBO"], "newer": ["COMBO"], "multi": ["STRING", {"multiline": true}],
                                            "single": ["STRING"], "truthy": ["STRING"], "plain": ["INT"]},
                               "optional": {"mask": ["MASK"]}},
                     "output": ["IMAGE", "MASK"]},
            "Bare": {"input": {"required": {}, "optional": {}}, "output": []},
            "Odd": {"input": {"required": {}, "optional": {}}, "output": []}})")
                                         .toObject();
        QCOMPARE(got.info, expected);
    }

    void somePerClassAnswersFail_data()
    {
        QTest::addColumn<bool>("secondUnknown");
        QTest::newRow("two of three fail") << false;
        QTest::newRow("one unknown, one fails") << true;
    }
    void somePerClassAnswersFail()
    {
        QFETCH(bool, secondUnknown);
        if (secondUnknown)
            comfy->script("GET", s("/object_info/CLIPTextEncode"), FakeComfyUi::Response::json(QJsonObject()));
        else
            comfy->script("GET", s("/object_info/CLIPTextEncode"), FakeComfyUi::Response::text(500, "500"));
        // KSampler is left as the one class that gets a usable answer.
        comfy->dropCalls("GET", s("/object_info/SaveImage"), 1);

        Delivery got;
        QVERIFY(deliver(graphOf({s("KSampler"), s("CLIPTextEncode"), s("SaveImage")}), got));
        QCOMPARE(got.calls, 1);
        QCOMPARE(got.info.keys(), QStringList{s("KSampler")});
        // One usable answer is enough to skip the full definitions; the classes that failed are
        // simply absent from the result.
        QCOMPARE(fullRequests(), 0);
    }

    void fallsBackToFullDefinitions_data()
    {
        QTest::addColumn<QStringList>("classes");
        QTest::addColumn<int>("perClass");
        QTest::addColumn<bool>("fullFails");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("per-class fail, full known")
            << QStringList{s("KSampler"), s("SaveImage")} << int(Fails) << false
            << QStringList{s("KSampler"), s("SaveImage")};
        QTest::newRow("per-class unknown, full known")
            << QStringList{s("KSampler")} << int(Unknown) << false << QStringList{s("KSampler")};
        // Known scripts nothing here: the fake server itself has no such class, and the full
        // definitions do not have it either.
        QTest::newRow("nobody knows it")
            << QStringList{s("NoSuchNode")} << int(Known) << false << QStringList();
        // The callback still has to come, once and with an empty object, or a caller would wait
        // forever.
        QTest::newRow("everything fails")
            << QStringList{s("KSampler"), s("SaveImage")} << int(Fails) << true << QStringList();
    }
    void fallsBackToFullDefinitions()
    {
        QFETCH(QStringList, classes);
        QFETCH(int, perClass);
        QFETCH(bool, fullFails);
        QFETCH(QStringList, found);
        answerClasses(Answer(perClass));
        if (fullFails)
            comfy->script("GET", s("/object_info"), FakeComfyUi::Response::text(500, "500"));

        Delivery got;
        QVERIFY(deliver(graphOf(classes), got));
        QCOMPARE(got.calls, 1);
        QCOMPARE(got.info.keys(), found);
        // One full request serves the whole graph, also when two classes are missing.
        QCOMPARE(fullRequests(), 1);
    }

    void fullDefinitionsWinOverPerClass()
    {
        // The per-class answer is made to differ from the full definitions ("X" against "LATENT"),
        // so the output shows which of the two the cache holds.
        comfy->script("GET", s("/object_info/KSampler"),
                      FakeComfyUi::Response::json(
                          parse(R"({"KSampler": {"input": {"required": {"only_here": ["INT"]}}, "output": ["X"]}})")
                              .toObject()));
        const QJsonObject graph = graphOf({s("KSampler")});
        Delivery perClass;
        QVERIFY(deliver(graph, perClass));
        QCOMPARE(samplerOutput(perClass.info), QJsonArray{s("X")});

        // A class the server does not know loads the full definitions.
        Delivery unknown;
        QVERIFY(deliver(graphOf({s("NoSuchNode")}), unknown));
        QCOMPARE(fullRequests(), 1);
        // The entry for KSampler was cached already, yet loading the full definitions for another
        // class replaced it.
        QCOMPARE(samplerOutput(source->nodeInfoFor(graph)), QJsonArray{s("LATENT")});
    }

    void listingDropsClassCache()
    {
        const QJsonObject graph = graphOf({s("KSampler")});
        Delivery first;
        QVERIFY(deliver(graph, first));
        QCOMPARE(classRequests(), 1);

        QSignalSpy listed(source.get(), &ComfyWorkflowSource::savedListed);
        source->listSaved();
        // Checked before the listing has been answered: the cache is emptied when listSaved is
        // called, not when its reply arrives.
        QVERIFY(source->nodeInfoFor(graph).isEmpty());
        QVERIFY(listed.wait(10000));
        Delivery second;
        QVERIFY(deliver(graph, second));
        QCOMPARE(classRequests(), 2);
        QCOMPARE(second.info, first.info);
    }

    void encodesClassName()
    {
        // The slash must become %2F or it would split the path; the space becomes %20, the plus
        // %2B, and the u with dots its two UTF-8 bytes, %C3%BC. The result is still filed under
        // the plain name.
        const QString name = s("My Node/ü+1");
        comfy->setObjectInfoClass(name, parse(R"({"input": {"required": {"t": ["STRING"]}}, "output": []})").toObject());
        Delivery got;
        QVERIFY(deliver(graphOf({name}), got));
        QCOMPARE(comfy->lastRequest("GET", s("/object_info/")).target, s("/object_info/My%20Node%2F%C3%BC%2B1"));
        QCOMPARE(got.info.keys(), QStringList{name});
    }

    void overlappingCallsEachAnswer()
    {
        const QJsonObject graph = graphOf({s("KSampler"), s("SaveImage")});
        Delivery a;
        Delivery b;
        source->fetchNodeInfo(graph, [&a](const QJsonObject &info) {
            ++a.calls;
            a.info = info;
        });
        source->fetchNodeInfo(graphOf({s("SaveImage")}), [&b](const QJsonObject &info) {
            ++b.calls;
            b.info = info;
        });
        QTRY_VERIFY_WITH_TIMEOUT(a.calls > 0 && b.calls > 0, 15000);
        QTest::qWait(30);
        QCOMPARE(a.calls, 1);
        QCOMPARE(b.calls, 1);
        QCOMPARE(a.info.keys(), (QStringList{s("KSampler"), s("SaveImage")}));
        QCOMPARE(b.info.keys(), QStringList{s("SaveImage")});
        // Two requests for the first call and one for the second: SaveImage is asked for twice,
        // because a request still under way is not shared between calls.
        QCOMPARE(classRequests(), 3);
    }

    void destroyedWithRequestsOut()
    {
        // The reply never comes, so the request is certain to be open when the source is
        // destroyed. The short wait afterwards runs the event loop, where a late callback would
        // show.
        comfy->script("GET", s("/object_info/"), FakeComfyUi::Response::hang());
        int calls = 0;
        source->fetchNodeInfo(graphOf({s("KSampler")}), [&calls](const QJsonObject &) { ++calls; });
        QVERIFY(comfy->waitForRequest("GET", s("/object_info/")));
        source.reset();
        QTest::qWait(50);
        QCOMPARE(calls, 0);
    }
};

QV_TEST_GUILESS_MAIN(TestSourceNodeInfo)
#include "tst_SourceNodeInfo.moc"
