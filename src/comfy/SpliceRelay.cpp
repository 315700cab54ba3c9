#include "comfy/SpliceRelay.h"

#include <QByteArray>
#include <QScopedValueRollback>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <algorithm>

namespace {
// Fill-and-give rounds in one call before the event loop has its turn again.
constexpr int kRounds = 4;

bool connected(const QTcpSocket *socket)
{
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}
} // namespace

SpliceRelay::SpliceRelay(QTcpSocket *from, QTcpSocket *to, qint64 bound, qint64 readBuffer, QObject *parent)
    : QObject(parent)
    , m_from(from)
    , m_to(to)
    , m_bound(bound)
    , m_readBuffer(readBuffer)
{
}

SpliceRelay::~SpliceRelay() = default;

bool SpliceRelay::start(qint64 limit, char *scratch, qint64 scratchSize)
{
    if (m_end != End::Idle || !connected(m_from) || !connected(m_to))
        return false;
    const qint64 have = m_from->bytesAvailable();
    if (have < 1 || scratchSize < 1 || (limit >= 0 && have > limit) || !m_pipe.open(m_readBuffer))
        return false;
    m_fromFd = m_from->socketDescriptor();
    m_toFd = m_to->socketDescriptor();
    // All of it goes on through Qt; the last byte stays behind in the buffer as well.
    while (m_from->bytesAvailable() > 1) {
        const qint64 got = m_from->read(scratch, std::min(m_from->bytesAvailable() - 1, scratchSize));
        if (got <= 0)
            break;
        m_to->write(scratch, got);
    }
    char last = 0;
    if (m_from->peek(&last, 1) == 1)
        m_to->write(&last, 1);
    m_from->setReadBufferSize(1); // full: Qt stops watching the source from here on
    m_left = limit < 0 ? -1 : limit - have;

    // Made without a descriptor first, so that none is watched twice, not even for a moment.
    m_readable = new QSocketNotifier(QSocketNotifier::Read, this);
    m_writable = new QSocketNotifier(QSocketNotifier::Write, this);
    m_readable->setSocket(m_fromFd);
    m_writable->setSocket(m_toFd);
    connect(m_readable, &QSocketNotifier::activated, this, &SpliceRelay::pump);
    connect(m_writable, &QSocketNotifier::activated, this, &SpliceRelay::pump);
    connect(m_to, &QIODevice::bytesWritten, this, &SpliceRelay::pump);
    for (QTcpSocket *socket : {m_from.data(), m_to.data()}) {
        connect(socket, &QIODevice::aboutToClose, this, [this, socket]() { onSocketClosing(socket); });
        connect(socket, &QAbstractSocket::stateChanged, this, [this, socket](QAbstractSocket::SocketState state) {
            if (state != QAbstractSocket::ConnectedState)
                onSocketClosing(socket);
        });
    }
    m_end = End::Running;
    return true;
}

void SpliceRelay::pump()
{
    if (m_end != End::Running || m_pumping)
        return;
    if (!m_from || !m_to) {
        finish(End::Detached);
        return;
    }
    const QScopedValueRollback<bool> busy(m_pumping, true);
    bool fillBlocked = false;
    for (int round = 0; round < kRounds; ++round) {
        bool moved = false;
        // Given on only behind Qt's own queue, so the bytes keep their order.
        if (m_pipe.held() > 0 && m_to->bytesToWrite() == 0) {
            const SplicePipe::Step out = m_pipe.drain(m_toFd);
            switch (out.outcome) {
            case SplicePipe::Outcome::Moved:
                moved = out.bytes > 0;
                break;
            case SplicePipe::Outcome::WouldBlock:
                break;
            case SplicePipe::Outcome::Unsupported:
                fallBack();
                return;
            case SplicePipe::Outcome::End:
            case SplicePipe::Outcome::Failed:
                finish(End::Broken);
                return;
            }
        }
        qint64 most = m_bound - m_to->bytesToWrite() - m_pipe.held();
        if (m_left >= 0)
            most = std::min(most, m_left);
        if (!m_sourceEnded && most > 0 && m_pipe.room() > 0) {
            const SplicePipe::Step in = m_pipe.fill(m_fromFd, most);
            switch (in.outcome) {
            case SplicePipe::Outcome::Moved:
                moved = true;
                fillBlocked = false;
                m_moved += in.bytes;
                if (m_left >= 0)
                    m_left -= in.bytes;
                Q_EMIT progressed();
                break;
            case SplicePipe::Outcome::WouldBlock:
                fillBlocked = true;
                break;
            case SplicePipe::Outcome::Unsupported:
                if (m_moved == 0) {
                    fallBack();
                    return;
                }
                m_sourceEnded = true;
                break;
            case SplicePipe::Outcome::End:
            case SplicePipe::Outcome::Failed: // Qt meets the error itself once it reads again
                m_sourceEnded = true;
                break;
            }
        }
        if ((m_sourceEnded || m_left == 0) && m_pipe.held() == 0) {
            finish(m_left == 0 ? End::Done : End::SourceEnded);
            return;
        }
        if (!moved)
            break;
    }
    // Something always wakes this again: the destination taking the pipe, Qt's queue there
    // emptying (its bytesWritten), or the source having more while there is room for it.
    const bool giving = m_pipe.held() > 0 && m_to->bytesToWrite() == 0;
    const bool room = m_to->bytesToWrite() + m_pipe.held() < m_bound && m_pipe.room() > 0;
    // A fill that found nothing while the pipe holds bytes may have met a pipe whose slots are
    // full of small pieces; the source waits for the drain then, instead of waking at once.
    const bool taking = !m_sourceEnded && m_left != 0 && room && !(fillBlocked && m_pipe.held() > 0);
    m_writable->setEnabled(giving);
    m_readable->setEnabled(taking);
}

void SpliceRelay::fallBack()
{
    // What the pipe took goes on through Qt, ahead of anything Qt reads from here on.
    if (m_to) {
        QByteArray rest(qsizetype(m_pipe.held()), Qt::Uninitialized);
        qint64 got = 0;
        while (got < rest.size()) {
            const qint64 n = m_pipe.takeBack(rest.data() + got, rest.size() - got);
            if (n <= 0)
                break;
            got += n;
        }
        if (got > 0)
            m_to->write(rest.constData(), got);
    }
    finish(End::Unsupported);
}

void SpliceRelay::onSocketClosing(QObject *socket)
{
    finish(End::Detached, socket); // what the pipe held is dropped with the connection
}

void SpliceRelay::finish(End end, QObject *closing)
{
    if (m_end != End::Running)
        return;
    m_end = end;
    m_readable->setEnabled(false);
    m_writable->setEnabled(false);
    m_pipe.close();
    // Qt reads the source again from where the pipe stopped; the byte it kept went on long ago.
    // A source that is closing is left alone.
    if (connected(m_from) && m_from.data() != closing) {
        m_from->setReadBufferSize(m_readBuffer);
        char sent = 0;
        m_from->read(&sent, 1);
    }
    const QPointer<SpliceRelay> self(this);
    Q_EMIT finished();
    // As Qt does when a write fails.
    if (self && end == End::Broken && m_to && m_to->state() != QAbstractSocket::UnconnectedState)
        m_to->abort();
}
