/*
 * Drives the media card as a user would: filters, search, thumbnails, viewer, context menu and
 * properties. A typical test fills a temporary folder with files of fixed times, calls open() to
 * wait for the first scan, and reads the text, icon and data roles of the list items. The list is
 * newest first, so the time offsets decide which file is item 0. Menus and dialogs block the
 * signal that opens them, so whenMenuShown() and ModalAnswerer are armed before it is emitted, and
 * results can be compared as soon as the emit returns.
 */
#include "support/TestMain.h"

#include "MediaFixtures.h"
#include "UrlRecorder.h"
#include "platform/VideoThumbnails.h"
#include "support/ModalAnswerer.h"
#include "widgets/MediaPreviewPanel.h"
#include "widgets/MediaThumbnails.h"
#include "widgets/MediaViewer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace MediaFixtures;

namespace {

QStringList texts(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out << QString::fromUtf8(i);
    return out;
}

// Counts by the loaded mark and not by the icon. Files that hold no picture count too once they
// have been tried, which shortListLoadsAtMostFortyOneRows() uses with empty files.
int loadedCount(QListWidget *list)
{
    int n = 0;
    for (int i = 0; i < list->count(); ++i)
        n += list->item(i)->data(MediaPreviewPanel::kLoadedRole).toBool() ? 1 : 0;
    return n;
}

QStringList names(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Runs `action` on the next context menu that pops up.
void whenMenuShown(std::function<void(QMenu *)> action)
{
    // A menu blocks its caller but keeps timers running, so a poll can reach it from inside.
    // Callers capture locals by reference, so the menu has to appear while those locals are alive.
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            // Stopped before the action runs, because the action may spin the event loop and would
            // otherwise be entered again. The timer is deleted later since this is its own slot.
            poll->stop();
            poll->deleteLater();
            action(menu);
        }
    });
    poll->start();
}

// Triggers the entry through the keyboard, as a user could. Without a matching text the menu is
// closed, so the blocked caller returns and the test fails on a comparison instead of hanging.
void choose(QMenu *menu, const QString &text)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *a : actions) {
        if (a->text() == text) {
            menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
    }
    menu->close();
}

QStringList actionTexts(QMenu *menu)
{
    QStringList out;
    const QList<QAction *> actions = menu->actions();
    for (QAction *a : actions)
        out << a->text();
    return out;
}

} // namespace

