/*
 * Fetches the release feed and passes a newer version on as a signal. check() picks an allowed
 * address through feedUrl() and sends one asynchronous request; handle() receives the end of every
 * reply, good or bad, and leaves the judgement of the body to UpdateFeed::parse().
 */
#include "app/UpdateChecker.h"

#include "app/UpdateFeed.h"
#include "common/Timing.h"
#include "platform/PackagedInstall.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <optional>

#ifndef QV_UPDATE_FEED_URL
#define QV_UPDATE_FEED_URL ""
#endif

namespace {

const char kUpdateUrl[] = QV_UPDATE_FEED_URL;

// Shared by all checkers and unset until the first question, so the install is examined at most
// once per run; setStorePackage() fills it beforehand.
std::optional<bool> g_packaged;

// Compares text and address literals only, with no name lookup: a host name other than localhost
// gives a null QHostAddress and is refused, even if it would resolve to this PC.
bool isLoopback(const QUrl &url)
{
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

} // namespace

UpdateChecker::UpdateChecker(QObject *parent)
    : QObject(parent)
    , network(new QNetworkAccessManager(this))
{ }

UpdateChecker::~UpdateChecker() = default;

bool UpdateChecker::isStorePackage()
{
    if (!g_packaged)
        g_packaged = PackagedInstall().packaged();
    return *g_packaged;
}

void UpdateChecker::setStorePackage(bool packaged)
{
    g_packaged = packaged;
}

QString UpdateChecker::updateUrl()
{
    return QString::fromLatin1(kUpdateUrl);
}

void UpdateChecker::setFeedUrl(const QUrl &url)
{
    testFeed = url;
    testFeedSet = true;
}

QUrl UpdateChecker::feedUrl() const
{
    // The flag, not the address, tells whether a replacement was set: an empty replacement
    // switches the request off and does not fall back to the built-in feed.
    const QUrl url = testFeedSet ? testFeed : QUrl(updateUrl(), QUrl::TolerantMode);
    if (url.isEmpty() || !url.isValid() || url.host().isEmpty())
        return {};
    // Notes and a download page from a plain-text answer could come from anyone on the way.
    if (url.scheme() == QLatin1String("https"))
        return url;
    if (testFeedSet && url.scheme() == QLatin1String("http") && isLoopback(url))
        return url;
    return {};
}

void UpdateChecker::check()
{
    if (isStorePackage())
        return;
    const QUrl url = feedUrl();
    if (url.isEmpty())
        return;
    QNetworkRequest request(url);
    request.setTransferTimeout(Timing::ms(kTransferTimeoutMs));
    // Redirects are followed, but not from https down to http, which keeps the rule of feedUrl()
    // along the way.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network->get(request);
    // A feed is a few hundred bytes: a long answer is cut off at once instead of being held.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The total is -1 while the length is unknown, so the received count is checked as well.
        // abort() ends the reply with an error, and handle() then drops it.
        if (received > UpdateFeed::kMaxAnswerBytes || total > UpdateFeed::kMaxAnswerBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handle(reply); });
}

void UpdateChecker::handle(QNetworkReply *reply)
{
    // The reply is still emitting its signal here, so it must not be deleted directly.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return;
    // Reading one byte past the limit lets parse() see that the body is too long and refuse it.
    const QByteArray body = reply->read(UpdateFeed::kMaxAnswerBytes + 1);
    UpdateFeed::Release release;
    if (!UpdateFeed::parse(body, QCoreApplication::applicationVersion(), &release))
        return;
    Q_EMIT updateAvailable(release.version, release.notes, release.page);
}
