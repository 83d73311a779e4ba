// The main of a benchmark on the Direct3D 9 back end under Wine: a property
// context, the back end, a windowed device of the given size made current,
// then the body; "no device" or "does not validate" under the benchmark's
// name otherwise (run under tools/with-display).
#pragma once

#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grdevice.h"

#include <cstdio>  // after the C++ configuration: the same printf as its includers

inline int BenchDx9Main(const char* name, uint32_t width, uint32_t height, int (*run)(HGrDevice device)) {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    DxInstall();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    int result = 1;
    if (device) {
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CX, width);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CY, height);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        if (GrDeviceValidate(device)) {
            GrDeviceSetCurrent(device);
            result = run(device);
        } else {
            printf("%s: the device does not validate\n", name);
        }
        HandleClose(device);
    } else {
        printf("%s: no device (run under tools/with-display)\n", name);
    }
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return result;
}
