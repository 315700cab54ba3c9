#pragma once

#include "model/Profile.h"

#include <QString>

// Reads an exported profile file as outside input: a bounded size, and picture paths kept only
// when they name a picture on this PC. The paths of another PC, or of anything that is not a
// local picture file, are cleared in place, so that every picture stays in its slot.
class ProfileImport
{
public:
    // A real export file is a few megabytes at most, even with many scenes.
    static constexpr qint64 kMaxBytes = qint64(64) * 1024 * 1024;

    enum class Outcome {
        Ok,
        NotAProfile, // cannot be opened, no JSON object, no profile marker or an empty name
        TooLarge,    // over kMaxBytes: refused unread
    };

    struct Result
    {
        Outcome outcome = Outcome::NotAProfile;
        Profile profile;         // with a fresh id; set only for Ok
        int droppedPictures = 0; // picture paths cleared because they name no local picture
    };

    static Result read(const QString &path);

    // Clears every picture path of the profile's scenes that is not a usable picture and returns
    // how many it cleared (empty slots are not counted).
    static int dropUnusablePictures(Profile &profile);
    // An absolute path of an existing regular file (a link to one counts) with a picture suffix.
    static bool isUsablePicture(const QString &path);

private:
    ProfileImport() = delete;
};
