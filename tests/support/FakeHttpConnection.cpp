/*
 * Turns the bytes of one socket into requests and writes their answers back, strictly one at a
 * time. Incoming bytes collect in m_buffer; processBuffer() cuts a complete request off the front,
 * raises m_busy and emits requestReceived. The receiver then calls answer() or answerStreamed(),
 * and finishAnswer() lowers m_busy and either closes the socket or looks at the buffer again.
 * m_closed stops further reading and answering, while m_gone marks that the final clean-up has
 * run.
 */
#include "support/FakeHttpConnection.h"

#include <QDateTime>
#include <QLocale>
#include <QTcpSocket>
#include <QTimeZone>

namespace {
constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qint64 kChunk = 256 * 1024;
constexpr qint64 kHighWater = 1024 * 1024; // keep at most this much queued in the socket

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

QByteArray httpDate()
{
    // The C locale keeps day and month names English whatever the system language. GMT is quoted
    // literal text, so the time passed in has to be UTC.
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}
} // namespace

FakeHttpConnection::FakeHttpConnection(QTcpSocket *socket, int id, QObject *parent)
    : QObject(parent), m_socket(socket), m_id(id)
{
    // From here the socket belongs to this object and is deleted with it.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &FakeHttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &FakeHttpConnection::pump);
    connect(m_socket, &QTcpSocket::disconnected, this, &FakeHttpConnection::onDisconnected);
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
}

FakeHttpConnection::~FakeHttpConnection()
{
    // The child socket is deleted only in the QObject base destructor, when the members here are
    // already gone, so its signals are cut first.
    m_socket->disconnect(this);
}

bool FakeHttpConnection::isOpen() const
{
    return !m_closed;
}

void FakeHttpConnection::onReadyRead()
{
    m_buffer.append(m_socket->readAll());
    if (!m_busy)
        processBuffer();
}

void FakeHttpConnection::processBuffer()
{
    // The queued call from finishAnswer() can arrive after onReadyRead() has already taken the
    // next request, or after a close.
    if (m_busy || m_closed)
        return;
    const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (m_buffer.size() > kMaxHead) {
            // answer() ignores calls while m_busy is false, so the flag goes up even though no
            // request was parsed.
            m_busy = true;
            m_closeAfter = true;
            answer(400, {{"Content-Type", "text/plain; charset=utf-8"}}, "Bad Request", false);
        }
        return;
    }
    FakeHttpRequest request;
    // Splitting at the line feed leaves a carriage return on the lines; trimmed() takes it off.
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    qint64 length = 0;
    bool badHead = requestLine.size() != 3;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        // Covers both a line without a colon (-1) and one with an empty name (0).
        if (colon <= 0) {
            badHead = true;
            continue;
        }
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    if (request.hasHeader("Content-Length")) {
        bool ok = false;
        length = request.header("Content-Length").toLongLong(&ok);
        badHead = badHead || !ok || length < 0;
    }
    if (request.hasHeader("Transfer-Encoding"))
        badHead = true; // chunked bodies are not spoken here
    if (badHead) {
        m_busy = true;
        m_closeAfter = true;
        m_buffer.clear();
        answer(400, {{"Content-Type", "text/plain; charset=utf-8"}}, "Bad Request", false);
        return;
    }
    // Nothing has been removed from the buffer yet, so the head is simply parsed again when more
    // bytes arrive. With headEnd 100 and length 50, 154 bytes are needed.
    if (m_buffer.size() < headEnd + 4 + length)
        return; // the body is still on its way
    request.method = requestLine.at(0);
    request.target = QString::fromLatin1(requestLine.at(1));
    request.version = requestLine.at(2);
    request.body = m_buffer.mid(headEnd + 4, length);
    // Removes this request only; what follows is the start of the next one.
    m_buffer.remove(0, headEnd + 4 + length);
    const int question = request.target.indexOf(QLatin1Char('?'));
    request.path = question < 0 ? request.target : request.target.left(question);
    request.query = question < 0 ? QString() : request.target.mid(question + 1);
    request.connectionId = m_id;
    request.receivedMs = QDateTime::currentMSecsSinceEpoch();
    // The result is not checked: other content types leave `parts` empty, and a broken body keeps
    // the parts read before the break.
    FakeHttpRequest::parseMultipart(request.header("Content-Type"), request.body, &request.parts);

    const QByteArray connection = request.header("Connection").toLower();
    // HTTP/1.0 closes unless keep-alive is asked for, later versions stay open unless close is.
    // The flag is set afresh for each request.
    m_closeAfter = connection.contains("close") || (request.version == "HTTP/1.0" && !connection.contains("keep-alive"));
    // Must precede the signal, since a directly connected receiver may answer before the emit
    // returns.
    m_busy = true;
    Q_EMIT requestReceived(this, request);
}

