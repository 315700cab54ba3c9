/*
 * A single-shot timer holds refreshes off: its running state alone decides whether request()
 * starts another or turns it away.
 */
#include "app/RefreshGate.h"

#include "common/Timing.h"

RefreshGate::RefreshGate(QObject *parent)
    : QObject(parent)
{
    m_hold.setSingleShot(true);
    connect(&m_hold, &QTimer::timeout, this, &RefreshGate::ended);
}

bool RefreshGate::request()
{
    if (m_hold.isActive())
        return false;
    m_hold.start(Timing::ms(Intervals::kShellRefreshMs));
    Q_EMIT started();
    return true;
}
