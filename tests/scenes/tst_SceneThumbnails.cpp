/*
 * Checks how picture files become square tiles, and how the cache around that work behaves.
 * makeTile() is called directly, while request() hands the reading to background jobs whose
 * results arrive through the event loop with the ready signal. The tests therefore wait for
 * signals before they use lookup() or cached().
 */
#include "scenes/SceneThumbnails.h"
#include "support/TestMain.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QThreadPool>

namespace {

// An existing file of the same name is overwritten. The solid green lets a test tell picture
// pixels from the transparent rest of a tile.
QString write(const QString &name, const QSize &size)
{
    const QString path = TestEnvironment::root() + QLatin1Char('/') + name;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    image.save(path);
    return path;
}

} // namespace

class TestSceneThumbnails : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The longer side becomes 112 and the other follows in proportion: 2400 x 1200 gives 112 x 56,
    // and 50 x 200 gives 28 x 112.
    void tiles_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("fit");
        QTest::newRow("wide photo") << QSize(2400, 1200) << QSize(112, 56);
        QTest::newRow("tall") << QSize(50, 200) << QSize(28, 112);
        QTest::newRow("small is scaled up") << QSize(10, 10) << QSize(112, 112);
    }
    void tiles()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, fit);
        const QImage tile = SceneThumbnails::makeTile(write(QStringLiteral("tile.png"), picture));
        QCOMPARE(tile.size(), QSize(112, 112));
        QCOMPARE(tile.pixelColor(56, 56), QColor(Qt::green));
        // Transparent around the fitted picture, picture inside it.
        const int left = (112 - fit.width()) / 2, top = (112 - fit.height()) / 2;
        // Only a narrow picture has space at its sides: a width of 28 gives left = 42, so pixel 40
        // must be transparent and pixel 43 green. The probes keep a little away from the edge,
        // where scaling may blend colours.
        if (left > 1)
            QCOMPARE(tile.pixelColor(left - 2, 56).alpha(), 0);
        if (top > 1)
            QCOMPARE(tile.pixelColor(56, top - 2).alpha(), 0);
        QCOMPARE(tile.pixelColor(left + 1, top + 1), QColor(Qt::green));
    }

    void requestsArriveOnceEach()
    {
        SceneThumbnails thumbs;
        QSignalSpy ready(&thumbs, &SceneThumbnails::ready);
        const QString good = write(QStringLiteral("good.png"), QSize(40, 30));
        const QString broken = TestEnvironment::root() + QStringLiteral("/broken.png");
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        // Closed before the request, so that the background job finds the content on disk.
        f.close();
        QVERIFY(!thumbs.lookup(good, nullptr));
        thumbs.request(good);
        thumbs.request(good); // already on its way
        thumbs.request(broken);
        QCOMPARE(thumbs.inFlight(), 2);
        QTRY_COMPARE(ready.count(), 2);
        QIcon icon;
        QVERIFY(thumbs.lookup(good, &icon));
        QVERIFY(!icon.isNull());
        // A true result means that the path has been dealt with, not that there is a picture; a
        // file that cannot be read is remembered with a null icon.
        QVERIFY(thumbs.lookup(broken, &icon));
        QVERIFY(icon.isNull()); // known as unreadable: not read again
        thumbs.request(broken);
        QCOMPARE(thumbs.inFlight(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(ready.count(), 2);
    }

    // The limit may be passed by one entry. The next arrival then empties the cache and stays as
    // its only entry. Files that do not exist are enough here, since failed reads are cached too.
    void cacheIsEmptiedBeyondItsLimit()
    {
        SceneThumbnails thumbs;
        QSignalSpy ready(&thumbs, &SceneThumbnails::ready);
        const int total = SceneThumbnails::kCacheLimit + 1;
        for (int i = 0; i < total; ++i)
            thumbs.request(TestEnvironment::root() + QStringLiteral("/none-%1.png").arg(i));
        QTRY_COMPARE(ready.count(), total);
        QCOMPARE(thumbs.cached(), total);
        thumbs.request(TestEnvironment::root() + QStringLiteral("/one-more.png"));
        QTRY_COMPARE(ready.count(), total + 1);
        QCOMPARE(thumbs.cached(), 1);
    }

    // There is nothing to compare: the test passes if late results do no harm once their receiver
    // is gone. Waiting for the pool and then running the event loop gives every late result its
    // chance to arrive.
    void destroyedWithTilesOnTheirWay()
    {
        auto *thumbs = new SceneThumbnails;
        for (int i = 0; i < 20; ++i)
            thumbs->request(write(QStringLiteral("late-%1.png").arg(i), QSize(800, 800)));
        delete thumbs; // the pool jobs finish on their own; nothing arrives anywhere
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
};

QV_TEST_MAIN(TestSceneThumbnails)
#include "tst_SceneThumbnails.moc"
