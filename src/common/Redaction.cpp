#include "common/Redaction.h"

#include <QRegularExpression>
#include <QUrl>

QString Redaction::address(const QString &url)
{
    const QUrl u(url.trimmed());
    if (!u.isValid() || u.host().isEmpty())
        return text(url);
    const QString path = u.path();
    if (!path.startsWith(QLatin1String("/k/")) && path != QLatin1String("/k"))
        return url;
    QUrl shown;
    shown.setScheme(u.scheme());
    shown.setHost(u.host());
    shown.setPort(u.port());
    return shown.toString();
}

QString Redaction::text(const QString &text)
{
    // A code is letters and digits after "/k/"; everything of it up to the next separator goes.
    static const QRegularExpression code(QStringLiteral("/k/[^/\\s?#\"']*"));
    QString out = text;
    out.replace(code, QString());
    return out;
}

QString Redaction::addressesIn(const QString &text)
{
    // A pairing code is letters, digits and dashes (see Connections::normalizeUrl).
    static const QRegularExpression code(
        QStringLiteral("((?:[A-Za-z][A-Za-z0-9+.-]*://[^/\\s\"'<>]+)|(?:[^/\\s\"'<>]*:[0-9]+))/k/[A-Za-z0-9-]*"));
    QString out = text;
    out.replace(code, QStringLiteral("\\1"));
    return out;
}
