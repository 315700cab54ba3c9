#pragma once

#include "platform/GpuInfo.h"
#include "widgets/HardwareSample.h"

#include <QString>

#include <memory>

// Reads processor, memory and graphics figures of this PC. Every source may be missing; its
// values then stay unknown. Not a QObject: the card calls sample() from its own timer.
class HardwareMonitor
{
public:
    // Where the figures come from; tests point them at fixture trees and fake libraries.
    struct Sources
    {
        QString root = QStringLiteral("/");          // below it proc/ and sys/ are read
        QString nvmlLibrary = GpuInfo::defaultNvmlPath(); // empty: no NVIDIA library at all
    };

    HardwareMonitor();
    explicit HardwareMonitor(const Sources &sources);
    ~HardwareMonitor();
    HardwareMonitor(const HardwareMonitor &) = delete;
    HardwareMonitor &operator=(const HardwareMonitor &) = delete;

    // Each call is also the processor baseline of the next, so the first has no processor value.
    HardwareSample sample();

    // Load in percent between two cumulative readings; -1 when the counters give no interval
    // (no time passed, or they went backwards after a reset or a wrap).
    static double cpuPercent(quint64 prevIdle, quint64 prevTotal, quint64 idle, quint64 total);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
