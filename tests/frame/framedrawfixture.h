// The fixture of the drawing tests: the frame system started on a device of
// the recording back end (no event handlers: events are handed in), a
// 1024 x 768 window, the spy, and helpers that paint quads into layers and
// read back the models' alpha, visibility and corners.
#pragma once

#include "ddirecorder.h"
#include "vxtest.h"

#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodelint.h"
#include "framespy.h"
#include "engine/gr/grfvf.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"
#include "grmodelfixture.h"  // GrLogLines

#include <string>
#include <vector>

class FrameDrawTest : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        recorder = new DdiRecorder;
        device = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(device);
        FrameKeyReset();
        FrameMouseReset();
        FrameFontReset();
        FrameResetPassClock();
        FrameStartOn(device, false);
        FrameWindowSize(1024, 768);
        material = GrBuildColorMaterialDefault(0xFF808080);
    }
    void TearDown() override {
        spy.ClearReactions();
        FrameShutdown();
        FrameReleaseIds();
        FrameKeyReset();
        FrameMouseReset();
        FrameTimerReset();
        FrameCacheReset();
        FrameResetPassClock();  // the next test's first pass starts from rest
        if (material)
            HandleClose(material);
        GrDeviceFlush(device);
        HandleClose(device);
        EXPECT_EQ(recorder->Failures(), std::vector<std::string>());
        delete recorder;
        EXPECT_EQ(spy.failure, "");
        EXPECT_EQ(spy.liveInstances, 0);
        EXPECT_EQ(FrameGetLiveCount(), 0u);
        TestContextClock::TearDown();
    }

    // One clock event and one tick.
    static void Pass(uint32_t ms = 16) {
        FrameUpdatePass(ms);
        FrameRenderPass(ms ? ms : 1);
    }

    // The drawing steps of a render pass with an exact elapsed time.
    void Step(float seconds) {
        FrameLayoutPass();
        FrameContentUpdate(seconds);
        FrameCacheDraw(seconds);
        GrDeviceEndFrame(device);
    }
    // The records of the frames since the last call, without the
    // performance samples (they carry times).
    std::string Records() {
        std::string all = recorder->TakeDump(), kept;
        size_t at = 0;
        while (at < all.size()) {
            size_t end = all.find('\n', at);
            std::string line = all.substr(at, end - at + 1);
            if (line.find("PERF_GRAPH") == std::string::npos)
                kept += line;
            at = end == std::string::npos ? all.size() : end + 1;
        }
        return kept;
    }

    static FrameId Create(FrameId parent, uint32_t style, Vec2 pos, Vec2 size) {
        FrameId f = FrameCreate(parent, style, 0, FrameSpyLone, 0, nullptr);
        FrameSetRect(f, pos, size);
        return f;
    }

    // Every paint of f adds a quad over its client area to each layer of
    // `layers` (a mask); the masks it was asked for are kept in painted[f].
    void PaintQuads(FrameId f, uint32_t layers) {
        spy.On(f, FRAME_MSG_PAINT, [this, f, layers](const FrameMsgHdr*, const void* payload, void*) {
            const FramePaintParam* p = (const FramePaintParam*)payload;
            painted[f].push_back(p->layerFlags);
            for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
                if ((layers & p->layerFlags) & (1u << layer))
                    FrameAddTexture(f, p->client, material, Vec2{1, 1}, Vec2{0, 0}, layer, nullptr);
            }
        }, -1);
    }

    static const TArray<HGrModel>& Layer(FrameId f, unsigned layer) {
        return FrameLookup(f)->content.layers[layer];
    }
    static const GrSubmodel& Sub(HGrModel model) { return IGrModelFromHandle(model)->m_submodel[0]; }
    static uint32_t Alpha(HGrModel model) { return Sub(model).colour >> 24; }
    // The model's corner positions, x and y of its first and last vertex.
    static std::vector<float> Vertices(HGrModel model) {
        uint32_t count = 0, fvf = 0;
        const void* data = nullptr;
        std::vector<float> out;
        if (!IGrGeosetGetVertexData(IGrGeosetGetId(Sub(model).geoset), &count, &data, &fvf))
            return out;
        const float* v = (const float*)data;
        for (uint32_t i = 0; i < count; ++i)
            for (unsigned k = 0; k < 5; ++k)
                out.push_back(v[i * 5 + k]);
        return out;
    }

    DdiRecorder* recorder = nullptr;
    HGrDevice    device = nullptr;
    HGrMaterial  material = nullptr;
    FrameSpy     spy;
    std::map<FrameId, std::vector<uint32_t>> painted;
};
