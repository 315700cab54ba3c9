/*
 * Scales production intervals by one atomic factor, which Clock reads too.
 */
#include "common/Timing.h"

#include "common/Clock.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
std::atomic<double> g_scale{1.0};
}

int Timing::ms(int productionMs)
{
    return int(ms64(productionMs));
}

qint64 Timing::ms64(qint64 productionMs)
{
    if (productionMs <= 0)
        return productionMs;
    const double s = g_scale.load(std::memory_order_relaxed);
    if (s == 1.0)
        return productionMs;
    // Rounds up: 5 ms at scale 0.5 gives 3.
    const double v = std::ceil(double(productionMs) * s);
    return v < 1.0 ? 1 : qint64(v);
}

int Timing::timeoutMs(int productionMs)
{
    // At scale 0.01, 30000 gives 2000, while 1500 stays 1500.
    return std::max(ms(productionMs), std::min(productionMs, kMinTimeoutMs));
}

void Timing::setScale(double scale)
{
    // Written as a negation so that NaN also falls back to 1.0.
    if (!(scale > 0.0))
        scale = 1.0;
    // The clock keeps counting from where it is, at the new speed.
    Clock::rebase();
    g_scale.store(scale, std::memory_order_relaxed);
}

double Timing::scale()
{
    return g_scale.load(std::memory_order_relaxed);
}
