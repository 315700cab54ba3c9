/*
 * Decides from the bytes received so far whether an HTTP answer is complete, and extracts its
 * status and body. read() keeps no state and starts from the first byte on each call, so the
 * caller passes the whole buffer again when more has arrived. The head is checked first; the body
 * then ends by its chunks, by Content-Length or by the closing of the connection. Once the other
 * side has closed, an incomplete answer becomes Bad, since the rest can no longer come.
 */
#include "comfy/ProbeAnswer.h"

#include <QByteArrayList>

namespace {
using Result = ProbeAnswer::Result;
using Verdict = ProbeAnswer::Verdict;

Result verdict(Verdict v)
{
    Result r;
    r.verdict = v;
    return r;
}

// Stricter than Qt's own number parsing, which would also take a sign or surrounding spaces.
bool digitsOnly(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Chunked body from `from`: the body when it is whole, More while it is not, Bad for bad framing.
Result unchunk(const QByteArray &bytes, qsizetype from)
{
    Result r;
    qsizetype at = from;
    for (;;) {
        const qsizetype lineEnd = bytes.indexOf("\r\n", at);
        if (lineEnd < 0)
            return verdict(Verdict::More);
        QByteArray sizeText = bytes.mid(at, lineEnd - at);
        // Chunk extensions are ignored: "1a;x=y" reads as "1a", a chunk of 26 bytes.
        const qsizetype semicolon = sizeText.indexOf(';');
        if (semicolon >= 0)
            sizeText.truncate(semicolon);
        sizeText = sizeText.trimmed();
        bool ok = false;
        const qint64 size = sizeText.toLongLong(&ok, 16);
        // The limit of 8 hex digits keeps the sums with `at` below far from overflow in 64 bits.
        if (!ok || size < 0 || sizeText.size() > 8 || sizeText.startsWith('-') || sizeText.startsWith('+'))
            return verdict(Verdict::Bad);
        at = lineEnd + 2;
        if (size == 0) {
            // Trailer lines up to the empty one.
            for (;;) {
                const qsizetype end = bytes.indexOf("\r\n", at);
                if (end < 0)
                    return verdict(Verdict::More);
                if (end == at) {
                    r.verdict = Verdict::Whole;
                    return r;
                }
                at = end + 2;
            }
        }
        // The 2 stands for the line end after the data. For "5\r\nhello\r\n0\r\n\r\n", `at` goes
        // from 0 to 3, then 10, then 13, where the empty line completes the body.
        if (bytes.size() < at + size + 2)
            return verdict(Verdict::More);
        if (bytes.mid(at + size, 2) != "\r\n")
            return verdict(Verdict::Bad);
        r.body += bytes.mid(at, size);
        at += size + 2;
    }
}
} // namespace

ProbeAnswer::Result ProbeAnswer::read(const QByteArray &bytes, bool ended)
{
    if (bytes.size() > kMaxBytes)
        return verdict(Verdict::Bad);
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return verdict(ended ? Verdict::Bad : Verdict::More);

    // Lines end in "\r\n"; a lone line feed or carriage return is framing this reader does not guess at.
    QByteArrayList lines;
    // Runs at least once, even when headEnd is 0, so lines.first() below has an element.
    for (qsizetype at = 0; at <= headEnd;) {
        qsizetype end = bytes.indexOf("\r\n", at);
        if (end < 0 || end > headEnd)
            end = headEnd;
        lines << bytes.mid(at, end - at);
        at = end + 2;
    }
    for (const QByteArray &line : std::as_const(lines)) {
        if (line.contains('\r') || line.contains('\n'))
            return verdict(Verdict::Bad);
    }

    // "HTTP/1.x 200 OK"
    const QByteArrayList parts = lines.first().split(' ');
    // The reason text may be missing or hold several words, as in "HTTP/1.1 404 Not Found"; just
    // the first two parts are checked.
    if (parts.size() < 2 || !parts.at(0).startsWith("HTTP/1.") || parts.at(1).size() != 3 || !digitsOnly(parts.at(1)))
        return verdict(Verdict::Bad);
    const int status = parts.at(1).toInt();
    if (status < 100)
        return verdict(Verdict::Bad);

    qint64 length = -1;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return verdict(Verdict::Bad);
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            // A second Content-Length is refused even when it repeats the first. Nine digits fit
            // the number without overflow.
            if (length >= 0 || !digitsOnly(value) || value.size() > 9)
                return verdict(Verdict::Bad);
            length = value.toLongLong();
        } else if (name == "transfer-encoding") {
            if (value.toLower() != "chunked" || chunked)
                return verdict(Verdict::Bad);
            chunked = true;
        }
    }
    // Two ways of giving the length could disagree about where the body ends.
    if (chunked && length >= 0)
        return verdict(Verdict::Bad);

    const qsizetype bodyStart = headEnd + 4;
    Result r;
    if (chunked) {
        r = unchunk(bytes, bodyStart);
        if (r.verdict == Verdict::More && ended)
            return verdict(Verdict::Bad);
    } else if (length >= 0) {
        // Bytes beyond the stated length do not make the answer Bad; they are cut off below.
        if (bytes.size() - bodyStart < length)
            return verdict(ended ? Verdict::Bad : Verdict::More);
        r.verdict = Verdict::Whole;
        r.body = bytes.mid(bodyStart, qsizetype(length));
    } else {
        // Without a length the answer ends when the other side closes.
        if (!ended)
            return verdict(Verdict::More);
        r.verdict = Verdict::Whole;
        r.body = bytes.mid(bodyStart);
    }
    // An unfinished chunked body comes back as More and keeps status 0.
    if (r.verdict == Verdict::Whole)
        r.status = status;
    return r;
}
