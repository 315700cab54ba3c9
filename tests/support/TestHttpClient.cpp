/*
 * Turns asynchronous network calls into blocking ones: each verb builds a request, passes the
 * reply to finish() and gets back a plain Answer copied out of it. finish() is the one place that
 * waits, reads and schedules the deletion, so a reply must not be handed to it twice. A local
 * event loop runs meanwhile, so timers and sockets of the same thread keep working during a call.
 */
#include "support/TestHttpClient.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTimer>

QJsonObject TestHttpClient::Answer::json() const
{
    return QJsonDocument::fromJson(body).object();
}

QJsonArray TestHttpClient::Answer::jsonArray() const
{
    return QJsonDocument::fromJson(body).array();
}

QByteArray TestHttpClient::Answer::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

TestHttpClient::TestHttpClient() : m_nam(std::make_unique<QNetworkAccessManager>()) {}

TestHttpClient::~TestHttpClient() = default;

TestHttpClient::Answer TestHttpClient::finish(QNetworkReply *reply, int waitMs)
{
    // A finished reply does not emit finished again, so waiting for it would last the full waitMs.
    if (!reply->isFinished()) {
        // A loop of its own rather than QTest::qWaitFor, which sleeps between rounds.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    Answer a;
    // Stays false when waitMs ran out first; the status is then 0 unless the headers had already
    // arrived.
    a.finished = reply->isFinished();
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.error = reply->error();
    if (reply->isOpen())
        a.body = reply->readAll();
    a.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return a;
}

TestHttpClient::Answer TestHttpClient::get(const QString &url, int timeoutMs)
{
    QNetworkRequest request{QUrl(url)};
    if (timeoutMs > 0)
        request.setTransferTimeout(timeoutMs);
    return finish(m_nam->get(request));
}

TestHttpClient::Answer TestHttpClient::head(const QString &url)
{
    return finish(m_nam->head(QNetworkRequest(QUrl(url))));
}

TestHttpClient::Answer TestHttpClient::post(const QString &url, const QByteArray &body, const QByteArray &contentType)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return finish(m_nam->post(request, body));
}

TestHttpClient::Answer TestHttpClient::postJson(const QString &url, const QJsonObject &body)
{
    return post(url, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

TestHttpClient::Answer TestHttpClient::postMultipart(const QString &url, QHttpMultiPart *multiPart)
{
    QNetworkReply *reply = m_nam->post(QNetworkRequest(QUrl(url)), multiPart);
    // The parts must live until the upload ends; as a child of the reply they are deleted with it.
    multiPart->setParent(reply);
    return finish(reply);
}
