/*
 * Opens the share port, passes each incoming connection to the proxy and keeps what the proxy
 * needs to decide: the pairing code, failed attempts per peer and the port of the local ComfyUI.
 * Starting makes sure a code exists and launches a scan, whose result arrives later in onFound.
 * The proxy reports failures and clients back here. Code and share port live in the application
 * settings, and listeners learn of changes through one signal without details.
 */
#include "comfy/ShareGuard.h"

#include "comfy/ShareProxy.h"
#include "common/Clock.h"
#include "model/AppSettings.h"

#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace {
// No I, O, 0 or 1: they are easy to mix up when the code is typed on the other PC.
constexpr char kCodeSigns[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
static_assert(sizeof(kCodeSigns) - 1 == 32, "one sign per five bits");

// Base and mask are in host byte order, as toIPv4Address returns them, so they compare directly.
struct Net
{
    quint32 base;
    quint32 mask;
};
constexpr Net kLanNets[] = {
    {0x0A000000u, 0xFF000000u}, // 10.0.0.0/8
    {0xAC100000u, 0xFFF00000u}, // 172.16.0.0/12
    {0xC0A80000u, 0xFFFF0000u}, // 192.168.0.0/16
    {0xA9FE0000u, 0xFFFF0000u}, // 169.254.0.0/16
    {0x64400000u, 0xFFC00000u}, // 100.64.0.0/10
};

ShareGuard *g_guard = nullptr;
} // namespace

ShareGuard::ShareGuard()
    : m_server(new QTcpServer(this))
    , m_finder(new ComfyFinder(this))
    , m_proxy(new ShareProxy(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &ShareGuard::onConnection);
    connect(m_finder, &ComfyFinder::finished, this, &ShareGuard::onFound);
}

ShareGuard::~ShareGuard()
{
    // The proxy goes first, so that sockets closing with the server no longer reach it.
    delete m_proxy;
    m_proxy = nullptr;
}

ShareGuard &ShareGuard::instance()
{
    // Lives until the process ends; ending the process ends sharing.
    if (!g_guard)
        g_guard = new ShareGuard;
    return *g_guard;
}

void ShareGuard::resetForTests()
{
    delete g_guard;
    g_guard = nullptr;
}

bool ShareGuard::start()
{
    // A second start changes nothing and does not scan again.
    if (m_server->isListening())
        return true;
    m_error.clear();
    const quint16 port = quint16(AppSettings::instance().sharePort());
    if (!m_server->listen(m_listenAddress, port)) {
        if (m_server->serverError() == QAbstractSocket::AddressInUseError)
            m_error = tr("The port %1 is already used by another program.").arg(port);
        else
            m_error = tr("Sharing could not listen on port %1: %2").arg(port).arg(m_server->errorString());
        Q_EMIT changed();
        return false;
    }
    // Called for its side effect: it creates and stores a code when the settings have none.
    code();
    m_finder->scan();
    Q_EMIT changed();
    return true;
}

void ShareGuard::stop()
{
    m_server->close();
    // Aborting can run signal handlers, so the loop walks a copy. The guarded pointers turn null
    // if a socket is deleted meanwhile.
    const QList<QPointer<QTcpSocket>> sockets = m_sockets;
    m_sockets.clear();
    for (const QPointer<QTcpSocket> &socket : sockets) {
        if (socket)
            socket->abort();
    }
    // Stopping also lifts every block. The client count is not reset here; clientClosed lowers it.
    m_failures.clear();
    Q_EMIT changed();
}

QString ShareGuard::code()
{
    const QString stored = AppSettings::instance().shareCode();
    return stored.isEmpty() ? newCode() : stored;
}

QString ShareGuard::newCode()
{
    // Stored before the signal, so a listener that calls code() gets the new one.
    const QString made = makeCode();
    AppSettings::instance().setShareCode(made);
    Q_EMIT changed();
    return made;
}

QString ShareGuard::makeCode()
{
    QString made;
    for (int i = 0; i < 8; ++i) {
        if (i == 4)
            made += QLatin1Char('-');
        // The top five bits of a 32-bit number give an index from 0 to 31, each equally likely: 0
        // is A, 31 is 9.
        made += QLatin1Char(kCodeSigns[QRandomGenerator::system()->generate() >> 27]);
    }
    return made;
}

void ShareGuard::findComfy()
{
    m_finder->scan();
}

QString ShareGuard::comfyStatus() const
{
    if (!m_scanned)
        return tr("Looking for ComfyUI on this PC...");
    if (m_comfyPort != 0)
        return tr("ComfyUI found on port %1.").arg(m_comfyPort);
    return tr("ComfyUI was not found on this PC. Open ComfyUI here; it is found by itself.");
}

