/*
 * Keeps the list of profiles in memory and mirrors it to one JSON array file, with a backup beside
 * it. load() comes first: it fills the list, from the backup if need be, and decides whether
 * saving is allowed. add, update and remove then change the list, call save() and emit changed(),
 * whether or not the write succeeded. Lookups go by id through indexOf.
 */
#include "model/ProfileStore.h"

#include "common/AtomicFile.h"
#include "common/BoundedFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>

namespace {
// One hour in milliseconds: 60 * 60 * 1000 = 3,600,000.
constexpr qint64 kLeftoverAgeMs = 60 * 60 * 1000;
} // namespace

ProfileStore::ProfileStore(QObject *parent)
    : QObject(parent)
{ }

QString ProfileStore::storagePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // mkpath also succeeds when the folder already exists, so this can run on every call.
    QDir().mkpath(folder);
    return folder + QLatin1String("/profiles.json");
}

QString ProfileStore::backupPath()
{
    return QFileInfo(storagePath()).absolutePath() + QLatin1String("/profiles.backup.json");
}

// Parses the file into `list`, which is emptied first and so stays empty on failure. Entries that
// come out with an empty id are skipped without failing the read: an array of three with one such
// entry gives two profiles. `bytes` receives the raw file content on success only, so load() can
// copy it unchanged to the other file.
bool ProfileStore::readProfiles(const QString &path, QList<Profile> &list, QByteArray *bytes)
{
    list.clear();
    QByteArray data;
    // An oversized file is treated like any unreadable one: moved aside, never loaded.
    if (BoundedFile::read(path, &data) != BoundedFile::Result::Ok)
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return false;
    const QJsonArray array = doc.array();
    list.reserve(array.size());
    for (const QJsonValue &element : array) {
        Profile p = Profile::fromJson(element.toObject());
        if (!p.id.isEmpty())
            list.append(std::move(p));
    }
    if (bytes)
        *bytes = std::move(data);
    return true;
}

void ProfileStore::load()
{
    profiles.clear();
    notice.clear();
    saveBlocked = false;

    const QString path = storagePath();
    // A write killed half-way leaves its temporary file; none lives an hour.
    AtomicFile::removeLeftovers(path, kLeftoverAgeMs);
    AtomicFile::removeLeftovers(backupPath(), kLeftoverAgeMs);
    // With no file at all the list stays empty and the backup is not consulted.
    if (!QFileInfo::exists(path))
        return;

    QByteArray bytes;
    if (readProfiles(path, profiles, &bytes)) {
        // The old backup stays until the new one is complete.
        AtomicFile::write(backupPath(), bytes);
        return;
    }

    const QString damaged = QFileInfo(path).absolutePath() + QLatin1String("/profiles.damaged-")
                            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))
                            + QLatin1String(".json");
    // QFile::rename never replaces an existing file, so an older damaged copy is never lost.
    if (QFile::rename(path, damaged)) {
        const QString backup = backupPath();
        QByteArray backupBytes;
        if (QFileInfo::exists(backup) && readProfiles(backup, profiles, &backupBytes)) {
            // The rename left nothing at `path`, and a load() that finds no file there returns
            // early with no profiles, so the good bytes go back at once.
            AtomicFile::write(path, backupBytes);
            notice = tr("The profiles file was damaged. The profiles from the last good start were restored.\n\n"
                        "The damaged file was kept as:\n%1")
                         .arg(QDir::toNativeSeparators(damaged));
            return;
        }
        profiles.clear();
        notice = tr("The profiles file was damaged and no good copy was found, so the app starts without "
                    "profiles.\n\nThe damaged file was kept as:\n%1")
                     .arg(QDir::toNativeSeparators(damaged));
        return;
    }

    // Both reading and moving failed. From here save() refuses, since a write would replace the
    // file with a list that lacks its profiles.
    saveBlocked = true;
    profiles.clear();
    notice = tr("The profiles file could not be read:\n%1\n\nIt may be open in another program. Close Quorvantel "
                "and that program, then start again. Until then nothing is saved, so the file is not changed.")
                 .arg(QDir::toNativeSeparators(path));
}

bool ProfileStore::save() const
{
    // Refused without setting lastSaveFailed or emitting saveFailed; load() has already put the
    // reason in `notice`.
    if (saveBlocked)
        return false;
    QJsonArray array;
    for (const Profile &p : profiles)
        array.append(p.toJson());
    const QByteArray data = QJsonDocument(array).toJson(QJsonDocument::Compact);
    QString error;
    if (!AtomicFile::write(storagePath(), data, &error)) {
        lastSaveFailed = true;
        lastSaveError = tr("The profiles could not be saved. Your latest changes are kept only until the app "
                           "closes.\n\n%1")
                            .arg(error);
        Q_EMIT saveFailed(lastSaveError);
        return false;
    }
    lastSaveFailed = false;
    lastSaveError.clear();
    return true;
}

int ProfileStore::indexOf(const QString &id) const
{
    for (int i = 0; i < profiles.size(); ++i) {
        if (profiles.at(i).id == id)
            return i;
    }
    return -1;
}

const Profile *ProfileStore::find(const QString &id) const
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &profiles.at(i);
}

Profile ProfileStore::copyOf(const QString &id, bool *found) const
{
    const Profile *p = find(id);
    if (found)
        *found = p != nullptr;
    return p ? *p : Profile();
}

Profile ProfileStore::add(const QString &name, const QString &workflowFile)
{
    Profile p;
    p.name = name;
    p.projectName = name;
    p.workflowFile = workflowFile;
    return add(p);
}

Profile ProfileStore::add(Profile profile)
{
    // Replaces whatever id came in, so a copy of an existing profile becomes a separate entry.
    profile.id = Profile::newId();
    profiles.append(profile);
    save();
    Q_EMIT changed();
    return profile;
}

void ProfileStore::update(const Profile &p)
{
    const int i = indexOf(p.id);
    // An unknown id is ignored rather than added, so a late update from an old copy cannot bring a
    // removed profile back.
    if (i < 0)
        return;
    profiles[i] = p;
    save();
    Q_EMIT changed();
}

void ProfileStore::remove(const QString &id)
{
    const int i = indexOf(id);
    if (i < 0)
        return;
    profiles.removeAt(i);
    save();
    Q_EMIT changed();
}
