/*
 * Checks what the Progress card shows around its numbers: which run buttons are enabled, the style
 * texts of the count boxes and the badge, the row of a PC with its links, and the note on disk
 * space. Expected styles and link texts are written out in full, so a changed colour or encoding
 * fails here. The cases fill RunView and RunProgress by hand and ask the helpers directly, without
 * building a card. Two things are set outside the cases: the theme, loaded before its tokens are
 * read, and the free space probe of ComfyRunner, which cleanup clears again.
 */
#include "comfy/ComfyRunner.h"
#include "page/DiskNote.h"
#include "page/PcRowText.h"
#include "page/ProgressCases.h"
#include "page/StatBoxStyle.h"
#include "support/TestMain.h"
#include "widgets/Theme.h"
#include "widgets/ThemeSettings.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

RunView viewIn(int state)
{
    RunView run;
    run.state = ComfyRunner::State(state);
    return run;
}

// Loading comes before reading, so a test gets the dark tokens whatever ran before it and can be
// run alone.
const ThemeTokens &shippedDark()
{
    ThemeSettings::load();
    return Theme::tokens(ThemeMode::Dark);
}

} // namespace

// How the Progress card looks in each run state: the run buttons, the count boxes and the state
// badge in the shipped dark look, the rows of the PCs with their links, and the disk note.
class TestProgressLooks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this after each test function and each row, also after a failed one. The probes
    // set below hold references to local variables of their test, so one left in place would point
    // at dead objects in the next case.
    void cleanup() { ComfyRunner::setFreeSpaceProbe(nullptr); }

    // The enabled buttons are written as words in the fixed order start, schedule, stop, pause,
    // continue; runButtons builds its list in that order, so a row in another order would fail.
    void runButtons_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("flags");   // queued, scheduled, pausing, stopping, unfinished
        QTest::addColumn<QString>("enabled"); // of start, schedule, stop, pause, continue
        QTest::addColumn<QString>("stopCaption");
        QTest::addColumn<QString>("pauseCaption");
        const int idle = ComfyRunner::Idle, running = ComfyRunner::Running, paused = ComfyRunner::Paused;
        QTest::newRow("idle") << idle << QString() << s("start schedule") << s("Stop") << s("Pause");
        QTest::newRow("idle after a stop")
            << idle << s("unfinished") << s("start schedule continue") << s("Stop") << s("Pause");
        QTest::newRow("idle, a start scheduled")
            << idle << s("scheduled") << s("start schedule") << s("Stop") << s("Pause");
        // Waiting for PCs counts as a run under way although the state is Idle: start and continue
        // are off, even with unfinished scenes, and stop is on.
        QTest::newRow("waiting for PCs") << idle << s("queued unfinished") << s("stop") << s("Stop") << s("Pause");
        QTest::newRow("waiting, a start scheduled")
            << idle << s("queued scheduled") << s("schedule stop") << s("Stop") << s("Pause");
        QTest::newRow("running") << running << QString() << s("stop pause") << s("Stop") << s("Pause");
        // A start that is already scheduled keeps the schedule button on in a state where it is
        // off otherwise; compare the row above. The waiting rows show the same pair.
        QTest::newRow("running, a start scheduled")
            << running << s("scheduled") << s("schedule stop pause") << s("Stop") << s("Pause");
        // The pause button stays on after a pause was asked for, since pressing it again takes the
        // request back, as its caption says.
        QTest::newRow("pause asked for") << running << s("pausing") << s("stop pause") << s("Stop")
                                         << s("Pausing... (cancel)");
        // A stop after this scene turns the pause button off, but its caption still follows the
        // pause request. Enabled state and caption are therefore decided apart.
        QTest::newRow("stop after this scene asked for")
            << running << s("stopping pausing") << s("stop") << s("Stopping...") << s("Pausing... (cancel)");
        // Once paused, the request has been met and the caption is plain "Pause" again, although
        // the flag is still set.
        QTest::newRow("paused") << paused << s("pausing unfinished") << s("stop continue") << s("Stop") << s("Pause");
        // Continue is on without the unfinished flag: while paused it belongs to the state, and
        // the flag matters just when idle.
        QTest::newRow("paused, stop asked for")
            << paused << s("stopping") << s("stop continue") << s("Stopping...") << s("Pause");
    }
    void runButtons()
    {
        QFETCH(int, state);
        QFETCH(QString, flags);
        QFETCH(QString, enabled);
        QFETCH(QString, stopCaption);
        QFETCH(QString, pauseCaption);
        RunView run = viewIn(state);
        run.queued = flags.contains(QLatin1String("queued"));
        run.scheduled = flags.contains(QLatin1String("scheduled"));
        run.pauseRequested = flags.contains(QLatin1String("pausing"));
        run.stopAfterRequested = flags.contains(QLatin1String("stopping"));
        // Whether scenes are left unfinished is not part of RunView, so it is handed over as an
        // argument.
        const RunView::Buttons b = run.buttons(flags.contains(QLatin1String("unfinished")));
        QStringList on;
        if (b.start)
            on << s("start");
        if (b.schedule)
            on << s("schedule");
        if (b.stop)
            on << s("stop");
        if (b.pause)
            on << s("pause");
        if (b.resume)
            on << s("continue");
        QCOMPARE(on.join(QLatin1Char(' ')), enabled);
        QCOMPARE(b.stopCaption, stopCaption);
        QCOMPARE(b.pauseCaption, pauseCaption);
    }

    // The colours are those of the look the application ships with, written out, so that a
    // change of look or of the style texts shows here.
    void statBoxesInTheShippedDarkLook()
    {
        // Bound once and used for the whole test, so that the boxes and the style texts are made
        // from the same tokens.
        const ThemeTokens &t = shippedDark();
        RunProgress p;
        p.done = 3;
        p.failed = 1;
        p.total = 10;
        const StatBoxStyle::Boxes boxes = StatBoxStyle::boxes(p, RunView(), true, t);
        QCOMPARE(boxes.done.value, 3);
        QCOMPARE(boxes.failed.value, 1);
        // Left is what is neither done nor failed: 10 - 3 - 1 = 6. Without the failure, further
        // down, it becomes 7.
        QCOMPARE(boxes.left.value, 6);
        // The colour of the left stripe is the one part that differs between the boxes; the rest
        // is compared letter by letter. The selector goes by the object name statBox, so a frame
        // with another name would lose the whole look.
        const auto box = [](const char *stripe) {
            return s("QFrame#statBox{border:1px solid #414146; border-left:4px solid %1; border-radius:8px; "
                     "background:#28282b;}QFrame#statBox QLabel{border:none; background:transparent;}")
                .arg(s(stripe));
        };
        const auto number = [](const char *colour) {
            return s("color:%1; background:transparent; border:none; font-size:28px; font-weight:bold;").arg(s(colour));
        };
        QCOMPARE(StatBoxStyle::boxStyle(t, boxes.done.stripe), box("#3ddc84"));
        QCOMPARE(StatBoxStyle::valueStyle(boxes.done.number), number("#3ddc84"));
        QCOMPARE(StatBoxStyle::boxStyle(t, boxes.failed.stripe), box("#ff5470"));
        QCOMPARE(StatBoxStyle::valueStyle(boxes.failed.number), number("#ff5470"));
        QCOMPARE(StatBoxStyle::boxStyle(t, boxes.left.stripe), box("#bfbfcd"));
        QCOMPARE(StatBoxStyle::valueStyle(boxes.left.number), number("#e6e6f7"));
        // The hover look applies to a box that takes a click. It uses the border colour as
        // background and the colour of failures for the border.
        QCOMPARE(StatBoxStyle::clickableHover(t), s("QFrame#statBox:hover{background:#414146; border-color:#ff5470;}"));
        QCOMPARE(StatBoxStyle::tileStyle(t),
                 s("QFrame#statBox{border:1px solid #414146; border-radius:8px; background:#28282b;}"
                   "QFrame#statBox QLabel{border:none; background:transparent; font-size:14px;}"));
        QCOMPARE(StatBoxStyle::tileStatusStyle(true, t), s("color:#3ddc84;"));
        QCOMPARE(StatBoxStyle::tileStatusStyle(false, t), s("color:#ff5470;"));

        // No failure: a quiet box.
        p.failed = 0;
        // At zero the stripe takes the colour of the border, so it no longer stands out, and the
        // number is muted. The count decides this.
        const StatBoxStyle::Boxes quiet = StatBoxStyle::boxes(p, RunView(), false, t);
        QCOMPARE(StatBoxStyle::boxStyle(t, quiet.failed.stripe), box("#414146"));
        QCOMPARE(StatBoxStyle::valueStyle(quiet.failed.number), number("#bfbfcd"));
        QCOMPARE(quiet.left.value, 7);
    }

    // A click needs three things at once: the state Idle, no wait for PCs, and remembered
    // failures. Each of the last four rows breaks one of them.
    void failedBoxTakesAClick_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<bool>("clickable");
        QTest::newRow("idle with failures") << int(ComfyRunner::Idle) << false << true << true;
        QTest::newRow("idle without") << int(ComfyRunner::Idle) << false << false << false;
        QTest::newRow("waiting for PCs") << int(ComfyRunner::Idle) << true << true << false;
        QTest::newRow("running") << int(ComfyRunner::Running) << false << true << false;
        QTest::newRow("paused") << int(ComfyRunner::Paused) << false << true << false;
    }
    void failedBoxTakesAClick()
    {
        QFETCH(int, state);
        QFETCH(bool, queued);
        QFETCH(bool, remembered);
        QFETCH(bool, clickable);
        RunView run = viewIn(state);
        run.queued = queued;
        // The progress is empty, with no failed scene counted, and yet the first row is clickable.
        // What decides is the remembered argument, not the number in the box.
        QCOMPARE(StatBoxStyle::boxes(RunProgress(), run, remembered, shippedDark()).failedClickable, clickable);
    }

    // The rows also fix which state wins when several fit: paused before stopping, and waiting for
    // PCs before not finished.
    void badge_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        const int idle = ComfyRunner::Idle, running = ComfyRunner::Running, paused = ComfyRunner::Paused;
        QTest::newRow("running") << running << QString() << 0 << 0 << 4 << s("●  RUNNING") << s("ok");
        QTest::newRow("paused") << paused << s("stopping") << 0 << 0 << 4 << s("●  PAUSED") << s("warn");
        QTest::newRow("stopping") << running << s("stopping") << 0 << 0 << 4 << s("●  STOPPING AFTER THIS SCENE")
                                  << s("warn");
        // The whole text is put in capitals, the names with it, also beyond ASCII: "über" becomes
        // "ÜBER". The angle brackets and the ampersand stay as they are, unlike in the PC rows,
        // where they are escaped.
        QTest::newRow("waiting") << idle << s("queued") << 1 << 0 << 4 << s("●  WAITING FOR PC 2, <B>ÜBER</B> & CO")
                                 << s("warn");
        // 1 made and 1 failed of 4 leave two open, and something has been counted. With nothing
        // left open, or nothing counted at all, the badge in the next two rows is a plain "IDLE".
        QTest::newRow("not finished") << idle << QString() << 1 << 1 << 4 << s("●  NOT FINISHED") << s("warn");
        QTest::newRow("all made") << idle << QString() << 3 << 1 << 4 << s("●  IDLE") << s("muted");
        QTest::newRow("nothing yet") << idle << QString() << 0 << 0 << 4 << s("●  IDLE") << s("muted");
    }
    void badge()
    {
        QFETCH(int, state);
        QFETCH(QString, flags);
        QFETCH(int, done);
        QFETCH(int, failed);
        QFETCH(int, total);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        const ThemeTokens &t = shippedDark();
        RunView run = viewIn(state);
        run.queued = flags.contains(QLatin1String("queued"));
        run.stopAfterRequested = flags.contains(QLatin1String("stopping"));
        // Set in each row, so the others also show that the name stays out of the badge unless the
        // run is waiting.
        run.waitingFor = s("PC 2, <b>über</b> & co");
        RunProgress p;
        p.done = done;
        p.failed = failed;
        p.total = total;
        const StatBoxStyle::Badge b = StatBoxStyle::badge(p, run, t);
        QCOMPARE(b.text, text);
        // The table names the token and not its value, so this test checks the choice of colour;
        // the values themselves are covered by the test of the boxes.
        const QColor expected = colour == QLatin1String("ok")     ? t.ok
                                : colour == QLatin1String("warn") ? t.warn
                                                                  : t.muted;
        QCOMPARE(b.colour, expected);
        QCOMPARE(b.style(), s("color:%1; font-size:14px; font-weight:bold;").arg(expected.name()));
    }

    // The status decides the text and which link may follow, and for status 0 the running scene
    // and the average come in as well. The move link needs a slow scene and canMove, the drop link
    // status 0 or 1 and canRemove; the later statuses have canRemove set and still show no drop
    // link.
    void pcRow_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("elapsed"); // < 0: no scene on this PC
        QTest::addColumn<qint64>("average");
        QTest::addColumn<bool>("canMove");
        QTest::addColumn<bool>("canRemove");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("accent");
        // The row is rich text, so an ampersand in a name has to be escaped, or the name could be
        // read as markup.
        const QString pc = s("<b>PC &amp; 2</b>");
        // Inside the link the same name is percent-encoded instead: space becomes %20 and the
        // ampersand %26. That keeps quotes and separators out of the address, and parseLink can
        // turn it back.
        const QString drop = s("  <a href=\"drop:PC%20%26%202\" style=\"color:#f0883e;\">Take this PC out</a>");
        QTest::newRow("starting a scene") << 0 << qint64(-1) << qint64(0) << false << false
                                          << pc + s(" · starting a scene...") << true << 0.0 << false;
        QTest::newRow("starting, may be taken out") << 0 << qint64(-1) << qint64(0) << false << true
                                                    << pc + s(" · starting a scene...") + drop << true << 0.0 << false;
        // canMove is true, but the scene is not slow, so no link is offered. 30000 of 60000 ms
        // fill half of the bar.
        QTest::newRow("making a scene") << 0 << qint64(30000) << qint64(60000) << true << false
                                        << pc + s(" · Cats, &lt;dogs&gt; · 00:30") << false << 0.5 << false;
        QTest::newRow("making a scene, no average yet")
            << 0 << qint64(30000) << qint64(0) << false << false << pc + s(" · Cats, &lt;dogs&gt; · 00:30") << true
            << 0.0 << false;
        // 2.5 times the average is over time, so the bar is held at 0.95, but it is not yet slow:
        // there is no warning and no accent.
        QTest::newRow("over its average") << 0 << qint64(150000) << qint64(60000) << false << false
                                          << pc + s(" · Cats, &lt;dogs&gt; · 02:30") << false << 0.95 << false;
        // 420000 ms is 3.5 times the average of 120000, so the warning, the accent and the move
        // link appear. The link carries the row of the scene, 3, not the PC; the drop link follows
        // after it.
        QTest::newRow("slow, another PC may take over")
            << 0 << qint64(420000) << qint64(120000) << true << true
            << pc
                   + s(" · Cats, &lt;dogs&gt; · 07:00  <span style=\"color:#f0883e;\">taking much longer than "
                       "usual</span>  <a href=\"move:3\" style=\"color:#f0883e;\">Let another PC take over</a>")
                   + drop
            << false << 0.95 << true;
        QTest::newRow("slow, nobody to take over")
            << 0 << qint64(61000) << qint64(10000) << false << false
            << pc
                   + s(" · Cats, &lt;dogs&gt; · 01:01  <span style=\"color:#f0883e;\">taking much longer than "
                       "usual</span>")
            << false << 0.95 << true;
        // 59000 ms is almost six times the average, but under a minute no scene counts as slow.
        // Short scenes would otherwise raise the warning after a few seconds.
        QTest::newRow("a short average waits for a minute")
            << 0 << qint64(59000) << qint64(10000) << true << false << pc + s(" · Cats, &lt;dogs&gt; · 00:59") << false
            << 0.95 << false;
        QTest::newRow("waiting for a scene") << 1 << qint64(-1) << qint64(0) << false << true
                                             << pc + s(" · waiting for a scene") + drop << false << 0.0 << false;
        // A PC that does not answer is out of the run already, so the link offers another try in
        // place of taking it out.
        QTest::newRow("not reachable")
            << 2 << qint64(-1) << qint64(0) << false << true
            << pc
                   + s(" · not reachable, out of the run. It joins again by itself when it answers.  <a "
                       "href=\"retry:PC%20%26%202\" style=\"color:#f0883e;\">Try again now</a>")
            << false << 0.0 << false;
        QTest::newRow("taken out") << 3 << qint64(-1) << qint64(0) << false << true << pc + s(" · taken out of the run")
                                   << false << 0.0 << false;
        QTest::newRow("finished") << 4 << qint64(-1) << qint64(0) << false << true << pc + s(" · finished") << false
                                  << 0.0 << false;
        QTest::newRow("taken out by you") << 5 << qint64(-1) << qint64(0) << false << true
                                          << pc + s(" · taken out of the run by you") << false << 0.0 << false;
        // A status number outside the known ones reads as finished, so a row still gets a text.
        QTest::newRow("unknown status") << 9 << qint64(-1) << qint64(0) << false << true << pc + s(" · finished")
                                        << false << 0.0 << false;
    }
    void pcRow()
    {
        QFETCH(int, status);
        QFETCH(qint64, elapsed);
        QFETCH(qint64, average);
        QFETCH(bool, canMove);
        QFETCH(bool, canRemove);
        QFETCH(QString, text);
        QFETCH(bool, busy);
        QFETCH(double, value);
        QFETCH(bool, accent);
        // Needed before runningFor, so that times such as 00:30 and the share of 0.5 come out
        // exactly.
        StoppedClock clock;
        const QString name = s("PC & 2");
        RunProgress p;
        if (average > 0)
            finished(p, 2, average);
        // Another PC's scene comes first and must not be taken for this one.
        p.runningScenes.insert(1, runningFor(s("Other"), s("This PC"), 5000));
        // A negative time in the table means this PC has no scene. The scene of the other PC is
        // still there then, and the row must say "starting a scene..." and not borrow it.
        if (elapsed >= 0)
            p.runningScenes.insert(3, runningFor(s("Cats, <dogs>"), name, elapsed));
        RunView run = viewIn(ComfyRunner::Running);
        QList<int> askedMove;
        QStringList askedRemove;
        // The two callbacks note what they were asked about and answer from the table. They
        // capture local variables by reference, which holds because run is used no further than
        // this function.
        run.canMoveScene = [&](int row) {
            askedMove << row;
            return canMove;
        };
        run.canRemovePc = [&](const QString &pc) {
            askedRemove << pc;
            return canRemove;
        };
        RunGroupPcInfo info;
        info.name = name;
        info.status = status;
        const PcRowText::Row row = PcRowText::row(info, p, run);
        QCOMPARE(row.text, text);
        QCOMPARE(row.busy, busy);
        QVERIFY(qAbs(row.value - value) < 1e-9);
        QCOMPARE(row.accent, accent);
        // An empty list passes, as a row without a choice need not ask. If it does ask, it has to
        // be about row 3 and this PC, not the other scene in row 1.
        for (const int asked : std::as_const(askedMove))
            QCOMPARE(asked, 3);
        for (const QString &asked : std::as_const(askedRemove))
            QCOMPARE(asked, name);
    }

    // Slow takes two things: more than a minute, and well over the average. 360000 ms is exactly
    // three times 120000 and not yet slow; 60000 ms is six times 10000 but not past the minute.
    // Without an average nothing is slow, not even an hour.
    void slowScene_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<qint64>("average");
        QTest::addColumn<bool>("slow");
        QTest::newRow("7 min against 2 min") << qint64(420000) << qint64(120000) << true;
        QTest::newRow("6 min against 2 min") << qint64(360000) << qint64(120000) << false;
        QTest::newRow("61 s against 10 s") << qint64(61000) << qint64(10000) << true;
        QTest::newRow("60 s against 10 s") << qint64(60000) << qint64(10000) << false;
        QTest::newRow("no average") << qint64(3600000) << qint64(0) << false;
    }
    void slowScene()
    {
        QFETCH(qint64, elapsed);
        QFETCH(qint64, average);
        QFETCH(bool, slow);
        QCOMPARE(PcRowText::isSlow(elapsed, average), slow);
    }

    // A link is a kind, a colon and a value. A field that does not belong to the kind keeps its
    // empty value: -1 for the row, an empty text for the PC.
    void links_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("pc");
        QTest::newRow("move") << s("move:12") << int(PcRowText::Link::Move) << 12 << QString();
        // A value that is no number makes the whole link None, so a bad link cannot end up moving
        // row 0.
        QTest::newRow("move without a number") << s("move:x") << int(PcRowText::Link::None) << -1 << QString();
        QTest::newRow("drop") << s("drop:PC%20%26%202") << int(PcRowText::Link::Drop) << -1 << s("PC & 2");
        // The percent codes are read as UTF-8 bytes: C3 BC together make one letter. The colon
        // within the name is encoded as %3A, apart from the one that ends the kind.
        QTest::newRow("retry, not ASCII")
            << s("retry:K%C3%BCche%3A1") << int(PcRowText::Link::Retry) << -1 << s("Küche:1");
        QTest::newRow("anything else") << s("https://example.org") << int(PcRowText::Link::None) << -1 << QString();
    }
    void links()
    {
        QFETCH(QString, href);
        QFETCH(int, kind);
        QFETCH(int, row);
        QFETCH(QString, pc);
        const PcRowText::Link link = PcRowText::parseLink(href);
        QCOMPARE(int(link.kind), kind);
        QCOMPARE(link.row, row);
        QCOMPARE(link.pc, pc);
    }

    // Writes a link with PcRowText::row and reads it back with parseLink, so the two have to agree
    // on the encoding. The names hold the signs that mean something in an address: slash, question
    // mark, hash, colon and the percent sign itself.
    void linkNamesComeBackWhole()
    {
        for (const QString &name : {s("Küche:1"), s("a/b?c#d"), s("100%"), s("~x-y_z.w")}) {
            RunGroupPcInfo info;
            info.name = name;
            // Status 2 is used because its row has one link, with the PC name in it, and needs no
            // scene or callback for it.
            info.status = 2;
            const QString text = PcRowText::row(info, RunProgress(), viewIn(ComfyRunner::Running)).text;
            // Six is the length of the href= part with its opening quote; the link runs from there
            // to the next quote. An unencoded quote in it would cut it short.
            const int start = text.indexOf(s("href=\"")) + 6;
            const QString href = text.mid(start, text.indexOf(QLatin1Char('"'), start) - start);
            QCOMPARE(PcRowText::parseLink(href).pc, name);
        }
    }

    // The need is reckoned from what the finished scenes took: bytes divided by the scenes with
    // files, times the scenes not done. Where that cannot be reckoned, or the free space is
    // unknown, a general reminder is shown.
    void diskNote_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("failed");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("scenesWithFiles");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour"); // "bad" for the look's colour
        // A qint64, so that products such as 20 * mb have the type of their columns without a
        // cast.
        const qint64 mb = 1024 * 1024;
        QTest::newRow("no scenes") << 0 << 0 << 0 << qint64(0) << 0 << qint64(0) << QString() << s("#58a6ff");
        // No free space at all, but with 3 of 3 done nothing more is needed, so there is no note.
        QTest::newRow("nothing open") << 3 << 3 << 0 << 30 * mb << 3 << qint64(0) << QString() << s("#58a6ff");
        // Without a scene that has files there is no size per scene, and no division by zero
        // either; the 100 MB free are left out of the text.
        QTest::newRow("nothing to judge from yet")
            << 3 << 0 << 0 << qint64(0) << 0 << 100 * mb
            << s("Make sure there is enough free space on the drive of the results folder.") << s("#58a6ff");
        // 20 MB for 2 scenes is 10 MB each. The failed scene is counted as still to be made: 5 - 2
        // = 3 scenes, so 30 MB and not 20.
        QTest::newRow("enough") << 5 << 2 << 1 << 20 * mb << 2 << 1024 * mb
                                << s("Space still needed: about 30.0 MB · free: 1.0 GB") << s("#58a6ff");
        // The same 30 MB against 25 MB free. This is the row where the note takes the colour of
        // the look instead of its own blue.
        QTest::newRow("not enough") << 5 << 2 << 0 << 20 * mb << 2 << 25 * mb
                                    << s("Not enough space: about 30.0 MB are still needed, only 25.0 MB are free. "
                                         "Free some space now.")
                                    << s("bad");
        // A negative number from the probe means unknown and must not be taken for less than the
        // need, which would raise a false alarm.
        QTest::newRow("free space unknown") << 5 << 2 << 0 << 20 * mb << 2 << qint64(-1)
                                            << s("Make sure there is enough free space on the drive of the results "
                                                 "folder.")
                                            << s("#58a6ff");
    }
    void diskNote()
    {
        QFETCH(int, total);
        QFETCH(int, done);
        QFETCH(int, failed);
        QFETCH(qint64, bytes);
        QFETCH(int, scenesWithFiles);
        QFETCH(qint64, free);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        QTemporaryDir dir;
        QStringList asked;
        // Replaces the real question to the drive, so the answer comes from the table, and notes
        // which folder was asked about.
        ComfyRunner::setFreeSpaceProbe([&](const QString &folder) {
            asked << folder;
            return free;
        });
        RunProgress p;
        p.total = total;
        p.done = done;
        p.failed = failed;
        p.resultBytes = bytes;
        p.scenesWithFiles = scenesWithFiles;
        const QColor bad(s("#ff5470"));
        const DiskNote::Note note = DiskNote::note(p, dir.path(), bad);
        QCOMPARE(note.text, text);
        QCOMPARE(note.colour, colour == QLatin1String("bad") ? bad.name() : colour);
        QCOMPARE(note.style(), s("color:%1;font-size:13px;").arg(note.colour));
        // The progress has no run folder of its own, so a question must go to the results folder
        // passed in. Rows that need no answer may leave the list empty.
        for (const QString &folder : std::as_const(asked))
            QCOMPARE(folder, dir.path());
    }

    // Free space can be asked for a folder that exists. The search therefore climbs until it finds
    // one, here two levels, as neither "Cats" nor "run 2" has been made.
    void diskNoteAsksTheNearestFolderThatExists()
    {
        QTemporaryDir dir;
        QStringList asked;
        ComfyRunner::setFreeSpaceProbe([&](const QString &folder) {
            asked << folder;
            // The shift is done on a qint64, since 40 places would not fit into an int. The result
            // is far above the 2 * 1000 bytes needed, so the note is the one for enough space.
            return qint64(1) << 40;
        });
        RunProgress p;
        p.total = 2;
        p.resultBytes = 1000;
        p.scenesWithFiles = 1;
        // The run's own folder, not made yet, is looked up by its parent.
        p.runFolder = QDir(dir.path()).filePath(s("Cats/run 2"));
        // The folder passed in must not be used here, because the progress names a run folder of
        // its own.
        QVERIFY(DiskNote::note(p, s("/elsewhere"), Qt::red).text.startsWith(s("Space still needed")));
        // Exactly one question, and to the temporary folder: neither the missing folders on the
        // way up nor "/elsewhere" may show in the list.
        QCOMPARE(asked, QStringList{dir.path()});
        QCOMPARE(DiskNote::existingFolder(dir.path()), dir.path());
        // An empty path stays empty and does not turn into the current folder.
        QCOMPARE(DiskNote::existingFolder(QString()), QString());
    }
};

// As in other tests with their class in a .cpp, the moc file has to follow the class, since it
// needs the full declaration.
QV_TEST_MAIN(TestProgressLooks)
#include "tst_ProgressLooks.moc"
