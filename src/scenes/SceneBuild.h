#pragma once

#include "model/Scene.h"
#include "scenes/PromptApplier.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Makes the scenes of a decided prompt import. A large one is made on the thread pool while the
// window goes on painting; clicks and keys wait until the scenes are there, so nothing is edited
// under the import. The result is the same either way.
class SceneBuild
{
public:
    // Scenes made or written from which the thread pool makes them.
    static constexpr int kPoolFrom = 2000;

    // The scene list as it is when asked; null once its owner is gone.
    using Current = std::function<const QList<Scene> *()>;

    // The decision applied to the list `current` gives: the one it gave at the start, or, should
    // anything have changed it while the pool was at work, the one it gives then (so that change
    // is kept). Empty when the list is gone.
    static QList<Scene> make(const Current &current, const PromptApplier::Plan &plan, const QString &key,
                             const QStringList &blocks);
    static bool onPool(const QList<Scene> &scenes, const PromptApplier::Plan &plan);

private:
    SceneBuild() = delete;
};
