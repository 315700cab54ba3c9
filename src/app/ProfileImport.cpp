/*
 * Loads an exported profile in stages, each starting only if the one before succeeded: bounded
 * read, JSON parse, profile fields, picture paths. The result starts as NotAProfile and turns Ok
 * at the very end, so every early return already carries a refusal.
 */
#include "app/ProfileImport.h"

#include "common/MediaSuffixes.h"
#include "common/BoundedFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

ProfileImport::Result ProfileImport::read(const QString &path)
{
    Result result;
    QByteArray data;
    switch (BoundedFile::read(path, &data, kMaxBytes)) {
    case BoundedFile::Result::Ok:
        break;
    case BoundedFile::Result::CannotOpen:
        return result;
    case BoundedFile::Result::TooLarge:
        result.outcome = Outcome::TooLarge;
        return result;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject())
        return result;
    // Filled as a local, so a profile that fails halfway does not reach the result.
    Profile profile;
    if (!Profile::fromExportJson(doc.object(), profile))
        return result;
    result.droppedPictures = dropUnusablePictures(profile);
    result.profile = profile;
    result.outcome = Outcome::Ok;
    return result;
}

int ProfileImport::dropUnusablePictures(Profile &profile)
{
    int dropped = 0;
    const auto check = [&dropped](QString &path) {
        if (path.isEmpty() || isUsablePicture(path))
            return;
        // Clearing instead of removing keeps the later slots in place: a good, a missing and a
        // good path become good, empty, good, and the count is 1.
        path.clear();
        ++dropped;
    };
    for (Scene &scene : profile.scenes) {
        check(scene.image);
        for (QString &path : scene.more)
            check(path);
    }
    return dropped;
}

bool ProfileImport::isUsablePicture(const QString &path)
{
    // Relative paths would be read against whatever folder the program runs in; a NUL or other
    // control character is no path a user picked.
    if (!QDir::isAbsolutePath(path) || path.startsWith(QLatin1String("//")))
        return false;
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    // Looks at the name before the disk is touched. The file check that follows still refuses a
    // folder called "x.png".
    if (!MediaSuffixes::images().contains(MediaSuffixes::suffixOf(path)))
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}
