/*
 * Drives a ComfyRunner against a fake ComfyUI server and checks both ends: the HTTP requests that
 * arrive, and the logs, messages and summary the runner gives back. A test usually scripts the
 * server's answers, builds a plan of scenes, attaches a Recorder, starts the runner and waits for
 * the end before it looks at anything. The order of checks matters within a run: pictures are
 * looked up first, then uploaded, and their server names go into the graph before it is posted.
 * The failure tests cover refused prompts, partly accepted prompts and a server that can't be
 * reached. The texts expected there come from ComfyRunner::errorText, which also has a table of
 * its own.
 */
#include "support/TestMain.h"

#include "support/RunnerHarness.h"
#include "comfy/MultipartUpload.h"
#include "support/ReservedPort.h"

#include <QJsonArray>

using namespace RunnerHarness;

namespace {

// Takes a posted body, or a bare graph wrapped under "prompt". A missing key or a value of another
// type gives an empty object at each step, so an unknown node yields empty inputs and no crash.
QJsonObject inputsOf(const QJsonObject &promptBody, const QString &node)
{
    return promptBody.value(QLatin1String("prompt"))
        .toObject()
        .value(node)
        .toObject()
        .value(QLatin1String("inputs"))
        .toObject();
}

// Has both halves of a refusal: a general "error" and the "node_errors" for node 6. The empty
// details matter, because they must leave no empty parentheses in the text shown. The test of
// partly accepted prompts takes out "error" and keeps the rest.
QJsonObject validationError()
{
    return QJsonObject{
        {QStringLiteral("error"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("prompt_outputs_failed_validation")},
                     {QStringLiteral("message"), QStringLiteral("Prompt outputs failed validation")},
                     {QStringLiteral("details"), QString()}}},
        {QStringLiteral("node_errors"),
         QJsonObject{{QStringLiteral("6"),
                      QJsonObject{{QStringLiteral("class_type"), QStringLiteral("CLIPTextEncode")},
                                  {QStringLiteral("errors"),
                                   QJsonArray{QJsonObject{
                                       {QStringLiteral("message"), QStringLiteral("Required input is missing")},
                                       {QStringLiteral("details"), QStringLiteral("clip")}}}}}}}}};
}

// A port nothing listens on, held until the test program ends.
QString deadAddress(const QString &code = QString())
{
    // Static, so the port is reserved on the first call and the same one serves all rows. A code
    // is put into the path as "/k/" plus the code.
    static ReservedPort gone;
    return code.isEmpty() ? gone.url() : gone.url() + QStringLiteral("/k/") + code;
}

} // namespace

