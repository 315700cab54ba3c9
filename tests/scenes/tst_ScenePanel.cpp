/*
 * Drives a ScenePanel through its buttons, boxes and public calls, then compares three views of
 * the same scenes: the panel's working copy, what the store holds, and what is on disk. Page mode
 * writes by itself, ticks after a pause and undo at once, while Manager mode keeps edits in the
 * panel until commit(). The tests also cover the undo history, scroll and open card across
 * rebuilds, and writes that fail. Each test builds its own SceneFixture before the panel, so store
 * and profile are ready when the panel is constructed and no state passes from test to test.
 */
#include "model/SceneTools.h"
#include "scenes/PromptBox.h"
#include "scenes/PromptPanel.h"
#include "scenes/SceneCard.h"
#include "scenes/SceneCardList.h"
#include "scenes/ScenePanel.h"
#include "support/FileSizeLimit.h"
#include "support/ModalAnswerer.h"
#include "support/SceneFixture.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <memory>

// Needed so that a Mode can be a column in the _data tables below and be read back with QFETCH.
Q_DECLARE_METATYPE(ScenePanel::Mode)

namespace {

// Keeps the list order, so a comparison checks the order of the scenes as well as their names.
QStringList names(const QList<Scene> &scenes)
{
    QStringList out;
    for (const Scene &s : scenes)
        out << s.name;
    return out;
}

// A card editor that only marks the card as open: enough to see where cards open again.
void markOpen(SceneCard *card, int)
{
    auto *label = new QLabel(QStringLiteral("open card"), card);
    card->body()->addWidget(label);
}

// Gives the window a real size and waits until it is on screen, which tests that depend on
// visibility, scrolling or keyboard focus need. QVERIFY returns only from this helper; the calling
// test goes on after a failure here.
void show(QWidget &w)
{
    w.resize(1100, 760);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

} // namespace

class TestScenePanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageModeWritesAfterTheTickAndOnDestruction()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(3));
        // Held by pointer so the panel can be destroyed in mid-test while the fixture and its
        // store live on.
        auto panel = std::make_unique<ScenePanel>(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Page);
        QSignalSpy selection(panel.get(), &ScenePanel::selectionChanged);
        QCheckBox *tick = panel->cardList()->card(1)->tickBox();
        QVERIFY(tick);
        tick->click();
        QCOMPARE(selection.count(), 1);
        QCOMPARE(panel->workingScenes().at(1).selected, false);
        QVERIFY(panel->summaryText().contains(QStringLiteral("2 selected")));
        // Ticking waits for the 500 ms pause before it writes.
        QCOMPARE(f.stored().at(1).selected, true);
        // The write hangs on a timer, so the event loop has to run for it to happen. QTRY_COMPARE
        // runs the loop until the value changes or its timeout ends.
        QTRY_COMPARE(f.stored().at(1).selected, false);
        QCOMPARE(f.onDisk().at(1).selected, false);

        // Destroyed with a write still pending: the destructor writes it.
        panel->cardList()->card(2)->tickBox()->click();
        QCOMPARE(f.stored().at(2).selected, true);
        // No event loop has run since the click, so the pause cannot have ended. The value found
        // on disk afterwards can only come from the destructor.
        panel.reset();
        QCOMPARE(f.onDisk().at(2).selected, false);
    }

    void staleOrManagerPanelWritesNothingOnDestruction_data()
    {
        QTest::addColumn<ScenePanel::Mode>("mode");
        QTest::addColumn<bool>("stale");
        QTest::newRow("stale page") << ScenePanel::Page << true;
        QTest::newRow("manager") << ScenePanel::Manager << false;
    }
    // A panel must not put its own scenes over newer ones when it goes away. It is built while the
    // store holds two scenes, the store then gets five, and five must still be on disk after the
    // destructor. A page panel holds back because it is marked stale, a manager panel because
    // nothing was committed.
    void staleOrManagerPanelWritesNothingOnDestruction()
    {
        QFETCH(ScenePanel::Mode, mode);
        QFETCH(bool, stale);
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(2));
        auto panel = std::make_unique<ScenePanel>(f.store.get(), f.id, SceneFixture::info(), mode);
        panel->stale = stale;
        // The store gets newer scenes from elsewhere.
        f.setScenes(SceneFixture::scenes(5));
        // Created after the fixture has set the scenes, so a count of 0 speaks for the panel
        // alone.
        QSignalSpy changed(f.store.get(), &ProfileStore::changed);
        // The manager row needs a real unsaved edit; with nothing changed, a missing write would
        // prove little.
        if (mode == ScenePanel::Manager) {
            QTest::mouseClick(SceneFixture::button(panel->promptPanel(), QStringLiteral("Add scene")), Qt::LeftButton);
            QVERIFY(panel->dirty());
        }
        panel.reset();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.onDisk().size(), 5);
    }

    // Add, undo and redo leave one extra scene, so the panel is dirty without having touched the
    // store. Only commit() writes, and it clears the dirty state too.
    void managerModeWritesOnlyOnCommit()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(1));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        QSignalSpy changed(f.store.get(), &ProfileStore::changed);
        QVERIFY(!panel.dirty());
        QTest::mouseClick(SceneFixture::button(&panel, QStringLiteral("Add scene")), Qt::LeftButton);
        QTest::mouseClick(SceneFixture::button(&panel, QStringLiteral("↶")), Qt::LeftButton);
        QTest::mouseClick(SceneFixture::button(&panel, QStringLiteral("↷")), Qt::LeftButton);
        QVERIFY(panel.dirty());
        // Gives queued work a chance to run, so that a delayed write would show up in the count
        // below.
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
        panel.commit();
        QVERIFY(!panel.dirty());
        // The new scene takes the next number after the existing "Scene 001" and goes to the end
        // of the list.
        QCOMPARE(names(f.onDisk()), (QStringList{QStringLiteral("Scene 001"), QStringLiteral("Scene 002")}));
    }

    // With an id the store does not know, the panel starts empty and can still be edited. commit()
    // then writes nothing and the panel stays dirty, so the edit does not pass for saved.
    void unknownProfile()
    {
        SceneFixture f;
        ScenePanel panel(f.store.get(), QStringLiteral("missing"), SceneFixture::info(), ScenePanel::Manager);
        QVERIFY(panel.workingScenes().isEmpty());
        QTest::mouseClick(SceneFixture::button(&panel, QStringLiteral("Add scene")), Qt::LeftButton);
        QSignalSpy changed(f.store.get(), &ProfileStore::changed);
        panel.commit();
        QCOMPARE(changed.count(), 0);
        QVERIFY(panel.dirty());
    }

    // The panel must cope with its store going first. One tick is waiting to be written when the
    // store is destroyed and a second is made afterwards; both are dropped, so both scenes are
    // still ticked on disk.
    void destroyedAfterItsStore()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(2));
        auto panel = std::make_unique<ScenePanel>(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Page);
        panel->cardList()->card(0)->tickBox()->click();
        f.store.reset();
        panel->cardList()->card(1)->tickBox()->click();
        panel.reset(); // no write and no crash
        QCOMPARE(f.onDisk().at(0).selected, true);
        QCOMPARE(f.onDisk().at(1).selected, true);
    }

    void failedWriteIsShownOnceAndRetried_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("saving blocked") << true;
        QTest::newRow("disk full") << false;
    }
    // Runs the same steps for two kinds of failure: a store that refuses to save and gives a
    // notice, and a file size limit that makes the write itself fail. In both, the message must
    // appear in a single label, the edit must stay in the panel, and the next successful write
    // must carry it to disk.
    void failedWriteIsShownOnceAndRetried()
    {
        QFETCH(bool, blocked);
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(20));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Page);
        show(panel);
        // The markup is there on purpose: the label has to show the tags as typed, which the text
        // format check below relies on.
        const QString notice = QStringLiteral("The profiles file could not be read: <b>x</b>");
        // Every card has a tick box of its own, so the right one is found by its caption. It is
        // looked up again on each call, so no pointer is kept across the changes a click makes.
        auto selectAll = [&panel] {
            auto *box = panel.findChild<QCheckBox *>();
            for (QCheckBox *b : panel.findChildren<QCheckBox *>()) {
                if (b->text() == QStringLiteral("Select all"))
                    box = b;
            }
            box->click();
        };
        {
            // Lives only in this block, so the size limit object is gone before the retry further
            // down. The blocked flag has no such scope and is reset by hand.
            std::unique_ptr<FileSizeLimit> limit;
            if (blocked) {
                f.store->saveBlocked = true;
                f.store->notice = notice;
            } else {
                limit = std::make_unique<FileSizeLimit>(64);
            }
            selectAll(); // unticks every scene and writes at once
            selectAll(); // and ticks them again: the same failure, not said twice
            // An odd number of clicks leaves every scene unticked in the panel, while the disk
            // still has them ticked. The checks below rest on that difference.
            selectAll();
        }
        // The disk error text depends on the system, so it is taken from the store. It must not be
        // empty, or the search would match labels that have no text.
        const QString expected = blocked ? notice : f.store->lastSaveError;
        QVERIFY(!expected.isEmpty());
        QCOMPARE(SceneFixture::labelsWith(&panel, expected), 1);
        auto *label = [&] {
            for (QLabel *l : panel.findChildren<QLabel *>()) {
                if (l->text() == expected)
                    return l;
            }
            // Both returns must have the same type for the lambda's return type to be deduced; a
            // bare nullptr would not compile.
            return static_cast<QLabel *>(nullptr);
        }();
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->isVisible());
        QCOMPARE(f.onDisk().at(0).selected, true);
        // A failed write does not roll the edit back: the panel says unticked while the disk still
        // says ticked.
        QCOMPARE(panel.workingScenes().at(0).selected, false);

        // The next write carries the edit that did not reach the disk, and the notice goes.
        f.store->saveBlocked = false;
        QCOMPARE(panel.undoDepth(), 0); // ticks make no undo step
        // All cards are unticked by now, so this click ticks card 3. On disk, scene 3 must
        // therefore be ticked and scenes 0 and 19 unticked, which shows that the whole list was
        // written and not just the last change.
        panel.cardList()->card(3)->tickBox()->click();
        QTRY_VERIFY(!label->isVisible());
        const QList<Scene> disk = f.onDisk();
        QCOMPARE(disk.at(0).selected, false);
        QCOMPARE(disk.at(3).selected, true);
        QCOMPARE(disk.at(19).selected, false);
    }

    // The history keeps ten steps. Eleven adds from an empty list give 11 scenes and 10 steps, so
    // ten undos stop at 11 - 10 = 1 scene. One redo gives 2, and the next add gives 3 and throws
    // away the remaining redo steps.
    void undoDepthAndRedoClearedByNewEdit()
    {
        SceneFixture f;
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        QPushButton *add = SceneFixture::button(&panel, QStringLiteral("Add scene"));
        QPushButton *undo = SceneFixture::button(&panel, QStringLiteral("↶"));
        QPushButton *redo = SceneFixture::button(&panel, QStringLiteral("↷"));
        QVERIFY(!undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        QCOMPARE(undo->toolTip(), QStringLiteral("Undo (Ctrl+Z)"));
        QCOMPARE(redo->toolTip(), QStringLiteral("Redo (Ctrl+Shift+Z)"));
        for (int i = 0; i < 11; ++i)
            QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(panel.workingScenes().size(), 11);
        QCOMPARE(panel.undoDepth(), 10);
        for (int i = 0; i < 10; ++i) {
            QVERIFY(undo->isEnabled());
            QTest::mouseClick(undo, Qt::LeftButton);
        }
        // The oldest step (before the first scene) was dropped.
        QCOMPARE(panel.workingScenes().size(), 1);
        QVERIFY(!undo->isEnabled());
        // Called directly because a disabled button ignores clicks. With no step left the method
        // itself must do nothing; the same goes for redo() at the end.
        panel.undo();
        QCOMPARE(panel.workingScenes().size(), 1);
        QVERIFY(redo->isEnabled());
        QCOMPARE(panel.redoDepth(), 10);
        QTest::mouseClick(redo, Qt::LeftButton);
        QCOMPARE(panel.workingScenes().size(), 2);
        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(!redo->isEnabled());
        QCOMPARE(panel.redoDepth(), 0);
        panel.redo();
        QCOMPARE(panel.workingScenes().size(), 3);
    }

    void shortcuts_data()
    {
        // Key and modifiers travel as plain ints and are cast back to the Qt types where the key
        // is sent.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("isUndo");
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier) << true;
        QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << int(Qt::ControlModifier) << false;
    }
    // Both directions start from a count the key has to change: undo goes from 2 scenes to 1, redo
    // from 1 back to 2. A shortcut that does nothing therefore fails its row.
    void shortcuts()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, isUndo);
        SceneFixture f;
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        show(panel);
        // Qt delivers shortcuts only in the active window, so being exposed is not enough here.
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        panel.addScene();
        panel.addScene();
        // A redo row needs something to redo, so one of the two adds is taken back first.
        if (!isUndo)
            panel.undo();
        QTest::keyClick(&panel, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(panel.workingScenes().size(), isUndo ? 1 : 2);
    }

    // Adding, undoing and redoing skip the pause that ticks have. The test never runs the event
    // loop between a call and its check, so the writes must happen inside the calls.
    void undoInPageModeWritesAtOnce()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(2));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Page);
        panel.addScene();
        QCOMPARE(f.stored().size(), 3);
        // Starts after addScene() has written, so the single signal belongs to undo().
        QSignalSpy changed(f.store.get(), &ProfileStore::changed);
        panel.undo();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.onDisk().size(), 2);
        panel.redo();
        QCOMPARE(f.onDisk().size(), 3);
    }

    // An undo changes the list, yet the user should find the same card open and the list scrolled
    // to the same place. Fourteen scenes are used so that there is something to scroll.
    void undoReopensTheCardAndKeepsTheScroll()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(14));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        panel.cardList()->setEditor(&markOpen);
        show(panel);
        auto *bar = panel.cardList()->area()->verticalScrollBar();
        // A scroll bar clamps its value to its maximum, and the maximum grows only once the layout
        // has run. Setting 100 too early would leave a smaller value.
        QTRY_VERIFY(bar->maximum() > 100);
        panel.cardList()->startEdit(4);
        bar->setValue(100);
        // One block into a list without texts: no question, one undo step; the card closes.
        panel.promptPanel()->box(0)->editor()->setPlainText(QStringLiteral("x"));
        QTest::mouseClick(panel.promptPanel()->box(0)->createButton(), Qt::LeftButton);
        QCOMPARE(panel.workingScenes().at(0).prompts.size(), 1);
        QCOMPARE(panel.cardList()->editingIndex(), -1);
        // The button click closed the card, so it is opened and the list scrolled again before the
        // undo that has to preserve both.
        panel.cardList()->startEdit(4);
        bar->setValue(100);
        panel.undo();
        QVERIFY(panel.workingScenes().at(0).prompts.isEmpty());
        QCOMPARE(panel.cardList()->editingIndex(), 4);
        QCoreApplication::processEvents(); // new widgets of a shown window show on the event loop
        QCOMPARE(SceneFixture::labelsWith(&panel, QStringLiteral("open card")), 1);
        QTRY_COMPARE(bar->value(), 100);
    }

    // One undo step covers the scenes and the texts of the prompt boxes together. Two lines become
    // two scenes and box 0 is emptied; undo removes the scenes and puts "a\nb" back.
    void undoOfCreateScenesBringsBackTheText()
    {
        SceneFixture f;
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 1), ScenePanel::Manager);
        PromptBox *box = panel.promptPanel()->box(0);
        box->editor()->setPlainText(QStringLiteral("a\nb"));
        box->editor()->moveCursor(QTextCursor::End);
        // Set up before the click, because a modal question holds up the click until it has been
        // answered.
        ModalAnswerer::clickWhenShown(QStringLiteral("Yes"));
        QTest::mouseClick(box->createButton(), Qt::LeftButton);
        QCOMPARE(panel.workingScenes().size(), 2);
        QVERIFY(box->text().isEmpty());
        QVERIFY(box->createButton()->isHidden());
        // The negative box's text is part of the step as well, and stays untouched when equal.
        panel.promptPanel()->box(1)->editor()->setPlainText(QStringLiteral("keep"));
        // "keep" was typed after the scenes were created. Undo returns to the state before that
        // step, when box 1 was empty, and redo brings "keep" back, so undo has to record the
        // current texts before it replaces them.
        panel.undo();
        QVERIFY(panel.workingScenes().isEmpty());
        QCOMPARE(box->text(), QStringLiteral("a\nb"));
        QCOMPARE(panel.promptPanel()->box(1)->text(), QString());
        // The panel is never shown in this test, so isVisible() would be false in any case.
        // isVisibleTo() asks whether the button would show along with the panel.
        QVERIFY(box->createButton()->isVisibleTo(&panel));
        panel.redo();
        QCOMPARE(panel.workingScenes().size(), 2);
        QCOMPARE(panel.promptPanel()->box(1)->text(), QStringLiteral("keep"));
        QVERIFY(box->text().isEmpty());
    }

    // Discarding goes back to the saved scenes, closes the open card and empties both histories,
    // so the dropped edit cannot be brought back by undo. Text typed in a prompt box is not part
    // of the scenes and stays.
    void discardAllRestoresTheSavedScenes()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(2));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Manager);
        panel.cardList()->setEditor(&markOpen);
        panel.addScene();
        panel.promptPanel()->box(0)->editor()->setPlainText(QStringLiteral("typed"));
        // The new scene follows two saved ones, so its index is 2. Its card may open only once the
        // event loop runs, hence the wait.
        QTRY_COMPARE(panel.cardList()->editingIndex(), 2);
        panel.discardAll();
        QCOMPARE(panel.workingScenes().size(), 2);
        QVERIFY(!panel.dirty());
        QCOMPARE(panel.cardList()->editingIndex(), -1);
        QVERIFY(!SceneFixture::button(&panel, QStringLiteral("↶"))->isEnabled());
        QVERIFY(!SceneFixture::button(&panel, QStringLiteral("↷"))->isEnabled());
        QCOMPARE(panel.promptPanel()->box(0)->text(), QStringLiteral("typed"));
        QCOMPARE(f.stored().size(), 2);
    }

    void summaryAndImageColumn_data()
    {
        QTest::addColumn<int>("images");
        QTest::addColumn<ScenePanel::Mode>("mode");
        QTest::addColumn<int>("scenes");
        QTest::addColumn<QString>("text");
        QTest::newRow("page, none") << 0 << ScenePanel::Page << 0 << QStringLiteral("0 scene(s)");
        QTest::newRow("page, three") << 0 << ScenePanel::Page << 3
                                     << QStringLiteral("3 scene(s) / 3 selected — 3 scene(s) need attention");
        QTest::newRow("manager with pictures")
            << 2 << ScenePanel::Manager << 1 << QStringLiteral("1 scene(s), 0 image(s) — 1 scene(s) need attention");
    }
    // The fixture's scenes have no prompt texts, so each one counts as needing attention. The
    // number of ticked scenes appears in page mode only, and the picture count only when the
    // workflow takes images.
    void summaryAndImageColumn()
    {
        QFETCH(int, images);
        QFETCH(ScenePanel::Mode, mode);
        QFETCH(int, scenes);
        QFETCH(QString, text);
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(scenes));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(1, 0, images), mode);
        QCOMPARE(panel.summaryText(), text);
    }

    // Several style changes in a row must cost a single rebuild. The events are delivered at once,
    // but the generation stays the same until the event loop runs, then rises by exactly one.
    void styleChangesRebuildOnce()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(3));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Page);
        panel.cardList()->setEditor(&markOpen);
        panel.cardList()->startEdit(1);
        const int before = panel.cardList()->generation();
        for (int i = 0; i < 3; ++i) {
            QEvent change(QEvent::StyleChange);
            QApplication::sendEvent(&panel, &change);
        }
        QCOMPARE(panel.cardList()->generation(), before);
        QTRY_COMPARE(panel.cardList()->generation(), before + 1);
        // Another turn of the loop would reveal a second rebuild left in the queue.
        QCoreApplication::processEvents();
        QCOMPARE(panel.cardList()->generation(), before + 1);
        // A rebuild caused by a style change leaves no card open, unlike the rebuild after an
        // undo.
        QCOMPARE(panel.cardList()->editingIndex(), -1);
    }

    // Disabling the panel closes the open card and refuses to open another, but it must not lose
    // the tick made just before: that write still arrives after its pause.
    void disablingClosesTheOpenCard()
    {
        SceneFixture f;
        f.setScenes(SceneFixture::scenes(3));
        ScenePanel panel(f.store.get(), f.id, SceneFixture::info(), ScenePanel::Page);
        panel.cardList()->setEditor(&markOpen);
        panel.cardList()->card(0)->tickBox()->click(); // a write is pending
        panel.cardList()->startEdit(2);
        QCOMPARE(SceneFixture::labelsWith(&panel, QStringLiteral("open card")), 1);
        panel.setEnabled(false);
        QCOMPARE(panel.cardList()->editingIndex(), -1);
        QCOMPARE(SceneFixture::labelsWith(&panel, QStringLiteral("open card")), 0);
        panel.cardList()->startEdit(1);
        QCOMPARE(panel.cardList()->editingIndex(), -1);
        QTRY_COMPARE(f.stored().at(0).selected, false);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the matching .moc file must be included after it
// or the test will not link.
QV_TEST_MAIN(TestScenePanel)
#include "tst_ScenePanel.moc"
