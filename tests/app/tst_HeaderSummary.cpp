/*
 * Checks how readings of profile pages turn into what the header and the sidebar show, with plain
 * PageReading values and no window. Each test builds its readings with page(), hands them to
 * HeaderSummary::statusOf() or tick(), and compares the status per profile id, the blink phase,
 * the active profile or the strip's texts. The summary object carries the blink phase from one
 * tick to the next, so each test that calls tick() makes a fresh one.
 */
#include "app/HeaderSummary.h"
#include "support/TestMain.h"

// QTest stores data columns as QVariant, so both enums must be declared as metatypes before
// addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(ProfileStatus)
Q_DECLARE_METATYPE(ComfyRunner::State)

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The defaults describe a profile that is not waiting and has nothing counted. The name is derived
// from the id, so page("b", ...) is called "Profile b", which the strip tests rely on.
PageReading page(const char *id, ComfyRunner::State state, bool queued = false, int done = 0, int failed = 0,
                 int total = 0)
{
    PageReading r;
    r.profileId = s(id);
    r.name = s("Profile ") + s(id);
    r.runState = state;
    r.queued = queued;
    r.done = done;
    r.failed = failed;
    r.total = total;
    return r;
}
} // namespace

class TestHeaderSummary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void statusOfEachRunState_data()
    {
        QTest::addColumn<ComfyRunner::State>("state");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("total");
        QTest::addColumn<ProfileStatus>("expected");
        using S = ProfileStatus;
        const auto Idle = ComfyRunner::Idle;
        const auto Running = ComfyRunner::Running;
        const auto Paused = ComfyRunner::Paused;
        // 0 done of 0 counted must stay Idle: without a total there is nothing to call finished,
        // although done equals total.
        QTest::newRow("no run yet") << Idle << false << 0 << 0 << 0 << S::Idle;
        QTest::newRow("idle, part made") << Idle << false << 5 << 0 << 10 << S::Idle;
        QTest::newRow("idle, all made") << Idle << false << 10 << 0 << 10 << S::Done;
        // 11 of 10 is still Done, so reaching the total counts and not being equal to it.
        QTest::newRow("idle, more made than counted") << Idle << false << 11 << 0 << 10 << S::Done;
        QTest::newRow("idle after failures") << Idle << false << 10 << 3 << 13 << S::Error;
        // One failure is enough for Error, even with no total and nothing done.
        QTest::newRow("idle, a failure and nothing made") << Idle << false << 0 << 1 << 0 << S::Error;
        QTest::newRow("running") << Running << false << 2 << 0 << 10 << S::Running;
        // A failure outranks the live state: running, paused and waiting rows all become
        // ErrorActive once failed is above zero.
        QTest::newRow("running with failures") << Running << false << 2 << 1 << 10 << S::ErrorActive;
        // 10 of 10 is Done only for an idle profile; while the run lasts it stays Running.
        QTest::newRow("running, all made so far") << Running << false << 10 << 0 << 10 << S::Running;
        QTest::newRow("paused") << Paused << false << 2 << 0 << 10 << S::Paused;
        QTest::newRow("paused with failures") << Paused << false << 2 << 1 << 10 << S::ErrorActive;
        QTest::newRow("waiting for PCs") << Idle << true << 0 << 0 << 10 << S::Paused;
        QTest::newRow("waiting for PCs after failures") << Idle << true << 0 << 2 << 10 << S::ErrorActive;
        // queued is weighed before the run state, so Running with queued set gives Paused, not
        // Running.
        QTest::newRow("waiting wins over running") << Running << true << 0 << 0 << 10 << S::Paused;
        QTest::newRow("waiting, everything made before") << Idle << true << 10 << 0 << 10 << S::Paused;
    }
    void statusOfEachRunState()
    {
        QFETCH(ComfyRunner::State, state);
        QFETCH(bool, queued);
        QFETCH(int, done);
        QFETCH(int, failed);
        QFETCH(int, total);
        QFETCH(ProfileStatus, expected);
        const PageReading r = page("a", state, queued, done, failed, total);
        QCOMPARE(HeaderSummary::statusOf(r), expected);
        // Busy is what the close, clear and restart checks refuse on.
        QCOMPARE(r.busy(), queued || state != ComfyRunner::Idle);
    }

    void blinkPhaseAlternatesWithEveryTick()
    {
        HeaderSummary summary;
        const QList<PageReading> pages{page("a", ComfyRunner::Running, false, 1, 0, 5),
                                       page("b", ComfyRunner::Idle, false, 5, 0, 5)};
        QList<bool> phases;
        for (int i = 0; i < 4; ++i) {
            // One summary serves all four ticks because the phase lives in it. It starts dark and
            // flips before the result is returned, so the first tick reports true.
            const HeaderSummary::Result r = summary.tick(pages, {});
            QCOMPARE(r.blinkOn, summary.blinkPhase());
            ProfileStatus a{}, b{};
            QVERIFY(r.statusFor(s("a"), &a));
            QVERIFY(r.statusFor(s("b"), &b));
            QCOMPARE(a, ProfileStatus::Running);
            QCOMPARE(b, ProfileStatus::Done);
            phases << r.blinkOn;
        }
        QCOMPARE(phases, (QList<bool>{true, false, true, false}));
    }

    void rowsWithoutAPageGetNoStatus()
    {
        HeaderSummary summary;
        const HeaderSummary::Result r = summary.tick({page("a", ComfyRunner::Idle)}, {});
        ProfileStatus status = ProfileStatus::Done;
        // For an unknown id statusFor() returns false and leaves the output alone. Starting from
        // Done, which is not what page "a" has, makes a stray write visible.
        QVERIFY(!r.statusFor(s("gone"), &status));
        QCOMPARE(status, ProfileStatus::Done); // untouched: the row keeps its look
    }

    void theStripFollowsTheFirstGeneratingIdNotTheListOrder()
    {
        HeaderSummary summary;
        // The ids are out of order on purpose. "0" sorts first but is paused, and "a" is running
        // but queued, so neither counts as generating. Of "b" and "c" the smaller id wins, though
        // "c" is listed first.
        QList<PageReading> pages{page("c", ComfyRunner::Running, false, 1, 0, 4),
                                 page("b", ComfyRunner::Running, false, 2, 0, 4),
                                 page("a", ComfyRunner::Running, true, 0, 0, 4), // waits for its PCs
                                 page("0", ComfyRunner::Paused, false, 3, 0, 4)};
        const HeaderSummary::Result r = summary.tick(pages, s("Selected"));
        QCOMPARE(r.activeProfileId, s("b"));
        QVERIFY(r.logoRunning());
        // Name and count both come from page "b", 2 of 4; the selected name passed to tick() is
        // not used while something generates.
        QCOMPARE(r.strip.text, s("Generating  ·  Profile b"));
        QCOMPARE(r.strip.countText, s("2 / 4 scenes"));
        ProfileStatus c{}, b{};
        QVERIFY(r.statusFor(s("c"), &c) && r.statusFor(s("b"), &b));
        QCOMPARE(c, ProfileStatus::Running); // both blink
        QCOMPARE(b, ProfileStatus::Running);
    }

    void nothingGeneratingSaysReady()
    {
        HeaderSummary summary;
        // One profile waits and one is paused. Neither is generating, so no profile is active and
        // the strip falls back to the selected name.
        const QList<PageReading> pages{page("a", ComfyRunner::Idle, true), page("b", ComfyRunner::Paused)};
        HeaderSummary::Result r = summary.tick(pages, s("Harbor run"));
        QVERIFY(r.activeProfileId.isEmpty());
        QVERIFY(!r.logoRunning());
        QCOMPARE(r.strip.text, s("Ready  ·  Harbor run"));
        QVERIFY(!r.strip.showProgress);
        // An empty selected name drops the separator as well, so no dangling dot is left behind
        // "Ready".
        r = summary.tick(pages, QString());
        QCOMPARE(r.strip.text, s("Ready"));
    }

    void stripTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("eta");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("count");
        QTest::addColumn<double>("share");
        // Count and share both use done plus failed: 10 + 3 gives 13 of 13 and a share of 1.0.
        QTest::newRow("failures count as shown")
            << s("Cats") << 10 << 3 << 13 << QString() << s("Generating  ·  Cats") << s("13 / 13 scenes") << 1.0;
        QTest::newRow("with a finish time") << s("Cats") << 1 << 0 << 4 << s("23:40") << s("Generating  ·  Cats")
                                            << s("1 / 4 scenes  ·  done around 23:40") << 0.25;
        QTest::newRow("a dash is no finish time")
            << s("Cats") << 1 << 0 << 4 << s("-") << s("Generating  ·  Cats") << s("1 / 4 scenes") << 0.25;
        // A total of zero must yield a share of 0.0 rather than a division by zero.
        QTest::newRow("no scenes counted yet")
            << s("Cats") << 0 << 0 << 0 << QString() << s("Generating  ·  Cats") << s("0 / 0 scenes") << 0.0;
        // 5 + 2 gives 7 of 6: the text keeps the real numbers while the share is capped at 1.0.
        QTest::newRow("more shown than counted")
            << s("Cats") << 5 << 2 << 6 << QString() << s("Generating  ·  Cats") << s("7 / 6 scenes") << 1.0;
        QTest::newRow("thousands without separators") << s("Cats") << 1500 << 0 << 3000 << QString()
                                                      << s("Generating  ·  Cats") << s("1500 / 3000 scenes") << 0.5;
        QTest::newRow("profile gone from the store")
            << QString() << 1 << 0 << 2 << QString() << s("Generating  ·  ") << s("1 / 2 scenes") << 0.5;
        // Name and finish time both contain %1. Chained QString::arg calls would replace markers
        // inside text already inserted, so this row demands that both come out exactly as typed.
        QTest::newRow("a name with placeholders and markup")
            << s("<b>%1 %2</b>") << 1 << 0 << 2 << s("%1") << s("Generating  ·  <b>%1 %2</b>")
            << s("1 / 2 scenes  ·  done around %1") << 0.5;
    }
    void stripTexts()
    {
        QFETCH(QString, name);
        QFETCH(int, done);
        QFETCH(int, failed);
        QFETCH(int, total);
        QFETCH(QString, eta);
        QFETCH(QString, text);
        QFETCH(QString, count);
        QFETCH(double, share);
        // The strip shows progress only for a running page that is not queued, so every row uses
        // that state and varies just the name, the counts and the finish time.
        PageReading r = page("p", ComfyRunner::Running, false, done, failed, total);
        r.name = name;
        r.etaText = eta;
        HeaderSummary summary;
        const HeaderSummary::Result result = summary.tick({r}, s("Other"));
        QVERIFY(result.strip.showProgress);
        QCOMPARE(result.strip.text, text);
        QCOMPARE(result.strip.countText, count);
        QCOMPARE(result.strip.share, share);
    }
};

QV_TEST_GUILESS_MAIN(TestHeaderSummary)
#include "tst_HeaderSummary.moc"
