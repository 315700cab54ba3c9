/*
 * Tallies a scene list in one pass and turns the tally into a translated line, leaving out parts
 * that do not apply.
 */
#include "scenes/SceneSummary.h"

#include "model/SceneTools.h"

SceneSummary::Counts SceneSummary::count(const QList<Scene> &scenes, const QList<PromptSlot> &slots, bool needsImage,
                                         int imageCount)
{
    Counts c;
    c.scenes = int(scenes.size());
    // Zero tells the check that no image slots count.
    const int checked = needsImage ? imageCount : 0;
    for (const Scene &scene : scenes) {
        if (scene.selected)
            ++c.selected;
        if (SceneTools::needsAttention(scene, slots, checked))
            ++c.attention;
        for (int i = 0; i < imageCount; ++i) {
            if (!scene.imageAt(i).isEmpty())
                ++c.images;
        }
    }
    return c;
}

QString SceneSummary::text(const Counts &c, bool pageMode, bool needsImage)
{
    // On the page, 3 scenes, 2 ticked, with 4 needed pictures read "3 scene(s) / 2 selected, 4
    // image(s)" before translation.
    QString out = tr("%n scene(s)", nullptr, c.scenes);
    if (pageMode && c.scenes > 0)
        out += tr(" / %1 selected").arg(c.selected);
    if (needsImage)
        out += tr(", %n image(s)", nullptr, c.images);
    if (c.attention > 0)
        out += tr(" — %n scene(s) need attention", nullptr, c.attention);
    return out;
}
