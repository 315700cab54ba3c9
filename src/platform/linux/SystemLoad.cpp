/*
 * Reads processor times and memory figures from the kernel's text files, afresh on each call and
 * with nothing kept in between. The processor times are running totals, so a load figure needs two
 * cpuTimes() results: the busy share is one minus the idle difference divided by the total
 * difference. A missing file or an unusable line shows as ok being false, which callers must check
 * before using the numbers.
 */
#include "platform/SystemLoad.h"

#include "platform/linux/RootedFile.h"

#include <QByteArrayList>

#include <algorithm>

namespace {

// Adds without wrapping round; a sum that would not fit makes the reading unusable.
bool addChecked(quint64 *sum, quint64 value)
{
    // Compares with the room that is left, since a sum that had already wrapped could look valid.
    if (value > ~quint64(0) - *sum)
        return false;
    *sum += value;
    return true;
}

// Writes the result only after the whole line has parsed, so a bad field leaves ok false and both
// times at zero.
bool parseCpuLine(const QByteArray &line, SystemLoad::CpuTimes *times)
{
    const QByteArrayList fields = line.simplified().split(' ');
    // "cpu" user nice system idle [iowait irq softirq steal [guest guest_nice]]
    if (fields.size() < 5 || fields.at(0) != "cpu")
        return false;
    quint64 total = 0;
    quint64 idle = 0;
    // guest and guest_nice are already counted in user and nice.
    const int counted = int(std::min<qsizetype>(fields.size() - 1, 8));
    // For "cpu 100 0 50 800 50" the total is 1000 and idle is 850, from fields 4 (idle) and 5
    // (iowait).
    for (int i = 1; i <= counted; ++i) {
        bool ok = false;
        const quint64 value = fields.at(i).toULongLong(&ok);
        if (!ok || !addChecked(&total, value))
            return false;
        if ((i == 4 || i == 5) && !addChecked(&idle, value))
            return false;
    }
    times->idle = idle;
    times->total = total;
    times->ok = true;
    return true;
}

} // namespace

SystemLoad::SystemLoad(const QString &root)
    : m_root(root)
{
}

SystemLoad::CpuTimes SystemLoad::cpuTimes() const
{
    CpuTimes times;
    QByteArray text;
    if (!RootedFile::read(m_root, QStringLiteral("proc/stat"), &text))
        return times;
    const QByteArrayList lines = text.split('\n');
    for (const QByteArray &line : lines) {
        // The space after "cpu" selects the line for all cores and passes over "cpu0", "cpu1" and
        // so on.
        if (line.startsWith("cpu ")) {
            parseCpuLine(line, &times);
            break;
        }
    }
    return times;
}

SystemLoad::Memory SystemLoad::memory() const
{
    Memory memory;
    QByteArray text;
    if (!RootedFile::read(m_root, QStringLiteral("proc/meminfo"), &text))
        return memory;
    bool haveTotal = false;
    bool haveAvailable = false;
    const QByteArrayList lines = text.split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray key = line.left(colon);
        if (key != "MemTotal" && key != "MemAvailable")
            continue;
        const QByteArrayList parts = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        // value() gives an empty array when the part is absent, so a line without a number fails
        // the conversion instead of reading out of range.
        const quint64 value = parts.value(0).toULongLong(&ok);
        const QByteArray unit = parts.value(1);
        // The kernel writes kB; anything else is not a size we understand.
        if (!ok || (!unit.isEmpty() && unit != "kB") || value > (~quint64(0) >> 10))
            continue;
        // The limit checked above keeps this product within 64 bits. "16000000 kB" becomes
        // 16384000000 bytes.
        const quint64 bytes = unit.isEmpty() ? value : value * 1024;
        if (key == "MemTotal") {
            memory.totalBytes = bytes;
            haveTotal = true;
        } else {
            memory.availableBytes = bytes;
            haveAvailable = true;
        }
    }
    // Both lines must have been found. An available amount of zero is accepted, a total of zero is
    // not.
    memory.ok = haveTotal && haveAvailable && memory.totalBytes > 0;
    return memory;
}
