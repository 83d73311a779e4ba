// Post-processing drawn through the graphics core and the Direct3D 9 back
// end under Wine: a white square on a dark background blooms into its
// surroundings at 256 x 256, and the result is kept as a golden image.
#include "dx9golden.h"
#include "vxtest.h"

#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/services/postproc/postprocint.h"

#include <vector>

namespace dx9postproc_test {

constexpr uint32_t BACKGROUND = 0xFF102030;

uint32_t Channel(uint32_t argb, int shift) { return argb >> shift & 0xFF; }

class DxPostProc : public TestContextClock {};

// A white square over [0.375, 0.625] of the unit screen, seen through an
// orthographic projection of the unit rectangle.
HGrModel SquareModel() {
    HGrMaterial white = GrBuildColorMaterialDefault(0xFFFFFFFFu);
    HGrModel model = GrBuildQuadModel(0.375f, 0.375f, 0.625f, 0.625f, 0.5f, GR_BUILD_TEXCOORD_UNIT, white);
    HandleClose(white);
    static const uint32_t stacks[] = {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD};
    for (uint32_t s : stacks)
        GrTransformIdentity(s);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, 0, 0, 1, 1, 1);
    GrModelCaptureTransform(model);
    GrModelSetTransform(model, 0);
    return model;
}

TEST_F(DxPostProc, GoldenBloomOfAWhiteSquare) {
    const uint32_t w = DX_GOLDEN_SIZE, h = DX_GOLDEN_SIZE;
    HGrDevice device = DxWindowedDevice(w, h);
    if (!device)
        GTEST_SKIP() << "no Direct3D 9 device here";
    ASSERT_TRUE(GrDeviceValidate(device));

    PostProcCreate();
    PostProcState state;
    PostProcGetState(&state);
    EXPECT_TRUE(state.enabled) << std::hex << GrDeviceGetMetric(device, GR_METRIC_CAPS) << " "
                               << GrDeviceGetMetric(device, GR_METRIC_VIDMEM);
    HGrModel square = SquareModel();
    PostProcSetBloom(1, false);

    std::vector<uint32_t> pixels(w * h);
    for (int frame = 0; frame < 2; ++frame) {
        PostProcUpdate(0.016f);
        PostProcRenderFrame(1, &square, 0, nullptr, true, BACKGROUND);
        if (frame == 1) {
            ASSERT_TRUE(GrDeviceReadPixels(device, 0, w, h, pixels.data()));
        }
        GrDeviceEndFrame(device);
    }
    PostProcGetState(&state);
    EXPECT_EQ(state.composite, (uint32_t)POSTPROC_MTL_BLOOM);

    auto at = [&](uint32_t x, uint32_t y) { return pixels[y * w + x] | 0xFF000000u; };
    // The square stays white and its glow brightens the background beside
    // it in every channel; the corners, beyond its reach, carry only the
    // background's own faint bloom, alike in all four.
    EXPECT_EQ(at(128, 128), 0xFFFFFFFFu);
    uint32_t beside = at(128, 166), corner = at(2, 2);
    for (int shift : {0, 8, 16}) {
        EXPECT_GT(Channel(beside, shift), Channel(corner, shift) + 8) << std::hex << beside << " " << corner;
        EXPECT_GE(Channel(corner, shift), Channel(BACKGROUND, shift)) << std::hex << corner;
        for (uint32_t other : {at(253, 2), at(2, 253), at(253, 253)})
            EXPECT_NEAR((int)Channel(other, shift), (int)Channel(corner, shift), 1) << std::hex << other;
    }
    EXPECT_TRUE(DxGoldenMatch("postproc_bloom", pixels.data()));

    PostProcDestroy();
    HandleClose(square);
    GrDeviceFlush(device);
    HandleClose(device);
}

}  // namespace dx9postproc_test
