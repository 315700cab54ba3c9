/*
 * Checks the fake ComfyUI server over real HTTP on a loopback address, while calls made directly
 * on the server object set it up and read its record. Each test builds its own FakeComfyUi, so
 * prompt numbers start at 0 and requests are counted from nothing, and init() gives it a new HTTP
 * client. Most prompts are made by saveGraph() and sent by queuePrompt(); a test then either waits
 * for the history entry or holds the jobs and ends them by hand.
 */
#include "support/TestMain.h"
#include "support/FakeComfyBodies.h"
#include "support/FakeComfyUi.h"
#include "support/TestHttpClient.h"

#include <QHttpMultiPart>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUrlQuery>
#include <QUuid>

#include <memory>

namespace {
using Answer = TestHttpClient::Answer;

// One entry of a prompt graph: the class name plus its inputs, where an input is either a plain
// value or a link to another node.
QJsonObject node(const QString &cls, const QJsonObject &inputs)
{
    return QJsonObject{{QStringLiteral("class_type"), cls}, {QStringLiteral("inputs"), inputs}};
}

// An empty picture fed to one save node of the given class.
QJsonObject saveGraph(const QString &saveClass, const QString &prefix)
{
    // A link is a pair of node id and output index, so this one takes output 0 of node 1, the
    // EmptyImage below. Ids are strings. The save node is number 2, which is why the tests look
    // for outputs under "2".
    QJsonObject saveInputs{{QStringLiteral("images"), QJsonArray{QStringLiteral("1"), 0}}};
    // Without a prefix the key is left out altogether rather than sent empty, so the server's own
    // default name applies: the "no prefix" row expects ComfyUI_00001_.png.
    if (!prefix.isEmpty())
        saveInputs.insert(QStringLiteral("filename_prefix"), prefix);
    return QJsonObject{{QStringLiteral("1"), node(QStringLiteral("EmptyImage"),
                                                  {{QStringLiteral("width"), 64},
                                                   {QStringLiteral("height"), 64},
                                                   {QStringLiteral("batch_size"), 1},
                                                   {QStringLiteral("color"), 0}})},
                       {QStringLiteral("2"), node(saveClass, saveInputs)}};
}

// Fixed, so that tests can compare it with what the queue and the history hand back.
const QString kClientId = QStringLiteral("5f0c2d1e-8a47-4b1f-9d3a-2c6e7b8a9f10");
} // namespace

// A slot ending in _data fills the table for the slot of the same name, and QTest runs that slot
// once per row. init() and cleanup() wrap every single row, not just each slot.
class tst_FakeComfyUi : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void systemStatsOverKeepAlive();
    void pairingPrefix_data();
    void pairingPrefix();
    void uploadRenamesAndRecordsParts();
    void promptRunsIntoHistoryAndView();
    void outputsPerSaveClass_data();
    void outputsPerSaveClass();
    void queueWhileRunningAndPending();
    void promptRejections_data();
    void promptRejections();
    void executionError();
    void lostPrompts();
    void settableOutputs();
    void historyEntriesAddedDirectly();
    void viewRules_data();
    void viewRules();
    void largeViewIsStreamed();
    void scriptedAnswers();
    void scriptedTimeout();
    void droppedConnection();
    void goesDownAndComesBack();
    void otherProgramsAreTurnedAway_data();
    void otherProgramsAreTurnedAway();
    void anotherLoopbackAddress();
    void userdata();
    void objectInfo();

private:
    // Returns the id of the accepted prompt. Further top-level keys of the body, such as
    // prompt_id, go into more.
    QString queuePrompt(FakeComfyUi &comfy, const QJsonObject &graph, const QJsonObject &more = {});
    // An empty overwrite or subfolder leaves that part out of the form, which is not the same as
    // sending it with no content.
    Answer upload(const QString &url, const QByteArray &data, const QString &fileName, const QByteArray &overwrite,
                  const QByteArray &subfolder = {});

    // Lives for one row of one test, so that kept-alive connections to an earlier server are gone.
    std::unique_ptr<TestHttpClient> m_http;
};

void tst_FakeComfyUi::init()
{
    // A fresh client has no open connections, so the connection ids and resend counts seen in a
    // test depend on that test's own calls.
    m_http = std::make_unique<TestHttpClient>();
}

void tst_FakeComfyUi::cleanup()
{
    m_http.reset();
}

QString tst_FakeComfyUi::queuePrompt(FakeComfyUi &comfy, const QJsonObject &graph, const QJsonObject &more)
{
    // Starting from more and inserting afterwards lets the graph and the shared client id win over
    // keys of the same name.
    QJsonObject body = more;
    body.insert(QStringLiteral("prompt"), graph);
    body.insert(QStringLiteral("client_id"), kClientId);
    const Answer a = m_http->postJson(comfy.url() + QStringLiteral("/prompt"), body);
    // A refusal is only logged here, because QVERIFY cannot leave a function that returns a value.
    // An answer without prompt_id then yields an empty string, which callers can check.
    if (a.status != 200)
        qWarning("POST /prompt: %d %s", a.status, a.body.constData());
    return a.json().value(QStringLiteral("prompt_id")).toString();
}

Answer tst_FakeComfyUi::upload(const QString &url, const QByteArray &data, const QString &fileName,
                               const QByteArray &overwrite, const QByteArray &subfolder)
{
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart image;
    // The filename in the disposition is what makes this part a file; the two parts further down
    // have none and count as plain form fields.
    image.setHeader(QNetworkRequest::ContentDispositionHeader,
                    QByteArray("form-data; name=\"image\"; filename=\"" + fileName.toUtf8() + "\""));
    image.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("image/png"));
    image.setBody(data);
    multi->append(image);
    // Parts are appended in a fixed order: image, then subfolder, then overwrite. The upload test
    // reads the image part by its index, so it has to stay first.
    if (!subfolder.isEmpty()) {
        QHttpPart sub;
        sub.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"subfolder\""));
        sub.setBody(subfolder);
        multi->append(sub);
    }
    if (!overwrite.isEmpty()) {
        QHttpPart over;
        over.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"overwrite\""));
        over.setBody(overwrite);
        multi->append(over);
    }
    // Ownership of multi ends here: postMultipart() ties it to the reply.
    return m_http->postMultipart(url, multi);
}

