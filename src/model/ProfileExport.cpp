/*
 * Writes one profile to a JSON file and reads such a file back, turning each failure into a
 * translated message. Both directions return a bool and share one error convention through a small
 * helper: the text is filled on failure and emptied on success. The field layout is left to
 * Profile, the file access to AtomicFile and BoundedFile.
 */
#include "model/ProfileExport.h"

#include "common/AtomicFile.h"
#include "common/BoundedFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {
void setError(QString *error, const QString &text)
{
    // Callers may pass null when the bool is enough for them.
    if (error)
        *error = text;
}
} // namespace

bool ProfileExport::write(const Profile &profile, const QString &path, QString *error)
{
    const QByteArray data = QJsonDocument(profile.toExportJson()).toJson(QJsonDocument::Indented);
    QString why;
    if (!AtomicFile::write(path, data, &why)) {
        setError(error, QCoreApplication::translate("ProfileExport", "The profile could not be exported.\n\n%1").arg(why));
        return false;
    }
    setError(error, QString());
    return true;
}

bool ProfileExport::read(const QString &path, Profile &out, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    QByteArray data;
    switch (BoundedFile::read(path, &data)) {
    case BoundedFile::Result::Ok:
        break;
    case BoundedFile::Result::CannotOpen:
        setError(error, QCoreApplication::translate("ProfileExport", "The file could not be read:\n%1").arg(shown));
        return false;
    case BoundedFile::Result::TooLarge:
        setError(error,
                 QCoreApplication::translate("ProfileExport", "The file is too large to be a profile:\n%1").arg(shown));
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parse);
    // The order matters: fromExportJson runs last, so it sees only a cleanly parsed JSON object,
    // and `out` is not handed on before that.
    if (parse.error != QJsonParseError::NoError || !doc.isObject() || !Profile::fromExportJson(doc.object(), out)) {
        setError(error, QCoreApplication::translate("ProfileExport", "The file does not hold a Quorvantel profile:\n%1")
                            .arg(shown));
        return false;
    }
    setError(error, QString());
    return true;
}
