/*
 * Keeps one line of notice and times its removal. The hold timer starts only once the window is
 * active, and its end clears the line through the same signal that showed it.
 */
#include "app/WindowNotice.h"

#include "app/TrayNotifier.h"
#include "common/Timing.h"

#include <QCoreApplication>

WindowNotice::WindowNotice(QObject *parent)
    : QObject(parent)
{
    m_hold.setSingleShot(true);
    connect(&m_hold, &QTimer::timeout, this, &WindowNotice::clear);
}

void WindowNotice::post(const QString &title, const QString &text, bool windowActive)
{
    m_text = title.isEmpty() ? text : QCoreApplication::translate("MainWindow", "%1: %2").arg(title, text);
    // Without this, a newer notice would inherit what is left of the older one's time, since
    // windowActivated() does not restart a running timer.
    m_hold.stop();
    Q_EMIT changed(m_text);
    if (windowActive)
        windowActivated();
}

void WindowNotice::windowActivated()
{
    // Returning to the window during the hold does not extend it.
    if (!m_text.isEmpty() && !m_hold.isActive())
        m_hold.start(Timing::ms(TrayNotifier::kShowMs));
}

void WindowNotice::clear()
{
    // Emptied before the signal, so text() agrees with what receivers are told.
    m_text.clear();
    Q_EMIT changed(QString());
}
