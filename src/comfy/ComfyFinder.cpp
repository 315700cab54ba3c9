#include "comfy/ComfyFinder.h"

#include "platform/ListeningPorts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>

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
    , m_network(new QNetworkAccessManager(this))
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

void ComfyFinder::check(quint16 port)
{
    ++m_pending;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(QStringLiteral("/system_stats"));
    QNetworkRequest request(url);
    request.setTransferTimeout(kProbeTimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, port]() {
        reply->deleteLater();
        --m_pending;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status == 200) {
            const QJsonObject root = QJsonDocument::fromJson(reply->readAll()).object();
            if (root.contains(QLatin1String("system"))) {
                const QJsonValue version = root.value(QLatin1String("system")).toObject().value(QLatin1String("comfyui_version"));
                m_found.append(ComfyFound{port, version.isString() ? version.toString() : QString()});
            }
        }
        next();
    });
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
