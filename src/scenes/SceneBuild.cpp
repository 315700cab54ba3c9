#include "scenes/SceneBuild.h"

#include "model/SceneTools.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

bool SceneBuild::onPool(const QList<Scene> &scenes, const PromptApplier::Plan &plan)
{
    const int made = std::max(0, plan.end - int(scenes.size()));
    const int written = plan.forAll ? plan.end : plan.end - plan.start;
    return std::max(made, written) >= kPoolFrom;
}

QList<Scene> SceneBuild::make(const Current &current, const PromptApplier::Plan &plan, const QString &key,
                              const QStringList &blocks)
{
    const QList<Scene> *start = current();
    if (!start)
        return {};
    const QList<Scene> base = *start;
    // Read here: translations belong to this thread.
    const QString pattern = SceneTools::sceneNamePattern();
    if (!onPool(base, plan))
        return PromptApplier::build(base, plan, key, blocks, pattern);
    QFutureWatcher<QList<Scene>> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &PromptApplier::build, base, plan, key,
                                        blocks, pattern));
    // Input is held back, not dropped: it arrives once the scenes are in place.
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const QList<Scene> *now = current();
    if (!now)
        return {};
    // Any write to the list, even one that left it as it was, gave it its own data.
    if (!now->isSharedWith(base))
        return PromptApplier::build(*now, plan, key, blocks, pattern);
    return watcher.result();
}
