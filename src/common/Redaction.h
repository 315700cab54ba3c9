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
    // Removes the "/k/CODE" part of every address inside a free text ("http://host:port/k/CODE",
    // or "host:port/k/CODE"), and leaves every other "/k/" alone, such as one in a folder path.
    static QString addressesIn(const QString &text);

private:
    Redaction() = delete;
};
