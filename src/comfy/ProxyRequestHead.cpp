/*
 * Decides whether a shared request may go on to the local ComfyUI and builds the head to send
 * there. headEnd() finds where the head stops, and judge() works on the bytes before that blank
 * line. judge() checks the framing first, because splitting into lines relies on it, then the
 * request line, the path and each header. The new head grows as headers pass, and a refusal
 * returns a fresh Result, so a half-built head does not get out.
 */
#include "comfy/ProxyRequestHead.h"

#include <QByteArrayList>

#include <limits>

namespace {
using Verdict = ProxyRequestHead::Verdict;
using Result = ProxyRequestHead::Result;

Result refuse(Verdict verdict, bool counts = false)
{
    Result result;
    result.verdict = verdict;
    result.countsAsGuess = counts;
    return result;
}

bool isControl(char c)
{
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // without this cast.
    const auto u = uchar(c);
    return u < 0x20 || u == 0x7f;
}

// Every CR belongs to a CRLF, every LF follows a CR, and no other control byte appears.
bool cleanFraming(const QByteArray &head)
{
    const qsizetype n = head.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = head.at(i);
        if (c == '\r') {
            if (i + 1 >= n || head.at(i + 1) != '\n')
                return false;
            // Skips the LF just checked; otherwise the next turn would refuse it as a control
            // byte.
            ++i;
        } else if (isControl(c)) {
            // A lone LF ends up here, and so does a tab, even inside a header value.
            return false;
        }
    }
    return true;
}

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

bool startsWithNoCase(const QByteArray &text, const QByteArray &start)
{
    return text.size() >= start.size() && qstrnicmp(text.constData(), start.constData(), start.size()) == 0;
}

// 1 to 19 plain digits that fit a signed 64-bit number.
bool parseLength(const QByteArray &value, qint64 *length)
{
    if (value.isEmpty() || value.size() > 19)
        return false;
    qint64 total = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return false;
        const int digit = c - '0';
        // Tested before multiplying, so `total` cannot overflow. At 922337203685477580 a next
        // digit 7 still fits, giving the largest qint64, while an 8 is refused.
        if (total > (std::numeric_limits<qint64>::max() - digit) / 10)
            return false;
        total = total * 10 + digit;
    }
    *length = total;
    return true;
}

bool allowedPath(const QByteArray &method, const QByteArray &path)
{
    if (method == "GET" || method == "HEAD") {
        if (path == "/system_stats" || path == "/queue" || path == "/object_info" || path == "/view"
            || path == "/history")
            return true;
        // 9 is the length of "/history/", so something must follow the slash; 13 does the same for
        // "/object_info/".
        if (path.startsWith("/history/") && path.size() > 9)
            return true;
        return path.startsWith("/object_info/") && path.size() > 13;
    }
    if (method == "POST")
        return path == "/prompt" || path == "/queue" || path == "/interrupt" || path == "/upload/image";
    return false;
}

bool cleanTarget(const QByteArray &target)
{
    for (const char c : target) {
        if (c == ' ' || isControl(c) || uchar(c) >= 0x80)
            return false;
    }
    return true;
}
} // namespace

qsizetype ProxyRequestHead::headEnd(const QByteArray &buffer)
{
    const qsizetype at = buffer.indexOf("\r\n\r\n");
    // The index lies past the 4 bytes of the blank line, which judge() does not want in its
    // `head`.
    return at < 0 ? -1 : at + 4;
}

ProxyRequestHead::Result ProxyRequestHead::judge(const QByteArray &head, const QByteArray &prefix)
{
    if (!cleanFraming(head))
        return refuse(Verdict::BadRequest);
    const QByteArrayList lines = head.split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(' ') || line.startsWith('\t'))
            return refuse(Verdict::BadRequest); // folded or indented lines hide headers
    }
    // After the split each line but the last still ends in '\r', which is cut here; the last has
    // none because the head stops before its line end.
    auto text = [&lines](qsizetype i) { return lines.at(i).chopped(i + 1 < lines.size() ? 1 : 0); };

    const QByteArrayList parts = text(0).split(' ');
    bool guessing = false;
    // Looked at before the part count, so a malformed line that tries a "/k/" path counts as a
    // guess too, while a request for "/favicon.ico" does not.
    for (qsizetype i = 1; i < parts.size(); ++i)
        guessing = guessing || startsWithNoCase(parts.at(i), "/k/");
    // Splitting at single spaces means that a doubled space yields a fourth part and is refused.
    if (parts.size() != 3)
        return refuse(Verdict::Forbidden, guessing);
    const QByteArray &method = parts.at(0);
    const QByteArray &target = parts.at(1);
    const QByteArray &version = parts.at(2);
    // The prefix must be followed by '/', '?' or nothing: with "/k/ABCD", the target
    // "/k/abcd/queue" passes and "/k/ABCDE/queue" does not.
    if (!target.startsWith('/') || !startsWithNoCase(target, prefix)
        || (target.size() > prefix.size() && target.at(prefix.size()) != '/' && target.at(prefix.size()) != '?'))
        return refuse(Verdict::Forbidden, guessing);
    if (!cleanTarget(target))
        return refuse(Verdict::BadRequest);

    // "/k/ABCD/view?a=1" becomes "/view?a=1", and a bare "/k/ABCD" becomes "/", which
    // allowedPath() then refuses.
    QByteArray rest = target.mid(prefix.size());
    if (rest.isEmpty() || rest.startsWith('?'))
        rest.prepend('/');
    const qsizetype query = rest.indexOf('?');
    const QByteArray path = query < 0 ? rest : rest.left(query);
    // Escapes in the path are refused instead of decoded, so the path compared with the list is
    // the one sent on. The query may still contain them.
    if (path.contains("..") || path.contains('%') || path.contains('\\'))
        return refuse(Verdict::NotAvailable);
    if (!allowedPath(method, path) || !version.startsWith("HTTP/1."))
        return refuse(Verdict::NotAvailable);

    Result result;
    result.verdict = Verdict::Forward;
    result.head = method + ' ' + rest + ' ' + version + "\r\n";
    bool haveLength = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = text(i);
        const qsizetype colon = line.indexOf(':');
        // The name must be a token right up to the colon, so "Host : x" is refused for its space.
        if (colon < 0 || !isToken(line.left(colon)))
            return refuse(Verdict::BadRequest);
        const QByteArray name = line.left(colon).toLower();
        // The body is measured by Content-Length alone, so a chunked body or a switch of protocol
        // could not be followed.
        if (name == "transfer-encoding" || name == "upgrade")
            return refuse(Verdict::BadRequest);
        if (name == "content-length") {
            // Without this header bodyLength stays 0. The line itself is also forwarded.
            if (haveLength || !parseLength(line.mid(colon + 1).trimmed(), &result.bodyLength))
                return refuse(Verdict::BadRequest);
            // Remembered apart from the value, since a length of 0 must also rule out a second
            // header.
            haveLength = true;
        } else if (name == "connection" || name == "keep-alive" || name == "proxy-connection") {
            // The sender's wishes for its own connection are dropped, because "Connection: close"
            // is added below.
            continue;
        }
        result.head += line + "\r\n";
    }
    result.head += "Connection: close\r\n\r\n";
    return result;
}
