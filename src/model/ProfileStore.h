#pragma once

#include "model/Profile.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

// Owns every profile and the profiles file. Each change is written at once, through a temporary
// file that replaces the old one, so a crash leaves the old or the new file and never a torn one.
// A file that cannot be read is moved aside and never overwritten; a clean load refreshes the
// backup the next damaged start falls back to.
class ProfileStore : public QObject
{
    Q_OBJECT
public:
    explicit ProfileStore(QObject *parent = nullptr);

    QList<Profile> profiles;
    QString notice;           // the problem of the last load, translated; empty when it was clean
    bool saveBlocked = false; // the unreadable file could not be moved aside: write nothing until restart

    // Whether the last write of the profiles file failed, and why. The change then lives in
    // memory only; a later successful write clears both.
    mutable bool lastSaveFailed = false;
    mutable QString lastSaveError;

    void load();
    bool save() const;

    // Points into `profiles`; valid until the next add, update, remove or load. Never keep it
    // across anything that can spin the event loop (a message box, a dialog's exec(), a wait):
    // another page may change the store meanwhile. Take a copy with copyOf before such a step.
    const Profile *find(const QString &id) const;
    // The profile by value; a default Profile and `found` false when the id is unknown.
    Profile copyOf(const QString &id, bool *found = nullptr) const;
    Profile add(const QString &name, const QString &workflowFile);
    // The whole profile under a new id, written once.
    Profile add(Profile profile);
    void update(const Profile &p);
    void remove(const QString &id);

    static QString storagePath(); // creates the folder
    static QString backupPath();

Q_SIGNALS:
    void changed();
    // A write of the profiles file failed; the text says why and is meant for the user.
    void saveFailed(const QString &error) const;

private:
    int indexOf(const QString &id) const;
    static bool readProfiles(const QString &path, QList<Profile> &list, QByteArray *bytes);
};
