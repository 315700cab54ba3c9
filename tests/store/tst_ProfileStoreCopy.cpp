/*
 * Takes a profile out of the store by value, then updates, removes and crowds out the stored one
 * to show that the copy keeps its name and id, and that looking up a missing id is reported.
 */
#include "support/TestMain.h"

#include "model/ProfileStore.h"

// A copy from the store outlives every change of the store, unlike a pointer from find.
class TestProfileStoreCopy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void copyOutlivesChanges()
    {
        ProfileStore store;
        const Profile first = store.add(QStringLiteral("First"), QString());
        store.add(QStringLiteral("Second"), QString());

        bool found = false;
        Profile copy = store.copyOf(first.id, &found);
        QVERIFY(found);
        QCOMPARE(copy.name, QStringLiteral("First"));

        Profile renamed = copy;
        renamed.name = QStringLiteral("Renamed");
        store.update(renamed);
        store.remove(first.id);
        for (int i = 0; i < 20; ++i) // enough to move the list's storage
            store.add(QStringLiteral("More %1").arg(i), QString());
        QCOMPARE(copy.name, QStringLiteral("First"));
        QCOMPARE(copy.id, first.id);

        // Preset to true so that the check below passes only if copyOf itself writes false for a
        // missing id.
        found = true;
        const Profile gone = store.copyOf(first.id, &found);
        QVERIFY(!found);
        QVERIFY(gone.id.isEmpty());
        QVERIFY(store.copyOf(QString()).id.isEmpty());
    }
};

QV_TEST_GUILESS_MAIN(TestProfileStoreCopy)
#include "tst_ProfileStoreCopy.moc"
