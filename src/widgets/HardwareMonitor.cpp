/*
 * Turns raw processor, memory and graphics readings into one HardwareSample, whose numbers stay -1
 * where a source gave nothing. The processor counters are cumulative, so sample() keeps the last
 * good pair in Impl and hands it with the new pair to cpuPercent(), which subtracts them through
 * signedDelta(). Memory figures need no history and are only converted from bytes to GiB.
 */
#include "widgets/HardwareMonitor.h"

#include "platform/GpuInfo.h"
#include "platform/SystemLoad.h"

#include <algorithm>
#include <limits>

namespace {

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// now - before as a signed number; false when the difference does not fit.
bool signedDelta(quint64 now, quint64 before, qint64 *out)
{
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max());
    if (now >= before) {
        if (now - before > limit)
            return false;
        *out = qint64(now - before);
    } else {
        if (before - now > limit)
            return false;
        *out = -qint64(before - now);
    }
    return true;
}

} // namespace

struct HardwareMonitor::Impl
{
    explicit Impl(const Sources &sources)
        : load(sources.root)
        , gpu(sources.root, sources.nvmlLibrary)
    {
    }

    SystemLoad load;
    GpuInfo gpu;
    bool havePrev = false;
    quint64 prevIdle = 0;
    quint64 prevTotal = 0;
};

HardwareMonitor::HardwareMonitor()
    : HardwareMonitor(Sources())
{
}

HardwareMonitor::HardwareMonitor(const Sources &sources)
    : d(new Impl(sources))
{
}

// Defined here because unique_ptr needs the complete Impl to delete it.
HardwareMonitor::~HardwareMonitor() = default;

double HardwareMonitor::cpuPercent(quint64 prevIdle, quint64 prevTotal, quint64 idle, quint64 total)
{
    // Signed on purpose: counters that step back must not wrap round into huge loads.
    qint64 totalDelta = 0;
    qint64 idleDelta = 0;
    if (!signedDelta(total, prevTotal, &totalDelta) || !signedDelta(idle, prevIdle, &idleDelta) || totalDelta <= 0)
        return -1;
    // With 200 ticks passed and 150 of them idle, busy is 50 and the load 25 %. An idle counter
    // that stepped back makes busy exceed the total, which the clamp turns into 100.
    const double busy = double(totalDelta) - double(idleDelta);
    return std::clamp(busy * 100.0 / double(totalDelta), 0.0, 100.0);
}

HardwareSample HardwareMonitor::sample()
{
    HardwareSample s;

    const SystemLoad::CpuTimes times = d->load.cpuTimes();
    if (times.ok) {
        if (d->havePrev)
            s.cpuPercent = cpuPercent(d->prevIdle, d->prevTotal, times.idle, times.total);
        // Stored even when cpuPercent() returned -1, so one reset costs a single reading. A failed
        // read keeps the old pair, and the next load then covers the longer interval.
        d->prevIdle = times.idle;
        d->prevTotal = times.total;
        d->havePrev = true;
    }

    const SystemLoad::Memory memory = d->load.memory();
    if (memory.ok) {
        // The min keeps the unsigned subtraction from wrapping when more is reported available
        // than exists.
        const quint64 used = memory.totalBytes - std::min(memory.availableBytes, memory.totalBytes);
        s.ramUsedGB = double(used) / kGiB;
        s.ramTotalGB = double(memory.totalBytes) / kGiB;
    }

    s.gpuName = d->gpu.name();
    const GpuInfo::Reading gpu = d->gpu.read();
    if (gpu.vramKnown) {
        s.vramUsedGB = double(gpu.vramUsedBytes) / kGiB;
        s.vramTotalGB = double(gpu.vramTotalBytes) / kGiB;
    }
    if (gpu.sharedKnown) {
        s.sharedUsedGB = double(gpu.sharedUsedBytes) / kGiB;
        s.sharedTotalGB = double(gpu.sharedTotalBytes) / kGiB;
    }
    if (gpu.tempKnown)
        s.gpuTempC = gpu.tempC;
    return s;
}
