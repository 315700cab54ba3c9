#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The TCP ports that listen on this PC's loopback or wildcard address, for finding ComfyUI.
// Only ports 1024 to 65535 are listed; sockets bound to a LAN address are left out because
// the finder probes 127.0.0.1 only. Files are read below a root folder, "/" in production.
class ListeningPorts
{
public:
    explicit ListeningPorts(const QString &root = QStringLiteral("/"));

    // Ascending, each port once. `available` tells whether the system could be asked at all.
    QList<quint16> ports(bool *available = nullptr) const;

private:
    QString m_root;
};
