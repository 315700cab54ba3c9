#include "scenes/SceneWorkingCopy.h"

#include "model/ProfileStore.h"

#include <QCoreApplication>

SceneWorkingCopy::SceneWorkingCopy(ProfileStore *s, const QString &profileId, bool writesThrough, QObject *parent)
    : QObject(parent)
    , store(s)
    , id(profileId)
    , through(writesThrough)
{
    if (store) {
        if (const Profile *p = store->find(id))
            scenes = p->scenes;
    }
    savedScenes = scenes;
    saveTimer.setSingleShot(true);
    saveTimer.setInterval(kSaveDelayMs);
    connect(&saveTimer, &QTimer::timeout, this, &SceneWorkingCopy::persist);
}

void SceneWorkingCopy::commit()
{
    saveTimer.stop();
    if (!store)
        return;
    const Profile *found = store->find(id);
    if (!found)
        return;
    Profile copy = *found;
    copy.scenes = scenes;
    // update() emits changed(); a listener may delete the owner of this copy on the spot.
    QPointer<SceneWorkingCopy> alive(this);
    QPointer<ProfileStore> target(store);
    target->update(copy);
    if (!alive || !target)
        return;

    const bool failed = target->saveBlocked || target->lastSaveFailed;
    if (!failed) {
        savedScenes = copy.scenes;
        unsaved = false;
        if (!failureText.isEmpty()) {
            failureText.clear();
            Q_EMIT writeRecovered();
        }
        return;
    }
    // The store holds the scenes in memory, but the file does not: keep the copy marked as
    // unwritten so that the manager still asks before closing and every later write retries.
    unsaved = true;
    QString text = target->saveBlocked ? target->notice : target->lastSaveError;
    if (text.isEmpty())
        text = QCoreApplication::translate("ScenePanel", "The scenes could not be saved.");
    if (text != failureText) {
        failureText = text;
        Q_EMIT writeFailed(failureText);
    }
}

void SceneWorkingCopy::persist()
{
    saveTimer.stop();
    if (through)
        commit();
    else
        unsaved = true;
}

void SceneWorkingCopy::scheduleSave()
{
    saveTimer.start();
}

void SceneWorkingCopy::revert()
{
    scenes = savedScenes;
    unsaved = false;
}
