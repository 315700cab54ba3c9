/*
 * Spreads text blocks over scenes in two stages. decide() asks the questions and settles on a
 * range without touching a scene; build() then carries that range out on its own copy of the list.
 * apply() runs both in turn, while a caller may also run them separately, keeping the questions on
 * the screen's thread and the building elsewhere. The caller's list stays unchanged either way,
 * and a cancelled outcome carries no scenes.
 */
#include "scenes/PromptApplier.h"

#include "model/FreeSceneNames.h"
#include "model/Profile.h"
#include "model/SceneTools.h"

#include <algorithm>

QStringList PromptApplier::blocksOf(const QString &text, bool negative)
{
    // The flag is inverted on the way: splitting at every line is wanted for positive fields only.
    return SceneTools::splitPromptBlocks(text, !negative);
}

int PromptApplier::lastWithText(const QList<Scene> &scenes, const QString &key)
{
    // Searched from the end, so gaps do not matter: with text in scenes 0 and 4 the result is 4. A
    // missing key reads as empty, and white space alone does not count as text.
    for (int i = int(scenes.size()) - 1; i >= 0; --i) {
        if (!scenes.at(i).prompts.value(key).trimmed().isEmpty())
            return i;
    }
    return -1;
}

QString PromptApplier::preview(const QString &block)
{
    if (block.size() <= kPreviewLength)
        return block;
    // The ellipsis comes on top of the limit: 71 characters become 70 plus one, while exactly 70
    // stay whole.
    return block.left(kPreviewLength) + QChar(0x2026);
}

void PromptApplier::ensureScenes(QList<Scene> &scenes, int count)
{
    ensureScenes(scenes, count, SceneTools::sceneNamePattern());
}

void PromptApplier::ensureScenes(QList<Scene> &scenes, int count, const QString &namePattern)
{
    // Only ever grows the list; surplus scenes are kept.
    if (scenes.size() >= count)
        return;
    // Made from the existing scenes so that the new names avoid theirs. With 3 scenes and a count
    // of 5, two ids are drawn and two scenes appended.
    FreeSceneNames names(scenes, namePattern);
    const QStringList ids = Profile::newIds(count - int(scenes.size()));
    scenes.reserve(count);
    for (const QString &id : ids) {
        Scene scene;
        scene.id = id;
        scene.name = names.next();
        scene.selected = true;
        scenes.append(std::move(scene));
    }
}

QList<Scene> PromptApplier::build(QList<Scene> scenes, const Plan &plan, const QString &key, const QStringList &blocks,
                                  const QString &namePattern)
{
    // Must come first: the loops below index up to plan.end without a check.
    ensureScenes(scenes, plan.end, namePattern);
    if (plan.forAll) {
        for (int i = 0; i < plan.end; ++i)
            scenes[i].prompts.insert(key, blocks.first());
    } else {
        // With start 3 and end 5, blocks 0 and 1 go to scenes 3 and 4. Needs at least end - start
        // blocks. Scenes outside the range keep their text, so replacing with 2 blocks in a list
        // of 5 leaves the last three as they were.
        for (int k = 0; k < plan.end - plan.start; ++k)
            scenes[plan.start + k].prompts.insert(key, blocks.at(k));
    }
    return scenes;
}

PromptApplier::Outcome PromptApplier::apply(const QList<Scene> &scenes, const PromptSlot &slot,
                                            const QStringList &blocks, Questions &questions)
{
    Outcome out = decide(scenes, slot, blocks, questions);
    if (out.changed)
        out.scenes = build(scenes, out.plan, slot.key, blocks, SceneTools::sceneNamePattern());
    return out;
}

PromptApplier::Outcome PromptApplier::decide(const QList<Scene> &scenes, const PromptSlot &slot,
                                             const QStringList &blocks, Questions &questions)
{
    Outcome out;
    const int n = int(blocks.size());
    if (n == 0) {
        out.note = tr("There is no text to use.");
        return out;
    }
    const int last = lastWithText(scenes, slot.key);

    // A negative field with several blocks is not special and is dealt out one block per scene
    // further down.
    if (slot.negative && n == 1) {
        if (last >= 0
            && !questions.confirm(tr("Replace prompts"),
                                  tr("Some scenes already have a text in \"%1\". Replace them?").arg(slot.label))) {
            // A refusal here leaves the previous note standing, unlike the other refusals, which
            // say that nothing was changed.
            out.noteSet = false;
            return out;
        }
        // With no scenes yet, one is planned so that the text has a place to go.
        const int count = std::max(1, int(scenes.size()));
        out.plan = Plan{0, count, true};
        out.changed = true;
        out.note = tr("Used for all %n scene(s).", nullptr, count);
        return out;
    }

    const QString first = preview(blocks.first());
    const QString lastBlock = preview(blocks.last());
    int start = 0;
    if (last < 0) {
        // A single block for a field without text overwrites nothing, so it is taken without a
        // question.
        if (n >= 2) {
            const QString text = tr("%1 prompts found for \"%2\".\n\nFirst:  %3\nLast:  %4\n\nMake %1 scenes from them?")
                                     .arg(QString::number(n), slot.label, first, lastBlock);
            if (!questions.confirm(tr("Prompts found"), text)) {
                out.note = tr("Nothing was changed.");
                return out;
            }
        }
    } else {
        const QString text = tr("%1 prompt(s) found for \"%2\".\n\nFirst:  %3\nLast:  %4\n\n%5 scene(s) already have "
                                "text. Add after them, or replace?")
                                 .arg(QString::number(n), slot.label, first, lastBlock, QString::number(last + 1));
        switch (questions.addOrReplace(tr("Add prompts"), text)) {
        case Choice::AddToEnd:
            // Adds behind the last scene with text, not at the end of the list: with last 4 in a
            // list of 10, writing starts at index 5 and fills the blank scenes there first.
            start = last + 1;
            break;
        case Choice::Replace:
            start = 0;
            break;
        case Choice::Cancel:
            out.note = tr("Nothing was changed.");
            return out;
        }
    }
    // One past the last scene written. Start 5 with 3 blocks gives end 8, covering indexes 5 to 7;
    // the note counts from 1 and says 6 to 8, which is why only start gets the + 1.
    const int end = start + n;
    out.plan = Plan{start, end, false};
    out.changed = true;
    out.first = start;
    out.note = tr("%n prompt(s) found: scene %1 to %2.", nullptr, n).arg(start + 1).arg(end);
    return out;
}
