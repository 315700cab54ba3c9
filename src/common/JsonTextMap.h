#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// A JSON object of text members together with its compact JSON text, byte for byte as
// QJsonDocument writes it (keys in its order). Setting one member changes the text in place,
// so a large object that changes a member at a time is not encoded whole again each time.
class JsonTextMap
{
public:
    JsonTextMap() = default;
    explicit JsonTextMap(const QHash<QString, QString> &values);

    const QHash<QString, QString> &values() const { return m_values; }
    void set(const QString &key, const QString &value);
    // Made on first use.
    QByteArray text();

private:
    static QByteArray member(const QString &key, const QString &value);
    void build();
    qsizetype memberStart(const QString &key, bool first) const;

    QHash<QString, QString> m_values;
    bool m_built = false;
    QStringList m_keys; // sorted as the JSON writer orders keys
    QByteArray m_text;
};
