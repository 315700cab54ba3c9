#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// The results folder of a run: result files named after their scene, and a hidden JSON file
// with the fingerprint each scene had when its results were made. Nothing records which file
// belongs to which scene; the file name alone decides.
//
// Folder listings and fingerprint files are cached per folder behind one process-wide mutex,
// because the project page asks per scene on every refresh. Folders are told apart with their
// letter case kept; file names are matched to scenes regardless of case. Changes this process
// makes in a results folder go through this class too, which keeps the folder's listing in step
// with them instead of listing the folder again; a change from outside shows in the folder's
// stamp and makes the next lookup list it again.
class ResultFiles
{
public:
    static const QStringList &resultTypes();       // lower-case extensions that count as results
    static bool isResultType(const QString &suffix); // any letter case
    static QString fingerprintFileName();
    static QString legacyFingerprintFileName();

    // The name stem of a scene's result files.
    static QString fileBase(const QString &name);
    // Output `index` of `count` outputs of a scene: "base.ext" for a single one, "base_N.ext"
    // (N from 1) otherwise; no dot when `ext` is empty.
    static QString resultFileName(const QString &name, int index, int count, const QString &ext);

    // The scene's result files in `folder`, file names as on disk, ordered by lower-cased name.
    static QStringList resultFiles(const QString &folder, const QString &name);
    // The folder holds a result of the scene modified at or after `since` (any, when invalid).
    static bool hasResult(const QString &folder, const QString &name, const QDateTime &since = QDateTime());
    // Like resultFiles, but a listing kept in step with this process's changes is trusted for
    // as long as the folder's stamp agrees, however old it is. For clearing a scene's earlier
    // outputs, where a file created elsewhere in the same clock tick is merely left in place.
    static QStringList knownResultFiles(const QString &folder, const QString &name);

    // Moves a finished file over `target` in one step (AtomicFile::replace).
    static bool placeResult(const QString &source, const QString &target, QString *error = nullptr);
    // Removes the result file `fileName` of `folder`.
    static bool removeResult(const QString &folder, const QString &fileName);
    // Runs `change`, which adds or removes only files of `folder` that are no results (".part"
    // files), so that the folder's listing stays valid across it.
    static bool changeFolder(const QString &folder, const std::function<bool()> &change);

    // File base -> fingerprint, as the folder's fingerprint file holds them now.
    static QHash<QString, QString> storedFingerprints(const QString &folder);
    // Records the scene's fingerprint, keeping every entry on disk (also ones another process
    // wrote meanwhile), and replaces the file atomically. On failure the old file stays, the
    // cache forgets the unsaved entry and `error` tells why.
    static bool storeFingerprint(const QString &folder, const QString &name, const QString &fingerprint,
                                 QString *error = nullptr);

private:
    ResultFiles() = delete;
};
