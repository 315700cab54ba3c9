#pragma once

#include "model/PromptSlot.h"
#include "model/Scene.h"

#include <QList>

// Carries the scenes' prompt texts over when the prompt fields of their workflow change (the
// user remapped the prompt nodes): per stage and kind, position by position onto fields that are
// still blank, and one old field onto all new ones of its kind. Texts under the old keys stay.
class PromptCarryOver
{
public:
    static void apply(QList<Scene> &scenes, const QList<PromptSlot> &oldSlots, const QList<PromptSlot> &newSlots);

private:
    PromptCarryOver() = delete;
};
