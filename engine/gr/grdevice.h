// The graphics device's metrics and the adapter description, as far as
// modules below the user interface read them.
#pragma once

#include <stdint.h>

struct GrDevice;

enum : unsigned {
    GR_METRIC_CAPS         = 19,  // capability word
    GR_METRIC_COUNT_A      = 20,
    GR_METRIC_COUNT_B      = 21,
    GR_METRIC_VIDEO_MEMORY = 25,  // bytes
};

// A 32-bit metric of the current mode of the device (null: the current
// device); 0 when not set or when no device exists.
uint32_t GrDeviceGetMetric(GrDevice* device, unsigned metric);
// The first adapter without a device: its capability word and video memory
// in bytes, both 0 when unknown.
void     GrDeviceGetAdapterInfo(uint32_t* capabilities, uint64_t* memoryBytes);

// Display modes of a device.
enum : unsigned {
    GR_MODE_FULLSCREEN = 0,
    GR_MODE_WINDOWED   = 2,
};
// The current display mode of the device (null: the current device); the
// start-up windows are plain windows, so without a device it is windowed.
unsigned GrDeviceGetMode(GrDevice* device);

// Whether a device exists, and the window it presents to (null without one).
// The back end registers its window when it creates the device and clears
// it when the device ends.
bool  GrDeviceIsCreated();
void* GrDeviceGetWindow();
void  GrDeviceSetWindow(void* window);
