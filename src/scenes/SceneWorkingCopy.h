#pragma once

#include "model/Scene.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class ProfileStore;

// The scenes a scene editor works on, apart from the store, and the rules for writing them back.
// With writesThrough (the panel on the project page) every persist() writes the store and typing
// is written 500 ms after its last change; otherwise edits only mark the copy dirty until
// commit(). Only commit() touches the store.
class SceneWorkingCopy : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSaveDelayMs = 500;

    // Reads the profile's scenes once; an unknown profile or a gone store gives no scenes.
    SceneWorkingCopy(ProfileStore *store, const QString &profileId, bool writesThrough, QObject *parent = nullptr);

    QList<Scene> scenes;      // every edit goes here
    QList<Scene> savedScenes; // as last written, or as read

    bool dirty() const { return unsaved; }
    bool writesThrough() const { return through; }
    bool storeAlive() const { return !store.isNull(); }
    const QString &profileId() const { return id; }

    // Replaces the stored profile's scene list by the working copy, whatever the mode. Nothing is
    // written when the store or the profile is gone. A write the store could not make to disk
    // keeps the copy dirty, so the next write carries it again.
    void commit();
    // A structural edit: written at once when writing through, else marked dirty.
    void persist();
    // Typing and ticking: persist() once no further call came for 500 ms.
    void scheduleSave();
    bool savePending() const { return saveTimer.isActive(); }
    // Throws the edits away: the saved scenes come back and the copy is clean.
    void revert();

    // The text of the last failed write, empty after a write that reached the disk.
    const QString &failure() const { return failureText; }

Q_SIGNALS:
    // A write failed after none had, or for another reason than the last one; shown once.
    void writeFailed(const QString &text);
    // A write reached the disk again after a failure.
    void writeRecovered();

private:
    QPointer<ProfileStore> store;
    QString id;
    bool through = false;
    bool unsaved = false;
    QString failureText;
    QTimer saveTimer;
};
