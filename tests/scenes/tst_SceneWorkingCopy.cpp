/*
 * Checks the editable copy of one profile's scenes: when it reads, when it writes, and what it
 * keeps when a write fails. The tests edit work.scenes directly and then call persist,
 * scheduleSave, commit or revert on the copy. The third constructor argument picks the mode: with
 * true, persist and scheduleSave write through to the store, with false the edits wait for commit.
 * Outcomes are read from the copy itself, from what the store holds and from the file on disk.
 */
#include "scenes/SceneWorkingCopy.h"
#include "support/FileSizeLimit.h"
#include "support/SceneFixture.h"
#include "support/TestMain.h"

#include <QSignalSpy>

namespace {

// Comparing two results covers the count, the order and the names, but no other field of a scene.
QStringList names(const QList<Scene> &scenes)
{
    QStringList out;
    for (const Scene &s : scenes)
        out << s.name;
    return out;
}

} // namespace

class TestSceneWorkingCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsOnceAtConstruction()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(3));
        SceneWorkingCopy work(f.store.get(), f.id, true);
        QCOMPARE(work.scenes.size(), 3);
        QCOMPARE(names(work.savedScenes), names(work.scenes));
        // The store shrinks to one scene behind the copy's back. The copy keeps its three and is
        // still not dirty, so dirty() does not measure against the store's current content.
        f.setScenes(SceneFixture::scenes(1));
        QCOMPARE(work.scenes.size(), 3);
        QVERIFY(!work.dirty());
    }

    void writesThroughAtOnceAndAfterTyping()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(2));
        SceneWorkingCopy work(f.store.get(), f.id, true);
        work.scenes.removeLast();
        work.persist();
        QCOMPARE(f.stored().size(), 1);
        QCOMPARE(f.onDisk().size(), 1);

        work.scenes[0].name = QStringLiteral("typed");
        work.scheduleSave();
        QVERIFY(work.savePending());
        // Still the old name: scheduleSave() starts a delay instead of writing, so the store lags
        // behind the copy until the event loop runs.
        QCOMPARE(f.stored().at(0).name, QStringLiteral("Scene 001"));
        work.scheduleSave(); // a later keystroke pushes the write further
        QTRY_COMPARE(f.stored().at(0).name, QStringLiteral("typed"));
        QVERIFY(!work.savePending());
        QCOMPARE(f.onDisk().at(0).name, QStringLiteral("typed"));
    }

    void managerModeOnlyOnCommit()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(2));
        SceneWorkingCopy work(f.store.get(), f.id, false);
        work.scenes.removeLast();
        // In this mode persist() leaves the store alone: the copy has one scene and is dirty, the
        // store still has two.
        work.persist();
        QVERIFY(work.dirty());
        QCOMPARE(f.stored().size(), 2);
        work.scenes[0].name = QStringLiteral("typed");
        work.scheduleSave();
        // The pending state ends here too, but without a write. Waiting for it shows that the
        // delay really ran out before the store is checked.
        QTRY_VERIFY(!work.savePending());
        QCOMPARE(f.stored().size(), 2);
        QVERIFY(work.dirty());

        work.commit();
        QVERIFY(!work.dirty());
        QCOMPARE(names(f.onDisk()), QStringList{QStringLiteral("typed")});
        QCOMPARE(names(work.savedScenes), QStringList{QStringLiteral("typed")});

        work.scenes.clear();
        work.persist();
        // Goes back to the last committed list, the single "typed" scene, not to the two scenes
        // read at construction.
        work.revert();
        QVERIFY(!work.dirty());
        QCOMPARE(names(work.scenes), QStringList{QStringLiteral("typed")});
    }

    void commitKeepsTheOtherFields()
    {
        SceneFixture f;
        SceneWorkingCopy work(f.store.get(), f.id, false);
        // A copy of the profile, changed after the working copy was built. A commit that wrote
        // back a whole profile remembered from construction would undo the new name and folder.
        Profile p = *f.store->find(f.id);
        p.name = QStringLiteral("Renamed meanwhile");
        p.outputFolder = QStringLiteral("/out");
        f.store->update(p);
        work.scenes = SceneFixture::scenes(1);
        work.commit();
        const Profile *now = f.store->find(f.id);
        QCOMPARE(now->name, QStringLiteral("Renamed meanwhile"));
        QCOMPARE(now->outputFolder, QStringLiteral("/out"));
        QCOMPARE(now->scenes.size(), 1);
    }

    void unknownProfileWritesNothing()
    {
        SceneFixture f;
        SceneWorkingCopy work(f.store.get(), QStringLiteral("no-such-id"), false);
        QVERIFY(work.scenes.isEmpty());
        // Attached before the writes, so a count of zero shows that neither call made the store
        // announce a change.
        QSignalSpy changed(f.store.get(), &ProfileStore::changed);
        work.scenes = SceneFixture::scenes(1);
        work.persist();
        work.commit();
        QVERIFY(work.dirty());
        QCOMPARE(changed.count(), 0);
        QVERIFY(work.savedScenes.isEmpty());
    }

    void storeGoneFirst()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(2));
        SceneWorkingCopy work(f.store.get(), f.id, true);
        const QList<Scene> before = f.onDisk();
        // The store goes before the copy that was given a plain pointer to it. Later calls must
        // leave the file as it was, even with an emptied list in write-through mode.
        f.store.reset();
        QVERIFY(!work.storeAlive());
        work.scenes.clear();
        work.persist();
        work.commit();
        QCOMPARE(names(f.onDisk()), names(before));
    }

    void failedWrite_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("saving blocked") << true;
        QTest::newRow("disk full") << false;
    }
    void failedWrite()
    {
        QFETCH(bool, blocked);
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(1));
        SceneWorkingCopy work(f.store.get(), f.id, true);
        QSignalSpy failed(&work, &SceneWorkingCopy::writeFailed);
        QSignalSpy recovered(&work, &SceneWorkingCopy::writeRecovered);
        const QString blockedText = QStringLiteral("The profiles file could not be read.");

        // Calls persist() under the failure of the current row. The size limit lives only as long
        // as its branch, while saveBlocked stays set until the test clears it.
        auto failingWrite = [&] {
            if (blocked) {
                f.store->saveBlocked = true;
                f.store->notice = blockedText;
                work.persist();
            } else {
                // The file is far larger than this limit: the write fails part-way.
                FileSizeLimit limit(64);
                work.persist();
            }
        };
        work.scenes = SceneFixture::scenes(3);
        failingWrite();
        QCOMPARE(failed.count(), 1);
        const QString text = failed.at(0).at(0).toString();
        if (blocked)
            QCOMPARE(text, blockedText);
        else
            QVERIFY2(text.startsWith(QStringLiteral("The profiles could not be saved.")), qPrintable(text));
        QCOMPARE(work.failure(), text);
        QVERIFY(work.dirty());
        // The failed write moves nothing forward: savedScenes and the file keep one scene while
        // the copy holds the three new ones.
        QCOMPARE(work.savedScenes.size(), 1);
        QCOMPARE(f.onDisk().size(), 1);

        // Said once: the next failing write with the same reason stays quiet.
        work.scenes.append(SceneFixture::scenes(1));
        failingWrite();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(recovered.count(), 0);

        // The next write that works carries everything.
        f.store->saveBlocked = false;
        // Three scenes were set and one appended, so four must reach the disk, the first with the
        // name given here.
        work.scenes[0].name = QStringLiteral("later");
        work.persist();
        QCOMPARE(recovered.count(), 1);
        QVERIFY(work.failure().isEmpty());
        QVERIFY(!work.dirty());
        QCOMPARE(f.onDisk().size(), 4);
        QCOMPARE(f.onDisk().at(0).name, QStringLiteral("later"));
    }
};

QV_TEST_GUILESS_MAIN(TestSceneWorkingCopy)
#include "tst_SceneWorkingCopy.moc"
