#pragma once

#include "comfy/ComfyFinder.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;
class ShareProxy;

// "Share this PC": listens on the share port and lets LAN peers that know the pairing code use a
// few ComfyUI requests of this PC (the requests themselves are ShareProxy's job). Peers that keep
// sending wrong codes are blocked for five minutes. One object per process in the application;
// tests make their own.
class ShareGuard : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBlockAfterFailures = 8;
    static constexpr qint64 kFailureWindowMs = 300000;

    ShareGuard();
    ~ShareGuard() override;

    static ShareGuard &instance();
    // Tests only: the process-wide guard stops and goes with all it held; the next instance()
    // makes a fresh one. Not from inside one of its own signals.
    static void resetForTests();

    bool start();
    void stop();
    QString code();
    QString newCode();
    void findComfy();
    QString comfyStatus() const;
    QStringList connectionStrings();
    QStringList blockedPeers();
    bool blocked(const QString &peer);
    void failed(const QString &peer);
    int failureCount(const QString &peer) const { return int(m_failures.value(peer).size()); }

    // Private, shared-address and link-local IPv4 networks; loopback is not part of it.
    static bool privateOrLinkLocal(const QHostAddress &address);
    // Four signs, "-", four signs from the system's secure random source.
    static QString makeCode();

    bool isListening() const;
    quint16 listeningPort() const; // the port actually bound, 0 while idle
    int clients() const { return m_clients; }
    quint16 comfyPort() const { return m_comfyPort; }
    bool scanned() const { return m_scanned; }
    QString error() const { return m_error; }
    // Where an accepted request goes: the found ComfyUI, else the port of the configured address.
    quint16 upstreamPort() const;

    ComfyFinder *finder() const { return m_finder; }
    ShareProxy *proxy() const { return m_proxy; }
    // Tests bind to loopback only; the application listens on every IPv4 address.
    void setListenAddress(const QHostAddress &address) { m_listenAddress = address; }

Q_SIGNALS:
    void changed();

private:
    friend class ShareProxy;
    void onConnection();
    void onFound(const QList<ComfyFound> &found);
    void clientOpened(QTcpSocket *socket);
    void clientClosed();

    QTcpServer *m_server;
    ComfyFinder *m_finder;
    ShareProxy *m_proxy;
    QHostAddress m_listenAddress{QHostAddress::AnyIPv4};
    quint16 m_comfyPort = 0;
    bool m_scanned = false;
    QString m_error;
    int m_clients = 0;
    QList<QPointer<QTcpSocket>> m_sockets;
    QMap<QString, QList<qint64>> m_failures; // oldest first, ms since the epoch
};