void tst_FakeComfyUi::systemStatsOverKeepAlive()
{
    FakeComfyUi comfy;
    QVERIFY(comfy.isListening());
    // The port is asked for rather than assumed, so tests can run side by side without agreeing on
    // one.
    QCOMPARE(comfy.url(), QStringLiteral("http://127.0.0.1:%1").arg(comfy.port()));

    // Several calls in a row on one client, so that the first and the last can be compared for
    // sharing a connection.
    for (int i = 0; i < 3; ++i) {
        const Answer a = m_http->get(comfy.url() + QStringLiteral("/system_stats"));
        QCOMPARE(a.status, 200);
        QCOMPARE(a.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        const QJsonObject system = a.json().value(QStringLiteral("system")).toObject();
        QCOMPARE(system.value(QStringLiteral("comfyui_version")).toString(), QStringLiteral("0.3.64"));
        QCOMPARE(a.json().value(QStringLiteral("devices")).toArray().size(), 1);
    }
    const QList<FakeComfyUi::Request> seen = comfy.requests("GET", QStringLiteral("/system_stats"));
    // A wrong count leaves the test here, so the indexes 0 and 2 used below do exist.
    QCOMPARE(seen.size(), 3);
    // QNetworkAccessManager keeps the connection open between requests; the server must too.
    QCOMPARE(seen.at(2).connectionId, seen.at(0).connectionId);
    QCOMPARE(seen.at(0).method, QByteArray("GET"));
    QCOMPARE(seen.at(0).target, QStringLiteral("/system_stats"));
    // The name is given in lower case although Qt sends it as Host, so the lookup has to ignore
    // case.
    QCOMPARE(seen.at(0).header("host"), QStringLiteral("127.0.0.1:%1").arg(comfy.port()).toLatin1());
}

void tst_FakeComfyUi::pairingPrefix_data()
{
    // The code the server insists on, if any. The other columns hold the target as the client
    // sends it, the expected status and the code that the record should show.
    QTest::addColumn<QString>("required");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    // The pairing code sits between /k/ and the real path: /k/AB12-CD/queue is served as /queue,
    // and AB12-CD is recorded as its code.
    QTest::newRow("any code") << QString() << QStringLiteral("/k/AB12-CD/queue") << 200 << QStringLiteral("AB12-CD");
    QTest::newRow("no code") << QString() << QStringLiteral("/queue") << 200 << QString();
    // Codes match without regard to case, yet the record keeps the spelling that was sent: ab12,
    // not AB12.
    QTest::newRow("required code, other case") << QStringLiteral("AB12") << QStringLiteral("/k/ab12/queue") << 200
                                               << QStringLiteral("ab12");
    QTest::newRow("required code missing") << QStringLiteral("AB12") << QStringLiteral("/queue") << 403 << QString();
    // AB13 is refused like a missing code but still shows up in the record, so a test can see what
    // the client tried.
    QTest::newRow("wrong code") << QStringLiteral("AB12") << QStringLiteral("/k/AB13/queue") << 403
                                << QStringLiteral("AB13");
}

void tst_FakeComfyUi::pairingPrefix()
{
    QFETCH(QString, required);
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QString, code);

    FakeComfyUi comfy;
    // Has to come before the request, since the code is checked when a call arrives.
    comfy.setRequiredCode(required);
    const Answer a = m_http->get(comfy.url() + target);
    QCOMPARE(a.status, status);
    // A refusal carries no body, so the client has nothing but the status to go by.
    if (status == 200)
        QVERIFY(a.json().contains(QStringLiteral("queue_running")));
    else
        QVERIFY(a.body.isEmpty());
    // Refused calls are recorded too. For /k/AB13/queue the path is /queue, with the prefix
    // stripped, while the target keeps the text as sent.
    const FakeComfyUi::Request r = comfy.lastRequest();
    QCOMPARE(r.path, QStringLiteral("/queue"));
    QCOMPARE(r.code, code);
    QCOMPARE(r.target, target);
    // Counting goes by the stripped path as well, so a call with a code and one without count for
    // the same path.
    QCOMPARE(comfy.requestCount("GET", QStringLiteral("/queue")), 1);
}

void tst_FakeComfyUi::uploadRenamesAndRecordsParts()
{
    FakeComfyUi comfy;
    // url() with a code returns the address with the /k/ prefix already on it, so the uploads
    // below are also checked through the pairing prefix.
    const QString url = comfy.url(QStringLiteral("CODE")) + QStringLiteral("/upload/image");
    // The last argument varies the content, so the two pictures share their dimensions but differ
    // in bytes. The renaming below depends on that difference.
    const QByteArray first = FakeComfyBodies::png(8, 8, 1);
    const QByteArray second = FakeComfyBodies::png(8, 8, 2);

    Answer a = upload(url, first, QStringLiteral("example.png"), "true");
    QCOMPARE(a.status, 200);
    // Compared as a whole object, so an extra key in the answer would fail the test too.
    QCOMPARE(a.json(), (QJsonObject{{QStringLiteral("name"), QStringLiteral("example.png")},
                                    {QStringLiteral("subfolder"), QString()},
                                    {QStringLiteral("type"), QStringLiteral("input")}}));

    const FakeComfyUi::Request r = comfy.lastRequest("POST", QStringLiteral("/upload/image"));
    // Two parts and not three, since no subfolder was passed.
    QCOMPARE(r.parts.size(), 2);
    QCOMPARE(r.parts.at(0).name, QByteArray("image"));
    QCOMPARE(r.parts.at(0).fileName, QStringLiteral("example.png"));
    QCOMPARE(r.parts.at(0).contentType, QByteArray("image/png"));
    QCOMPARE(r.parts.at(0).data, first);
    // part() finds a part by name and gives a pointer, so it is checked before the next line
    // follows it.
    QVERIFY(r.part("overwrite"));
    QCOMPARE(r.part("overwrite")->data, QByteArray("true"));
    QVERIFY(r.header("Content-Type").startsWith("multipart/form-data"));

    // Same name, other bytes, no overwrite: stored under a new name.
    a = upload(url, second, QStringLiteral("example.png"), {});
    // The counter goes between the base name and the extension, with a space in front.
    QCOMPARE(a.json().value(QStringLiteral("name")).toString(), QStringLiteral("example (1).png"));
    // The same bytes again: the name already there comes back.
    a = upload(url, first, QStringLiteral("example.png"), {});
    // example.png still holds the first picture, because the second went to example (1).png. So
    // this upload matches what is stored, and no example (2).png appears.
    QCOMPARE(a.json().value(QStringLiteral("name")).toString(), QStringLiteral("example.png"));
    a = upload(url, first, QStringLiteral("example.png"), "true", "batch1");
    // The subfolder makes this a separate file, with no clash with the example.png one level up.
    QCOMPARE(a.json().value(QStringLiteral("subfolder")).toString(), QStringLiteral("batch1"));

    // Read straight from the server's store: the renamed file must hold the second picture, not a
    // copy of the first.
    QCOMPARE(comfy.fileData(QStringLiteral("input"), {}, QStringLiteral("example (1).png")), second);
    a = m_http->get(comfy.url() + QStringLiteral("/view?filename=example.png&subfolder=batch1&type=input"));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body, first);

    // Without the image part.
    a = m_http->post(url, "--x\r\nContent-Disposition: form-data; name=\"overwrite\"\r\n\r\ntrue\r\n--x--\r\n",
             "multipart/form-data; boundary=x");
    // The body is written by hand with the boundary x and holds one well-formed overwrite part.
    // The form therefore parses, as the recorded part shows, and it is the absent image that gets
    // the 400.
    QCOMPARE(a.status, 400);
    QCOMPARE(comfy.lastRequest().parts.size(), 1);
}

