#pragma once

#include "comfy/ShareGuard.h"
#include "comfy/ShareProxy.h"
#include "support/FakeComfyUi.h"
#include "support/LocalPeer.h"
#include "support/ReservedPort.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSettings>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// Helpers shared by the sharing tests: a socket table that lists given ports, a raw TCP exchange
// that spins the event loop so the proxy under test keeps running, and a proxy in front of a fake
// ComfyUI.
namespace ShareTestTools {

// Writes proc/net/tcp below `root` with every port listening on 127.0.0.1.
inline bool writeListeningTable(const QString &root, const QList<quint16> &ports)
{
    if (!QDir().mkpath(root + QStringLiteral("/proc/net")))
        return false;
    QByteArray table("  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n");
    int row = 0;
    for (const quint16 port : ports) {
        table += QByteArray::number(row++).rightJustified(4, ' ') + ": 0100007F:"
                 + QByteArray::number(port, 16).toUpper().rightJustified(4, '0')
                 + " 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1 0 100 0 0 10 0\n";
    }
    QFile file(root + QStringLiteral("/proc/net/tcp"));
    return file.open(QIODevice::WriteOnly) && file.write(table) == table.size();
}

struct RawAnswer
{
    bool connected = false;
    bool closed = false; // the other side ended the connection
    QByteArray bytes;    // everything that came back
};

// Sends `request` (all at once) and collects the answer until the proxy closes the connection.
inline RawAnswer exchange(quint16 port, const QByteArray &request, int timeoutMs = 10000)
{
    RawAnswer answer;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    answer.connected = QTest::qWaitFor([&socket]() { return socket.state() == QAbstractSocket::ConnectedState; },
                                       timeoutMs);
    if (!answer.connected)
        return answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&]() { answer.bytes += socket.readAll(); });
    socket.write(request);
    answer.closed = QTest::qWaitFor([&socket]() { return socket.state() == QAbstractSocket::UnconnectedState; },
                                    timeoutMs);
    answer.bytes += socket.readAll();
    return answer;
}

// Where the tests' share guards see other programs of this PC come from: an address of the
// internet, turned away at once without a failure counted or a signal.
inline QHostAddress stranger()
{
    return QHostAddress(QStringLiteral("192.0.2.1"));
}

inline QByteArray refusal(int status, const QByteArray &text)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + text + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace ShareTestTools

// A share guard on a free loopback port in front of a fake ComfyUI, with the peer address of
// every new connection taken from `peer`.
class ProxyRig
{
public:
    FakeComfyUi comfy;
    ReservedPort closed; // the port the socket table lists when no ComfyUI is to be found
    QTemporaryDir root;
    ShareGuard guard;
    QHostAddress peer{QHostAddress::LocalHost};
    int handled = 0; // connections the proxy has judged
    QByteArray prefix;

    bool start(bool findComfy = true)
    {
        QSettings(QStringLiteral("Quorvantel"), QStringLiteral("Quorvantel")).setValue(QStringLiteral("share/port"), 0);
        if (!closed.isHeld() || !ShareTestTools::writeListeningTable(root.path(), {findComfy ? comfy.port() : closed.port()}))
            return false;
        guard.setListenAddress(QHostAddress(QHostAddress::LocalHost));
        guard.finder()->setSystemRoot(root.path());
        guard.proxy()->setPeerSeam([this](const QTcpSocket &socket) {
            // Other programs probing the ports of this PC are no peers of the test.
            if (!LocalPeer::isThisProcess(socket))
                return ShareTestTools::stranger();
            ++handled;
            return peer;
        });
        if (!guard.start() || !QTest::qWaitFor([this]() { return guard.scanned(); }, 10000))
            return false;
        prefix = "/k/" + guard.code().toLatin1();
        // The finder's probe, and any late copy of it that is still on its way.
        for (int quiet = 0; quiet < 3;) {
            const int seen = comfy.requestCount();
            QTest::qWait(100);
            quiet = comfy.requestCount() == seen ? quiet + 1 : 0;
        }
        comfy.clearRequests();
        return !findComfy || guard.comfyPort() == comfy.port();
    }

    quint16 port() const { return guard.listeningPort(); }

    // The requests that reached the fake ComfyUI through the proxy, which ends every head it
    // passes on with "Connection: close". A program on this machine that probes every listening
    // port (another test's finder, the application itself) reaches the server directly and is
    // left out.
    QList<FakeHttpRequest> forwarded() const
    {
        QList<FakeHttpRequest> through;
        for (const FakeHttpRequest &request : comfy.requests()) {
            if (request.header("Connection") == "close")
                through.append(request);
        }
        return through;
    }

    ShareTestTools::RawAnswer send(const QByteArray &request, const QHostAddress &from = QHostAddress(QHostAddress::LocalHost))
    {
        peer = from;
        return ShareTestTools::exchange(port(), request);
    }

    // A connection that stays open; null when the proxy turned it away at once.
    QTcpSocket *open(const QHostAddress &from, QObject *owner)
    {
        peer = from;
        const int before = handled;
        const int clients = guard.clients();
        auto *socket = new QTcpSocket(owner);
        socket->connectToHost(QStringLiteral("127.0.0.1"), port());
        if (!QTest::qWaitFor([&]() { return handled > before; }, 10000))
            return nullptr;
        if (guard.clients() == clients) { // turned away
            delete socket;
            return nullptr;
        }
        return socket;
    }
};
