/*
 * Drives one ComfyUI link from two sources, the user's click and a repeating timer; both start a
 * finder scan whose result arrives in comfyFound. m_userScan tells the two apart there. A server
 * picked from the result is written to the settings and connected through startConnect, and the
 * link's reports in stateChanged then set the button, the hint and the rescan timer. The show
 * functions store a value in m_shown before they emit it, so a slot that reads shown() finds the
 * new one.
 */
#include "app/ComfyLinkControl.h"

#include "comfy/Connections.h"
#include "common/Timing.h"
#include "model/AppSettings.h"

// The texts belong to the main window, whose header shows them.
namespace {
QString connectCaption()
{
    return QCoreApplication::translate("MainWindow", "Connect to ComfyUI");
}

// The port the hint names: the one written in the address, else the scheme's own.
int portOf(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}
} // namespace

ComfyLinkControl::Display ComfyLinkControl::display(ComfyUiClient::State state, const QUrl &watched)
{
    switch (state) {
    case ComfyUiClient::Connecting:
        return {QCoreApplication::translate("MainWindow", "Connecting..."), QStringLiteral("connecting"), QString()};
    case ComfyUiClient::Connected:
        return {QCoreApplication::translate("MainWindow", "Disconnect ComfyUI"), QStringLiteral("connected"),
                QString()};
    // The caption invites a new click, because connectClicked treats a failed link like a
    // disconnected one and scans again.
    case ComfyUiClient::Failed:
        return {
            connectCaption(), QStringLiteral("failed"),
            QCoreApplication::translate("MainWindow", "Make sure ComfyUI is opened (port %1)").arg(portOf(watched))};
    case ComfyUiClient::Disconnected:
        break;
    }
    return {connectCaption(), QStringLiteral("idle"), QString()};
}

QList<ComfyFound> ComfyLinkControl::candidates(const QList<ComfyFound> &found, const QList<ComfyConnection> &extras)
{
    QList<quint16> excluded;
    for (const ComfyConnection &pc : extras) {
        if (const quint16 port = ComfyFinder::localPort(pc.url))
            excluded.append(port);
    }
    QList<ComfyFound> offered;
    for (const ComfyFound &f : found) {
        if (!excluded.contains(f.port))
            offered.append(f);
    }
    return offered;
}

QString ComfyLinkControl::lookingCaption()
{
    return QCoreApplication::translate("MainWindow", "Looking for ComfyUI...");
}

QString ComfyLinkControl::noneFoundHint()
{
    return QCoreApplication::translate("MainWindow", "No ComfyUI found on this PC. Open ComfyUI first.");
}

QString ComfyLinkControl::allAddedHint()
{
    return QCoreApplication::translate("MainWindow", "The ComfyUI on this PC is already added with the \"+\" button.");
}

QString ComfyLinkControl::foundLine(const ComfyFound &found)
{
    return QCoreApplication::translate("MainWindow", "%1 found. Connecting to it.").arg(ComfyFinder::describe(found));
}

ComfyLinkControl::ComfyLinkControl(QObject *parent)
    : QObject(parent)
    , m_shown(display(ComfyUiClient::Disconnected, QUrl()))
{
    connect(&m_client, &ComfyUiClient::stateChanged, this, &ComfyLinkControl::stateChanged);
    connect(&m_finder, &ComfyFinder::finished, this, &ComfyLinkControl::comfyFound);
    m_rescan.setInterval(Timing::ms(Intervals::kShellRescanMs));
    connect(&m_rescan, &QTimer::timeout, this, &ComfyLinkControl::rescan);
}

void ComfyLinkControl::connectClicked()
{
    switch (m_client.state) {
    case ComfyUiClient::Connecting:
        return;
    case ComfyUiClient::Connected:
        // The button is not touched here; it changes when the link reports its new state to
        // stateChanged.
        m_client.disconnectFrom();
        return;
    case ComfyUiClient::Disconnected:
    case ComfyUiClient::Failed:
        break;
    }
    // Two scans never overlap: a click during one is ignored.
    if (m_finder.isScanning())
        return;
    // Must be set before scan(), since comfyFound reads it to decide whether it may change the
    // caption and ask the user.
    m_userScan = true;
    showCaption(lookingCaption());
    showHint(QString());
    m_finder.scan();
}

