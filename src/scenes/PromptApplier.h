#pragma once

#include "model/PromptSlot.h"
#include "model/Scene.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

// Turns prompt blocks of one prompt field into scene texts: one block per scene, or one text for
// every scene (a single block of a negative field). The questions on the way are asked through
// Questions, so the same decisions run with boxes on screen and with scripted answers.
class PromptApplier
{
    Q_DECLARE_TR_FUNCTIONS(ScenePanel)

public:
    static constexpr int kPreviewLength = 70;

    enum class Choice
    {
        AddToEnd,
        Replace,
        Cancel
    };

    class Questions
    {
    public:
        virtual ~Questions() = default;
        // A Yes/No question; true only for Yes.
        virtual bool confirm(const QString &title, const QString &text) = 0;
        // "Add to the end", "Replace" or "Cancel"; closing the box is Cancel.
        virtual Choice addOrReplace(const QString &title, const QString &text) = 0;
    };

    // Where the blocks go: block k to scene start + k, or, with forAll, the one block to every
    // scene before end. Scenes are made up to end.
    struct Plan
    {
        int start = 0;
        int end = 0;
        bool forAll = false;
    };

    struct Outcome
    {
        bool changed = false;
        bool noteSet = true; // false: the note keeps its last message
        QString note;
        QList<Scene> scenes; // the new list when changed
        int first = 0;       // first scene written, when changed
        Plan plan;           // what was decided, when changed
    };

    static Outcome apply(const QList<Scene> &scenes, const PromptSlot &slot, const QStringList &blocks,
                         Questions &questions);
    // The questions and the decision of apply(): everything of the outcome but its scenes.
    static Outcome decide(const QList<Scene> &scenes, const PromptSlot &slot, const QStringList &blocks,
                          Questions &questions);
    // The scenes apply() gives for a decision, made from the caller's own copies; touches nothing
    // else, so it may run on any thread. `namePattern` is SceneTools::sceneNamePattern().
    static QList<Scene> build(QList<Scene> scenes, const Plan &plan, const QString &key, const QStringList &blocks,
                              const QString &namePattern);

    // The blocks of a box's text: a positive field splits at every line when there is no other
    // separator, a negative one keeps such a text as one block.
    static QStringList blocksOf(const QString &text, bool negative);
    // The index of the last scene with non-blank text under `key`, -1 when none has.
    static int lastWithText(const QList<Scene> &scenes, const QString &key);
    // The block, or its first 70 characters and an ellipsis.
    static QString preview(const QString &block);
    // Appends fresh scenes (new id, ticked, empty, a free default name) until there are `count`.
    static void ensureScenes(QList<Scene> &scenes, int count);
    static void ensureScenes(QList<Scene> &scenes, int count, const QString &namePattern);

private:
    PromptApplier() = delete;
};
