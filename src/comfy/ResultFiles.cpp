#include "comfy/ResultFiles.h"

#include "common/AtomicFile.h"
#include "common/Clock.h"
#include "common/JsonTextMap.h"
#include "platform/FileStamp.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>

namespace {

// A listing younger than this is reused while the folder's own stamp stays the same.
constexpr qint64 kListingReuseMs = 2500;

struct ResultIndex
{
    QMap<QString, QPair<QString, QDateTime>> files; // lower-cased name -> (name on disk, modified)
    bool listed = false;
    qint64 scannedAtMs = 0;
    FileStamp dirStamp;     // the folder as this listing, with this process's own changes, shows it
    bool caseTwins = false; // two files differ only in letter case: one key holds one of them
};

struct FpCache
{
    JsonTextMap map; // file base -> fingerprint, and the file's text
    FileStamp stamp; // of the file when it was last read or written
    bool loaded = false;
};

struct Caches
{
    QMutex mutex; // one lock over both tables; not recursive
    QHash<QString, ResultIndex> idx;
    QHash<QString, FpCache> fp;
};

Caches &caches()
{
    static Caches c;
    return c;
}

// Linux folders differ by letter case, so the key keeps it.
QString idxKey(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

QString fpPath(const QString &folder)
{
    const QDir dir(folder);
    const QString path = dir.filePath(ResultFiles::fingerprintFileName());
    const QString legacy = dir.filePath(ResultFiles::legacyFingerprintFileName());
    if (!QFileInfo::exists(path) && QFileInfo(legacy).isFile())
        QFile::rename(legacy, path); // on failure the current name is simply used
    return path;
}

bool isFingerprintFile(const QString &lowerName)
{
    return lowerName == ResultFiles::fingerprintFileName() || lowerName == ResultFiles::legacyFingerprintFileName();
}

// Whether a file of this lower-cased name belongs in a folder's listing.
bool isListed(const QString &lowerName)
{
    const qsizetype dot = lowerName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && !isFingerprintFile(lowerName) && ResultFiles::isResultType(lowerName.mid(dot + 1));
}

// How far a lookup trusts the folder's listing. Every lookup lists again when the folder's stamp
// differs from the listing's. Shown lookups also list again once the listing is older than
// kListingReuseMs, which catches a change that left the stamp as it was (one within the same
// tick of the file system's clock). Own lookups skip that: the runner's stale-result removal,
// for which a file missed is merely left in place.
enum class Use { Shown, Own };

ResultIndex &indexFor(Caches &c, const QString &folder, Use use)
{
    const qint64 now = Clock::nowMsecsSinceEpoch();
    const FileStamp folderStamp = FileStamp::of(folder);
    ResultIndex &index = c.idx[idxKey(folder)];
    if (index.listed && index.dirStamp == folderStamp) {
        const qint64 age = now - index.scannedAtMs;
        if (use == Use::Own || (age >= 0 && age < kListingReuseMs))
            return index;
    }

    index.files.clear();
    index.caseTwins = false;
    // Hidden files too: a scene whose name starts with a dot has dot-file results.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        const QString lower = name.toLower();
        if (!isListed(lower))
            continue;
        if (index.files.contains(lower))
            index.caseTwins = true;
        index.files.insert(lower, qMakePair(name, info.lastModified()));
    }
    index.listed = true;
    index.scannedAtMs = now;
    index.dirStamp = folderStamp;
    return index;
}

// With the lock held: runs `change`, one change this process makes in `folder`, and `keep`
// brings the folder's listing in line with it. The folder's new stamp becomes the listing's only
// when the folder was as the listing knew it just before; otherwise the listing stays behind and
// the next lookup lists the folder again.
template<typename Change, typename Keep>
bool ownChange(Caches &c, const QString &folder, Change change, Keep keep)
{
    const auto it = c.idx.find(idxKey(folder));
    if (it == c.idx.end() || !it->listed)
        return change();
    const FileStamp before = FileStamp::of(folder);
    const bool done = change();
    const FileStamp after = FileStamp::of(folder);
    if (done)
        keep(*it);
    if (before == it->dirStamp)
        it->dirStamp = after;
    return done;
}

bool isDecimalDigit(char32_t cp)
{
    if (cp < 0x80)
        return cp >= U'0' && cp <= U'9';
    return QChar::category(cp) == QChar::Number_DecimalDigit;
}

// Both lower-cased; `name` is longer than `base` and starts with it.
bool isSceneFile(const QString &name, const QString &base)
{
    const QStringView rest = QStringView(name).mid(base.size());
    if (rest.front() == QLatin1Char('.'))
        return !rest.mid(1).contains(QLatin1Char('.'));
    if (rest.front() != QLatin1Char('_'))
        return false;
    qsizetype i = 1;
    int digits = 0;
    while (i < rest.size()) {
        char32_t cp = rest.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(cp) && i + 1 < rest.size() && rest.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(rest.at(i), rest.at(i + 1));
            width = 2;
        }
        if (!isDecimalDigit(cp))
            break;
        i += width;
        ++digits;
    }
    if (digits == 0 || i >= rest.size() || rest.at(i) != QLatin1Char('.'))
        return false;
    return !rest.mid(i + 1).contains(QLatin1Char('.'));
}

