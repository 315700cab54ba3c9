#include "comfy/ComfyFinder.h"

#include "comfy/ProbeAnswer.h"
#include "platform/ListeningPorts.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {
constexpr int kWindow = 24;          // probes in flight at once
constexpr int kProbeTimeoutMs = 1500;

QUrl typedUrl(const QString &address)
{
    const QString text = address.trimmed();
    return QUrl(text.contains(QLatin1String("://")) ? text : QLatin1String("http://") + text);
}
} // namespace

ComfyFinder::ComfyFinder(QObject *parent)
    : QObject(parent)
{
}

void ComfyFinder::scan()
{
    if (m_scanning)
        return;
    m_scanning = true;
    m_found.clear();
    // The system's socket table stands in for "netstat"; no process is started.
    const QList<quint16> listening = ListeningPorts(m_root).ports();
    probe(listening.isEmpty() ? fallbackRange() : listening);
}

quint16 ComfyFinder::localPort(const QString &address)
{
    const QUrl url = typedUrl(address);
    if (!url.isValid())
        return 0;
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost") && host != QLatin1String("::1"))
        return 0;
    return quint16(url.port(80));
}

QString ComfyFinder::describe(const ComfyFound &found)
{
    if (found.version.isEmpty())
        return tr("ComfyUI on port %1").arg(found.port);
    return tr("ComfyUI on port %1 (version %2)").arg(found.port).arg(found.version);
}

QList<quint16> ComfyFinder::fallbackRange()
{
    QList<quint16> ports{8188, 8000, 8190};
    for (quint16 port = 8000; port <= 8300; ++port) {
        if (!ports.contains(port))
            ports.append(port);
    }
    return ports;
}

void ComfyFinder::probe(const QList<quint16> &ports)
{
    m_ports = ports;
    m_nextIndex = 0;
    if (m_ports.isEmpty()) {
        m_scanning = false;
        Q_EMIT finished(m_found);
        return;
    }
    while (m_nextIndex < m_ports.size() && m_nextIndex < kWindow)
        check(m_ports.at(m_nextIndex++));
}

// Other programs on this PC may answer anything, without end or a byte at a time. So the request
// goes over a plain socket read by hand: a probe reads at most ProbeAnswer::kMaxBytes and ends
// kProbeTimeoutMs after it began, whatever arrives, and one port's answer never holds up the
// others (Qt's HTTP client neither bounds a head nor counts time while data trickles in).
void ComfyFinder::check(quint16 port)
{
    ++m_pending;
    auto *socket = new QTcpSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setReadBufferSize(ProbeAnswer::kMaxBytes + 1);
    auto answer = std::make_shared<QByteArray>();
    auto open = std::make_shared<bool>(true);
    // Called on every event of the probe; `failed` ends it without a server.
    const auto step = [this, socket, port, answer, open](bool closed, bool failed) {
        if (!*open)
            return;
        ProbeAnswer::Result result;
        if (!failed) {
            result = ProbeAnswer::read(*answer, closed);
            if (result.verdict == ProbeAnswer::Verdict::More)
                return;
        }
        *open = false;
        if (!failed && result.verdict == ProbeAnswer::Verdict::Whole && result.status == 200) {
            const QJsonObject root = QJsonDocument::fromJson(result.body).object();
            if (root.contains(QLatin1String("system"))) {
                const QJsonValue version = root.value(QLatin1String("system")).toObject().value(QLatin1String("comfyui_version"));
                m_found.append(ComfyFound{port, version.isString() ? version.toString() : QString()});
            }
        }
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        --m_pending;
        next();
    };
    const auto take = [this, socket, answer]() {
        answer->append(socket->read(ProbeAnswer::kMaxBytes + 1 - answer->size()));
        m_peakAnswerBytes = std::max(m_peakAnswerBytes, qint64(answer->size()));
    };
    connect(socket, &QTcpSocket::connected, this, [socket, port]() {
        socket->write("GET /system_stats HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                      + "\r\nAccept: application/json\r\nConnection: close\r\n\r\n");
    });
    connect(socket, &QTcpSocket::readyRead, this, [take, step]() {
        take();
        step(false, false);
    });
    connect(socket, &QTcpSocket::disconnected, this, [take, step]() {
        take();
        step(true, false);
    });
    // The other side closing ends an answer without a length; disconnected tells that.
    connect(socket, &QAbstractSocket::errorOccurred, this, [step](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            step(true, true);
    });
    QTimer::singleShot(kProbeTimeoutMs, socket, [step]() { step(true, true); });
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
}

void ComfyFinder::next()
{
    if (m_nextIndex < m_ports.size()) {
        check(m_ports.at(m_nextIndex++));
        return;
    }
    if (m_pending > 0 || !m_scanning)
        return;
    m_scanning = false;
    std::sort(m_found.begin(), m_found.end(),
              [](const ComfyFound &a, const ComfyFound &b) { return a.port < b.port; });
    Q_EMIT finished(m_found);
}
