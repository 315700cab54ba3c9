/*
 * Tests the folder walk first directly, through scan(), and then through the panel, which runs it
 * on a pool thread and reports with scanDone. The first argument of that signal tells whether the
 * result replaced the list, and the number of signals tells how many scans finished. A new folder
 * raises the generation, which makes an older result stale; requests made during a scan are merged
 * into one follow-up; an unchanged signature leaves the items alone. initTestCase() shortens the
 * intervals before any panel exists, so the polling tests need little time.
 */
#include "support/TestMain.h"

#include "MediaFixtures.h"
#include "common/Timing.h"
#include "widgets/MediaPreviewPanel.h"
#include "widgets/MediaScan.h"
#include "common/MediaSuffixes.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include <memory>

using namespace MediaFixtures;

namespace {
// A role for the tests' own marker, which has to differ from the roles the panel uses. Items of a
// rebuilt list lack it, so it tells kept items from new ones.
constexpr int kMarkRole = Qt::UserRole + 40;
}

// The folder walk, its signature, and the panel's scan states across the pool thread.
class TestMediaScan : public QObject
{
    Q_OBJECT

private:
    // Runs the walk in the calling thread with the application's own suffix lists, so the result
    // is there on return.
    static MediaScan::Result scan(const QString &folder)
    {
        return MediaScan::run(folder, MediaSuffixes::images(), MediaSuffixes::videos());
    }

private Q_SLOTS:
    void initTestCase() { Timing::setScale(0.01); }

