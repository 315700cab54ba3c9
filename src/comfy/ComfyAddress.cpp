/*
 * Cleans a typed address once, in the constructor, and builds request URLs by appending to the
 * result. The constructor cuts trailing slashes, sets the query aside and drops the fragment;
 * url() joins base, path and query again, and view() goes through it. Without a host the typed
 * text stays as the base, and shown() redacts it instead of rebuilding it.
 */
#include "comfy/ComfyAddress.h"

#include "common/Redaction.h"
#include "model/AppSettings.h"

namespace {
QString chopSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}
} // namespace

ComfyAddress::ComfyAddress(const QString &address)
    : m_typed(address.trimmed())
{
    // Without a scheme, QUrl would read "localhost:8188" as scheme "localhost".
    const QString text = m_typed.contains(QLatin1String("://")) ? m_typed : QLatin1String("http://") + m_typed;
    QUrl url(text, QUrl::TolerantMode);
    m_valid = !m_typed.isEmpty() && url.isValid() && !url.host(QUrl::FullyDecoded).isEmpty();
    if (!m_valid) {
        // Sent as it is, so that the request fails the way a wrong address always has.
        m_base = chopSlashes(m_typed);
        return;
    }
    url.setPath(chopSlashes(url.path(QUrl::FullyEncoded)), QUrl::TolerantMode);
    m_query = url.query(QUrl::FullyEncoded);
    url.setQuery(QString());
    url.setFragment(QString());
    m_url = url;
    m_base = url.toString(QUrl::FullyEncoded);
}

QString ComfyAddress::configured()
{
    return AppSettings::instance().comfyUrl();
}

QUrl ComfyAddress::url(const QString &pathAndQuery) const
{
    if (m_query.isEmpty())
        return QUrl(m_base + pathAndQuery, QUrl::TolerantMode);
    // With the address query "a=1", "/queue" becomes "/queue?a=1" and "/view?x=2" becomes
    // "/view?x=2&a=1".
    const QChar joint = pathAndQuery.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return QUrl(m_base + pathAndQuery + joint + m_query, QUrl::TolerantMode);
}

QUrl ComfyAddress::view(const QString &filename, const QString &subfolder, const QString &type) const
{
    return url(QLatin1String("/view?") + viewQuery(filename, subfolder, type));
}

QString ComfyAddress::viewQuery(const QString &filename, const QString &subfolder, const QString &type)
{
    const QString kind = type.isEmpty() ? QStringLiteral("output") : type;
    return QLatin1String("filename=") + segment(filename) + QLatin1String("&subfolder=") + segment(subfolder)
           + QLatin1String("&type=") + segment(kind);
}

QString ComfyAddress::segment(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

QString ComfyAddress::shown() const
{
    if (!m_valid)
        return Redaction::text(m_typed);
    // Filling an empty QUrl keeps out user name, password, path and query. A port of -1, meaning
    // none, stays out too.
    QUrl shown;
    shown.setScheme(m_url.scheme());
    shown.setHost(m_url.host());
    shown.setPort(m_url.port());
    return shown.toString();
}
