/*
 * Keeps the list of ComfyUI servers in the application's settings and brings typed addresses into
 * one uniform form. The added servers are stored together as a JSON array; the entry for this PC
 * is not part of it and is built anew from its own settings on each query. Queries go through
 * extras(), which skips unusable entries, and setEnabled() reads that list, changes it and hands
 * it to setExtras(), which also raises the stored highest id number. The lease and waiting-line
 * calls hold no state here and pass straight on to the ConnectionLeases instance.
 */
#include "comfy/Connections.h"

#include "model/AppSettings.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {
const QString kExtraKey = QStringLiteral("connections/extra");
const QString kMainOnFailKey = QStringLiteral("connections/mainOnFail");
// The highest number ever handed out as "c<number>", so that a removed PC's id stays retired.
const QString kHighestIdKey = QStringLiteral("connections/highestId");
constexpr int kDefaultPort = 8188;
// Far below overflow, far above any list a person keeps.
constexpr qint64 kMaxIdNumber = 999999999999LL;

// The application's one settings store, which keeps its file owner-only.
AppSettings &store()
{
    return AppSettings::instance();
}

// The number of an id "c<number>", or 0 when the id has another form.
qint64 idNumber(const QString &id)
{
    // At most 12 digits match, so the number stays within kMaxIdNumber and cannot overflow. "c12"
    // gives 12; "main" gives 0 and so does not raise a maximum.
    static const QRegularExpression form(QStringLiteral("^c([0-9]{1,12})$"));
    const QRegularExpressionMatch m = form.match(id);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

qint64 highestIn(const QList<ComfyConnection> &list)
{
    qint64 highest = 0;
    for (const ComfyConnection &c : list)
        highest = std::max(highest, idNumber(c.id));
    return highest;
}

qint64 storedHighest()
{
    bool ok = false;
    const qint64 n = store().value(kHighestIdKey).toLongLong(&ok);
    // A missing, unreadable or out-of-range value counts as 0, which leaves nextId() to rely on
    // the ids found in the list.
    return ok && n > 0 && n <= kMaxIdNumber ? n : 0;
}

void storeHighest(qint64 n)
{
    store().setValue(kHighestIdKey, n);
}

ComfyConnection readConnection(const QJsonObject &o)
{
    ComfyConnection c;
    c.id = o.value(QLatin1String("id")).toString();
    c.name = o.value(QLatin1String("name")).toString();
    c.url = o.value(QLatin1String("url")).toString();
    // An entry without "onFail" keeps the value a new ComfyConnection starts with instead of
    // getting an empty string.
    if (o.contains(QLatin1String("onFail")))
        c.onFail = o.value(QLatin1String("onFail")).toString();
    const QJsonValue enabled = o.value(QLatin1String("enabled"));
    // A missing or non-boolean flag reads as enabled, so an entry stored without one stays in use.
    c.enabled = enabled.isBool() ? enabled.toBool() : true;
    return c;
}

ComfyConnection mainConnection()
{
    ComfyConnection c;
    c.id = Connections::kMainId;
    c.name = QCoreApplication::translate("Connections", "This PC");
    c.url = AppSettings::instance().comfyUrl();
    // "any" applies until setMainOnFail() has stored a value.
    c.onFail = store().value(kMainOnFailKey, QStringLiteral("any")).toString();
    c.enabled = true;
    return c;
}
} // namespace

