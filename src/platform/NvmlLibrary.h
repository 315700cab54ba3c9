#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// The NVIDIA management library, loaded at run time. Every function is looked up on its own and
// one that is missing is simply never called, so a partial or old library still gives what it
// can. The library is never unloaded or shut down: the driver's threads may outlive us.
class NvmlLibrary
{
public:
    static QString defaultPath() { return QStringLiteral("libnvidia-ml.so.1"); }

    explicit NvmlLibrary(const QString &path = defaultPath());
    ~NvmlLibrary();
    NvmlLibrary(const NvmlLibrary &) = delete;
    NvmlLibrary &operator=(const NvmlLibrary &) = delete;

    bool isLoaded() const;
    // Device 0 is open: the library initialised and handed out its handle.
    bool hasDevice() const;

    // False when the device, the function or the call is missing or fails.
    bool memory(quint64 *usedBytes, quint64 *totalBytes) const;
    bool temperature(int *celsius) const;
    QString deviceName() const;

private:
    struct Functions;
    std::unique_ptr<Functions> m_fn;
};
