#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

// One HTTP request as the fake ComfyUI received it, kept for the test to inspect.
struct FakeHttpRequest
{
    struct Part
    {
        QByteArray name;
        QString fileName; // empty for plain fields
        QByteArray contentType;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray data;
    };

    QByteArray method;
    QByteArray version;       // "HTTP/1.1"
    QString target;           // as sent, "/k/CODE" prefix included
    QString code;             // the pairing code of a "/k/CODE" prefix, empty without one
    QString path;             // prefix and query removed, still percent-encoded ("/userdata/workflows%2Fa.json")
    QString query;            // without "?", still encoded
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QList<Part> parts;        // filled for multipart/form-data bodies
    int connectionId = 0;     // the same number for requests that came over one connection
    qint64 receivedMs = 0;    // QDateTime::currentMSecsSinceEpoch() when complete

    // Path and query the way routes and scripts match them: "/view?filename=a.png".
    QString pathWithQuery() const;
    QUrlQuery urlQuery() const;
    QString queryItem(const QString &key) const; // fully decoded
    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    bool hasHeader(const QByteArray &name) const;
    const Part *part(const QByteArray &name) const;
    QJsonObject json() const; // the body parsed as a JSON object, empty when it is not one

    // Splits a multipart/form-data body; false when the content type is not multipart or the body is broken.
    static bool parseMultipart(const QByteArray &contentType, const QByteArray &body, QList<Part> *parts);
    // The value of one parameter of a header like Content-Disposition (`name="image"`).
    static QByteArray headerParameter(const QByteArray &headerValue, const QByteArray &parameter);
};
