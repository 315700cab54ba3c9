#pragma once

#include <QObject>
#include <QtGlobal>

#include <memory>

// A one-shot timer whose only effect is to wake this PC from sleep shortly before a scheduled
// start; nothing waits on it, the start itself comes from the caller's own check. Where the system
// refuses a wake alarm, the timer runs on the plain wall clock instead and fires only while the PC
// is awake; where no timer can be made, nothing is armed. kind() tells which one is armed, so that
// the user can be told the truth. GUI thread only.
class WakeTimer : public QObject
{
    Q_OBJECT

public:
    enum class Kind {
        None,      // nothing armed
        AwakeOnly, // armed, but a sleeping PC is not woken
        Waking,    // armed as a wake alarm
    };

    // Tests only: what the system is taken to offer.
    enum class Availability {
        System,      // whatever the system gives
        NoWakeAlarm, // the wake alarm is refused, the plain wall clock works
        NoTimer,     // no timer at all
    };

    explicit WakeTimer(QObject *parent = nullptr);
    // Cancels the timer.
    ~WakeTimer() override;

    // Arms one shot `dueMs` milliseconds from now (at least 1 ms), dropping the one armed before.
    Kind arm(qint64 dueMs);
    void cancel();

    // What is armed; a timer that fired stays what it was until cancel() or the next arm().
    Kind kind() const { return m_kind; }

    // What arm() would give now, without arming anything.
    static Kind available();

    static void setAvailabilityForTests(Availability availability);

Q_SIGNALS:
    // The timer went off (the PC was woken, or was awake anyway). Nothing needs to listen.
    void fired();

private:
    struct System;
    void drain();

    std::unique_ptr<System> m_system;
    Kind m_kind = Kind::None;
};
