/*
 * Checks the texts and numbers that ProgressFormat makes from a RunProgress and a RunView, mostly
 * as table tests: a _data function fills the rows, and QtTest runs the function of the same name
 * once per row. A case builds its progress by hand, with running scenes and PC times read from
 * short text entries, and compares the result with wording written out in full. Where elapsed time
 * counts, a StoppedClock comes before the running scenes, so that their start and the later
 * reading agree to the millisecond. Times of day are reckoned from a fixed noon passed in as the
 * present.
 */
#include "page/ProgressCases.h"
#include "page/ProgressFormat.h"
#include "support/TestMain.h"

#include <QDateTime>

namespace {

// Expected texts hold signs outside ASCII, such as the middle dot in "All scenes · 30% finished".
// Read as Latin-1 that dot would become two characters and the comparison would fail.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The state comes as an int because the tables keep it in an int column; it is cast back here. One
// worker is the default for the cases where the number of PCs plays no part.
RunView viewIn(int state, int workers = 1)
{
    RunView run;
    run.state = ComfyRunner::State(state);
    run.workerCount = workers;
    return run;
}

// "A=90000" entries: a scene running for that long on PC A ("=90000": on no named PC yet).
void addRunning(RunProgress &p, const QStringList &entries)
{
    // The keys of runningScenes are numbered from 0 in the order of the entries. A second call on
    // the same progress would start at 0 again and replace the scenes of the first.
    int row = 0;
    for (const QString &entry : entries) {
        // split keeps empty parts, so "=10000" gives an empty PC name and 10000. An entry without
        // "=" would have no second part, and at(1) would be out of range.
        const QStringList parts = entry.split(QLatin1Char('='));
        p.runningScenes.insert(row, runningFor(s("Scene %1").arg(row + 1), parts.at(0), parts.at(1).toLongLong()));
        ++row;
    }
}

// "A=100000/1" entries: PC A made one scene in 100 s.
void addPcTimes(RunProgress &p, const QStringList &entries)
{
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(QLatin1Char('='));
        const QStringList time = parts.at(1).split(QLatin1Char('/'));
        // Total time and number of scenes stay apart, so "A=200000/2" stands for 100000 ms per
        // scene. A later call with another PC adds to the times already there, which the test with
        // the late PC time relies on.
        p.pcTimes.insert(parts.at(0), {time.at(0).toLongLong(), time.at(1).toInt()});
    }
}

// Stands in for the present in the estimate tests, so that "In 5 min" has to come with "Around
// 12:05" whatever the real time is.
const QDateTime kNoon(QDate(2024, 3, 1), QTime(12, 0));

} // namespace

