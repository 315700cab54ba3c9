#pragma once

#include <QByteArray>
#include <QtGlobal>

// Judges one HTTP/1.x request head sent to the share proxy and rewrites an accepted one for the
// local ComfyUI. Pure bytes in, verdict out: no sockets, so every framing rule can be tested
// and fuzzed on its own. Anything a front end and ComfyUI could read differently is refused.
class ProxyRequestHead
{
public:
    // The head, "\r\n\r\n" included, must end within this many bytes.
    static constexpr qsizetype kMaxHeadBytes = 16384;

    enum class Verdict {
        Forward,      // `head` and `bodyLength` are set
        Forbidden,    // 403 "Forbidden": malformed request line or not the pairing prefix
        NotAvailable, // 403 "Not available through sharing"
        BadRequest,   // 400 "Bad Request"
    };

    struct Result
    {
        Verdict verdict = Verdict::Forbidden;
        bool countsAsGuess = false; // a refusal that looks like guessing the code
        QByteArray head;            // the head to send upstream, "\r\n\r\n" included
        qint64 bodyLength = 0;
    };

    // Index just past the first "\r\n\r\n" in `buffer`, or -1.
    static qsizetype headEnd(const QByteArray &buffer);
    // `head`: the bytes before the "\r\n\r\n". `prefix`: "/k/" and the pairing code.
    static Result judge(const QByteArray &head, const QByteArray &prefix);

private:
    ProxyRequestHead() = delete;
};
