/*
 * Moves bytes from one loopback TCP connection to another through a SplicePipe and checks order,
 * limits and failure results. Data enters at source.in, fill() takes it from source.out into the
 * pipe, drain() passes it to destination.in, and the test reads it at destination.out. The sockets
 * do not block, so one thread can serve all four ends in turn and sleeps in poll() only after a
 * round in which nothing moved. Throughout, held() is the number of bytes taken in and not yet
 * passed on, which the tests use to tell where data is.
 */
#include "support/TestMain.h"

#include "platform/SplicePipe.h"
#include "support/FakeComfyBodies.h"

#include <QByteArray>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Two connected, non-blocking TCP sockets on loopback: bytes written to `in` come out of `out`.
struct Connection
{
    // -1 marks an end that is not open; the destructor closes only the others.
    int in = -1;
    int out = -1;
    Connection() = default;
    // The destructor closes both descriptors, so a copy would close them a second time.
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection()
    {
        if (in >= 0)
            ::close(in);
        if (out >= 0)
            ::close(out);
    }
    // Connects to its own temporary listener in a single thread. This works because the kernel
    // completes the connection into the listen queue before accept4() is called. If a step fails
    // the later ones are skipped and the result is false; a socket that was already created stays
    // in `in` for the destructor.
    bool open(int bufferBytes = 0)
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binding to port 0 lets the system choose; getsockname() then writes the chosen port back
        // into `address`, which connect() uses.
        socklen_t length = sizeof address;
        bool ok = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                  && ::listen(listener, 1) == 0
                  && ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0;
        in = ok ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
        // 0 leaves the system's buffer sizes alone. A small size makes the connection refuse data
        // after little has been written.
        if (in >= 0 && bufferBytes > 0)
            ::setsockopt(in, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
        ok = in >= 0 && ::connect(in, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        out = ok ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        if (out >= 0 && bufferBytes > 0)
            ::setsockopt(out, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
        if (listener >= 0)
            ::close(listener);
        // Set only now: on a non-blocking socket connect() could return before the connection
        // stands and would look like a failure.
        return out >= 0 && ::fcntl(in, F_SETFL, O_NONBLOCK) == 0 && ::fcntl(out, F_SETFL, O_NONBLOCK) == 0;
    }
};

bool readable(int fd)
{
    // Also true when the other side has closed, since poll() reports the end of a stream as
    // readable. A wait of five seconds without an event gives false.
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 5000) == 1;
}

// Waits until one of the four ends can make progress; false when none could for long.
bool waitForProgress(const Connection &source, const Connection &destination, bool moreToWrite, const SplicePipe &pipe)
{
    // An end is asked only about something the caller can use. An empty pipe asks nothing of
    // destination.in, and a finished writer nothing of source.in; both sockets would otherwise be
    // writable at once, and the caller would spin without moving a byte.
    pollfd entries[] = {
        {source.in, short(moreToWrite ? POLLOUT : 0), 0},
        {source.out, short(pipe.room() > 0 ? POLLIN : 0), 0},
        {destination.in, short(pipe.held() > 0 ? POLLOUT : 0), 0},
        {destination.out, POLLIN, 0},
    };
    return ::poll(entries, 4, 20000) > 0;
}

// Everything waiting on `fd` now.
QByteArray readAll(int fd)
{
    QByteArray all;
    char buffer[65536];
    ssize_t n = 0;
    // Ends when read() returns 0 at the end of the stream or -1 when nothing is waiting. This
    // relies on a non-blocking descriptor; a blocking one would hang here.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        all.append(buffer, qsizetype(n));
    return all;
}
} // namespace

class TestSplicePipe : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void movesBytesInOrder_data();
    void movesBytesInOrder();
    void takesNoMoreThanAsked();
    void emptySourceWaitsThenEnds();
    void fullDestinationKeepsTheBytes();
    void closedDestinationFailsWithoutTheSignal();
    void bytesCanBeTakenBack();
};

void TestSplicePipe::movesBytesInOrder_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("one byte") << qint64(1);
    QTest::newRow("one pipe") << qint64(512 * 1024);
    // Equals 14 times 512 KiB plus 17 bytes, so the pipe must be refilled many times and the last
    // portion is a small remainder.
    QTest::newRow("many pipes") << qint64(7 * 1024 * 1024 + 17);
}

