#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

// One ComfyUI found on this PC.
struct ComfyFound
{
    quint16 port = 0;
    QString version; // "comfyui_version" of /system_stats, empty when the server gave none
};

// Finds the ComfyUI servers listening on this PC: the listening ports of the system, or a range
// of likely ports when it lists none, each probed with /system_stats on 127.0.0.1.
class ComfyFinder : public QObject
{
    Q_OBJECT
public:
    explicit ComfyFinder(QObject *parent = nullptr);

    // Does nothing while a scan runs; its result then reaches every listener.
    void scan();
    bool isScanning() const { return m_scanning; }

    // Where the listening ports are read from; "/" unless a test points it elsewhere.
    void setSystemRoot(const QString &root) { m_root = root; }

    // The port of an address on this PC (80 when it names none), 0 for any other host.
    static quint16 localPort(const QString &address);
    static QString describe(const ComfyFound &found);
    // 8188, 8000, 8190, then the rest of 8000..8300.
    static QList<quint16> fallbackRange();

    // The most bytes of an answer one probe has held since the finder was made.
    qint64 peakAnswerBytes() const { return m_peakAnswerBytes; }

Q_SIGNALS:
    // Sorted by ascending port; empty when nothing answered.
    void finished(const QList<ComfyFound> &found);

private:
    void probe(const QList<quint16> &ports);
    void check(quint16 port);
    void next();

    QString m_root = QStringLiteral("/");
    QList<quint16> m_ports;
    int m_nextIndex = 0;
    int m_pending = 0;
    bool m_scanning = false;
    QList<ComfyFound> m_found;
    qint64 m_peakAnswerBytes = 0;
};