void tst_FakeComfyUi::promptRunsIntoHistoryAndView()
{
    FakeComfyUi comfy;
    comfy.setJobDurationMs(5);
    QJsonObject graph = saveGraph(QStringLiteral("SaveImage"), QStringLiteral("inverted"));
    // A second save node fed by the same picture. Its prefix holds a slash: the text before it
    // becomes the subfolder and the rest the file name, so scaled/small ends up as
    // small_00001_.png in scaled.
    graph.insert(QStringLiteral("3"), node(QStringLiteral("SaveImage"),
                                           {{QStringLiteral("images"), QJsonArray{QStringLiteral("1"), 0}},
                                            {QStringLiteral("filename_prefix"), QStringLiteral("scaled/small")}}));
    const Answer accepted = m_http->postJson(comfy.url() + QStringLiteral("/prompt"),
                                     {{QStringLiteral("prompt"), graph}, {QStringLiteral("client_id"), kClientId}});
    QCOMPARE(accepted.status, 200);
    const QString id = accepted.json().value(QStringLiteral("prompt_id")).toString();
    // fromString() gives a null id for text that is no UUID, so this checks the form of an id made
    // by the server.
    QVERIFY(!QUuid::fromString(id).isNull());
    // Numbers count up from 0 per server: this prompt gets 0, the next one 1 and the repeated
    // graph 2.
    QCOMPARE(accepted.json().value(QStringLiteral("number")).toInt(), 0);
    QCOMPARE(accepted.json().value(QStringLiteral("node_errors")).toObject(), QJsonObject());

    // The POST answers as soon as the prompt is queued; the outputs are there only once the job
    // has run.
    QVERIFY(comfy.waitForHistory(id));
    const Answer history = m_http->get(comfy.url() + QStringLiteral("/history/") + id);
    QCOMPARE(history.status, 200);
    // The answer is keyed by prompt id even when a single entry was asked for, so the entry has to
    // be taken out by its id.
    const QJsonObject entry = history.json().value(id).toObject();
    const QJsonArray prompt = entry.value(QStringLiteral("prompt")).toArray();
    // The prompt record is read by position: number, id, graph, extra data and the ids of the
    // output nodes.
    QCOMPARE(prompt.size(), 5);
    QCOMPARE(prompt.at(1).toString(), id);
    QCOMPARE(prompt.at(2).toObject(), graph);
    QCOMPARE(prompt.at(3).toObject().value(QStringLiteral("client_id")).toString(), kClientId);
    // Both save nodes count as outputs, and node 1, which only feeds them, does not.
    QCOMPARE(prompt.at(4).toArray(), (QJsonArray{QStringLiteral("2"), QStringLiteral("3")}));

    const QJsonObject outputs = entry.value(QStringLiteral("outputs")).toObject();
    const QJsonObject image = outputs.value(QStringLiteral("2")).toObject().value(QStringLiteral("images"))
                                  .toArray().at(0).toObject();
    // A file name is the prefix, a five-digit counter between underscores and the extension:
    // inverted with counter 1 gives inverted_00001_.png.
    QCOMPARE(image, (QJsonObject{{QStringLiteral("filename"), QStringLiteral("inverted_00001_.png")},
                                 {QStringLiteral("subfolder"), QString()},
                                 {QStringLiteral("type"), QStringLiteral("output")}}));
    const QJsonObject scaled = outputs.value(QStringLiteral("3")).toObject().value(QStringLiteral("images"))
                                   .toArray().at(0).toObject();
    // The counter belongs to the prefix and not to the prompt, so this file starts at 1 as well.
    QCOMPARE(scaled.value(QStringLiteral("filename")).toString(), QStringLiteral("small_00001_.png"));
    QCOMPARE(scaled.value(QStringLiteral("subfolder")).toString(), QStringLiteral("scaled"));

    const QJsonObject status = entry.value(QStringLiteral("status")).toObject();
    QCOMPARE(status.value(QStringLiteral("status_str")).toString(), QStringLiteral("success"));
    QCOMPARE(status.value(QStringLiteral("completed")).toBool(), true);
    // Each message is a pair of kind and data. Comparing the collected kinds as a list checks
    // their order along with their presence.
    QStringList kinds;
    for (const QJsonValue &m : status.value(QStringLiteral("messages")).toArray())
        kinds.append(m.toArray().at(0).toString());
    // execution_cached is there on a first run too; on the repeat further down its data names all
    // three nodes.
    QCOMPARE(kinds, (QStringList{QStringLiteral("execution_start"), QStringLiteral("execution_cached"),
                                 QStringLiteral("execution_success")}));
    QCOMPARE(entry.value(QStringLiteral("meta")).toObject().value(QStringLiteral("3")).toObject()
                 .value(QStringLiteral("real_node_id")).toString(),
             QStringLiteral("3"));

    // The name, subfolder and type of an output entry are exactly what a view query takes, so a
    // client can pass them on unchanged.
    const Answer view = m_http->get(comfy.url() + QStringLiteral("/view?filename=inverted_00001_.png&subfolder=&type=output"));
    QCOMPARE(view.status, 200);
    QCOMPARE(view.header("Content-Type"), QByteArray("image/png"));
    QCOMPARE(view.header("Content-Disposition"), QByteArray("filename=\"inverted_00001_.png\""));
    // Decoding with the format fixed to PNG shows that the bytes are a real picture and not just
    // filler with an image content type.
    QVERIFY(!QImage::fromData(view.body, "PNG").isNull());

    // Another graph with the same prefix counts on; the same graph again is all cached and names the same files.
    const QString next = queuePrompt(comfy, saveGraph(QStringLiteral("SaveImage"), QStringLiteral("inverted")));
    // This graph lacks node 3 and so differs from the first one. That is why it makes a new file
    // instead of naming the old one.
    QVERIFY(comfy.waitForHistory(next));
    const QJsonObject nextOutputs = comfy.historyEntry(next).value(QStringLiteral("outputs")).toObject();
    QCOMPARE(nextOutputs.value(QStringLiteral("2")).toObject().value(QStringLiteral("images")).toArray().at(0)
                 .toObject().value(QStringLiteral("filename")).toString(),
             QStringLiteral("inverted_00002_.png"));
    const QString again = queuePrompt(comfy, graph, {{QStringLiteral("prompt_id"), QStringLiteral("my-own-id")}});
    // A prompt_id in the body takes the place of a generated one and need not be a UUID.
    QCOMPARE(again, QStringLiteral("my-own-id"));
    QVERIFY(comfy.waitForHistory(again));
    const QJsonObject cached = comfy.historyEntry(again);
    // The outputs are equal as a whole, so the counters of both prefixes did not move: a third
    // file would have been called inverted_00003_.png.
    QCOMPARE(cached.value(QStringLiteral("outputs")).toObject(), outputs);
    // Message 1 is execution_cached, and its data lists the nodes that did not run again: 1, 2 and
    // 3.
    QCOMPARE(cached.value(QStringLiteral("status")).toObject().value(QStringLiteral("messages")).toArray().at(1)
                 .toArray().at(1).toObject().value(QStringLiteral("nodes")).toArray().size(),
             3);
    QCOMPARE(cached.value(QStringLiteral("prompt")).toArray().at(0).toInt(), 2);

    // Oldest first in the raw answer, the last N only.
    const Answer last2 = m_http->get(comfy.url() + QStringLiteral("/history?max_items=2"));
    // QJsonObject sorts its keys, so the order of the entries cannot be read from it. The next
    // check compares byte positions in the raw body instead.
    QCOMPARE(last2.json().keys().size(), 2);
    QVERIFY(last2.body.indexOf(next.toLatin1()) < last2.body.indexOf("my-own-id"));
    // Three entries exist and two were asked for, so the oldest one drops out.
    QVERIFY(!last2.json().contains(id));
}

void tst_FakeComfyUi::outputsPerSaveClass_data()
{
    QTest::addColumn<QString>("saveClass");
    QTest::addColumn<QString>("prefix");
    // Compared as the start of the real name, not as the whole name.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("animated");
    QTest::addColumn<QByteArray>("contentType");

    // video/ComfyUI splits at the slash into the folder video and the base name ComfyUI. The
    // extension follows from the save class, not from the prefix.
    QTest::newRow("SaveVideo") << QStringLiteral("SaveVideo") << QStringLiteral("video/ComfyUI")
                               << QStringLiteral("ComfyUI_00001_.mp4") << QStringLiteral("video")
                               << QStringLiteral("output") << true << QByteArray("video/mp4");
    QTest::newRow("SaveWEBM") << QStringLiteral("SaveWEBM") << QStringLiteral("clips/webm")
                              << QStringLiteral("webm_00001_.webm") << QStringLiteral("clips")
                              << QStringLiteral("output") << true << QByteArray("video/webm");
    QTest::newRow("SaveAnimatedWEBP") << QStringLiteral("SaveAnimatedWEBP") << QStringLiteral("clips/clip")
                                      << QStringLiteral("clip_00001_.webp") << QStringLiteral("clips")
                                      << QStringLiteral("output") << true << QByteArray("image/webp");
    QTest::newRow("no prefix") << QStringLiteral("SaveImage") << QString() << QStringLiteral("ComfyUI_00001_.png")
                               << QString() << QStringLiteral("output") << false << QByteArray("image/png");
    // Previews go to the temp folder. The expected name stops after the fixed start, so the row
    // makes no promise about the rest.
    QTest::newRow("PreviewImage") << QStringLiteral("PreviewImage") << QString() << QStringLiteral("ComfyUI_temp_")
                                  << QString() << QStringLiteral("temp") << false << QByteArray("image/png");
}