// Calls `visit(name on disk, modified)` for each result of the lower-cased base `key` in key
// order until it returns false. A scene's files are "base." and "base_" followed by more: two
// runs of the ordered keys, the first wholly below the second, so nothing else is walked.
template<typename Visit>
void walk(const ResultIndex &index, const QString &key, Visit visit)
{
    for (const QLatin1Char mark : {QLatin1Char('.'), QLatin1Char('_')}) {
        const QString prefix = key + mark;
        for (auto it = index.files.lowerBound(prefix); it != index.files.cend() && it.key().startsWith(prefix); ++it) {
            if (isSceneFile(it.key(), key) && !visit(it.value().first, it.value().second))
                return;
        }
    }
}

template<typename Visit>
void forEachResult(const QString &folder, const QString &name, Use use, Visit visit)
{
    if (folder.isEmpty())
        return;
    Caches &c = caches();
    QMutexLocker lock(&c.mutex);
    walk(indexFor(c, folder, use), ResultFiles::fileBase(name).toLower(), visit);
}

// With the lock held: the entry brought in line with the file now on disk.
FpCache &freshFingerprints(Caches &c, const QString &folder)
{
    FpCache &entry = c.fp[idxKey(folder)];
    const QString path = fpPath(folder);
    const FileStamp stamp = FileStamp::of(path);
    if (entry.loaded && stamp.exists() && stamp == entry.stamp)
        return entry;

    entry = FpCache();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entry; // not loaded: the next call tries again
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    QHash<QString, QString> map;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        map.insert(it.key(), it.value().toString());
    entry.map = JsonTextMap(map);
    entry.stamp = FileStamp::of(path);
    entry.loaded = true;
    return entry;
}

} // namespace

const QStringList &ResultFiles::resultTypes()
{
    static const QStringList types = {
        QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("webp"),
        QStringLiteral("gif"), QStringLiteral("bmp"),  QStringLiteral("mp4"),  QStringLiteral("webm"),
        QStringLiteral("mov"), QStringLiteral("mkv"),  QStringLiteral("avi"),  QStringLiteral("m4v"),
    };
    return types;
}

bool ResultFiles::isResultType(const QString &suffix)
{
    return resultTypes().contains(suffix.toLower());
}

QString ResultFiles::fingerprintFileName()
{
    return QStringLiteral(".quorvantel_scenes.json");
}

QString ResultFiles::legacyFingerprintFileName()
{
    return QStringLiteral(".pellwick_scenes.json");
}

QString ResultFiles::fileBase(const QString &name)
{
    QString base = name.trimmed();
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (QChar &ch : base) {
        if (forbidden.contains(ch))
            ch = QLatin1Char('_');
    }
    return base.isEmpty() ? QStringLiteral("scene") : base;
}

QString ResultFiles::resultFileName(const QString &name, int index, int count, const QString &ext)
{
    QString file = fileBase(name);
    if (count >= 2)
        file += QLatin1Char('_') + QString::number(index + 1);
    if (!ext.isEmpty())
        file += QLatin1Char('.') + ext;
    return file;
}

