#pragma once

#include <QString>
#include <QtGlobal>

// The pure rules of the worker's failure policy: which failure texts mean a full disk or a
// memory error, and how long a scene may take on a PC.
class RunnerFailurePolicy
{
public:
    // "No space left on device" in any case, or "Errno 28" exactly.
    static bool isDiskFull(const QString &text);
    static bool isMemoryError(const QString &text);

    // 0 = no limit. With the automatic limit: four times the average once three scenes were
    // timed, never below ten minutes. Without it: the manual minutes, plus five minutes of
    // grace until the first scene was timed.
    static qint64 limitMs(bool autoLimit, int limitMinutes, qint64 sumMs, int timedScenes);
    // Minutes of a limit as the texts show them, rounded up.
    static qint64 limitMinutes(qint64 limitMs);

private:
    RunnerFailurePolicy() = delete;
};