void TestSplicePipe::movesBytesInOrder()
{
    QFETCH(qint64, size);
    Connection source;
    Connection destination;
    QVERIFY(source.open() && destination.open());
    SplicePipe pipe;
    QVERIFY(pipe.open(512 * 1024));
    QVERIFY(pipe.capacity() > 0);

    const QByteArray data = FakeComfyBodies::generatedBytes(0, size);
    qint64 written = 0;
    QByteArray arrived;
    while (arrived.size() < size) {
        // write() may take only part of the data, or give -1 when the socket is full. `written`
        // moves on by what was taken, so the next round resumes at the right byte.
        const ssize_t n = written < size ? ::write(source.in, data.constData() + written, size_t(size - written)) : 0;
        if (n > 0)
            written += n;
        // The limit passed is the full size, which can be more than the pipe holds. fill() must
        // then stop at the capacity, as the check on held() demands.
        const SplicePipe::Step in = pipe.fill(source.out, size);
        QVERIFY(in.outcome == SplicePipe::Outcome::Moved || in.outcome == SplicePipe::Outcome::WouldBlock);
        QVERIFY(pipe.held() <= pipe.capacity());
        const SplicePipe::Step out = pipe.drain(destination.in);
        QVERIFY(out.outcome == SplicePipe::Outcome::Moved || out.outcome == SplicePipe::Outcome::WouldBlock);
        const QByteArray got = readAll(destination.out);
        arrived += got;
        // Waits only when writing, filling, draining and reading all came to nothing. Sleeping
        // after partial progress would slow the transfer for no reason.
        if (n <= 0 && in.bytes == 0 && out.bytes == 0 && got.isEmpty())
            QVERIFY(waitForProgress(source, destination, written < size, pipe));
    }
    QCOMPARE(arrived.size(), size);
    QVERIFY(arrived == data);
    QCOMPARE(pipe.held(), qint64(0));
}

void TestSplicePipe::takesNoMoreThanAsked()
{
    Connection source;
    Connection destination;
    QVERIFY(source.open() && destination.open());
    SplicePipe pipe;
    QVERIFY(pipe.open(64 * 1024));
    const QByteArray data = FakeComfyBodies::generatedBytes(0, 10000);
    QCOMPARE(::write(source.in, data.constData(), size_t(data.size())), ssize_t(data.size()));
    QVERIFY(readable(source.out));

    // Asking for 0 bytes while data is waiting must not be mistaken for the end of the stream.
    QCOMPARE(pipe.fill(source.out, 0).outcome, SplicePipe::Outcome::WouldBlock);
    // Of the 10000 waiting bytes 100 move into the pipe and on to the destination. The other 9900
    // must still be in the source socket, where the last line reads them.
    const SplicePipe::Step step = pipe.fill(source.out, 100);
    QCOMPARE(step.outcome, SplicePipe::Outcome::Moved);
    QCOMPARE(step.bytes, qint64(100));
    QCOMPARE(pipe.held(), qint64(100));
    QCOMPARE(pipe.drain(destination.in).bytes, qint64(100));
    QVERIFY(readable(destination.out));
    QCOMPARE(readAll(destination.out), data.left(100));
    QCOMPARE(readAll(source.out), data.mid(100)); // the rest was left where it was
}

void TestSplicePipe::emptySourceWaitsThenEnds()
{
    Connection source;
    QVERIFY(source.open());
    SplicePipe pipe;
    QVERIFY(pipe.open(64 * 1024));
    // An open connection without data gives WouldBlock. End is reserved for a peer that has
    // finished sending, which the shutdown further down brings about.
    QCOMPARE(pipe.fill(source.out, 4096).outcome, SplicePipe::Outcome::WouldBlock);
    QCOMPARE(::write(source.in, "abc", 3), ssize_t(3));
    ::shutdown(source.in, SHUT_WR);
    QVERIFY(readable(source.out));
    // Bytes sent before the shutdown come first: one call moves the 3 bytes and only the next one
    // reports End. The end of the source does not empty the pipe, so held() is still 3.
    QCOMPARE(pipe.fill(source.out, 4096).bytes, qint64(3));
    QCOMPARE(pipe.fill(source.out, 4096).outcome, SplicePipe::Outcome::End);
    QCOMPARE(pipe.held(), qint64(3));
}

void TestSplicePipe::fullDestinationKeepsTheBytes()
{
    Connection source;
    Connection destination;
    QVERIFY(source.open() && destination.open(16 * 1024)); // small buffers fill up soon
    SplicePipe pipe;
    QVERIFY(pipe.open(64 * 1024));
    const qint64 size = 4 * 1024 * 1024;
    const QByteArray data = FakeComfyBodies::generatedBytes(0, size);
    qint64 written = 0;
    // Nobody reads the destination: the pipe ends up holding bytes the destination refuses.
    SplicePipe::Step out;
    // Pushes data in without reading destination.out until drain() is refused. 4 MiB is offered
    // against small destination buffers, so that the refusal comes before the data runs out.
    while (out.outcome != SplicePipe::Outcome::WouldBlock) {
        const ssize_t n = written < size ? ::write(source.in, data.constData() + written, size_t(size - written)) : 0;
        if (n > 0)
            written += n;
        const qint64 in = pipe.fill(source.out, size).bytes;
        out = pipe.drain(destination.in);
        // A refused drain() is the result looked for, so the loop must leave then and not wait for
        // progress first.
        if (n <= 0 && in == 0 && out.bytes == 0 && out.outcome != SplicePipe::Outcome::WouldBlock)
            QVERIFY(waitForProgress(source, destination, written < size, pipe));
    }
    QCOMPARE(out.outcome, SplicePipe::Outcome::WouldBlock);
    // Shows that the refusal met real data: these bytes have left the source and exist only in the
    // pipe.
    QVERIFY(pipe.held() > 0);

    // Once the destination is read, everything arrives, the held bytes first.
    QByteArray arrived;
    while (arrived.size() < size) {
        // `written` goes on from the first loop. Bytes already in the sockets or the pipe are not
        // sent again, so any loss or repetition would show in the final comparison.
        const ssize_t n = written < size ? ::write(source.in, data.constData() + written, size_t(size - written)) : 0;
        if (n > 0)
            written += n;
        const qint64 in = pipe.fill(source.out, size).bytes;
        const qint64 given = pipe.drain(destination.in).bytes;
        const QByteArray got = readAll(destination.out);
        arrived += got;
        if (n <= 0 && in == 0 && given == 0 && got.isEmpty())
            QVERIFY(waitForProgress(source, destination, written < size, pipe));
    }
    QCOMPARE(arrived.size(), data.size());
    QVERIFY(arrived == data);
}

