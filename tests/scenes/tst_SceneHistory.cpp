/*
 * Checks the undo and redo stacks of SceneHistory without any window. A caller pushes the state
 * before a change; undo() and redo() then swap the caller's scenes and texts for a recorded state
 * and return false when there is none. Typing is grouped into a burst that records a single step,
 * however many edits it gets.
 */
#include "scenes/SceneHistory.h"
#include "support/TestMain.h"

namespace {

// The number of scenes identifies a state, so the tests compare sizes and not contents.
QList<Scene> state(int n)
{
    QList<Scene> out;
    for (int i = 0; i < n; ++i) {
        Scene s;
        s.name = QString::number(i);
        out.append(s);
    }
    return out;
}

int count(const QList<Scene> &scenes)
{
    return int(scenes.size());
}

} // namespace

// The state of step k is k scenes, with the box text "k".
class TestSceneHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void depthIsTenEachWay()
    {
        SceneHistory h;
        // Eleven pushes against a depth of ten: steps 1 to 10 stay, so the undos below run from 10
        // down to 1.
        for (int k = 0; k <= 10; ++k)
            h.push(state(k), {QString::number(k)});
        // Eleven pushes: step 0 is gone.
        QCOMPARE(h.undoDepth(), SceneHistory::kDepth);
        QList<Scene> scenes = state(11);
        QStringList texts{QStringLiteral("11")};
        for (int k = 10; k >= 1; --k) {
            QVERIFY(h.undo(scenes, texts));
            QCOMPARE(count(scenes), k);
            QCOMPARE(texts, QStringList{QString::number(k)});
        }
        // A refused undo must leave the caller's scenes as they were, here still the one scene of
        // step 1.
        QVERIFY(!h.undo(scenes, texts));
        QCOMPARE(count(scenes), 1);
        QCOMPARE(h.redoDepth(), 10);
        // Redo walks forward again to the state the undos started from.
        for (int k = 2; k <= 11; ++k) {
            QVERIFY(h.redo(scenes, texts));
            QCOMPARE(count(scenes), k);
        }
        QVERIFY(!h.redo(scenes, texts));
        QCOMPARE(h.undoDepth(), 10);
    }

    void newEditClearsRedo()
    {
        SceneHistory h;
        h.push(state(1), {});
        h.push(state(2), {});
        QList<Scene> scenes = state(3);
        QStringList texts;
        QVERIFY(h.undo(scenes, texts));
        QVERIFY(h.canRedo());
        h.push(scenes, texts);
        QVERIFY(!h.canRedo());
        QVERIFY(!h.redo(scenes, texts));
    }

    void burstRecordsOnceFromBeforeTheCard()
    {
        SceneHistory h;
        // The scenes are captured here, before any typing; the texts come with the first
        // noteEdit(). Later edits in the burst return false and add nothing.
        h.beginBurst(state(4));
        QVERIFY(h.noteEdit({QStringLiteral("a")}));
        QVERIFY(!h.noteEdit({QStringLiteral("b")}));
        QVERIFY(!h.noteEdit({QStringLiteral("c")}));
        QCOMPARE(h.undoDepth(), 1);
        QCOMPARE(count(h.undoList().last().scenes), 4);
        QCOMPARE(h.undoList().last().texts, QStringList{QStringLiteral("a")});
        // A closed burst makes the next edit record again.
        h.endBurst();
        QVERIFY(h.noteEdit({}));
        QCOMPARE(h.undoDepth(), 2);
    }

    void discardedBurstLeavesNoStep()
    {
        SceneHistory h;
        h.push(state(1), {});
        h.beginBurst(state(2));
        QList<Scene> scenes = state(2);
        // Without an edit there is no burst step to take back, so the step pushed earlier must
        // survive.
        QVERIFY(!h.discardBurst(scenes)); // nothing typed yet
        QCOMPARE(h.undoDepth(), 1);
        h.noteEdit({});
        scenes = state(7); // the typing
        // Restores the 2 scenes from the start of the burst over the 7 present now, and removes
        // the burst's step.
        QVERIFY(h.discardBurst(scenes));
        QCOMPARE(count(scenes), 2);
        QCOMPARE(h.undoDepth(), 1);
        QVERIFY(!h.burstOpen());
    }

    void undoEndsBurstAndClearEmptiesAll()
    {
        SceneHistory h;
        h.beginBurst(state(1));
        h.noteEdit({});
        QList<Scene> scenes = state(2);
        QStringList texts;
        // Undo also closes the burst, so the next edit would start from a fresh one.
        QVERIFY(h.undo(scenes, texts));
        QVERIFY(!h.burstOpen());
        h.clear();
        QVERIFY(!h.canUndo());
        QVERIFY(!h.canRedo());
    }
};

QV_TEST_GUILESS_MAIN(TestSceneHistory)
#include "tst_SceneHistory.moc"
