/*
 * Moves bytes from one descriptor to another through a kernel pipe, without passing them through
 * the program's own memory. fill() splices from the source into the pipe, drain() splices from the
 * pipe to the target, and m_held counts the bytes in between. takeBack() reads held bytes into an
 * ordinary buffer, for instance when the target turns out not to support splicing. open() must
 * succeed before any of them can move data.
 */
#include "platform/SplicePipe.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace {
constexpr unsigned kFlags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;

bool brokenPipeIgnored()
{
    // With a null new action the call only reports the current setting.
    struct sigaction current = {};
    return ::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}
} // namespace

SplicePipe::~SplicePipe()
{
    close();
}

bool SplicePipe::open(qint64 capacity)
{
    close();
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    m_read = fds[0];
    m_write = fds[1];
    // A larger pipe moves more per call; where the system refuses, its default size serves.
    if (capacity > 0)
        ::fcntl(m_write, F_SETPIPE_SZ, int(std::min<qint64>(capacity, std::numeric_limits<int>::max())));
    // The kernel may round the requested size up or keep the old one, so the real capacity is
    // asked for.
    const int size = ::fcntl(m_write, F_GETPIPE_SZ);
    m_capacity = size > 0 ? size : 16 * 4096;
    m_held = 0;
    m_maskBrokenPipe = !brokenPipeIgnored();
    return true;
}

void SplicePipe::close()
{
    if (m_read >= 0)
        ::close(m_read);
    if (m_write >= 0)
        ::close(m_write);
    m_read = -1;
    m_write = -1;
    m_held = 0;
    m_capacity = 0;
}

SplicePipe::Step SplicePipe::fill(qintptr from, qint64 most)
{
    const qint64 want = std::min(most, room());
    // Returning before a zero-length splice keeps a result of 0 below meaning the end of the
    // source. A full pipe gives WouldBlock with error 0, while a refused splice carries its error
    // code.
    if (!isOpen() || want <= 0)
        return {Outcome::WouldBlock, 0, 0};
    ssize_t n = 0;
    do {
        n = ::splice(int(from), nullptr, m_write, nullptr, size_t(want), kFlags);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        m_held += n;
        return {Outcome::Moved, n, 0};
    }
    if (n == 0)
        return {Outcome::End, 0, 0};
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK)
        return {Outcome::WouldBlock, 0, error};
    return {unsupported(error) ? Outcome::Unsupported : Outcome::Failed, 0, error};
}

SplicePipe::Step SplicePipe::drain(qintptr to)
{
    // Having nothing to send is not an error, so it is reported as Moved with 0 bytes.
    if (!isOpen() || m_held <= 0)
        return {Outcome::Moved, 0, 0};
    // Splicing into a connection the peer has closed raises the broken-pipe signal, which ends
    // the process unless ignored; it is held back here and the error is returned instead.
    sigset_t brokenPipe;
    sigset_t before;
    bool masked = false;
    if (m_maskBrokenPipe) {
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        masked = ::pthread_sigmask(SIG_BLOCK, &brokenPipe, &before) == 0;
    }
    ssize_t n = 0;
    do {
        n = ::splice(m_read, nullptr, int(to), nullptr, size_t(m_held), kFlags);
    } while (n < 0 && errno == EINTR);
    // Saved at once, because the signal calls below can overwrite errno.
    const int error = n < 0 ? errno : 0;
    if (masked) {
        // The blocked signal is now pending and would be delivered as soon as the old mask
        // returns, so it is consumed first, with a zero timeout that never waits. If the caller
        // had it blocked already, it is left pending.
        if (error == EPIPE && !sigismember(&before, SIGPIPE)) {
            const timespec now = {0, 0};
            while (::sigtimedwait(&brokenPipe, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    if (n > 0) {
        // A splice may take only part: of 65536 held bytes, 40000 moved leave 25536 for the next
        // drain().
        m_held -= n;
        return {Outcome::Moved, n, 0};
    }
    if (n == 0)
        return {Outcome::Failed, 0, EPIPE}; // bytes held and none taken: the connection is gone
    if (error == EAGAIN || error == EWOULDBLOCK)
        return {Outcome::WouldBlock, 0, error};
    return {unsupported(error) ? Outcome::Unsupported : Outcome::Failed, 0, error};
}

// Bytes come out in the order they went in. A result of 0 means either that nothing was held or
// that the read failed.
qint64 SplicePipe::takeBack(char *data, qint64 most)
{
    if (!isOpen() || most <= 0 || m_held <= 0)
        return 0;
    ssize_t n = 0;
    do {
        n = ::read(m_read, data, size_t(std::min(most, m_held)));
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return 0;
    m_held -= n;
    return n;
}