    void suffixes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("video");
        QTest::newRow("png") << "a.png" << true << false;
        QTest::newRow("upper case picture") << "A.PNG" << true << false;
        QTest::newRow("mixed case video") << "B.Mp4" << true << true;
        QTest::newRow("m4v is a video") << "clip.m4v" << true << true;
        QTest::newRow("webm below subfolders") << "x/y/z.webm" << true << true;
        // The last dot decides: "final" is part of the name and "jpeg" the suffix.
        QTest::newRow("jpeg") << "photo.final.jpeg" << true << false;
        QTest::newRow("jpe is not listed") << "c.jpe" << false << false;
        QTest::newRow("tiff is not listed") << "d.tiff" << false << false;
        // The whole name equals a known suffix, but without a dot it has none.
        QTest::newRow("no suffix") << "png" << false << false;
        // Nothing follows the last dot, so the "png" before it does not count.
        QTest::newRow("trailing dot") << "e.png." << false << false;
        QTest::newRow("hidden file") << ".secret.png" << false << false;
    }
    void suffixes()
    {
        QFETCH(QString, name);
        QFETCH(bool, listed);
        QFETCH(bool, video);
        QTemporaryDir dir;
        QVERIFY(touch(dir.filePath(name), at(0)));
        const MediaScan::Result r = scan(dir.path());
        QCOMPARE(r.entries.size(), listed ? 1 : 0);
        if (listed) {
            // The path is the folder as given plus the relative name, with its letter case kept.
            QCOMPARE(r.entries.first().path, dir.path() + QLatin1Char('/') + name);
            QCOMPARE(r.entries.first().isVideo, video);
            QCOMPARE(r.entries.first().mtime, at(0).toMSecsSinceEpoch());
        }
        // Asked with the bare name and for unlisted files too; the answer must agree with the flag
        // the walk stored.
        QCOMPARE(MediaSuffixes::isVideo(name), video);
    }

    void newestFirstAcrossSubfolders()
    {
        QTemporaryDir dir;
        QVERIFY(touch(dir.filePath(QStringLiteral("old.png")), at(0)));
        QVERIFY(touch(dir.filePath(QStringLiteral("run 2/newest.mp4")), at(30)));
        QVERIFY(touch(dir.filePath(QStringLiteral("run 1/deep/middle.jpg")), at(10)));
        // The newest file of all, so it would be first if the walk let other suffixes through.
        QVERIFY(touch(dir.filePath(QStringLiteral("notes.txt")), at(50)));
        const MediaScan::Result r = scan(dir.path());
        QCOMPARE(r.entries.size(), 3);
        QVERIFY(r.entries.at(0).path.endsWith(QLatin1String("run 2/newest.mp4")));
        QVERIFY(r.entries.at(1).path.endsWith(QLatin1String("run 1/deep/middle.jpg")));
        QVERIFY(r.entries.at(2).path.endsWith(QLatin1String("old.png")));
    }

    void linkedFoldersAreNotFollowed()
    {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        QVERIFY(touch(elsewhere.filePath(QStringLiteral("outside.png")), at(0)));
        // The target comes first and the link second. The one picture lies behind the link, so a
        // single entry would show that the link was followed.
        QVERIFY(QFile::link(elsewhere.path(), dir.filePath(QStringLiteral("link"))));
        QVERIFY(scan(dir.path()).entries.isEmpty());
    }

    void emptyResults_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("no folder") << QString();
        QTest::newRow("missing folder") << QStringLiteral("missing");
        QTest::newRow("names a file") << QStringLiteral("file.png");
    }
    void emptyResults()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QVERIFY(touch(dir.filePath(QStringLiteral("file.png")), at(0)));
        // An empty relative path must not go through filePath(): that would name the temporary
        // folder itself, which does hold a picture.
        const MediaScan::Result r = scan(relative.isEmpty() ? QString() : dir.filePath(relative));
        QVERIFY(r.entries.isEmpty());
        // With no entries mixed in, the signature is still its starting value.
        QCOMPARE(r.signature, MediaScan::kSeed);
    }

    void stopsAtTwentyThousand()
    {
        QTemporaryDir dir;
        const int total = MediaScan::kMaxEntries + 25;
        for (int i = 0; i < total; ++i) {
            QFile f(dir.filePath(QStringLiteral("f%1.png").arg(i)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            // Fixed times for every 997th file, while the rest keep their creation time, give the
            // sort times that do not follow the order of creation.
            if (i % 997 == 0)
                QVERIFY(setTime(f.fileName(), at(i)));
        }
        const MediaScan::Result r = scan(dir.path());
        QCOMPARE(r.entries.size(), MediaScan::kMaxEntries);
        // Equal times are allowed, as many files are made within the same moment. Which 25 files
        // are left out is not pinned down.
        for (int i = 1; i < r.entries.size(); ++i)
            QVERIFY(r.entries.at(i - 1).mtime >= r.entries.at(i).mtime);
    }

    void signatureFollowsChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("nothing") << QString();
        QTest::newRow("touch") << QStringLiteral("touch");
        QTest::newRow("rename") << QStringLiteral("rename");
        QTest::newRow("add") << QStringLiteral("add");
        QTest::newRow("add other file") << QStringLiteral("addText");
    }
    void signatureFollowsChanges()
    {
        QFETCH(QString, change);
        QTemporaryDir dir;
        QVERIFY(touch(dir.filePath(QStringLiteral("a.png")), at(0)));
        QVERIFY(touch(dir.filePath(QStringLiteral("b.mp4")), at(1)));
        // Taken before the change, so the two signatures differ by that one step alone.
        const quint64 before = scan(dir.path()).signature;
        if (change == QLatin1String("touch"))
            QVERIFY(setTime(dir.filePath(QStringLiteral("a.png")), at(5)));
        else if (change == QLatin1String("rename"))
            QVERIFY(QFile::rename(dir.filePath(QStringLiteral("a.png")), dir.filePath(QStringLiteral("c.png"))));
        else if (change == QLatin1String("add"))
            QVERIFY(touch(dir.filePath(QStringLiteral("d.webp")), at(0)));
        else if (change == QLatin1String("addText"))
            QVERIFY(touch(dir.filePath(QStringLiteral("d.txt")), at(0)));
        // A rename keeps the time, so the path has to count. The added picture is no newer than
        // the others, so comparing the newest time would miss it. A text file is not an entry and
        // must change nothing.
        const bool changes = change == QLatin1String("touch") || change == QLatin1String("rename")
                             || change == QLatin1String("add");
        QCOMPARE(scan(dir.path()).signature != before, changes);
    }

    // --- the panel's scan states ---

    void neverScannedShowsNothingUntilFirstScan()
    {
        MediaPreviewPanel panel;
        QVERIFY(panel.status()->text().isEmpty());
        // A refresh without a folder still runs and reports a scan; its result is what brings up
        // the prompt.
        panel.refresh(false);
        QVERIFY(waitForScan(&panel));
        QCOMPARE(panel.status()->text(), QStringLiteral("Choose an output folder first."));
    }

    void sameFolderStartsNothing()
    {
        QTemporaryDir dir;
        MediaPreviewPanel panel;
        panel.setFolder(dir.path());
        QCOMPARE(panel.currentGeneration(), 1);
        QVERIFY(waitForScan(&panel));
        // Asking for the folder already shown is ignored: the generation stays at 1 and no scan
        // begins.
        panel.setFolder(dir.path());
        QCOMPARE(panel.currentGeneration(), 1);
        QVERIFY(!panel.isScanning());
    }

    void missingFolderSaysNothingHere()
    {
        QTemporaryDir dir;
        MediaPreviewPanel panel;
        // A folder that is named but missing gets a different text from no folder at all.
        panel.setFolder(dir.filePath(QStringLiteral("not there")));
        QVERIFY(waitForScan(&panel));
        QCOMPARE(panel.status()->text(),
                 QStringLiteral("Nothing here yet. Generated images and videos appear here by themselves."));
    }

    // The old folder's result arrives after the change and must not replace the new list.
    void folderChangeDropsOldResult()
    {
        QTemporaryDir oldDir;
        QTemporaryDir newDir;
        for (int i = 0; i < 300; ++i)
            QVERIFY(touch(oldDir.filePath(QStringLiteral("old%1.png").arg(i)), at(i)));
        QVERIFY(touch(newDir.filePath(QStringLiteral("new.png")), at(0)));

        MediaPreviewPanel panel;
        QSignalSpy done(&panel, &MediaPreviewPanel::scanDone);
        panel.setFolder(oldDir.path());
        // The event loop does not run between the two calls, so even a finished first scan cannot
        // deliver its result before the folder changes.
        panel.setFolder(newDir.path());
        QCOMPARE(panel.currentGeneration(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 20000);
        // The first result belongs to generation 1 while the panel is at 2, so it is reported as
        // not accepted and its 300 entries are dropped.
        QCOMPARE(done.at(0).at(0).toBool(), false);
        QCOMPARE(done.at(1).at(0).toBool(), true);
        QCOMPARE(panel.currentEntries().size(), 1);
        QVERIFY(panel.currentEntries().first().path.endsWith(QLatin1String("new.png")));
        QVERIFY(!panel.isScanning());
    }

    void wishesDuringScanCollapse_data()
    {
        QTest::addColumn<bool>("firstReset");
        QTest::addColumn<bool>("secondReset");
        QTest::addColumn<bool>("accepted");
        // Both rows scan an unchanged folder, so the reset wish alone decides whether the list is
        // replaced.
        QTest::newRow("no reset: unchanged folder keeps the list") << false << false << false;
        QTest::newRow("one reset replaces the list") << false << true << true;
    }
    void wishesDuringScanCollapse()
    {
        QFETCH(bool, firstReset);
        QFETCH(bool, secondReset);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        QVERIFY(touch(dir.filePath(QStringLiteral("a.png")), at(0)));
        MediaPreviewPanel panel;
        panel.setFolder(dir.path());
        QVERIFY(waitForScan(&panel));
        // A marker, not the pointer: a rebuilt list may reuse the old item's address.
        panel.list()->item(0)->setData(kMarkRole, true);

        QSignalSpy done(&panel, &MediaPreviewPanel::scanDone);
        // The first call starts a scan. The next two find it running and are merged into one
        // follow-up, which makes two results in all and not three.
        panel.refresh(false);
        panel.refresh(firstReset);
        panel.refresh(secondReset);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 20000);
        // Leaves time for a third scan to show itself; waiting for two signals alone would not
        // reveal it.
        QTest::qWait(100);
        QCOMPARE(done.size(), 2);
        QCOMPARE(done.at(1).at(0).toBool(), accepted);
        // A replaced list has new items, so the marker is gone exactly when the follow-up was
        // accepted.
        QCOMPARE(panel.list()->item(0)->data(kMarkRole).toBool(), !accepted);
    }

    void unchangedPollKeepsItems()
    {
        QTemporaryDir dir;
        QVERIFY(touch(dir.filePath(QStringLiteral("a.png")), at(0)));
        MediaPreviewPanel panel;
        panel.setFolder(dir.path());
        QVERIFY(waitForScan(&panel));
        panel.list()->item(0)->setData(kMarkRole, true);
        panel.refresh(false);
        // Created after refresh() and still in time, because the result is delivered through the
        // event loop, which first runs in wait().
        QSignalSpy done(&panel, &MediaPreviewPanel::scanDone);
        QVERIFY(done.wait(20000));
        QCOMPARE(done.at(0).at(0).toBool(), false);
        QVERIFY(panel.list()->item(0)->data(kMarkRole).toBool());

        QVERIFY(touch(dir.filePath(QStringLiteral("b.png")), at(9)));
        panel.refresh(false);
        QVERIFY(done.wait(20000));
        QCOMPARE(done.at(1).at(0).toBool(), true);
        QCOMPARE(panel.list()->count(), 2);
        // The new file is at row 0 and the old one at row 1. Neither has the marker, so an
        // accepted result rebuilds all items instead of inserting one.
        QVERIFY(!panel.list()->item(0)->data(kMarkRole).toBool());
        QVERIFY(!panel.list()->item(1)->data(kMarkRole).toBool());
    }

    void refreshSoonRunsOnce()
    {
        QTemporaryDir dir;
        MediaPreviewPanel panel;
        panel.setFolder(dir.path());
        QVERIFY(waitForScan(&panel));
        QSignalSpy done(&panel, &MediaPreviewPanel::scanDone);
        // Three wishes, the last one 5 ms later, must end in a single scan.
        panel.refreshSoon();
        panel.refreshSoon();
        QTest::qWait(5);
        panel.refreshSoon();
        QVERIFY(done.wait(20000));
        QTest::qWait(200); // several soon intervals
        // The panel is not shown, so no polling adds to the count.
        QCOMPARE(done.size(), 1);
    }

    void pollsOnlyWhileShownAndWide_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("polled");
        QTest::newRow("hidden") << false << 300 << false;
        QTest::newRow("shown") << true << 300 << true;
        // The limit lies between this row and the next: 50 pixels is too narrow, 51 is enough.
        QTest::newRow("shown but narrow") << true << 50 << false;
        QTest::newRow("shown at the least width") << true << 51 << true;
    }
    void pollsOnlyWhileShownAndWide()
    {
        QFETCH(bool, shown);
        QFETCH(int, width);
        QFETCH(bool, polled);
        QTemporaryDir dir;
        // As a child of a larger window the panel can be made this narrow, while a window of its
        // own could be widened by the window system. The host also owns and deletes it.
        QWidget host;
        host.resize(600, 600);
        auto *panel = new MediaPreviewPanel(&host);
        // Lifts the panel's minimum size, which could otherwise override the small widths.
        panel->setMinimumSize(0, 0);
        panel->setGeometry(0, 0, width, 400);
        panel->setFixedWidth(width);
        panel->setFolder(dir.path());
        QVERIFY(waitForScan(panel));
        // Created after the first scan has been reported, so what it counts comes from polling.
        QSignalSpy done(panel, &MediaPreviewPanel::scanDone);
        if (shown) {
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
        }
        // Makes sure that showing the host has not changed the width the row is about.
        QCOMPARE(panel->width(), width);
        // The interval after scaling, so the wait below covers six polls whatever the scale is.
        const int pollMs = Timing::ms(Intervals::kMediaPollMs);
        if (polled) {
            QVERIFY(done.wait(20000));
        } else {
            QTest::qWait(pollMs * 6);
            QCOMPARE(done.size(), 0);
            // Asked for directly, a hidden or narrow card still scans.
            panel->refreshSoon();
            QVERIFY(done.wait(20000));
        }
    }

    // The job never reaches back into the panel; a panel gone first just drops the result.
    void panelDestroyedWhileScanning()
    {
        QTemporaryDir dir;
        // Enough files to keep the walk busy, so the panel can go away in the middle of it.
        for (int i = 0; i < 2000; ++i)
            QVERIFY(touch(dir.filePath(QStringLiteral("p%1.png").arg(i)), at(i)));
        for (int round = 0; round < 20; ++round) {
            auto panel = std::make_unique<MediaPreviewPanel>();
            panel->setFolder(dir.path());
            QVERIFY(panel->isScanning());
            // Even rounds destroy the panel at once; odd ones run the event loop for a moment
            // first, so destruction meets the job at different stages.
            if (round % 2)
                QTest::qWait(1);
            panel.reset();
        }
        // Lets the remaining jobs finish before the temporary folder is removed. Results still
        // queued are handled right after, when no panel is left to take them.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    void panelsScanSideBySide()
    {
        QTemporaryDir dir;
        // 500 files share seven different times, about 71 each, so equal times must not cost
        // entries.
        for (int i = 0; i < 500; ++i)
            QVERIFY(touch(dir.filePath(QStringLiteral("s%1.webp").arg(i)), at(i % 7)));
        MediaPreviewPanel a;
        MediaPreviewPanel b;
        MediaPreviewPanel c;
        QSignalSpy da(&a, &MediaPreviewPanel::scanDone);
        QSignalSpy db(&b, &MediaPreviewPanel::scanDone);
        QSignalSpy dc(&c, &MediaPreviewPanel::scanDone);
        a.setFolder(dir.path());
        b.setFolder(dir.path());
        c.setFolder(dir.path());
        // Exactly one signal each: a result that reached the wrong panel would leave one spy short
        // and another with two.
        QTRY_VERIFY_WITH_TIMEOUT(da.size() == 1 && db.size() == 1 && dc.size() == 1, 20000);
        QCOMPARE(a.currentEntries().size(), 500);
        QCOMPARE(b.currentEntries().size(), 500);
        QCOMPARE(c.currentEntries().size(), 500);
    }
};

QV_TEST_MAIN(TestMediaScan)
#include "tst_MediaScan.moc"
