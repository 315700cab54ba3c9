#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QString>

#include <memory>

class QHttpMultiPart;
class QNetworkAccessManager;

// A blocking HTTP client for tests. One QNetworkAccessManager behind it, so connections are reused as
// they are in the application; each call spins a local event loop until its reply has finished.
class TestHttpClient
{
public:
    struct Answer
    {
        bool finished = false;
        int status = 0;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
        QList<QNetworkReply::RawHeaderPair> headers;

        QJsonObject json() const;
        QJsonArray jsonArray() const;
        QByteArray header(const QByteArray &name) const; // case-insensitive
    };

    TestHttpClient();
    ~TestHttpClient();

    // `timeoutMs` > 0 sets the request's transfer time-out.
    Answer get(const QString &url, int timeoutMs = 0);
    Answer head(const QString &url);
    Answer post(const QString &url, const QByteArray &body, const QByteArray &contentType = "application/json");
    Answer postJson(const QString &url, const QJsonObject &body);
    // Takes `multiPart` over.
    Answer postMultipart(const QString &url, QHttpMultiPart *multiPart);
    // Waits (at most `waitMs`) for a reply started elsewhere and collects it; the reply is deleted later.
    Answer finish(QNetworkReply *reply, int waitMs = 20000);

    QNetworkAccessManager &manager() { return *m_nam; }

private:
    std::unique_ptr<QNetworkAccessManager> m_nam;
};