// The numbers of the Progress card as texts: times, the estimate and the time left behind it,
// the counts, the current scene, the statistics and the hint.
class TestProgressFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Parts of a second are cut off, not rounded up: 3599999 ms is still 59:59. The hours appear
    // from 3600000 ms on and are not wrapped into days, so 25 hours stay 25. A negative time reads
    // as zero.
    void formatTime_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << qint64(-5000) << s("00:00");
        QTest::newRow("zero") << qint64(0) << s("00:00");
        QTest::newRow("999 ms") << qint64(999) << s("00:00");
        QTest::newRow("one second") << qint64(1000) << s("00:01");
        QTest::newRow("61 seconds") << qint64(61000) << s("01:01");
        QTest::newRow("last short form") << qint64(3599999) << s("59:59");
        QTest::newRow("one hour") << qint64(3600000) << s("1:00:00");
        QTest::newRow("25 h 1 min 1 s") << qint64(((25 * 60 + 1) * 60 + 1) * 1000) << s("25:01:01");
    }
    void formatTime()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(ProgressFormat::formatTime(ms), text);
    }

    // Minutes are rounded to the nearest one, with 1 as the least: 89999 ms is 1 min, 90000 ms is
    // 2 min. Rounding comes before the split into hours; otherwise 3570000 ms, 59.5 minutes, would
    // read "In 60 min" and not "In 1 h 0 min".
    void inText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("a moment") << qint64(1) << s("In 1 min");
        QTest::newRow("89999 ms") << qint64(89999) << s("In 1 min");
        QTest::newRow("90000 ms") << qint64(90000) << s("In 2 min");
        QTest::newRow("five minutes") << qint64(300000) << s("In 5 min");
        QTest::newRow("3569999 ms") << qint64(3569999) << s("In 59 min");
        QTest::newRow("3570000 ms") << qint64(3570000) << s("In 1 h 0 min");
        QTest::newRow("90 minutes") << qint64(5400000) << s("In 1 h 30 min");
        QTest::newRow("a day and a half") << qint64(36) * 3600000 + 29000 << s("In 36 h 0 min");
    }
    void inText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(ProgressFormat::inText(ms), text);
    }

    // Three ways of reckoning are covered: the overall average shared out over the PCs, the rates
    // of the PCs at work, and, once the running scenes are the last ones, the time left of the
    // slowest. The expected numbers tell which way was taken.
    void timeLeft_data()
    {
        QTest::addColumn<int>("remaining");
        QTest::addColumn<qint64>("average");
        QTest::addColumn<int>("workers");
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<QStringList>("pcTimes");
        QTest::addColumn<qint64>("ms");
        // With no scene running, the open scenes share the average: 5 * 120000 / 2 = 300000.
        QTest::newRow("nothing running, two PCs")
            << 5 << qint64(120000) << 2 << QStringList() << QStringList() << qint64(300000);
        QTest::newRow("one running, per PC")
            << 4 << qint64(60000) << 1 << QStringList{s("A=1000")} << QStringList{s("A=60000/1")} << qint64(240000);
        // A worker count of 0 must not become a divisor: 4 * 60000 / 1 = 240000.
        QTest::newRow("no PC counts as one")
            << 4 << qint64(60000) << 0 << QStringList() << QStringList() << qint64(240000);
        // No scene is waiting any more, so rates no longer matter. PC A needs 100000 - 90000 =
        // 10000 ms more and PC B 200000 - 10000 = 190000 ms; the run ends with the later one.
        QTest::newRow("last two on two PCs, the slower decides")
            << 2 << qint64(150000) << 2 << QStringList{s("A=90000"), s("B=10000")}
            << QStringList{s("A=100000/1"), s("B=200000/1")} << qint64(190000);
        // 100000 - 99000 leaves 1000 ms, which is raised to 30000. The next row would even give a
        // negative rest, 100000 - 500000, and ends at the same floor.
        QTest::newRow("last scene nearly done: half a minute at least")
            << 1 << qint64(100000) << 1 << QStringList{s("A=99000")} << QStringList{s("A=100000/1")} << qint64(30000);
        QTest::newRow("last scene over its time: half a minute")
            << 1 << qint64(100000) << 1 << QStringList{s("A=500000")} << QStringList{s("A=200000/2")} << qint64(30000);
        // PC B has no time of its own, and for the last scenes the overall average of 100000 is
        // not used in its place: the answer is kCalculating. A scene on no named PC, in the next
        // row, ends the same way.
        QTest::newRow("last two, one PC without a time")
            << 2 << qint64(100000) << 2 << QStringList{s("A=90000"), s("B=10000")} << QStringList{s("A=100000/1")}
            << ProgressFormat::kCalculating;
        QTest::newRow("last two, one PC not named yet")
            << 2 << qint64(100000) << 2 << QStringList{s("A=90000"), s("=10000")} << QStringList{s("A=100000/1")}
            << ProgressFormat::kCalculating;
        // PC A takes 60000 ms a scene and PC B 240000 / 2 = 120000 ms. Together they finish one
        // scene in 40000 ms, so ten take 400000. Sharing out the average would give 10 * 80000 / 2
        // = 400000 as well; the two rows below tell the ways apart.
        QTest::newRow("two PCs at work: their rates")
            << 10 << qint64(80000) << 2 << QStringList{s("A=5000"), s("B=5000")}
            << QStringList{s("A=60000/1"), s("B=240000/2")} << qint64(400000);
        // PC B has made nothing yet, but its scene has run for 90000 ms, longer than the average
        // of 45000, so 90000 is its time. With 60000 for PC A that is one scene in 36000 ms, and
        // ten take 360000.
        QTest::newRow("a PC without a time counts its scene's time")
            << 10 << qint64(45000) << 2 << QStringList{s("A=0"), s("B=90000")} << QStringList{s("A=120000/2")}
            << qint64(360000);
        // The other side of the same choice: 1000 ms on the scene says little, so the longer
        // average of 90000 stands for PC B and the result is again 360000.
        QTest::newRow("a PC without a time counts the average while shorter")
            << 10 << qint64(90000) << 2 << QStringList{s("A=0"), s("B=1000")} << QStringList{s("A=60000/1")}
            << qint64(360000);
        // A scene time of 0 would give an endless rate, so the reckoning falls back to the
        // average: 10 * 60000 / 2 = 300000.
        QTest::newRow("PCs of no measurable time: per PC")
            << 10 << qint64(60000) << 2 << QStringList{s("A=1000"), s("B=1000")} << QStringList{s("A=0/1"), s("B=0/1")}
            << qint64(300000);
    }
    void timeLeft()
    {
        QFETCH(int, remaining);
        QFETCH(qint64, average);
        QFETCH(int, workers);
        QFETCH(QStringList, running);
        QFETCH(QStringList, pcTimes);
        QFETCH(qint64, ms);
        // Has to be there before addRunning: the expected values, such as 190000, are compared
        // exactly, and a clock that moved on between building and asking would shift them.
        StoppedClock clock;
        RunProgress p;
        // Three scenes count as done on top of the open ones, so that total - done gives back the
        // remaining number of the row.
        p.total = remaining + 3;
        p.done = 3;
        finished(p, 3, average);
        addRunning(p, running);
        addPcTimes(p, pcTimes);
        QCOMPARE(ProgressFormat::timeLeftMs(p, workers), ms);
    }

    // The rows with a run going on or paused look at the time left; the idle ones look at the
    // flags, the counts and lastRunMs. A lastRunMs of 0 means there is no time to tell, so the
    // note stays empty.
    void estimate_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("workers");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("failed");
        QTest::addColumn<qint64>("average");
        QTest::addColumn<QString>("flags"); // unfinished, disk, nothing
        QTest::addColumn<qint64>("lastRunMs");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("note");
        // Plain ints, since QtTest checks the type of a value against its column and an enum value
        // would not match an int column.
        const int idle = ComfyRunner::Idle, running = ComfyRunner::Running, paused = ComfyRunner::Paused;
        QTest::newRow("running, no scene finished yet")
            << running << 1 << 5 << 0 << 0 << qint64(0) << QString() << qint64(0) << s("Calculating...") << QString();
        QTest::newRow("running, five minutes on two PCs") << running << 2 << 5 << 0 << 0 << qint64(120000) << QString()
                                                          << qint64(0) << s("In 5 min") << s("Around 12:05");
        QTest::newRow("paused counts on") << paused << 1 << 5 << 1 << 0 << qint64(60000) << QString() << qint64(0)
                                          << s("In 4 min") << s("Around 12:04");
        // 30 * 1800000 ms is 15 hours, which from noon ends at 03:00 on the next day. The note
        // gives the bare time of day, without a date.
        QTest::newRow("running past midnight") << running << 1 << 30 << 0 << 0 << qint64(1800000) << QString()
                                               << qint64(0) << s("In 15 h 0 min") << s("Around 03:00");
        QTest::newRow("running, everything made")
            << running << 1 << 3 << 3 << 0 << qint64(1000) << QString() << qint64(0) << s("All Done") << QString();
        // Failed scenes leave nothing open either, but with none made the label must not claim
        // "All Done".
        QTest::newRow("running, nothing left but nothing made")
            << running << 1 << 3 << 0 << 3 << qint64(1000) << QString() << qint64(0) << s("-") << QString();
        QTest::newRow("stopped") << idle << 1 << 5 << 2 << 0 << qint64(0) << s("unfinished") << qint64(61000)
                                 << s("Stopped") << s("After 01:01");
        QTest::newRow("stopped at once") << idle << 1 << 5 << 0 << 0 << qint64(0) << s("unfinished") << qint64(0)
                                         << s("Stopped") << QString();
        // Both flags are set here, and the full disk decides the label; with unfinished alone it
        // would be "Stopped".
        QTest::newRow("paused for the disk") << idle << 1 << 5 << 2 << 0 << qint64(0) << s("unfinished disk")
                                             << qint64(3600000) << s("Paused") << s("After 1:00:00");
        QTest::newRow("nothing to make") << idle << 1 << 4 << 0 << 0 << qint64(0) << s("nothing") << qint64(0)
                                         << s("Nothing to make") << QString();
        // The counts win over the flag: once done has reached the total, a nothingToMake left from
        // before no longer shows.
        QTest::newRow("nothing to make, counted done since")
            << idle << 1 << 4 << 4 << 0 << qint64(0) << s("nothing") << qint64(0) << s("All Done") << QString();
        QTest::newRow("finished with errors") << idle << 1 << 3 << 2 << 1 << qint64(0) << QString() << qint64(754000)
                                              << s("Finished with errors") << s("Took 12:34");
        // 2 made and 1 failed of 4 leave one scene open, so the run is not called finished, and
        // its time is not shown although lastRunMs is set.
        QTest::newRow("errors, scenes still open")
            << idle << 1 << 4 << 2 << 1 << qint64(0) << QString() << qint64(754000) << s("-") << QString();
        QTest::newRow("all done") << idle << 1 << 3 << 3 << 0 << qint64(0) << QString() << qint64(90000)
                                  << s("All Done") << s("Took 01:30");
        QTest::newRow("all done, found on disk")
            << idle << 1 << 3 << 3 << 0 << qint64(0) << QString() << qint64(0) << s("All Done") << QString();
        QTest::newRow("fresh profile") << idle << 1 << 3 << 0 << 0 << qint64(0) << QString() << qint64(0) << s("-")
                                       << QString();
        // With a total of 0, done equals total as well; the empty list must still give "-" and not
        // "All Done".
        QTest::newRow("no scenes") << idle << 1 << 0 << 0 << 0 << qint64(0) << QString() << qint64(0) << s("-")
                                   << QString();
    }
    void estimate()
    {
        QFETCH(int, state);
        QFETCH(int, workers);
        QFETCH(int, total);
        QFETCH(int, done);
        QFETCH(int, failed);
        QFETCH(qint64, average);
        QFETCH(QString, flags);
        QFETCH(qint64, lastRunMs);
        QFETCH(QString, label);
        QFETCH(QString, note);
        RunProgress p;
        p.total = total;
        p.done = done;
        p.failed = failed;
        // An average of 0 in the table leaves the progress without any finished scene times, which
        // is the case that gives "Calculating..." during a run.
        if (average > 0)
            finished(p, 2, average);
        p.unfinished = flags.contains(QLatin1String("unfinished"));
        p.pausedForDisk = flags.contains(QLatin1String("disk"));
        p.nothingToMake = flags.contains(QLatin1String("nothing"));
        p.lastRunMs = lastRunMs;
        const ProgressFormat::Estimate e = ProgressFormat::estimate(p, viewIn(state, workers), kNoon);
        QCOMPARE(e.label, label);
        QCOMPARE(e.note, note);
    }

    // Follows the unknown time from timeLeftMs up to the label: kCalculating has to become a text
    // without a finish time, not a number turned into minutes.
    void estimateWhileTheLastScenesHaveNoPcTime()
    {
        StoppedClock clock;
        RunProgress p;
        p.total = 4;
        p.done = 2;
        finished(p, 2, 100000);
        addRunning(p, {s("A=90000"), s("B=10000")});
        addPcTimes(p, {s("A=100000/1")});
        const ProgressFormat::Estimate e = ProgressFormat::estimate(p, viewIn(ComfyRunner::Running, 2), kNoon);
        QCOMPARE(e.label, s("Calculating..."));
        QCOMPARE(e.note, QString());
        // With a time for PC B the same progress can be judged: 200000 - 10000 = 190000 ms, a
        // little over three minutes, rounds to 3.
        addPcTimes(p, {s("B=200000/1")});
        QCOMPARE(ProgressFormat::estimate(p, viewIn(ComfyRunner::Running, 2), kNoon).label, s("In 3 min"));
    }

    // The percentage in the text and the shares of the bar part ways at the edges: the text may
    // pass 100%, while the two shares together must fit into one bar.
    void counts_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("scenes");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("overall");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("failedShare");
        QTest::newRow("3 done, 1 failed of 10") << 3 << 1 << 10 << 10 << s("3 / 10") << s("scenes finished")
                                                << s("All scenes · 30% finished") << 0.3 << 0.1;
        QTest::newRow("no scenes") << 0 << 0 << 0 << 0 << s("0 / 0") << s("scenes finished")
                                   << s("All scenes · no scenes yet") << 0.0 << 0.0;
        // 2 of 3 is 66%, cut off and not rounded to 67, while the share keeps the full fraction.
        // The caption names the 5 scenes because that number differs from the total.
        QTest::newRow("some scenes not ticked")
            << 2 << 0 << 3 << 5 << s("2 / 3") << s("selected scenes finished (of 5)") << s("All scenes · 66% finished")
            << 2.0 / 3 << 0.0;
        // 5 failed of 10 would be 0.5, but 7 done leave room for just 0.3.
        QTest::newRow("failed share limited to what is left")
            << 7 << 5 << 10 << 10 << s("7 / 10") << s("scenes finished") << s("All scenes · 70% finished") << 0.7
            << 0.3;
        QTest::newRow("more done than total") << 12 << 1 << 10 << 10 << s("12 / 10") << s("scenes finished")
                                              << s("All scenes · 120% finished") << 1.0 << 0.0;
    }
    void counts()
    {
        QFETCH(int, done);
        QFETCH(int, failed);
        QFETCH(int, total);
        QFETCH(int, scenes);
        QFETCH(QString, count);
        QFETCH(QString, caption);
        QFETCH(QString, overall);
        QFETCH(double, value);
        QFETCH(double, failedShare);
        RunProgress p;
        p.done = done;
        p.failed = failed;
        p.total = total;
        QCOMPARE(ProgressFormat::countText(p), count);
        QCOMPARE(ProgressFormat::countCaption(total, scenes), caption);
        QCOMPARE(ProgressFormat::overallText(p), overall);
        const ProgressFormat::Shares shares = ProgressFormat::overallShares(p);
        // A fixed tolerance, because several expected shares are 0.0 and a relative comparison is
        // of no use against zero.
        QVERIFY(qAbs(shares.value - value) < 1e-9);
        QVERIFY(qAbs(shares.failed - failedShare) < 1e-9);
        QVERIFY(shares.value + shares.failed <= 1.0 + 1e-12);
    }

    // While running, a known average gives a share and a missing one gives busy with a share of 0.
    // The scene has run for 90000 ms: against 180000 that is 0.5, against 60000 it would be 1.5
    // and is held at 0.95, so a scene still running does not look finished.
    void nowScene_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("names");
        QTest::addColumn<qint64>("average");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("time");
        const int idle = ComfyRunner::Idle, running = ComfyRunner::Running, paused = ComfyRunner::Paused;
        QTest::newRow("first scene, no average yet")
            << running << s("Cats, dogs") << qint64(0) << s("Current scene · Cats, dogs") << true << 0.0 << s("01:30");
        QTest::newRow("half way") << running << s("Scene 1") << qint64(180000) << s("Current scene · Scene 1") << false
                                  << 0.5 << s("01:30");
        QTest::newRow("over its time") << running << s("Scene 1") << qint64(60000) << s("Current scene · Scene 1")
                                       << false << 0.95 << s("01:30");
        QTest::newRow("markup stays text") << running << s("<b>bold</b> & co") << qint64(180000)
                                           << s("Current scene · <b>bold</b> & co") << false << 0.5 << s("01:30");
        // The running scenes are still in the progress here, so it is the state that has to hide
        // their name, share and time.
        QTest::newRow("paused") << paused << s("Scene 1") << qint64(180000) << s("Current scene · paused") << false
                                << 0.0 << s("-");
        QTest::newRow("between scenes") << running << QString() << qint64(180000) << s("Current scene · waiting...")
                                        << false << 0.0 << s("-");
        QTest::newRow("idle") << idle << QString() << qint64(0) << s("Current scene · nothing is running") << false
                              << 0.0 << s("-");
    }
    void nowScene()
    {
        QFETCH(int, state);
        QFETCH(QString, names);
        QFETCH(qint64, average);
        QFETCH(QString, text);
        QFETCH(bool, busy);
        QFETCH(double, value);
        QFETCH(QString, time);
        StoppedClock clock;
        RunProgress p;
        if (!names.isEmpty()) {
            // Two scenes run, the longer one under the higher row number. The expected 01:30 thus
            // shows that the longest time is taken, not that of the first row, which would be
            // 00:30.
            p.runningScenes.insert(4, runningFor(names, s("This PC"), 90000));
            p.runningScenes.insert(2, runningFor(names, s("PC 2"), 30000));
            // Set by hand and not through updateNowName, which would join the two equal names with
            // " + ".
            p.nowName = names;
        }
        if (average > 0)
            finished(p, 1, average);
        const ProgressFormat::NowScene now = ProgressFormat::nowScene(p, viewIn(state));
        QCOMPARE(now.text, text);
        QCOMPARE(now.busy, busy);
        QVERIFY(qAbs(now.value - value) < 1e-9);
        QCOMPARE(now.time, time);
    }

    // Row 7 goes in before row 1, yet the name must follow the rows. The comma inside a name shows
    // why " + " is the separator that keeps two scenes apart.
    void nowNameJoinsTheRunningScenesByRow()
    {
        RunProgress p;
        p.runningScenes.insert(7, runningFor(s("Last, really"), s("A"), 0));
        p.runningScenes.insert(1, runningFor(s("First"), s("B"), 0));
        p.updateNowName();
        QCOMPARE(p.nowName, s("First + Last, really"));
        QCOMPARE(ProgressFormat::nowElapsed(RunProgress()), qint64(0));
    }

    // During a run the time counts from runStartedMs and lastRunMs is ignored: 5000 is given but
    // 02:05 expected. The finish is the time taken out of an "Around" note; a "Took" note gives
    // "-".
    void stats_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<qint64>("lastRunMs");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("runTime");
        QTest::addColumn<QString>("finish");
        QTest::addColumn<QString>("images");
        QTest::addColumn<QString>("videos");
        QTest::newRow("running") << true << qint64(5000) << s("Around 14:35") << s("02:05") << s("14:35")
                                 << s("7 · 00:40") << s("1 · 2:00:00");
        QTest::newRow("running, no estimate")
            << true << qint64(0) << QString() << s("02:05") << s("-") << s("7 · 00:40") << s("1 · 2:00:00");
        QTest::newRow("after a run") << false << qint64(754000) << s("Took 12:34") << s("12:34") << s("-")
                                     << s("7 · 00:40") << s("1 · 2:00:00");
        QTest::newRow("never run") << false << qint64(0) << QString() << s("-") << s("-") << s("7 · 00:40")
                                   << s("1 · 2:00:00");
    }
    void stats()
    {
        QFETCH(bool, active);
        QFETCH(qint64, lastRunMs);
        QFETCH(QString, note);
        QFETCH(QString, runTime);
        QFETCH(QString, finish);
        QFETCH(QString, images);
        QFETCH(QString, videos);
        StoppedClock clock;
        RunProgress p;
        // 125000 ms before the stopped clock, which is 2 min 5 s.
        p.runStartedMs = Clock::monotonicMs() - 125000;
        p.lastRunMs = lastRunMs;
        p.imagesMade = 7;
        p.imageScenes = 3;
        // The time is shared over scenes, not over images: 120000 / 3 gives 00:40, although 7
        // images were made.
        p.imageSceneMs = 120000;
        p.videosMade = 1;
        p.videoScenes = 1;
        p.videoSceneMs = 7200000;
        const ProgressFormat::Stats st = ProgressFormat::stats(p, viewIn(active ? ComfyRunner::Running : 0), note);
        QCOMPARE(st.runTime, runTime);
        QCOMPARE(st.finish, finish);
        QCOMPARE(st.images, images);
        QCOMPARE(st.videos, videos);
    }

    // Images can be counted without any scene behind them. The average then has no divisor and
    // shows as "--:--", while the count is still given.
    void statsWithoutScenesOfAKind()
    {
        RunProgress p;
        p.imagesMade = 4; // found on disk while idle
        const ProgressFormat::Stats st = ProgressFormat::stats(p, RunView(), QString());
        QCOMPARE(st.images, s("4 · --:--"));
        QCOMPARE(st.videos, s("0 · --:--"));
    }

    // One hint at most is shown, so the order of the flags matters: a run going on silences them
    // all, Reset comes before unfinished, and the full disk before the plain stop.
    void hint_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("flags"); // reset, unfinished, disk, nothing
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("hint");
        QTest::newRow("while running") << true << s("reset unfinished") << 1 << 0 << 5 << QString();
        QTest::newRow("after Reset") << false << s("reset unfinished") << 1 << 0 << 5
                                     << s("Reset: the next Start makes every scene again.");
        // Failed scenes do not count as open: 5 - 1 - 1 = 3.
        QTest::newRow("stopped") << false << s("unfinished") << 1 << 1 << 5
                                 << s("Stopped. Continue goes on with the 3 scene(s) that are not done.");
        QTest::newRow("disk full") << false << s("unfinished disk") << 1 << 0 << 5
                                   << s("Paused: the disk is full. Free some space, then press Continue.");
        QTest::newRow("stopped with nothing left") << false << s("unfinished") << 4 << 1 << 5 << QString();
        QTest::newRow("partly done") << false << QString() << 1 << 0 << 2
                                     << s("Start continues with the 1 scene(s) that are not done.");
        // The counts are those of the fresh row below, which has no hint; the flag alone makes the
        // difference.
        QTest::newRow("nothing to make") << false << s("nothing") << 0 << 0 << 3
                                         << s("Every ticked scene already has a result here. Pick another "
                                              "folder, or press Reset.");
        QTest::newRow("all done") << false << QString() << 3 << 0 << 3 << QString();
        QTest::newRow("fresh") << false << QString() << 0 << 0 << 3 << QString();
    }
    void hint()
    {
        QFETCH(bool, active);
        QFETCH(QString, flags);
        QFETCH(int, done);
        QFETCH(int, failed);
        QFETCH(int, total);
        QFETCH(QString, hint);
        RunProgress p;
        // The flags are words in one text, which keeps the table short. It works because no flag
        // word is part of another.
        p.resetPending = flags.contains(QLatin1String("reset"));
        p.unfinished = flags.contains(QLatin1String("unfinished"));
        p.pausedForDisk = flags.contains(QLatin1String("disk"));
        p.nothingToMake = flags.contains(QLatin1String("nothing"));
        p.done = done;
        p.failed = failed;
        p.total = total;
        QCOMPARE(ProgressFormat::hint(p, viewIn(active ? ComfyRunner::Running : ComfyRunner::Idle)), hint);
    }
};

// These cases deal in texts, numbers and times, so a main without a GUI will do. The moc file is
// included last because the Q_OBJECT class is declared in this .cpp.
QV_TEST_GUILESS_MAIN(TestProgressFormat)
#include "tst_ProgressFormat.moc"
