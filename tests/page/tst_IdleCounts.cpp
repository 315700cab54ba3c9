/*
 * Runs IdleCounts and RecentResults against real files in a temporary folder, with modification
 * times set relative to one fixed moment. The helpers write result files and build scenes and a
 * profile in memory, and the tests hand these straight to the static functions, so no page or
 * store takes part. Most tests are table driven: a _data slot lists the rows and the slot of the
 * same name fetches one row at a time. Each row gets its own folder where files are needed, so
 * rows cannot influence each other.
 */
#include "comfy/ComfyRunner.h"
#include "model/SceneTools.h"
#include "page/IdleCounts.h"
#include "page/RecentResults.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Decodes as UTF-8, which the middle dot in expected texts such as "Done · 01:23" relies on.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// A fixed moment instead of the current time makes every file age exact, so a test can compare a
// file's time for equality.
const QDateTime kBase(QDate(2024, 5, 1), QTime(10, 0));

// A result file `minutes` after kBase.
void writeFile(const QString &folder, const QString &name, int minutes = 0)
{
    // A QVERIFY that fails in here returns from this helper only; the calling test is marked as
    // failed but goes on to its next statement.
    QFile file(QDir(folder).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("result");
    // The text must reach the disk before the time is set. Left in the buffer, it would be written
    // on closing and move the modification time to now.
    QVERIFY(file.flush());
    // Negative minutes are allowed and give a file older than kBase.
    QVERIFY(file.setFileTime(kBase.addSecs(minutes * 60), QFileDevice::FileModificationTime));
}

Scene sceneNamed(const QString &name, bool selected = true)
{
    Scene scene;
    scene.name = name;
    scene.selected = selected;
    // The name is part of the prompt, so two scenes with different names also differ in what they
    // ask for.
    scene.prompts.insert(s("p"), s("a cat called ") + name);
    return scene;
}

Profile profileOf(const QList<Scene> &scenes)
{
    Profile p;
    p.id = s("p1");
    p.scenes = scenes;
    return p;
}

QStringList namesOf(const QList<RecentScene> &scenes)
{
    QStringList names;
    for (const RecentScene &scene : scenes)
        names << scene.name;
    return names;
}

} // namespace

