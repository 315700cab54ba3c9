#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkReply;

// The link to the ComfyUI of this PC: probes it once on connect, then keeps a heartbeat while
// connected and reports every state with a message. It carries no run traffic.
class ComfyUiClient : public QObject
{
    Q_OBJECT
public:
    enum State { Disconnected = 0, Connecting = 1, Connected = 2, Failed = 3 };
    Q_ENUM(State)

    explicit ComfyUiClient(QObject *parent = nullptr);

    void connectTo(const QUrl &url);
    void disconnectFrom();

Q_SIGNALS:
    // Emitted on every setState, also when the state stays the same.
    void stateChanged(ComfyUiClient::State state, QString message);

private:
    void setState(State newState, const QString &message);
    void startBeat();
    QUrl probeUrl() const;
    void beat();
    void connectAnswered(QNetworkReply *reply);
    void beatAnswered(QNetworkReply *reply);
    QNetworkReply *probe(int timeoutMs);

    QNetworkAccessManager network;
    QPointer<QNetworkReply> connectReply;
    QPointer<QNetworkReply> beatReply;
    QTimer timer;
    bool wanted = false;
    qint32 misses = 0;

public:
    // Read by the main window.
    State state = Disconnected;
    QUrl base;
};
