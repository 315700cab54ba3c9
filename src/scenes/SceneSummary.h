#pragma once

#include "model/PromptSlot.h"
#include "model/Scene.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

// The summary line above a scene editor: how many scenes, how many ticked (on the project page),
// how many pictures, and how many scenes cannot be made as they are.
class SceneSummary
{
    Q_DECLARE_TR_FUNCTIONS(ScenePanel)

public:
    struct Counts
    {
        int scenes = 0;
        int selected = 0;
        int images = 0;    // non-empty paths in the workflow's image slots
        int attention = 0; // scenes with at least one problem
    };

    // `imageCount` is the number of image slots a scene has (at least 1); pictures are looked at
    // only when `needsImage` is set.
    static Counts count(const QList<Scene> &scenes, const QList<PromptSlot> &slots, bool needsImage, int imageCount);
    static QString text(const Counts &counts, bool pageMode, bool needsImage);
    static QString text(const QList<Scene> &scenes, const QList<PromptSlot> &slots, bool needsImage, int imageCount,
                        bool pageMode)
    {
        return text(count(scenes, slots, needsImage, imageCount), pageMode, needsImage);
    }

private:
    SceneSummary() = delete;
};
