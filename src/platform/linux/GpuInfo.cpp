/*
 * Reports the name, memory use and temperature of one graphics adapter, which the constructor
 * picks once. A device opened through NVML wins; otherwise the kernel's card folders are searched
 * and the chosen card's paths are kept. Each read() then fetches fresh figures from that source
 * and flags each group separately, so one failed figure does not hide the others.
 */
#include "platform/GpuInfo.h"

#include "platform/NvmlLibrary.h"
#include "platform/linux/RootedFile.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <climits>

namespace {

const QString kDrm = QStringLiteral("sys/class/drm");

struct AmdCard
{
    QString device; // "sys/class/drm/cardN/device", relative to the root
    QString temperature; // its hwmon temp1_input, empty when there is none
    QString name;
};

// Writes both outputs or neither. A total of zero counts as a failure, so a successful pair has a
// total above zero.
bool readPair(const QString &root, const QString &device, const char *used, const char *total, quint64 *usedBytes,
              quint64 *totalBytes)
{
    quint64 u = 0;
    quint64 t = 0;
    if (!RootedFile::readNumber(root, device + QLatin1Char('/') + QLatin1String(total), &t) || t == 0
        || !RootedFile::readNumber(root, device + QLatin1Char('/') + QLatin1String(used), &u))
        return false;
    *usedBytes = u;
    *totalBytes = t;
    return true;
}

// The AMD card with the most dedicated memory; on a tie the later card, like the adapter
// enumeration on other systems. Connector entries ("card0-DP-1") are not cards.
AmdCard chooseAmdCard(const QString &root)
{
    static const QRegularExpression cardName(QStringLiteral("^card\\d+$"));
    AmdCard best;
    quint64 bestMemory = 0;
    const QStringList entries = RootedFile::entries(root, kDrm);
    for (const QString &entry : entries) {
        if (!cardName.match(entry).hasMatch())
            continue;
        const QString device = kDrm + QLatin1Char('/') + entry + QStringLiteral("/device");
        QByteArray vendor;
        // Only a vendor file that can be read and names another vendor rules a card out; one
        // without a readable file stays in the running.
        if (RootedFile::read(root, device + QStringLiteral("/vendor"), &vendor, 32)
            && vendor.trimmed().toLower() != "0x1002")
            continue;
        quint64 memory = 0;
        // A card that reports 0 bytes still passes while bestMemory is 0, so a card without
        // dedicated memory can be chosen. read() then leaves its vramKnown false but can still
        // report the shared memory.
        if (!RootedFile::readNumber(root, device + QStringLiteral("/mem_info_vram_total"), &memory)
            || memory < bestMemory)
            continue;
        bestMemory = memory;
        // Starts from an empty card, so that the name or sensor of the previous best cannot stay
        // behind when this one has none.
        best = AmdCard();
        best.device = device;
        QByteArray name;
        if (RootedFile::read(root, device + QStringLiteral("/product_name"), &name, 256))
            best.name = QString::fromUtf8(name).trimmed();
        const QStringList monitors = RootedFile::entries(root, device + QStringLiteral("/hwmon"));
        for (const QString &monitor : monitors) {
            const QString input = device + QStringLiteral("/hwmon/") + monitor + QStringLiteral("/temp1_input");
            // The first monitor folder in natural order with this file wins. Only its existence is
            // checked here; the value is read anew by each read().
            if (QFileInfo::exists(RootedFile::path(root, input))) {
                best.temperature = input;
                break;
            }
        }
    }
    return best;
}

} // namespace

struct GpuInfo::Impl
{
    Impl(const QString &root, const QString &nvmlPath)
        : root(root)
        , nvml(nvmlPath)
    {
    }

    QString root;
    NvmlLibrary nvml;
    AmdCard amd;
    QString name;
};

GpuInfo::GpuInfo(const QString &root, const QString &nvmlPath)
    : d(new Impl(root, nvmlPath))
{
    // An NVIDIA card that its library can open is the adapter; the kernel files are the fallback.
    if (d->nvml.hasDevice()) {
        d->name = d->nvml.deviceName();
        return;
    }
    d->amd = chooseAmdCard(root);
    d->name = d->amd.name;
}

GpuInfo::~GpuInfo() = default;

QString GpuInfo::defaultNvmlPath()
{
    return NvmlLibrary::defaultPath();
}

QString GpuInfo::name() const
{
    return d->name;
}

GpuInfo::Reading GpuInfo::read() const
{
    Reading reading;
    if (d->nvml.hasDevice()) {
        // Once NVML has a device, a failed query leaves its flag false and the kernel files are
        // not tried, so figures of two different cards are never mixed.
        reading.vramKnown = d->nvml.memory(&reading.vramUsedBytes, &reading.vramTotalBytes);
        reading.tempKnown = d->nvml.temperature(&reading.tempC);
        return reading;
    }
    if (d->amd.device.isEmpty())
        return reading;
    reading.vramKnown = readPair(d->root, d->amd.device, "mem_info_vram_used", "mem_info_vram_total",
                                 &reading.vramUsedBytes, &reading.vramTotalBytes);
    reading.sharedKnown = readPair(d->root, d->amd.device, "mem_info_gtt_used", "mem_info_gtt_total",
                                   &reading.sharedUsedBytes, &reading.sharedTotalBytes);
    qint64 milli = 0;
    // Millidegrees; a sensor reading below zero tells nothing useful about load.
    if (!d->amd.temperature.isEmpty() && RootedFile::readSigned(d->root, d->amd.temperature, &milli) && milli >= 0
        && milli <= qint64(INT_MAX - 1) * 1000) {
        // Adding 500 rounds to the nearest degree: 45499 gives 45 and 45500 gives 46. The upper
        // bound checked above keeps the result within int.
        reading.tempC = int((milli + 500) / 1000);
        reading.tempKnown = true;
    }
    return reading;
}
