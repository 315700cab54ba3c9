/*
 * Finds out whether a ComfyUI server answers at an address, and words the result for the user. One
 * object makes one check: start() sends the request, the reply's signals collect a body of limited
 * size, and every outcome ends in finish(), which reports once. The static helpers work on the
 * typed text alone and also cope with text that is no usable address.
 */
#include "comfy/AddressCheck.h"

#include "comfy/ComfyAddress.h"
#include "comfy/ComfyFinder.h"
#include "common/Timing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>

namespace {
QUrl parsed(const QString &url)
{
    const QString text = url.trimmed();
    return QUrl(text.contains(QLatin1String("://")) ? text : QLatin1String("http://") + text, QUrl::TolerantMode);
}

bool usable(const QUrl &u)
{
    return u.isValid() && !u.host(QUrl::FullyDecoded).isEmpty();
}
} // namespace

AddressCheck::AddressCheck(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{
}

AddressCheck::~AddressCheck()
{
    if (m_reply) {
        // Must precede abort(), which can emit finished() at once and would call back into an
        // object that is being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void AddressCheck::start(const QString &url)
{
    // A second call is ignored, even after the check has ended; another address needs a new
    // object.
    if (m_started)
        return;
    m_started = true;
    const QUrl target = requestUrl(url);
    if (!target.isValid() || !m_network) {
        // Reported like any other answer: after the caller has connected and returned.
        QTimer::singleShot(0, this, [this] { finish(false); });
        return;
    }
    QNetworkRequest request(target);
    request.setTransferTimeout(Timing::ms(kTimeoutMs));
    // A redirect is no answer of the address the user listed, and following it would send the
    // request wherever the answer points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &AddressCheck::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &AddressCheck::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &AddressCheck::onFinished);
}

void AddressCheck::onMetaData()
{
    bool known = false;
    // An answer that declares no length leaves `known` false and is measured by onReadyRead() as
    // it arrives.
    const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && declared > kMaxBodyBytes) {
        // Set before abort(), because onFinished() may run inside that call and reads the flag.
        m_tooLarge = true;
        m_reply->abort();
    }
}

void AddressCheck::onReadyRead()
{
    // Room for one byte more than allowed tells a full body from one that is too long: 10 bytes
    // below the limit, up to 11 are read, and the 11th marks the answer as too large.
    const qint64 room = kMaxBodyBytes + 1 - m_body.size();
    m_body += m_reply->read(room);
    if (m_body.size() > kMaxBodyBytes || m_reply->bytesAvailable() > 0) {
        m_tooLarge = true;
        m_reply->abort();
    }
}

void AddressCheck::onFinished()
{
    QNetworkReply *reply = m_reply;
    // Cleared first, so that a repeated call returns early and the destructor leaves this reply
    // alone.
    m_reply = nullptr;
    if (!reply)
        return;
    reply->disconnect(this);
    reply->deleteLater();
    if (m_tooLarge || reply->error() != QNetworkReply::NoError) {
        finish(false);
        return;
    }
    // Takes what arrived after the last readyRead(), under the same limit.
    m_body += reply->read(kMaxBodyBytes + 1 - m_body.size());
    // A redirect that is not followed is no network error, so it gets this far; isAnswer() refuses
    // it for its status.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    finish(m_body.size() <= kMaxBodyBytes && isAnswer(status, m_body));
}

void AddressCheck::finish(bool answers)
{
    if (m_done)
        return;
    m_done = true;
    m_body.clear();
    Q_EMIT finished(answers);
}

QString AddressCheck::statusText(bool answers)
{
    if (answers)
        return tr("answers");
    return tr("does not answer");
}

QString AddressCheck::adviceFor(const QString &url)
{
    // The pairing code is tested first, so a shared address gets the sharing advice even when it
    // also counts as local. A local address without a code gets no advice text.
    if (hasPairingCode(url))
        return tr("No answer. Check: Share this PC is on, ComfyUI is running, the code is current, same "
                  "network. Blocked after wrong codes? Wait 5 minutes, or switch sharing off and on.");
    if (ComfyFinder::localPort(url) != 0)
        return {};
    return tr("%1 does not answer. Check: ComfyUI runs there with --listen, the firewall allows it, same "
              "network, address and port right.")
        .arg(shownAddress(url));
}

bool AddressCheck::isAnswer(int httpStatus, const QByteArray &body)
{
    if (httpStatus != 200)
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Status 200 alone is not enough, as other servers send it too: {"system":{}} passes, while
    // {"system":1}, an array or an HTML page does not.
    return error.error == QJsonParseError::NoError && doc.isObject()
           && doc.object().value(QLatin1String("system")).isObject();
}

QUrl AddressCheck::requestUrl(const QString &url)
{
    const QUrl u = parsed(url);
    const QString scheme = u.scheme().toLower();
    // An empty result makes start() report failure without sending anything, for instance for an
    // ftp address.
    if (!usable(u) || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    // The check asks "/system_stats" alone, without the address's own query.
    QUrl request = ComfyAddress(url).url(QStringLiteral("/system_stats"));
    request.setQuery(QString());
    return request;
}

QString AddressCheck::shownAddress(const QString &url)
{
    if (usable(parsed(url)))
        return ComfyAddress(url).shown();
    // No address at all: keep what stands before the first path, query or user name separator.
    QString text = url.trimmed();
    const int scheme = text.indexOf(QLatin1String("://"));
    // The search starts behind "://", so the scheme's own slashes are not taken for the start of a
    // path.
    const int from = scheme < 0 ? 0 : scheme + 3;
    int end = int(text.size());
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const int at = int(text.indexOf(c, from));
        if (at >= 0)
            end = std::min(end, at);
    }
    text.truncate(end);
    const int at = int(text.lastIndexOf(QLatin1Char('@')));
    if (at >= from)
        text.remove(from, at - from + 1);
    return text;
}

bool AddressCheck::hasPairingCode(const QString &url)
{
    const QUrl u = parsed(url);
    // In a usable address the code must open the path: "/k/abc" counts, "/api/k/abc" does not. For
    // other text, finding it anywhere is enough.
    if (usable(u))
        return u.path(QUrl::FullyDecoded).startsWith(QLatin1String("/k/"), Qt::CaseInsensitive);
    return url.contains(QLatin1String("/k/"), Qt::CaseInsensitive);
}
