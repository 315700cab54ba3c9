#include "support/ReservedPort.h"

#include <QFile>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

ReservedPort::ReservedPort(quint16 port)
{
    // Bound without SO_REUSEADDR and never listening: a connect gets a refusal, and a listener
    // that asks for the port (Qt's set SO_REUSEADDR) is turned down. Bound to every address, so
    // that a server on 127.0.0.2 (another PC of a test) cannot be given the port either.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        m_port = port;
        return;
    }
    m_fd = fd;
    m_port = ntohs(address.sin_port);
}

ReservedPort::~ReservedPort()
{
    release();
}

QString ReservedPort::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void ReservedPort::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

quint16 ReservedPort::outsideSystemRange()
{
    // "32768\t60999" on a Debian system unless changed.
    int lowest = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int read = range.readAll().simplified().split(' ').value(0).toInt(&ok);
        if (ok)
            lowest = read;
    }
    // Clear of the well-known ports and of the ones ComfyUI and sharing use by default.
    constexpr int kFirst = 10000;
    if (lowest - kFirst < 1000)
        return 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(kFirst + QRandomGenerator::global()->bounded(lowest - kFirst));
        ReservedPort probe(port);
        if (probe.isHeld())
            return port;
    }
    return 0;
}
