#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTcpSocket;
class ShareGuard;

// The request side of "Share this PC": vets each connection's peer, reads one request head,
// refuses it or passes it rewritten to the local ComfyUI, and streams body and answer through
// with bounded buffers. Owned by its ShareGuard, which keeps the code, the blocks and the count.
class ShareProxy : public QObject
{
    Q_OBJECT
public:
    static constexpr int kHeadTimeoutMs = 15000;
    static constexpr int kMaxUnacceptedPerPeer = 8;  // connections without an accepted head
    static constexpr int kMaxUnacceptedTotal = 64;   // beyond it the one waiting longest goes
    static constexpr qint64 kBufferBound = 1024 * 1024; // queued towards one side before reading pauses
    static constexpr qint64 kReadChunk = 512 * 1024;    // kept in each socket's read buffer

    using PeerSeam = std::function<QHostAddress(const QTcpSocket &socket)>;

    explicit ShareProxy(ShareGuard *guard);
    ~ShareProxy() override;

    void handle(QTcpSocket *client);
    static void reply(QTcpSocket *socket, int status, const QByteArray &text);

    // Bytes the proxy holds right now over all connections, and the most one connection held.
    qint64 bufferedBytes() const;
    qint64 peakBufferedBytes() const { return m_peakBuffered; }
    void resetPeak() { m_peakBuffered = 0; }
    int unacceptedConnections() const;

    // Tests only: the address a connection is judged by, in place of the socket's peer.
    void setPeerSeam(const PeerSeam &seam) { m_peerSeam = seam; }
    // Tests and benchmarks: pass bodies and answers socket to socket inside the kernel where the
    // system can (the default), or always copy them through this process.
    void setSplicing(bool on) { m_splicing = on; }
    // Bodies and answers that went socket to socket, at least in part, since the last reset.
    int splicedStreams() const { return m_spliced; }
    void resetSpliced() { m_spliced = 0; }

private:
    struct Link;
    using LinkPtr = std::shared_ptr<Link>;

    qint64 take(QTcpSocket *from, qint64 limit);
    bool splice(const LinkPtr &link, QTcpSocket *from, QTcpSocket *to, qint64 limit);
    static qint64 held(const Link &link);
    int unacceptedFrom(const QString &peer) const;
    void dropOldestUnaccepted();
    void onClientData(QTcpSocket *client);
    void readHead(QTcpSocket *client, const LinkPtr &link);
    void openUpstream(QTcpSocket *client, const LinkPtr &link);
    void forwardBody(QTcpSocket *client);
    void forwardAnswer(QTcpSocket *client);
    void onUpstreamClosed(QTcpSocket *client);
    void onClientGone(QTcpSocket *client);
    void refuse(QTcpSocket *client, const LinkPtr &link, int status, const QByteArray &text);
    void note(const Link &link);

    ShareGuard *m_guard;
    QHash<QTcpSocket *, LinkPtr> m_links;
    PeerSeam m_peerSeam;
    QByteArray m_scratch;
    qint64 m_peakBuffered = 0;
    bool m_splicing = true;
    int m_spliced = 0;
    quint64 m_accepted = 0;
};
