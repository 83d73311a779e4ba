// A trace recorded from the core over the recording back end (no Direct3D
// involved) replays on the Direct3D 9 back end under Wine and draws the same
// frame: the bloom scene of the post-processing golden.
#include "ddirecorder.h"
#include "dx9golden.h"
#include "vxtest.h"

#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrace.h"
#include "engine/gr/grtrans.h"
#include "engine/services/postproc/postprocint.h"

#include <vector>

namespace dx9trace_test {

constexpr uint32_t BACKGROUND = 0xFF102030;

class DxTrace : public TestContextClock {};

TEST_F(DxTrace, AFrameRecordedFromTheCoreReplaysOnTheBackEndAndMatchesItsGolden) {
    DxInstall();
    const uint32_t w = DX_GOLDEN_SIZE, h = DX_GOLDEN_SIZE;
    TArray<uint8_t> trace;
    HGrDevice device = nullptr;
    HGrModel square = nullptr;
    {
        DdiRecorder recorder;
        recorder.recording = false;
        GrTraceCaptureStart(&trace);
        device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        if (!device) {
            GrTraceCaptureStop();
            FAIL() << "the recording back end refused the device";
        }
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CX, w);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CY, h);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, 0x4000 | 0x80000);
        EXPECT_TRUE(GrDeviceValidate(device));

        PostProcCreate();
        HGrMaterial white = GrBuildColorMaterialDefault(0xFFFFFFFFu);
        square = GrBuildQuadModel(0.375f, 0.375f, 0.625f, 0.625f, 0.5f, GR_BUILD_TEXCOORD_UNIT, white);
        HandleClose(white);
        for (uint32_t s : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD})
            GrTransformIdentity(s);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, 0, 0, 1, 1, 1);
        GrModelCaptureTransform(square);
        GrModelSetTransform(square, 0);
        PostProcSetBloom(1, false);
        for (int frame = 0; frame < 2; ++frame) {
            PostProcUpdate(0.016f);
            PostProcRenderFrame(1, &square, 0, nullptr, true, BACKGROUND);
            if (frame == 1)
                GrTraceCaptureStop();  // the frame is read back before it is presented
            GrDeviceEndFrame(device);
        }
        EXPECT_EQ(recorder.Failures(), std::vector<std::string>());
    }
    EXPECT_EQ(GrTraceCheck(trace.Ptr(), trace.Count()), nullptr);

    // The recorder is gone: the device's calls go to Direct3D 9 now, and the
    // trace brings the back end to where the recording ended.
    uint32_t failures = 0;
    EXPECT_TRUE(GrTraceReplay(trace.Ptr(), trace.Count(), DdiExecute, IGrDeviceGetUpcalls(), &failures));
    EXPECT_EQ(failures, 0u);
    std::vector<uint32_t> pixels(w * h);
    bool read = GrDeviceReadPixels(device, 0, w, h, pixels.data());
    EXPECT_TRUE(read);
    if (read) {
        EXPECT_TRUE(DxGoldenMatch("postproc_bloom", pixels.data()));
    }

    PostProcDestroy();
    HandleClose(square);
    GrDeviceFlush(device);
    HandleClose(device);
}

}  // namespace dx9trace_test