void FakeHttpConnection::writeHead(int status, const Headers &headers, qint64 length)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    for (const auto &h : headers) {
        // The answer can ask for the close too; finishAnswer() acts on the flag.
        if (h.first.compare("Connection", Qt::CaseInsensitive) == 0 && h.second.toLower().contains("close"))
            m_closeAfter = true;
        head += h.first + ": " + h.second + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += "Date: " + httpDate() + "\r\n";
    head += "Server: Python/3.11 aiohttp/3.8.4\r\n";
    // The leading line break ties the match to the start of a header line, so "Proxy-Connection:"
    // does not count.
    if (m_closeAfter && !head.contains("\r\nConnection:"))
        head += "Connection: close\r\n";
    head += "\r\n";
    m_socket->write(head);
}

void FakeHttpConnection::answer(int status, const Headers &headers, const QByteArray &body, bool headOnly)
{
    if (m_closed || !m_busy)
        return;
    // The length is announced even when headOnly holds the body back, as HTTP expects of an answer
    // to HEAD.
    writeHead(status, headers, body.size());
    if (!headOnly)
        m_socket->write(body);
    finishAnswer();
}

void FakeHttpConnection::answerStreamed(int status, const Headers &headers, qint64 size, const BodySource &source,
                                        bool headOnly, qint64 dropAfter)
{
    if (m_closed || !m_busy)
        return;
    writeHead(status, headers, size);
    if (headOnly) {
        finishAnswer();
        return;
    }
    m_source = source;
    m_offset = 0;
    // The head has already promised the full size, so a cut leaves the peer short: with size 1000
    // and dropAfter 400, m_end is 400. A dropAfter of 1000 or more cuts nothing.
    m_dropAtEnd = dropAfter >= 0 && dropAfter < size;
    m_end = m_dropAtEnd ? dropAfter : size;
    m_streaming = true;
    pump();
}

void FakeHttpConnection::pump()
{
    if (!m_streaming || m_closed)
        return;
    // The level is checked before each write, so the queue can pass the mark by almost one chunk.
    // A body of 600 KiB goes out as 256, 256 and 88 KiB.
    while (m_offset < m_end && m_socket->bytesToWrite() < kHighWater) {
        const qint64 n = qMin(kChunk, m_end - m_offset);
        m_socket->write(m_source(m_offset, n));
        // Advances by the amount asked for, not by what came back, so the source has to return
        // exactly n bytes.
        m_offset += n;
    }
    // The queue is full for now; the next bytesWritten signal resumes here.
    if (m_offset < m_end)
        return;
    // finishAnswer() returns early while this is set, so it has to be cleared first.
    m_streaming = false;
    m_source = nullptr;
    if (m_dropAtEnd) {
        // Out the door first, then gone: the peer sees a body that stops short.
        m_closeAfter = true;
    }
    finishAnswer();
}

void FakeHttpConnection::finishAnswer()
{
    if (m_streaming)
        return;
    m_busy = false;
    if (m_closeAfter) {
        // Set before disconnecting, which may emit disconnected at once. disconnectFromHost()
        // still sends what is queued, so the answer gets out.
        m_closed = true;
        m_socket->disconnectFromHost();
        return;
    }
    // Queued rather than called directly, so that a receiver answering inside requestReceived does
    // not nest one request within another.
    if (!m_buffer.isEmpty())
        QMetaObject::invokeMethod(this, &FakeHttpConnection::processBuffer, Qt::QueuedConnection);
}

void FakeHttpConnection::drop()
{
    if (m_closed)
        return;
    // This also halts a running stream, because pump() returns once m_closed is set.
    m_closed = true;
    m_busy = false;
    m_socket->disconnectFromHost();
}

void FakeHttpConnection::abort()
{
    // Tests m_gone, not m_closed, so a connection still flushing its last bytes can be cut off as
    // well.
    if (m_gone)
        return;
    m_closed = true;
    m_streaming = false;
    m_socket->abort();
    // Called directly in case the socket emitted no disconnected signal; if it did, m_gone makes
    // this a no-op.
    onDisconnected();
}

void FakeHttpConnection::onDisconnected()
{
    if (m_gone)
        return;
    m_gone = true;
    m_closed = true;
    m_streaming = false;
    m_socket->disconnect(this);
    Q_EMIT closed(this);
    // Deferred because this may be running inside a signal of the socket, which is a child of this
    // object.
    deleteLater();
}