void tst_FakeComfyUi::outputsPerSaveClass()
{
    QFETCH(QString, saveClass);
    QFETCH(QString, prefix);
    QFETCH(QString, fileName);
    QFETCH(QString, subfolder);
    QFETCH(QString, type);
    QFETCH(bool, animated);
    QFETCH(QByteArray, contentType);

    FakeComfyUi comfy;
    comfy.setJobDurationMs(1);
    const QString id = queuePrompt(comfy, saveGraph(saveClass, prefix));
    // Also catches a refused prompt: queuePrompt() then gives an empty id, for which no history
    // entry turns up.
    QVERIFY(comfy.waitForHistory(id));
    const QJsonObject output = comfy.historyEntry(id).value(QStringLiteral("outputs")).toObject()
                                   .value(QStringLiteral("2")).toObject();
    // The video classes list their files under images as well, so one lookup serves all rows; the
    // animated key beside it marks the moving ones.
    const QJsonObject file = output.value(QStringLiteral("images")).toArray().at(0).toObject();
    const QString name = file.value(QStringLiteral("filename")).toString();
    QVERIFY2(name.startsWith(fileName), qPrintable(name));
    QCOMPARE(file.value(QStringLiteral("subfolder")).toString(), subfolder);
    QCOMPARE(file.value(QStringLiteral("type")).toString(), type);
    // Presence is what counts: for still pictures the key has to be missing altogether, not set to
    // false.
    QCOMPARE(output.contains(QStringLiteral("animated")), animated);

    QUrlQuery query;
    // The query is built from the name the server reported, since the expected name may be just
    // its beginning.
    query.addQueryItem(QStringLiteral("filename"), name);
    query.addQueryItem(QStringLiteral("subfolder"), subfolder);
    query.addQueryItem(QStringLiteral("type"), type);
    const Answer view = m_http->get(comfy.url() + QStringLiteral("/view?") + query.toString(QUrl::FullyEncoded));
    QCOMPARE(view.status, 200);
    QCOMPARE(view.header("Content-Type"), contentType);
    // A loose lower bound that fits every format: the file must have some content, whatever its
    // exact size.
    QVERIFY(view.body.size() > 100);
}

void tst_FakeComfyUi::queueWhileRunningAndPending()
{
    FakeComfyUi comfy;
    // With jobs held, the first prompt stays running and the others wait until a call ends it. The
    // states checked below therefore cannot change through timing.
    comfy.setHoldJobs(true);
    const QJsonObject graph = saveGraph(QStringLiteral("SaveImage"), QStringLiteral("q"));
    // All prompts here use the same graph, so ids and numbers alone tell them apart. a runs at
    // once, b and c wait behind it.
    const QString a = queuePrompt(comfy, graph);
    const QString b = queuePrompt(comfy, graph);
    const QString c = queuePrompt(comfy, graph);

    Answer queue = m_http->get(comfy.url() + QStringLiteral("/queue"));
    const QJsonArray running = queue.json().value(QStringLiteral("queue_running")).toArray();
    const QJsonArray pending = queue.json().value(QStringLiteral("queue_pending")).toArray();
    QCOMPARE(running.size(), 1);
    QCOMPARE(pending.size(), 2);
    // A queue entry has the same five positions as the prompt record in the history.
    const QJsonArray entry = running.at(0).toArray();
    QCOMPARE(entry.at(0).toInt(), 0);
    QCOMPARE(entry.at(1).toString(), a);
    QCOMPARE(entry.at(2).toObject(), graph);
    // Compared as a whole, so the extra data holds the client id and nothing else.
    QCOMPARE(entry.at(3).toObject(), (QJsonObject{{QStringLiteral("client_id"), kClientId}}));
    QCOMPARE(entry.at(4).toArray(), QJsonArray{QStringLiteral("2")});
    QCOMPARE(pending.at(0).toArray().at(1).toString(), b);
    // Neither the running nor a waiting prompt is in the history yet; both give an empty object,
    // which a polling client has to read as not finished.
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/history/") + a).body, QByteArray("{}"));
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/history/") + c).body, QByteArray("{}"));

    // Interrupting a waiting prompt touches nothing; deleting one removes it from the wait list only.
    QCOMPARE(m_http->postJson(comfy.url() + QStringLiteral("/interrupt"), {{QStringLiteral("prompt_id"), b}}).status, 200);
    // b is still waiting, so an interrupt aimed at it must leave a running.
    QCOMPARE(comfy.runningPromptId(), a);
    const Answer deleted = m_http->postJson(comfy.url() + QStringLiteral("/queue"), {{QStringLiteral("delete"), QJsonArray{b}}});
    QCOMPARE(deleted.status, 200);
    QVERIFY(deleted.body.isEmpty());
    // Only c is left: b was deleted, and a runs and so is not pending.
    QCOMPARE(comfy.pendingPromptIds(), QStringList{c});

    comfy.finishRunningJob();
    // The change to the next prompt is waited for instead of being expected right after the
    // finish. It must be c, as b was taken out.
    QVERIFY(QTest::qWaitFor([&] { return comfy.runningPromptId() == c; }, 5000));
    QVERIFY(comfy.historyIds().contains(a));

    // An interrupt without a body stops what runs.
    const QString d = queuePrompt(comfy, graph);
    QCOMPARE(m_http->postJson(comfy.url() + QStringLiteral("/queue"), {{QStringLiteral("clear"), true}}).status, 200);
    // clear empties the wait list but leaves the running c alone, so the interrupt that follows
    // still has something to stop.
    QVERIFY(!comfy.pendingPromptIds().contains(d));
    QCOMPARE(m_http->post(comfy.url() + QStringLiteral("/interrupt"), {}).status, 200);
    // Read right after the answer and without a wait: the interrupted prompt has to be in the
    // history by the time the POST returns.
    const QJsonObject status = comfy.historyEntry(c).value(QStringLiteral("status")).toObject();
    QCOMPARE(status.value(QStringLiteral("status_str")).toString(), QStringLiteral("error"));
    const QJsonArray messages = status.value(QStringLiteral("messages")).toArray();
    // The last message tells an interrupt from a failed run, as both have the status string error;
    // a failure ends with execution_error.
    QCOMPARE(messages.last().toArray().at(0).toString(), QStringLiteral("execution_interrupted"));
    queue = m_http->get(comfy.url() + QStringLiteral("/queue"));
    // Exact bytes, so the answer is compact JSON with both lists present even when empty. clear
    // removed d and the interrupt ended c.
    QCOMPARE(queue.body, QByteArray("{\"queue_pending\":[],\"queue_running\":[]}"));
}

void tst_FakeComfyUi::promptRejections_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // Goes with the 400 rows. The 500 row has no JSON error, so its value is not compared.
    QTest::addColumn<QString>("errorType");

    QTest::newRow("no prompt") << QByteArray("{\"client_id\": \"x\"}") << 400 << QStringLiteral("no_prompt");
    // The graph is well formed, but EmptyImage is no output node, so running it would save
    // nothing.
    QTest::newRow("no outputs")
        << QByteArray("{\"prompt\": {\"1\": {\"class_type\": \"EmptyImage\", \"inputs\": {}}}}") << 400
        << QStringLiteral("prompt_no_outputs");
    // The save node is there so that the graph has an output; what remains to object to is the
    // class of node 1.
    QTest::newRow("unknown class")
        << QByteArray("{\"prompt\": {\"1\": {\"class_type\": \"NoSuchNode\", \"inputs\": {}}, \"2\": {\"class_type\": "
                      "\"SaveImage\", \"inputs\": {\"images\": [\"1\", 0]}}}}")
        << 400 << QStringLiteral("invalid_prompt");
    // The class is known and there is an output, so the one thing wrong is that missing.png was
    // never put into the input folder.
    QTest::newRow("missing input file")
        << QByteArray("{\"prompt\": {\"1\": {\"class_type\": \"LoadImage\", \"inputs\": {\"image\": \"missing.png\"}}, "
                      "\"2\": {\"class_type\": \"SaveImage\", \"inputs\": {\"images\": [\"1\", 0]}}}}")
        << 400 << QStringLiteral("prompt_outputs_failed_validation");
    // The text stops in the middle of an object, so it cannot be parsed and no field of it can be
    // checked.
    QTest::newRow("not JSON") << QByteArray("{\"prompt\": {\"1\": {\"class_type\": ") << 500 << QString();
}

