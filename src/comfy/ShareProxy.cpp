#include "comfy/ShareProxy.h"

#include "comfy/ProxyRequestHead.h"
#include "comfy/ShareGuard.h"
#include "comfy/SpliceRelay.h"
#include "common/Timing.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

struct ShareProxy::Link
{
    QString peer;
    QByteArray prefix;
    quint16 port = 0;
    QByteArray head;
    QByteArray pending;        // body bytes waiting for the upstream connection
    QByteArray upstreamHead;   // the rewritten head, sent once connected
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream; // child of the client socket
    bool headerDone = false;
    bool upstreamConnected = false;
    bool upstreamClosed = false;
    bool answered = false; // the proxy refused with an answer of its own
    bool open = true;
    qint64 bodyLeft = 0;
    qint64 answerCopied = 0;         // answer bytes that went through this process
    QPointer<SpliceRelay> bodyRelay; // while set, the body goes socket to socket
    QPointer<SpliceRelay> answerRelay;
    bool spliceOff = false; // these sockets cannot be spliced: copying only
    quint64 order = 0; // accepted as the order-th connection
};

namespace {
// A transfer that fills a read buffer is worth a pipe; the small requests and answers that
// make up most of the traffic are copied as they come.
constexpr qint64 kSpliceFrom = ShareProxy::kReadChunk;
} // namespace

ShareProxy::ShareProxy(ShareGuard *guard)
    : QObject(guard)
    , m_guard(guard)
    , m_scratch(2 * kReadChunk, Qt::Uninitialized)
{
}

ShareProxy::~ShareProxy() = default;

qint64 ShareProxy::take(QTcpSocket *from, qint64 limit)
{
    // A socket whose read buffer filled up listens for data again only once a read asks for
    // more than it holds; the scratch space is larger than any read buffer, so this one does.
    return from->read(m_scratch.data(), std::min<qint64>(limit, m_scratch.size()));
}

void ShareProxy::reply(QTcpSocket *socket, int status, const QByteArray &text)
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + text
                  + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->flush();
    socket->disconnectFromHost();
}

int ShareProxy::unacceptedFrom(const QString &peer) const
{
    int count = 0;
    for (const LinkPtr &link : m_links) {
        if (link->open && !link->headerDone && link->peer == peer)
            ++count;
    }
    return count;
}

void ShareProxy::dropOldestUnaccepted()
{
    LinkPtr oldest;
    for (const LinkPtr &link : std::as_const(m_links)) {
        if (link->open && !link->headerDone && link->client && (!oldest || link->order < oldest->order))
            oldest = link;
    }
    if (!oldest)
        return;
    QTcpSocket *client = oldest->client;
    client->abort();
    onClientGone(client); // in case the abort reported nothing
}

int ShareProxy::unacceptedConnections() const
{
    int count = 0;
    for (const LinkPtr &link : m_links) {
        if (link->open && !link->headerDone)
            ++count;
    }
    return count;
}

qint64 ShareProxy::held(const Link &link)
{
    qint64 total = link.head.size() + link.pending.size() + link.upstreamHead.size();
    if (link.client)
        total += link.client->bytesToWrite() + link.client->bytesAvailable();
    if (link.upstream)
        total += link.upstream->bytesToWrite() + link.upstream->bytesAvailable();
    if (link.bodyRelay)
        total += link.bodyRelay->held();
    if (link.answerRelay)
        total += link.answerRelay->held();
    return total;
}

qint64 ShareProxy::bufferedBytes() const
{
    qint64 total = 0;
    for (const LinkPtr &link : m_links)
        total += held(*link);
    return total;
}

void ShareProxy::note(const Link &link)
{
    m_peakBuffered = std::max(m_peakBuffered, held(link));
}

