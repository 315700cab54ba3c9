// Renders the Progress card of the project page in each look and in the states of a run (idle,
// running on two PCs, paused, finished with failures), and writes each as PNG:
//   QV_GALLERY_DIR=/some/folder ctest -R tst_ProgressGallery
// Without QV_GALLERY_DIR the pictures go to the test's temporary folder and are removed at exit.
#include "comfy/Connections.h"
#include "comfy/RunGroup.h"
#include "common/Clock.h"
#include "model/SceneTools.h"
#include "page/IdleCounts.h"
#include "page/ProfilePage.h"
#include "page/ProgressCard.h"
#include "page/ProgressDisplay.h"
#include "page/ProjectFolders.h"
#include "support/GalleryOutput.h"
#include "support/PageHarness.h"
#include "support/ScriptedDecisions.h"
#include "support/TestMain.h"
#include "widgets/Theme.h"
#include "widgets/ThemeSettings.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>

// Takes one ProfilePage through idle, running, paused and finished, and saves its Progress card in
// each. The run itself is real, with two fake servers that hold their jobs, so the page's state
// comes from the run group. The figures are not: once the group has reached a state, they are
// written straight into the page's progress record, and the display is then told to refresh. That
// order matters, because the run's own handlers write to the same record and would change figures
// set too early.
Q_DECLARE_METATYPE(ThemeMode)

namespace {

bool save(QWidget *widget, const QString &name)
{
    return GalleryOutput::saveWidget(widget, name + QStringLiteral(".png"));
}

// A result of the scene in the folder, as a run leaves it.
void writeResult(const QString &folder, const QString &scene, int hue)
{
    QDir().mkpath(folder);
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(hue % 360, 140, 200));
    image.save(QDir(folder).filePath(scene + QStringLiteral(".png")));
}

RunningScene runningFor(const QString &name, const QString &pc, qint64 elapsedMs)
{
    RunningScene scene;
    scene.name = name;
    scene.pc = pc;
    // Counts back from the clock as it stands now, so this has to be called after the clock is
    // advanced; otherwise the advance would be added to the elapsed time.
    scene.startedMs = Clock::monotonicMs() - elapsedMs;
    return scene;
}

// A failed scene is given without files.
RecentScene recent(const QString &name, bool ok, qint64 ms, const QStringList &files = {})
{
    RecentScene scene;
    scene.name = name;
    scene.ok = ok;
    scene.ms = ms;
    scene.files = files;
    return scene;
}

} // namespace

class TestProgressGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ThemeSettings::load();
        QVERIFY(QDir().mkpath(GalleryOutput::folder()));
    }

    void grab_data()
    {
        QTest::addColumn<ThemeMode>("look");
        for (const ThemeMode look : {ThemeMode::Dark, ThemeMode::Light})
            QTest::newRow(qPrintable(Theme::toString(look))) << look;
    }
    void grab()
    {
        QFETCH(ThemeMode, look);
        const QString name = Theme::toString(look);
        Theme::apply(look);
        PageHarness h(2, 60000);
        // Held jobs stay unfinished until finishRunningJob(), so each PC is stopped at its first
        // scene while the figures are put in.
        h.server(0).setHoldJobs(true);
        h.server(1).setHoldJobs(true);
        const QString id = h.addProfile(QStringLiteral("Cats"), 8);
        Profile p = h.store.copyOf(id);
        p.projectName = QStringLiteral("Cats at the window");
        // The first scene takes the long name and later plays the failed one.
        p.scenes[0].name = QStringLiteral("Cats, dogs and a very long scene name that has to wrap");
        h.store.update(p);
        const QString folder = ProjectFolders::projectFolder(p);

        ScriptedDecisions decisions;
        ProfilePage page(&h.store, id, nullptr, &decisions);
        page.resize(1440, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::qWait(50);
        ProgressCard *card = page.progressCard();
        QVERIFY(save(card, QStringLiteral("progress-%1-idle").arg(name)));

        // Running on two PCs, as the run's handlers record it.
        page.group()->start(PageHarness::planOf(p, folder), Connections::all());
        QTRY_COMPARE(page.group()->pcInfos().size(), 2);
        // One job sent to each PC means that the start of the run is over and its handlers have
        // made their entries.
        QTRY_VERIFY(h.server(0).requestCount("POST", QStringLiteral("/prompt")) == 1
                    && h.server(1).requestCount("POST", QStringLiteral("/prompt")) == 1);
        // A reference into the page, not a copy: the display reads what is written here.
        RunProgress &progress = page.context().progress;
        Clock::advance(3600000); // so that the run can have begun a while ago
        // 754000 ms is 12 minutes 34 seconds. The hour added above keeps the start time from
        // falling before the clock's zero.
        progress.runStartedMs = Clock::monotonicMs() - 754000;
        progress.done = 3;
        progress.failed = 1;
        progress.total = 8;
        progress.finishedThisRun = 3;
        // Three scenes of 95 seconds make 285 seconds, the same total as the times per PC below: 2
        // x 90 + 105.
        progress.finishedMs = 3 * 95000;
        progress.imagesMade = 3;
        progress.imageScenes = 3;
        progress.imageSceneMs = 3 * 95000;
        progress.pcTimes.insert(QStringLiteral("This PC"), {2 * 90000, 2});
        progress.pcTimes.insert(QStringLiteral("PC 2"), {105000, 1});
        // The keys count from 0, so Scene 5 has key 4.
        progress.runningScenes.insert(4, runningFor(QStringLiteral("Scene 5"), QStringLiteral("This PC"), 41000));
        // 400 seconds against an average of 95: a scene that takes far longer than expected.
        progress.runningScenes.insert(5, runningFor(QStringLiteral("Scene 6"), QStringLiteral("PC 2"), 400000));
        // Follows each change to the running scenes, here and after the pause.
        progress.updateNowName();
        progress.resultBytes = 3 * 2400000;
        progress.scenesWithFiles = 3;
        for (int i = 1; i <= 3; ++i)
            writeResult(folder, QStringLiteral("Scene %1").arg(i + 1), i * 70);
        // The files are looked up in the folder, so they were written just before. They belong to
        // Scenes 2 to 4; the renamed first scene failed and has none.
        progress.recent = {recent(QStringLiteral("Scene 4"), true, 97000,
                                  IdleCounts::absoluteResultFiles(folder, QStringLiteral("Scene 4"))),
                           recent(p.scenes[0].name, false, 12000),
                           recent(QStringLiteral("Scene 3"), true, 88000,
                                  IdleCounts::absoluteResultFiles(folder, QStringLiteral("Scene 3")))};
        // The list of recent scenes has a refresh of its own, beside the one for the figures.
        page.progressDisplay()->rebuildRecent();
        page.progressDisplay()->updateProgressUi();
        QTest::qWait(50);
        QVERIFY(save(card, QStringLiteral("progress-%1-running-two-pcs").arg(name)));

        // The same beside an open media card on a narrower page.
        page.resize(1200, 900);
        page.toggleMediaPanel();
        QTest::qWait(400);
        page.progressDisplay()->updateProgressUi();
        QTest::qWait(50);
        QVERIFY(save(&page, QStringLiteral("progress-%1-running-1200-open").arg(name)));
        // Closes the media card and restores the width, so that the later cards have the same size
        // as the first ones.
        page.toggleMediaPanel();
        page.resize(1440, 900);
        QTest::qWait(400);

        // Paused: both PCs finish their scene first.
        page.group()->pause();
        // A pause takes effect only when the current scenes end, so without these two calls the
        // state would never become Paused.
        h.server(0).finishRunningJob();
        h.server(1).finishRunningJob();
        QTRY_COMPARE(page.runState(), ComfyRunner::Paused);
        // The two running scenes were entered by hand and are taken out by hand; done then grows
        // by the same two, from 3 to 5.
        progress.runningScenes.clear();
        progress.updateNowName();
        progress.done = 5;
        progress.failed = 1;
        page.progressDisplay()->updateProgressUi();
        QTest::qWait(600); // the glow goes out on its next refresh
        QVERIFY(save(card, QStringLiteral("progress-%1-paused").arg(name)));

        // Finished with failures: what the end of the run leaves, then the idle count.
        page.group()->stop();
        // Waits for the run to end by itself before the figures of a finished run are set.
        QTRY_COMPARE(page.runState(), ComfyRunner::Idle);
        // 30 minutes 34 seconds.
        progress.lastRunMs = 1834000;
        progress.unfinished = false;
        page.context().memory.setFailedNames({p.scenes[0].name, QStringLiteral("Scene 8")});
        // Writes Scenes 2 to 7. With the two failed names above, all eight scenes are accounted
        // for: six with a picture, two without.
        for (int i = 1; i <= 6; ++i)
            writeResult(folder, QStringLiteral("Scene %1").arg(i + 1), i * 50);
        // Runs after the files and the failed names are in place, as it counts from them.
        page.progressDisplay()->refreshIdleCounts();
        QTest::qWait(50);
        QVERIFY(save(card, QStringLiteral("progress-%1-finished-with-failures").arg(name)));
        // Proves that the failures reached the card, beyond what the picture shows.
        QCOMPARE(card->widgets().etaLabel->text(), QStringLiteral("Finished with errors"));
    }
};

QV_TEST_MAIN(TestProgressGallery)
#include "tst_ProgressGallery.moc"