void tst_FakeComfyUi::promptRejections()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, errorType);

    FakeComfyUi comfy;
    // Class checking is switched on here, and the two classes that the rows feed into SaveImage
    // are registered, so NoSuchNode is the only unknown one. An empty definition is enough, as the
    // check needs just the name.
    comfy.setCheckClasses(true);
    comfy.setObjectInfoClass(QStringLiteral("EmptyImage"), {});
    comfy.setObjectInfoClass(QStringLiteral("LoadImage"), {});
    comfy.setCheckInputFiles(true);
    const Answer a = m_http->post(comfy.url() + QStringLiteral("/prompt"), body);
    QCOMPARE(a.status, status);
    // Unreadable JSON fails before a number is taken, so the counter is still at 0. The answer is
    // plain text, and the JSON checks below do not apply to it.
    if (status == 500) {
        QCOMPARE(a.body, QByteArray("500 Internal Server Error\n\nServer got itself in trouble"));
        QCOMPARE(comfy.nextPromptNumber(), 0);
        return;
    }
    QCOMPARE(comfy.nextPromptNumber(), 1); // rejected prompts use up a number too
    const QJsonObject error = a.json().value(QStringLiteral("error")).toObject();
    QCOMPARE(error.value(QStringLiteral("type")).toString(), errorType);
    QVERIFY(error.contains(QStringLiteral("message")));
    QVERIFY(error.contains(QStringLiteral("details")));
    // node_errors has to be an object in every JSON refusal, including those that blame no single
    // node.
    QVERIFY(a.json().value(QStringLiteral("node_errors")).isObject());
    // The error is filed under the node that failed, 1, and not under the save node.
    // dependent_outputs names the outputs which that node holds back, here 2.
    if (errorType == QLatin1String("prompt_outputs_failed_validation")) {
        const QJsonObject nodeError = a.json().value(QStringLiteral("node_errors")).toObject()
                                          .value(QStringLiteral("1")).toObject();
        QCOMPARE(nodeError.value(QStringLiteral("class_type")).toString(), QStringLiteral("LoadImage"));
        QCOMPARE(nodeError.value(QStringLiteral("dependent_outputs")).toArray(), QJsonArray{QStringLiteral("2")});
    }
    // A refused prompt must turn up in neither place: not waiting and not running.
    QVERIFY(comfy.pendingPromptIds().isEmpty());
    QVERIFY(comfy.runningPromptId().isEmpty());
}

void tst_FakeComfyUi::executionError()
{
    FakeComfyUi comfy;
    comfy.setJobDurationMs(1);
    // Fields not set here keep their defaults. The checks for RuntimeError, for the traceback and
    // for node 1 as the failing one rest on those.
    FakeComfyUi::ExecutionError error;
    error.exceptionMessage = QStringLiteral("out of memory");
    error.currentInputs = {{QStringLiteral("image1"), QJsonArray{QStringLiteral("tensor(...)")}}};
    // Arms the failure for one prompt and so has to come before that prompt is queued.
    comfy.failNextPrompt(error);
    // The graph is valid, so the POST is accepted as usual; the failure shows only in the history
    // entry.
    const QString id = queuePrompt(comfy, saveGraph(QStringLiteral("SaveImage"), QStringLiteral("never")));
    QVERIFY(comfy.waitForHistory(id));

    const QJsonObject entry = m_http->get(comfy.url() + QStringLiteral("/history/") + id).json().value(id).toObject();
    // toObject() gives an empty object for a missing key as well, so this holds whether the key is
    // empty or left out.
    QCOMPARE(entry.value(QStringLiteral("outputs")).toObject(), QJsonObject());
    QCOMPARE(entry.value(QStringLiteral("meta")).toObject(), QJsonObject());
    const QJsonObject status = entry.value(QStringLiteral("status")).toObject();
    QCOMPARE(status.value(QStringLiteral("status_str")).toString(), QStringLiteral("error"));
    QCOMPARE(status.value(QStringLiteral("completed")).toBool(), false);
    // The failure is the last message, and the details are in its second element.
    const QJsonArray last = status.value(QStringLiteral("messages")).toArray().last().toArray();
    QCOMPARE(last.at(0).toString(), QStringLiteral("execution_error"));
    const QJsonObject data = last.at(1).toObject();
    QCOMPARE(data.value(QStringLiteral("prompt_id")).toString(), id);
    QCOMPARE(data.value(QStringLiteral("node_id")).toString(), QStringLiteral("1"));
    // The error set above names no class; this is the class of node 1 in the graph that was
    // queued.
    QCOMPARE(data.value(QStringLiteral("node_type")).toString(), QStringLiteral("EmptyImage"));
    QCOMPARE(data.value(QStringLiteral("exception_message")).toString(), QStringLiteral("out of memory"));
    QCOMPARE(data.value(QStringLiteral("exception_type")).toString(), QStringLiteral("RuntimeError"));
    // at(0) on an empty array gives an undefined value, so a traceback without lines fails here
    // too.
    QVERIFY(data.value(QStringLiteral("traceback")).toArray().at(0).isString());
    QCOMPARE(data.value(QStringLiteral("current_inputs")).toObject(), error.currentInputs);
    // Both nodes of the graph are listed, not just the save node.
    QCOMPARE(data.value(QStringLiteral("current_outputs")).toArray(),
             (QJsonArray{QStringLiteral("1"), QStringLiteral("2")}));

    // Only the next prompt fails.
    const QString fine = queuePrompt(comfy, saveGraph(QStringLiteral("SaveImage"), QStringLiteral("fine")));
    QVERIFY(comfy.waitForHistory(fine));
    QCOMPARE(comfy.historyEntry(fine).value(QStringLiteral("status")).toObject().value(QStringLiteral("status_str")),
             QJsonValue(QStringLiteral("success")));
}

void tst_FakeComfyUi::lostPrompts()
{
    FakeComfyUi comfy;
    comfy.setHoldJobs(true);
    // A lost prompt leaves no history entry to wait for, so the signal is how a test can tell that
    // the loss has happened.
    QSignalSpy lost(&comfy, &FakeComfyUi::promptLost);
    // Marks the next prompt, so it must come before first is queued; second is then an ordinary
    // one.
    comfy.loseNextPrompt();
    const QJsonObject graph = saveGraph(QStringLiteral("SaveImage"), QStringLiteral("lost"));
    const QString first = queuePrompt(comfy, graph);
    const QString second = queuePrompt(comfy, graph);
    QVERIFY(!first.isEmpty());
    QCOMPARE(comfy.runningPromptId(), first); // accepted and running as usual

    comfy.finishRunningJob();
    // Checked right after the call, so the signal has to be emitted before finishRunningJob()
    // returns.
    QCOMPARE(lost.size(), 1);
    // The id was accepted and is now unknown to the history, with no error entry that would
    // explain it.
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/history/") + first).body, QByteArray("{}"));
    Answer queue = m_http->get(comfy.url() + QStringLiteral("/queue"));
    // Searching the raw body covers the running and the pending list in one go.
    QVERIFY(!queue.body.contains(first.toLatin1()));
    // Losing a prompt does not block the queue: the one behind it moves up and runs.
    QCOMPARE(comfy.runningPromptId(), second);

    // Losing a prompt by id takes it out of the queue at once.
    comfy.losePrompt(second);
    queue = m_http->get(comfy.url() + QStringLiteral("/queue"));
    QVERIFY(!queue.body.contains(second.toLatin1()));
    QVERIFY(comfy.runningPromptId().isEmpty());
    // losePrompt() emits the signal too, which takes the count from 1 to 2.
    QCOMPARE(lost.size(), 2);
    QVERIFY(comfy.historyIds().isEmpty());
}

