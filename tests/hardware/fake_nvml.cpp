// A stand-in for the NVIDIA management library with one fixed card. Built in variants:
// FAKE_NVML_NO_TEMPERATURE leaves out the temperature function, FAKE_NVML_INIT_FAILS makes the
// initialisation report an error, so no device may ever be asked.
#include <cstring>

namespace {
int g_device = 0;
bool g_initialised = false;
} // namespace

extern "C" {

struct FakeNvmlMemory
{
    unsigned long long total;
    unsigned long long free;
    unsigned long long used;
};

__attribute__((visibility("default"))) int nvmlInit_v2()
{
#ifdef FAKE_NVML_INIT_FAILS
    return 1; // NVML_ERROR_UNINITIALIZED
#else
    g_initialised = true;
    return 0;
#endif
}

__attribute__((visibility("default"))) int nvmlDeviceGetHandleByIndex_v2(unsigned int index, void **device)
{
    if (!g_initialised || index != 0 || !device)
        return 2; // NVML_ERROR_INVALID_ARGUMENT
    *device = &g_device;
    return 0;
}

__attribute__((visibility("default"))) int nvmlDeviceGetMemoryInfo(void *device, FakeNvmlMemory *memory)
{
    if (device != &g_device || !memory)
        return 2;
    memory->total = 12ULL << 30;
    memory->used = 3ULL << 30;
    memory->free = memory->total - memory->used;
    return 0;
}

#ifndef FAKE_NVML_NO_TEMPERATURE
__attribute__((visibility("default"))) int nvmlDeviceGetTemperature(void *device, unsigned int sensor,
                                                                    unsigned int *celsius)
{
    if (device != &g_device || sensor != 0 || !celsius)
        return 2;
    *celsius = 71;
    return 0;
}
#endif

__attribute__((visibility("default"))) int nvmlDeviceGetName(void *device, char *name, unsigned int length)
{
    static const char kName[] = "NVIDIA GeForce RTX 4070";
    if (device != &g_device || !name || length < sizeof(kName))
        return 7; // NVML_ERROR_INSUFFICIENT_SIZE
    std::memcpy(name, kName, sizeof(kName));
    return 0;
}
}