// What the results folder holds while no run goes, as the Done, Failed and Left boxes and the
// image and video counts show it, and the newest results of the latest-scenes strip.
class TestIdleCounts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The "what" column holds keywords that counts() looks up with contains(), so they can be
    // combined: "failed unticked" both remembers B as failed and unticks it. Scenes A and B always
    // exist, which is why the total is 2 unless B is unticked or there is no profile.
    void counts_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("images");
        QTest::addColumn<int>("videos");
        // Two files of one scene make one finished scene, but each file counts by its kind: done
        // 1, images 1, videos 1.
        QTest::newRow("a picture and a video")
            << QStringList{s("A_1.png"), s("A_2.mp4")} << QString() << 1 << 0 << 2 << 1 << 1;
        QTest::newRow("gif in capitals is a video")
            << QStringList{s("A_1.GIF"), s("A_2.png")} << QString() << 1 << 0 << 2 << 1 << 1;
        QTest::newRow("m4v is a picture here") << QStringList{s("A.m4v")} << QString() << 1 << 0 << 2 << 1 << 0;
        // None of these belongs to scene A: "AB" merely starts with its name, "_x" is not a number
        // as in "A_1", and a .txt file is no result.
        QTest::newRow("another scene's files")
            << QStringList{s("AB.png"), s("A_x.png"), s("A.txt")} << QString() << 0 << 0 << 2 << 0 << 0;
        // The redo time lies 60 seconds after the file's time, so the existing picture no longer
        // counts as done. In the next row it lies a day before, and the same picture counts.
        QTest::newRow("older than the redo time") << QStringList{s("A.png")} << s("redo") << 0 << 0 << 2 << 0 << 0;
        QTest::newRow("newer than the redo time") << QStringList{s("A.png")} << s("redo old") << 1 << 0 << 2 << 1 << 0;
        QTest::newRow("changed since its result") << QStringList{s("A.png")} << s("changed") << 0 << 0 << 2 << 0 << 0;
        QTest::newRow("same fingerprint") << QStringList{s("A.png")} << s("same") << 1 << 0 << 2 << 1 << 0;
        // B has a file as well, yet the remembered failure wins: it counts as failed, and its
        // picture is left out of the image count.
        QTest::newRow("remembered as failed")
            << QStringList{s("A.png"), s("B.png")} << s("failed") << 1 << 1 << 2 << 1 << 0;
        // An unticked scene drops out altogether, so B's failure is not counted and the total
        // falls to 1.
        QTest::newRow("failed but not ticked")
            << QStringList{s("A.png"), s("B.png")} << s("failed unticked") << 1 << 0 << 1 << 1 << 0;
        // The reset flag hides A's result although the file is still there, while B's failure
        // stays counted.
        QTest::newRow("after Reset") << QStringList{s("A.png"), s("B.png")} << s("failed reset") << 0 << 1 << 2 << 0
                                     << 0;
        QTest::newRow("no folder") << QStringList{s("A.png")} << s("nofolder") << 0 << 0 << 2 << 0 << 0;
        // The profile is passed in here too; the false flag alone brings the total down to 0.
        QTest::newRow("no profile") << QStringList{s("A.png")} << s("gone") << 0 << 0 << 0 << 0 << 0;
    }
    void counts()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, what);
        QFETCH(int, done);
        QFETCH(int, failed);
        QFETCH(int, total);
        QFETCH(int, images);
        QFETCH(int, videos);
        QTemporaryDir dir;
        for (const QString &file : std::as_const(files))
            writeFile(dir.path(), file);
        Scene a = sceneNamed(s("A"));
        Scene b = sceneNamed(s("B"), !what.contains(QLatin1String("unticked")));
        // "same" stores the fingerprint of the scene as it is now. "changed" stores one taken from
        // a copy with another prompt, as if the prompt had been edited after the result was made.
        if (what.contains(QLatin1String("changed")) || what.contains(QLatin1String("same"))) {
            Scene stored = a;
            if (what.contains(QLatin1String("changed")))
                stored.prompts.insert(s("p"), s("what it said when it was made"));
            QVERIFY(ComfyRunner::storeFingerprint(dir.path(), a.name, SceneTools::fingerprint(stored)));
        }
        QSet<QString> failedNames;
        if (what.contains(QLatin1String("failed")))
            failedNames << s("B");
        // Left invalid for rows without "redo", which means no redo limit.
        QDateTime redoSince;
        if (what.contains(QLatin1String("redo")))
            redoSince = what.contains(QLatin1String("old")) ? kBase.addDays(-1) : kBase.addSecs(60);
        const QString folder = what.contains(QLatin1String("nofolder")) ? QString() : dir.path();
        const IdleCounts c = IdleCounts::count(profileOf({a, b}), !what.contains(QLatin1String("gone")), folder,
                                               failedNames, redoSince, what.contains(QLatin1String("reset")), true);
        QCOMPARE(c.done, done);
        QCOMPARE(c.failed, failed);
        QCOMPARE(c.total, total);
        QCOMPARE(c.imagesMade, images);
        QCOMPARE(c.videosMade, videos);
        // The strip shows at most three scenes; with two scenes here it must match the done count
        // exactly. The cast gives QCOMPARE the same type on both sides.
        QCOMPARE(c.recent.size(), qsizetype(done));
    }

    // The newest file times of scenes 1 to 5 are 30, 60, 50, 10 and 40 minutes after kBase. The
    // three latest are therefore 60, 50 and 40, which gives scenes 2, 3 and 5 in that order, while
    // all five still count as done.
    void newestThreeOfFive()
    {
        QTemporaryDir dir;
        QList<Scene> scenes;
        const QList<int> minutes{30, 5, 50, 10, 40};
        for (int i = 0; i < minutes.size(); ++i) {
            scenes << sceneNamed(s("Scene %1").arg(i + 1));
            writeFile(dir.path(), s("Scene %1_1.png").arg(i + 1), minutes.at(i));
            // The newest file of a scene decides.
            writeFile(dir.path(), s("Scene %1_2.png").arg(i + 1), i == 1 ? 60 : 0);
        }
        const IdleCounts c = IdleCounts::count(profileOf(scenes), true, dir.path(), {}, {}, false, true);
        QCOMPARE(c.done, 5);
        QCOMPARE(namesOf(c.recent), (QStringList{s("Scene 2"), s("Scene 3"), s("Scene 5")}));
        // Scene 2's second file is 60 minutes after kBase, so 3600 seconds; its first file, at 5
        // minutes, would not have put it in the strip.
        QCOMPARE(c.recent.first().when, kBase.addSecs(3600));
        QVERIFY(c.recent.first().ok);
        // A result found on disk has no known duration, which is expressed as 0.
        QCOMPARE(c.recent.first().ms, qint64(0));
        // The entry lists both files of the scene, not just the one that decided its place.
        QCOMPARE(c.recent.first().files, (QStringList{QDir(dir.path()).filePath(s("Scene 2_1.png")),
                                                      QDir(dir.path()).filePath(s("Scene 2_2.png"))}));

        // Without `collect` the strip is left alone.
        QVERIFY(IdleCounts::count(profileOf(scenes), true, dir.path(), {}, {}, false, false).recent.isEmpty());
    }

    // A scene's files come from the folder, never from a text that joins them: a name may hold ", ".
    void sceneNameWithACommaKeepsItsFiles()
    {
        QTemporaryDir dir;
        writeFile(dir.path(), s("Cats, dogs_1.png"), 1);
        writeFile(dir.path(), s("Cats, dogs_2.mp4"), 2);
        // This belongs to a scene called "Cats". It would be picked up wrongly if the name were
        // cut at the comma.
        writeFile(dir.path(), s("Cats.png"), 0);
        const Scene scene = sceneNamed(s("Cats, dogs"));
        const QStringList files = IdleCounts::absoluteResultFiles(dir.path(), scene.name);
        QCOMPARE(files, (QStringList{QDir(dir.path()).filePath(s("Cats, dogs_1.png")),
                                     QDir(dir.path()).filePath(s("Cats, dogs_2.mp4"))}));
        const IdleCounts c = IdleCounts::count(profileOf({scene}), true, dir.path(), {}, {}, false, true);
        QCOMPARE(c.done, 1);
        QCOMPARE(c.imagesMade, 1);
        QCOMPARE(c.videosMade, 1);
        QCOMPARE(c.recent.size(), 1);
        QCOMPARE(c.recent.first().name, scene.name);
        QCOMPARE(c.recent.first().files, files);
        QCOMPARE(RecentResults::viewable(files, true), files);
    }

    // A scene counts as changed only when a stored fingerprint differs and a result exists.
    // Without a result there is nothing outdated, so the last row expects false despite the
    // mismatch.
    void sceneChanged_data()
    {
        QTest::addColumn<QString>("stored"); // "same", "other" or empty
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("changed");
        QTest::newRow("no stored fingerprint") << QString() << true << false;
        QTest::newRow("same fingerprint") << s("same") << true << false;
        QTest::newRow("other fingerprint, result there") << s("other") << true << true;
        QTest::newRow("other fingerprint, no result") << s("other") << false << false;
    }
    void sceneChanged()
    {
        QFETCH(QString, stored);
        QFETCH(bool, result);
        QFETCH(bool, changed);
        QTemporaryDir dir;
        // A colon cannot stand in a Windows file name, so both the file and the fingerprint key
        // are formed with fileBase() rather than the plain scene name.
        const Scene scene = sceneNamed(s("Cats: the sequel"));
        if (result)
            writeFile(dir.path(), ComfyRunner::fileBase(scene.name) + s(".png"), -100000);
        QHash<QString, QString> fingerprints;
        // An empty "stored" leaves the hash empty, which is the case of a result nobody recorded a
        // fingerprint for.
        if (!stored.isEmpty())
            fingerprints.insert(ComfyRunner::fileBase(scene.name),
                                stored == QLatin1String("same") ? SceneTools::fingerprint(scene) : s("0123"));
        QCOMPARE(IdleCounts::sceneChanged(scene, dir.path(), fingerprints), changed);
    }

    // Only the last suffix of the file name decides, in any letter case. "clip.mp4.png" is a
    // picture, "dir.mp4/a" has no suffix of its own, and "mp4" without a dot is no video either.
    void videoFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("video");
        for (const char *name : {"a.mp4", "a.WEBM", "a.mov", "a.mkv", "clip.GIF", "a.avi", "dir.png/a.mp4"})
            QTest::newRow(name) << s(name) << true;
        for (const char *name : {"a.m4v", "clip.mp4.png", "a.png", "mp4", "a.", "dir.mp4/a"})
            QTest::newRow(name) << s(name) << false;
    }
    void videoFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, video);
        QCOMPARE(IdleCounts::isVideoFile(path), video);
    }

    // 83000 ms are 83 seconds, shown as 01:23. A duration of 0 falls back to the file's date, and
    // without a valid date only "Done" is left. A failed scene shows no time even when it has one.
    void tileStatus_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("text");
        QTest::newRow("made in this run") << true << qint64(83000) << QDateTime() << s("Done · 01:23");
        QTest::newRow("found on disk") << true << qint64(0) << QDateTime(QDate(2024, 12, 31), QTime(23, 59))
                                       << s("Done · 31.12. 23:59");
        QTest::newRow("neither") << true << qint64(0) << QDateTime() << s("Done");
        QTest::newRow("failed") << false << qint64(83000) << QDateTime() << s("Failed");
    }
    void tileStatus()
    {
        QFETCH(bool, ok);
        QFETCH(qint64, ms);
        QFETCH(QDateTime, when);
        QFETCH(QString, text);
        RecentScene scene;
        scene.ok = ok;
        scene.ms = ms;
        scene.when = when;
        QCOMPARE(RecentResults::statusText(scene), text);
    }

    void whatATileOpens()
    {
        QTemporaryDir dir;
        writeFile(dir.path(), s("a.png"));
        writeFile(dir.path(), s("b.mp4"));
        const QString a = QDir(dir.path()).filePath(s("a.png"));
        const QString b = QDir(dir.path()).filePath(s("b.mp4"));
        const QString gone = QDir(dir.path()).filePath(s("gone.png"));
        // The given order is kept and missing files are dropped. With false as the second argument
        // videos are dropped too, leaving only the picture.
        QCOMPARE(RecentResults::viewable({b, gone, a}, true), (QStringList{b, a}));
        QCOMPARE(RecentResults::viewable({b, gone, a}, false), QStringList{a});
        QVERIFY(RecentResults::viewable({gone}, true).isEmpty());

        RecentScene scene;
        scene.ok = true;
        // A tile opens only when its scene succeeded and has files: here the files are missing,
        // and further down the success is taken away instead.
        QVERIFY(!RecentResults::opens(scene));
        scene.files = QStringList{a};
        QVERIFY(RecentResults::opens(scene));
        scene.ok = false;
        QVERIFY(!RecentResults::opens(scene));
    }

    // Entries without a valid time go after all dated ones and keep their order among themselves,
    // so "invalid" stays ahead of "also invalid".
    void newestFirst()
    {
        QList<RecentScene> scenes(4);
        scenes[0].name = s("invalid");
        scenes[1].name = s("old");
        scenes[1].when = kBase;
        scenes[2].name = s("new");
        scenes[2].when = kBase.addDays(1);
        scenes[3].name = s("also invalid");
        QCOMPARE(namesOf(RecentResults::newestFirst(scenes)),
                 (QStringList{s("new"), s("old"), s("invalid"), s("also invalid")}));
    }
};

QV_TEST_GUILESS_MAIN(TestIdleCounts)
#include "tst_IdleCounts.moc"
