#pragma once

#include <QString>
#include <QtGlobal>

// A port that nothing listens on and that no other socket can take, on any address, while this
// object lives: connections to it, on 127.0.0.1 or any other loopback address, are refused. Test
// processes run side by side and a port given back is soon handed to another process's listener,
// so a test that aims at a port it closed (a server gone down, an address that must fail) holds it
// with one of these.
class ReservedPort
{
public:
    // 0: any free port.
    explicit ReservedPort(quint16 port = 0);
    ~ReservedPort();
    ReservedPort(const ReservedPort &) = delete;
    ReservedPort &operator=(const ReservedPort &) = delete;

    // False when the port could not be held (still bound by connections closing, say).
    bool isHeld() const { return m_fd >= 0; }
    quint16 port() const { return m_port; }
    QString url() const;
    void release();

    // A port that nothing holds now and that the system never hands out by itself: it lies below
    // the range given to listeners on port 0 and to outgoing connections. For a test that gives a
    // port back and listens on it again, or hands it to another process: a port of that range,
    // once given back, may at once be another test's connection. 0 when none is found.
    static quint16 outsideSystemRange();

private:
    int m_fd = -1;
    quint16 m_port = 0;
};
