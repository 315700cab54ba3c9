/*
 * Checks the last stretch of a scene: which of the reported outputs ComfyRunner downloads, under
 * which local names they are stored, and what the folder holds after a failure. A test gives the
 * fake server its outputs or scripted answers, lets a recorded runner go to its end and then
 * compares folder, texts and requests. New data is written to a ".part" file first and takes the
 * result name later, so the failure tests look for leftovers as well as for the old result. The
 * free-space probe is shared by the runners, which is why a scoped object sets it and puts it
 * back.
 */
#include "support/TestMain.h"

#include "support/RunnerHarness.h"
#include "comfy/ResultFiles.h"

#include <QJsonArray>

using namespace RunnerHarness;

namespace {

using OutputFile = FakeComfyUi::OutputFile;

// The outputs share one node id, so rows differ only in name, data, type and subfolder. The type
// "temp" marks a preview, "output" a saved file.
OutputFile output(const QString &filename, const QByteArray &data, const QString &type = QStringLiteral("output"),
                  const QString &subfolder = QString())
{
    OutputFile f;
    f.nodeId = QStringLiteral("9");
    f.filename = filename;
    f.data = data;
    f.type = type;
    f.subfolder = subfolder;
    return f;
}

// A qint64 because QTest wants the type of a data value to match its column exactly, and
// "freeBytes" is declared as qint64.
constexpr qint64 kMiB = 1024 * 1024;

// The real volume query comes back after each test.
struct FreeSpace
{
    // Gives the same number for whatever folder is asked about. The probe is static, so of two
    // such objects alive together the later one would win, and the first to go would bring back
    // the real query for both.
    explicit FreeSpace(qint64 bytes)
    {
        ComfyRunner::setFreeSpaceProbe([bytes](const QString &) { return bytes; });
    }
    // Done in a destructor because a failed QVERIFY or QCOMPARE returns from the test at once and
    // would skip a reset at the end of the function.
    ~FreeSpace() { ComfyRunner::setFreeSpaceProbe(nullptr); }
};

// QDir::Files alone passes over hidden entries and special files, so a leftover of that kind would
// go unnoticed.
QStringList partFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// Collecting and downloading: which outputs, under which names, and what a failure leaves behind.
class TestRunnerResults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Timing::setScale(kScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }

    // "saved" and "fromMade" run in parallel: the file saved[i] must hold the data of
    // made[fromMade[i]].
    void outputs_data()
    {
        QTest::addColumn<QList<OutputFile>>("made");
        QTest::addColumn<QStringList>("saved");   // result files, in order
        QTest::addColumn<QList<int>>("fromMade"); // which output each saved file holds
        QTest::addColumn<bool>("previewNote");

        // Several results get "_1", "_2" and so on after the scene name. The numbering runs across
        // pictures and videos, and each file keeps its own suffix.
        QTest::newRow("three outputs numbered in report order")
            << QList<OutputFile>{output(QStringLiteral("x_00001_.png"), "one"),
                                 output(QStringLiteral("x_00002_.mp4"), "two"),
                                 output(QStringLiteral("x_00003_.png"), "three")}
            << QStringList{QStringLiteral("Cat_1.png"), QStringLiteral("Cat_2.mp4"), QStringLiteral("Cat_3.png")}
            << QList<int>{0, 1, 2} << false;
        // As soon as there is one saved file, previews are left out. That leaves a single result,
        // which gets no number.
        QTest::newRow("a saved picture and a preview")
            << QList<OutputFile>{output(QStringLiteral("x_00001_.png"), "saved"),
                                 output(QStringLiteral("ComfyUI_temp_ab_00001_.png"), "preview",
                                        QStringLiteral("temp"))}
            << QStringList{QStringLiteral("Cat.png")} << QList<int>{0} << false;
        // With nothing but previews they are taken as the results, and the log says so.
        QTest::newRow("previews only")
            << QList<OutputFile>{output(QStringLiteral("ComfyUI_temp_ab_00001_.png"), "p1", QStringLiteral("temp")),
                                 output(QStringLiteral("ComfyUI_temp_ab_00002_.webp"), "p2", QStringLiteral("temp"))}
            << QStringList{QStringLiteral("Cat_1.png"), QStringLiteral("Cat_2.webp")} << QList<int>{0, 1} << true;
        // Numbers are given after the filtering: three files are reported, but only the picture
        // remains, so it is "Cat.PNG" and not "Cat_2.PNG". Its data is that of output 1, counted
        // from 0.
        QTest::newRow("other files ignored, suffix case kept")
            << QList<OutputFile>{output(QStringLiteral("notes.txt"), "t"),
                                 output(QStringLiteral("x_00001_.PNG"), "big"),
                                 output(QStringLiteral("meta.json"), "{}")}
            << QStringList{QStringLiteral("Cat.PNG")} << QList<int>{1} << false;
        // A bare "+" in a query can be read as a space by the server, which would then look for
        // another file. The name and the subfolder both contain one to cover this.
        QTest::newRow("plus sign and space in the name")
            << QList<OutputFile>{output(QStringLiteral("a+b c_00001_.png"), "plus", QStringLiteral("output"),
                                        QStringLiteral("sub+dir"))}
            << QStringList{QStringLiteral("Cat.png")} << QList<int>{0} << false;
        // The separators in the server's file name and subfolder must not reach the local path.
        // Only the suffix is taken over; the rest comes from the scene name.
        QTest::newRow("server names never name local files")
            << QList<OutputFile>{output(QStringLiteral("up\\evil.png"), "evil", QStringLiteral("output"),
                                        QStringLiteral("deep/er"))}
            << QStringList{QStringLiteral("Cat.png")} << QList<int>{0} << false;
    }

