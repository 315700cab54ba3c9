/*
 * Keeps undo and redo as two stacks of whole states, scenes with their texts, newest last. push
 * stores the state from before a change, while undo and redo exchange the current state for the
 * newest one of their stack. A run of edits counts as one step: beginBurst takes the snapshot, the
 * first noteEdit pushes it, and later ones add nothing.
 */
#include "scenes/SceneHistory.h"

void SceneHistory::trim(QList<Step> &steps)
{
    // The oldest step goes first, so the latest kDepth steps remain.
    while (steps.size() > kDepth)
        steps.removeFirst();
}

void SceneHistory::push(const QList<Scene> &scenes, const QStringList &texts)
{
    undoSteps.append(Step{scenes, texts});
    trim(undoSteps);
    // After a new change, the undone states no longer follow from the current one.
    redoSteps.clear();
}

bool SceneHistory::undo(QList<Scene> &scenes, QStringList &texts)
{
    if (undoSteps.isEmpty())
        return false;
    redoSteps.append(Step{scenes, texts});
    trim(redoSteps);
    Step step = undoSteps.takeLast();
    scenes = std::move(step.scenes);
    texts = std::move(step.texts);
    burst = false;
    return true;
}

bool SceneHistory::redo(QList<Scene> &scenes, QStringList &texts)
{
    if (redoSteps.isEmpty())
        return false;
    undoSteps.append(Step{scenes, texts});
    trim(undoSteps);
    Step step = redoSteps.takeLast();
    scenes = std::move(step.scenes);
    texts = std::move(step.texts);
    burst = false;
    return true;
}

void SceneHistory::beginBurst(const QList<Scene> &scenes)
{
    preEdit = scenes;
    burst = false;
}

bool SceneHistory::noteEdit(const QStringList &texts)
{
    if (burst)
        return false;
    burst = true;
    push(preEdit, texts);
    return true;
}

bool SceneHistory::discardBurst(QList<Scene> &scenes)
{
    if (!burst)
        return false;
    scenes = preEdit;
    if (!undoSteps.isEmpty())
        undoSteps.removeLast();
    burst = false;
    return true;
}

void SceneHistory::clear()
{
    undoSteps.clear();
    redoSteps.clear();
    burst = false;
}