class TestMediaPreviewPanel : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and serves as the parent of a cache path that is not
    // created.
    QTemporaryDir dir;

    // A card showing `folder`, laid out and with its first scan in.
    void open(MediaPreviewPanel &panel, const QString &folder, const QSize &size = QSize(900, 900))
    {
        // The size is set before showing because it decides how many tiles are in view, and so how
        // many thumbnails load.
        panel.resize(size);
        panel.show();
        // A failed QVERIFY leaves this helper alone; the calling test carries on after it.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.setFolder(folder);
        QVERIFY(waitForScan(&panel));
        // Handles pending layout events, so item positions are valid when a test clicks on them or
        // reads them.
        QCoreApplication::processEvents();
    }

    // Lets the thumbnail timer run until it stops by itself.
    static void settleThumbs(MediaPreviewPanel &panel)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!panel.thumbsRunning(), 20000);
    }

    // `shown` follows the filter and the search, while `images` and `videos` count the whole
    // folder. With 1500 pictures, 10 videos and the video filter on, the line starts "10 shown"
    // but still names 1500 images.
    static QString statusFor(int shown, int images, int videos)
    {
        return QStringLiteral("%1 shown  \u2022  %2 images  \u2022  %3 videos  \u2022  newest first. "
                              "Double-click to open, right-click for more.")
            .arg(shown)
            .arg(images)
            .arg(videos);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Points at a folder that does not exist, so thumbnails on the machine running the tests
        // cannot change a tile.
        VideoThumbnails::setCacheRoot(dir.filePath(QStringLiteral("no-cache")));
    }

    void widgetTree()
    {
        MediaPreviewPanel panel;
        QCOMPARE(panel.objectName(), QStringLiteral("mediaPanel"));
        QCOMPARE(panel.search()->placeholderText(), QStringLiteral("Search by file name..."));
        QCOMPARE(panel.filterButton(0)->text(), QStringLiteral("All media"));
        QVERIFY(panel.filterButton(0)->isChecked());
        QCOMPARE(panel.list()->gridSize(), QSize(116, 128));
        QCOMPARE(panel.list()->iconSize(), QSize(96, 96));

        bool closed = false;
        panel.onClose = [&closed] { closed = true; };
        const QList<QPushButton *> buttons = panel.findChildren<QPushButton *>();
        // The close button is found by its label. The callback has to run within click(), since
        // `closed` is read right after the loop.
        for (QPushButton *b : buttons) {
            if (b->text() == QStringLiteral("\u2715"))
                b->click();
        }
        QVERIFY(closed);
    }

    // 1500 pictures and 10 videos: the list stops at 1000 items, the counts cover everything.
    void limitAndFilters()
    {
        QTemporaryDir media;
        for (int i = 0; i < 1500; ++i)
            QVERIFY(touch(media.filePath(QStringLiteral("p%1.png").arg(i)), at(i)));
        // Offsets 2000 to 2009 make the videos newer than all the pictures, which end at 1499, so
        // v9.mp4 comes first.
        for (int i = 0; i < 10; ++i)
            QVERIFY(touch(media.filePath(QStringLiteral("v%1.mp4").arg(i)), at(2000 + i)));
        MediaPreviewPanel panel;
        open(panel, media.path());

        QCOMPARE(panel.list()->count(), 1000);
        QCOMPARE(panel.status()->text(), statusFor(1000, 1500, 10));
        QCOMPARE(panel.list()->item(0)->text(), QStringLiteral("v9.mp4"));
        QListWidgetItem *first = panel.list()->item(0);
        QCOMPARE(first->data(MediaPreviewPanel::kPathRole).toString(), media.filePath(QStringLiteral("v9.mp4")));
        QCOMPARE(first->data(MediaPreviewPanel::kVideoRole).toBool(), true);
        QCOMPARE(first->toolTip(), QDir::toNativeSeparators(media.filePath(QStringLiteral("v9.mp4"))));
        // Equal cache keys mean the shared placeholder icon itself and not a look-alike: the video
        // is empty and the cache root holds nothing for it.
        QCOMPARE(first->icon().cacheKey(), MediaThumbnails::videoThumb().cacheKey());

        panel.filterButton(2)->click();
        QCOMPARE(panel.currentFilter(), 2);
        QCOMPARE(panel.list()->count(), 10);
        QCOMPARE(panel.status()->text(), statusFor(10, 1500, 10));
        QVERIFY(panel.filterButton(2)->isChecked());
        QVERIFY(!panel.filterButton(0)->isChecked());
        panel.filterButton(2)->click(); // the checked button stays checked
        QVERIFY(panel.filterButton(2)->isChecked());

        panel.filterButton(1)->click();
        // Filtering has to come before the cap. The newest 1000 files are 10 videos and 990
        // pictures, so capping first would leave 990 here.
        QCOMPARE(panel.list()->count(), 1000);
        QCOMPARE(panel.list()->item(0)->text(), QStringLiteral("p1499.png"));
        QVERIFY(!panel.filterButton(2)->isChecked());
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QString() << texts({"Sunset_01.png", "beach.mp4", "sunrise.JPG", "x.png"});
        QTest::newRow("blanks only") << QStringLiteral("   ")
                                     << texts({"Sunset_01.png", "beach.mp4", "sunrise.JPG", "x.png"});
        // "sunny days/x.png" also contains the text, but in its folder, so it must stay out.
        QTest::newRow("any letter case, not the folder") << QStringLiteral("SUN")
                                                         << texts({"Sunset_01.png", "sunrise.JPG"});
        // The blanks around the word are dropped; "each" is then found inside "beach.mp4".
        QTest::newRow("middle of the name, trimmed") << QStringLiteral(" each ") << texts({"beach.mp4"});
        QTest::newRow("no match") << QStringLiteral("zzz") << QStringList{};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QTemporaryDir media;
        QVERIFY(touch(media.filePath(QStringLiteral("Sunset_01.png")), at(4)));
        QVERIFY(touch(media.filePath(QStringLiteral("beach.mp4")), at(3)));
        QVERIFY(touch(media.filePath(QStringLiteral("sunrise.JPG")), at(2)));
        // Its item text is just "x.png": the list shows names without folders.
        QVERIFY(touch(media.filePath(QStringLiteral("sunny days/x.png")), at(1)));
        MediaPreviewPanel panel;
        open(panel, media.path());
        // Typed key by key, so the list is filtered again as the text grows. The empty row types
        // nothing and sees the list as the scan left it.
        QTest::keyClicks(panel.search(), text);
        QCOMPARE(names(panel.list()), expected);
        // The totals stay at 3 images and 1 video whatever the search hides.
        QCOMPARE(panel.status()->text(), statusFor(int(expected.size()), 3, 1));
    }

    // 30 pictures, all in view: five ticks of six, then the timer stops; scrolling restarts it.
    void thumbnailsSixPerTick()
    {
        QTemporaryDir media;
        for (int i = 0; i < 30; ++i)
            QVERIFY(writePicture(media.filePath(QStringLiteral("t%1.png").arg(i)), QSize(300, 150), Qt::red, at(i)));
        // Older files without a "t" in their names: the search below hides them, and clearing it
        // brings back a list long enough to scroll.
        for (int i = 0; i < 200; ++i)
            QVERIFY(touch(media.filePath(QStringLiteral("more/m%1.png").arg(i)), at(-1000 - i)));
        MediaPreviewPanel panel;
        open(panel, media.path(), QSize(1000, 900));
        settleThumbs(panel);
        // Rebuilds the list, which clears the loaded marks, so the count starts from 0 although
        // the pictures were loaded before.
        panel.search()->setText(QStringLiteral("t"));
        QCOMPARE(panel.list()->count(), 30);
        QVERIFY(panel.thumbsRunning());
        // The event loop does not run in here, so the panel's own timer cannot add a tick between
        // the direct calls: 6, 12, 18, 24 and 30 rows.
        for (int tick = 1; tick <= 5; ++tick) {
            panel.loadNextThumbs();
            QCOMPARE(loadedCount(panel.list()), 6 * tick);
            // The fifth call loads the last six rows and stops the timer itself; no extra empty
            // tick is needed.
            QCOMPARE(panel.thumbsRunning(), tick < 5);
        }
        const QIcon icon = panel.list()->item(0)->icon();
        QVERIFY(!icon.isNull());
        const QImage tile = icon.pixmap(112, 112).toImage();
        QCOMPARE(tile.size(), QSize(112, 112));
        QCOMPARE(tile.pixelColor(56, 56), QColor(Qt::red)); // 112 x 56, centred
        // A 300 x 150 picture shrinks to 112 x 56 and starts at row (112 - 56) / 2 = 28, so row 10
        // lies above it and stays transparent.
        QCOMPARE(tile.pixelColor(56, 10).alpha(), 0);

        panel.search()->clear();
        settleThumbs(panel);
        QVERIFY(panel.list()->verticalScrollBar()->maximum() > 0);
        // The timer has just stopped, so it can be running on the next line only because the
        // scroll bar moved.
        panel.list()->verticalScrollBar()->setValue(panel.list()->verticalScrollBar()->maximum());
        QVERIFY(panel.thumbsRunning());
    }

    // When the bottom-right corner of the view is empty, at most 41 rows from the top row load.
    void shortListLoadsAtMostFortyOneRows()
    {
        QTemporaryDir media;
        for (int i = 0; i < 60; ++i)
            QVERIFY(touch(media.filePath(QStringLiteral("s%1.png").arg(i)), at(i)));
        MediaPreviewPanel panel;
        // Cells are 116 x 128, so even ten across need only six rows, 768 pixels high. The sixty
        // tiles therefore end above the bottom of the view.
        open(panel, media.path(), QSize(1400, 1200));
        settleThumbs(panel);
        QCOMPARE(loadedCount(panel.list()), 41);
        // Row 40 is the 41st: the top row, 0, and the 40 after it.
        QVERIFY(panel.list()->item(40)->data(MediaPreviewPanel::kLoadedRole).toBool());
        QVERIFY(!panel.list()->item(41)->data(MediaPreviewPanel::kLoadedRole).toBool());
    }

    // Rebuilt lists take their icons from the cache; a broken picture is not decoded again.
    void cacheServesRebuiltLists()
    {
        QTemporaryDir media;
        const QString good = media.filePath(QStringLiteral("good.png"));
        const QString broken = media.filePath(QStringLiteral("broken.png"));
        QVERIFY(writePicture(good, QSize(40, 40), Qt::blue, at(2)));
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        f.close();
        // Set after closing the file, because writing changes its time. Being one second older
        // than good.png makes it item 1.
        QVERIFY(setTime(broken, at(1)));

        MediaPreviewPanel panel;
        open(panel, media.path());
        settleThumbs(panel);
        QVERIFY(!panel.list()->item(0)->icon().isNull());
        QVERIFY(panel.list()->item(1)->icon().isNull());
        // The failed decode takes a cache entry as well; that entry is what spares the file a
        // second attempt.
        QCOMPARE(panel.cachedThumbs(), 2);

        // Swap the contents: a decode would now give the opposite outcome.
        QVERIFY(QFile::remove(good));
        QVERIFY(QFile::rename(broken, good));
        QVERIFY(writePicture(broken, QSize(40, 40), Qt::green, at(1)));
        // Both names contain ".png", so the search hides nothing and merely forces the list to be
        // rebuilt.
        panel.search()->setText(QStringLiteral(".png"));
        settleThumbs(panel);
        // good.png now holds text and broken.png a real picture, yet both rows look as before, so
        // neither file was decoded again.
        QVERIFY(!panel.list()->item(0)->icon().isNull());
        QVERIFY(panel.list()->item(1)->icon().isNull());
    }

    // The 802nd distinct thumbnail empties the cache first; icons already set stay.
    void cacheEmptiesAboveEightHundred()
    {
        QTemporaryDir media;
        const int total = 810;
        // Falling offsets make c0.png the newest, so row numbers match file numbers.
        for (int i = 0; i < total; ++i)
            QVERIFY(writePicture(media.filePath(QStringLiteral("c%1.png").arg(i)), QSize(4, 4), Qt::yellow, at(total - i)));
        MediaPreviewPanel panel;
        open(panel, media.path(), QSize(1000, 900));
        QListWidget *list = panel.list();
        // Past 802 loads; the last few tiles may stay out of reach at the very bottom.
        int guard = 0;
        // Each round brings the first unloaded row to the top and lets its surroundings load. The
        // guard ends the loop if scrolling makes no more progress.
        while (loadedCount(list) < 805 && ++guard < 2000) {
            int row = 0;
            while (row < list->count() && list->item(row)->data(MediaPreviewPanel::kLoadedRole).toBool())
                ++row;
            // Fewer than 805 of the 810 rows are loaded here, so the inner loop stopped at an
            // existing item.
            list->scrollToItem(list->item(row), QAbstractItemView::PositionAtTop);
            QCoreApplication::processEvents();
            settleThumbs(panel);
        }
        const int loaded = loadedCount(list);
        QVERIFY(loaded >= 805);
        // The first 801 thumbnails fit. The 802nd clears them and becomes the first of a new
        // count, so 805 loaded rows leave 805 - 801 = 4 in the cache.
        QCOMPARE(panel.cachedThumbs(), loaded - 801);
        // The first row's thumbnail left the cache with the others, but the item keeps its own
        // icon.
        QVERIFY(!list->item(0)->icon().isNull());
    }

    void videoTileFromDesktopCache()
    {
        QTemporaryDir media;
        QTemporaryDir cache;
        const QString video = media.filePath(QStringLiteral("clip.m4v"));
        // Has to be offset 0: the copied entry records that time and would be refused for any
        // other.
        QVERIFY(touch(video, at(0)));
        QDir().mkpath(cache.filePath(QStringLiteral("large")));
        QVERIFY(QFile::copy(QStringLiteral(QV_TEST_DATA_DIR "/media/thumbcache/large/current.png"),
                            cache.filePath(QStringLiteral("large/") + VideoThumbnails::cacheName(video))));
        // Set before the panel opens, since the thumbnails are looked up while settleThumbs()
        // waits.
        VideoThumbnails::setCacheRoot(cache.path());
        MediaPreviewPanel panel;
        open(panel, media.path());
        settleThumbs(panel);
        // Put back before the checks, so a failing one cannot leave later tests with a root inside
        // a deleted folder.
        VideoThumbnails::setCacheRoot(dir.filePath(QStringLiteral("no-cache")));
        const QImage tile = panel.list()->item(0)->icon().pixmap(112, 112).toImage();
        // A point away from the badge; the colour is that of the prepared entry in "large".
        QCOMPARE(tile.pixelColor(80, 40), QColor(200, 30, 30));
        QCOMPARE(tile.pixelColor(20, 92), QColor(Qt::white)); // the play badge
    }

    // Without a desktop thumbnail the placeholder shows until the first frame is grabbed.
    void videoTileFromFirstFrame()
    {
        if (!videoBackend())
            QSKIP("no multimedia back end or no ffmpeg");
        QTemporaryDir media;
        QString error;
        QVERIFY2(makeVideo(media.filePath(QStringLiteral("made.m4v")), 0.5, &error), qPrintable(error));
        MediaPreviewPanel panel;
        open(panel, media.path());
        QCOMPARE(panel.status()->text(), statusFor(1, 0, 1));
        settleThumbs(panel);
        QListWidgetItem *item = panel.list()->item(0);
        // Taken as the mark of "no frame yet", to be compared with the icon until it changes.
        const qint64 placeholder = MediaThumbnails::videoThumb().cacheKey();
        // The grab may finish after the thumbnail timer has stopped, so a settled panel is not
        // enough to go by.
        QTRY_VERIFY_WITH_TIMEOUT(item->icon().cacheKey() != placeholder, 15000);
        const QImage tile = item->icon().pixmap(112, 112).toImage();
        QCOMPARE(tile.pixelColor(20, 92), QColor(Qt::white)); // the play badge over the frame
        // Asks just that the frame covers the centre, leaving its exact colour open.
        QVERIFY(tile.pixelColor(56, 56).alpha() > 0);
    }

    // Double-clicking the third video with the filter "Videos" opens the viewer over the videos only.
    void doubleClickOpensViewerOverListedFiles()
    {
        QTemporaryDir media;
        for (int i = 0; i < 4; ++i) {
            // Videos get offsets 0, 10, 20, 30 and pictures 5, 15, 25, 35, so the two kinds
            // alternate in the unfiltered list. Among the videos alone, v1 is third after v3 and
            // v2.
            QVERIFY(touch(media.filePath(QStringLiteral("v%1.webm").arg(i)), at(10 * i)));
            QVERIFY(touch(media.filePath(QStringLiteral("p%1.png").arg(i)), at(10 * i + 5)));
        }
        MediaPreviewPanel panel;
        open(panel, media.path());
        panel.filterButton(2)->click();
        QCoreApplication::processEvents();
        QListWidgetItem *third = panel.list()->item(2);
        QCOMPARE(third->text(), QStringLiteral("v1.webm"));

        QStringList seenPaths;
        int seenIndex = -1;
        ModalAnswerer::whenShown([&](QWidget *modal) {
            if (auto *viewer = qobject_cast<MediaViewer *>(modal)) {
                seenPaths = viewer->pathList();
                seenIndex = viewer->currentIndex();
            }
            // Closes the viewer; without this the emit below would not return.
            ModalAnswerer::pressEscape(modal);
        });
        Q_EMIT panel.list()->itemDoubleClicked(third);
        // The index counts within the filtered list. In the full order p3, v3, p2, v2, p1, v1 the
        // same file would be at 5.
        QCOMPARE(seenIndex, 2);
        QCOMPARE(seenPaths.size(), 4);
        for (const QString &p : qAsConst(seenPaths))
            QVERIFY(p.endsWith(QLatin1String(".webm")));
    }

    void contextMenu()
    {
        QTemporaryDir media;
        QVERIFY(touch(media.filePath(QStringLiteral("v.mp4")), at(2)));
        QVERIFY(touch(media.filePath(QStringLiteral("p.png")), at(1)));
        MediaPreviewPanel panel;
        open(panel, media.path());
        QListWidget *list = panel.list();

        // Empty space: nothing opens.
        Q_EMIT list->customContextMenuRequested(QPoint(list->viewport()->width() - 5, list->viewport()->height() - 5));
        QVERIFY(!QApplication::activePopupWidget());

        // Takes over file URLs from here on, so choosing an entry is recorded and no player
        // starts.
        UrlRecorder urls;
        QStringList offered;
        whenMenuShown([&](QMenu *menu) {
            offered = actionTexts(menu);
            choose(menu, QStringLiteral("Open in default player"));
        });
        // Item 0 is the video, which has the later time. Its first entry is worded differently
        // from that of a picture.
        Q_EMIT list->customContextMenuRequested(list->visualItemRect(list->item(0)).center());
        QCOMPARE(offered, texts({"Open in default player", "Show in folder", "Properties"}));
        QCOMPARE(urls.urls, QList<QUrl>{QUrl::fromLocalFile(media.filePath(QStringLiteral("v.mp4")))});

        whenMenuShown([&](QMenu *menu) {
            offered = actionTexts(menu);
            // choose() compares the whole text, so "Open" does not match "Open in default player".
            choose(menu, QStringLiteral("Open"));
        });
        Q_EMIT list->customContextMenuRequested(list->visualItemRect(list->item(1)).center());
        QCOMPARE(offered.first(), QStringLiteral("Open"));
        // The recorder still holds the video from the first menu, so the picture is the second
        // URL.
        QCOMPARE(urls.urls.size(), 2);
        QCOMPARE(urls.urls.last(), QUrl::fromLocalFile(media.filePath(QStringLiteral("p.png"))));
    }

    // Names are shown as they are: markup in a file name stays visible text.
    void propertiesShowPlainText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("resolution");
        QTest::newRow("picture") << QStringLiteral("<b>bold & <i>x.png") << true << true;
        // touch() leaves an empty file: listed as an image because of its suffix, but without a
        // size to report.
        QTest::newRow("unreadable picture") << QStringLiteral("<u>broken.png") << false << false;
        QTest::newRow("video") << QStringLiteral("<a href='x'>clip.mp4") << false << false;
    }
    void propertiesShowPlainText()
    {
        QFETCH(QString, name);
        QFETCH(bool, picture);
        QFETCH(bool, resolution);
        QTemporaryDir media;
        const QString path = media.filePath(name);
        if (picture)
            QVERIFY(writePicture(path, QSize(33, 21), Qt::gray, at(0)));
        else
            QVERIFY(touch(path, at(0)));
        MediaPreviewPanel panel;
        open(panel, media.path());

        QString shown;
        // Starts as something other than PlainText, so the check below also fails if no label is
        // found.
        Qt::TextFormat format = Qt::AutoText;
        // Armed before the menu, because choosing "Properties" opens the dialog while the emit
        // below is still running.
        ModalAnswerer::whenShown([&](QWidget *modal) {
            const QList<QLabel *> labels = modal->findChildren<QLabel *>();
            for (QLabel *l : labels) {
                if (l->text().startsWith(QLatin1String("Name: "))) {
                    shown = l->text();
                    format = l->textFormat();
                }
            }
            ModalAnswerer::pressEscape(modal);
        });
        whenMenuShown([](QMenu *menu) { choose(menu, QStringLiteral("Properties")); });
        Q_EMIT panel.list()->customContextMenuRequested(panel.list()->visualItemRect(panel.list()->item(0)).center());

        // With another format a label could read the tags in the name as markup and hide them.
        QCOMPARE(format, Qt::PlainText);
        const QStringList lines = shown.split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("Name: ") + name);
        QCOMPARE(lines.at(1), QStringLiteral("Folder: ") + QDir::toNativeSeparators(media.path()));
        QCOMPARE(lines.at(2), name.endsWith(QLatin1String(".mp4")) ? QStringLiteral("Type: Video") : QStringLiteral("Type: Image"));
        QVERIFY(lines.at(3).startsWith(QLatin1String("Size: ")));
        QCOMPARE(lines.contains(QStringLiteral("Resolution: 33 x 21 pixels")), resolution);
        // The resolution line is left out altogether when there is nothing to report: 7 lines for
        // the 33 x 21 picture, 6 for the other rows.
        QCOMPARE(lines.size(), resolution ? 7 : 6);
        QVERIFY(lines.last().startsWith(QLatin1String("Modified: ")));
    }

    void openOutputFolder_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("existing folder") << true;
        QTest::newRow("missing folder") << false;
    }
    void openOutputFolder()
    {
        QFETCH(bool, exists);
        QTemporaryDir media;
        const QString folder = exists ? media.path() : media.filePath(QStringLiteral("gone"));
        MediaPreviewPanel panel;
        open(panel, folder);
        // Created after open(), so the list starts empty and holds just what the click asks for.
        UrlRecorder urls;
        const QList<QPushButton *> buttons = panel.findChildren<QPushButton *>();
        for (QPushButton *b : buttons) {
            if (b->text() == QStringLiteral("Open output folder"))
                b->click();
        }
        // No waiting here: the URL must be handed over within click(). For a missing folder
        // nothing may be opened.
        QCOMPARE(urls.urls, exists ? QList<QUrl>{QUrl::fromLocalFile(folder)} : QList<QUrl>{});
    }
};

QV_TEST_MAIN(TestMediaPreviewPanel)
#include "tst_MediaPreviewPanel.moc"
