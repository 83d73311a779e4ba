// A frame system on a device whose commands are dropped, not executed: what
// a control benchmark times is the frame system's and the controls' own
// work.  Everything goes again with the session.
#pragma once

#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/frame/frameint.h"
#include "engine/gr/grdev.h"

#include <stdio.h>

struct BenchFrameSession {
    PropContext* context = nullptr;
    HGrDevice    device = nullptr;  // null (and said) when none could be made

    BenchFrameSession() {
        context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(context);
        IGrDeviceSetExecutor(DropCommands);
        device = GrDeviceCreate(0, 0, nullptr);
        if (!device) {
            printf("no device\n");
            return;
        }
        FrameStartOn(device, false);
        FrameWindowSize(1024, 768);
    }
    ~BenchFrameSession() {
        if (device) {
            FrameShutdown();
            FrameReleaseIds();
            GrDeviceFlush(device);
            HandleClose(device);
        }
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    BenchFrameSession(const BenchFrameSession&) = delete;
    BenchFrameSession& operator=(const BenchFrameSession&) = delete;

    static uint32_t DropCommands(DdiId, uint32_t, const void*) { return DDI_OK; }
};
