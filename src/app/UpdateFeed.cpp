/*
 * Turns the feed's JSON into a release that is fit to show, and orders version numbers. parse()
 * checks the version first and the page last, and fills the result only when both pass, so a
 * refused answer leaves the caller's object untouched. Versions are compared as lists of digit
 * strings, made by segments() and compared pair by pair in isNewer().
 */
#include "app/UpdateFeed.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// The leading run of numbers joined by "."; each as its digits without leading zeros, so that
// numbers of any length compare without overflow. Empty when the text does not begin with a digit.
QStringList segments(const QString &text)
{
    // "1.02.3-beta" gives 1, 2, 3: the rest after the last number is ignored. "v1.2" gives an
    // empty list, because it starts with a letter.
    const QString t = text.trimmed();
    QStringList out;
    int i = 0;
    // isDigit() also accepts the digits of other scripts; the limit of 128 keeps to 0 to 9.
    while (i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128) {
        int end = i;
        while (end < t.size() && t.at(end).unicode() < 128 && t.at(end).isDigit())
            ++end;
        QString digits = t.mid(i, end - i);
        // The last digit stays, so "000" becomes "0" and not an empty string.
        while (digits.size() > 1 && digits.at(0) == QLatin1Char('0'))
            digits.remove(0, 1);
        out << digits;
        // A dot counts only with a digit behind it: "1.2." ends after 2.
        if (end + 1 < t.size() && t.at(end) == QLatin1Char('.') && t.at(end + 1).unicode() < 128
            && t.at(end + 1).isDigit())
            i = end + 1;
        else
            break;
    }
    return out;
}

// Needs both numbers without leading zeros: then the longer one is larger, as 10 is against 9, and
// equal lengths compare digit by digit.
int compareNumber(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// Line breaks, tabs and other control characters become spaces: a note is one line of the list.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text;
}

// The first `units` UTF-16 units, never ending in half a surrogate pair.
QString cut(const QString &text, int units)
{
    if (text.size() <= units)
        return text;
    // With 160 units and a pair at indexes 159 and 160, the last unit kept would be the first
    // half, so the cut moves back to 159.
    int n = units;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

} // namespace

bool UpdateFeed::parse(const QByteArray &body, const QString &current, Release *release)
{
    if (body.size() > kMaxAnswerBytes)
        return false;
    // Only the first 65536 bytes are parsed. An object that does not close within them is broken
    // JSON and gives an empty object, whose missing version is refused below.
    const QJsonObject feed = QJsonDocument::fromJson(body.left(kParsedBytes)).object();

    const QString version = feed.value(QLatin1String("version")).toString();
    if (!isNewer(version, current))
        return false;

    QStringList notes;
    const QJsonArray list = feed.value(QLatin1String("notes")).toArray();
    for (const QJsonValue &entry : list) {
        // Counts the notes kept, so blank entries and entries that are not strings do not use up a
        // place.
        if (notes.size() >= kMaxNotes)
            break;
        const QString note = oneLine(entry.toString()).trimmed();
        if (!note.isEmpty())
            notes << cut(note, kNoteChars);
    }

    const QUrl page(feed.value(QLatin1String("url")).toString(), QUrl::TolerantMode);
    if (!page.isValid() || page.scheme() != QLatin1String("https") || page.host().isEmpty())
        return false;

    if (release) {
        release->version = cut(oneLine(version), kVersionChars);
        release->notes = notes;
        release->page = page;
    }
    return true;
}

bool UpdateFeed::isNewer(const QString &latest, const QString &current)
{
    const QStringList a = segments(latest);
    const QStringList b = segments(current);
    if (a.isEmpty() || b.isEmpty())
        return false;
    for (int i = 0; i < a.size() && i < b.size(); ++i) {
        // "1.10" is newer than "1.9": the first numbers are equal, and 10 beats 9. The first
        // difference decides, whatever follows it.
        const int order = compareNumber(a.at(i), b.at(i));
        if (order != 0)
            return order > 0;
    }
    // All shared numbers are equal, so the longer version wins: "1.0.1" is newer than "1.0".
    // Identical versions give false.
    return a.size() > b.size();
}

QString UpdateFeed::noticeText(const QString &version, const QStringList &notes)
{
    QString text = QCoreApplication::translate("MainWindow", "Version %1 is available.").arg(version);
    // join() puts the marker between notes only, so the first one gets its own here, after a blank
    // line.
    if (!notes.isEmpty())
        text += QLatin1String("\n\n- ") + notes.join(QLatin1String("\n- "));
    return text;
}

QString UpdateFeed::buttonText(const QString &version)
{
    return QCoreApplication::translate("MainWindow", "Update %1").arg(version);
}