QStringList ResultFiles::resultFiles(const QString &folder, const QString &name)
{
    QStringList files;
    forEachResult(folder, name, Use::Shown, [&files](const QString &file, const QDateTime &) {
        files.append(file);
        return true;
    });
    return files;
}

QStringList ResultFiles::knownResultFiles(const QString &folder, const QString &name)
{
    QStringList files;
    forEachResult(folder, name, Use::Own, [&files](const QString &file, const QDateTime &) {
        files.append(file);
        return true;
    });
    return files;
}

bool ResultFiles::hasResult(const QString &folder, const QString &name, const QDateTime &since)
{
    bool found = false;
    forEachResult(folder, name, Use::Shown, [&found, &since](const QString &, const QDateTime &modified) {
        found = !since.isValid() || modified >= since;
        return !found;
    });
    return found;
}

bool ResultFiles::placeResult(const QString &source, const QString &target, QString *error)
{
    const QFileInfo info(target);
    const QString name = info.fileName();
    const QString lower = name.toLower();
    Caches &c = caches();
    QMutexLocker lock(&c.mutex);
    return ownChange(
        c, info.absolutePath(), [&] { return AtomicFile::replace(source, target, error); },
        [&](ResultIndex &index) {
            if (!isListed(lower))
                return;
            const auto existing = index.files.constFind(lower);
            if (existing != index.files.cend() && existing.value().first != name)
                index.caseTwins = true;
            index.files.insert(lower, qMakePair(name, FileStamp::of(target).modified()));
        });
}

bool ResultFiles::removeResult(const QString &folder, const QString &fileName)
{
    const QString lower = fileName.toLower();
    Caches &c = caches();
    QMutexLocker lock(&c.mutex);
    return ownChange(
        c, folder, [&] { return QFile::remove(QDir(folder).filePath(fileName)); },
        [&](ResultIndex &index) {
            const auto it = index.files.find(lower);
            if (it == index.files.end())
                return;
            if (index.caseTwins)
                index.listed = false; // another spelling of the name may still be there
            else if (it.value().first == fileName)
                index.files.erase(it);
        });
}

bool ResultFiles::changeFolder(const QString &folder, const std::function<bool()> &change)
{
    Caches &c = caches();
    QMutexLocker lock(&c.mutex);
    return ownChange(c, folder, change, [](ResultIndex &) {});
}

QHash<QString, QString> ResultFiles::storedFingerprints(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    Caches &c = caches();
    QMutexLocker lock(&c.mutex);
    return freshFingerprints(c, folder).map.values();
}

bool ResultFiles::storeFingerprint(const QString &folder, const QString &name, const QString &fingerprint,
                                   QString *error)
{
    const auto failed = [error](const QString &why) {
        if (error)
            *error = QCoreApplication::translate("ComfyRunner", "The scene fingerprints could not be saved: %1").arg(why);
        return false;
    };
    if (folder.isEmpty())
        return failed(QCoreApplication::translate("ComfyRunner", "no results folder is set."));

    Caches &c = caches();
    QMutexLocker lock(&c.mutex);
    // Reread first (under the same lock) so entries another process wrote meanwhile survive.
    FpCache &entry = freshFingerprints(c, folder);
    const QString base = fileBase(name);
    // The scene's results are in place by now. A listing that shows none of them has missed
    // them (they were not put there through this class): the next lookup lists the folder again.
    const auto index = c.idx.find(idxKey(folder));
    if (index != c.idx.end() && index->listed) {
        bool shown = false;
        walk(*index, base.toLower(), [&shown](const QString &, const QDateTime &) {
            shown = true;
            return false;
        });
        if (!shown)
            index->listed = false;
    }

    entry.map.set(base, fingerprint);
    const QByteArray json = entry.map.text();

    const QString path = fpPath(folder);
    QString why;
    const bool written = ownChange(
        c, folder, [&] { return AtomicFile::write(path, json, &why); }, [](ResultIndex &) {});
    if (!written) {
        // Claim nothing the disk does not hold: the next read looks at the file again.
        entry = FpCache();
        return failed(why);
    }
    entry.stamp = FileStamp::of(path);
    entry.loaded = true;
    if (error)
        error->clear();
    return true;
}
