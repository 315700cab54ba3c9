/*
 * Checks the typed name and address of a PC against the listed ones and supplies the form's texts
 * and choices, without changing the list or the settings. checkAdd and checkEdit normalise the
 * address, stop at the first problem and name the field it belongs to; without an error, url and
 * name are ready to use. Scan results pass through notTaken before findResult proposes the first
 * free server.
 */
#include "app/ConnectionForm.h"

#include "comfy/AddressCheck.h"
#include "comfy/Connections.h"

#include <QSet>

namespace {
// Addresses are compared in stored form; this PC's address comes from the settings as typed
// there, so it is brought into that form too.
bool sameAddress(const QString &normalised, const QString &listed)
{
    const QString other = Connections::normalizeUrl(listed);
    // When the listed address cannot be normalised, its raw text is compared instead of an empty
    // string.
    return normalised.compare(other.isEmpty() ? listed : other, Qt::CaseInsensitive) == 0;
}

bool sameName(const QString &a, const QString &b)
{
    // The callers trim the first name, so only the listed one is trimmed here. An empty name
    // matches nothing, which lets a blank field through to the default name.
    return !a.isEmpty() && a.compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}
} // namespace

ConnectionForm::Verdict ConnectionForm::checkAdd(const QString &typedName, const QString &typedAddress,
                                                 const QList<ComfyConnection> &listed)
{
    Verdict v;
    v.url = Connections::normalizeUrl(typedAddress);
    const QString name = typedName.trimmed();
    if (v.url.isEmpty()) {
        v.error = tr("That address does not look right. Use the form 192.168.1.20:8188");
        v.field = Field::Address;
        return v;
    }
    // List order decides which error is shown: if the first entry shares the name and the second
    // the address, the name is reported. Within one entry the address comes first.
    for (const ComfyConnection &c : listed) {
        if (sameAddress(v.url, c.url)) {
            v.error = tr("This port is already added: \"%1\" uses this address.").arg(c.name);
            v.field = Field::Address;
            return v;
        }
        if (sameName(name, c.name)) {
            v.error = tr("This name is already used. Choose another name.");
            v.field = Field::Name;
            return v;
        }
    }
    // The default needs no check of its own, since defaultName skips the names in use.
    v.name = name.isEmpty() ? defaultName(listed) : name;
    return v;
}

ConnectionForm::Verdict ConnectionForm::checkEdit(const QString &id, const QString &storedName,
                                                  const QString &typedName, const QString &typedAddress,
                                                  const QList<ComfyConnection> &listed)
{
    Verdict v;
    v.url = Connections::normalizeUrl(typedAddress);
    // A blank name keeps the stored one, which is still compared with the other entries below.
    v.name = typedName.trimmed().isEmpty() ? storedName : typedName.trimmed();
    if (v.url.isEmpty()) {
        v.error = tr("That address does not look right. Use the form 192.168.1.20:8188");
        v.field = Field::Address;
        return v;
    }
    for (const ComfyConnection &c : listed) {
        // Without this skip an unchanged entry would clash with itself and could not be saved.
        if (c.id == id)
            continue;
        if (sameAddress(v.url, c.url)) {
            v.error = tr("This port is already added: \"%1\" uses this address.").arg(c.name);
            v.field = Field::Address;
            return v;
        }
        if (sameName(v.name.trimmed(), c.name)) {
            v.error = tr("This name is already used. Choose another name.");
            v.field = Field::Name;
            return v;
        }
    }
    return v;
}

QString ConnectionForm::defaultName(const QList<ComfyConnection> &listed)
{
    // Names are trimmed and case-folded to match the comparison in sameName. With "pc 2" and "PC
    // 4" listed, the result is "PC 3". The list is finite, so the search ends.
    QSet<QString> used;
    for (const ComfyConnection &c : listed)
        used.insert(c.name.trimmed().toCaseFolded());
    for (qint64 n = 2;; ++n) {
        const QString name = tr("PC %1").arg(n);
        if (!used.contains(name.toCaseFolded()))
            return name;
    }
}

QString ConnectionForm::editableAddress(const QString &stored)
{
    QString text = stored;
    return text.remove(QStringLiteral("http://"));
}

QString ConnectionForm::rowAddress(const QString &url)
{
    const QString shown = AddressCheck::shownAddress(url);
    return AddressCheck::hasPairingCode(url) ? shown + tr("  (with pairing code)") : shown;
}

QList<ConnectionForm::Reaction> ConnectionForm::failReactions(bool thisPc)
{
    // The first text of each pair is the value, the second its translated label. "any" has to stay
    // first, because reactionIndex falls back to index 0.
    QList<Reaction> out{{QStringLiteral("any"), tr("Another PC takes the rest when it is free")}};
    if (!thisPc)
        out.append({QStringLiteral("main"), tr("Only This PC takes the rest when it is free")});
    out.append({QStringLiteral("stop"), tr("Nobody: the run stops and I decide")});
    return out;
}

int ConnectionForm::reactionIndex(const QList<Reaction> &reactions, const QString &value)
{
    for (int i = 0; i < reactions.size(); ++i) {
        if (reactions.at(i).value == value)
            return i;
    }
    // Reached for an unknown value, and for "main" when the list was made for this PC, which has
    // no such entry.
    return 0;
}

QList<ComfyFound> ConnectionForm::notTaken(const QList<ComfyFound> &found, const QStringList &addresses)
{
    QSet<quint16> taken;
    for (const QString &address : addresses) {
        // Port 0 stands for an address elsewhere and blocks no local server.
        if (const quint16 port = ComfyFinder::localPort(address))
            taken.insert(port);
    }
    QList<ComfyFound> out;
    for (const ComfyFound &f : found) {
        if (!taken.contains(f.port))
            out.append(f);
    }
    return out;
}

ConnectionForm::FindResult ConnectionForm::findResult(const QList<ComfyFound> &found,
                                                      const QList<ComfyConnection> &listed)
{
    QStringList addresses;
    for (const ComfyConnection &c : listed)
        addresses << c.url;
    const QList<ComfyFound> fresh = notTaken(found, addresses);

    FindResult r;
    // Nothing to offer: name and address are left unset, and the message tells an empty scan from
    // one whose servers are all listed.
    if (fresh.isEmpty()) {
        r.message = found.isEmpty()
                        ? tr("No ComfyUI found on this PC. Open ComfyUI first.")
                        : tr("Every ComfyUI on this PC is already in the list. Start the other one, then try again.");
        return r;
    }
    r.name = tr("ComfyUI port %1").arg(fresh.first().port);
    r.address = QStringLiteral("127.0.0.1:%1").arg(fresh.first().port);
    if (fresh.size() > 1) {
        QStringList others;
        // Starts at 1 because the first server is already proposed. With 8188, 8189 and 8190 free,
        // the form gets 8188 and the message names "8189, 8190".
        for (int i = 1; i < fresh.size(); ++i)
            others << QString::number(fresh.at(i).port);
        r.message = tr("More found on port %1. Click Add, then Find on this PC again for the next one.")
                        .arg(others.join(QStringLiteral(", ")));
    }
    return r;
}
