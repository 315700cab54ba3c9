/*
 * Exercises AtomicFile on real files in a temporary folder: a write either replaces the whole
 * target or leaves the old content and no stray file. Data goes to a temporary file first and
 * takes the target's place on commit, through the one-shot write() or through open() and
 * writeChunk(). The tests provoke failures, compare the content before and after, and list the
 * folder to catch remains. replace() and removeLeftovers() are checked in the same manner.
 */
#include "common/AtomicFile.h"
#include "support/FileSizeLimit.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
QByteArray readAll(const QString &path)
{
    // The marker text keeps a file that cannot be opened apart from an empty one, so a lost file
    // fails the comparison.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString &dir)
{
    // Hidden is needed because the temporary names start with a dot; without it the checks for
    // remains would pass over them.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesNewFileAndReplacesOld()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("profiles.json"));
        QString error;
        QVERIFY2(AtomicFile::write(path, "first", &error), qPrintable(error));
        QCOMPARE(readAll(path), QByteArray("first"));
        QVERIFY(AtomicFile::write(path, "second", &error));
        QCOMPARE(readAll(path), QByteArray("second"));
        QVERIFY(error.isEmpty());
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("profiles.json")});
    }

    void failedWritePartWayKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.json"));
        QVERIFY(AtomicFile::write(path, "old content"));
        QString error;
        {
            // The content is 1048576 bytes against a limit of 4096, so the write breaks off after
            // it has begun, not at opening.
            FileSizeLimit limit(4096);
            const QByteArray big(1 << 20, 'x');
            QVERIFY(!AtomicFile::write(path, big, &error));
        }
        QVERIFY(!error.isEmpty());
        QVERIFY2(error.contains(QStringLiteral("data.json")), qPrintable(error));
        QCOMPARE(readAll(path), QByteArray("old content"));
        // The temporary file is gone.
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("data.json")});
    }

    void streamingWriteDiscardedKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.bin"));
        QVERIFY(AtomicFile::write(path, "keep"));
        {
            AtomicFile f(path);
            QVERIFY(f.open());
            // The chunk goes to temporaryPath(), so the target still reads "keep" while new
            // content is being written. Leaving the block without a commit must delete that
            // temporary file.
            QVERIFY(f.writeChunk(QByteArray("partial")));
            QVERIFY(QFile::exists(f.temporaryPath()));
            QCOMPARE(readAll(path), QByteArray("keep"));
        } // destroyed without commit
        QCOMPARE(readAll(path), QByteArray("keep"));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("a.bin")});
    }

    void missingFolderFailsWithReason()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("no/such/folder/x.json"));
        QString error;
        QVERIFY(!AtomicFile::write(path, "x", &error));
        QVERIFY(!error.isEmpty());
    }

    void directoryInPlaceOfTargetFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkdir(path));
        QDir().mkdir(path + QStringLiteral("/inside"));
        QString error;
        QVERIFY(!AtomicFile::write(path, "x", &error));
        QVERIFY(QFileInfo(path).isDir());
        // entries() lists files and no folders, so an empty list means that the temporary file is
        // gone while the folder target stays.
        QCOMPARE(entries(dir.path()), QStringList{});
    }

    void permissions()
    {
        QTemporaryDir dir;
        const QString secret = dir.filePath(QStringLiteral("secret.conf"));
        QVERIFY(AtomicFile::write(secret, "code", QFileDevice::ReadOwner | QFileDevice::WriteOwner, nullptr));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(secret).constData(), &st), 0);
        // The mask drops the file-type bits of st_mode and leaves the nine permission bits, here
        // read and write for the owner.
        QCOMPARE(int(st.st_mode & 0777), 0600);
        // An existing file keeps its permissions when it is replaced.
        QVERIFY(AtomicFile::write(secret, "code2"));
        QCOMPARE(::stat(QFile::encodeName(secret).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    void replaceMovesAndKeepsSourceOnFailure()
    {
        QTemporaryDir dir;
        const QString part = dir.filePath(QStringLiteral("Cat.png.part"));
        const QString target = dir.filePath(QStringLiteral("Cat.png"));
        QVERIFY(AtomicFile::write(target, "old"));
        QVERIFY(AtomicFile::write(part, "new"));
        QString error;
        QVERIFY(AtomicFile::replace(part, target, &error));
        QCOMPARE(readAll(target), QByteArray("new"));
        QVERIFY(!QFile::exists(part));

        // A directory cannot be replaced by a file: the source stays where it was.
        QVERIFY(AtomicFile::write(part, "newer"));
        const QString dirTarget = dir.filePath(QStringLiteral("folder"));
        QDir().mkpath(dirTarget + QStringLiteral("/x"));
        QVERIFY(!AtomicFile::replace(part, dirTarget, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(part), QByteArray("newer"));
    }

    // A leftover is named with a dot, the target's name, ".tmp-" and exactly six letters or
    // digits. The limit is 60 minutes, so 62 is old enough and 30 is not; the remaining cases are
    // old but break the name pattern, and must stay.
    void leftoversOfKilledWrites_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("ageMinutes");
        QTest::addColumn<bool>("removed");
        QTest::newRow("its own, two hours old") << QStringLiteral(".data.json.tmp-Ab3xZ9") << 120 << true;
        QTest::newRow("its own, just past the age") << QStringLiteral(".data.json.tmp-000000") << 62 << true;
        QTest::newRow("its own, half an hour old: maybe still written") << QStringLiteral(".data.json.tmp-Ab3xZ9") << 30 << false;
        QTest::newRow("another file's") << QStringLiteral(".other.json.tmp-Ab3xZ9") << 120 << false;
        QTest::newRow("without the leading dot") << QStringLiteral("data.json.tmp-Ab3xZ9") << 120 << false;
        QTest::newRow("seven random signs") << QStringLiteral(".data.json.tmp-Ab3xZ9q") << 120 << false;
        QTest::newRow("five random signs") << QStringLiteral(".data.json.tmp-Ab3xZ") << 120 << false;
        QTest::newRow("signs mkstemp never uses") << QStringLiteral(".data.json.tmp-Ab_x-9") << 120 << false;
        QTest::newRow("the file itself") << QStringLiteral("data.json") << 120 << false;
    }

    // A write killed half-way leaves its temporary file behind; old ones are cleared away.
    void leftoversOfKilledWrites()
    {
        QFETCH(QString, name);
        QFETCH(int, ageMinutes);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.json"));
        QVERIFY(AtomicFile::write(path, "current"));
        const QString leftover = dir.filePath(name);
        // In the last case the name is the target itself, which must keep "current" for the final
        // check.
        if (leftover != path)
            QVERIFY(AtomicFile::write(leftover, "half"));
        {
            QFile file(leftover);
            // ReadWrite does not truncate, so the content survives. The file has to be open for
            // setFileTime(), and nothing is written afterwards that would renew the time.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * ageMinutes), QFileDevice::FileModificationTime));
        }
        // The limit is one hour in milliseconds. At 62 minutes the file is about 3720000 ms old
        // against 3600000, so it goes and the returned count is 1.
        QCOMPARE(AtomicFile::removeLeftovers(path, 60 * 60 * 1000), removed ? 1 : 0);
        QCOMPARE(QFile::exists(leftover), !removed);
        QCOMPARE(readAll(path), QByteArray("current"));
    }

    // A folder named like a leftover is no leftover.
    void folderNamedLikeLeftoverStays()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.json"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral(".data.json.tmp-Ab3xZ9"))));
        // A limit of -1 lets even a just-made entry count as old, so the folder is spared for
        // being a folder and not for its age.
        QCOMPARE(AtomicFile::removeLeftovers(path, -1), 0);
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral(".data.json.tmp-Ab3xZ9"))).isDir());
    }
};

QV_TEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_AtomicFile.moc"
