// A frame system on a device whose commands are dropped, not executed: what
// a control benchmark times is the frame system's and the controls' own
// work.  Everything goes again with the session.
#pragma once

#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "engine/frame/frameint.h"
#include "engine/gr/grdev.h"

#include <windows.h>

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

// Layer rebuilds: BenchPaintCountProc on top of a frame counts each paint
// it is asked for into BenchPaints().
inline unsigned& BenchPaints() {
    static unsigned s_paints;
    return s_paints;
}
inline int32_t BenchPaintCountProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_PAINT)
        ++BenchPaints();
    return FrameDefProc(hdr, payload, reply);
}

// Memory requested over `passes` update and render passes, after four to
// settle; the paints are counted from zero over the same passes.
inline uint32_t BenchRequestsOverPasses(unsigned passes) {
    for (int i = 0; i < 4; ++i) {
        FrameUpdatePass(16);
        FrameRenderPass(16);
    }
    BenchPaints() = 0;
    const uint32_t requests = MemGetRequestCount();
    for (unsigned i = 0; i < passes; ++i) {
        FrameUpdatePass(16);
        FrameRenderPass(16);
    }
    return MemGetRequestCount() - requests;
}

// One update and render pass of a 60 Hz frame.
inline void BenchFramePass() {
    FrameUpdatePass(16);
    FrameRenderPass(16);
}

// A frame made and placed (no create parameter).
inline FrameId BenchFrameCreateAt(FrameId parent, uint32_t style, int32_t code, FrameProc proc, Vec2 at, Vec2 size) {
    const FrameId frame = FrameCreate(parent, style, code, proc, 0, nullptr);
    FrameSetRect(frame, at, size);
    return frame;
}

// A frame destroyed and the pass that lets it go.
inline void BenchFrameDestroy(FrameId frame) {
    FrameDestroy(frame);
    BenchFramePass();
}

// The CPU time this thread has used, in seconds.
inline double BenchThreadCpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto value = [](const FILETIME& t) { return (double)(((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime); };
    return (value(kernel) + value(user)) * 1e-7;
}
