/*
 * Runs ProfileStore against real files: profiles.json, its backup and the copies set aside as
 * damaged, in one folder that init empties before each case. A case puts bytes on disk, loads a
 * store and compares the profile list, the notice, the save flags, the signals and the bytes left
 * in the folder. Failures are provoked by real obstacles: a file size limit, a folder in the
 * file's place, or rename targets that are already taken. Where it matters what reached the disk,
 * a second store or the raw file is read instead of trusting the first store's memory.
 */
#include "support/FileSizeLimit.h"
#include "support/TestMain.h"

#include "model/ProfileStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>


namespace {
// storagePath makes the folder when it is missing, as paths() checks, so calling this has that
// effect too.
QString folder()
{
    return QFileInfo(ProfileStore::storagePath()).absolutePath();
}

// A file that cannot be opened reads as "<missing>", so it does not compare equal to an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The checks return from this helper only. A failed write marks the test as failed, but the
// calling test runs on.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// Builds the entries through Profile::toJson with a fresh id, because load drops entries without
// one. Two calls with the same names give different bytes, so a test that compares bytes has to
// keep the first result.
QByteArray profilesJson(const QStringList &names)
{
    QJsonArray array;
    for (const QString &name : names) {
        Profile p;
        p.id = Profile::newId();
        p.name = name;
        array.append(p.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Keeps the order of the list, so comparing the result checks count and order along with the
// names.
QStringList namesOf(const QList<Profile> &profiles)
{
    QStringList names;
    for (const Profile &p : profiles)
        names.append(p.name);
    return names;
}

QStringList damagedCopies()
{
    return QDir(folder()).entryList({QStringLiteral("profiles.damaged-*.json")}, QDir::Files);
}

// Hidden entries are included because the temporary files start with a dot. A comparison with the
// full list therefore also shows that no such file was left.
QStringList allEntries()
{
    return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Spelled out in full and compared as a whole, so a change of the wording in the store has to be
// repeated here.
QString restoredNotice(const QString &damaged)
{
    return QStringLiteral("The profiles file was damaged. The profiles from the last good start were restored.\n\n"
                          "The damaged file was kept as:\n")
           + QDir::toNativeSeparators(damaged);
}

QString lostNotice(const QString &damaged)
{
    return QStringLiteral("The profiles file was damaged and no good copy was found, so the app starts without "
                          "profiles.\n\nThe damaged file was kept as:\n")
           + QDir::toNativeSeparators(damaged);
}

} // namespace

class TestProfileStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QDir dir(folder());
        // Also clears what a case put in odd places, such as the folder that
        // failedWriteIsObservable creates under the name of the profiles file.
        QVERIFY(dir.removeRecursively());
        QVERIFY(QDir().mkpath(folder()));
    }

    void paths()
    {
        QVERIFY(QDir(folder()).removeRecursively());
        const QString path = ProfileStore::storagePath();
        QVERIFY(QFileInfo(folder()).isDir()); // made again on every call
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("profiles.json"));
        QCOMPARE(ProfileStore::backupPath(), folder() + QStringLiteral("/profiles.backup.json"));
    }

    void noFileLeavesBackupAlone()
    {
        // The backup holds a usable profile, so the empty list after load shows that a merely
        // missing profiles file is not treated as damage: nothing is restored, no notice is set
        // and no file is made.
        writeFile(ProfileStore::backupPath(), profilesJson({QStringLiteral("old")}));
        ProfileStore store;
        QSignalSpy changed(&store, &ProfileStore::changed);
        store.load();
        QVERIFY(store.profiles.isEmpty());
        QVERIFY(store.notice.isEmpty());
        QVERIFY(!store.saveBlocked);
        QVERIFY(!QFileInfo::exists(ProfileStore::storagePath()));
        QCOMPARE(Profile::fromJson(QJsonDocument::fromJson(readFile(ProfileStore::backupPath())).array().at(0).toObject()).name,
                 QStringLiteral("old"));
        QCOMPARE(changed.count(), 0);
    }

    void cleanLoadRefreshesBackup_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("names");
        // An empty array is a valid file without profiles. A file of zero bytes is a damaged one,
        // see damagedFile_data.
        QTest::newRow("empty array") << QByteArray("[]") << QStringList();
        QTest::newRow("two profiles") << profilesJson({QStringLiteral("a"), QStringLiteral("b")})
                                      << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    }
    void cleanLoadRefreshesBackup()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, names);
        writeFile(ProfileStore::storagePath(), content);
        writeFile(ProfileStore::backupPath(), "older backup");
        ProfileStore store;
        QSignalSpy changed(&store, &ProfileStore::changed);
        store.load();
        QCOMPARE(namesOf(store.profiles), names);
        QVERIFY(store.notice.isEmpty());
        // The backup becomes a byte for byte copy of the file that was read, replacing whatever it
        // held before.
        QCOMPARE(readFile(ProfileStore::backupPath()), content);
        // Loading does not emit changed; a listener has to read the profiles itself after load.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(allEntries(), (QStringList{QStringLiteral("profiles.backup.json"), QStringLiteral("profiles.json")}));
    }

    // Writes killed long ago left temporary files of both files; load clears them and leaves a
    // young one, which may belong to a write still under way.
    void loadClearsOldLeftovers()
    {
        writeFile(ProfileStore::storagePath(), profilesJson({QStringLiteral("a")}));
        const QDateTime now = QDateTime::currentDateTime();
        // Two hours and three days are old enough to be cleared, ten minutes is not. The exact
        // limit lies between ten minutes and two hours and is not pinned here.
        const QList<QPair<QString, QDateTime>> leftovers = {
            {QStringLiteral(".profiles.json.tmp-aB3dE9"), now.addSecs(-2 * 3600)},
            {QStringLiteral(".profiles.backup.json.tmp-Zz0000"), now.addDays(-3)},
            {QStringLiteral(".profiles.json.tmp-yOung1"), now.addSecs(-10 * 60)},
        };
        for (const auto &leftover : leftovers) {
            QFile file(folder() + QLatin1Char('/') + leftover.first);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(1024, '['));
            // Needed before the time is set: data still in the buffer would be written on closing
            // and move the modification time back to now.
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(leftover.second, QFileDevice::FileModificationTime));
        }
        ProfileStore store;
        store.load();
        QCOMPARE(namesOf(store.profiles), QStringList{QStringLiteral("a")});
        QCOMPARE(allEntries(), (QStringList{QStringLiteral(".profiles.json.tmp-yOung1"), QStringLiteral("profiles.backup.json"),
                                            QStringLiteral("profiles.json")}));
    }

    void failedBackupRefreshKeepsOldBackup()
    {
        // A large profiles file whose copy cannot be written completely.
        QStringList many;
        // An id alone has 36 characters, so 2000 profiles take more than 72000 bytes, far above
        // the limit of 4096 set below.
        for (int i = 0; i < 2000; ++i)
            many.append(QStringLiteral("profile %1").arg(i));
        const QByteArray content = profilesJson(many);
        writeFile(ProfileStore::storagePath(), content);
        const QByteArray oldBackup = profilesJson({QStringLiteral("good old")});
        writeFile(ProfileStore::backupPath(), oldBackup);
        ProfileStore store;
        {
            // The inner block confines the limit to load, which only has to read the large file
            // but fails on writing its copy.
            FileSizeLimit limit(4096);
            store.load();
        }
        QCOMPARE(store.profiles.size(), 2000);
        // The old backup can survive only if the copy is completed elsewhere before it takes the
        // backup's name. Writing straight into the backup would have left the first 4096 bytes of
        // the new one.
        QCOMPARE(readFile(ProfileStore::backupPath()), oldBackup);
        QCOMPARE(allEntries(), (QStringList{QStringLiteral("profiles.backup.json"), QStringLiteral("profiles.json")}));
    }

    void entriesWithoutIdAreDropped()
    {
        // Of the four entries one has an empty id, one has none and one is a number and not an
        // object, which leaves "k".
        writeFile(ProfileStore::storagePath(), R"([{"id":"","name":"nobody"},{"id":"k","name":"kept"},{"name":"none"},7])");
        ProfileStore store;
        store.load();
        QCOMPARE(namesOf(store.profiles), QStringList{QStringLiteral("kept")});
        // The dropped entries are not carried along: the next save writes the file without them.
        QVERIFY(store.save());
        const QJsonArray written = QJsonDocument::fromJson(readFile(ProfileStore::storagePath())).array();
        QCOMPARE(written.size(), 1);
        QCOMPARE(written.at(0).toObject().value(QLatin1String("id")).toString(), QStringLiteral("k"));
    }

    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: a sparse file over the size bound
        QTest::addColumn<QByteArray>("backup");  // empty: no backup
        QTest::addColumn<bool>("restored");
        const QByteArray good = profilesJson({QStringLiteral("from backup")});
        // This is valid JSON, but the top level has to be an array, so it counts as damaged.
        QTest::newRow("object, good backup") << QByteArray(R"({"id":"x"})") << good << true;
        QTest::newRow("not JSON, good backup") << QByteArray("[{\"id\":") << good << true;
        // A default QByteArray is null, whereas QByteArray("") in the empty file row is empty but
        // not null. The test tells the two rows apart by isNull, so they must not be written
        // alike.
        QTest::newRow("over the size bound, good backup") << QByteArray() << good << true;
        QTest::newRow("not JSON, no backup") << QByteArray("\xff\xfe") << QByteArray() << false;
        // The parser gives up on such nesting with an error, which has to end in the same recovery
        // as any other text that does not parse.
        QTest::newRow("nested past the parser's depth") << QByteArray(200000, '[') << good << true;
        QTest::newRow("empty file, no backup") << QByteArray("") << QByteArray() << false;
        // The backup parses but is an object, so it is no good copy either and the start is the
        // same as without a backup.
        QTest::newRow("damaged backup too") << QByteArray("nope") << QByteArray("{\"also\":\"bad\"}") << false;
    }
    void damagedFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, backup);
        QFETCH(bool, restored);
        const QString path = ProfileStore::storagePath();
        const bool huge = content.isNull();
        if (huge) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Sets a length of 268435466 bytes without writing data, so on file systems with
            // sparse files it takes hardly any space.
            QVERIFY(f.resize(qint64(256) * 1024 * 1024 + 10));
        } else {
            writeFile(path, content);
        }
        if (!backup.isEmpty())
            writeFile(ProfileStore::backupPath(), backup);

        ProfileStore store;
        store.load();

        const QStringList copies = damagedCopies();
        QCOMPARE(copies.size(), 1);
        // The name carries the date and time to the second, for example
        // profiles.damaged-20310501-143000.json.
        QVERIFY(QRegularExpression(QStringLiteral("^profiles\\.damaged-\\d{8}-\\d{6}\\.json$")).match(copies.first()).hasMatch());
        const QString damaged = folder() + QLatin1Char('/') + copies.first();
        // Size is enough for the huge file; comparing content would read 256 MiB into memory.
        if (huge)
            QCOMPARE(QFileInfo(damaged).size(), qint64(256) * 1024 * 1024 + 10);
        else
            QCOMPARE(readFile(damaged), content);
        // With the damaged file moved out of the way, a later save cannot overwrite it, so saving
        // stays allowed.
        QVERIFY(!store.saveBlocked);
        if (!backup.isEmpty())
            QCOMPARE(readFile(ProfileStore::backupPath()), backup); // never changed by a damaged start
        if (restored) {
            QCOMPARE(store.notice, restoredNotice(damaged));
            QCOMPARE(namesOf(store.profiles), QStringList{QStringLiteral("from backup")});
            // The backup's bytes are back under the main name at once, without waiting for a save.
            QCOMPARE(readFile(path), backup);
        } else {
            QCOMPARE(store.notice, lostNotice(damaged));
            QVERIFY(store.profiles.isEmpty());
            // Without a good copy load writes no new file. The first add creates it, which also
            // shows that saving works.
            QVERIFY(!QFileInfo::exists(path));
            store.add(QStringLiteral("fresh"), QString());
            QVERIFY(QFileInfo::exists(path));
        }
        QFile::remove(damaged); // the sparse one should not linger
    }

    void fileThatCannotBeMovedAsideBlocksSaving()
    {
        // A damaged copy of this very second (and the next ones) already exists, so the
        // rename is refused, just as when another program holds the file.
        const QDateTime now = QDateTime::currentDateTime();
        // Takes the names for this second and the next four, so the rename still meets an existing
        // file if load runs a little later than the time taken above.
        for (int s = 0; s < 5; ++s)
            writeFile(folder() + QStringLiteral("/profiles.damaged-") + now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss"))
                          + QStringLiteral(".json"),
                      "earlier");
        const QString path = ProfileStore::storagePath();
        writeFile(path, "not json");
        ProfileStore store;
        store.load();
        QVERIFY(store.saveBlocked);
        QVERIFY(store.profiles.isEmpty());
        QCOMPARE(store.notice,
                 QStringLiteral("The profiles file could not be read:\n") + QDir::toNativeSeparators(path)
                     + QStringLiteral("\n\nIt may be open in another program. Close Quorvantel and that program, then "
                                      "start again. Until then nothing is saved, so the file is not changed."));
        // The copies already there keep their content, so the refused rename did not replace one
        // of them.
        for (const QString &copy : damagedCopies())
            QCOMPARE(readFile(folder() + QLatin1Char('/') + copy), QByteArray("earlier"));

        QSignalSpy changed(&store, &ProfileStore::changed);
        QSignalSpy failed(&store, &ProfileStore::saveFailed);
        const Profile added = store.add(QStringLiteral("in memory"), QString());
        // The profile is added in memory and announced although nothing can be saved; save answers
        // false and the file keeps its bytes.
        QCOMPARE(changed.count(), 1);
        QVERIFY(!store.save());
        QCOMPARE(readFile(path), QByteArray("not json"));
        QCOMPARE(store.profiles.size(), 1);
        QCOMPARE(failed.count(), 0); // the notice already tells the user
        // A file that could not be read must not become the backup.
        QVERIFY(!QFileInfo::exists(ProfileStore::backupPath()));
        Q_UNUSED(added);
    }

    void failedWriteIsObservable_data()
    {
        QTest::addColumn<bool>("fullDevice");
        QTest::newRow("folder in place of the file") << false;
        QTest::newRow("full device") << true;
    }
    void failedWriteIsObservable()
    {
        QFETCH(bool, fullDevice);
        const QString path = ProfileStore::storagePath();
        ProfileStore store;
        store.load();
        Profile p = store.add(QStringLiteral("first"), QString());
        QVERIFY(!store.lastSaveFailed);
        const QByteArray before = readFile(path);

        QSignalSpy failed(&store, &ProfileStore::saveFailed);
        QSignalSpy changed(&store, &ProfileStore::changed);
        p.name = QStringLiteral("renamed");
        // The scenes make the JSON outgrow the old file by far more than the 64 bytes that the
        // limit allows on top, so the write breaks off partway.
        for (int i = 0; i < 300; ++i)
            p.scenes.append(Scene());
        if (fullDevice) {
            FileSizeLimit limit(rlim_t(before.size()) + 64);
            store.update(p);
        } else {
            QVERIFY(QFile::remove(path));
            // Creates a folder with the name of the file and a child inside it, so the finished
            // file cannot be put in place.
            QVERIFY(QDir().mkpath(path + QStringLiteral("/blocker")));
            store.update(p);
        }
        // changed reports the new state in memory and comes even when the save fails. The failure
        // is told separately through saveFailed, whose argument is the text kept in lastSaveError.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(failed.count(), 1);
        QVERIFY(store.lastSaveFailed);
        QVERIFY(!store.lastSaveError.isEmpty());
        QCOMPARE(failed.at(0).at(0).toString(), store.lastSaveError);
        QCOMPARE(store.find(p.id)->name, QStringLiteral("renamed")); // the change lives on in memory
        // The previous file stays whole, because a broken write never reaches it.
        if (fullDevice)
            QCOMPARE(readFile(path), before);
        else
            QVERIFY(QFileInfo(path).isDir());
        // No temporary file is left behind.
        QCOMPARE(QDir(folder()).entryList({QStringLiteral(".*tmp*")}, QDir::Files | QDir::Hidden), QStringList());

        // The obstacle has to go before the retry. The size limit ended with its block, so the
        // other row needs nothing here.
        if (!fullDevice)
            QVERIFY(QDir(path).removeRecursively());
        // A save that succeeds clears the flag and the text and sends no further signal. It writes
        // the list as it stands in memory, so the rename that failed before is now on disk.
        QVERIFY(store.save());
        QVERIFY(!store.lastSaveFailed);
        QVERIFY(store.lastSaveError.isEmpty());
        QCOMPARE(failed.count(), 1);
        ProfileStore again;
        again.load();
        QCOMPARE(namesOf(again.profiles), QStringList{QStringLiteral("renamed")});
    }

    void addUpdateRemove()
    {
        ProfileStore store;
        store.load();
        QSignalSpy changed(&store, &ProfileStore::changed);
        const Profile a = store.add(QStringLiteral("Alpha"), QStringLiteral("/wf/a.json"));
        QCOMPARE(changed.count(), 1);
        // The length of a UUID written with hyphens and without braces.
        QCOMPARE(a.id.size(), 36);
        QCOMPARE(a.projectName, QStringLiteral("Alpha"));
        QCOMPARE(a.workflowFile, QStringLiteral("/wf/a.json"));
        // On disk right after add returns.
        QCOMPARE(QJsonDocument::fromJson(readFile(ProfileStore::storagePath())).array(), QJsonArray{a.toJson()});

        const Profile b = store.add(QStringLiteral("Beta"), QString());
        Profile changedA = a;
        changedA.outputFolder = QStringLiteral("/out");
        store.update(changedA);
        // One signal for each add and one for the update.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(store.find(a.id)->outputFolder, QStringLiteral("/out"));

        Profile stranger;
        stranger.id = QStringLiteral("unknown");
        const QByteArray before = readFile(ProfileStore::storagePath());
        // An id that is not in the list makes update and remove do nothing: update does not add
        // the stranger, and neither call emits changed. Ids are compared with regard to case, so
        // Alpha's id in upper case is unknown as well.
        store.update(stranger);
        store.remove(QStringLiteral("unknown"));
        store.remove(a.id.toUpper());
        QCOMPARE(changed.count(), 3);
        QCOMPARE(readFile(ProfileStore::storagePath()), before);
        // An unknown id gives a null pointer, so a caller has to check the result unless it knows
        // that the id is there.
        QCOMPARE(store.find(QStringLiteral("unknown")), nullptr);

        store.remove(a.id);
        QCOMPARE(changed.count(), 4);
        QCOMPARE(namesOf(store.profiles), QStringList{QStringLiteral("Beta")});
        ProfileStore reread;
        reread.load();
        QCOMPARE(namesOf(reread.profiles), QStringList{QStringLiteral("Beta")});
        QCOMPARE(reread.find(b.id)->id, b.id);
    }

    void duplicateIdsActOnTheFirst()
    {
        writeFile(ProfileStore::storagePath(),
                  R"([{"id":"d","name":"one"},{"id":"x","name":"middle"},{"id":"d","name":"two"}])");
        ProfileStore store;
        store.load();
        // load keeps both entries with the id "d". find returns the address of the first one
        // inside store.profiles, not a copy.
        QCOMPARE(store.find(QStringLiteral("d")), &store.profiles.at(0));
        // Copied out first, because find points into the list that update is about to change.
        Profile p = *store.find(QStringLiteral("d"));
        p.name = QStringLiteral("one changed");
        store.update(p);
        QCOMPARE(namesOf(store.profiles),
                 (QStringList{QStringLiteral("one changed"), QStringLiteral("middle"), QStringLiteral("two")}));
        store.remove(QStringLiteral("d"));
        // One call removes one entry. "two" stays and is from now on the profile that "d" finds.
        QCOMPARE(namesOf(store.profiles), (QStringList{QStringLiteral("middle"), QStringLiteral("two")}));
    }

    void writesCompactArray()
    {
        ProfileStore store;
        store.load();
        store.add(QStringLiteral("A"), QString());
        const QByteArray bytes = readFile(ProfileStore::storagePath());
        QVERIFY(bytes.startsWith("[{"));
        // A line break inside a name would be escaped in JSON, so a raw one could only come from
        // indented output.
        QVERIFY(!bytes.contains('\n'));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code is included after it, where the class is known.
QV_TEST_GUILESS_MAIN(TestProfileStore)
#include "tst_ProfileStore.moc"
