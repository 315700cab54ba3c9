#include "common/AtomicFile.h"
#include "support/FileSizeLimit.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString &dir)
{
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
        QCOMPARE(entries(dir.path()), QStringList{});
    }

    void permissions()
    {
        QTemporaryDir dir;
        const QString secret = dir.filePath(QStringLiteral("secret.conf"));
        QVERIFY(AtomicFile::write(secret, "code", QFileDevice::ReadOwner | QFileDevice::WriteOwner, nullptr));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(secret).constData(), &st), 0);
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
};

QV_TEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_AtomicFile.moc"