void ComfyLinkControl::startConnect()
{
    // fromUserInput adds the scheme when the stored address has none.
    m_client.connectTo(QUrl::fromUserInput(AppSettings::instance().comfyUrl()));
}

void ComfyLinkControl::comfyFound(const QList<ComfyFound> &found)
{
    const bool byUser = m_userScan;
    // Cleared before the first return, so no way out can make the next timer scan pass for the
    // user's.
    m_userScan = false;
    const QList<ComfyFound> offered = candidates(found, Connections::extras());
    const quint16 current = ComfyFinder::localPort(AppSettings::instance().comfyUrl());

    if (!byUser) {
        // The link may have changed while the scan ran; an automatic result replaces only a link
        // that is still failed.
        if (m_client.state != ComfyUiClient::Failed || offered.isEmpty())
            return;
        for (const ComfyFound &f : offered) {
            // The link's own heartbeat keeps probing that address and comes back by itself.
            if (f.port == current)
                return;
        }
        // Nobody asked for this switch, so the first server is taken without the chooser and the
        // log announces it.
        use(offered.first(), true);
        return;
    }

    // The link may have come up by itself during the scan; then it is kept.
    if (m_client.state == ComfyUiClient::Connected)
        return;
    if (offered.isEmpty()) {
        showCaption(connectCaption());
        showHint(found.isEmpty() ? noneFoundHint() : allAddedHint());
        return;
    }
    if (offered.size() == 1) {
        use(offered.first(), false);
        return;
    }
    // Restored before the chooser runs, because the user may cancel it and then no state change
    // would replace the looking caption.
    showCaption(connectCaption());
    const int chosen = m_chooser ? m_chooser(offered, current) : -1;
    if (chosen >= 0 && chosen < offered.size())
        use(offered.at(chosen), false);
}

void ComfyLinkControl::use(const ComfyFound &found, bool announce)
{
    // Stored first, because startConnect reads the address back from the settings.
    AppSettings::instance().setComfyUrl(QStringLiteral("http://127.0.0.1:%1").arg(found.port));
    if (announce)
        Q_EMIT pageLog(foundLine(found));
    startConnect();
}

void ComfyLinkControl::stateChanged(ComfyUiClient::State state, const QString &message)
{
    const QUrl watched = m_client.base;
    switch (state) {
    case ComfyUiClient::Connected: {
        QString address = watched.toString();
        while (address.endsWith(QLatin1Char('/')))
            address.chop(1);
        if (!address.isEmpty())
            AppSettings::instance().setComfyUrl(address);
        m_rescan.stop();
        break;
    }
    case ComfyUiClient::Failed:
        // A failed link elsewhere is not looked for on this PC. The timer keeps its rhythm when
        // the link reports the failure again.
        if (ComfyFinder::localPort(watched.toString()) != 0 && AppSettings::instance().autoConnect()) {
            if (!m_rescan.isActive())
                m_rescan.start(Timing::ms(Intervals::kShellRescanMs));
        } else {
            m_rescan.stop();
        }
        break;
    case ComfyUiClient::Disconnected:
        m_rescan.stop();
        // Sent for a disconnect only; a failed link does not emit it.
        Q_EMIT comfyDisconnected();
        break;
    case ComfyUiClient::Connecting:
        m_rescan.stop();
        break;
    }
    const Display d = display(state, watched);
    showButton(d.caption, d.state);
    showHint(d.hint);
    Q_EMIT pageLog(message);
}

void ComfyLinkControl::rescan()
{
    // Checked at each tick: the setting may have been turned off since the timer started, and a
    // user's scan may be running. m_userScan stays false, so the result counts as automatic.
    if (m_client.state != ComfyUiClient::Failed || !AppSettings::instance().autoConnect() || m_finder.isScanning())
        return;
    m_finder.scan();
}

void ComfyLinkControl::showButton(const QString &caption, const QString &state)
{
    m_shown.caption = caption;
    m_shown.state = state;
    Q_EMIT buttonChanged(caption, state);
}

void ComfyLinkControl::showCaption(const QString &caption)
{
    m_shown.caption = caption;
    Q_EMIT captionChanged(caption);
}

void ComfyLinkControl::showHint(const QString &hint)
{
    m_shown.hint = hint;
    Q_EMIT hintChanged(hint);
}
