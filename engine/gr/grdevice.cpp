#include "engine/gr/grdevice.h"

// No device exists yet: every metric is unset and the adapter unknown, which
// makes the preferences choose their most modest graphics defaults.
uint32_t GrDeviceGetMetric(GrDevice*, unsigned) { return 0; }

void GrDeviceGetAdapterInfo(uint32_t* capabilities, uint64_t* memoryBytes) {
    if (capabilities)
        *capabilities = 0;
    if (memoryBytes)
        *memoryBytes = 0;
}

unsigned GrDeviceGetMode(GrDevice*) { return GR_MODE_WINDOWED; }

namespace {
void* s_deviceWindow;
}

bool GrDeviceIsCreated() { return s_deviceWindow != nullptr; }
void* GrDeviceGetWindow() { return s_deviceWindow; }
void GrDeviceSetWindow(void* window) { s_deviceWindow = window; }
