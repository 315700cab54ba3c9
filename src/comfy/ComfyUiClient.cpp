/*
 * Probes a ComfyUI address with a GET on its system stats and turns the answers into a connection
 * state that is logged and signalled. connectTo sends the first probe; its answer sets the state
 * and arms the timer, whose ticks send further probes. A beat answer re-arms the timer as well, so
 * the link can notice a loss and also recover from one. A reply counts as current while its
 * pointer is still stored, so clearing that pointer makes a late answer drop out.
 */
#include "comfy/ComfyUiClient.h"

#include "comfy/ComfyAddress.h"
#include "common/Timing.h"
#include "model/AppSettings.h"

#include <QLoggingCategory>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>

Q_LOGGING_CATEGORY(lcComfyLink, "qv.comfy.link")

namespace {
constexpr int kConnectTimeoutMs = 5000;
constexpr int kBeatTimeoutMs = 3000;

bool succeeded(QNetworkReply *reply)
{
    return reply->error() == QNetworkReply::NoError
           && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

// The address as a log line may show it: never the pairing code of a shared PC.
QString shown(const QUrl &url)
{
    return ComfyAddress(url.toString(QUrl::FullyEncoded)).shown();
}
} // namespace

ComfyUiClient::ComfyUiClient(QObject *parent) : QObject(parent)
{
    timer.setInterval(Timing::ms(Intervals::kHeartbeatMs));
    connect(&timer, &QTimer::timeout, this, &ComfyUiClient::beat);
}

void ComfyUiClient::setState(State newState, const QString &message)
{
    // The state is stored before the signal goes out, so a directly connected slot already reads
    // the new value.
    state = newState;
    qCInfo(lcComfyLink).noquote() << QMetaEnum::fromType<State>().valueToKey(newState) << shown(base);
    Q_EMIT stateChanged(newState, message);
}

void ComfyUiClient::startBeat()
{
    // After a failure the beat goes on as a retry if auto-connect is on. Callers set the state
    // first, because the choice is made from it.
    const bool on = wanted && (state == Connected || (state == Failed && AppSettings::instance().autoConnect()));
    if (on) {
        // The scale may have changed since construction (tests shrink it).
        timer.start(Timing::ms(Intervals::kHeartbeatMs));
    } else {
        timer.stop();
    }
}

QUrl ComfyUiClient::probeUrl() const
{
    return ComfyAddress(base.toString(QUrl::FullyEncoded)).url(QStringLiteral("/system_stats"));
}

QNetworkReply *ComfyUiClient::probe(int timeoutMs)
{
    QNetworkRequest request(probeUrl());
    request.setTransferTimeout(Timing::timeoutMs(timeoutMs));
    return network.get(request);
}

void ComfyUiClient::connectTo(const QUrl &url)
{
    if (state == Connecting)
        return;
    timer.stop();
    // abort() emits finished at once, so the pointer is cleared before it. beatAnswered then finds
    // a mismatch and just deletes the reply instead of counting a miss.
    if (beatReply) {
        QNetworkReply *reply = beatReply;
        beatReply = nullptr;
        reply->abort();
    }
    wanted = true;
    misses = 0;

    if (!url.isValid() || url.host().isEmpty()) {
        qCInfo(lcComfyLink).noquote() << "address not usable:" << shown(url);
        setState(Failed, tr("The ComfyUI address is not valid. Check it in Settings."));
        return;
    }
    // Stored before setState and probe, which both read it; an unusable address leaves the earlier
    // one in place.
    base = url;
    setState(Connecting, tr("Connecting..."));

    QNetworkReply *reply = probe(kConnectTimeoutMs);
    connectReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { connectAnswered(reply); });
}

void ComfyUiClient::connectAnswered(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != connectReply)
        return;
    connectReply = nullptr;
    if (succeeded(reply))
        setState(Connected, tr("Connected to ComfyUI."));
    else
        setState(Failed, tr("Could not reach ComfyUI. Make sure ComfyUI is opened."));
    startBeat();
}

void ComfyUiClient::beat()
{
    if (!wanted || state == Connecting || beatReply)
        return;
    QNetworkReply *reply = probe(kBeatTimeoutMs);
    beatReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { beatAnswered(reply); });
}

void ComfyUiClient::beatAnswered(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != beatReply)
        return;
    beatReply = nullptr;

    if (succeeded(reply)) {
        misses = 0;
        if (state == Failed)
            setState(Connected, tr("Connected to ComfyUI again."));
        startBeat();
        return;
    }
    // Misses count while connected: the first failed beat makes 1 and keeps the state, a second in
    // a row makes 2 and reports the loss. When the state is already Failed, a failed retry emits
    // no signal.
    if (state == Connected) {
        ++misses;
        if (misses == 1) {
            // One lost beat is no lost link yet.
            startBeat();
            return;
        }
        setState(Failed, tr("The connection to ComfyUI was lost. Make sure ComfyUI is opened."));
    }
    startBeat();
}

void ComfyUiClient::disconnectFrom()
{
    wanted = false;
    timer.stop();
    if (connectReply) {
        QNetworkReply *reply = connectReply;
        connectReply = nullptr;
        reply->abort();
    }
    if (beatReply) {
        QNetworkReply *reply = beatReply;
        beatReply = nullptr;
        reply->abort();
    }
    setState(Disconnected, tr("Disconnected from ComfyUI."));
}