void ShareProxy::handle(QTcpSocket *client)
{
    if (!client)
        return;
    const QHostAddress address = m_peerSeam ? m_peerSeam(*client) : client->peerAddress();
    // An IPv4-mapped IPv6 peer is judged, and keyed, as the IPv4 address it is.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    const QHostAddress checked = isV4 ? QHostAddress(v4) : address;
    const QString peer = checked.toString();
    const bool admitted = (checked.isLoopback() || ShareGuard::privateOrLinkLocal(checked)) && !m_guard->blocked(peer)
                          && unacceptedFrom(peer) < kMaxUnacceptedPerPeer;
    if (!admitted) {
        client->abort();
        client->deleteLater();
        return;
    }
    // Peers that hold heads open cannot keep the others out: the newcomer takes the place of the
    // connection that has waited longest for its head.
    if (unacceptedConnections() >= kMaxUnacceptedTotal)
        dropOldestUnaccepted();

    auto link = std::make_shared<Link>();
    link->order = ++m_accepted;
    link->peer = peer;
    link->prefix = QByteArrayLiteral("/k/") + m_guard->code().toLatin1();
    link->port = m_guard->upstreamPort();
    link->client = client;
    m_links.insert(client, link);
    m_guard->clientOpened(client);

    // A small read buffer lets TCP itself hold back a sender while the other side is slow.
    client->setReadBufferSize(kReadChunk);
    // A head that is not complete in time counts as a failed try: a peer that keeps doing it is
    // blocked like one that guesses codes.
    QTimer::singleShot(Timing::ms(kHeadTimeoutMs), client, [self = QPointer<ShareProxy>(this), client, link]() {
        if (link->headerDone)
            return;
        if (self && link->open && !link->answered)
            self->m_guard->failed(link->peer);
        client->abort();
    });
    connect(client, &QTcpSocket::disconnected, this, [this, client]() { onClientGone(client); });
    connect(client, &QTcpSocket::readyRead, this, [this, client]() { onClientData(client); });
    connect(client, &QTcpSocket::bytesWritten, this, [this, client]() { forwardAnswer(client); });
    connect(client, &QObject::destroyed, this, [this, client]() { m_links.remove(client); });
    if (client->bytesAvailable() > 0)
        onClientData(client);
}

void ShareProxy::onClientData(QTcpSocket *client)
{
    const LinkPtr link = m_links.value(client);
    if (!link || !link->open)
        return;
    if (link->answered) {
        client->readAll(); // nothing more is read from a refused request
        return;
    }
    if (!link->headerDone) {
        readHead(client, link);
        return;
    }
    forwardBody(client);
}

void ShareProxy::readHead(QTcpSocket *client, const LinkPtr &link)
{
    link->head += client->readAll();
    const qsizetype end = ProxyRequestHead::headEnd(link->head);
    if (end < 0) {
        if (link->head.size() > ProxyRequestHead::kMaxHeadBytes) {
            m_guard->failed(link->peer);
            client->abort();
        } else {
            note(*link);
        }
        return;
    }
    // Blocked since the connection was accepted: this peer gets nothing more.
    if (m_guard->blocked(link->peer)) {
        client->abort();
        return;
    }
    if (end > ProxyRequestHead::kMaxHeadBytes) {
        refuse(client, link, 400, "Bad Request");
        return;
    }
    const ProxyRequestHead::Result result = ProxyRequestHead::judge(link->head.left(end - 4), link->prefix);
    switch (result.verdict) {
    case ProxyRequestHead::Verdict::Forward:
        break;
    case ProxyRequestHead::Verdict::Forbidden:
        if (result.countsAsGuess)
            m_guard->failed(link->peer);
        refuse(client, link, 403, "Forbidden");
        return;
    case ProxyRequestHead::Verdict::NotAvailable:
        refuse(client, link, 403, "Not available through sharing");
        return;
    case ProxyRequestHead::Verdict::BadRequest:
        refuse(client, link, 400, "Bad Request");
        return;
    }
    link->headerDone = true;
    QByteArray body = link->head.mid(end);
    link->head.clear();
    if (body.size() > result.bodyLength)
        body.truncate(qsizetype(result.bodyLength));
    link->bodyLeft = result.bodyLength - body.size();
    link->pending = body;
    link->upstreamHead = result.head;
    openUpstream(client, link);
    forwardBody(client);
}

void ShareProxy::refuse(QTcpSocket *client, const LinkPtr &link, int status, const QByteArray &text)
{
    link->answered = true;
    link->head.clear();
    reply(client, status, text);
}

void ShareProxy::openUpstream(QTcpSocket *client, const LinkPtr &link)
{
    auto *upstream = new QTcpSocket(client);
    link->upstream = upstream;
    upstream->setReadBufferSize(kReadChunk);
    connect(upstream, &QTcpSocket::connected, this, [this, client, link, upstream]() {
        link->upstreamConnected = true;
        upstream->write(link->upstreamHead + link->pending);
        link->upstreamHead.clear();
        link->pending.clear();
        forwardBody(client);
    });
    connect(upstream, &QTcpSocket::readyRead, this, [this, client]() { forwardAnswer(client); });
    connect(upstream, &QTcpSocket::bytesWritten, this, [this, client]() { forwardBody(client); });
    connect(upstream, &QTcpSocket::disconnected, this, [this, client]() { onUpstreamClosed(client); });
    connect(upstream, &QAbstractSocket::errorOccurred, this, [this, client, link]() {
        // After the connection opened, the close handling finishes the exchange.
        if (link->upstreamConnected || !link->open || link->answered)
            return;
        refuse(client, link, 502, "ComfyUI is not running on this PC");
        m_guard->findComfy();
    });
    upstream->connectToHost(QHostAddress(QHostAddress::LocalHost), link->port);
}

