/*
 * Lists the TCP ports on which this machine can be reached through its own loopback address, taken
 * from the kernel's IPv4 and IPv6 socket tables. Each row must pass a state, an address and a port
 * check; a set merges the duplicates of both tables, and the result is sorted ascending.
 */
#include "platform/ListeningPorts.h"

#include "platform/linux/RootedFile.h"

#include <QByteArrayList>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace {
// Reading stops here, so rows beyond this size are not seen.
constexpr qint64 kMaxTableBytes = 8 * 1024 * 1024;
const QByteArray kListenState = QByteArrayLiteral("0A");

// The kernel prints each 32-bit word of the address as the number it holds in host order,
// so storing the parsed number back natively gives the bytes in network order.
bool addressBytes(const QByteArray &hex, QByteArray *bytes)
{
    // Each word takes eight hex digits: an IPv4 address has 8 of them, an IPv6 address 32.
    if (hex.isEmpty() || hex.size() % 8 != 0)
        return false;
    bytes->clear();
    for (qsizetype i = 0; i < hex.size(); i += 8) {
        bool ok = false;
        const quint32 word = hex.mid(i, 8).toUInt(&ok, 16);
        if (!ok)
            return false;
        char raw[4];
        // On a little-endian machine "0100007F" parses to 0x0100007F and is stored as 7F 00 00 01,
        // which is 127.0.0.1.
        std::memcpy(raw, &word, sizeof raw);
        bytes->append(raw, sizeof raw);
    }
    return true;
}

bool localHost(const QByteArray &bytes)
{
    static const QByteArray v4Any(4, '\0');
    static const QByteArray v4Loopback("\x7f\x00\x00\x01", 4);
    static const QByteArray v6Any(16, '\0');
    static const QByteArray v6Loopback = QByteArray(15, '\0') + '\x01';
    return bytes == v4Any || bytes == v4Loopback || bytes == v6Any || bytes == v6Loopback;
}

void collect(const QByteArray &table, QSet<quint16> *found)
{
    const QByteArrayList lines = table.split('\n');
    for (const QByteArray &line : lines) {
        // "sl: local rem st ..." with addresses as HEX:PORT; the header line fails the checks.
        const QByteArrayList columns = line.simplified().split(' ');
        if (columns.size() < 4 || columns.at(3) != kListenState)
            continue;
        const QByteArray &local = columns.at(1);
        const qsizetype colon = local.indexOf(':');
        if (colon < 0)
            continue;
        QByteArray bytes;
        if (!addressBytes(local.left(colon), &bytes) || !localHost(bytes))
            continue;
        bool ok = false;
        const uint port = local.mid(colon + 1).toUInt(&ok, 16);
        // "1F90" is 8080 and is kept; "0050" is 80 and is left out, as are all ports below 1024.
        if (ok && port >= 1024 && port <= 65535)
            found->insert(quint16(port));
    }
}
} // namespace

ListeningPorts::ListeningPorts(const QString &root)
    : m_root(root)
{
}

QList<quint16> ListeningPorts::ports(bool *available) const
{
    QSet<quint16> found;
    bool any = false;
    for (const char *table : {"proc/net/tcp", "proc/net/tcp6"}) {
        QByteArray text;
        if (RootedFile::read(m_root, QString::fromLatin1(table), &text, kMaxTableBytes)) {
            // One readable table is enough. With neither, the list is empty and this flag tells
            // that apart from nothing listening.
            any = true;
            collect(text, &found);
        }
    }
    if (available)
        *available = any;
    QList<quint16> sorted(found.begin(), found.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}
