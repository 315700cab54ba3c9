#pragma once

#include <QHostAddress>
#include <QtGlobal>

class QTcpSocket;

// Tells whether the other end of an accepted loopback connection is a socket of this very
// process. Test programs run side by side with each other and with the application, and a program
// that probes every listening port of the PC (a finder, a port scanner) reaches a test's server
// too; a server of a test serves and counts the test's own connections only.
class LocalPeer
{
public:
    // From the sockets this process holds open. False for a peer on another host.
    static bool isThisProcess(const QTcpSocket &accepted);
    static bool isThisProcess(const QHostAddress &peer, quint16 peerPort, const QHostAddress &server, quint16 serverPort);
};
