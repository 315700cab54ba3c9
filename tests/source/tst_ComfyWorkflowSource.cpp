/*
 * Runs ComfyWorkflowSource against a fake ComfyUI server and checks both the signals it emits and
 * the requests the server received. init() builds a fresh server, points the shared application
 * settings at it and then creates the source, and cleanup() takes them down in reverse order, so
 * that cached definitions and scripted answers do not carry over between data rows. A test stores
 * files and history entries or scripts raw answers, then calls listSaved() or fetch() and compares
 * the outcome. The fetch tests follow one path: the saved file is requested first, then the node
 * definitions to convert it, and the run history when no conversion is possible.
 */
#include "support/TestMain.h"

#include "SourceHarness.h"
#include "common/Timing.h"
#include "workflow/ComfyWorkflowSource.h"

#include <QMap>
#include <QPointer>
#include <QThreadPool>

#include <memory>

using namespace SourceHarness;

namespace {

// Both the file name and the class name are part of the expected text, so historyLookup() has to
// store its file as wf.json and its rows have to use NoSuchEncoder.
const QString kUnknownNotice = s("Could not read \"wf.json\" directly (unknown node NoSuchEncoder).");

// The first three leave the request without any HTTP answer, the last three answer with an error
// status. failedRequest() expects a different GraphStatus for each of the two groups.
enum Failure { ServerDown, DroppedConnection, NoAnswer, ServerError, NotFound, Unauthorized };

// Joins path and time into one string so that a whole listing can be compared as a QStringList,
// with readable output on a mismatch. A file a.json with time 12 becomes "a.json|12".
QString entryText(const SavedWorkflow &saved)
{
    return saved.path + QLatin1Char('|') + QString::number(saved.modified);
}

// Lets a row write the history as a braced list of prompt ids and entries. QJsonObject keeps its
// keys sorted, so the body follows the key order and not the order in which the row lists them.
QByteArray historyBody(const QJsonObject &entries)
{
    return compact(entries);
}

} // namespace

