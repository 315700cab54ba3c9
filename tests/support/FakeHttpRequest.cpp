/*
 * Gives tests decoded views of a stored request and splits multipart bodies into parts. The
 * lookups scan the stored lists or parse the raw text anew on each call, so nothing is cached.
 * parseMultipart() relies on headerParameter() twice over: for the boundary in the content type,
 * then for the names inside each part's own headers.
 */
#include "support/FakeHttpRequest.h"

#include <QJsonDocument>
#include <QUrl>

QString FakeHttpRequest::pathWithQuery() const
{
    // A bare trailing question mark is lost: "/view?" comes back as "/view".
    return query.isEmpty() ? path : path + QLatin1Char('?') + query;
}

QUrlQuery FakeHttpRequest::urlQuery() const
{
    return QUrlQuery(query);
}

QString FakeHttpRequest::queryItem(const QString &key) const
{
    // '+' is a blank in form-encoded queries; QUrlQuery leaves it alone.
    QString raw = QUrlQuery(query).queryItemValue(key, QUrl::FullyEncoded);
    // Has to happen before percent-decoding, so that an encoded plus survives: "a+b%2Bc" becomes
    // "a b+c".
    raw.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(raw.toLatin1());
}

// The first match wins among duplicates. An empty result may also be a header sent without a
// value; hasHeader() tells the two apart.
QByteArray FakeHttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool FakeHttpRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The pointer leads into `parts`, so it holds only while the request lives and that list is
// unchanged. Names are compared case-sensitively.
const FakeHttpRequest::Part *FakeHttpRequest::part(const QByteArray &name) const
{
    for (const Part &p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

QJsonObject FakeHttpRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

QByteArray FakeHttpRequest::headerParameter(const QByteArray &headerValue, const QByteArray &parameter)
{
    const QList<QByteArray> items = headerValue.split(';');
    for (const QByteArray &item : items) {
        const QByteArray t = item.trimmed();
        // Only the first equals sign separates, so `boundary=a=b` yields "a=b". Items without one,
        // such as "form-data", are passed over.
        const int eq = t.indexOf('=');
        if (eq <= 0 || t.left(eq).trimmed().compare(parameter, Qt::CaseInsensitive) != 0)
            continue;
        QByteArray value = t.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
            value.replace("\\\"", "\"");
            value.replace("\\\\", "\\");
        }
        return value;
    }
    return {};
}

bool FakeHttpRequest::parseMultipart(const QByteArray &contentType, const QByteArray &body, QList<Part> *parts)
{
    if (!contentType.trimmed().toLower().startsWith("multipart/"))
        return false;
    const QByteArray boundary = headerParameter(contentType, "boundary");
    if (boundary.isEmpty())
        return false;
    const QByteArray delimiter = "--" + boundary;
    // Text before the first delimiter is skipped.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return false;
    // At the top of each round, pos stands on the first dash of a delimiter.
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return true; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return false;
        pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            return false;
        // The line break before a delimiter belongs to the delimiter, so it is searched for along
        // with it and stays out of the data.
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), headEnd + 4);
        if (next < 0)
            return false;
        Part part;
        const QList<QByteArray> lines = body.mid(pos, headEnd - pos).split('\n');
        for (const QByteArray &line : lines) {
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            part.headers.append({name, value});
            if (name.compare("Content-Disposition", Qt::CaseInsensitive) == 0) {
                part.name = headerParameter(value, "name");
                part.fileName = QString::fromUtf8(headerParameter(value, "filename"));
            } else if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
                part.contentType = value;
            }
        }
        // With headEnd at 60 and next at 164, the data is the 100 bytes from 64 on.
        part.data = body.mid(headEnd + 4, next - headEnd - 4);
        // Parts are added as they are found, so a later false return can leave earlier ones in the
        // list.
        parts->append(part);
        // Steps over the line break, back onto the dashes.
        pos = next + 2;
    }
}
