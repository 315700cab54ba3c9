#pragma once

#include "model/Scene.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

// The arithmetic of the paged card list: fifteen cards to a page, pages start at multiples of 15.
class ScenePager
{
    Q_DECLARE_TR_FUNCTIONS(ScenePanel)

public:
    static constexpr int kPageSize = 15;

    // A page start that fits `count` scenes: past the end it becomes the last page, and it is
    // always a multiple of the page size, never below 0.
    static int clampStart(int start, int count);
    // The start of the page that holds the scene at `index` (index >= 0).
    static int pageStartOf(int index) { return (index / kPageSize) * kPageSize; }
    // The pager is shown only when one page does not hold every scene.
    static bool visible(int count) { return count > kPageSize; }
    static bool canGoBack(int start) { return start > 0; }
    static bool canGoForward(int start, int count) { return start + kPageSize < count; }
    // The start one page back (delta -1) or forward (+1); -1 when there is no such page.
    static int step(int start, int count, int delta);
    // "Scenes %1 to %2 of %3  (page %4 of %5)", translated.
    static QString text(int start, int count);

    // The scene "Go to scene" lands on: the first whose name ends in this number (only non-digits
    // after it), else the number-th scene, or the last one when there are fewer. -1 for a number
    // below 1 or an empty list.
    static int jumpTarget(const QList<Scene> &scenes, int number);

private:
    ScenePager() = delete;
};