class TestComfyWorkflowSource : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeComfyUi> comfy;
    // Declared after the server, so that implicit destruction also removes the source before the
    // server it talks to.
    std::unique_ptr<ComfyWorkflowSource> source;

    // Starts from a JSON answer and swaps the body, so that bytes no QJsonObject can hold, such as
    // plain text or a list, can be served as history too.
    void serveHistory(const QByteArray &body)
    {
        FakeComfyUi::Response answer = FakeComfyUi::Response::json(QJsonObject());
        answer.body = body;
        comfy->script("GET", s("/history?"), answer);
    }

    // Prepares one failure for the given route and has to run before the fetch. ServerDown affects
    // the whole server and ignores the route.
    void fail(Failure failure, const QString &route)
    {
        switch (failure) {
        case ServerDown:
            comfy->goDown();
            break;
        case DroppedConnection:
            comfy->dropCalls("GET", route, 1);
            break;
        case NoAnswer:
            // Shrinks the waiting time so that the timeout runs out well within the 15 seconds
            // fetch() allows. The scale stays in force after the test body, which is why cleanup()
            // sets it back to 1.0.
            Timing::setScale(0.01);
            comfy->script("GET", route, FakeComfyUi::Response::hang());
            break;
        case ServerError:
            comfy->script("GET", route, FakeComfyUi::Response::text(500, "500 Internal Server Error"));
            break;
        case NotFound:
            comfy->script("GET", route, FakeComfyUi::Response::empty(404));
            break;
        case Unauthorized:
            comfy->script("GET", route, FakeComfyUi::Response::text(401, "401: Unauthorized"));
            break;
        }
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and again for every data row. If the check
    // below fails, the test body is skipped, so tests can rely on a listening server.
    void init()
    {
        comfy = std::make_unique<FakeComfyUi>();
        QVERIFY(comfy->isListening());
        // White space and trailing slashes of the stored address do not reach the requests.
        pointAt(s("  ") + comfy->url() + s("//  "));
        // Created with the address already in place. behindPairingCode() and noAddressSet() change
        // the address afterwards and still expect the new value to be used.
        source = std::make_unique<ComfyWorkflowSource>();
    }

    // Runs after a failed row as well. The source goes first, so that it never outlives its
    // server; in the tests that already destroyed it, the reset does nothing.
    void cleanup()
    {
        source.reset();
        comfy.reset();
        Timing::setScale(1.0);
    }

    // One .json ending is cut in any letter case, and only at the very end of the path. The folder
    // stays part of the name, so files of the same name in different folders remain
    // distinguishable.
    void displayName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("lower case") << s("a.json") << s("a");
        QTest::newRow("upper case") << s("Portrait.JSON") << s("Portrait");
        QTest::newRow("in a folder") << s("video/webp clip.Json") << s("video/webp clip");
        QTest::newRow("no ending") << s("notes") << s("notes");
        QTest::newRow("ending not last") << s("a.json.bak") << s("a.json.bak");
    }
    void displayName()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        SavedWorkflow saved;
        saved.path = path;
        QCOMPARE(saved.displayName(), name);
    }

    // The column `ok` is the second argument of savedListed and depends on the status alone: a 200
    // with an unusable body still reports true with an empty list, while a 500 carrying a valid
    // list reports false. Expected entries are in the form made by entryText().
    void listing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("entries");

        QTest::newRow("recorded full info")
            << 200 << recorded("userdata_list_full_info.json") << true
            << QStringList{s("invert picture.json|1797847833"), s("text-to-image.json|1797847833"),
                           s("video/webp clip.json|1797847833")};
        // The server can also answer with bare path strings. They carry no time, so it becomes 0.
        QTest::newRow("recorded plain texts")
            << 200 << recorded("userdata_list_split_false.json") << true
            << QStringList{s("invert picture.json|0"), s("text-to-image.json|0"), s("video/webp clip.json|0")};
        // A plain comparison would put "B.JSON" before "a.json", because capitals have the lower
        // character codes. c.txt and b.json.txt are dropped since neither ends in .json.
        QTest::newRow("only json endings, sorted ignoring case")
            << 200
            << QByteArray(R"([{"path": "c.txt", "modified": 3.5}, {"path": "B.JSON", "modified": 2.99},)"
                          R"( {"path": "a.json", "modified": 1.5}, {"path": "b.json.txt", "modified": 1}])")
            << true << QStringList{s("a.json|1"), s("B.JSON|2")};
        // Rounding down would turn -2.7 into -3 and rounding to nearest would turn 0.999 into 1;
        // the expected values are -2 and 0.
        QTest::newRow("fraction cut toward zero")
            << 200 << QByteArray(R"([{"path": "n.json", "modified": -2.7}, {"path": "p.json", "modified": 0.999}])")
            << true << QStringList{s("n.json|-2"), s("p.json|0")};
        // Only items with a text path survive, either as a bare string or in an object. A time
        // given as text counts as 0, and 1e300 is clamped to the largest signed 64-bit value
        // instead of overflowing in the conversion.
        QTest::newRow("entries of the wrong type")
            << 200
            << QByteArray(R"([5, null, true, {"path": 7}, {"modified": 3}, ["x.json"], "t.json",)"
                          R"( {"path": "m.json", "modified": "12"}, {"path": "big.json", "modified": 1e300}])")
            << true << QStringList{s("big.json|9223372036854775807"), s("m.json|0"), s("t.json|0")};
        QTest::newRow("object instead of a list")
            << 200 << QByteArray(R"({"path": "a.json", "modified": 1})") << true << QStringList();
        QTest::newRow("not json") << 200 << QByteArray("<html>busy</html>") << true << QStringList();
        // Success needs more than the absence of an error: a 204 carries no list and is reported
        // as a failure.
        QTest::newRow("no content") << 204 << QByteArray() << false << QStringList();
        QTest::newRow("missing folder") << 404 << recorded("userdata_list_missing_dir.txt") << false << QStringList();
        QTest::newRow("server error") << 500 << QByteArray(R"(["a.json"])") << false << QStringList();
    }
    void listing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QStringList, entries);
        comfy->script("GET", s("/userdata?"), FakeComfyUi::Response::text(status, body, "application/json; charset=utf-8"));

        QSignalSpy listed(source.get(), &ComfyWorkflowSource::savedListed);
        source->listSaved();
        QVERIFY(listed.wait(10000));
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.at(0).at(1).toBool(), ok);
        QStringList got;
        const auto list = listed.at(0).at(0).value<QList<SavedWorkflow>>();
        for (const SavedWorkflow &saved : list)
            got << entryText(saved);
        QCOMPARE(got, entries);

        // Checked in every row, so the query is pinned for failing answers too. The listing uses
        // /userdata with a query, whereas single files are fetched from paths below /userdata/.
        const FakeComfyUi::Request request = comfy->lastRequest("GET", s("/userdata"));
        QCOMPARE(request.path, s("/userdata"));
        QCOMPARE(request.query, s("dir=workflows&recurse=true&full_info=true"));
    }

    // Uses the listing the fake server builds from its stored files instead of a scripted body.
    // The files are added out of order and one is not JSON, so filtering, sorting and the cut from
    // 1797847833.75 to 1797847833 are exercised together.
    void listingFromServer()
    {
        comfy->addWorkflow(s("c.txt"), "{}", 5.5);
        comfy->addWorkflow(s("sub/B.JSON"), "{}", 1797847833.75);
        comfy->addWorkflow(s("a.json"), "{}", 12.25);
        QSignalSpy listed(source.get(), &ComfyWorkflowSource::savedListed);
        source->listSaved();
        QVERIFY(listed.wait(10000));
        QVERIFY(listed.at(0).at(1).toBool());
        const auto list = listed.at(0).at(0).value<QList<SavedWorkflow>>();
        QCOMPARE(list.size(), 2);
        QCOMPARE(entryText(list.at(0)), s("a.json|12"));
        QCOMPARE(entryText(list.at(1)), s("sub/B.JSON|1797847833"));
        QCOMPARE(list.at(0).displayName(), s("a"));
        QCOMPARE(list.at(1).displayName(), s("sub/B"));
    }

    // A listing that fails still has to answer, with false and an empty list, so that a waiting
    // caller is released. It must not show up as a graph answer.
    void listingUnreachable()
    {
        comfy->goDown();
        QSignalSpy listed(source.get(), &ComfyWorkflowSource::savedListed);
        QSignalSpy ready(source.get(), &ComfyWorkflowSource::graphReady);
        source->listSaved();
        QVERIFY(listed.wait(10000));
        QCOMPARE(listed.at(0).at(1).toBool(), false);
        QVERIFY(listed.at(0).at(0).value<QList<SavedWorkflow>>().isEmpty());
        QCOMPARE(ready.size(), 0);
    }

    // The direct route: the file is converted with the help of the node definitions. One request
    // for the definitions and none for the history show that the graph came from the file and not
    // from an earlier run.
    void convertsSavedEditorFile()
    {
        comfy->addWorkflow(s("text-to-image.json"), recorded("userdata_workflow_text-to-image.json"));
        const Outcome out = fetch(*source, s("text-to-image.json"));
        QVERIFY(out.done);
        QCOMPARE(out.answers, 1);
        QCOMPARE(out.relPath, s("text-to-image.json"));
        QCOMPARE(int(out.status), int(GraphStatus::Ready));
        QCOMPARE(out.notices, QStringList());
        QCOMPARE(out.graph.value(s("3")).toObject().value(s("class_type")).toString(), s("KSampler"));
        QCOMPARE(out.graph.value(s("9")).toObject().value(s("class_type")).toString(), s("SaveImage"));
        QCOMPARE(exactCount(*comfy, s("/object_info")), 1);
        QCOMPARE(comfy->requestCount("GET", s("/history")), 0);
        // The node definitions arrived with the graph.
        QVERIFY(source->nodeInfoFor(out.graph).contains(s("KSampler")));
    }

    // The code becomes the path prefix /k/k3y, and the extra slash at the end of the address must
    // not appear doubled in the request. The prefix has to reach the definitions request as well
    // as the file request.
    void behindPairingCode()
    {
        pointAt(comfy->url(s("k3y")) + s("/"));
        comfy->addWorkflow(s("a b.json"), recorded("userdata_workflow_text-to-image.json"));
        const Outcome out = fetch(*source, s("a b.json"));
        QCOMPARE(int(out.status), int(GraphStatus::Ready));
        QCOMPARE(comfy->lastRequest("GET", s("/userdata/")).target, s("/k/k3y/userdata/workflows%2Fa%20b.json"));
        QCOMPARE(comfy->lastRequest("GET", s("/object_info")).code, s("k3y"));
    }

    // Without an address nothing may be sent, yet the listing, the fetch and the definitions
    // callback must each still answer, or their callers would wait forever.
    void noAddressSet()
    {
        pointAt(QString());
        QSignalSpy listed(source.get(), &ComfyWorkflowSource::savedListed);
        source->listSaved();
        QVERIFY(listed.wait(10000));
        QCOMPARE(listed.at(0).at(1).toBool(), false);
        const Outcome out = fetch(*source, s("a.json"));
        QVERIFY(out.done);
        QCOMPARE(int(out.status), int(GraphStatus::NotDelivered));
        // Filled with a dummy key on purpose: if the callback left it untouched, the comparison
        // with an empty object would fail instead of passing by accident.
        QJsonObject info{{s("x"), 1}};
        int calls = 0;
        source->fetchNodeInfo(QJsonObject{{s("1"), QJsonObject{{s("class_type"), s("KSampler")}}}},
                              [&](const QJsonObject &got) {
                                  ++calls;
                                  info = got;
                              });
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
        QCOMPARE(info, QJsonObject());
        QCOMPARE(comfy->requestCount(), 0);
    }

    // Two fetches share one request for the definitions. listSaved() makes them stale, so the
    // third fetch asks again and the count goes from 1 to 2.
    void nodeDefinitionsCachedUntilListed()
    {
        comfy->addWorkflow(s("t.json"), recorded("userdata_workflow_text-to-image.json"));
        QCOMPARE(int(fetch(*source, s("t.json")).status), int(GraphStatus::Ready));
        QCOMPARE(int(fetch(*source, s("t.json")).status), int(GraphStatus::Ready));
        QCOMPARE(exactCount(*comfy, s("/object_info")), 1);

        QSignalSpy listed(source.get(), &ComfyWorkflowSource::savedListed);
        source->listSaved();
        QVERIFY(listed.wait(10000));
        QCOMPARE(int(fetch(*source, s("t.json")).status), int(GraphStatus::Ready));
        QCOMPARE(exactCount(*comfy, s("/object_info")), 2);
    }

    // The whole path travels as a single URL segment, so the slash after "workflows" and those
    // between folders become %2F. Other text is encoded byte by byte from UTF-8: "Ü" turns into
    // %C3%9C and "%" into %25, while letters, digits and - . _ ~ stay as they are.
    void encodesPath_data()
    {
        QTest::addColumn<QString>("relPath");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("space and folder") << s("a b/c.json") << s("workflows%2Fa%20b%2Fc.json");
        QTest::newRow("unreserved stay") << s("Az09-_.~.json") << s("workflows%2FAz09-_.~.json");
        QTest::newRow("non-ASCII letters")
            << s("Über/Käse – groß.json")
            << s("workflows%2F%C3%9Cber%2FK%C3%A4se%20%E2%80%93%20gro%C3%9F.json");
        QTest::newRow("reserved characters")
            << s("50% off+more&#?=;.json") << s("workflows%2F50%25%20off%2Bmore%26%23%3F%3D%3B.json");
        QTest::newRow("japanese") << s("日本/ワーク.json") << s("workflows%2F%E6%97%A5%E6%9C%AC%2F%E3%83%AF%E3%83%BC%E3%82%AF.json");
    }
    void encodesPath()
    {
        QFETCH(QString, relPath);
        QFETCH(QString, encoded);
        comfy->addWorkflow(relPath, recorded("userdata_workflow_text-to-image.json"));
        const Outcome out = fetch(*source, relPath);
        QVERIFY(out.done);
        QCOMPARE(out.relPath, relPath);
        // The raw target is compared because a decoded path would look the same for several
        // encodings. The Ready status below shows that the server also found the file under its
        // plain name.
        const QList<FakeComfyUi::Request> asked = comfy->requests("GET", s("/userdata/"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).target, s("/userdata/") + encoded);
        QCOMPARE(int(out.status), int(GraphStatus::Ready));
    }

    // In these rows the server does answer, so the result is NotDelivered and not Unreachable. A
    // body counts only if it is a non-empty JSON object sent with a success status; the last row
    // has a usable object but fails on its 500.
    void savedFileNotDelivered_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("json array") << 200 << QByteArray(R"([{"nodes": []}])");
        QTest::newRow("not json") << 200 << QByteArray("<html>hello</html>");
        QTest::newRow("empty body") << 200 << QByteArray();
        QTest::newRow("empty object") << 200 << QByteArray("{}");
        QTest::newRow("truncated") << 200 << recorded("userdata_workflow_text-to-image.json").left(700);
        QTest::newRow("gone") << 404 << recorded("userdata_missing_404.txt");
        QTest::newRow("unauthorised") << 401 << QByteArray("401: Unauthorized");
        QTest::newRow("server error") << 500 << QByteArray(R"({"id": "x", "nodes": []})");
    }
    void savedFileNotDelivered()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        comfy->script("GET", s("/userdata/"), FakeComfyUi::Response::text(status, body, "application/json"));
        const Outcome out = fetch(*source, s("wf.json"));
        QVERIFY(out.done);
        QCOMPARE(out.answers, 1);
        QCOMPARE(int(out.status), int(GraphStatus::NotDelivered));
        QVERIFY(out.graph.isEmpty());
        QCOMPARE(out.notices, QStringList());
        // A file that did not arrive ends the fetch at once: without its contents there is nothing
        // to convert and nothing to look for in the history.
        QCOMPARE(comfy->requestCount("GET", s("/history")), 0);
        QCOMPARE(comfy->requestCount("GET", s("/object_info")), 0);
    }

    // Relies on the fake server's own reply for a file it does not have, where the table above
    // scripts that reply.
    void missingSavedFile()
    {
        const Outcome out = fetch(*source, s("deleted meanwhile.json"));
        QVERIFY(out.done);
        QCOMPARE(int(out.status), int(GraphStatus::NotDelivered));
    }

    // No answer at all means Unreachable, an answer with an error status means NotDelivered. Both
    // enums are stored as int, and failedRequest() casts the failure back.
    void failedRequest_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("status");
        const QString saved = s("/userdata/");
        const QString history = s("/history");
        QTest::newRow("refused") << saved << int(ServerDown) << int(GraphStatus::Unreachable);
        QTest::newRow("saved file dropped") << saved << int(DroppedConnection) << int(GraphStatus::Unreachable);
        QTest::newRow("saved file times out") << saved << int(NoAnswer) << int(GraphStatus::Unreachable);
        QTest::newRow("history dropped") << history << int(DroppedConnection) << int(GraphStatus::Unreachable);
        QTest::newRow("history times out") << history << int(NoAnswer) << int(GraphStatus::Unreachable);
        QTest::newRow("history error") << history << int(ServerError) << int(GraphStatus::NotDelivered);
        QTest::newRow("history missing") << history << int(NotFound) << int(GraphStatus::NotDelivered);
        QTest::newRow("history unauthorised") << history << int(Unauthorized) << int(GraphStatus::NotDelivered);
    }
    void failedRequest()
    {
        QFETCH(QString, route);
        QFETCH(int, failure);
        QFETCH(int, status);
        // An API-format file goes to the history straight away.
        comfy->addWorkflow(s("api.json"), compact(recordedGraph()));
        // This run matches the saved file and would be found, as apiFormatFile() shows, so an
        // empty graph can only come from the injected failure.
        comfy->addHistoryEntry(s("p1"), runEntry(1, markedGraph(s("run")), recordedGraph()));
        fail(Failure(failure), route);
        const Outcome out = fetch(*source, s("api.json"));
        QVERIFY(out.done);
        QCOMPARE(out.answers, 1);
        QCOMPARE(int(out.status), status);
        QVERIFY(out.graph.isEmpty());
    }

    // A file that already holds an API graph has no node list to convert, so the history is its
    // only source. The two rows differ in whether a matching run exists.
    void apiFormatFile_data()
    {
        QTest::addColumn<bool>("inHistory");
        QTest::newRow("not in history") << false;
        QTest::newRow("in history") << true;
    }
    void apiFormatFile()
    {
        QFETCH(bool, inHistory);
        const QJsonObject api = recordedGraph();
        comfy->addWorkflow(s("api.json"), compact(api));
        if (inHistory)
            comfy->addHistoryEntry(s("p1"), runEntry(4, markedGraph(s("run")), api));
        QSignalSpy ready(source.get(), &ComfyWorkflowSource::graphReady);
        // Stays at -1 if the signal never fires, which no request count can equal.
        int definitionsAtAnswer = -1;
        // Takes the count at the moment the graph is handed out. Counting after fetch() returns
        // could not tell whether the definitions were requested before or after the answer.
        connect(source.get(), &ComfyWorkflowSource::graphReady, this,
                [&] { definitionsAtAnswer = exactCount(*comfy, s("/object_info")); });

        const Outcome out = fetch(*source, s("api.json"));
        QVERIFY(out.done);
        QCOMPARE(out.notices, QStringList{s("\"api.json\" has no node list inside (5 keys).")});
        QCOMPARE(comfy->requestCount("GET", s("/history")), 1);
        QCOMPARE(comfy->lastRequest("GET", s("/history")).query, s("max_items=300"));
        // With no run found there is no graph to describe, so the definitions are not requested
        // either.
        if (!inHistory) {
            QCOMPARE(int(out.status), int(GraphStatus::NotInHistory));
            QVERIFY(out.graph.isEmpty());
            QCOMPARE(exactCount(*comfy, s("/object_info")), 0);
            return;
        }
        // Found by its signature (it has no id), so never Outdated.
        QCOMPARE(int(out.status), int(GraphStatus::Ready));
        // The marker exists only in the run's graph and not in the saved file, so it proves which
        // of the two was delivered.
        QCOMPARE(markerOf(out.graph), s("run"));
        // The node definitions were tried before the graph was handed out.
        QCOMPARE(definitionsAtAnswer, 1);
        QVERIFY(source->nodeInfoFor(out.graph).contains(s("ImageInvert")));
    }

    // An unknown class in the saved file blocks direct conversion and forces the history lookup.
    // Matching goes by workflow id when there is one, otherwise by a signature that ignores
    // layout. Among the matches the highest run number wins, and only then is its version compared
    // with the file to choose between Ready and Outdated.
    void historyLookup_data()
    {
        QTest::addColumn<QJsonObject>("saved");
        QTest::addColumn<QByteArray>("history");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("marker");

        const QJsonObject current = withUnknownClass(editorWorkflow(), s("NoSuchEncoder"));
        // Keeps the id but changes the prompt text, which makes it another version of the same
        // workflow.
        const QJsonObject older = edited(current);
        // Same content under a different id. Its row expects no match, so equal content does not
        // override a differing id.
        QJsonObject stranger = current;
        stranger.insert(s("id"), s("another-workflow"));
        QJsonObject noId = current;
        noId.remove(s("id"));
        const auto run = [](const QJsonValue &number, const char *marker, const QJsonObject &workflow) {
            return runEntry(number, markedGraph(s(marker)), workflow);
        };

        QTest::newRow("current version") << current << historyBody({{s("p1"), run(3, "one", current)}})
                                         << int(GraphStatus::Ready) << s("one");
        QTest::newRow("moved in the editor only")
            << current << historyBody({{s("p1"), run(3, "one", moved(current))}}) << int(GraphStatus::Ready) << s("one");
        // Run 9 beats run 4 although run 4 matches the file exactly. The newest graph is delivered
        // and flagged as Outdated.
        QTest::newRow("newest run used an older version")
            << current << historyBody({{s("p1"), run(4, "current", current)}, {s("p2"), run(9, "older", older)}})
            << int(GraphStatus::Outdated) << s("older");
        QTest::newRow("newest run used this version")
            << current << historyBody({{s("p1"), run(9, "current", current)}, {s("p2"), run(4, "older", older)}})
            << int(GraphStatus::Ready) << s("current");
        // Both runs have number 5, so a later key replaces an earlier one only with a strictly
        // higher number. Taking "b" would give Outdated and the marker "second".
        QTest::newRow("equal numbers keep the first key")
            << current << historyBody({{s("a"), run(5, "first", current)}, {s("b"), run(5, "second", older)}})
            << int(GraphStatus::Ready) << s("first");
        QTest::newRow("other workflows are not it")
            << current << historyBody({{s("p1"), run(9, "other", stranger)}}) << int(GraphStatus::NotInHistory)
            << QString();
        // The broken entries that have a number use 9, above the 2 of the good run, so accepting
        // one of them would change the result. They lack the fourth prompt element, carry no
        // workflow, are text themselves, have text as their prompt, or hold a number where the
        // extra data belongs.
        QTest::newRow("entries of the wrong shape are skipped")
            << current
            << historyBody({{s("p0"), QJsonObject{{s("prompt"), QJsonArray{9, s("p0"), markedGraph(s("short"))}}}},
                            {s("p1"), run(9, "no workflow", {})},
                            {s("p2"), s("text")},
                            {s("p3"), QJsonObject{{s("prompt"), s("x")}}},
                            {s("p4"), QJsonObject{{s("prompt"), QJsonArray{9, s("p4"), markedGraph(s("bad extra")), 5}}}},
                            {s("p5"), run(2, "good", current)}})
            << int(GraphStatus::Ready) << s("good");
        // If "12" were read as a number, that run would win with Ready. Counted as 0 it loses to
        // run 1, whose older version gives Outdated.
        QTest::newRow("number given as text counts as 0")
            << current << historyBody({{s("p1"), run(s("12"), "text", current)}, {s("p2"), run(1, "number", older)}})
            << int(GraphStatus::Outdated) << s("number");
        QTest::newRow("without id found by signature")
            << noId << historyBody({{s("p1"), run(3, "one", moved(noId))}}) << int(GraphStatus::Ready) << s("one");
        // Without an id only the signature links a run to the file, so a changed prompt breaks the
        // link and the run cannot be reported as Outdated.
        QTest::newRow("without id another version is not it")
            << noId << historyBody({{s("p1"), run(9, "older", edited(noId))}}) << int(GraphStatus::NotInHistory)
            << QString();
        QTest::newRow("empty history") << current << QByteArray("{}") << int(GraphStatus::NotInHistory) << QString();
        QTest::newRow("history not json")
            << current << QByteArray("Server got itself in trouble") << int(GraphStatus::NotInHistory) << QString();
        QTest::newRow("history a list")
            << current << QByteArray(R"([{"prompt": [9, "x", {}, {}]}])") << int(GraphStatus::NotInHistory) << QString();
    }
    void historyLookup()
    {
        QFETCH(QJsonObject, saved);
        QFETCH(QByteArray, history);
        QFETCH(int, status);
        QFETCH(QString, marker);
        comfy->addWorkflow(s("wf.json"), compact(saved));
        serveHistory(history);
        const Outcome out = fetch(*source, s("wf.json"));
        QVERIFY(out.done);
        QCOMPARE(out.answers, 1);
        QCOMPARE(out.notices, QStringList{kUnknownNotice});
        QCOMPARE(int(out.status), status);
        QCOMPARE(markerOf(out.graph), marker);
        // markerOf() returns an empty string both for an empty graph and for one without the
        // marker, so this check makes sure that no graph at all was delivered when none is
        // expected.
        QCOMPARE(out.graph.isEmpty(), marker.isEmpty());
    }

    // The key "nodes" is present in each row, which separates these files from API graphs and
    // their "no node list" notice. A list without items, an object and null all count as empty.
    void emptyConversion_data()
    {
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("no nodes") << QByteArray(R"({"id": "e", "nodes": [], "links": []})");
        QTest::newRow("nodes not a list") << QByteArray(R"({"id": "e", "nodes": {"1": {"type": "KSampler"}}})");
        QTest::newRow("nodes null") << QByteArray(R"({"nodes": null})");
    }
    void emptyConversion()
    {
        QFETCH(QByteArray, saved);
        comfy->addWorkflow(s("e.json"), saved);
        const Outcome out = fetch(*source, s("e.json"));
        QVERIFY(out.done);
        QCOMPARE(out.notices, QStringList{s("Could not read \"e.json\" directly (empty).")});
        QCOMPARE(int(out.status), int(GraphStatus::NotInHistory));
        // An empty conversion does not end the fetch: the history is still searched once, and here
        // it holds no runs.
        QCOMPARE(comfy->requestCount("GET", s("/history")), 1);
    }

    // Besides errors, a 200 whose body is a list, an empty object or cut-off JSON also counts as
    // no definitions. In the dropped row the status and body are placeholders, since `drop`
    // selects the other branch.
    void nodeListFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::newRow("server error") << 500 << QByteArray("500 Internal Server Error") << false;
        QTest::newRow("dropped") << 0 << QByteArray() << true;
        QTest::newRow("a list") << 200 << QByteArray(R"(["KSampler"])") << false;
        QTest::newRow("empty object") << 200 << QByteArray("{}") << false;
        QTest::newRow("not json") << 200 << QByteArray("{\"KSampler\": ") << false;
    }
    void nodeListFails()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        const QJsonObject saved = editorWorkflow();
        comfy->addWorkflow(s("t.json"), compact(saved));
        comfy->addHistoryEntry(s("p1"), runEntry(2, markedGraph(s("run")), saved));
        if (drop)
            comfy->dropCalls("GET", s("/object_info"), 2);
        else
            comfy->script("GET", s("/object_info"), FakeComfyUi::Response::text(status, body, "application/json"));

        const Outcome out = fetch(*source, s("t.json"));
        QVERIFY(out.done);
        QCOMPARE(out.answers, 1);
        QCOMPARE(out.notices, QStringList{s("ComfyUI did not send its node list.")});
        // The run's graph is delivered all the same, after one more try of the definitions.
        QCOMPARE(int(out.status), int(GraphStatus::Ready));
        QCOMPARE(markerOf(out.graph), s("run"));
        // The first try serves the conversion, the second comes before the run's graph is handed
        // out. The server counts two requests for them when it answers and four when it drops the
        // connection.
        QCOMPARE(exactCount(*comfy, s("/object_info")), drop ? 4 : 2);
    }

    // Starts three fetches without waiting in between, which fetch() cannot do. Answers may come
    // in any order, so they are collected by path, and the default of -1 exposes a path that never
    // got one.
    void fetchesSideBySide()
    {
        comfy->addWorkflow(s("a.json"), recorded("userdata_workflow_text-to-image.json"));
        comfy->addWorkflow(s("b.json"), recorded("userdata_workflow_webp_clip.json"));
        QSignalSpy ready(source.get(), &ComfyWorkflowSource::graphReady);
        source->fetchGraph(s("a.json"), 1);
        source->fetchGraph(s("b.json"), 2);
        source->fetchGraph(s("gone.json"), 3);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 3, 15000);
        QTest::qWait(30);
        QCOMPARE(ready.size(), 3);
        QMap<QString, int> statuses;
        for (const QList<QVariant> &args : ready)
            statuses.insert(args.at(0).toString(), int(args.at(2).value<GraphStatus>()));
        QCOMPARE(statuses.value(s("a.json"), -1), int(GraphStatus::Ready));
        QCOMPARE(statuses.value(s("b.json"), -1), int(GraphStatus::Ready));
        QCOMPARE(statuses.value(s("gone.json"), -1), int(GraphStatus::NotDelivered));
        // Overlapping loads each ask for the definitions.
        QCOMPARE(exactCount(*comfy, s("/object_info")), 2);
    }

    // The hanging answer keeps the request open, and waiting for it to reach the server ensures
    // that the source is destroyed in the middle of a fetch. The short wait afterwards gives a
    // late signal or callback the chance to appear.
    void destroyedWithRequestOut()
    {
        comfy->script("GET", s("/userdata/"), FakeComfyUi::Response::hang());
        QPointer<ComfyWorkflowSource> guard(source.get());
        QSignalSpy ready(source.get(), &ComfyWorkflowSource::graphReady);
        source->fetchGraph(s("wf.json"), 0);
        QVERIFY(comfy->waitForRequest("GET", s("/userdata/")));
        source.reset();
        QTest::qWait(50);
        QVERIFY(guard.isNull());
        QCOMPARE(ready.size(), 0);
    }

    void destroyedWhileDefinitionsAreRead()
    {
        // Definitions large enough that reading them takes a while off the GUI thread.
        const QJsonObject real = recordedObject("object_info.json");
        QJsonObject big;
        // Each class is added twelve times under suffixed names, such as KSampler0 to KSampler11.
        // The loop after this one adds the plain names, which the saved workflow needs for its
        // conversion.
        for (int copy = 0; copy < 12; ++copy) {
            for (auto it = real.constBegin(); it != real.constEnd(); ++it)
                big.insert(it.key() + QString::number(copy), it.value());
        }
        for (auto it = real.constBegin(); it != real.constEnd(); ++it)
            big.insert(it.key(), it.value());
        comfy->setObjectInfo(big);
        comfy->addWorkflow(s("t.json"), recorded("userdata_workflow_text-to-image.json"));

        QSignalSpy ready(source.get(), &ComfyWorkflowSource::graphReady);
        source->fetchGraph(s("t.json"), 0);
        QVERIFY(comfy->waitForRequest("GET", s("/object_info")));
        // A busy thread pool is the sign that the definitions are being read. On a fast machine
        // the graph may arrive first, so that also ends the wait, and the final check is then
        // skipped.
        QTRY_VERIFY_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount() > 0 || ready.size() > 0, 15000);
        const bool caughtInFlight = ready.isEmpty();
        source.reset();
        // The worker has to finish first, because its result can only be queued back to this
        // thread afterwards. The wait that follows runs the event loop, so a result meant for the
        // destroyed source would surface there.
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(50);
        if (caughtInFlight)
            QCOMPARE(ready.size(), 0);
    }
};

QV_TEST_GUILESS_MAIN(TestComfyWorkflowSource)
#include "tst_ComfyWorkflowSource.moc"
