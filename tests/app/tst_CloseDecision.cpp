/*
 * Checks what the app does when it is asked to close or restart: which box comes up, whether an
 * answer lets it go on, and the words the box carries. The table tests feed purpose, busy and
 * saved into box() and hand its result to proceeds() and the text functions, so choice and wording
 * are tested as one chain. The last two tests drive a real ProfileStore instead; saveErrorOf()
 * reads what save() leaves in the store, so it has to be called after the save.
 */
#include "app/CloseDecision.h"
#include "model/ProfileStore.h"
#include "support/FileSizeLimit.h"
#include "support/PageHarness.h"
#include "support/TestMain.h"

#include <QFile>

// addColumn and QFETCH pass values through Qt's meta-type system, so both types are declared to it
// before the tables use them.
Q_DECLARE_METATYPE(CloseDecision::Purpose)
Q_DECLARE_METATYPE(CloseDecision::Box)

namespace {
using Box = CloseDecision::Box;
using Purpose = CloseDecision::Purpose;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Shared by both tables, so the exact match in whichBox() and the expected text in texts() cannot
// drift apart.
const char *const kSaved = "Everything is saved already. Close the app?";
} // namespace

class TestCloseDecision : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Busy outranks everything: its rows expect Box::Busy whether saved is true or false. When not
    // busy, an unsaved state gives Unsaved for both purposes, and a saved one gives Confirm for
    // Close but None for Restart.
    void whichBox_data()
    {
        QTest::addColumn<Purpose>("purpose");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<Box>("box");
        QTest::addColumn<bool>("goesOnWhenAccepted");
        QTest::addColumn<bool>("goesOnWhenCancelled");
        QTest::newRow("close, saved") << Purpose::Close << false << true << Box::Confirm << true << false;
        QTest::newRow("close, not saved") << Purpose::Close << false << false << Box::Unsaved << true << false;
        QTest::newRow("close while busy") << Purpose::Close << true << true << Box::Busy << false << false;
        QTest::newRow("close while busy, not saved") << Purpose::Close << true << false << Box::Busy << false << false;
        // With no box there is nobody to answer, so proceeds() must be true for both values;
        // otherwise a saved restart would get stuck.
        QTest::newRow("restart, saved") << Purpose::Restart << false << true << Box::None << true << true;
        QTest::newRow("restart, not saved") << Purpose::Restart << false << false << Box::Unsaved << true << false;
        QTest::newRow("restart while busy") << Purpose::Restart << true << true << Box::Busy << false << false;
    }
    void whichBox()
    {
        QFETCH(Purpose, purpose);
        QFETCH(bool, busy);
        QFETCH(bool, saved);
        QFETCH(Box, box);
        QFETCH(bool, goesOnWhenAccepted);
        QFETCH(bool, goesOnWhenCancelled);
        QCOMPARE(CloseDecision::box(purpose, busy, saved), box);
        QCOMPARE(CloseDecision::proceeds(box, true), goesOnWhenAccepted);
        QCOMPARE(CloseDecision::proceeds(box, false), goesOnWhenCancelled);
        // Only a box that follows a good write may say that everything is saved.
        const QString text = CloseDecision::text(purpose, box, s("why"));
        // Comparing two bools tests both directions: Confirm must carry exactly this text, and no
        // other box may carry it.
        QCOMPARE(text == s(kSaved), box == Box::Confirm);
        QVERIFY(saved || !text.contains(s("saved already")));
    }

    // The busy text is the same for both purposes and speaks of closing even for a restart. Its
    // proceed text is empty, in line with proceeds() refusing Busy for either answer.
    void texts_data()
    {
        QTest::addColumn<Purpose>("purpose");
        QTest::addColumn<Box>("box");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("proceed");
        QTest::newRow("busy") << Purpose::Close << Box::Busy << s("Generation is running")
                              << s("A profile is still generating. Stop it before closing the app.") << QString();
        QTest::newRow("restart busy") << Purpose::Restart << Box::Busy << s("Generation is running")
                                      << s("A profile is still generating. Stop it before closing the app.")
                                      << QString();
        QTest::newRow("confirm") << Purpose::Close << Box::Confirm << s("Close Quorvantel") << s(kSaved)
                                 << s("Close app");
        // The reason handed to text() comes first and a blank line parts it from the warning.
        QTest::newRow("close unsaved") << Purpose::Close << Box::Unsaved << s("Close Quorvantel")
                                       << s("Disk full.\n\nChanges since the last successful save are lost when the "
                                            "app closes now. Close it anyway?")
                                       << s("Close anyway");
        QTest::newRow("restart unsaved") << Purpose::Restart << Box::Unsaved << s("Restart needed")
                                         << s("Disk full.\n\nChanges since the last successful save are lost when the "
                                              "app restarts now. Restart it anyway?")
                                         << s("Restart anyway");
    }
    void texts()
    {
        QFETCH(Purpose, purpose);
        QFETCH(Box, box);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, proceed);
        QCOMPARE(CloseDecision::title(purpose, box), title);
        QCOMPARE(CloseDecision::text(purpose, box, s("Disk full.")), text);
        QCOMPARE(CloseDecision::proceedButton(purpose, box), proceed);
        QCOMPARE(CloseDecision::cancelButton(), s("Cancel"));
    }

    // The real store's result decides: a write that fails part-way is reported with its reason.
    void aStoreThatCannotWriteIsSaidPlainly()
    {
        PageHarness world(0);
        world.addProfile(s("Harbor"), 40);
        // Starts as true, so the check below passes only if save() itself returned false.
        bool saved = true;
        {
            // The limit lasts as long as this object. The inner block ends it before the second
            // save(), which has to succeed.
            const FileSizeLimit full(100);
            saved = world.store.save();
        }
        QVERIFY(!saved);
        const Box box = CloseDecision::box(Purpose::Close, false, saved);
        QCOMPARE(box, Box::Unsaved);
        const QString reason = CloseDecision::saveErrorOf(world.store);
        QCOMPARE(reason, world.store.lastSaveError);
        // Needed before the startsWith() check, which an empty reason would pass without proving
        // anything.
        QVERIFY(!reason.isEmpty());
        const QString text = CloseDecision::text(Purpose::Close, box, reason);
        QVERIFY(text.startsWith(reason));
        QVERIFY(!text.contains(s("saved already")));

        // A good save must also wipe the earlier error, or a later box would show an outdated
        // reason.
        QVERIFY(world.store.save());
        QCOMPARE(CloseDecision::box(Purpose::Close, false, true), Box::Confirm);
        QVERIFY(CloseDecision::saveErrorOf(world.store).isEmpty());
    }

    // A store that refuses every write (its damaged file could not be moved aside) names its notice.
    void aBlockedStoreNamesItsNotice()
    {
        PageHarness world(0);
        // Setting the flag directly gives the blocked state without having to damage a file first.
        world.store.saveBlocked = true;
        world.store.notice = s("The profiles file could not be read.");
        QVERIFY(!world.store.save());
        QCOMPARE(CloseDecision::saveErrorOf(world.store), world.store.notice);
        // With an empty reason text() puts in its own sentence. It says "written" where the notice
        // above says "read", so the two cannot be mistaken for each other.
        QVERIFY(CloseDecision::text(Purpose::Restart, Box::Unsaved, QString())
                    .startsWith(s("The profiles file could not be written.")));
    }
};

QV_TEST_MAIN(TestCloseDecision)
#include "tst_CloseDecision.moc"