void tst_FakeComfyUi::settableOutputs()
{
    FakeComfyUi comfy;
    comfy.setJobDurationMs(1);
    // big names no node, so it is reported under the graph's save node, 2. given asks for node 9,
    // which is not in the graph at all.
    FakeComfyUi::OutputFile big;
    big.filename = QStringLiteral("clip_00007_.webm");
    big.subfolder = QStringLiteral("clips");
    big.animated = true;
    // A size without data lets the server make up the bytes. They are the same ones that
    // generatedBytes(0, 100000) returns, so the test can compare without storing a file.
    big.size = 100000;
    FakeComfyUi::OutputFile given;
    given.nodeId = QStringLiteral("9");
    given.filename = QStringLiteral("given.png");
    given.data = "not really a png";
    // Takes the place of the outputs the next prompt would have had, so the prefix passed below
    // names no file. It must be set before the prompt is queued.
    comfy.setNextOutputs({big, given});
    const QString id = queuePrompt(comfy, saveGraph(QStringLiteral("SaveWEBM"), QStringLiteral("ignored")));
    // Bound to an id instead of to the next prompt, so it can be set before a prompt with that id
    // exists.
    comfy.setOutputs(QStringLiteral("later"), {given});
    queuePrompt(comfy, saveGraph(QStringLiteral("SaveImage"), QStringLiteral("x")),
                {{QStringLiteral("prompt_id"), QStringLiteral("later")}});
    // Two entries mean that both prompts have finished, so everything below can be read without
    // further waiting.
    QVERIFY(QTest::qWaitFor([&] { return comfy.historyIds().size() == 2; }, 5000));

    const QJsonObject outputs = comfy.historyEntry(id).value(QStringLiteral("outputs")).toObject();
    QCOMPARE(outputs.keys(), (QStringList{QStringLiteral("2"), QStringLiteral("9")}));
    QCOMPARE(outputs.value(QStringLiteral("2")).toObject().value(QStringLiteral("animated")).toArray(), QJsonArray{true});
    Answer a = m_http->get(comfy.url() + QStringLiteral("/view?filename=clip_00007_.webm&subfolder=clips&type=output"));
    QCOMPARE(a.header("Content-Type"), QByteArray("video/webm"));
    QVERIFY(a.body == FakeComfyUi::generatedBytes(0, 100000));
    a = m_http->get(comfy.url() + QStringLiteral("/view?filename=given.png&subfolder=&type=output"));
    // The bytes come back as given, although they are no PNG: the name is not checked against the
    // content.
    QCOMPARE(a.body, QByteArray("not really a png"));
    // No node 2 here: the list set for this id replaced the file that the save node would have
    // made.
    QCOMPARE(comfy.historyEntry(QStringLiteral("later")).value(QStringLiteral("outputs")).toObject().keys(),
             QStringList{QStringLiteral("9")});
}

void tst_FakeComfyUi::historyEntriesAddedDirectly()
{
    FakeComfyUi comfy;
    // Writes a finished prompt straight into the history, with the outputs its graph would have
    // given. No job runs, so nothing has to be waited for, and old_00001_.png can be viewed below.
    const QString id = comfy.addFinishedPrompt(saveGraph(QStringLiteral("SaveImage"), QStringLiteral("old")));
    FakeComfyUi::OutputFile file;
    file.filename = QStringLiteral("given.png");
    file.subfolder = QStringLiteral("sub");
    // Here the files are given, so the prefix x names nothing. The file has no node set and is
    // reported under the save node, 2; the returned id is the one passed in.
    const QString given =
        comfy.addFinishedPrompt(saveGraph(QStringLiteral("SaveImage"), QStringLiteral("x")), {file},
                                QStringLiteral("given-id"));
    // Stored exactly as given, without the prompt record or status that the other two have, so a
    // test can feed a client an incomplete entry.
    comfy.addHistoryEntry(QStringLiteral("raw"), {{QStringLiteral("outputs"), QJsonObject()}});

    const Answer all = m_http->get(comfy.url() + QStringLiteral("/history?max_items=300"));
    // A limit above the number of entries returns all of them.
    QCOMPARE(all.json().keys().size(), 3);
    // Positions in the raw body show the order in which the entries were added, oldest first.
    QVERIFY(all.body.indexOf(id.toLatin1()) < all.body.indexOf("given-id"));
    QVERIFY(all.body.indexOf("given-id") < all.body.indexOf("raw"));
    QCOMPARE(all.json().value(QStringLiteral("raw")).toObject(), (QJsonObject{{QStringLiteral("outputs"), QJsonObject()}}));
    const QJsonObject image = all.json().value(given).toObject().value(QStringLiteral("outputs")).toObject()
                                  .value(QStringLiteral("2")).toObject().value(QStringLiteral("images")).toArray()
                                  .at(0).toObject();
    QCOMPARE(image.value(QStringLiteral("filename")).toString(), QStringLiteral("given.png"));
    // A file passed in for an entry is also put in store, so its link works like that of a real
    // run.
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/view?filename=given.png&subfolder=sub&type=output")).status, 200);
    // The subfolder may be left out of the query; the file is then looked up at the top of the
    // output folder.
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/view?filename=old_00001_.png&type=output")).status, 200);
}

void tst_FakeComfyUi::viewRules_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");

    QTest::newRow("found") << QStringLiteral("filename=a.png&subfolder=s&type=output") << 200;
    QTest::newRow("type defaults to output") << QStringLiteral("filename=a.png&subfolder=s") << 200;
    // %2F is an encoded slash, so the subfolder reads x/../s. It resolves to s and never leaves
    // the output folder, even though no folder x was made.
    QTest::newRow("subfolder walking back in") << QStringLiteral("filename=a.png&subfolder=x%2F..%2Fs&type=output") << 200;
    QTest::newRow("missing") << QStringLiteral("filename=no_such_file.png&subfolder=&type=output") << 404;
    // Without a name there is nothing to look up, and the answer is the same as for a file that
    // does not exist.
    QTest::newRow("no filename") << QStringLiteral("subfolder=&type=output") << 404;
    // Two dots in the file name are refused as malformed with 400; in a subfolder the place they
    // lead to decides, as the other rows show.
    QTest::newRow("dot-dot filename") << QStringLiteral("filename=..%2Fx.png&subfolder=&type=output") << 400;
    QTest::newRow("unknown type") << QStringLiteral("filename=a.png&subfolder=s&type=nosuchtype") << 400;
    // ../input leads out of output into the folder beside it, so the request is forbidden and not
    // merely unfound.
    QTest::newRow("subfolder leaving") << QStringLiteral("filename=a.png&subfolder=..%2Finput&type=output") << 403;
}

void tst_FakeComfyUi::viewRules()
{
    QFETCH(QString, query);
    QFETCH(int, status);

    FakeComfyUi comfy;
    // The one file that the rows ask about in different ways. Its content is 7 bytes long, which
    // the Content-Length check at the end relies on.
    comfy.addFile(QStringLiteral("output"), QStringLiteral("s"), QStringLiteral("a.png"), "picture");
    const QString url = comfy.url() + QStringLiteral("/view?") + query;
    const Answer a = m_http->get(url);
    QCOMPARE(a.status, status);
    QCOMPARE(a.body, status == 200 ? QByteArray("picture") : QByteArray());
    // HEAD has to agree with GET on the status and report the same length, yet send no body.
    const Answer h = m_http->head(url);
    QCOMPARE(h.status, status);
    QVERIFY(h.body.isEmpty());
    if (status == 200)
        QCOMPARE(h.header("Content-Length"), QByteArray("7"));
}

void tst_FakeComfyUi::largeViewIsStreamed()
{
    FakeComfyUi comfy;
    // 8388625 bytes: 8 MiB plus 17, so the size is no multiple of a usual buffer and the last
    // piece is an odd one.
    const qint64 size = 8 * 1024 * 1024 + 17;
    comfy.addGeneratedFile(QStringLiteral("output"), {}, QStringLiteral("big.mp4"), size);
    // Started on the manager and not through get(), because the handler below has to be connected
    // before the first data arrives.
    QNetworkReply *reply =
        m_http->manager().get(QNetworkRequest(QUrl(comfy.url() + QStringLiteral("/view?filename=big.mp4&subfolder=&type=output"))));
    QByteArray received;
    int chunks = 0;
    connect(reply, &QNetworkReply::readyRead, this, [&] {
        // Reading here takes the data out of the reply as it comes, so finish() later finds just
        // what is left.
        received += reply->readAll();
        ++chunks;
    });
    const Answer a = m_http->finish(reply);
    // Data that came in after the last readyRead is in the answer's body; without this the total
    // could fall short.
    received += a.body;
    QCOMPARE(a.error, QNetworkReply::NoError);
    QCOMPARE(a.header("Content-Length"), QByteArray::number(size));
    QCOMPARE(received.size(), size);
    QVERIFY(received == FakeComfyUi::generatedBytes(0, size));
    // More than one readyRead means that the body reached the client in pieces.
    QVERIFY(chunks > 1);

    // A body that breaks off part-way.
    FakeComfyUi::Response broken = FakeComfyUi::Response::streamed(1000000, "video/mp4");
    // The header still promises 1000000 bytes, but the connection ends after 300000 of them.
    broken.dropAfterBytes = 300000;
    // A script goes before the normal answer, so this one is sent although big.mp4 exists under
    // that name.
    comfy.script("GET", QStringLiteral("/view"), broken);
    const Answer cut = m_http->get(comfy.url() + QStringLiteral("/view?filename=big.mp4&subfolder=&type=output"));
    // Qt reports RemoteHostClosedError most of the time, but now and then NoError with the short body:
    // only the byte count against Content-Length tells for sure.
    QVERIFY(cut.error == QNetworkReply::RemoteHostClosedError || cut.error == QNetworkReply::NoError);
    QCOMPARE(cut.header("Content-Length"), QByteArray("1000000"));
    QCOMPARE(cut.body.size(), 300000);
    QVERIFY(cut.body == FakeComfyUi::generatedBytes(0, 300000));
    // One request for the full download and one for the broken one; a resend would have made it 3.
    QCOMPARE(comfy.requestCount("GET", QStringLiteral("/view")), 2); // an answer cut short is not sent again
}

