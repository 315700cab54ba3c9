#include "model/FreeSceneNames.h"

#include <algorithm>
#include <limits>

namespace {

bool allDigits(QStringView text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

FreeSceneNames::FreeSceneNames(const QList<Scene> &existing, const QString &pattern)
    : m_pattern(pattern)
    , m_next(int(existing.size()))
{
    // QString::arg replaces the lowest marker; "%10" or "%L1" would be read otherwise than a split.
    const qsizetype marker = pattern.indexOf(QLatin1String("%1"));
    m_split = marker >= 0 && pattern.count(QLatin1Char('%')) == 1
              && (marker + 2 >= pattern.size() || !pattern.at(marker + 2).isDigit());
    if (m_split) {
        m_prefix = pattern.left(marker);
        m_suffix = pattern.mid(marker + 2);
    }
    const QString lowerPrefix = m_prefix.toLower();
    const QString lowerSuffix = m_suffix.toLower();
    for (const Scene &scene : existing) {
        const QString name = scene.name.trimmed().toLower();
        if (!m_split) {
            m_usedNames.insert(name);
            continue;
        }
        // Lower-casing goes character by character, so a default name in any case lower-cases to
        // the lower-cased prefix, its digits and the lower-cased suffix.
        const qsizetype digits = name.size() - lowerPrefix.size() - lowerSuffix.size();
        if (digits < 3 || digits > 10 || !name.startsWith(lowerPrefix) || !name.endsWith(lowerSuffix))
            continue;
        const QStringView number = QStringView(name).mid(lowerPrefix.size(), digits);
        if (!allDigits(number) || (digits > 3 && number.front() == QLatin1Char('0')))
            continue; // not the way a default name writes its number
        const qint64 value = number.toLongLong();
        if (value >= 1 && value <= std::numeric_limits<int>::max())
            m_takenIndexes.insert(int(value - 1));
    }
}

QString FreeSceneNames::nameOf(int index) const
{
    if (!m_split)
        return m_pattern.arg(index + 1, 3, 10, QLatin1Char('0'));
    // The number as arg(n, 3, 10, '0') writes it, straight into the name.
    char number[16];
    int length = 0;
    for (qint64 n = qint64(index) + 1; n > 0 || length < 3; n /= 10)
        number[length++] = char('0' + n % 10);
    QString name(m_prefix.size() + length + m_suffix.size(), Qt::Uninitialized);
    QChar *c = name.data();
    c = std::copy(m_prefix.cbegin(), m_prefix.cend(), c);
    while (length > 0)
        *c++ = QLatin1Char(number[--length]);
    std::copy(m_suffix.cbegin(), m_suffix.cend(), c);
    return name;
}

QString FreeSceneNames::next()
{
    int index = m_next;
    QString name;
    if (m_split) {
        // Names handed out here never meet again: each has a larger index than the one before.
        while (m_takenIndexes.contains(index))
            ++index;
        name = nameOf(index);
    } else {
        name = nameOf(index);
        while (m_usedNames.contains(name.toLower()))
            name = nameOf(++index);
        m_usedNames.insert(name.toLower());
    }
    m_next = index + 1;
    return name;
}