// Submission: pictures up, texts, picture names and seeds into the graph, the graph to "/prompt".
class TestRunnerSubmission : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The scale is shared by everything that uses Timing, so cleanupTestCase puts it back to 1.0.
    void initTestCase() { Timing::setScale(kScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }

    void uploads_data()
    {
        QTest::addColumn<QJsonObject>("answer"); // empty: the server keeps the sent names
        QTest::addColumn<QStringList>("inGraph");
        // The second picture is sent with "pic2_" before its file name, the first under its own
        // name.
        QTest::newRow("names as sent") << QJsonObject()
                                       << QStringList{QStringLiteral("cat.png"), QStringLiteral("pic2_dog.jpg")};
        // Both uploads get this same answer, so both nodes must end up with the same value. Folder
        // and name are joined with a slash: "x" and "cat (1).png" give "x/cat (1).png". This shows
        // that the graph takes the server's name and not the one sent.
        QTest::newRow("renamed into a subfolder")
            << QJsonObject{{QStringLiteral("name"), QStringLiteral("cat (1).png")},
                           {QStringLiteral("subfolder"), QStringLiteral("x")},
                           {QStringLiteral("type"), QStringLiteral("input")}}
            << QStringList{QStringLiteral("x/cat (1).png"), QStringLiteral("x/cat (1).png")};
    }

    void uploads()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QStringList, inGraph);
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        if (!answer.isEmpty())
            comfy.script("POST", QStringLiteral("/upload/image"), FakeComfyUi::Response::json(answer));
        QTemporaryDir dir;
        const QString cat = dir.filePath(QStringLiteral("in/cat.png"));
        const QString dog = dir.filePath(QStringLiteral("in/dog.jpg"));
        // The contents begin with the PNG and JPEG signatures. In the second text the hyphen is
        // needed: "d" is a hex digit, so without it the escape would run on as \xe0d.
        QVERIFY(writeFile(cat, "\x89PNG\r\n\x1a\n-cat"));
        QVERIFY(writeFile(dog, "\xff\xd8\xff\xe0-dog"));
        ComfyRunner runner;
        // Attached before start(), so that signals from the very beginning of the run are recorded
        // too.
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.filePath(QStringLiteral("out")),
                          {scene(QStringLiteral("Cat"), QStringLiteral("x"), {cat, dog})},
                          QStringLiteral("image_to_image_two_pictures")));
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 0 failed."));

        const QList<FakeComfyUi::Request> uploads = comfy.requests("POST", QStringLiteral("/upload/image"));
        QCOMPARE(uploads.size(), 2);
        const QStringList sent = {QStringLiteral("cat.png"), QStringLiteral("pic2_dog.jpg")};
        // Read back from disk, so the comparison covers the exact bytes of each file, line breaks
        // included.
        const QByteArray bytes[] = {readFile(cat), readFile(dog)};
        const QByteArray types[] = {"image/png", "image/jpeg"};
        for (int k = 0; k < 2; ++k) {
            const FakeComfyUi::Request &r = uploads.at(k);
            // The form holds the picture first and then "overwrite" set to "true", which asks
            // ComfyUI to replace a file of the same name.
            QCOMPARE(r.parts.size(), 2);
            QCOMPARE(r.parts.at(0).name, QByteArray("image"));
            QCOMPARE(r.parts.at(0).fileName, sent.at(k));
            QCOMPARE(r.parts.at(0).data, bytes[k]);
            QCOMPARE(r.parts.at(0).contentType, types[k]);
            QCOMPARE(r.parts.at(1).name, QByteArray("overwrite"));
            QCOMPARE(r.parts.at(1).data, QByteArray("true"));
        }
        // In this workflow node "10" takes the scene's first picture and node "9x" the second.
        const QJsonObject body = comfy.lastRequest("POST", QStringLiteral("/prompt")).json();
        QCOMPARE(inputsOf(body, QStringLiteral("10")).value(QLatin1String("image")).toString(), inGraph.at(0));
        QCOMPARE(inputsOf(body, QStringLiteral("9x")).value(QLatin1String("image")).toString(), inGraph.at(1));
    }

    void missingPicture_data()
    {
        QTest::addColumn<QString>("workflowName");
        QTest::addColumn<int>("given"); // pictures that exist, from the first
        QTest::addColumn<bool>("emptyPath");
        QTest::addColumn<QString>("text");
        // A workflow with one picture gets a text without a number; with two, the text says which
        // one is missing.
        QTest::newRow("the one picture") << QStringLiteral("image_to_video") << 0 << false
                                         << QStringLiteral("The image of this scene is missing.");
        // Here the list holds one picture that exists and no second entry at all, so a list that
        // is too short counts as a missing picture.
        QTest::newRow("second of two, not given") << QStringLiteral("image_to_image_two_pictures") << 1 << true
                                                  << QStringLiteral("Image 2 of this scene is missing.");
        // The list holds just the path of a file that doesn't exist. The second picture is absent
        // as well, but only the first gap is reported.
        QTest::newRow("first of two, no such file") << QStringLiteral("image_to_image_two_pictures") << 0 << false
                                                    << QStringLiteral("Image 1 of this scene is missing.");
    }

    void missingPicture()
    {
        QFETCH(QString, workflowName);
        QFETCH(int, given);
        QFETCH(bool, emptyPath);
        QFETCH(QString, text);
        FakeComfyUi comfy;
        QTemporaryDir dir;
        const QString there = dir.filePath(QStringLiteral("there.png"));
        QVERIFY(writeFile(there, "png"));
        QStringList pictures;
        // With given 1 and emptyPath true the list is {there.png}; with given 0 and emptyPath
        // false it is {gone.png}.
        for (int k = 0; k < given; ++k)
            pictures << there;
        if (!emptyPath)
            pictures << dir.filePath(QStringLiteral("gone.png"));
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.filePath(QStringLiteral("out")),
                          {scene(QStringLiteral("Cat"), QStringLiteral("x"), pictures)}, workflowName));
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.messages(), QStringList{text});
        QVERIFY(rec.logs.contains(QStringLiteral("Cat: failed. ") + text));
        QCOMPARE(rec.summary, QStringLiteral("Finished. 0 done, 1 failed."));
        // Pictures are checked before anything is sent. Even in the row where the first picture
        // exists, it must not be uploaded for a scene that can't be made.
        QCOMPARE(comfy.requestCount("POST", QStringLiteral("/upload/image")), 0);
        QCOMPARE(comfy.requestCount("POST", QStringLiteral("/prompt")), 0);
    }

    void unreadablePicture()
    {
        FakeComfyUi comfy;
        QTemporaryDir dir;
        // A folder with a picture's name does exist, so it isn't reported as missing. It fails
        // only when it is opened for reading, which has its own message.
        const QString folder = dir.filePath(QStringLiteral("a folder.png"));
        QVERIFY(QDir().mkpath(folder));
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.filePath(QStringLiteral("out")),
                          {scene(QStringLiteral("Cat"), QStringLiteral("x"), {folder})},
                          QStringLiteral("image_to_video")));
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.messages(), QStringList{QStringLiteral("The image file could not be opened.")});
        QCOMPARE(comfy.requestCount("POST", QStringLiteral("/upload/image")), 0);
    }

    // A quote or a line break in a picture's name must not end the header or start a new one.
    void uploadNameIsEscaped()
    {
        // Quotes and backslashes get a backslash in front, while carriage returns and line feeds
        // are dropped.
        QCOMPARE(MultipartUpload::quotedFileName(QStringLiteral("a\"b\\c\r\nd.png")), QByteArray("a\\\"b\\\\cd.png"));
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        QTemporaryDir dir;
        // Needs a file system that allows quotes, backslashes and line breaks in file names.
        const QString odd = dir.filePath(QStringLiteral("say \"hi\"\\\n.png"));
        QVERIFY(writeFile(odd, "png"));
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.filePath(QStringLiteral("out")),
                          {scene(QStringLiteral("Cat"), QStringLiteral("x"), {odd})},
                          QStringLiteral("image_to_video")));
        QVERIFY(rec.waitEnd());
        const FakeComfyUi::Request upload = comfy.lastRequest("POST", QStringLiteral("/upload/image"));
        QCOMPARE(upload.parts.size(), 2);
        const FakeComfyUi::Part &image = upload.parts.at(0);
        // After the server has undone the escaping, only the line break is gone from the name.
        QCOMPARE(image.fileName, QStringLiteral("say \"hi\"\\.png"));
        QCOMPARE(image.data, QByteArray("png"));
        int dispositions = 0;
        // Header names are compared without regard to case. Counting them shows that the name
        // produced no second Content-Disposition, and the exact value shows that it wasn't cut
        // short.
        for (const auto &h : image.headers) {
            if (h.first.compare("Content-Disposition", Qt::CaseInsensitive) == 0) {
                ++dispositions;
                QCOMPARE(h.second, QByteArray("form-data; name=\"image\"; filename=\"say \\\"hi\\\"\\\\.png\""));
            }
        }
        QCOMPARE(dispositions, 1);
    }

    void textsAndSeeds()
    {
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        QTemporaryDir dir;
        // The first scene has an empty text and a negative of spaces only; the second fills in
        // both. An empty text is expected to stay empty in node 6, but a blank negative leaves the
        // workflow's own text in node 7.
        Scene blankNegative = scene(QStringLiteral("A"), QString());
        blankNegative.prompts.insert(QStringLiteral("image/negative"), QStringLiteral("   "));
        Scene negative = scene(QStringLiteral("B"), QStringLiteral("a dog\n"));
        negative.prompts.insert(QStringLiteral("image/negative"), QStringLiteral("blurry"));
        RunPlan p = plan(comfy.url(), dir.path(), {blankNegative, negative});
        // Read from the plan before the run and wrapped under "prompt", the shape inputsOf
        // expects. It must not be empty, or a kept text could not be told from a blanked one.
        const QString workflowNegative = inputsOf(QJsonObject{{QStringLiteral("prompt"), p.graph}}, QStringLiteral("7"))
                                             .value(QLatin1String("text"))
                                             .toString();
        QVERIFY(!workflowNegative.isEmpty());
        // Seeds given as a link or as text are not numbers to replace.
        QJsonObject extra = p.graph.value(QStringLiteral("3")).toObject();
        // Qt's JSON objects are values, so this is a copy. The changed inputs must be put back
        // into the node, and the node back into the graph, to take effect.
        QJsonObject inputs = extra.value(QLatin1String("inputs")).toObject();
        // Gives node 3 a second numeric seed key, so that both "seed" and "noise_seed" are
        // expected to be replaced.
        inputs.insert(QStringLiteral("noise_seed"), 7);
        extra.insert(QStringLiteral("inputs"), inputs);
        p.graph.insert(QStringLiteral("3"), extra);
        // Node 60 uses the same two keys, but with a link to output 0 of node 3 and with the text
        // "12". Its inputs must arrive exactly as they stand in the plan.
        p.graph.insert(QStringLiteral("60"),
                       QJsonObject{{QStringLiteral("class_type"), QStringLiteral("Note")},
                                   {QStringLiteral("inputs"),
                                    QJsonObject{{QStringLiteral("seed"), QJsonArray{QStringLiteral("3"), 0}},
                                                {QStringLiteral("noise_seed"), QStringLiteral("12")}}}});
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(p);
        QVERIFY(rec.waitEnd());
        const QList<FakeComfyUi::Request> prompts = comfy.requests("POST", QStringLiteral("/prompt"));
        QCOMPARE(prompts.size(), 2);
        const QJsonObject first = prompts.at(0).json();
        const QJsonObject second = prompts.at(1).json();
        QCOMPARE(prompts.at(0).header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(inputsOf(first, QStringLiteral("6")).value(QLatin1String("text")).toString(), QString());
        QCOMPARE(inputsOf(first, QStringLiteral("7")).value(QLatin1String("text")).toString(), workflowNegative);
        // The line break at the end must survive: texts are passed on untrimmed.
        QCOMPARE(inputsOf(second, QStringLiteral("6")).value(QLatin1String("text")).toString(),
                 QStringLiteral("a dog\n"));
        QCOMPARE(inputsOf(second, QStringLiteral("7")).value(QLatin1String("text")).toString(),
                 QStringLiteral("blurry"));
        QCOMPARE(inputsOf(first, QStringLiteral("60")),
                 inputsOf(QJsonObject{{QStringLiteral("prompt"), p.graph}}, QStringLiteral("60")));
        QList<qint64> seeds;
        for (const QJsonObject &body : {first, second}) {
            // Two scenes with two keys each give the four seeds compared below, so two keys in one
            // node must also differ from each other.
            for (const char *key : {"seed", "noise_seed"}) {
                const QJsonValue v = inputsOf(body, QStringLiteral("3")).value(QLatin1String(key));
                QVERIFY(v.isDouble());
                // A number that isn't whole gives -1 here and fails the range check. Seeds stay
                // below 2^52, well within the whole numbers a JSON double holds exactly.
                const qint64 seed = v.toInteger(-1);
                QVERIFY(seed >= 0 && seed < (qint64(1) << 52));
                seeds << seed;
            }
        }
        // Fresh draws every time (a repeat among four 52-bit draws is as good as impossible).
        QCOMPARE(QSet<qint64>(seeds.begin(), seeds.end()).size(), 4);
        // Both prompts of a run carry one client id, which ComfyUI uses to address its progress
        // messages.
        QCOMPARE(first.value(QLatin1String("client_id")), second.value(QLatin1String("client_id")));
    }

    void addressIsTrimmed()
    {
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        // Spaces around the address and all slashes at its end must go. If the slashes stayed, the
        // request would go to "////prompt".
        runner.start(plan(QStringLiteral("  ") + comfy.url() + QStringLiteral("///  "), dir.path(), scenes(1)));
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 0 failed."));
        QCOMPARE(comfy.lastRequest("POST", QStringLiteral("/prompt")).target, QStringLiteral("/prompt"));
        QCOMPARE(runner.url(QStringLiteral("/prompt")), QUrl(comfy.url() + QStringLiteral("/prompt")));
    }

    // Refused by ComfyUI: parked for the other PCs; the last PC fails it when the run ends.
    void validationError()
    {
        FakeComfyUi comfy;
        // The leading "::" is needed, since the test slot of the same name hides the helper
        // function inside this class.
        comfy.script("POST", QStringLiteral("/prompt"), FakeComfyUi::Response::json(::validationError(), 400));
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat"))}));
        QVERIFY(rec.waitEnd());
        // The general message comes first, then "; ", then the node's class and number with its
        // message and details.
        const QString text =
            QStringLiteral("Prompt outputs failed validation; CLIPTextEncode #6: Required input is missing clip");
        // Two steps are logged: the scene is first released for other PCs, and it fails for good
        // only when the run ends with nobody having made it. The failure message itself is sent
        // once, at the end.
        QVERIFY(rec.logs.contains(
            QStringLiteral("Cat: failed on this PC (%1). The other PCs try it when they are free.").arg(text)));
        QVERIFY(rec.logs.contains(QStringLiteral("Cat: failed on every PC that tried it. ") + text));
        QCOMPARE(rec.released, QList<int>{0});
        QCOMPARE(rec.messages(), QStringList{text});
        QCOMPARE(rec.summary, QStringLiteral("Finished. 0 done, 1 failed."));
        QVERIFY(rec.anyFailed);
    }

    void refusedAnswerWithoutText()
    {
        FakeComfyUi comfy;
        // An empty body offers no error text, so the runner needs a sentence of its own. Only its
        // beginning is checked.
        comfy.script("POST", QStringLiteral("/prompt"), FakeComfyUi::Response::empty(500));
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat"))}));
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.messages().size(), 1);
        QVERIFY2(rec.messages().first().startsWith(QStringLiteral("ComfyUI did not accept the scene: ")),
                 qPrintable(rec.messages().first()));
    }

    void skippedParts()
    {
        FakeComfyUi comfy;
        QTemporaryDir dir;
        const RunPlan p = plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat"))});
        // Puts a finished job on the server under the id that the scripted answer will name. The
        // runner can then follow that id to a result, although the scripted answer itself starts
        // no job.
        const QString id = comfy.addFinishedPrompt(p.graph, {}, QStringLiteral("fixed-id"));
        QJsonObject accepted = ::validationError();
        // Without "error" and with a "prompt_id" this is an accepted prompt in which some nodes
        // were left out. The node errors are only logged, and the scene still counts as done.
        accepted.remove(QStringLiteral("error"));
        accepted.insert(QStringLiteral("prompt_id"), id);
        accepted.insert(QStringLiteral("number"), 3);
        comfy.script("POST", QStringLiteral("/prompt"), FakeComfyUi::Response::json(accepted), 1);
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(p);
        QVERIFY(rec.waitEnd());
        QVERIFY(rec.logs.contains(QStringLiteral(
            "ComfyUI skipped parts of the workflow: CLIPTextEncode #6: Required input is missing clip")));
        QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 0 failed."));
    }

    void errorText_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("text");
        const QJsonObject nodeErrors{
            {QStringLiteral("6"),
             QJsonObject{{QStringLiteral("class_type"), QStringLiteral("C")},
                         {QStringLiteral("errors"),
                          QJsonArray{QJsonObject{{QStringLiteral("message"), QStringLiteral("E")},
                                                 {QStringLiteral("details"), QStringLiteral("F")}}}}}}};
        QTest::newRow("nothing") << QJsonObject() << QString();
        // An error may also be plain text, and the spaces around it are trimmed.
        QTest::newRow("text") << QJsonObject{{QStringLiteral("error"), QStringLiteral(" plain ")}}
                              << QStringLiteral("plain");
        QTest::newRow("message and details")
            << QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), QStringLiteral("M")},
                                                                 {QStringLiteral("details"), QStringLiteral("D")}}}}
            << QStringLiteral("M (D)");
        // Parts are joined with "; ". Empty details add no parentheses, and a node's details
        // follow its message after a space.
        QTest::newRow("message and node error")
            << QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), QStringLiteral("M")},
                                                                 {QStringLiteral("details"), QString()}}},
                           {QStringLiteral("node_errors"), nodeErrors}}
            << QStringLiteral("M; C #6: E F");
        // An error object without a message adds nothing, so the text must not begin with a stray
        // "; ".
        QTest::newRow("empty error object dropped")
            << QJsonObject{{QStringLiteral("error"), QJsonObject()}, {QStringLiteral("node_errors"), nodeErrors}}
            << QStringLiteral("C #6: E F");
        QTest::newRow("number ignored") << QJsonObject{{QStringLiteral("error"), 5}} << QString();
    }

    void errorText()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, text);
        // Called without a runner or a server, as the text depends on the reply alone.
        QCOMPARE(ComfyRunner::errorText(reply), text);
    }

    void unreachable_data()
    {
        QTest::addColumn<bool>("canHandOver");
        QTest::addColumn<QString>("code");
        QTest::newRow("alone") << false << QString();
        QTest::newRow("alone, pairing code") << false << QStringLiteral("S3cretCode");
        QTest::newRow("another PC may take over") << true << QStringLiteral("S3cretCode");
    }

    void unreachable()
    {
        QFETCH(bool, canHandOver);
        QFETCH(QString, code);
        const QString address = deadAddress(code);
        QTemporaryDir dir;
        RunPlan p = plan(address, dir.path(), {scene(QStringLiteral("Cat"))});
        p.canHandOver = canHandOver;
        // Made here so that the test can still look into the queue after the run.
        p.queue = ComfyRunner::makeQueue(p);
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(p);
        QVERIFY(rec.waitEnd());
        // Removing the path also removes "/k/" and the code, so the expected message names only
        // the server's address.
        const QString shown = QUrl(address).adjusted(QUrl::RemovePath).toString();
        const QString text = QStringLiteral("Could not reach ComfyUI at %1.").arg(shown);
        QVERIFY(runner.connectionLost);
        // When another PC can take over, the scene is released and not counted as failed. Alone,
        // the runner has nobody to give it to and fails it. Both runs end as stopped, not as
        // finished.
        if (canHandOver) {
            QVERIFY(rec.logs.contains(
                QStringLiteral("Cat: could not be made here (%1). It goes back to the queue for another PC.")
                    .arg(text)));
            QCOMPARE(rec.released, QList<int>{0});
            QCOMPARE(rec.summary, QStringLiteral("Stopped. 0 done, 0 failed. ComfyUI is not reachable."));
            // The queue is shared, so its mutex is held while the state is read. A scene put back
            // for another PC is at '\0'.
            QMutexLocker lock(&p.queue->mutex);
            QCOMPARE(p.queue->sceneState.at(0), '\0');
        } else {
            QCOMPARE(rec.messages(), QStringList{text});
            QCOMPARE(rec.summary, QStringLiteral("Stopped. 0 done, 1 failed. ComfyUI is not reachable."));
        }
        QVERIFY(rec.stopped);
        // The pairing code must not appear in any log line or message. The row without a code is
        // left out, because every string contains the empty string and the checks would fail.
        if (!code.isEmpty()) {
            for (const QString &line : std::as_const(rec.logs))
                QVERIFY2(!line.contains(code), qPrintable(line));
            for (const QString &m : rec.messages())
                QVERIFY2(!m.contains(code), qPrintable(m));
        }
    }
};

// The .moc file has to be included after this line because the Q_OBJECT class is defined in a
// source file, not in a header.
QV_TEST_GUILESS_MAIN(TestRunnerSubmission)
#include "tst_RunnerSubmission.moc"