void tst_FakeComfyUi::scriptedAnswers()
{
    FakeComfyUi comfy;
    // The number at the end is how many calls the script answers, so the third call in this test
    // gets the normal queue again.
    comfy.script("GET", QStringLiteral("/queue"), FakeComfyUi::Response::text(503, "busy"), 2);
    // A script can be a function as well. It sees the recorded request, so the answer can depend
    // on what the client sent: x goes in and comes back as echo.
    comfy.script("POST", QStringLiteral("/prompt"), [](const FakeComfyUi::Request &r) {
        return FakeComfyUi::Response::json(QJsonObject{{QStringLiteral("echo"), r.json().value(QStringLiteral("x"))}}, 201);
    }, 1);
    // An empty method matches any verb. This answer only waits and then lets the normal one
    // through, which is why the body below is that of an unknown history id.
    comfy.script({}, QStringLiteral("/history/slow"), FakeComfyUi::Response::delayed(30));

    for (int i = 0; i < 2; ++i) {
        const Answer a = m_http->get(comfy.url() + QStringLiteral("/queue"));
        QCOMPARE(a.status, 503);
        QCOMPARE(a.body, QByteArray("busy"));
    }
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/queue")).status, 200);

    // Scripts are matched against the path without the pairing prefix, so /k/ANY/prompt finds the
    // one set for /prompt.
    Answer a = m_http->postJson(comfy.url() + QStringLiteral("/k/ANY/prompt"), {{QStringLiteral("x"), 7}});
    QCOMPARE(a.status, 201);
    QCOMPARE(a.json().value(QStringLiteral("echo")).toInt(), 7);
    QCOMPARE(comfy.lastRequest("POST", QStringLiteral("/prompt")).json().value(QStringLiteral("x")).toInt(), 7);
    a = m_http->postJson(comfy.url() + QStringLiteral("/prompt"), {{QStringLiteral("x"), 7}});
    QCOMPARE(a.status, 400); // the script is used up: the normal answer (no prompt)

    a = m_http->get(comfy.url() + QStringLiteral("/history/slow"));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body, QByteArray("{}"));
    // The path is compared as a beginning here: /history/ also counts the call to /history/slow.
    QCOMPARE(comfy.requestCount({}, QStringLiteral("/history/")), 1);
    // Three calls to /queue and one to /history/slow make 4; the two POSTs bring the total to 6.
    // Scripted answers count like normal ones.
    QCOMPARE(comfy.requestCount("GET"), 4);
    QCOMPARE(comfy.requestCount(), 6);
}

void tst_FakeComfyUi::scriptedTimeout()
{
    FakeComfyUi comfy;
    // The request is taken but never answered. The count of 1 limits that to a single call, so the
    // second one below goes through.
    comfy.script("GET", QStringLiteral("/system_stats"), FakeComfyUi::Response::hang(), 1);
    // 150 ms is far below the 20000 ms that finish() waits, so the request's own time-out ends
    // this call and the reply counts as finished.
    const Answer timedOut = m_http->get(comfy.url() + QStringLiteral("/system_stats"), 150);
    QVERIFY(timedOut.finished);
    // Either code is accepted, as both are ways for Qt to report a request that ran out of time.
    QVERIFY2(timedOut.error == QNetworkReply::OperationCanceledError || timedOut.error == QNetworkReply::TimeoutError,
             qPrintable(QString::number(timedOut.error)));
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/system_stats"), 2000).status, 200);
    // The call that hung is in the record too: the server did receive it.
    QCOMPARE(comfy.requestCount("GET", QStringLiteral("/system_stats")), 2);
}

void tst_FakeComfyUi::droppedConnection()
{
    FakeComfyUi comfy;
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/queue")).status, 200); // the next calls reuse this connection

    // /history is a beginning that also covers /history/abc. The drop holds for the resend as
    // well, otherwise the call would succeed on its second try.
    comfy.dropCalls("GET", QStringLiteral("/history"));
    Answer a = m_http->get(comfy.url() + QStringLiteral("/history/abc"));
    QCOMPARE(a.error, QNetworkReply::RemoteHostClosedError);
    // No status line ever arrived, so there is no HTTP status to report.
    QCOMPARE(a.status, 0);
    // QNetworkAccessManager sent it a second time on a new connection before giving up.
    QCOMPARE(comfy.requestCount("GET", QStringLiteral("/history/abc")), 2);
    // The drop is used up after that one call with its resend, and the same address answers again.
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/history/abc")).status, 200);

    comfy.dropCalls("POST", QStringLiteral("/prompt"));
    a = m_http->postJson(comfy.url() + QStringLiteral("/prompt"), {{QStringLiteral("prompt"), QJsonObject()}});
    QCOMPARE(a.error, QNetworkReply::RemoteHostClosedError);
    // Even a POST goes out twice when a reused connection breaks under it, so one call by the
    // client can reach the server as two requests.
    QCOMPARE(comfy.requestCount("POST", QStringLiteral("/prompt")), 2);
    // The resend carries the full body again, not just the headers.
    QCOMPARE(comfy.lastRequest("POST").body, QByteArray("{\"prompt\":{}}"));
    QCOMPARE(comfy.nextPromptNumber(), 0); // dropped before the server looked at it
}

void tst_FakeComfyUi::goesDownAndComesBack()
{
    FakeComfyUi comfy;
    // Remembered so that the port can be compared after the server has come back.
    const quint16 port = comfy.port();
    // The server closes this connection itself, so a closed connection still waits on the port.
    FakeComfyUi::Response closing = FakeComfyUi::Response::json(QJsonObject());
    // Makes the server the side that closes first; without it the client would keep the connection
    // open for the next call.
    closing.headers = {{"Connection", "close"}};
    comfy.script("GET", QStringLiteral("/system_stats"), closing, 1);
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/system_stats")).status, 200);
    // The script is used up, so this one is answered normally on a new connection, which is still
    // open when the server goes down.
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/system_stats")).status, 200);
    comfy.goDown();
    QVERIFY(!comfy.isListening());
    // Refused and not timed out: the port stays reserved, but nothing accepts connections on it.
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/system_stats")).error, QNetworkReply::ConnectionRefusedError);
    // Meanwhile no other server can take the port, on this address or on all of them.
    for (const QHostAddress &other : {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::AnyIPv4)}) {
        QTcpServer thief;
        // Listening must fail on the exact address and on the wildcard alike, otherwise another
        // program could answer in place of the server while it is down.
        QVERIFY2(!thief.listen(other, port), qPrintable(other.toString()));
    }
    QVERIFY(comfy.comeBack());
    QVERIFY(comfy.isListening());
    // A client that remembered the old address finds the server again without searching.
    QCOMPARE(comfy.port(), port);
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/system_stats")).status, 200);
    // Two calls before the server went down and one after it came back; the refused one never
    // reached it.
    QCOMPARE(comfy.requestCount("GET", QStringLiteral("/system_stats")), 3);
}

