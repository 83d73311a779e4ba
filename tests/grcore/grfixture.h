// Shared fixture of the graphics core's tests: an interactive context with
// its own clock, the recording back end in place, counters and smoother
// started over; small render-target textures.
#pragma once

#include "ddirecorder.h"
#include "engine/gr/grdev.h"
#include "base/rtl/time.h"
#include "engine/gr/grperfint.h"
#include "engine/gr/grtexint.h"
#include "vxtest.h"

#include <string.h>

inline HGrTexture TestTextureCreate() { return GrTextureCreateRenderTarget({64, 64}, true); }

inline DdiId TestTextureId(HGrTexture texture) { return IGrTextureGetId(IGrTextureFromHandle(texture)); }

// Queues a draw batch of one draw record (dynamic or static) of a geometry;
// the draw's flags travel in its material flags.
inline void TestQueueDraw(DdiId device, uint32_t kind, DdiId geometry, DdiId transformState,
                          uint32_t drawFlags = 0) {
    uint32_t bytes = sizeof(DdiCmdDrawBatch) + sizeof(DdiCmdBatchDraw);
    auto* batch = (DdiCmdDrawBatch*)IGrDeviceQueueAlloc(device, 2, bytes);
    batch->size = sizeof(DdiCmdDrawBatch);
    batch->kind = DDI_CMD_DRAW_BATCH;
    batch->lightValue = 0;
    batch->totalBytes = bytes;
    auto* draw = (DdiCmdBatchDraw*)(batch + 1);
    memset(draw, 0, sizeof(*draw));
    draw->size = sizeof(*draw);
    draw->kind = kind;
    draw->model = DDI_INVALID_ID;
    draw->geometry = geometry;
    draw->transformState = transformState;
    draw->materialFlags = drawFlags;
}

// One frame of a clear, ms milliseconds long.
inline void TestFrame(HGrDevice device, uint32_t ms) {
    static const uint32_t s_black = 0xFF000000;
    GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &s_black);
    TimeAdvance(ms);
    GrDeviceEndFrame(device);
}

class GrTest : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        IGrPerfReset();
        IGrDeviceResetSmoother();
        recorder = new DdiRecorder;
    }
    void TearDown() override {
        for (HGrDevice device : m_devices)
            HandleClose(device);
        EXPECT_EQ(recorder->Failures(), std::vector<std::string>());
        delete recorder;
        TestContextClock::TearDown();
    }

    // A device the fixture closes at the end.
    HGrDevice Create() {
        HGrDevice device = GrDeviceCreate(0, 0, nullptr);
        if (device)
            m_devices.push_back(device);
        return device;
    }
    void Close(HGrDevice device) {
        std::erase(m_devices, device);
        HandleClose(device);
    }
    static DdiId IdOf(HGrDevice device) {
        return static_cast<CIGrIdObject*>(HandleGetObject(device, HandleKey("grdv")))->GetId();
    }

    DdiRecorder* recorder = nullptr;

private:
    std::vector<HGrDevice> m_devices;
};
