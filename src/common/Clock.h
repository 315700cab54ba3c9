#pragma once

#include <QDateTime>
#include <QtGlobal>

// The run engine's view of time. Elapsed time runs at the speed the timing scale sets (see
// Timing), and tests can move it forward by hand, so that limits of minutes are reached in
// milliseconds without changing what the production code measures.
class Clock
{
public:
    // Milliseconds on a steady clock; only differences mean anything.
    static qint64 monotonicMs();
    // The wall clock, moved by the same amount as the steady clock when tests advance or scale it.
    static QDateTime now();
    static qint64 nowMsecsSinceEpoch();

    // Tests only.
    static void advance(qint64 ms);
    static void reset();

private:
    friend class Timing;
    static void rebase();
    Clock() = delete;
};
