/*
 * Checks how a Profile is turned into JSON and back, in the form of the profiles file and in the
 * smaller export form, and how ProfileExport writes and reads export files. Most tests start from
 * one richly filled profile or from a line of JSON, and compare field by field. Reading the stored
 * form is lenient: a value of the wrong type takes its default. Importing is strict about the
 * marker and the name, and a refused import leaves the target profile as it was.
 */
#include "support/TestMain.h"

#include "model/Profile.h"
#include "model/ProfileExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {
// Text that is not valid JSON, or not an object at the top level, gives an empty object instead of
// an error, so a typo in a test's JSON shows up only as missing keys.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QStringList sortedKeys(const QJsonObject &o)
{
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

// Field by field, so a failure names the field.
void compareProfiles(const Profile &a, const Profile &b)
{
    // A failing QCOMPARE leaves only this helper; the test is marked as failed, but its caller
    // carries on. A field added to Profile must be added here as well, or no test will notice that
    // it gets lost.
    QCOMPARE(a.id, b.id);
    QCOMPARE(a.name, b.name);
    QCOMPARE(a.projectName, b.projectName);
    QCOMPARE(a.outputFolder, b.outputFolder);
    QCOMPARE(a.resultsFolder, b.resultsFolder);
    QCOMPARE(a.workflowFile, b.workflowFile);
    QCOMPARE(a.comfyWorkflow, b.comfyWorkflow);
    QCOMPARE(a.workflowGraph, b.workflowGraph);
    QCOMPARE(a.nodeInfo, b.nodeInfo);
    QCOMPARE(a.promptOverride, b.promptOverride);
    // Has to come before the loop, which runs to the size of a and reads b at the same positions.
    QCOMPARE(a.scenes.size(), b.scenes.size());
    for (int i = 0; i < a.scenes.size(); ++i) {
        QCOMPARE(a.scenes.at(i).id, b.scenes.at(i).id);
        QCOMPARE(a.scenes.at(i).name, b.scenes.at(i).name);
        QCOMPARE(a.scenes.at(i).image, b.scenes.at(i).image);
        QCOMPARE(a.scenes.at(i).more, b.scenes.at(i).more);
        QCOMPARE(a.scenes.at(i).prompts, b.scenes.at(i).prompts);
        QCOMPARE(a.scenes.at(i).selected, b.scenes.at(i).selected);
    }
    QCOMPARE(a.allowHelp, b.allowHelp);
    QCOMPARE(a.redoMode, b.redoMode);
    QCOMPARE(a.redoOnly, b.redoOnly);
    QCOMPARE(a.sickAfter, b.sickAfter);
    QCOMPARE(a.pcMinutes, b.pcMinutes);
    QCOMPARE(a.timeoutTakesOut, b.timeoutTakesOut);
    QCOMPARE(a.slowAction, b.slowAction);
    QCOMPARE(a.slowMinutes, b.slowMinutes);
    QCOMPARE(a.ramAction, b.ramAction);
    QCOMPARE(a.runAuto, b.runAuto);
    QCOMPARE(a.connections, b.connections);
}

// A profile with every compared field filled in, so that a field dropped on the way shows up.
// allowHelp, sickAfter, timeoutTakesOut and runAuto are set away from their defaults, because a
// lost value would otherwise be hidden by the default on reading.
Profile fullProfile()
{
    Profile p;
    // New on every call, so two profiles made here differ in their id and can be compared only
    // after the ids are made equal.
    p.id = Profile::newId();
    p.name = QStringLiteral("Forest");
    p.projectName = QStringLiteral("Forest project");
    p.outputFolder = QStringLiteral("/out");
    p.resultsFolder = QStringLiteral("/out/run 2");
    p.workflowFile = QStringLiteral("/wf/api.json");
    p.comfyWorkflow = QStringLiteral("video/wan.json");
    p.workflowGraph = parse(R"({"3":{"class_type":"KSampler","inputs":{"seed":1}}})");
    p.nodeInfo = parse(R"({"KSampler":{"output":["LATENT"]}})");
    p.promptOverride = parse(R"({"image":{"positive":[{"node":"6","input":"text"}],"negative":[]}})");
    Scene s;
    s.id = QStringLiteral("s1");
    s.name = QStringLiteral("Dawn");
    s.image = QStringLiteral("/pics/a.png");
    // The empty first entry holds a position: if it were dropped, b.png would move from the second
    // place to the first.
    s.more = QStringList{QString(), QStringLiteral("/pics/b.png")};
    s.prompts.insert(QStringLiteral("image.positive.0"), QStringLiteral("trees"));
    // A prompt for a slot that promptOverride does not mention; it must be carried along and not
    // cleaned away.
    s.prompts.insert(QStringLiteral("gone.slot"), QStringLiteral("kept"));
    s.selected = false;
    // The second scene has nothing set and still has to come back as a scene of its own.
    p.scenes = {s, Scene()};
    p.allowHelp = true;
    p.redoMode = 2;
    p.redoOnly = QStringLiteral("failed");
    p.sickAfter = 5;
    p.pcMinutes.insert(QStringLiteral("main"), 30);
    p.pcMinutes.insert(QStringLiteral("c1"), 12);
    p.timeoutTakesOut = false;
    p.slowAction = 0;
    p.slowMinutes = 45;
    p.ramAction = 2;
    p.runAuto = false;
    p.connections = QStringList{QStringLiteral("main"), QStringLiteral("c1")};
    return p;
}
} // namespace

