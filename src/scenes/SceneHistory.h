#pragma once

#include "model/Scene.h"

#include <QList>
#include <QStringList>

// Undo and redo of a scene editor: each step is the whole scene list together with the texts of
// the prompt boxes at that moment. Both sides hold at most kDepth steps; the oldest goes first.
// Edits inside an open card come in bursts: the first edit of a burst records the scenes from
// before the card was opened (or last saved), later edits of the same burst record nothing.
class SceneHistory
{
public:
    static constexpr int kDepth = 10;

    struct Step
    {
        QList<Scene> scenes;
        QStringList texts;
    };

    // One step before a structural edit; the redo side is cleared.
    void push(const QList<Scene> &scenes, const QStringList &texts);

    // Steps back: the present state goes to the redo side and `scenes` and `texts` become the
    // step taken off. False (nothing changed) when there is nothing to undo. Ends a burst.
    bool undo(QList<Scene> &scenes, QStringList &texts);
    bool redo(QList<Scene> &scenes, QStringList &texts);

    bool canUndo() const { return !undoSteps.isEmpty(); }
    bool canRedo() const { return !redoSteps.isEmpty(); }
    int undoDepth() const { return int(undoSteps.size()); }
    int redoDepth() const { return int(redoSteps.size()); }
    const QList<Step> &undoList() const { return undoSteps; }

    // A card was opened or saved: later edits go back to these scenes.
    void beginBurst(const QList<Scene> &scenes);
    void endBurst() { burst = false; }
    bool burstOpen() const { return burst; }
    // Records the scenes from before the burst, once per burst. True when a step was added.
    bool noteEdit(const QStringList &texts);
    // Drops the step of the open burst again and ends it. False when no burst was open; else
    // `scenes` becomes the scenes from before the burst.
    bool discardBurst(QList<Scene> &scenes);

    // Forgets every step; the burst is closed.
    void clear();

private:
    static void trim(QList<Step> &steps);

    QList<Step> undoSteps; // oldest first
    QList<Step> redoSteps;
    QList<Scene> preEdit;
    bool burst = false;
};
