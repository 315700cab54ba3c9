#pragma once

#include "platform/SplicePipe.h"

#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QTcpSocket;

// One direction of a proxied connection moved from socket to socket inside the kernel.
//
// Qt must not read the source while this runs, or bytes would pass each other. So the bytes Qt
// holds already go on through Qt first, the last of them is left in Qt's read buffer (it has
// been sent on too), and the buffer is cut to one byte: a full buffer makes Qt stop watching
// the socket by itself, and no read of it can take anything. This object watches the source
// meanwhile, and on the way out restores the buffer and drops that byte, so Qt goes on where
// the pipe stopped. The pipe is given to the destination only while Qt's write queue there is
// empty, and the pipe plus that queue stay within the bound, as Qt's queue alone did.
class SpliceRelay : public QObject
{
    Q_OBJECT
public:
    enum class End {
        Idle,        // not started
        Running,
        Done,        // the limit was reached and everything was given on
        SourceEnded, // the source closed or failed: Qt sees it next
        Unsupported, // these sockets cannot be spliced: back to copying
        Broken,      // the destination failed; it was aborted, as Qt does
        Detached,    // a socket closed under it; what the pipe held was dropped
    };

    SpliceRelay(QTcpSocket *from, QTcpSocket *to, qint64 bound, qint64 readBuffer, QObject *parent);
    ~SpliceRelay() override;

    // Sends what `from` holds on through `to` (it must fit under the bound, and under `limit`)
    // and takes over. `limit`: the bytes it may move in all, those included; -1 for no limit.
    // False, with nothing done, when no pipe can be had.
    bool start(qint64 limit, char *scratch, qint64 scratchSize);
    // Moves what it can now; the relay calls this itself when the sockets are ready.
    void pump();

    bool running() const { return m_end == End::Running; }
    End end() const { return m_end; }
    qint64 held() const { return m_pipe.held(); }
    qint64 left() const { return m_left; } // of the limit; -1 when there is none
    QTcpSocket *source() const { return m_from; }

Q_SIGNALS:
    void progressed(); // bytes went into the pipe
    void finished();   // the sockets are Qt's again; see end()

private:
    void finish(End end, QObject *closing = nullptr);
    void onSocketClosing(QObject *socket);
    void fallBack();

    QPointer<QTcpSocket> m_from;
    QPointer<QTcpSocket> m_to;
    qintptr m_fromFd = -1;
    qintptr m_toFd = -1;
    qint64 m_bound;
    qint64 m_readBuffer;
    qint64 m_left = -1;
    qint64 m_moved = 0;
    SplicePipe m_pipe;
    QSocketNotifier *m_readable = nullptr;
    QSocketNotifier *m_writable = nullptr;
    bool m_sourceEnded = false;
    bool m_pumping = false;
    End m_end = End::Idle;
};
