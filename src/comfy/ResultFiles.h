#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// The results folder of a run: result files named after their scene, and a hidden JSON file
// with the fingerprint each scene had when its results were made. Nothing records which file
// belongs to which scene; the file name alone decides.
//
// Folder listings and fingerprint files are cached per folder behind one process-wide mutex,
// because the project page asks per scene on every refresh. Folders are told apart with their
// letter case kept; file names are matched to scenes regardless of case.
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
