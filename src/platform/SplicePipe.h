#pragma once

#include <QtGlobal>

// Moves bytes from one connected socket to another inside the kernel, through a pipe of its own,
// so that they never pass through this process. Nothing here waits: the descriptors are the
// caller's, non-blocking, and the caller watches them. Where the system cannot do this, `open`
// fails (or the first `fill` says `Unsupported`) and the caller copies the bytes itself.
class SplicePipe
{
public:
    enum class Outcome {
        Moved,       // `bytes` went in (fill) or out (drain)
        WouldBlock,  // nothing waiting on the source, or no room in the pipe or the destination
        End,         // fill only: the source has sent all it will
        Unsupported, // these descriptors cannot be spliced; nothing was moved
        Failed,      // the connection broke; `error` holds the system's error number
    };

    struct Step
    {
        Outcome outcome = Outcome::Failed;
        qint64 bytes = 0;
        int error = 0;
    };

    SplicePipe() = default;
    ~SplicePipe();
    SplicePipe(const SplicePipe &) = delete;
    SplicePipe &operator=(const SplicePipe &) = delete;

    // Makes the pipe with room for about `capacity` bytes (less where the system allows less).
    bool open(qint64 capacity);
    bool isOpen() const { return m_read >= 0; }
    // Drops what the pipe holds.
    void close();

    // Takes at most `most` bytes waiting on `from`, never more than the pipe has room for.
    Step fill(qintptr from, qint64 most);
    // Gives what the pipe holds to `to`, as much as its send buffer takes.
    Step drain(qintptr to);
    // Copies held bytes back out, oldest first, for a caller that must send them itself.
    qint64 takeBack(char *data, qint64 most);

    qint64 held() const { return m_held; }
    qint64 capacity() const { return m_capacity; }
    qint64 room() const { return m_capacity - m_held; }

private:
    int m_read = -1;
    int m_write = -1;
    qint64 m_held = 0;
    qint64 m_capacity = 0;
    bool m_maskBrokenPipe = false; // the signal for writing to a closed connection is not ignored
};
