/*
 * Turns a shown translation back into English. build() makes a regular expression from the
 * translated text with one named group per placeholder, and toEnglish() puts the captured values
 * into the English text.
 */
#include "i18n/ReversePattern.h"

#include <algorithm>

namespace {
// "%1" becomes "v1" and "%n" becomes "vn", because a group name cannot begin with a digit.
QString captureName(const QString &placeholder)
{
    return QLatin1Char('v') + placeholder.mid(1);
}
} // namespace

// Groups go by name, not position, so a translation may hold %2 before %1 and each value still
// finds its place.
ReversePattern ReversePattern::build(const QString &translated, const QString &english)
{
    ReversePattern back;
    back.english = english;
    QString body;
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = token().globalMatch(translated);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Escaped so that the brackets in "%n Szene(n)." match as plain characters.
        body += QRegularExpression::escape(translated.mid(done, m.capturedStart() - done));
        const QString name = captureName(m.captured());
        if (back.names.contains(name)) {
            // A repeated placeholder must match the same value again; a second group of that name
            // would make the pattern invalid.
            body += QLatin1String("\\k<") + name + QLatin1Char('>');
        } else {
            // Lazy, so that neighbouring placeholders split the text at the first fitting place.
            body += QLatin1String("(?<") + name + QLatin1String(">.+?)");
            back.names.append(name);
        }
        done = m.capturedEnd();
    }
    body += QRegularExpression::escape(translated.mid(done));
    // "\z" rather than "$": "$" also matches before a final line break, which would cut it off a value.
    back.re = QRegularExpression(QLatin1Char('^') + body + QLatin1String("\\z"),
                                 QRegularExpression::DotMatchesEverythingOption);
    return back;
}

bool ReversePattern::isValid() const
{
    return re.isValid();
}

QString ReversePattern::toEnglish(const QString &text) const
{
    if (!re.isValid())
        return QString();
    const QRegularExpressionMatch m = re.match(text);
    // Each group needs at least one character, so a text with an empty value does not match and
    // gives a null string.
    if (!m.hasMatch())
        return QString();
    // One pass over the English text, so that a value which itself holds "%2" stays as it is.
    QString result;
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = token().globalMatch(english);
    while (it.hasNext()) {
        const QRegularExpressionMatch t = it.next();
        result += QStringView(english).mid(done, t.capturedStart() - done);
        const QString name = captureName(t.captured());
        // A placeholder absent from the translation has no captured value and stays as written.
        result += names.contains(name) ? m.captured(name) : t.captured();
        done = t.capturedEnd();
    }
    result += QStringView(english).mid(done);
    return result;
}

void ReversePattern::sortLongestFirst(QList<ReversePattern> &patterns)
{
    std::stable_sort(patterns.begin(), patterns.end(), [](const ReversePattern &a, const ReversePattern &b) {
        // Compares pattern lengths, group syntax included; equal lengths keep their order.
        return a.re.pattern().size() > b.re.pattern().size();
    });
}

const QRegularExpression &ReversePattern::token()
{
    // Takes one digit only: "%10" reads as "%1" followed by "0".
    static const QRegularExpression re(QStringLiteral("%(n|[1-9])"));
    return re;
}

QStringList ReversePattern::placeholders(const QString &text)
{
    QStringList found;
    QRegularExpressionMatchIterator it = token().globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured());
    return found;
}
