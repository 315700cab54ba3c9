#include "comfy/ResultFiles.h"

#include "common/AtomicFile.h"
#include "common/Clock.h"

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

// A listing younger than this is reused while the folder's own time stays the same.
constexpr qint64 kListingReuseMs = 2500;

struct ResultIndex
{
    QMap<QString, QPair<QString, QDateTime>> files; // lower-cased name -> (name on disk, modified)
    qint64 scannedAtMs = 0;                        // 0 = never listed
    QDateTime dirMtime;
};

struct FpCache
{
    QHash<QString, QString> map;
    QDateTime mtime;
    qint64 size = -1;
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

ResultIndex &indexFor(Caches &c, const QString &folder)
{
    const qint64 now = Clock::nowMsecsSinceEpoch();
    const QDateTime folderTime = QFileInfo(folder).lastModified();
    ResultIndex &index = c.idx[idxKey(folder)];
    const qint64 age = now - index.scannedAtMs;
    if (index.scannedAtMs != 0 && age >= 0 && age < kListingReuseMs && index.dirMtime == folderTime)
        return index;

    index.files.clear();
    // Hidden files too: a scene whose name starts with a dot has dot-file results.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        const QString lower = name.toLower();
        const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || isFingerprintFile(lower) || !ResultFiles::isResultType(lower.mid(dot + 1)))
            continue;
        index.files.insert(lower, qMakePair(name, info.lastModified()));
    }
    index.scannedAtMs = now;
    index.dirMtime = folderTime;
    return index;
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

// Calls `visit(name on disk, modified)` for each result of the scene in key order until it returns false.
template<typename Visit>
void forEachResult(const QString &folder, const QString &name, Visit visit)
{
    if (folder.isEmpty())
        return;
    Caches &c = caches();
    QMutexLocker lock(&c.mutex);
    const QString key = ResultFiles::fileBase(name).toLower();
    const ResultIndex &index = indexFor(c, folder);
    for (auto it = index.files.lowerBound(key); it != index.files.cend(); ++it) {
        if (!it.key().startsWith(key))
            break;
        if (it.key().size() <= key.size() || !isSceneFile(it.key(), key))
            continue;
        if (!visit(it.value().first, it.value().second))
            break;
    }
}

// With the lock held: the entry brought in line with the file now on disk.
FpCache &freshFingerprints(Caches &c, const QString &folder)
{
    FpCache &entry = c.fp[idxKey(folder)];
    const QString path = fpPath(folder);
    const QFileInfo info(path);
    if (entry.loaded && info.exists() && info.lastModified() == entry.mtime && info.size() == entry.size)
        return entry;

    entry = FpCache();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entry; // not loaded: the next call tries again
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        entry.map.insert(it.key(), it.value().toString());
    const QFileInfo now(path);
    entry.mtime = now.lastModified();
    entry.size = now.size();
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
    forEachResult(folder, name, [&files](const QString &file, const QDateTime &) {
        files.append(file);
        return true;
    });
    return files;
}

bool ResultFiles::hasResult(const QString &folder, const QString &name, const QDateTime &since)
{
    bool found = false;
    forEachResult(folder, name, [&found, &since](const QString &, const QDateTime &modified) {
        found = !since.isValid() || modified >= since;
        return !found;
    });
    return found;
}

QHash<QString, QString> ResultFiles::storedFingerprints(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    Caches &c = caches();
    QMutexLocker lock(&c.mutex);
    return freshFingerprints(c, folder).map;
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
    // The result files were just written: the next lookup lists the folder again.
    c.idx.remove(idxKey(folder));

    QHash<QString, QString> map = entry.map;
    map.insert(fileBase(name), fingerprint);
    QJsonObject object;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        object.insert(it.key(), it.value());

    const QString path = fpPath(folder);
    QString why;
    if (!AtomicFile::write(path, QJsonDocument(object).toJson(QJsonDocument::Compact), &why)) {
        // Claim nothing the disk does not hold: the next read looks at the file again.
        entry = FpCache();
        return failed(why);
    }
    const QFileInfo info(path);
    entry.map = map;
    entry.mtime = info.lastModified();
    entry.size = info.size();
    entry.loaded = true;
    if (error)
        error->clear();
    return true;
}
