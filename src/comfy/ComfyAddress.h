#pragma once

#include <QString>
#include <QUrl>

// The address of one ComfyUI as a connection holds it, and every URL made from it. An address is
// scheme, host and port, "/k/CODE" after it for a PC shared through its proxy; it may come with
// a trailing "/", spaces around it or, typed by hand, without "http://". Requests keep the code,
// since the proxy needs it, and a query of the address rides along after their own; the shown
// form has neither.
class ComfyAddress
{
public:
    ComfyAddress() = default;
    explicit ComfyAddress(const QString &address);

    // This PC's ComfyUI as the settings name it now.
    static QString configured();

    // A host was found; requests to an invalid address fail when they are sent.
    bool isValid() const { return m_valid; }
    // What every path is appended to: no trailing "/", no query, the code kept.
    QString base() const { return m_base; }
    // The address's own query, encoded; mostly empty.
    QString query() const { return m_query; }

    // `pathAndQuery` starts with "/" and comes encoded where it must be ("/history/<id>",
    // "/userdata/" + segment(...), "/userdata?dir=workflows").
    QUrl url(const QString &pathAndQuery) const;
    // "/view" of one output file; an empty type means "output".
    QUrl view(const QString &filename, const QString &subfolder, const QString &type) const;

    // The "/view" query. Every sign but letters, digits and "-._~" is encoded, "+" too, since
    // ComfyUI reads a "+" as a space.
    static QString viewQuery(const QString &filename, const QString &subfolder, const QString &type);
    // One path segment, encoded like the query: a "/" inside it is sent as "%2F".
    static QString segment(const QString &text);

    // Scheme, host and port, for logs and messages. Never the pairing code, a path or a password.
    QString shown() const;

private:
    QString m_typed; // trimmed
    QString m_base;
    QString m_query;
    QUrl m_url;
    bool m_valid = false;
};