QStringList ShareGuard::connectionStrings()
{
    QStringList list;
    // The configured port, which can differ from listeningPort() if the setting changed after the
    // start.
    const int port = quint16(AppSettings::instance().sharePort());
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback() && privateOrLinkLocal(ip))
                list.append(ip.toString() + QStringLiteral(":%1/k/%2").arg(port).arg(code()));
        }
    }
    return list;
}

bool ShareGuard::privateOrLinkLocal(const QHostAddress &address)
{
    // Plain masks: Qt 6.4's subnet test fails IPv4-mapped IPv6 addresses.
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (!ok || address.isNull())
        return false;
    for (const Net &net : kLanNets) {
        // For the 172 network the mask keeps the upper half of the second byte: 31 becomes 16 and
        // matches, 32 stays 32 and does not.
        if ((v4 & net.mask) == net.base)
            return true;
    }
    return false;
}

// Drops expired failures before counting, so asking also tidies the map. A failure exactly 300000
// ms old still counts.
bool ShareGuard::blocked(const QString &peer)
{
    auto it = m_failures.find(peer);
    if (it == m_failures.end())
        return false;
    const qint64 now = Clock::nowMsecsSinceEpoch();
    while (!it->isEmpty() && now - it->first() > kFailureWindowMs)
        it->removeFirst();
    // Taken before the erase below, which makes the iterator invalid.
    const bool isBlocked = it->size() >= kBlockAfterFailures;
    if (it->isEmpty())
        m_failures.erase(it);
    return isBlocked;
}

// Signals at the eighth failure within the window and at each further one, since every new failure
// moves the end of the block.
void ShareGuard::failed(const QString &peer)
{
    m_failures[peer].append(Clock::nowMsecsSinceEpoch());
    if (blocked(peer))
        Q_EMIT changed();
}

QStringList ShareGuard::blockedPeers()
{
    QStringList lines;
    // A copy of the keys, because blocked() can erase entries during the loop.
    const QStringList peers = m_failures.keys();
    for (const QString &peer : peers) {
        if (!blocked(peer))
            continue;
        // The block lifts when the eighth newest failure leaves the window.
        const QList<qint64> &times = m_failures[peer];
        // With ten failures this reads index 2, the third oldest; once it expires, seven remain
        // and the block ends.
        const qint64 left = times.at(times.size() - kBlockAfterFailures) + kFailureWindowMs - Clock::nowMsecsSinceEpoch();
        // Rounds up, with 1 as the least: 60001 ms shows 2 minutes, 120000 ms also 2.
        const qint64 minutes = left <= 60000 ? 1 : (left + 59999) / 60000;
        lines.append(tr("%1 (%2 min)").arg(peer).arg(minutes));
    }
    return lines;
}

bool ShareGuard::isListening() const
{
    return m_server->isListening();
}

quint16 ShareGuard::listeningPort() const
{
    return m_server->isListening() ? m_server->serverPort() : 0;
}

quint16 ShareGuard::upstreamPort() const
{
    if (m_comfyPort != 0)
        return m_comfyPort;
    const QString typed = AppSettings::instance().comfyUrl().trimmed();
    // Without a scheme, QUrl could take a host name before the colon for one and miss the port.
    const QUrl url(typed.contains(QLatin1String("://")) ? typed : QLatin1String("http://") + typed);
    return quint16(url.port(8188));
}

void ShareGuard::onConnection()
{
    // One signal can stand for several waiting connections, so the loop empties the queue.
    while (m_server->hasPendingConnections())
        m_proxy->handle(m_server->nextPendingConnection());
}

void ShareGuard::onFound(const QList<ComfyFound> &found)
{
    m_scanned = true;
    // A found server on the configured port wins over the first one found. An empty result sets
    // the port to 0, which sends upstreamPort() back to the configured address.
    const quint16 preferred = ComfyFinder::localPort(AppSettings::instance().comfyUrl());
    quint16 port = 0;
    for (const ComfyFound &server : found) {
        if (preferred != 0 && server.port == preferred)
            port = preferred;
    }
    if (port == 0 && !found.isEmpty())
        port = found.first().port;
    if (port == m_comfyPort)
        return;
    m_comfyPort = port;
    Q_EMIT changed();
}

void ShareGuard::clientOpened(QTcpSocket *socket)
{
    // Closed sockets are swept out here, when the next client arrives, so the list does not grow
    // with every past connection.
    m_sockets.removeIf([](const QPointer<QTcpSocket> &gone) { return gone.isNull(); });
    m_sockets.append(QPointer<QTcpSocket>(socket));
    ++m_clients;
    Q_EMIT changed();
}

void ShareGuard::clientClosed()
{
    m_clients = qMax(0, m_clients - 1);
    Q_EMIT changed();
}
