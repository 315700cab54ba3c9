#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// The graphics adapter of this machine: its name, memory in use and temperature. An NVIDIA card
// is asked through its management library; otherwise the AMD card with the most dedicated
// memory is read from the kernel's files below the root folder. The adapter is chosen once.
class GpuInfo
{
public:
    struct Reading
    {
        bool vramKnown = false;
        quint64 vramUsedBytes = 0;
        quint64 vramTotalBytes = 0;
        bool sharedKnown = false; // memory the card borrows from the system
        quint64 sharedUsedBytes = 0;
        quint64 sharedTotalBytes = 0;
        bool tempKnown = false;
        int tempC = 0;
    };

    explicit GpuInfo(const QString &root = QStringLiteral("/"), const QString &nvmlPath = defaultNvmlPath());
    ~GpuInfo();
    GpuInfo(const GpuInfo &) = delete;
    GpuInfo &operator=(const GpuInfo &) = delete;

    static QString defaultNvmlPath();

    // Empty when no adapter was found or it gives no name.
    QString name() const;
    Reading read() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
