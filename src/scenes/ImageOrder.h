#pragma once

#include "model/Scene.h"

#include <QCoreApplication>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// What the image panel does to the pictures of one image slot, without widgets: which scenes
// the list shows, where a drop lands, the order after a move, the import and the clearing. Only
// picture paths of that slot change; names, prompts, ticks and the order of scenes never do.
class ImageOrder
{
    Q_DECLARE_TR_FUNCTIONS(ScenePanel)

public:
    // The scenes with a picture in `slot`, in scene order: entry r is the scene of list row r.
    static QList<int> filled(const QList<Scene> &scenes, int slot);
    // The last scene with a picture in `slot`, -1 when none has one.
    static int lastFilled(const QList<Scene> &scenes, int slot);

    // Where a drop at `point` lands among rows with these rectangles, from 0 to the row count:
    // before the row under the point (or the nearest one) when the point is left of its middle
    // (grid) or above it (list), else after it.
    static int dropPosition(const QList<QRect> &rows, const QPoint &point, bool grid);

    struct Moved
    {
        QList<Scene> scenes;
        int first = 0; // the list row where the moved pictures start
        int count = 0; // how many moved
    };
    // Takes the pictures of `rows` (list rows; others ignored) out and puts them, in their order,
    // before list row `target` of what is left (rest + moved). Scenes keep their places; only the
    // pictures change hands.
    static Moved move(const QList<Scene> &scenes, int slot, const QList<int> &rows, int target);

    // The chosen files in natural order of their names (numbers by value, letter case ignored).
    static QStringList sortedByName(const QStringList &paths);
    // Gives scene start + k file k in `slot`, making scenes as needed.
    static QList<Scene> assign(const QList<Scene> &scenes, int slot, const QStringList &files, int start);
    // Empties `slot` of every scene, or of the given scenes (indices out of range are skipped).
    static QList<Scene> cleared(const QList<Scene> &scenes, int slot);
    static QList<Scene> cleared(const QList<Scene> &scenes, int slot, const QList<int> &indices);

    // The texts of the panel's questions.
    static QString importQuestion(int files, int lastFilled);
    static QString clearQuestion(int imageCount, int slot);
    static QString clearSelectedQuestion(int rows);

private:
    ImageOrder() = delete;
};
