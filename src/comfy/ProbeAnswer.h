#pragma once

#include <QByteArray>
#include <QtGlobal>

// Reads the answer of a local port to the finder's "/system_stats" request from the bytes that
// have arrived so far. Pure bytes in, verdict out, so that every framing rule is tested without
// a socket. Whatever listens on a port of this PC may answer anything: only a whole, plainly
// framed HTTP/1.x answer counts, and nothing past kMaxBytes is ever needed.
class ProbeAnswer
{
public:
    // The whole answer, head included, must fit within this many bytes.
    static constexpr qsizetype kMaxBytes = 64 * 1024;

    enum class Verdict {
        More,  // incomplete so far
        Whole, // `status` and `body` are set
        Bad,   // not a usable answer; read no further
    };

    struct Result
    {
        Verdict verdict = Verdict::More;
        int status = 0;
        QByteArray body;
    };

    // `ended`: the other side has closed, nothing more comes.
    static Result read(const QByteArray &bytes, bool ended);

private:
    ProbeAnswer() = delete;
};