QString Connections::normalizeUrl(const QString &typed)
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    // Without a scheme in front, "mypc:8188" could be parsed as a scheme "mypc" followed by a
    // path.
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.host(QUrl::FullyDecoded).isEmpty())
        return {};
    // Only what the run engine can talk to; "ftp://" or "file://" would fail later, far from
    // where the user typed it.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    url.setScheme(scheme);
    // port() is -1 when no port was typed, so plain "mypc" gets 8188. The same default is used for
    // https.
    if (url.port() < 0)
        url.setPort(kDefaultPort);

    // The whole path is dropped from the output here, and just a recognised share code is put back
    // below. Typed user info, query and fragment do not reach the result.
    QString out = url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                               | QUrl::RemoveFragment);
    static const QRegularExpression code(QStringLiteral("^/k/([A-Za-z0-9-]{4,24})/?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // `url` itself still has its path, so the code can be read from it. "/k/ab12/" comes back as
    // "/k/AB12", one spelling per code; another path is left out without rejecting the address.
    const QRegularExpressionMatch m = code.match(url.path(QUrl::FullyDecoded));
    if (m.hasMatch())
        out += QLatin1String("/k/") + m.captured(1).toUpper();
    return out;
}

QList<ComfyConnection> Connections::extras()
{
    QList<ComfyConnection> out;
    const QJsonDocument doc = QJsonDocument::fromJson(store().value(kExtraKey).toByteArray());
    // Missing or malformed JSON gives a document that is no array, which reads as an empty list.
    if (!doc.isArray())
        return out;
    const QJsonArray array = doc.array();
    for (const QJsonValue &v : array) {
        const ComfyConnection c = readConnection(v.toObject());
        // An array element that is no object turns into an entry with an empty id and is skipped
        // here. The main id is refused as well, so that it names a single entry in allWithOff().
        if (c.id.isEmpty() || c.url.isEmpty() || c.id == kMainId)
            continue;
        out.append(c);
    }
    return out;
}

void Connections::setExtras(const QList<ComfyConnection> &list)
{
    // Ids of the list being replaced count as issued too: a list written before the highest
    // number was kept must not give a removed PC's id away again.
    const qint64 highest = std::max({storedHighest(), highestIn(extras()), highestIn(list)});

    QJsonArray array;
    for (const ComfyConnection &c : list) {
        QJsonObject o;
        o.insert(QLatin1String("id"), c.id);
        o.insert(QLatin1String("name"), c.name);
        o.insert(QLatin1String("url"), c.url);
        o.insert(QLatin1String("onFail"), c.onFail);
        o.insert(QLatin1String("enabled"), c.enabled);
        array.append(o);
    }
    // The ids of the old list must have been collected before this write, because it replaces
    // them.
    store().setValue(kExtraKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
    if (highest > storedHighest())
        store().setValue(kHighestIdKey, highest);
}

QString Connections::nextId()
{
    const QList<ComfyConnection> list = extras();
    // With c2 and c5 in the list and a stored highest of 7, n starts at 8, so c6 and c7 are not
    // reused.
    qint64 n = std::max(storedHighest(), highestIn(list)) + 1;
    const auto used = [&list](const QString &id) {
        return std::any_of(list.cbegin(), list.cend(), [&id](const ComfyConnection &c) { return c.id == id; });
    };
    // idNumber() reads an id with more than 12 digits as 0, so the maximum can miss it; the loop
    // steps past such an id when it equals the candidate.
    while (used(QLatin1Char('c') + QString::number(n)))
        ++n;
    // Recorded as soon as it is handed out, so two PCs added before the list is written again
    // still get different ids.
    storeHighest(n);
    return QLatin1Char('c') + QString::number(n);
}

void Connections::setEnabled(const QString &id, bool on)
{
    QList<ComfyConnection> list = extras();
    for (ComfyConnection &c : list) {
        if (c.id == id)
            c.enabled = on;
    }
    // An id that matches no added PC, kMainId included, leaves the entries as they were. Stored
    // entries that extras() skipped are not in this list, so this write drops them from the
    // settings.
    setExtras(list);
}

void Connections::setMainOnFail(const QString &onFail)
{
    store().setValue(kMainOnFailKey, onFail);
}

QList<ComfyConnection> Connections::allWithOff()
{
    QList<ComfyConnection> out{mainConnection()};
    out.append(extras());
    return out;
}

QList<ComfyConnection> Connections::all()
{
    QList<ComfyConnection> out = allWithOff();
    // The first element comes from mainConnection(), so begin() + 1 is valid even without added
    // PCs and this PC stays in the list at the front.
    out.erase(std::remove_if(out.begin() + 1, out.end(), [](const ComfyConnection &c) { return !c.enabled; }),
              out.end());
    return out;
}

void Connections::acquire(const QStringList &connectionIds, const QString &owner)
{
    // Ids and owner are passed on as given, without a look at the stored list, so a removed or
    // switched-off PC's id is handled here like a listed one.
    ConnectionLeases::instance().acquire(connectionIds, owner);
}

void Connections::release(const QString &owner)
{
    ConnectionLeases::instance().release(owner);
}

void Connections::releaseConnection(const QString &connectionId)
{
    ConnectionLeases::instance().releaseConnection(connectionId);
}

QStringList Connections::busy(const QStringList &connectionIds, const QString &asking)
{
    return ConnectionLeases::instance().busy(connectionIds, asking);
}

void Connections::enqueue(const QString &profile, const QStringList &wanted)
{
    ConnectionLeases::instance().enqueue(profile, wanted);
}

void Connections::dequeue(const QString &profile)
{
    ConnectionLeases::instance().dequeue(profile);
}

bool Connections::isNextInLine(const QString &profile)
{
    return ConnectionLeases::instance().isNextInLine(profile);
}

bool Connections::wantedByWaiting(const QString &connectionId)
{
    return ConnectionLeases::instance().wantedByWaiting(connectionId);
}

QHash<QString, QString> Connections::owners()
{
    return ConnectionLeases::instance().owners();
}

QList<ConnectionLeases::Entry> Connections::waiting()
{
    return ConnectionLeases::instance().waiting();
}