    void outputs()
    {
        QFETCH(QList<OutputFile>, made);
        QFETCH(QStringList, saved);
        QFETCH(QList<int>, fromMade);
        QFETCH(bool, previewNote);
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        comfy.setNextOutputs(made);
        QTemporaryDir root;
        // A folder below the temporary one that does not exist yet. The runner has to create it,
        // and the level above shows whether anything landed outside.
        const QString folder = root.filePath(QStringLiteral("results"));
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), folder, {scene(QStringLiteral("Cat"))}));
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 0 failed."));
        // Compared with the flag rather than just looked for, so the note must also be absent in
        // the rows that have saved files.
        QCOMPARE(rec.logs.contains(QStringLiteral(
                     "The workflow only makes preview files (no Save node). The previews are saved instead.")),
                 previewNote);
        QVERIFY(rec.logs.contains(QStringLiteral("Cat: done (%1).").arg(saved.join(QLatin1String(", ")))));
        QCOMPARE(rec.finishes.first().message, saved.join(QLatin1String(", ")));

        QStringList expectedFiles = saved;
        // A finished scene also leaves the fingerprint file in the folder. The list is sorted
        // afterwards because QCOMPARE on lists depends on the order.
        expectedFiles << ResultFiles::fingerprintFileName();
        expectedFiles.sort();
        QCOMPARE(filesIn(folder), expectedFiles);
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("results")});

        const QList<FakeComfyUi::Request> views = comfy.requests("GET", QStringLiteral("/view"));
        // One download for each saved file: ignored files and unused previews are not even
        // fetched.
        QCOMPARE(views.size(), saved.size());
        for (int i = 0; i < saved.size(); ++i) {
            const OutputFile &source = made.at(fromMade.at(i));
            QCOMPARE(readFile(QDir(folder).filePath(saved.at(i))), source.data);
            const FakeComfyUi::Request &view = views.at(i);
            // The request must carry the server's own names unchanged, although the local file is
            // named after the scene.
            QCOMPARE(view.queryItem(QStringLiteral("filename")), source.filename);
            QCOMPARE(view.queryItem(QStringLiteral("subfolder")), source.subfolder);
            QCOMPARE(view.queryItem(QStringLiteral("type")), source.type);
            // Checks the raw query, since decoding could hide the difference between "+" and
            // "%2B".
            QVERIFY2(!view.query.contains(QLatin1Char('+')), qPrintable(view.query));
        }
    }

    void nothingCameOut_data()
    {
        QTest::addColumn<QJsonObject>("outputs");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("empty report") << QJsonObject() << QStringLiteral("{}");
        // Compact, the report is 16 characters of JSON, 1000 times "x" and 4 closing characters,
        // 1020 in all. The message may quote the first 400, here 384 times "x" after the opening,
        // followed by "...".
        const QString longText(1000, QLatin1Char('x'));
        const QJsonObject big{{QStringLiteral("12"), QJsonObject{{QStringLiteral("text"), QJsonArray{longText}}}}};
        const QString compact = QString::fromUtf8(QJsonDocument(big).toJson(QJsonDocument::Compact));
        QTest::newRow("long report cut") << big << compact.left(400) + QStringLiteral("...");
    }

    void nothingCameOut()
    {
        QFETCH(QJsonObject, outputs);
        QFETCH(QString, quoted);
        FakeComfyUi comfy;
        // The job itself never finishes, so the runner only ever sees the scripted history entry.
        comfy.setHoldJobs(true);
        comfy.script("GET", QStringLiteral("/history/"), [outputs](const FakeComfyUi::Request &request) {
            const QJsonObject status{{QStringLiteral("status_str"), QStringLiteral("success")},
                                     {QStringLiteral("completed"), true},
                                     {QStringLiteral("messages"), QJsonArray()}};
            // "/history/" has 9 characters, so mid(9) is the prompt id. The entry must stand under
            // the id that was asked for.
            return FakeComfyUi::Response::json(
                QJsonObject{{request.path.mid(9),
                             QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("outputs"), outputs}}}});
        });
        QTemporaryDir dir;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat"))}));
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.messages(),
                 QStringList{QStringLiteral("ComfyUI finished, but no picture or video came out. ComfyUI answered: ")
                             + quoted});
    }

    void videoPartSkipped_data()
    {
        QTest::addColumn<bool>("skippedNote");
        QTest::addColumn<QString>("outputName");
        QTest::newRow("with a note: fails") << true << QStringLiteral("v_00001_.png");
        QTest::newRow("without: pictures kept") << false << QStringLiteral("v_00001_.png");
        // The same suffix list as the media card: an m4v result is a video.
        QTest::newRow("m4v is a video") << true << QStringLiteral("v_00001_.m4v");
    }

    // ComfyUI can accept a prompt and still name nodes it leaves out. If such a note is there and
    // only pictures came out of a video workflow, the scene fails; without the note, or with a
    // video among the results, it counts as done.
    void videoPartSkipped()
    {
        QFETCH(bool, skippedNote);
        QFETCH(QString, outputName);
        const bool pictureOnly = outputName.endsWith(QLatin1String(".png"));
        FakeComfyUi comfy;
        QTemporaryDir dir;
        const RunPlan p =
            plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat"))}, QStringLiteral("text_to_video"));
        // The prompt is already finished in the fake under this id. The scripted answer to
        // "/prompt" below hands the same id to the runner, which then finds the result waiting.
        const QString id = comfy.addFinishedPrompt(p.graph, {output(outputName, "frame")},
                                                   QStringLiteral("video-id"));
        QJsonObject accepted{{QStringLiteral("prompt_id"), id}, {QStringLiteral("number"), 1}};
        if (skippedNote) {
            // The reason shown to the user is put together from this entry: class type, "#" and
            // node id, then message and details, giving "SaveWEBM #47: codec vp9".
            accepted.insert(
                QStringLiteral("node_errors"),
                QJsonObject{
                    {QStringLiteral("47"),
                     QJsonObject{{QStringLiteral("class_type"), QStringLiteral("SaveWEBM")},
                                 {QStringLiteral("errors"),
                                  QJsonArray{QJsonObject{{QStringLiteral("message"), QStringLiteral("codec")},
                                                         {QStringLiteral("details"), QStringLiteral("vp9")}}}}}}});
        }
        // Only one call is scripted, which is enough because the scene is sent once in all rows.
        comfy.script("POST", QStringLiteral("/prompt"), FakeComfyUi::Response::json(accepted), 1);
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(p);
        QVERIFY(rec.waitEnd());
        if (skippedNote && pictureOnly) {
            const QString text = QStringLiteral(
                "The video part was skipped by ComfyUI, only pictures came out. Reason: SaveWEBM #47: codec vp9");
            QCOMPARE(rec.messages(), QStringList{text});
            QVERIFY(rec.logs.contains(QStringLiteral("Cat: failed. ") + text)); // the scene's fault: not parked
            // The picture did exist on the server, but it must not be stored as the result of a
            // video scene.
            QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Cat.png"))));
        } else {
            QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 0 failed."));
            const QString local = QStringLiteral("Cat.") + QFileInfo(outputName).suffix();
            QCOMPARE(readFile(dir.filePath(local)), QByteArray("frame"));
        }
    }

    // Writing to /dev/full fails as a full disk does; the free space decides which text the user gets.
    void saveFails_data()
    {
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<bool>("diskFull");
        // 10 MiB would hold the file of 1 MiB ten times and still counts as a full disk, so the
        // runner does not simply compare the free space with the size. The two rows only show that
        // the limit lies somewhere between 10 and 100 MiB.
        QTest::newRow("10 MiB free for 1 MiB") << 10 * kMiB << true;
        QTest::newRow("100 MiB free") << 100 * kMiB << false;
    }

    void saveFails()
    {
        QFETCH(qint64, freeBytes);
        QFETCH(bool, diskFull);
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full here");
        // The real disk may have any amount of free space, so the number that picks the message is
        // fixed here.
        const FreeSpace space(freeBytes);
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        comfy.setNextOutputs({output(QStringLiteral("x_00001_.png"), QByteArray(int(kMiB), 'p'))});
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Cat.png"));
        // The runner writes to the target name plus ".part". Through this link its data ends up in
        // /dev/full, where writing fails for lack of space.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), target + QStringLiteral(".part")));
        ComfyRunner runner;
        Recorder rec(&runner);
        // The second scene shows how far a failure reaches: a full disk pauses the run before Dog
        // is started, while any other save error fails only Cat and Dog is still made.
        runner.start(plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat")), scene(QStringLiteral("Dog"))}));
        QVERIFY(rec.waitEnd());
        QCOMPARE(runner.diskFull, diskFull);
        if (diskFull) {
            QCOMPARE(
                rec.messages(),
                QStringList{QStringLiteral(
                    "The disk is full: free some space, then press Continue. The scenes that are done are kept.")});
            QCOMPARE(rec.summary, QStringLiteral("Paused: the disk is full. Free some space, then press Continue."));
            QCOMPARE(rec.started, QList<int>{0});
        } else {
            QCOMPARE(rec.messages().first(), QStringLiteral("The result could not be saved to %1.").arg(target));
            QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 1 failed."));
        }
        // In both cases the scene leaves no trace: no partial file, no result and no fingerprint
        // that would speak for a finished Cat.
        QVERIFY(partFiles(dir.path()).isEmpty());
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!ComfyRunner::storedFingerprints(dir.path()).contains(QStringLiteral("Cat")));
    }

    // The old result stays until the new one replaces it; a failed replace keeps the new file as ".part".
    void failedReplaceKeepsBoth()
    {
        // Plenty of free space, so that the failed replace is reported as a save error and not as
        // a full disk.
        const FreeSpace space(100 * kMiB);
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        comfy.setNextOutputs({output(QStringLiteral("x_00001_.png"), "new")});
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Cat.png"));
        // Puts a folder with a file in it where the result should go. A file cannot be renamed
        // over it, and because it is not empty it cannot simply be removed either.
        QVERIFY(writeFile(target + QStringLiteral("/inside.txt"), "a folder in the way"));
        RunPlan p = plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat"))});
        // Something with the result's name is already there, so the plan asks explicitly for the
        // scene to be made again.
        p.redoAll = true;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(p);
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.messages(), QStringList{QStringLiteral("The result could not be saved to %1.").arg(target)});
        // Here the download was complete and only the last step failed. The data is therefore kept
        // under the ".part" name, unlike after a failed write in saveFails().
        QCOMPARE(readFile(target + QStringLiteral(".part")), QByteArray("new"));
        QCOMPARE(readFile(target + QStringLiteral("/inside.txt")), QByteArray("a folder in the way"));
        // Without a result in place no fingerprint may be stored, even though the new data is on
        // the disk.
        QVERIFY(ComfyRunner::storedFingerprints(dir.path()).isEmpty());
    }

    void failedDownloadKeepsOldResult_data()
    {
        QTest::addColumn<int>("failAt");   // which "/view" call fails (from 1)
        QTest::addColumn<bool>("dropped"); // connection dropped instead of an error answer
        QTest::newRow("single file, error answer") << 1 << false;
        QTest::newRow("third of three, error answer") << 3 << false;
        QTest::newRow("second of three, connection dropped") << 2 << true;
    }

    // Half a scene is no scene: nothing of this attempt takes a result name, and nothing of it stays.
    void failedDownloadKeepsOldResult()
    {
        QFETCH(int, failAt);
        QFETCH(bool, dropped);
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        QList<OutputFile> made;
        // A failure at call 1 is tested with a single output, the later ones with three. The
        // contents "new 1" to "new 3" differ from the "old" file checked below.
        for (int i = 1; i <= (failAt == 1 ? 1 : 3); ++i)
            made << output(QStringLiteral("x_0000%1_.png").arg(i), QByteArray("new ") + QByteArray::number(i));
        comfy.setNextOutputs(made);
        int calls = 0;
        // The counter is captured by reference and keeps counting over all "/view" calls of the
        // first run, repeated ones included.
        comfy.script("GET", QStringLiteral("/view"), [&calls, failAt, dropped](const FakeComfyUi::Request &) {
            FakeComfyUi::Response r;
            ++calls;
            // A dropped connection stays down: with failAt 2, call 1 succeeds and every later one
            // is dropped, so trying again does not help. An error answer hits just the one call.
            if (calls == failAt || (dropped && calls > failAt)) {
                if (dropped)
                    r.dropConnection = true;
                else
                    r = FakeComfyUi::Response::text(404, "404: Not Found");
            } else {
                // Hands the call back to the fake, which then delivers the file as it would
                // without a script.
                r.normalAnswer = true;
            }
            return r;
        });
        QTemporaryDir dir;
        // A result from an earlier run. It has to survive the failed attempt unchanged.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("Cat.png")), "old"));
        RunPlan p = plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat"))});
        p.redoAll = true;
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(p);
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.finishes.size(), 1);
        QVERIFY(!rec.finishes.first().ok);
        // Exactly the old file: the outputs already downloaded are gone too, under ".part" as well
        // as under result names, and no fingerprint file was written.
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("Cat.png")});
        QCOMPARE(readFile(dir.filePath(QStringLiteral("Cat.png"))), QByteArray("old"));
        if (dropped) {
            QCOMPARE(rec.messages().first(),
                     QStringLiteral("The connection to ComfyUI at %1 was lost while downloading the result.")
                         .arg(comfy.url()));
        } else {
            QVERIFY2(rec.messages().first().startsWith(QStringLiteral("The result could not be downloaded: ")),
                     qPrintable(rec.messages().first()));
        }

        // The next run makes the scene again, and this time it is in place whole.
        comfy.clearScripts();
        comfy.setNextOutputs(made);
        ComfyRunner again;
        Recorder rec2(&again);
        RunPlan next = p;
        // The scene is now asked for by name and time instead of by redoAll. The old file was
        // written moments ago, later than redoSince, and must still not pass for the new result.
        next.redoAll = false;
        next.redoSince = QDateTime::currentDateTime().addSecs(-3600);
        next.redoNames = {QStringLiteral("Cat")};
        again.start(next);
        QVERIFY(rec2.waitEnd());
        QCOMPARE(rec2.summary, QStringLiteral("Finished. 1 done, 0 failed."));
        // Three outputs are stored as "Cat_1" to "Cat_3". If the old "Cat.png" had stayed beside
        // them, this would count 4.
        QCOMPARE(ComfyRunner::resultFiles(dir.path(), QStringLiteral("Cat")).size(), made.size());
        QVERIFY(partFiles(dir.path()).isEmpty());
    }

    // Made again with fewer outputs: the earlier attempt's extra files go, a file of another scene stays.
    void staleOutputsRemoved()
    {
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        comfy.setNextOutputs({output(QStringLiteral("x_00001_.png"), "now")});
        QTemporaryDir dir;
        // One result this time, so the new file is "Cat.png" without a number. Of the files here,
        // only "Cat_1.png" and "Cat_3.mp4" are leftovers of Cat that have to go.
        for (const char *name : {"Cat_1.png", "Cat_2.png", "Cat_3.mp4", "Cat_4.png", "Catalog.png", "Cat.txt"})
            QVERIFY(writeFile(dir.filePath(QLatin1String(name)), "before"));
        QVERIFY(ComfyRunner::storeFingerprint(dir.path(), QStringLiteral("Cat"), QStringLiteral("old")));
        // "Cat_4.png" may as well be the one result of a scene named "Cat_4".
        QVERIFY(ComfyRunner::storeFingerprint(dir.path(), QStringLiteral("Cat_4"), QStringLiteral("other")));
        RunPlan p = plan(comfy.url(), dir.path(), {scene(QStringLiteral("Cat")), scene(QStringLiteral("Cat_2"))});
        p.redoAll = true;
        p.queue = ComfyRunner::makeQueue(p);
        {
            // The lock covers only this block and is released before start(), since the runner
            // works with the same queue. Index 1 is the row of "Cat_2" in the plan.
            QMutexLocker lock(&p.queue->mutex);
            p.queue->sceneState[1] = 1; // "Cat_2" is made elsewhere; its "Cat_2.png" is not Cat's
        }
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(p);
        QVERIFY(rec.waitEnd());
        // One done and not two: the scene marked as made elsewhere is not counted by this runner.
        QCOMPARE(rec.summary, QStringLiteral("Finished. 1 done, 0 failed."));
        // "Cat_2.png" stays because a scene of the plan has that name, "Cat_4.png" because a
        // fingerprint is stored for it. "Catalog.png" lacks the underscore and number, and
        // "Cat.txt" is no picture or video.
        QStringList expected = {QStringLiteral("Cat.png"),   QStringLiteral("Cat_2.png"),
                                QStringLiteral("Cat_4.png"), QStringLiteral("Catalog.png"),
                                QStringLiteral("Cat.txt"),   ResultFiles::fingerprintFileName()};
        expected.sort();
        QCOMPARE(filesIn(dir.path()), expected);
        QCOMPARE(readFile(dir.filePath(QStringLiteral("Cat.png"))), QByteArray("now"));
        // resultFiles() goes by the name pattern alone and still lists the files of "Cat_2" and
        // "Cat_4". Its answer is therefore not enough to decide what may be deleted.
        QCOMPARE(ComfyRunner::resultFiles(dir.path(), QStringLiteral("Cat")),
                 (QStringList{QStringLiteral("Cat.png"), QStringLiteral("Cat_2.png"), QStringLiteral("Cat_4.png")}));
    }

    void noPairingCodeInLogs_data()
    {
        QTest::addColumn<int>("status"); // 0: connection dropped
        QTest::newRow("error answer quoting the address") << 404;
        QTest::newRow("connection lost") << 0;
    }

    // Both kinds of download failure produce a message that quotes the server's address. The
    // address carries the pairing code, which must not show up in anything the user can read or
    // pass on.
    void noPairingCodeInLogs()
    {
        QFETCH(int, status);
        FakeComfyUi comfy;
        comfy.setJobDurationMs(1);
        // Three calls are dropped so that a repeated attempt can fail as well.
        if (status == 0)
            comfy.dropCalls("GET", QStringLiteral("/view"), 3);
        else
            comfy.script("GET", QStringLiteral("/view"), FakeComfyUi::Response::text(status, "nope"));
        QTemporaryDir dir;
        const QString code = QStringLiteral("Pa1rCode9");
        ComfyRunner runner;
        Recorder rec(&runner);
        runner.start(plan(comfy.url(code), dir.path(), {scene(QStringLiteral("Cat"))}));
        QVERIFY(rec.waitEnd());
        QVERIFY(comfy.requestCount("GET", QStringLiteral("/view")) > 0);
        // Makes sure that the code was in use at all. If it never reached the server, its absence
        // from the texts would prove nothing.
        QCOMPARE(comfy.lastRequest("GET", QStringLiteral("/view")).code, code);
        QStringList everything = rec.logs;
        everything << rec.messages() << rec.summary;
        // std::as_const keeps the range-based loop from detaching the shared Qt list and copying
        // it.
        for (const QString &line : std::as_const(everything))
            QVERIFY2(!line.contains(code), qPrintable(line));
        // The address was quoted, only its code is gone.
        QVERIFY2(rec.messages().first().contains(comfy.url()), qPrintable(rec.messages().first()));
    }
};

QV_TEST_GUILESS_MAIN(TestRunnerResults)
#include "tst_RunnerResults.moc"
