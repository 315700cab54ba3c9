#pragma once

#include "model/Profile.h"

#include <QString>

// The export file of one profile on disk. Writing replaces the target in one step, so a crash
// never leaves half a file; reading treats the file as outside input.
class ProfileExport
{
public:
    // Indented JSON of Profile::toExportJson. On failure `error` holds a translated text.
    static bool write(const Profile &profile, const QString &path, QString *error = nullptr);
    // On success `out` is the imported profile with a fresh id; on failure it is untouched.
    static bool read(const QString &path, Profile &out, QString *error = nullptr);

private:
    ProfileExport() = delete;
};
