/*
 * Feeds a RunTally with events by hand and reads the outcome from the RunProgress it was given.
 * The tally works on that object directly, so its fields can be checked right after a call. A
 * scene enters with started(), gets its PC with onPc() and leaves with released() or take();
 * addFiles() and addTime() add up results and times.
 */
#include "support/TestMain.h"

#include "page/RunTally.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

// The page's bookkeeping of a run as the group's events arrive: the kinds of results, their bytes,
// the times per PC and the latest scenes.
class TestRunTally : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Returns full paths in the test folder and writes the files only when bytes is above 0; with
    // 0 the paths name missing files. The folder serves all rows and keeps what was written, so a
    // name meant to be missing must not be written by another row.
    QStringList filesOf(const QStringList &names, int bytes)
    {
        QStringList out;
        for (const QString &name : names) {
            const QString path = QDir(m_dir.path()).filePath(name);
            if (bytes > 0) {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write(QByteArray(bytes, 'x'));
            }
            out << path;
        }
        return out;
    }

private Q_SLOTS:
    void kindsOfResults_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("bytes"); // per file; 0: the files are missing
        QTest::addColumn<int>("images");
        QTest::addColumn<int>("videos");
        QTest::addColumn<bool>("videoScene");
        QTest::addColumn<int>("scenesWithFiles");
        // One video is enough to make a video scene: the picture still counts under images, but
        // the whole 700 ms go to the videos. Two files of 10 bytes give 20 result bytes.
        QTest::newRow("picture and video") << QStringList{s("a.png"), s("a.mp4")} << 10 << 1 << 1 << true << 1;
        QTest::newRow("GIF in capitals is a video") << QStringList{s("b.GIF")} << 10 << 0 << 1 << true << 1;
        QTest::newRow("m4v is a picture") << QStringList{s("c.m4v")} << 10 << 1 << 0 << false << 1;
        QTest::newRow("each video suffix")
            << QStringList{s("d.webm"), s("d.mov"), s("d.mkv"), s("d.avi")} << 1 << 0 << 4 << true << 1;
        // A scene without files still counts as one image scene with its 700 ms, but not among the
        // scenes with files. The missing picture in the next row is counted by its name and adds
        // no bytes.
        QTest::newRow("no files") << QStringList{} << 0 << 0 << 0 << false << 0;
        QTest::newRow("missing files count no bytes") << QStringList{s("gone.png")} << 0 << 1 << 0 << false << 0;
    }
    void kindsOfResults()
    {
        QFETCH(QStringList, files);
        QFETCH(int, bytes);
        QFETCH(int, images);
        QFETCH(int, videos);
        QFETCH(bool, videoScene);
        QFETCH(int, scenesWithFiles);
        RunProgress p;
        RunTally tally(p);
        tally.begin();
        tally.addFiles(filesOf(files, bytes), 700);
        QCOMPARE(p.imagesMade, images);
        QCOMPARE(p.videosMade, videos);
        QCOMPARE(p.videoScenes, videoScene ? 1 : 0);
        QCOMPARE(p.imageScenes, videoScene ? 0 : 1);
        QCOMPARE(p.videoSceneMs, videoScene ? 700 : 0);
        QCOMPARE(p.imageSceneMs, videoScene ? 0 : 700);
        QCOMPARE(p.scenesWithFiles, scenesWithFiles);
        QCOMPARE(p.resultBytes, qint64(bytes) * files.size());
    }

    void rowsAndTimesPerPc()
    {
        RunProgress p;
        RunTally tally(p);
        tally.begin();
        tally.started(0, s("A"));
        QVERIFY(tally.onPc(0, s("PC 2")));
        QVERIFY(!tally.onPc(5, s("PC 2"))); // a row never started
        // Starting the row again also forgets its PC, so onPc() has to be called again before
        // take().
        tally.started(0, s("A again"));     // replaces the record of the row
        QCOMPARE(p.runningScenes.value(0).name, s("A again"));
        QVERIFY(p.runningScenes.value(0).pc.isEmpty());
        tally.started(1, s("B"));
        tally.released(1);
        QVERIFY(!p.runningScenes.contains(1));

        const RunTally::Taken unknown = tally.take(7);
        QVERIFY(unknown.name.isEmpty() && unknown.pc.isEmpty());
        QCOMPARE(unknown.ms, 0);
        tally.onPc(0, s("PC 2"));
        const RunTally::Taken a = tally.take(0);
        QCOMPARE(a.name, s("A again"));
        QCOMPARE(a.pc, s("PC 2"));
        QVERIFY(p.runningScenes.isEmpty());
        tally.addTime(a.pc, 300);
        tally.addTime(a.pc, 500);
        // A time without a PC counts in the totals only: 300 + 500 + 100 is 900 ms in 3 scenes,
        // while PC 2 has 800 ms in 2.
        tally.addTime(QString(), 100);
        QCOMPARE(p.finishedThisRun, 3);
        QCOMPARE(p.finishedMs, 900);
        QCOMPARE(p.pcTimes.value(s("PC 2")), qMakePair(qint64(800), 2));
        QCOMPARE(p.pcTimes.size(), 1);
    }

    // Newest first, one entry a name, three kept; a scene that failed and then succeeded shows once.
    void latestScenes()
    {
        RunProgress p;
        RunTally tally(p);
        tally.putRecent({s("A"), false, 1, {}, {}});
        tally.putRecent({s("B"), true, 1, {}, {}});
        // The second A replaces the first and moves to the front, giving A, B. C and D go before
        // them, and B drops out at the limit of three.
        tally.putRecent({s("A"), true, 2, {s("/r/A.png")}, {}});
        QCOMPARE(p.recent.size(), 2);
        QCOMPARE(p.recent.first().name, s("A"));
        QVERIFY(p.recent.first().ok);
        tally.putRecent({s("C"), true, 1, {}, {}});
        tally.putRecent({s("D"), true, 1, {}, {}});
        QStringList names;
        for (const RecentScene &r : std::as_const(p.recent))
            names << r.name;
        QCOMPARE(names, (QStringList{s("D"), s("C"), s("A")}));
    }

    void beginAndEnd()
    {
        RunProgress p;
        // Values an earlier run could leave behind, to show which ones begin() clears and which it
        // keeps.
        p.unfinished = p.pausedForDisk = p.resetPending = true;
        p.finishedThisRun = 4;
        p.imagesMade = 9;
        p.resultBytes = 77;
        RunTally tally(p);
        tally.begin();
        QVERIFY(!p.unfinished && !p.pausedForDisk);
        QCOMPARE(p.finishedThisRun, 0);
        // Not a run's figures: only a fresh start or Reset zeroes them.
        QCOMPARE(p.imagesMade, 9);
        QCOMPARE(p.resultBytes, 77);
        tally.started(0, s("A"));
        // Ending removes the row of A, which was never released, and clears the pending reset. The
        // argument true is expected to leave the run marked as unfinished.
        tally.ended(true);
        QVERIFY(p.runningScenes.isEmpty());
        QVERIFY(!p.resetPending);
        QVERIFY(p.unfinished);
    }
};

QV_TEST_GUILESS_MAIN(TestRunTally)
#include "tst_RunTally.moc"
