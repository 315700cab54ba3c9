#pragma once

#include "support/FakeHttpRequest.h"

#include <QByteArray>
#include <QObject>

#include <functional>

class QTcpSocket;

// One keep-alive HTTP/1.1 connection of the fake server: reads requests one at a time (Content-Length
// bodies), hands each to the owner and writes its answer. Further requests wait in the buffer until the
// current one is answered, so a request that is never answered blocks its connection as a real hang would.
class FakeHttpConnection : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // Produces `length` body bytes starting at `offset`.
    using BodySource = std::function<QByteArray(qint64 offset, qint64 length)>;

    FakeHttpConnection(QTcpSocket *socket, int id, QObject *parent = nullptr);
    ~FakeHttpConnection() override;

    int id() const { return m_id; }
    bool isOpen() const;

    // Answers the request in hand. `headers` should carry Content-Type; Content-Length, Date and Server
    // are added. A "Connection: close" header closes the connection once the answer is out.
    void answer(int status, const Headers &headers, const QByteArray &body, bool headOnly);
    // The same with a body of `size` bytes written in chunks as the socket drains; with `dropAfter` >= 0
    // the connection closes after that many body bytes.
    void answerStreamed(int status, const Headers &headers, qint64 size, const BodySource &source, bool headOnly,
                        qint64 dropAfter = -1);
    // Closes without an answer (the peer sees the remote host close).
    void drop();
    // Closes at once, pending bytes dropped (going down).
    void abort();

Q_SIGNALS:
    void requestReceived(FakeHttpConnection *connection, const FakeHttpRequest &request);
    void closed(FakeHttpConnection *connection);

private:
    void onReadyRead();
    void processBuffer();
    void pump();
    void finishAnswer();
    void writeHead(int status, const Headers &headers, qint64 length);
    void onDisconnected();

    QTcpSocket *m_socket;
    int m_id;
    QByteArray m_buffer;
    bool m_busy = false;          // a request waits for its answer
    bool m_closeAfter = false;    // the request or the answer asked to close
    bool m_closed = false;
    bool m_gone = false;
    BodySource m_source;
    qint64 m_offset = 0;
    qint64 m_end = 0;
    bool m_dropAtEnd = false;
    bool m_streaming = false;
};
