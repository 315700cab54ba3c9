#pragma once

#include <QObject>
#include <QTimer>

// The header's refresh: a click starts a refresh of every page and holds further clicks off for
// 900 ms, after which the refresh is reported as ended. The window spins the button between the
// two signals.
class RefreshGate : public QObject
{
    Q_OBJECT

public:
    explicit RefreshGate(QObject *parent = nullptr);

    // False, and nothing happens, while the last refresh holds.
    bool request();
    bool isHolding() const { return m_hold.isActive(); }

Q_SIGNALS:
    void started();
    // 900 ms after started(); pages log "Workflows refreshed.".
    void ended();

private:
    QTimer m_hold;
};
