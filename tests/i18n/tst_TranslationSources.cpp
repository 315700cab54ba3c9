/*
 * Runs lupdate over the source tree into a temporary .ts file, reads the source texts back as a
 * set and compares that set with the keys and with the rows of each language table. The one test
 * slot drives the helpers in turn: find the tool, parse its XML, make texts fit one log line.
 * Findings go to the log only. A tool that is absent or fails, or output that cannot be read,
 * leads to a skip.
 */
#include "i18n/TranslationKeys.h"
#include "i18n/Translations.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>

// Compares the keys with the texts the code passes to the translation call, as lupdate lists them.
// It reports what has no row and never fails on that: texts without a row show in English.
class TestTranslationSources : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void report()
    {
        const QString lupdate = findLupdate();
        if (lupdate.isEmpty())
            QSKIP("lupdate is not installed (Debian package qt6-l10n-tools)");
        // The folder and the .ts file in it are deleted when the slot returns, also on the QSKIP
        // paths below.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ts = dir.filePath(QStringLiteral("texts.ts"));
        QProcess process;
        // lupdate's error output is merged in, so that the skip message below can show it.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(lupdate, {QStringLiteral("-silent"), QStringLiteral("-no-obsolete"), QStringLiteral("-locations"),
                                QStringLiteral("none"), QStringLiteral("-recursive"), QStringLiteral(QV_SOURCE_DIR),
                                QStringLiteral("-ts"), ts});
        // Waits up to three minutes. A process that could not start also gives false here, and the
        // exit code counts only after a normal exit.
        if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            QSKIP(qPrintable(QLatin1String("lupdate did not run: ") + QString::fromLocal8Bit(process.readAll())));

        // A set, because rows are looked up by text alone: "Image" used in two contexts counts
        // once.
        QSet<QString> inCode;
        QString error;
        if (!readSources(ts, &inCode, &error))
            QSKIP(qPrintable(QLatin1String("the lupdate output could not be read: ") + error));

        const QStringList &keys = TranslationKeys::all();
        QStringList withoutKey;
        for (const QString &text : std::as_const(inCode)) {
            if (!TranslationKeys::contains(text))
                withoutKey << text;
        }
        // The order of a QSet can change from run to run; sorting keeps two logs comparable.
        std::sort(withoutKey.begin(), withoutKey.end());
        QStringList unused;
        for (const QString &key : keys) {
            if (!inCode.contains(key))
                unused << key;
        }

        // Used keys are all keys minus the unused ones: with 451 keys and 51 unused, the line says
        // 400.
        qInfo("%d texts pass through the translation call; %d of the %d keys are among them",
              int(inCode.size()), int(keys.size() - unused.size()), int(keys.size()));
        qInfo("%d texts of the code have no key and show in English in every language%s", int(withoutKey.size()),
              withoutKey.isEmpty() ? "" : ":");
        for (const QString &text : std::as_const(withoutKey))
            qInfo("  no key: %s", qPrintable(printable(text)));
        qInfo("%d keys are not used by the code yet", int(unused.size()));

        // Per language: the texts of the code that have a key but no row in its table yet.
        for (const Translations::Language &language : Translations::languages()) {
            // English has no table, so no row can be missing from it.
            if (!language.pairs)
                continue;
            QSet<QString> rows;
            for (qint32 i = 0; i < language.count; ++i)
                rows.insert(QString::fromUtf8(language.pairs[i].english));
            int missing = 0;
            for (const QString &text : std::as_const(inCode)) {
                // Texts without a key were listed above and are not counted again for each
                // language.
                if (TranslationKeys::contains(text) && !rows.contains(text))
                    ++missing;
            }
            qInfo("%s: %d texts of the code still have no row", language.code, missing);
        }
    }

private:
    static QString findLupdate()
    {
        // The tools of the Qt in use come first, then lupdate6 from the PATH. An empty result
        // makes the caller skip.
        for (const auto location : {QLibraryInfo::BinariesPath, QLibraryInfo::LibraryExecutablesPath}) {
            const QFileInfo candidate(QDir(QLibraryInfo::path(location)), QStringLiteral("lupdate"));
            if (candidate.isExecutable())
                return candidate.absoluteFilePath();
        }
        return QStandardPaths::findExecutable(QStringLiteral("lupdate6"));
    }

    static bool readSources(const QString &path, QSet<QString> *texts, QString *error)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
        QXmlStreamReader xml(&file);
        // A parse error also ends this loop, so hasError() has to tell it from a normal end. Texts
        // read before the error stay in the set.
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("source"))
                texts->insert(xml.readElementText(QXmlStreamReader::SkipChildElements));
        }
        if (xml.hasError()) {
            *error = xml.errorString();
            return false;
        }
        return true;
    }

    static QString printable(const QString &text)
    {
        // Works on a copy, because replace() changes the string in place.
        QString shown = text;
        return QLatin1Char('"') + shown.replace(QLatin1Char('\n'), QLatin1String("\\n")) + QLatin1Char('"');
    }
};

QV_TEST_GUILESS_MAIN(TestTranslationSources)
#include "tst_TranslationSources.moc"
