#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "model/PromptSlot.h"
#include "model/Scene.h"
#include "workflow/WorkflowInfo.h"
#include "workflow/WorkflowTarget.h"

// Stateless helpers that connect scenes to an analysed workflow and to pasted text.
class SceneTools
{
public:
    // Prompt fields every scene fills, stage by stage, positive before negative.
    static QList<PromptSlot> slotsFor(const WorkflowInfo &info);
    // Image inputs in picture order: picture i of a scene goes to entry i.
    static QList<WorkflowTarget> imageTargets(const WorkflowInfo &info);
    static bool needsImage(const WorkflowInfo &info);
    // Pictures a scene supplies: 0, or the number of image inputs capped to 1..6.
    static int imageCount(const WorkflowInfo &info);

    // Translated reasons why the scene cannot be made; empty when it can.
    static QStringList problems(const Scene &scene, const QList<PromptSlot> &promptSlots, int imageCount);
    // Whether problems() would name any reason, without making its texts.
    static bool needsAttention(const Scene &scene, const QList<PromptSlot> &promptSlots, int imageCount);
    // MD5 (32 lower-case hex digits) of everything of the scene that goes into its job.
    static QString fingerprint(const Scene &scene);
    static bool naturalLess(const QString &a, const QString &b);
    static QString defaultSceneName(int number);
    // The translated default name with its number marker, which defaultSceneName fills in.
    static QString sceneNamePattern();
    static QStringList splitPromptBlocks(const QString &text, bool splitLines);

    // The order of image inputs: numeric node ids by value first, then the others by text.
    static bool imageTargetLess(const WorkflowTarget &a, const WorkflowTarget &b);

private:
    SceneTools() = delete;
};
