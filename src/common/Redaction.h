#pragma once

#include <QString>

// A pairing code ("/k/CODE" in an address) never reaches a log line or a message.
class Redaction
{
public:
    // "http://host:port/k/CODE..." becomes "http://host:port"; other addresses are returned as they are.
    static QString address(const QString &url);
    // Removes every "/k/CODE" path segment from a free text, keeping the rest.
    static QString text(const QString &text);

private:
    Redaction() = delete;
};
