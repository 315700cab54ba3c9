/*
 * Loads the NVIDIA management library at run time and answers questions about its first device.
 * The constructor opens the library, looks up its functions, initialises it and fetches the device
 * handle, in that order, and stops at the first step that fails. The device pointer then stays
 * null, and since every query tests it first, a missing library or card simply makes the queries
 * fail.
 */
#include "platform/NvmlLibrary.h"

#include <QFile>

#include <climits>
#include <cstring>

#include <dlfcn.h>

namespace {

// The few declarations of the library's interface we rely on; its header is not installed.
using NvmlReturn = int;
constexpr NvmlReturn kNvmlSuccess = 0;
using NvmlDevice = void *;
constexpr unsigned int kNvmlTemperatureGpu = 0;
constexpr unsigned int kNvmlNameLength = 96;

// The library fills this through a pointer, so the order and types of the fields must match its
// own structure exactly.
struct NvmlMemory
{
    unsigned long long total;
    unsigned long long free;
    unsigned long long used;
};

using InitFn = NvmlReturn (*)();
using HandleFn = NvmlReturn (*)(unsigned int, NvmlDevice *);
using MemoryFn = NvmlReturn (*)(NvmlDevice, NvmlMemory *);
using TemperatureFn = NvmlReturn (*)(NvmlDevice, unsigned int, unsigned int *);
using NameFn = NvmlReturn (*)(NvmlDevice, char *, unsigned int);

// Gives null when the library lacks the symbol. The address is copied bytewise because C++ does
// not guarantee a cast from a data pointer to a function pointer.
template <typename Fn>
Fn lookUp(void *handle, const char *name)
{
    void *address = dlsym(handle, name);
    Fn fn = nullptr;
    static_assert(sizeof(fn) == sizeof(address), "function and data pointers differ in size");
    if (address)
        std::memcpy(&fn, &address, sizeof(fn));
    return fn;
}

} // namespace

struct NvmlLibrary::Functions
{
    void *handle = nullptr;
    InitFn init = nullptr;
    HandleFn deviceHandle = nullptr;
    MemoryFn memory = nullptr;
    TemperatureFn temperature = nullptr;
    NameFn name = nullptr;
    NvmlDevice device = nullptr;
};

NvmlLibrary::NvmlLibrary(const QString &path)
    : m_fn(new Functions)
{
    // dlopen of no name would hand back the program itself.
    if (path.isEmpty())
        return;
    // RTLD_NOW makes unresolved functions fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's symbols from serving libraries loaded afterwards.
    m_fn->handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_fn->handle)
        return;
    m_fn->init = lookUp<InitFn>(m_fn->handle, "nvmlInit_v2");
    m_fn->deviceHandle = lookUp<HandleFn>(m_fn->handle, "nvmlDeviceGetHandleByIndex_v2");
    m_fn->memory = lookUp<MemoryFn>(m_fn->handle, "nvmlDeviceGetMemoryInfo");
    m_fn->temperature = lookUp<TemperatureFn>(m_fn->handle, "nvmlDeviceGetTemperature");
    m_fn->name = lookUp<NameFn>(m_fn->handle, "nvmlDeviceGetName");
    // Only these two functions are required. The other three may be null, and each query checks
    // its own before calling it.
    if (!m_fn->init || !m_fn->deviceHandle || m_fn->init() != kNvmlSuccess)
        return;
    NvmlDevice device = nullptr;
    if (m_fn->deviceHandle(0, &device) == kNvmlSuccess)
        m_fn->device = device;
}

// The handle stays open on purpose (see the class comment).
NvmlLibrary::~NvmlLibrary() = default;

bool NvmlLibrary::isLoaded() const
{
    return m_fn->handle != nullptr;
}

bool NvmlLibrary::hasDevice() const
{
    return m_fn->device != nullptr;
}

bool NvmlLibrary::memory(quint64 *usedBytes, quint64 *totalBytes) const
{
    if (!m_fn->device || !m_fn->memory)
        return false;
    NvmlMemory info{};
    // On failure the outputs keep their old values; a total of zero is treated as no answer.
    if (m_fn->memory(m_fn->device, &info) != kNvmlSuccess || info.total == 0)
        return false;
    *usedBytes = info.used;
    *totalBytes = info.total;
    return true;
}

bool NvmlLibrary::temperature(int *celsius) const
{
    if (!m_fn->device || !m_fn->temperature)
        return false;
    unsigned int value = 0;
    if (m_fn->temperature(m_fn->device, kNvmlTemperatureGpu, &value) != kNvmlSuccess || value > unsigned(INT_MAX))
        return false;
    *celsius = int(value);
    return true;
}

QString NvmlLibrary::deviceName() const
{
    if (!m_fn->device || !m_fn->name)
        return QString();
    // One byte longer than the size passed to the library, so a terminator fits even after a name
    // that fills all 96 bytes.
    char buffer[kNvmlNameLength + 1] = {};
    if (m_fn->name(m_fn->device, buffer, kNvmlNameLength) != kNvmlSuccess)
        return QString();
    buffer[kNvmlNameLength] = '\0';
    return QString::fromUtf8(buffer).trimmed();
}
