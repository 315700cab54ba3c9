/*
 * Finds out whether a connection seen from its accepting end was opened by this process, by
 * walking the process's own descriptors in /proc/self/fd. The socket overload only unpacks both
 * ends for the address overload, which stops at the first descriptor that mirrors them. Nothing is
 * kept between calls, so the answer holds for the sockets open at that moment.
 */
#include "support/LocalPeer.h"

#include <QByteArray>
#include <QTcpSocket>

#include <cstdlib>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Other families, such as Unix sockets, leave the port untouched and give a null address, which
// equals no loopback peer.
QHostAddress addressOf(const sockaddr_storage &where, quint16 *port)
{
    QHostAddress address;
    if (where.ss_family == AF_INET) {
        const auto *in4 = reinterpret_cast<const sockaddr_in *>(&where);
        address.setAddress(reinterpret_cast<const sockaddr *>(in4));
        *port = ntohs(in4->sin_port);
    } else if (where.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&where);
        address.setAddress(reinterpret_cast<const sockaddr *>(in6));
        *port = ntohs(in6->sin6_port);
    }
    return address;
}

bool same(const QHostAddress &a, const QHostAddress &b)
{
    // A dual-stack server may see an IPv4 client in IPv4-mapped IPv6 form; tolerant conversion
    // makes both forms equal.
    return a.isEqual(b, QHostAddress::TolerantConversion);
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
    // The client end of the connection is ours when one of our own sockets is bound to the peer's
    // address and connected to the server's.
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return false;
    bool found = false;
    while (!found) {
        const dirent *entry = ::readdir(fds);
        if (!entry)
            break;
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds))
            continue;
        sockaddr_storage local{};
        sockaddr_storage remote{};
        socklen_t localLength = sizeof local;
        socklen_t remoteLength = sizeof remote;
        // Files and pipes fail the first call, listening sockets the second, so only connected
        // sockets are compared.
        if (::getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &localLength) != 0
            || ::getpeername(int(fd), reinterpret_cast<sockaddr *>(&remote), &remoteLength) != 0)
            continue;
        quint16 localPort = 0;
        quint16 remotePort = 0;
        const QHostAddress localAddress = addressOf(local, &localPort);
        const QHostAddress remoteAddress = addressOf(remote, &remotePort);
        // The ends are swapped: with a client on port 50000 and a server on 8188, the match has
        // local 50000 and remote 8188. The accepted socket itself has them reversed.
        found = localPort == peerPort && remotePort == serverPort && same(localAddress, peer)
                && same(remoteAddress, server);
    }
    ::closedir(fds);
    return found;
}
