/*
 * Checks how result files of a scene are found in a folder, and how the fingerprint file beside
 * them is read and written. The cases work on real files in temporary folders and set file and
 * folder times by hand, because cached listings and fingerprints are judged by those times. A
 * typical case asks once to fill the cache, changes the disk with or without a visible change of
 * time, and asks again. Clock is moved forward instead of sleeping. Results of the fingerprint
 * calls are compared both through ResultFiles and with the bytes on disk, so a cache that differs
 * from the file is noticed.
 */
#include "comfy/PartFile.h"
#include "comfy/ResultCommit.h"
#include "comfy/ResultFiles.h"
#include "common/Clock.h"
#include "support/FileSizeLimit.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
using Fingerprints = QHash<QString, QString>;

// UTF-8 rather than Latin-1, since the names below include "Zoë" and "夜".
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// A file (or, with a trailing '/', a folder) below `root`, parents created.
void make(const QString &root, const QString &relative, const QByteArray &data = QByteArray("x"))
{
    const QString path = root + QLatin1Char('/') + relative;
    // QFileInfo would take the part before the last slash as the parent, so a folder is handled
    // before the file branch.
    if (relative.endsWith(QLatin1Char('/'))) {
        QVERIFY(QDir().mkpath(path));
        return;
    }
    // QFile does not create missing folders. A failed check here returns from this helper alone:
    // the failure is recorded, but the calling case goes on.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    // setFileTime needs an open file. ReadWrite keeps the content, whereas WriteOnly by itself
    // would truncate it.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened looks the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

Fingerprints parseFile(const QString &path)
{
    Fingerprints map;
    // Reads the disk directly, past any cache in ResultFiles. Text that is no JSON object gives an
    // empty map, and a member that is no string gives an empty value.
    const QJsonObject object = QJsonDocument::fromJson(readAll(path)).object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        map.insert(it.key(), it.value().toString());
    return map;
}

// Another process rewrites the fingerprint file; its time is moved so the change shows even
// within one clock tick.
void writeBehindOurBack(const QString &path, const QByteArray &json)
{
    // Taken before the file is opened, since truncating and writing would already change it.
    const QDateTime before = QFileInfo(path).lastModified();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
    // Closed before the time is set; otherwise data flushed later would stamp the file with the
    // current time again.
    file.close();
    // Counts from the previous time, so repeated calls keep giving new ones: 12:00:00 becomes
    // 11:59:30, then 11:59:00. The time moves backwards, so a reader has to look for a different
    // time, not a newer one.
    setModified(path, (before.isValid() ? before : QDateTime::currentDateTime()).addSecs(-30));
}

struct timespec dirTime(const QString &path)
{
    // Zeroed first, so a failed stat yields time zero instead of random bytes.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

void restoreDirTime(const QString &path, const struct timespec &time)
{
    // The call takes access and modification time as a pair; both get the same value. It is used
    // because it sets nanoseconds, which folderTimeToTheNanosecond relies on.
    const struct timespec times[2] = {time, time};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A finished download of `target`, written the way the runner writes one.
void download(const QString &target)
{
    // Finishing leaves the bytes under the part path. Moving them to the target is a separate
    // step, which the cases do through moveIntoPlace or placeResult.
    PartFile part(target);
    QVERIFY(part.open());
    QVERIFY(part.write("new"));
    QVERIFY(part.finish());
}

// The text the JSON writer makes of the whole map.
QByteArray writerText(const Fingerprints &map)
{
    // QJsonObject keeps its keys sorted, so the text does not depend on the order of the hash.
    QJsonObject object;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

class TestResultFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after failed cases too, so a clock moved forward by one case does not reach the next.
    void cleanup() { Clock::reset(); }

    void fileBase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        // Outer white space, the tab included, is cut first; then "/" and ":" each become "_".
        QTest::newRow("separators and blanks") << s("  a/b:c \t") << s("a_b_c");
        QTest::newRow("all nine replaced") << s("\\/:*?\"<>|") << s("_________");
        QTest::newRow("empty") << QString() << s("scene");
        // Trimming leaves nothing, so the same fallback applies as for an empty name.
        QTest::newRow("blank") << s("   ") << s("scene");
        QTest::newRow("dot kept") << s("x.y") << s("x.y");
        QTest::newRow("others kept") << s("%_Zoë 夜") << s("%_Zoë 夜");
        QTest::newRow("leading dot kept") << s(" .hidden ") << s(".hidden");
    }

    void fileBase()
    {
        QFETCH(QString, name);
        QFETCH(QString, base);
        QCOMPARE(ResultFiles::fileBase(name), base);
    }

    void resultFileName()
    {
        // The index counts from zero and the third argument is the number of outputs. With one
        // output, or none as in the next line, the name gets no number.
        QCOMPARE(ResultFiles::resultFileName(s("a/b"), 0, 1, s("PNG")), s("a_b.PNG"));
        QCOMPARE(ResultFiles::resultFileName(s("cat"), 0, 0, s("png")), s("cat.png"));
        // Index 9 becomes 10, without padding to a fixed width.
        QCOMPARE(ResultFiles::resultFileName(s("cat"), 9, 12, s("mp4")), s("cat_10.mp4"));
        // Without an extension the dot is left out too.
        QCOMPARE(ResultFiles::resultFileName(s("cat"), 0, 2, QString()), s("cat_1"));
    }

    void listing_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QStringList>("expected");

        // Names are ordered as text without regard to case: "." sorts before "_", and "_10" before
        // "_2" because "1" is less than "2". A comparison by case would put CAT_2.jpg first.
        QTest::newRow("letter case and order")
            << QStringList{s("cat.PNG"), s("CAT_2.jpg"), s("cat_10.mp4")} << s("Cat")
            << QStringList{s("cat.PNG"), s("cat_10.mp4"), s("CAT_2.jpg")};
        // Accepted is the base, optionally "_" and digits, then one dot and a known type. Here the
        // digits are missing or mixed with letters, the type is unknown or absent, the file lies
        // in a subfolder, or, with "cat.png/", the entry is a folder.
        QTest::newRow("look-alikes are not results")
            << QStringList{s("catalog.png"), s("cat_.png"), s("cat_2x.png"), s("cat.old.png"), s("cat_2.png.part"),
                           s("cat.txt"), s("cat"), s("cat_2"), s("cat."), s("cat..png"), s("sub/cat.png"),
                           s("cat.png/"), s(".cat.png"), s("cat_2.tiff")}
            << s("cat") << QStringList();
        // The name alone cannot tell the second output of x from the single output of x_2, so the
        // file counts for both scenes.
        QTest::newRow("second output of x") << QStringList{s("x_2.png")} << s("x") << QStringList{s("x_2.png")};
        QTest::newRow("also the scene x_2") << QStringList{s("x_2.png")} << s("x_2") << QStringList{s("x_2.png")};
        // The first two are decimal digits in Unicode, the second one outside the 16-bit range and
        // thus two QChars long. Superscript two and the Roman numeral three are numbers but not
        // decimal digits, so they do not count.
        QTest::newRow("decimal digits beyond ASCII")
            << QStringList{s("cat_\u0663.png"), s("cat_\U0001D7D1.webm"), s("cat_\u00B2.png"), s("cat_\u2162.png")}
            << s("cat") << QStringList{s("cat_\u0663.png"), s("cat_\U0001D7D1.webm")};
        // The json and tif files are left out. The expected order is textual again, so s_10 to
        // s_12 come before s_2.
        QTest::newRow("every result type")
            << QStringList{s("s_1.png"), s("s_2.jpg"), s("s_3.jpeg"), s("s_4.webp"), s("s_5.gif"), s("s_6.bmp"),
                           s("s_7.mp4"), s("s_8.webm"), s("s_9.mov"), s("s_10.MKV"), s("s_11.avi"), s("s_12.m4v"),
                           s("s_13.json"), s("s_14.tif")}
            << s("s")
            << QStringList{s("s_1.png"), s("s_10.MKV"), s("s_11.avi"), s("s_12.m4v"), s("s_2.jpg"), s("s_3.jpeg"),
                           s("s_4.webp"), s("s_5.gif"), s("s_6.bmp"), s("s_7.mp4"), s("s_8.webm"), s("s_9.mov")};
        // Results whose names start with a dot are hidden files on Linux, so the listing has to
        // include those.
        QTest::newRow("dot-file scene sees its results")
            << QStringList{s(".hidden.png"), s(".hidden_2.webm"), s("hidden.png"), s(".quorvantel_scenes.json")}
            << s(".hidden") << QStringList{s(".hidden.png"), s(".hidden_2.webm")};
        QTest::newRow("scene name with a dot") << QStringList{s("x.y.png"), s("x.png")} << s("x.y") << QStringList{s("x.y.png")};
        // After "x." the rest is "y.png", which is not a bare extension.
        QTest::newRow("extension holds no dot") << QStringList{s("x.y.png")} << s("x") << QStringList();
        QTest::newRow("name through its file base") << QStringList{s("a_b.png")} << s(" a/b ") << QStringList{s("a_b.png")};
        QTest::newRow("blank name") << QStringList{s("scene.png"), s("scene_3.gif")} << s(" ")
                                    << QStringList{s("scene.png"), s("scene_3.gif")};
        QTest::newRow("empty folder") << QStringList() << s("cat") << QStringList();
    }

    void listing()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, scene);
        QFETCH(QStringList, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString &f : files)
            make(dir.path(), f);
        QCOMPARE(ResultFiles::resultFiles(dir.path(), scene), expected);
        // Both calls must agree: a result exists exactly when the list is not empty.
        QCOMPARE(ResultFiles::hasResult(dir.path(), scene), !expected.isEmpty());
    }

    void missingFolderHasNoResults()
    {
        QTemporaryDir dir;
        const QString gone = dir.filePath(s("never-made"));
        QVERIFY(!ResultFiles::hasResult(gone, s("cat")));
        QVERIFY(ResultFiles::resultFiles(gone, s("cat")).isEmpty());
        QVERIFY(ResultFiles::storedFingerprints(gone).isEmpty());
        // An empty folder path has no results either; it must not be taken for the current folder.
        QVERIFY(!ResultFiles::hasResult(QString(), s("cat")));
    }

    void hasResultSince_data()
    {
        QTest::addColumn<int>("offsetSecs"); // `since` relative to the newest result
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("expected");
        QTest::newRow("invalid counts any age") << 0 << false << true;
        QTest::newRow("older than both") << -7200 << true << true;
        // One file that is recent enough suffices: cat_2 is, cat_1 is half an hour too old.
        QTest::newRow("between the two") << -1800 << true << true;
        // The limit is inclusive.
        QTest::newRow("exactly the newest") << 0 << true << true;
        QTest::newRow("later than every file") << 1 << true << false;
    }

    void hasResultSince()
    {
        QFETCH(int, offsetSecs);
        QFETCH(bool, valid);
        QFETCH(bool, expected);

        QTemporaryDir dir;
        // Ten minutes back, so the times set below differ clearly from the moment the files are
        // created.
        const QDateTime newest = QDateTime::currentDateTime().addSecs(-600);
        make(dir.path(), s("cat_1.png"));
        make(dir.path(), s("cat_2.png"));
        make(dir.path(), s("cat_3.txt")); // not a result: its time never counts
        setModified(dir.filePath(s("cat_1.png")), newest.addSecs(-3600));
        setModified(dir.filePath(s("cat_2.png")), newest);
        // An hour after the newest result. In the row with offset 1 this is the sole file later
        // than the limit, so counting it would turn the expected false into true.
        setModified(dir.filePath(s("cat_3.txt")), newest.addSecs(3600));
        const QDateTime since = valid ? newest.addSecs(offsetSecs) : QDateTime();
        QCOMPARE(ResultFiles::hasResult(dir.path(), s("cat"), since), expected);
    }

    // Linux tells "Run" and "run" apart: their caches must not mix.
    void foldersDifferingInCaseAreTwoFolders()
    {
        QTemporaryDir dir;
        const QString upper = dir.filePath(s("Run"));
        const QString lower = dir.filePath(s("run"));
        make(upper, s("a.png"));
        make(lower, s("b.png"));
        QVERIFY(ResultFiles::hasResult(upper, s("a")));
        // The listing of "Run" has just been read; a cache key that ignored case would answer with
        // it here.
        QVERIFY(!ResultFiles::hasResult(lower, s("a")));
        QVERIFY(ResultFiles::hasResult(lower, s("b")));
        QVERIFY(!ResultFiles::hasResult(upper, s("b")));

        QVERIFY(ResultFiles::storeFingerprint(upper, s("a"), s("fa")));
        QVERIFY(ResultFiles::storeFingerprint(lower, s("b"), s("fb")));
        QCOMPARE(ResultFiles::storedFingerprints(upper), (Fingerprints{{s("a"), s("fa")}}));
        QCOMPARE(ResultFiles::storedFingerprints(lower), (Fingerprints{{s("b"), s("fb")}}));
    }

    void listingIsReusedBriefly()
    {
        QTemporaryDir dir;
        make(dir.path(), s("a.png"));
        // This first question also fills the cached listing, without b.png, that the next steps
        // depend on.
        QVERIFY(!ResultFiles::hasResult(dir.path(), s("b")));

        // A new file while the folder's time looks unchanged stays unseen for a moment, also
        // when the folder is written another way.
        const struct timespec folderTime = dirTime(dir.path());
        make(dir.path(), s("b.png"));
        // Creating b.png moved the folder's time; putting it back hides the change from a
        // comparison of times.
        restoreDirTime(dir.path(), folderTime);
        // The path is spelled differently but means the same folder, and the cached listing still
        // answers.
        QVERIFY(!ResultFiles::hasResult(dir.path() + s("/./"), s("b")));
        // Nothing on disk changes here. The passing of time on Clock is enough to have the folder
        // listed again.
        Clock::advance(2600);
        QVERIFY(ResultFiles::hasResult(dir.path(), s("b")));

        // A folder time that moved lists again at once.
        make(dir.path(), s("c.png"));
        // A minute ahead of the remembered time, so the difference does not hang on the resolution
        // of the file system.
        const struct timespec later = {folderTime.tv_sec + 60, 0};
        restoreDirTime(dir.path(), later);
        QVERIFY(ResultFiles::hasResult(dir.path(), s("c")));

        // Storing a fingerprint drops the listing: the scene's fresh results show at once.
        make(dir.path(), s("d.png"));
        restoreDirTime(dir.path(), later);
        // Shows that the listing is still the old one, without which the check after storing would
        // prove nothing.
        QVERIFY(!ResultFiles::hasResult(dir.path(), s("d")));
        QVERIFY(ResultFiles::storeFingerprint(dir.path(), s("d"), s("fd")));
        restoreDirTime(dir.path(), later); // the fingerprint file moved it; only the dropped listing may tell
        QVERIFY(ResultFiles::hasResult(dir.path(), s("d")));
    }

    // The runner moves a download into place and clears an earlier output of the scene, often
    // within one tick of the file system's clock: every listing after shows what is on disk.
    void ownChangesShowAtOnce()
    {
        QTemporaryDir dir;
        make(dir.path(), s("Cat_1.png"));
        const QString extra = dir.filePath(s("Cat_2.png"));
        const QStringList both{s("Cat_1.png"), s("Cat_2.png")};
        // Many rounds make it likely that several changes fall into one clock tick, where the
        // folder's time does not tell them apart.
        for (int round = 0; round < 200; ++round) {
            download(extra);
            QString failed;
            QVERIFY(ResultCommit::moveIntoPlace({extra}, &failed));
            QCOMPARE(ResultFiles::resultFiles(dir.path(), s("Cat")), both);
            // Cat_1.png is on the list of files to keep, so Cat_2.png is removed and named in the
            // return value.
            QCOMPARE(ResultCommit::removeStale(dir.path(), s("Cat"), {s("Cat_1.png")}, {}), QStringList{s("Cat_2.png")});
            QCOMPARE(ResultFiles::resultFiles(dir.path(), s("Cat")), QStringList{s("Cat_1.png")});
        }
        // Hidden files are asked for as well, so that a leftover part file of either kind would
        // show.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{s("Cat_1.png")});
    }

    void oneSpellingGoesTheOtherStays_data()
    {
        QTest::addColumn<QString>("first");  // on disk before the listing
        QTest::addColumn<QString>("placed"); // then put in place through the runner's path, or empty
        QTest::addColumn<QString>("other");  // on disk before the listing, unless placed
        QTest::addColumn<QString>("removed");
        QTest::newRow("small letters removed") << s("cat.png") << QString() << s("CAT.png") << s("cat.png");
        QTest::newRow("capitals removed") << s("cat.png") << QString() << s("CAT.png") << s("CAT.png");
        QTest::newRow("placed beside, then removed") << s("cat.png") << s("Cat.PNG") << QString() << s("Cat.PNG");
        QTest::newRow("placed beside, the other removed") << s("cat.png") << s("Cat.PNG") << QString() << s("cat.png");
    }

    // Linux keeps "cat.png" and "CAT.png" side by side: removing one leaves the other a result.
    void oneSpellingGoesTheOtherStays()
    {
        QFETCH(QString, first);
        QFETCH(QString, placed);
        QFETCH(QString, other);
        QFETCH(QString, removed);
        QTemporaryDir dir;
        make(dir.path(), first);
        if (!other.isEmpty())
            make(dir.path(), other);
        // Where two spellings lie on disk, they still count as one result in the listing. Removing
        // the listed one must therefore not lose the other.
        QCOMPARE(ResultFiles::resultFiles(dir.path(), s("Cat")).size(), 1);
        if (!placed.isEmpty()) {
            download(dir.filePath(placed));
            QVERIFY(ResultFiles::placeResult(PartFile::partPath(dir.filePath(placed)), dir.filePath(placed)));
            // From here on the placed file plays the part of the second spelling, so the checks
            // below serve all rows.
            other = placed;
        }
        QVERIFY(ResultFiles::removeResult(dir.path(), removed));
        // With first "cat.png" and removed "CAT.png", what stays is "cat.png"; with "cat.png"
        // removed it is the other one.
        const QString left = removed == first ? other : first;
        QCOMPARE(ResultFiles::resultFiles(dir.path(), s("Cat")), QStringList{left});
        QVERIFY(ResultFiles::removeResult(dir.path(), left));
        QVERIFY(!ResultFiles::hasResult(dir.path(), s("Cat")));
    }

    // A change from elsewhere just before one of ours stays visible: ours does not cover it.
    void changeFromElsewhereBeforeOursIsSeen()
    {
        QTemporaryDir dir;
        make(dir.path(), s("a.png"));
        make(dir.path(), s("a_2.png"));
        // Caches a listing without b.png.
        QVERIFY(!ResultFiles::hasResult(dir.path(), s("b")));
        make(dir.path(), s("b.png"));
        // Makes sure the foreign change shows in the folder's time, whatever the clock tick.
        restoreDirTime(dir.path(), {dirTime(dir.path()).tv_sec + 60, 0});
        // This removal changes the folder's time again. If the cache took the new time along with
        // its own change, b.png would stay unseen.
        QVERIFY(ResultFiles::removeResult(dir.path(), s("a_2.png")));
        QVERIFY(ResultFiles::hasResult(dir.path(), s("b")));
        QCOMPARE(ResultFiles::resultFiles(dir.path(), s("a")), QStringList{s("a.png")});
    }

    // Two states of a folder within one millisecond are still two states.
    void folderTimeToTheNanosecond()
    {
        QTemporaryDir dir;
        make(dir.path(), s("a.png"));
        // A minute back with 100 ns, so that the second state can differ from it in the
        // nanoseconds alone.
        const struct timespec earlier = {dirTime(dir.path()).tv_sec - 60, 100};
        restoreDirTime(dir.path(), earlier);
        // A file system with coarser times rounds the value off, and the case could not tell the
        // two states apart.
        if (dirTime(dir.path()).tv_nsec != 100)
            QSKIP("this file system keeps no nanoseconds");
        QVERIFY(!ResultFiles::hasResult(dir.path(), s("b")));
        make(dir.path(), s("b.png"));
        // Same second, 200 instead of 100 ns: cut to milliseconds, both times would be equal and
        // the old listing would be used.
        restoreDirTime(dir.path(), {earlier.tv_sec, 200});
        QVERIFY(ResultFiles::hasResult(dir.path(), s("b")));
    }

    void storeKeepsEveryEntry()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(ResultFiles::fingerprintFileName());
        QVERIFY(ResultFiles::storedFingerprints(dir.path()).isEmpty());
        // The key is the file base of the scene, not the name as given.
        QVERIFY(ResultFiles::storeFingerprint(dir.path(), s(" a/b "), s("one")));
        QCOMPARE(readAll(path), QByteArray("{\"a_b\":\"one\"}"));

        QVERIFY(ResultFiles::storeFingerprint(dir.path(), s("a_b"), s("two"))); // replaces
        // The changed file time makes the next read take the foreign entry from disk.
        writeBehindOurBack(path, "{\"a_b\":\"two\",\"other\":\"theirs\"}");
        QCOMPARE(ResultFiles::storedFingerprints(dir.path()).value(s("other")), s("theirs"));

        writeBehindOurBack(path, "{\"a_b\":\"two\",\"other\":\"theirs\",\"late\":\"x\"}");
        // Filled beforehand to show that a successful store clears the text.
        QString error = s("stale");
        // Nothing has read the file since "late" was added. Storing has to merge with the content
        // on disk; writing the cached map would drop that entry.
        QVERIFY(ResultFiles::storeFingerprint(dir.path(), s("mine"), s("new"), &error));
        QVERIFY(error.isEmpty());
        const Fingerprints all{{s("a_b"), s("two")}, {s("other"), s("theirs")}, {s("late"), s("x")}, {s("mine"), s("new")}};
        QCOMPARE(parseFile(path), all);
        QCOMPARE(ResultFiles::storedFingerprints(dir.path()), all);
        QCOMPARE(readAll(path), writerText(all));
    }

    // The file is always the whole object as the JSON writer puts it, whatever order scenes end in.
    void storedFileIsWriterText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(ResultFiles::fingerprintFileName());
        make(dir.path(), ResultFiles::fingerprintFileName(), "{\"m\":\"earlier\",\"Scene 10\":\"x\"}");
        Fingerprints all{{s("m"), s("earlier")}, {s("Scene 10"), s("x")}};
        // Mixes new keys with replaced ones: "m" and "Scene 10" are in the file already, and
        // "Scene 1" comes twice, so its last value stays.
        const QStringList names{s("Scene 1"), s("z"), s("Scene 10"), s("a\"b"), s("Zoë"), s("m"), s("夜"), s("Scene 1")};
        for (int i = 0; i < names.size(); ++i) {
            // The text holds quotes that look like another member: put into the file without
            // escaping, it would end the value early and add a "z".
            const QString fingerprint = QString::number(i) + s("\",\"z\":\"");
            QVERIFY(ResultFiles::storeFingerprint(dir.path(), names.at(i), fingerprint));
            // Goes through fileBase as the store does: a"b is kept under a_b.
            all.insert(ResultFiles::fileBase(names.at(i)), fingerprint);
            QCOMPARE(readAll(path), writerText(all));
        }
        QCOMPARE(ResultFiles::storedFingerprints(dir.path()), all);
    }

    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Fingerprints>("expected");
        QTest::newRow("array") << QByteArray("[\"a\",\"b\"]") << Fingerprints();
        // The closing brace is missing, so the whole text is refused and the readable "a" is not
        // rescued.
        QTest::newRow("not JSON") << QByteArray("{\"a\":\"x\"") << Fingerprints();
        QTest::newRow("empty") << QByteArray() << Fingerprints();
        // A member that is no string stays as a key with an empty value instead of being dropped.
        QTest::newRow("number member") << QByteArray("{\"a\":5,\"b\":\"x\"}") << Fingerprints{{s("a"), QString()}, {s("b"), s("x")}};
    }

    void damagedFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(Fingerprints, expected);
        QTemporaryDir dir;
        make(dir.path(), ResultFiles::fingerprintFileName(), content);
        QCOMPARE(ResultFiles::storedFingerprints(dir.path()), expected);

        // Storing into a damaged file works and replaces it: what could be read stays, the new
        // entry is added.
        Fingerprints after = expected;
        after.insert(s("new"), s("fp"));
        QVERIFY(ResultFiles::storeFingerprint(dir.path(), s("new"), s("fp")));
        QCOMPARE(parseFile(dir.filePath(ResultFiles::fingerprintFileName())), after);
    }

    void oldFileNameIsRenamed()
    {
        QTemporaryDir dir;
        make(dir.path(), ResultFiles::legacyFingerprintFileName(), "{\"a\":\"old\"}");
        // Reading is enough to trigger the rename; no store is needed.
        QCOMPARE(ResultFiles::storedFingerprints(dir.path()), (Fingerprints{{s("a"), s("old")}}));
        QVERIFY(!QFile::exists(dir.filePath(ResultFiles::legacyFingerprintFileName())));
        QCOMPARE(readAll(dir.filePath(ResultFiles::fingerprintFileName())), QByteArray("{\"a\":\"old\"}"));
    }

    void oldFileLeftAloneBesideCurrent()
    {
        QTemporaryDir dir;
        make(dir.path(), ResultFiles::legacyFingerprintFileName(), "{\"a\":\"old\"}");
        make(dir.path(), ResultFiles::fingerprintFileName(), "{\"b\":\"new\"}");
        // With both files present the current one alone counts: "a" is not merged in, and the old
        // file keeps its name and bytes.
        QCOMPARE(ResultFiles::storedFingerprints(dir.path()), (Fingerprints{{s("b"), s("new")}}));
        QVERIFY(ResultFiles::storeFingerprint(dir.path(), s("c"), s("fc")));
        QCOMPARE(readAll(dir.filePath(ResultFiles::legacyFingerprintFileName())), QByteArray("{\"a\":\"old\"}"));
    }

    void failedWriteIsReported_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder missing") << s("missing");
        QTest::newRow("a folder in the way") << s("folder");
        QTest::newRow("disk refuses the bytes") << s("limit");
    }

    // The old file stays, the caller learns why, and the cache holds only what the disk holds.
    void failedWriteIsReported()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        QString folder = dir.path();
        const QString path = dir.filePath(ResultFiles::fingerprintFileName());
        Fingerprints onDisk;
        if (how == s("missing")) {
            folder = dir.filePath(s("gone"));
        } else if (how == s("folder")) {
            // Puts "fa" into the cache before the file disappears. A folder then takes its name,
            // so onDisk stays empty and the cached entry must not come back.
            QVERIFY(ResultFiles::storeFingerprint(folder, s("a"), s("fa")));
            QVERIFY(QFile::remove(path));
            make(dir.path(), ResultFiles::fingerprintFileName() + QLatin1Char('/'));
        } else {
            // The small entry is written before the limit applies and has to survive the failed
            // store.
            QVERIFY(ResultFiles::storeFingerprint(folder, s("a"), s("fa")));
            onDisk.insert(s("a"), s("fa"));
        }

        QString error;
        bool stored = false;
        // 4096 characters exceed the limit of 1024 bytes set below, so the write fails on its
        // size.
        const QString big(4096, QLatin1Char('f'));
        if (how == s("limit")) {
            // The limit object lives in this block alone, so the checks that follow run after it
            // is gone.
            FileSizeLimit limit(1024);
            stored = ResultFiles::storeFingerprint(folder, s("b"), big, &error);
        } else {
            stored = ResultFiles::storeFingerprint(folder, s("b"), big, &error);
        }
        QVERIFY(!stored);
        QVERIFY2(error.contains(s("fingerprints")), qPrintable(error));
        // The refused entry "b" must not show up in the cache either.
        QCOMPARE(ResultFiles::storedFingerprints(folder), onDisk);
        if (how == s("limit"))
            QCOMPARE(parseFile(path), onDisk);
        // A failed store leaves no temporary file behind; hidden ones are included in the search.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(s(".tmp")), QStringList());
    }
};

QV_TEST_GUILESS_MAIN(TestResultFiles)
#include "tst_ResultFiles.moc"