void TestSplicePipe::closedDestinationFailsWithoutTheSignal()
{
    // The broken-pipe signal at its default would end this process.
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    struct sigaction before = {};
    // If the signal were ignored on entry, the test would pass whatever drain() does. The former
    // setting is kept in `before` and restored at the end.
    QCOMPARE(::sigaction(SIGPIPE, &defaultAction, &before), 0);
    Connection source;
    Connection destination;
    QVERIFY(source.open() && destination.open());
    SplicePipe pipe;
    QVERIFY(pipe.open(64 * 1024));
    // The reader goes away with a reset; splicing on into the connection must fail, not kill.
    linger reset{1, 0};
    ::setsockopt(destination.out, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(destination.out);
    // The descriptor is already closed, and its number may be given to another file. -1 keeps the
    // destructor from closing it again.
    destination.out = -1;
    const QByteArray data = FakeComfyBodies::generatedBytes(0, 8192);
    // Starts with a result other than Failed so that the loop is entered.
    SplicePipe::Step out{SplicePipe::Outcome::WouldBlock, 0, 0};
    // The reset may take a moment to reach destination.in, and until then drain() can still
    // succeed. The rounds go on until it fails, with an upper limit so that a missing failure ends
    // the test.
    for (int round = 0; round < 1000 && out.outcome != SplicePipe::Outcome::Failed; ++round) {
        QCOMPARE(::write(source.in, data.constData(), size_t(data.size())), ssize_t(data.size()));
        QVERIFY(readable(source.out));
        pipe.fill(source.out, data.size());
        out = pipe.drain(destination.in);
    }
    QCOMPARE(out.outcome, SplicePipe::Outcome::Failed);
    // Either error is right: ECONNRESET reports the reset itself, EPIPE a write to a connection
    // already known to be closed.
    QVERIFY2(out.error == EPIPE || out.error == ECONNRESET, qPrintable(QString::number(out.error)));
    // A second try meets the closed connection for certain; nothing is left pending afterwards.
    out = pipe.drain(destination.in);
    QCOMPARE(out.outcome, SplicePipe::Outcome::Failed);
    // A signal that was merely blocked during the call would still be pending and would end the
    // process once unblocked. Surviving is therefore not enough; SIGPIPE must not be pending
    // either.
    sigset_t pending;
    sigemptyset(&pending);
    QCOMPARE(::sigpending(&pending), 0);
    QVERIFY(!sigismember(&pending, SIGPIPE));
    ::sigaction(SIGPIPE, &before, nullptr);
}

void TestSplicePipe::bytesCanBeTakenBack()
{
    Connection source;
    QVERIFY(source.open());
    SplicePipe pipe;
    QVERIFY(pipe.open(64 * 1024));
    const QByteArray data = FakeComfyBodies::generatedBytes(0, 5000);
    QCOMPARE(::write(source.in, data.constData(), size_t(data.size())), ssize_t(data.size()));
    QVERIFY(readable(source.out));
    qint64 in = 0;
    // One fill() need not take all 5000 bytes, so the amounts are added up. A round without data
    // adds 0, and 100 rounds are the limit.
    for (int round = 0; round < 100 && in < data.size(); ++round)
        in += pipe.fill(source.out, data.size()).bytes;
    QCOMPARE(in, qint64(data.size()));
    QByteArray back(1000, '\0');
    // Bytes come back from the front, oldest first: the first 1000 of the 5000 are returned and
    // 4000 stay in the pipe, still counted by held().
    QCOMPARE(pipe.takeBack(back.data(), back.size()), qint64(1000));
    QCOMPARE(back, data.left(1000));
    QCOMPARE(pipe.held(), qint64(4000));
}

QV_TEST_GUILESS_MAIN(TestSplicePipe)
#include "tst_SplicePipe.moc"
