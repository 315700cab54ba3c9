#pragma once

#include "comfy/ShareGuard.h"
#include "comfy/ShareProxy.h"
#include "support/LocalPeer.h"
#include "support/ReservedPort.h"
#include "widgets/Theme.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QSettings>
#include <QTcpSocket>
#include <QWidget>

// Helpers of the shell tests: a clean store and look, buttons found by their caption, and a share
// server whose search for ComfyUI never probes the ports of this PC (other tests' servers among them).
namespace SettingsTestTools {

// A socket table below `root` in which these ports listen on 127.0.0.1, for the finder.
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

// A port that nothing listens on, held until the test program ends: a port merely closed again
// may soon be another test's server, which the finder would then find and probe.
inline quint16 closedPort()
{
    static const ReservedPort closed;
    return closed.port();
}

// The guard listens on loopback only and its finder sees one closed port below `root`.
inline bool isolate(ShareGuard &guard, const QString &root)
{
    guard.setListenAddress(QHostAddress(QHostAddress::LocalHost));
    guard.finder()->setSystemRoot(root);
    // Other programs probing the ports of this PC are turned away like a host of the internet.
    guard.proxy()->setPeerSeam([](const QTcpSocket &socket) {
        return LocalPeer::isThisProcess(socket) ? socket.peerAddress() : QHostAddress(QStringLiteral("192.0.2.1"));
    });
    return writeListeningTable(root, {closedPort()});
}

inline QSettings &raw()
{
    static QSettings settings(QStringLiteral("Quorvantel"), QStringLiteral("Quorvantel"));
    return settings;
}

// Nothing stored, share port 0 (any free port), and Theme in its built-in state.
inline void resetAll()
{
    raw().clear();
    raw().setValue(QStringLiteral("share/port"), 0);
    raw().sync();
    for (ThemeMode m : {ThemeMode::Dark, ThemeMode::Light}) {
        Theme::setGloss(m, 60);
        Theme::setBgGlow(m, 0);
        Theme::setBgGlowColors(m, QColor(), QColor());
        Theme::setBaseColor(m, QColor());
        Theme::setAccentOverride(m, QColor());
    }
    Theme::apply(ThemeMode::Dark);
}

// Every button below `root` with this caption, in creation order.
inline QList<QAbstractButton *> buttons(QWidget *root, const QString &caption)
{
    QList<QAbstractButton *> out;
    const QList<QAbstractButton *> all = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : all) {
        if (b->text() == caption)
            out << b;
    }
    return out;
}

// The swatch of this colour below `root` (its accessible name is the colour).
inline QAbstractButton *swatch(QWidget *root, const QString &colour)
{
    const QList<QAbstractButton *> all = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : all) {
        if (b->accessibleName() == colour && b->text().isEmpty())
            return b;
    }
    return nullptr;
}

} // namespace SettingsTestTools
