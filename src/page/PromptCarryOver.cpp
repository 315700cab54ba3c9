/*
 * Pairs old and new prompt keys by list position within one stage (0 or 1) and one kind, and
 * writes only to blank targets, so text already under a new key survives.
 */
#include "page/PromptCarryOver.h"

namespace {

QList<QString> keysOf(const QList<PromptSlot> &slots, int stage, bool negative)
{
    QList<QString> keys;
    for (const PromptSlot &slot : slots) {
        if (slot.stage == stage && slot.negative == negative)
            keys << slot.key;
    }
    return keys;
}

bool blank(const Scene &scene, const QString &key)
{
    return scene.prompts.value(key).trimmed().isEmpty();
}

} // namespace

void PromptCarryOver::apply(QList<Scene> &scenes, const QList<PromptSlot> &oldSlots, const QList<PromptSlot> &newSlots)
{
    for (Scene &scene : scenes) {
        for (const int stage : {0, 1}) {
            for (const bool negative : {false, true}) {
                const QList<QString> olds = keysOf(oldSlots, stage, negative);
                const QList<QString> news = keysOf(newSlots, stage, negative);
                // Old keys a, b and new keys a, c: the first pair is the same key and is skipped,
                // b's text goes to c. Keys beyond the shorter list have no partner.
                for (int i = 0; i < olds.size() && i < news.size(); ++i) {
                    if (olds.at(i) != news.at(i) && !blank(scene, olds.at(i)) && blank(scene, news.at(i)))
                        scene.prompts.insert(news.at(i), scene.prompts.value(olds.at(i)));
                }
                // The loop above reached only the first new key.
                if (olds.size() == 1 && news.size() > 1 && !blank(scene, olds.first())) {
                    const QString text = scene.prompts.value(olds.first());
                    for (const QString &key : news) {
                        if (blank(scene, key))
                            scene.prompts.insert(key, text);
                    }
                }
            }
        }
    }
}
