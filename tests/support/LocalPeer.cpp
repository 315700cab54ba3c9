#include "support/LocalPeer.h"

#include <QFile>
#include <QTcpSocket>

#include <QtEndian>

#include <cstring>

#include <dirent.h>
#include <unistd.h>

namespace {

// An address as the kernel's socket table writes it: each 32-bit word of the network-order bytes
// printed as a native integer in upper-case hex, then ":" and the port in hex.
QByteArray tableAddress(const QHostAddress &address, quint16 port)
{
    QByteArray out;
    const auto word = [&out](const quint8 *bytes) {
        quint32 value;
        std::memcpy(&value, bytes, sizeof value);
        out += QByteArray::number(value, 16).toUpper().rightJustified(8, '0');
    };
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 networkOrder = qToBigEndian(address.toIPv4Address());
        word(reinterpret_cast<const quint8 *>(&networkOrder));
    } else {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        for (int i = 0; i < 16; i += 4)
            word(bytes.c + i);
    }
    return out + ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
}

// The inode of the socket bound to `local` and connected to `remote`; empty when none is listed.
QByteArray inodeOf(const QString &table, const QByteArray &local, const QByteArray &remote)
{
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ..."
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() > 9 && fields.at(1) == local && fields.at(2) == remote)
            return fields.at(9);
    }
    return {};
}

} // namespace

bool LocalPeer::isThisProcess(const QTcpSocket &accepted)
{
    return isThisProcess(accepted.peerAddress(), accepted.peerPort(), accepted.localAddress(), accepted.localPort());
}

bool LocalPeer::isThisProcess(const QHostAddress &peer, quint16 peerPort, const QHostAddress &server, quint16 serverPort)
{
    if (!peer.isLoopback())
        return false;
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    const bool ipv4 = peer.protocol() == QAbstractSocket::IPv4Protocol;
    QByteArray inode;
    if (ipv4 || mapped) {
        const quint32 serverV4 = server.toIPv4Address();
        inode = inodeOf(QStringLiteral("/proc/net/tcp"), tableAddress(QHostAddress(v4), peerPort),
                        tableAddress(QHostAddress(serverV4), serverPort));
    }
    if (inode.isEmpty() && !ipv4)
        inode = inodeOf(QStringLiteral("/proc/net/tcp6"), tableAddress(peer, peerPort), tableAddress(server, serverPort));
    if (inode.isEmpty() || inode == "0")
        return false;
    const QByteArray link = "socket:[" + inode + ']';
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return false;
    bool found = false;
    while (dirent *entry = ::readdir(fds)) {
        char target[64];
        const QByteArray path = QByteArrayLiteral("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        if (length == link.size() && QByteArray::fromRawData(target, int(length)) == link) {
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}