void tst_FakeComfyUi::otherProgramsAreTurnedAway_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1");
    // On Linux the whole 127 block is loopback, so this address needs no setup.
    QTest::newRow("another loopback address") << QStringLiteral("127.0.0.2");
}

// Another program on this PC that probes every port (the application, another test's finder)
// gets no answer and leaves no request in the record; the test's own requests still do.
void tst_FakeComfyUi::otherProgramsAreTurnedAway()
{
    QFETCH(QString, address);
    FakeComfyUi comfy{QHostAddress(address)};
    // A process of its own is what makes the caller a stranger; the same request from m_http
    // further down is served.
    QProcess stranger;
    // bash opens the connection itself through /dev/tcp, sends one request and copies the answer
    // to its output until the server closes. The doubled backslashes reach printf as \r\n, and
    // printf turns them into line ends.
    const QString probe = QStringLiteral("exec 3<>/dev/tcp/%1/%2 && printf 'GET /system_stats HTTP/1.1\\r\\nHost: x\\r\\n"
                                         "Connection: close\\r\\n\\r\\n' >&3 && cat <&3")
                              .arg(address)
                              .arg(comfy.port());
    // Started as bash and not as sh, because /dev/tcp is a feature of bash and not a real file.
    stranger.start(QStringLiteral("bash"), {QStringLiteral("-c"), probe});
    QVERIFY(stranger.waitForStarted());
    // Waits by running the event loop; waitForFinished() would block the thread in which the
    // server was created.
    QVERIFY(QTest::qWaitFor([&stranger] { return stranger.state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(stranger.readAllStandardOutput(), QByteArray());
    // The connection is counted although its request is not recorded, so a test can tell being
    // probed from being left alone.
    QCOMPARE(comfy.strangerCount(), 1);
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/system_stats")).status, 200);
    // Only the test's own call is in the record; with the stranger's request it would be 2.
    QCOMPARE(comfy.requestCount(), 1);
    QCOMPARE(comfy.strangerCount(), 1);
}

void tst_FakeComfyUi::anotherLoopbackAddress()
{
    FakeComfyUi comfy(QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(comfy.isListening());
    QCOMPARE(comfy.url(), QStringLiteral("http://127.0.0.2:%1").arg(comfy.port()));
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/system_stats")).status, 200);
    comfy.goDown();
    // Coming back has to restore this address and not fall back to the default one; the next call
    // goes to the same URL.
    QVERIFY(comfy.comeBack());
    QCOMPARE(m_http->get(comfy.url(QStringLiteral("ABCD")) + QStringLiteral("/system_stats")).status, 200);
    QCOMPARE(comfy.lastRequest().code, QStringLiteral("ABCD"));
}

void tst_FakeComfyUi::userdata()
{
    FakeComfyUi comfy;
    // Workflow paths are relative to the workflows folder, while addUserFile() takes them from the
    // root of the user data. So other/x.json lies outside workflows and must not show up in the
    // list below.
    comfy.addWorkflow(QStringLiteral("text-to-image.json"), "{\"nodes\": []}", 1797847833.25);
    comfy.addWorkflow(QStringLiteral("video/webp clip.json"), "{}");
    comfy.addUserFile(QStringLiteral("other/x.json"), "{}");

    Answer a = m_http->get(comfy.url() + QStringLiteral("/userdata?dir=workflows&recurse=true&full_info=true"));
    QCOMPARE(a.status, 200);
    const QJsonArray list = a.jsonArray();
    // recurse brings in the file in the video folder, and full_info turns each entry into an
    // object instead of a bare path.
    QCOMPARE(list.size(), 2);
    const QJsonObject first = list.at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("path")).toString(), QStringLiteral("text-to-image.json"));
    // The text given above is 13 bytes long, the space after the colon included.
    QCOMPARE(first.value(QStringLiteral("size")).toInt(), 13);
    // The time keeps its fraction. A quarter is exact in binary, so the comparison does not suffer
    // from rounding.
    QCOMPARE(first.value(QStringLiteral("modified")).toDouble(), 1797847833.25);
    QVERIFY(first.value(QStringLiteral("created")).isDouble());
    QCOMPARE(list.at(1).toObject().value(QStringLiteral("path")).toString(), QStringLiteral("video/webp clip.json"));

    // The file path is a single segment of the URL, so its slashes travel as %2F and the space as
    // %20. Unlike in the list, the path here starts with workflows.
    a = m_http->get(comfy.url() + QStringLiteral("/userdata/workflows%2Fvideo%2Fwebp%20clip.json"));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body, QByteArray("{}"));
    QCOMPARE(a.header("Content-Type"), QByteArray("application/json"));
    a = m_http->get(comfy.url() + QStringLiteral("/userdata/workflows%2Fno-such-file.json"));
    QCOMPARE(a.status, 404);
    QVERIFY(a.body.isEmpty());
    // A folder that does not exist is an error and not an empty list.
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/userdata?dir=nosuchdir&recurse=true&full_info=true")).status, 404);

    a = m_http->post(comfy.url() + QStringLiteral("/userdata/workflows%2Fnew.json?overwrite=false"), "{\"a\":1}");
    // The answer is a JSON string, quotes included, holding the path from the root of the user
    // data.
    QCOMPARE(a.body, QByteArray("\"workflows/new.json\""));
    QCOMPARE(comfy.userFile(QStringLiteral("workflows/new.json")), QByteArray("{\"a\":1}"));
    // The file exists by now and overwrite is false, so the second POST is a conflict.
    QCOMPARE(m_http->post(comfy.url() + QStringLiteral("/userdata/workflows%2Fnew.json?overwrite=false"), "{}").status, 409);
}

void tst_FakeComfyUi::objectInfo()
{
    FakeComfyUi comfy;
    Answer a = m_http->get(comfy.url() + QStringLiteral("/object_info"));
    QCOMPARE(a.status, 200);
    // One well-known class stands for the whole default table; each test that needs more sets its
    // own.
    QVERIFY(a.json().value(QStringLiteral("KSampler")).toObject().contains(QStringLiteral("input")));
    a = m_http->get(comfy.url() + QStringLiteral("/object_info/SaveImage"));
    // A single class comes in the same shape as the full table, keyed by its name, so a client can
    // read both with the same code.
    QCOMPARE(a.json().keys(), QStringList{QStringLiteral("SaveImage")});
    QCOMPARE(a.json().value(QStringLiteral("SaveImage")).toObject().value(QStringLiteral("output_node")).toBool(), true);
    // An unknown class gives an object without the key, so the client has to look for the name in
    // the answer.
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/object_info/NoSuchNode")).body, QByteArray("{}"));

    // LoadImage offers the uploaded pictures.
    comfy.addFile(QStringLiteral("input"), {}, QStringLiteral("up.png"), "x");
    a = m_http->get(comfy.url() + QStringLiteral("/object_info/LoadImage"));
    // The image input is an array whose first element is the list of file names to choose from,
    // hence the at(0) at the end of the chain.
    const QJsonArray choices = a.json().value(QStringLiteral("LoadImage")).toObject().value(QStringLiteral("input"))
                                   .toObject().value(QStringLiteral("required")).toObject()
                                   .value(QStringLiteral("image")).toArray().at(0).toArray();
    // Exactly the file added above: a new server has no input pictures of its own.
    QCOMPARE(choices, QJsonArray{QStringLiteral("up.png")});

    comfy.setObjectInfo({{QStringLiteral("Mine"), QJsonObject{{QStringLiteral("output_node"), true}}}});
    // setObjectInfo() replaces the whole table, so KSampler and SaveImage are gone and only the
    // given class is left.
    QCOMPARE(m_http->get(comfy.url() + QStringLiteral("/object_info")).json().keys(), QStringList{QStringLiteral("Mine")});
}

// The guiless main is enough, since QImage and the network classes work without a GUI application.
QV_TEST_GUILESS_MAIN(tst_FakeComfyUi)
#include "tst_FakeComfyUi.moc"
