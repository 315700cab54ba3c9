/*
 * Checks which cached thumbnail is served for a video, and that a file's folder is opened when the
 * desktop's file manager cannot be asked over the bus. A lookup row builds a throwaway media
 * folder and cache, copies prepared entries in under the name computed for the video, and reads
 * one pixel to see which was served. The cache root is shared by the whole process, so cleanup()
 * resets it after every row. The folder test relies on initTestCase() having changed the bus
 * address beforehand.
 */
#include "support/TestMain.h"

#include "MediaFixtures.h"
#include "UrlRecorder.h"
#include "platform/FileReveal.h"
#include "platform/VideoThumbnails.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace MediaFixtures;

// The desktop pieces behind the media card: the thumbnail cache and "Show in folder".
class TestMediaPlatform : public QObject
{
    Q_OBJECT

private:
    static QString fixture(const QString &relative)
    {
        return QStringLiteral(QV_TEST_DATA_DIR "/media/thumbcache/") + relative;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // No session bus here: "Show in folder" must fall back to opening the folder.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvantel-test-bus");
    }
    void cleanup() { VideoThumbnails::setCacheRoot(QString()); }

    void defaultRootFollowsTheDesktop()
    {
        // A null root selects the default, expected under XDG_CACHE_HOME as this process sees it.
        VideoThumbnails::setCacheRoot(QString());
        QCOMPARE(VideoThumbnails::cacheRoot(),
                 QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME")) + QStringLiteral("/thumbnails"));
    }

    void cacheNameIsMd5OfUri()
    {
        // The freedesktop example: MD5 of "file:///home/jens/photos/me.png".
        QCOMPARE(VideoThumbnails::cacheName(QStringLiteral("/home/jens/photos/me.png")),
                 QStringLiteral("c6ee772d9e49320e97ec29a7eb5b1697.png"));
        // Blanks and non-ASCII letters are percent-encoded before hashing.
        QCOMPARE(VideoThumbnails::cacheName(QStringLiteral("/tmp/a b/\u00e9.mp4")),
                 QString::fromLatin1(QCryptographicHash::hash("file:///tmp/a%20b/%C3%A9.mp4", QCryptographicHash::Md5)
                                         .toHex())
                     + QStringLiteral(".png"));
    }

    // Fixture entries record Thumb::MTime 1700000000 (current) or 1600000000 (stale).
    void lookup_data()
    {
        QTest::addColumn<QStringList>("installed"); // fixture file -> size folder
        QTest::addColumn<int>("fileTimeOffset");
        QTest::addColumn<QColor>("expected"); // invalid: no thumbnail
        // Red is the current entry in "large" and green the one in "normal", so the colour tells
        // which folder served the image.
        const QColor red(200, 30, 30), green(30, 200, 30);
        QTest::newRow("large, time matches") << QStringList{QStringLiteral("large/current.png")} << 0 << red;
        // The file is seven seconds newer than the time in the entry, so the entry is refused
        // although its name matches.
        QTest::newRow("large, file changed since") << QStringList{QStringLiteral("large/current.png")} << 7 << QColor();
        QTest::newRow("large first when both are current")
            << QStringList{QStringLiteral("normal/current.png"), QStringLiteral("large/current.png")} << 0 << red;
        // A stale large entry must not end the search: the lookup goes on to "normal".
        QTest::newRow("stale large, current normal")
            << QStringList{QStringLiteral("large/stale.png"), QStringLiteral("normal/current.png")} << 0 << green;
        QTest::newRow("only stale") << QStringList{QStringLiteral("large/stale.png")} << 0 << QColor();
        QTest::newRow("nothing cached") << QStringList{} << 0 << QColor();
    }
    void lookup()
    {
        QFETCH(QStringList, installed);
        QFETCH(int, fileTimeOffset);
        QFETCH(QColor, expected);
        QTemporaryDir media;
        QTemporaryDir cache;
        const QString video = media.filePath(QStringLiteral("run 1/clip.mp4"));
        // touch() has to create "run 1" too, as nothing else here does.
        QVERIFY(touch(video, at(fileTimeOffset)));
        for (const QString &rel : qAsConst(installed)) {
            // "large/stale.png" gives the folder "large"; the copy then takes the hashed name of
            // the video, which is the name the lookup asks for.
            const QString folder = rel.section(QLatin1Char('/'), 0, 0);
            QVERIFY(QDir().mkpath(cache.filePath(folder)));
            QVERIFY(QFile::copy(fixture(rel), cache.filePath(folder + QLatin1Char('/') + VideoThumbnails::cacheName(video))));
        }
        VideoThumbnails::setCacheRoot(cache.path());
        const QImage image = VideoThumbnails::cached(video, QSize(224, 224));
        if (!expected.isValid()) {
            QVERIFY(image.isNull());
            return;
        }
        QVERIFY(!image.isNull());
        QCOMPARE(image.pixelColor(2, 2), expected);
    }

    void missingFileHasNoThumbnail()
    {
        QTemporaryDir cache;
        VideoThumbnails::setCacheRoot(cache.path());
        QVERIFY(VideoThumbnails::cached(cache.filePath(QStringLiteral("gone.mp4")), QSize(224, 224)).isNull());
    }

    void showInFolderFallsBackToTheFolder()
    {
        QTemporaryDir media;
        const QString file = media.filePath(QStringLiteral("deep/result 1.png"));
        QVERIFY(touch(file, at(0)));
        // Registered before the call, so the file URL lands in the recorder and no program starts.
        UrlRecorder urls;
        FileReveal::showInFolder(file);
        // The fallback may come after the bus attempt has failed, hence the polling.
        QTRY_COMPARE(urls.urls.size(), 1);
        QCOMPARE(urls.urls.first(), QUrl::fromLocalFile(media.filePath(QStringLiteral("deep"))));
    }
};

QV_TEST_MAIN(TestMediaPlatform)
#include "tst_MediaPlatform.moc"