bool ShareProxy::splice(const LinkPtr &link, QTcpSocket *from, QTcpSocket *to, qint64 limit)
{
    if (!m_splicing || link->spliceOff)
        return false;
    const bool body = from == link->client;
    auto *relay = new SpliceRelay(from, to, kBufferBound, kReadChunk, link->client);
    const qint64 have = from->bytesAvailable();
    if (!relay->start(limit, m_scratch.data(), m_scratch.size())) {
        delete relay;
        link->spliceOff = true;
        return false;
    }
    ++m_spliced;
    if (body) {
        link->bodyRelay = relay;
    } else {
        link->answerRelay = relay;
        link->answerCopied += have;
    }
    connect(relay, &SpliceRelay::progressed, this, [this, link]() { note(*link); });
    connect(relay, &SpliceRelay::finished, this, [link, relay, body]() {
        if (body) {
            link->bodyLeft = relay->left();
            link->bodyRelay = nullptr;
        } else {
            link->answerRelay = nullptr;
        }
        if (relay->end() == SpliceRelay::End::Unsupported)
            link->spliceOff = true;
        relay->deleteLater();
    });
    relay->pump();
    note(*link);
    return true;
}

void ShareProxy::forwardBody(QTcpSocket *client)
{
    const LinkPtr link = m_links.value(client);
    if (!link || !link->open || !link->headerDone || link->answered)
        return;
    if (link->bodyRelay) {
        link->bodyRelay->pump();
        note(*link);
        return;
    }
    while (client->bytesAvailable() > 0) {
        if (link->bodyLeft <= 0) {
            client->readAll(); // beyond the announced body: dropped
            break;
        }
        const qint64 queued = link->upstreamConnected ? link->upstream->bytesToWrite() : link->pending.size();
        const qint64 room = kBufferBound - queued;
        if (room <= 0)
            break; // resumes on the upstream's bytesWritten
        // The rest of a long body goes socket to socket, never past its announced length.
        const qint64 available = client->bytesAvailable();
        if (link->upstreamConnected && available <= room && link->bodyLeft - available >= kSpliceFrom
            && splice(link, client, link->upstream, link->bodyLeft))
            return;
        const qint64 got = take(client, std::min(link->bodyLeft, room));
        if (got <= 0)
            break;
        link->bodyLeft -= got;
        if (link->upstreamConnected)
            link->upstream->write(m_scratch.constData(), got);
        else
            link->pending.append(m_scratch.constData(), qsizetype(got));
    }
    note(*link);
}

void ShareProxy::forwardAnswer(QTcpSocket *client)
{
    const LinkPtr link = m_links.value(client);
    if (!link || !link->open || !link->upstream || link->upstreamClosed)
        return;
    if (link->answerRelay) {
        link->answerRelay->pump();
        note(*link);
        return;
    }
    QTcpSocket *upstream = link->upstream;
    while (upstream->bytesAvailable() > 0) {
        const qint64 room = kBufferBound - client->bytesToWrite();
        if (room <= 0)
            break; // resumes on the client's bytesWritten
        // A long answer goes socket to socket once the body is through; it is not read here.
        const qint64 available = upstream->bytesAvailable();
        if (!link->bodyRelay && link->bodyLeft <= 0 && available <= room
            && link->answerCopied + available >= kSpliceFrom && splice(link, upstream, client, -1))
            return;
        const qint64 got = take(upstream, room);
        if (got <= 0)
            break;
        link->answerCopied += got;
        client->write(m_scratch.constData(), got);
    }
    note(*link);
}

void ShareProxy::onUpstreamClosed(QTcpSocket *client)
{
    const LinkPtr link = m_links.value(client);
    if (!link || !link->open || !link->upstream)
        return;
    link->upstreamClosed = true;
    // What is left is at most one read buffer: the close is seen only once that had room.
    client->write(link->upstream->readAll());
    note(*link);
    client->flush();
    client->disconnectFromHost();
}

void ShareProxy::onClientGone(QTcpSocket *client)
{
    const LinkPtr link = m_links.value(client);
    if (!link || !link->open)
        return;
    link->open = false;
    if (link->upstream)
        link->upstream->abort();
    m_guard->clientClosed();
    client->deleteLater();
}
