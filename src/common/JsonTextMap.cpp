#include "common/JsonTextMap.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

JsonTextMap::JsonTextMap(const QHash<QString, QString> &values)
    : m_values(values)
{
}

QByteArray JsonTextMap::member(const QString &key, const QString &value)
{
    const QByteArray object = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
    return object.mid(1, object.size() - 2);
}

void JsonTextMap::build()
{
    // QJsonObject orders its keys as QString's operator< does.
    m_keys = m_values.keys();
    std::sort(m_keys.begin(), m_keys.end());
    m_text = QByteArrayLiteral("{");
    for (const QString &key : std::as_const(m_keys)) {
        if (m_text.size() > 1)
            m_text += ',';
        m_text += member(key, m_values.value(key));
    }
    m_text += '}';
    m_built = true;
}

// Where the member of `key` begins in the text, -1 when it is not there. A quote right after
// '{' or ',' can only open a key: inside a string every quote is escaped.
qsizetype JsonTextMap::memberStart(const QString &key, bool first) const
{
    QByteArray keyPart = member(key, QString());
    keyPart.chop(2); // the empty value's quotes
    const QByteArray needle = (first ? '{' : ',') + keyPart;
    const qsizetype at = m_text.indexOf(needle);
    return at < 0 ? -1 : at + 1;
}

void JsonTextMap::set(const QString &key, const QString &value)
{
    const auto old = m_values.constFind(key);
    if (old != m_values.cend() && old.value() == value)
        return;
    m_values.insert(key, value);
    if (!m_built)
        return;

    const auto place = std::lower_bound(m_keys.cbegin(), m_keys.cend(), key);
    const qsizetype index = place - m_keys.cbegin();
    const QByteArray text = member(key, value);
    const bool known = place != m_keys.cend() && *place == key;
    if (known) {
        const qsizetype start = memberStart(key, index == 0);
        const qsizetype end =
            index + 1 < m_keys.size() ? memberStart(m_keys.at(index + 1), false) - 1 : m_text.size() - 1;
        if (start < 0 || end < start) {
            build();
            return;
        }
        m_text.replace(start, end - start, text);
        return;
    }
    m_keys.insert(index, key);
    if (index + 1 < m_keys.size()) {
        // Before the key that follows it, which so far began the text when this one goes first.
        const qsizetype next = memberStart(m_keys.at(index + 1), index == 0);
        if (next < 0) {
            build();
            return;
        }
        m_text.insert(next, text + ',');
    } else {
        m_text.insert(m_text.size() - 1, (m_keys.size() > 1 ? QByteArrayLiteral(",") : QByteArray()) + text);
    }
}

QByteArray JsonTextMap::text()
{
    if (!m_built)
        build();
    return m_text;
}