class TestProfile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void minimalProfileWritesOnlyItsKeys()
    {
        Profile p;
        p.id = QStringLiteral("id1");
        p.name = QStringLiteral("n");
        p.projectName = QStringLiteral("pn");
        const QJsonObject o = p.toJson();
        // Fields at their defaults are left out, except for these keys: both paths are written
        // even when empty, and runAuto is written although true is its default.
        QCOMPARE(sortedKeys(o), (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("outputFolder"),
                                             QStringLiteral("projectName"), QStringLiteral("runAuto"),
                                             QStringLiteral("workflowFile")}));
        QCOMPARE(o.value(QLatin1String("outputFolder")), QJsonValue(QString()));
        QCOMPARE(o.value(QLatin1String("workflowFile")), QJsonValue(QString()));
        QCOMPARE(o.value(QLatin1String("runAuto")), QJsonValue(true));

        const Profile back = Profile::fromJson(o);
        QCOMPARE(back.allowHelp, false);
        QCOMPARE(back.timeoutTakesOut, true);
        compareProfiles(back, p);
    }

    void fullProfileRoundTrips()
    {
        const Profile p = fullProfile();
        compareProfiles(Profile::fromJson(p.toJson()), p);
        // Through the bytes of the file as well.
        const QByteArray bytes = QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact);
        compareProfiles(Profile::fromJson(QJsonDocument::fromJson(bytes).object()), p);
    }

    void runOptionsAreWrittenBack()
    {
        // Options nothing interprets still survive a read and a write unchanged.
        const QJsonObject in = parse(R"({"id":"x","redoMode":0,"redoOnly":"a,b","sickAfter":9,"pcMinutes":{"c2":4},
            "timeoutTakesOut":false,"slowAction":3,"slowMinutes":7,"ramAction":0,"runAuto":false,"allowHelp":true})");
        const QJsonObject out = Profile::fromJson(in).toJson();
        // Walks the keys that were read, so keys that toJson adds by itself, such as the name, do
        // not matter here.
        for (auto it = in.constBegin(); it != in.constEnd(); ++it)
            QCOMPARE(out.value(it.key()), it.value());
    }

    void runAuto_data()
    {
        // Without a stored runAuto the answer follows from which other keys are present: any of
        // redoMode, redoOnly, sickAfter, pcMinutes or timeoutTakesOut turns it off, whatever its
        // value. Thus {"pcMinutes":{}} gives false although it holds nothing, while slowAction and
        // ramAction leave it at true.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("expected");
        QTest::newRow("nothing") << QByteArray("{}") << true;
        QTest::newRow("sickAfter at its default counts") << QByteArray(R"({"sickAfter":3})") << false;
        QTest::newRow("redoMode") << QByteArray(R"({"redoMode":1})") << false;
        QTest::newRow("pcMinutes") << QByteArray(R"({"pcMinutes":{}})") << false;
        QTest::newRow("timeoutTakesOut") << QByteArray(R"({"timeoutTakesOut":true})") << false;
        QTest::newRow("redoOnly") << QByteArray(R"({"redoOnly":""})") << false;
        QTest::newRow("other run options do not count") << QByteArray(R"({"slowAction":2,"ramAction":2})") << true;
        QTest::newRow("stored false") << QByteArray(R"({"runAuto":false})") << false;
        QTest::newRow("stored true wins") << QByteArray(R"({"runAuto":true,"redoMode":2})") << true;
        // The key is there, though of the wrong type, so the other keys are not consulted:
        // sickAfter alone would have given false, but the result is the default, true.
        QTest::newRow("string reads as default") << QByteArray(R"({"runAuto":"false","sickAfter":4})") << true;
    }
    void runAuto()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, expected);
        QCOMPARE(Profile::fromJson(QJsonDocument::fromJson(json).object()).runAuto, expected);
    }

    void mistypedKeysTakeDefaults_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Numbers are not rounded and text is not converted: 2.5, "4" and true all count as no
        // value for a whole number.
        QTest::newRow("fraction and strings") << QByteArray(R"({"redoMode":2.5,"sickAfter":"4","slowMinutes":true})");
        // Both lie outside the 32-bit range of -2147483648 to 2147483647; they are not cut to the
        // nearest limit but replaced by the default.
        QTest::newRow("out of range") << QByteArray(R"({"redoMode":3000000000,"ramAction":-3000000000})");
        QTest::newRow("null and arrays") << QByteArray(R"({"slowAction":null,"name":[],"workflowGraph":[1],
            "nodeInfo":"x","promptOverride":7,"scenes":{},"connections":"main","pcMinutes":[1]})");
        // The numbers 1 and 0 are not taken for true and false. Both are the opposite of the
        // field's default, so a conversion would be noticed.
        QTest::newRow("bools as numbers") << QByteArray(R"({"allowHelp":1,"timeoutTakesOut":0})");
        QTest::newRow("texts as numbers") << QByteArray(R"({"id":5,"projectName":1,"outputFolder":false,
            "resultsFolder":{},"workflowFile":2,"comfyWorkflow":3,"redoOnly":4})");
    }
    void mistypedKeysTakeDefaults()
    {
        QFETCH(QByteArray, json);
        Profile expected;
        Profile read = Profile::fromJson(QJsonDocument::fromJson(json).object());
        read.runAuto = expected.runAuto; // depends on key presence, covered above
        compareProfiles(read, expected);
    }

    void pcMinutesKeepOnlyPositiveValues()
    {
        // Only "main" survives: 0 and -5 are not positive, "7" is text and 2.5 is not whole. Each
        // entry is judged by itself, so the bad ones do not take the good one with them.
        const Profile p = Profile::fromJson(parse(R"({"pcMinutes":{"main":30,"c1":0,"c2":-5,"c3":"7","c4":2.5}})"));
        QCOMPARE(p.pcMinutes, (QMap<QString, qint32>{{QStringLiteral("main"), 30}}));
        QCOMPARE(p.toJson().value(QLatin1String("pcMinutes")).toObject(), parse(R"({"main":30})"));

        // Values set in memory never went through the check on reading, so writing filters them
        // again. With nothing left the key is omitted, not written as an empty object.
        Profile zeros;
        zeros.pcMinutes.insert(QStringLiteral("a"), 0);
        zeros.pcMinutes.insert(QStringLiteral("b"), -1);
        QVERIFY(!zeros.toJson().contains(QLatin1String("pcMinutes")));
    }

    void listsKeepEveryPosition()
    {
        // An entry of the wrong type becomes an empty one instead of being removed, so whatever
        // follows keeps its index: scene "c" stays at 2 and does not move to 1.
        const Profile p = Profile::fromJson(parse(R"({"connections":["main",4],"scenes":[{"name":"a"},3,{"name":"c"}]})"));
        QCOMPARE(p.connections, (QStringList{QStringLiteral("main"), QString()}));
        QCOMPARE(p.scenes.size(), 3);
        QCOMPARE(p.scenes.at(0).name, QStringLiteral("a"));
        QCOMPARE(p.scenes.at(1).name, QString());
        QCOMPARE(p.scenes.at(2).name, QStringLiteral("c"));
    }

    void exportWritesItsKeysOnly()
    {
        Profile p = fullProfile();
        QJsonObject o = p.toExportJson();
        // Of the filled profile, the folders, the workflow file, the run options, the connections
        // and the id stay behind, as they belong to the place where the profile is used.
        QCOMPARE(sortedKeys(o),
                 (QStringList{QStringLiteral("comfyWorkflow"), QStringLiteral("name"), QStringLiteral("nodeInfo"),
                              QStringLiteral("projectName"), QStringLiteral("promptOverride"),
                              QStringLiteral("quorvantelProfile"), QStringLiteral("scenes"),
                              QStringLiteral("workflowGraph")}));
        QCOMPARE(o.value(QLatin1String("quorvantelProfile")), QJsonValue(1));

        p.scenes.clear();
        p.comfyWorkflow.clear();
        p.workflowGraph = QJsonObject();
        p.nodeInfo = QJsonObject();
        p.promptOverride = QJsonObject();
        o = p.toExportJson();
        // Empty parts are left out, but scenes is written even as an empty array, and the marker
        // and both names are there as well.
        QCOMPARE(sortedKeys(o), (QStringList{QStringLiteral("name"), QStringLiteral("projectName"),
                                             QStringLiteral("quorvantelProfile"), QStringLiteral("scenes")}));
        QCOMPARE(o.value(QLatin1String("scenes")), QJsonValue(QJsonArray()));
    }

    void importMarkersAndNames_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        // A file is accepted when either marker is the number 1 and the name is more than white
        // space. Each refused row breaks one of these two conditions.
        QTest::newRow("marker") << QByteArray(R"({"quorvantelProfile":1,"name":"A"})") << true;
        // JSON has one kind of number, so 1.0 is the same marker as 1.
        QTest::newRow("marker as whole double") << QByteArray(R"({"quorvantelProfile":1.0,"name":"A"})") << true;
        QTest::newRow("older marker") << QByteArray(R"({"pellwickProfile":1,"name":"A"})") << true;
        // The two markers are tried independently: a wrong value in the newer one does not rule
        // out the older one.
        QTest::newRow("wrong marker, older one right") << QByteArray(R"({"quorvantelProfile":2,"pellwickProfile":1,"name":"A"})") << true;
        QTest::newRow("marker as string") << QByteArray(R"({"quorvantelProfile":"1","name":"A"})") << false;
        QTest::newRow("marker 2") << QByteArray(R"({"quorvantelProfile":2,"name":"A"})") << false;
        QTest::newRow("no marker") << QByteArray(R"({"name":"A"})") << false;
        // In the raw string the backslashes reach the JSON parser, which turns them into a real
        // tab and line break.
        QTest::newRow("blank name") << QByteArray(R"({"quorvantelProfile":1,"name":" \t\n "})") << false;
        QTest::newRow("no name") << QByteArray(R"({"quorvantelProfile":1})") << false;
        QTest::newRow("name not a string") << QByteArray(R"({"quorvantelProfile":1,"name":5})") << false;
    }
    void importMarkersAndNames()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        // Starts out filled for both outcomes: a refused import must leave all of it alone, and an
        // accepted one must replace it, so that the two old scenes are gone even though the JSON
        // names none.
        Profile out = fullProfile();
        const Profile before = out;
        QCOMPARE(Profile::fromExportJson(QJsonDocument::fromJson(json).object(), out), ok);
        if (!ok) {
            compareProfiles(out, before);
            return;
        }
        QCOMPARE(out.name, QStringLiteral("A"));
        QVERIFY(out.scenes.isEmpty());
        QVERIFY(out.id != before.id);
    }

    void importTakesOnlyExportFields()
    {
        QJsonObject o = fullProfile().toExportJson();
        // Keys of the profiles file that an export must not carry over.
        o.insert(QLatin1String("id"), QStringLiteral("fixed-id"));
        o.insert(QLatin1String("outputFolder"), QStringLiteral("/elsewhere"));
        o.insert(QLatin1String("allowHelp"), true);
        o.insert(QLatin1String("sickAfter"), 8);
        o.insert(QLatin1String("connections"), QJsonArray{QStringLiteral("c1")});
        // The spaces must survive: trimming serves only to decide whether a name is blank, and the
        // name itself is stored as it was given.
        o.insert(QLatin1String("name"), QStringLiteral(" Forest "));

        Profile a;
        Profile b;
        // Imported twice from the same object, because only a second import can show that the
        // profile's id is made anew each time. Scene ids, in contrast, are taken over and are
        // equal in both.
        QVERIFY(Profile::fromExportJson(o, a));
        QVERIFY(Profile::fromExportJson(o, b));
        QCOMPARE(a.name, QStringLiteral(" Forest "));
        QCOMPARE(a.id.size(), 36);
        QVERIFY(a.id != b.id);
        QVERIFY(a.id != QStringLiteral("fixed-id"));
        QCOMPARE(a.scenes.size(), 2);
        QCOMPARE(a.scenes.at(0).id, b.scenes.at(0).id);
        QCOMPARE(a.scenes.at(0).id, QStringLiteral("s1"));

        // Built from the filled profile by resetting whatever an export does not carry. The keys
        // slipped in above have to lose against these values: sickAfter, for example, must be the
        // default and neither the 8 from the JSON nor the 5 of the original.
        Profile expected = fullProfile();
        expected.id = a.id;
        expected.name = a.name;
        expected.outputFolder.clear();
        expected.resultsFolder.clear();
        expected.workflowFile.clear();
        const Profile defaults;
        expected.allowHelp = defaults.allowHelp;
        expected.redoMode = defaults.redoMode;
        expected.redoOnly = defaults.redoOnly;
        expected.sickAfter = defaults.sickAfter;
        expected.pcMinutes = defaults.pcMinutes;
        expected.timeoutTakesOut = defaults.timeoutTakesOut;
        expected.slowAction = defaults.slowAction;
        expected.slowMinutes = defaults.slowMinutes;
        expected.ramAction = defaults.ramAction;
        expected.runAuto = defaults.runAuto;
        expected.connections = defaults.connections;
        compareProfiles(a, expected);
    }

    void exportFileRoundTrips()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("forest.json"));
        const Profile p = fullProfile();
        QString error;
        QVERIFY2(ProfileExport::write(p, path, &error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Keys of the outermost object are indented by four spaces in Qt's indented form; the
        // compact form has no line breaks at all.
        QVERIFY(bytes.contains("\n    \"name\"")); // indented for people to read
        // Hidden files are listed too, so a temporary file left behind by the write would be
        // found.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("forest.json")});

        Profile in;
        QVERIFY2(ProfileExport::read(path, in, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        // Compares the export forms and not the profiles, which differ by design in their id and
        // in the fields that are not exported.
        QCOMPARE(in.toExportJson(), p.toExportJson());
    }

    void exportFileFailures_data()
    {
        QTest::addColumn<QString>("kind");
        // Each kind names a state of the file that the test below sets up: absent, a cut-off
        // object, valid JSON of the wrong shape, an object without the marker, too large, or not a
        // file at all.
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("not JSON") << QStringLiteral("garbage");
        QTest::newRow("JSON array") << QStringLiteral("array");
        QTest::newRow("no marker") << QStringLiteral("nomarker");
        // One byte more than 256 MiB, that is 268435457 bytes.
        QTest::newRow("over the size bound") << QStringLiteral("huge");
        QTest::newRow("a folder") << QStringLiteral("folder");
    }
    void exportFileFailures()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.json"));
        QFile file(path);
        if (kind == QLatin1String("folder")) {
            // The folder takes the very path that is read later, so the path exists but cannot be
            // read as a file.
            QVERIFY(QDir().mkpath(path));
        } else if (kind != QLatin1String("missing")) {
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("garbage"))
                file.write("{\"quorvantelProfile\":1,\"name\":\"A\"");
            else if (kind == QLatin1String("array"))
                file.write("[{\"quorvantelProfile\":1,\"name\":\"A\"}]");
            else if (kind == QLatin1String("nomarker"))
                file.write("{\"name\":\"A\"}");
            else // sparse, so it costs no disk space
                QVERIFY(file.resize(qint64(256) * 1024 * 1024 + 1));
            // Flushes what was written, so that the read below, which opens the path anew, sees
            // the whole content.
            file.close();
        }
        Profile out = fullProfile();
        const Profile before = out;
        QString error;
        QVERIFY(!ProfileExport::read(path, out, &error));
        QVERIFY(!error.isEmpty());
        // The message has to name the file in the platform's own notation, so that a user can tell
        // which one failed.
        QVERIFY(error.contains(QDir::toNativeSeparators(path)));
        compareProfiles(out, before);
    }

    void failedExportKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("taken"));
        // The target is a folder with something in it, which a file cannot replace, so the write
        // has to fail at the latest when the finished file is put in place.
        QVERIFY(QDir().mkpath(path + QLatin1String("/inside")));
        QString error;
        QVERIFY(!ProfileExport::write(fullProfile(), path, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(path + QLatin1String("/inside")).isDir());
        // Nothing but the old folder may remain: a failed write has to clear away its own
        // temporary file, hidden or not.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("taken")});
    }
};

QV_TEST_GUILESS_MAIN(TestProfile)
#include "tst_Profile.moc"
