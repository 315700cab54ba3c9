/*
 * Decides where a notice goes and delivers it there. notify() gathers the settings, tray and
 * window state into a Situation, route() turns that into a destination without touching anything
 * else, and the notice then becomes a tray message or a windowNotice() signal. A dropped notice
 * emits nothing.
 */
#include "app/TrayNotifier.h"

#include "model/AppSettings.h"

#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>

TrayNotifier::Route TrayNotifier::route(const Situation &situation)
{
    if (!situation.notificationsOn)
        return Route::Drop;
    // A minimised window can still be reported as active on some desktops, so both states are
    // asked. An urgent notice skips this test but not the settings switch above.
    const bool looking = situation.windowActive && !situation.windowMinimised;
    if (!situation.urgent && looking)
        return Route::Drop;
    return situation.trayAvailable ? Route::Tray : Route::Window;
}

TrayNotifier::TrayNotifier(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_trayCheck([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
{
}

void TrayNotifier::setTrayCheck(std::function<bool()> check)
{
    m_trayCheck = std::move(check);
}

void TrayNotifier::notify(const QString &title, const QString &text, bool urgent)
{
    Situation s;
    s.notificationsOn = AppSettings::instance().notificationsEnabled();
    // An empty check function counts as a desktop without a tray.
    s.trayAvailable = m_trayCheck && m_trayCheck();
    s.urgent = urgent;
    s.windowActive = m_window && m_window->isActiveWindow();
    s.windowMinimised = m_window && m_window->isMinimized();

    const Route r = route(s);
    if (r == Route::Drop)
        return;
    if (r == Route::Tray) {
        ensureTray();
        m_tray->showMessage(title, text, QSystemTrayIcon::Information, kShowMs);
    } else {
        Q_EMIT windowNotice(title, text);
    }
    // Comes after the delivery and carries the route taken, so a listener can tell the two ways
    // apart.
    Q_EMIT shown(title, text, r);
}

void TrayNotifier::ensureTray()
{
    // The icon is made once and reused by later notices; a second one would also connect the click
    // twice.
    if (m_tray)
        return;
    m_tray = new QSystemTrayIcon(m_window);
    // A window without an icon of its own shows the application's.
    QIcon icon = m_window ? m_window->windowIcon() : QApplication::windowIcon();
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    m_tray->setIcon(icon);
    m_tray->setToolTip(QStringLiteral("Quorvantel"));
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, &TrayNotifier::bringBack);
    m_tray->show();
}

void TrayNotifier::bringBack()
{
    if (!m_window)
        return;
    // The window has to leave the minimised state first: raising or activating it does not restore
    // it.
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}
