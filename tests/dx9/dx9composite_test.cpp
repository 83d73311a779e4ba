// A composed character drawn under Wine: a player composite built from a
// composite data file of the tests' writer, a skeleton and body parts of the
// model writer (boxes whose materials read the skin or the armour blit
// texture where the part's recipe puts it), part textures of their own
// colours tinted by the appearance's skin and hair colours, and a worn chest
// of the armour texture in place of the body's.  Seen from the front at
// 256 x 256 and held against tests/golden/cps_character.bmp.
#include "../game/harness/cpsbody.h"
#include "dx9golden.h"
#include "vxtest.h"


#include "base/rtl/handle.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlfile.h"
#include "vx/composite/cpsplayer.h"

#include <math.h>

#include <string>
#include <vector>

namespace dx9composite_test {

constexpr uint32_t SCREEN = DX_GOLDEN_SIZE;

class DxComposite : public cpsbody::CharacterTest {
protected:
    DxComposite() : CharacterTest(L"cps-golden.dat") {}
};

TEST_F(DxComposite, GoldenComposedCharacter) {
    HGrDevice device = DxWindowedDevice(SCREEN, SCREEN);
    if (!device)
        GTEST_SKIP() << "no Direct3D 9 device here";
    ASSERT_TRUE(GrDeviceValidate(device));
    GrDeviceSetCurrent(device);

    const uint32_t word = cpsbody::StoreCharacter(archive);
    ASSERT_TRUE(word);
    static const float s_origin[3] = {0, 0, 0};
    HModel model = nullptr;
    HComposite composite = CpsPlayerCreate(0, 0, word, s_origin, &model, nullptr);
    ASSERT_TRUE(composite && model);
    ModelSetScale(model, 1.0f);
    CpsPlayerSetItem(composite, cpsbody::CHEST, 0, 0);
    CpsPollPending();
    EXPECT_EQ(CpsGetPendingCount(), 0u);
    EXPECT_EQ(ModelIsReady(model), 1);

    // A warm key light from the upper left front and a cool ambient.
    HGrLight light = GrLightCreate(GR_LIGHT_DIRECTIONAL, 255, 244, 230, 1.0f);
    ASSERT_TRUE(light);
    GrLightSetColor2(light, 90, 96, 110, 1.0f);
    GrLightSetDirection(light, {0.45f, -0.6f, 0.65f}, false);
    GrLightEnable(light);

    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 1000.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    std::vector<uint32_t> pixels(SCREEN * SCREEN);
    static const uint32_t s_backdrop = 0xFF283040;
    // Texture files are read by the graphics core's poll some frames after
    // they are opened: the model is drawn once every texture it uses is
    // ready, fading in; read back two frames later, when it has.
    int drawn = 0;
    for (int frame = 0; frame < 60 && drawn < 3; ++frame) {
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {40, 110, -52}, {0, 0, -37}, {0, 0, -1});
        TArray<HGrModel> models;
        ModelAdvanceTime(0.25f);
        ModelAnimate(model, 0.25f, &models, MODEL_ANIM_KEEP_LOD);
        drawn += models.Count() ? 1 : 0;
        GrModelCaptureTransforms(models.Count(), models.Ptr());
        GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &s_backdrop);
        GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
        if (drawn == 3) {
            ASSERT_TRUE(GrDeviceReadPixels(device, 0, SCREEN, SCREEN, pixels.data()));
        }
        GrDeviceEndFrame(device);
    }
    ASSERT_EQ(drawn, 3) << "the model's textures never became ready";
    // The body stands in the middle: the centre column is not the backdrop
    // from the head to the feet.
    uint32_t covered = 0;
    for (uint32_t y = 0; y < SCREEN; ++y)
        covered += (pixels[y * SCREEN + SCREEN / 2] & 0xFFFFFF) != (s_backdrop & 0xFFFFFF);
    EXPECT_GT(covered, SCREEN / 2);
    EXPECT_TRUE(DxGoldenMatch("cps_character", pixels.data()));

    HandleClose(light);
    HandleClose(model);
    HandleClose(composite);
    CpsShutdown();
    ModelDestroy();
    HandleClose(device);
}

}  // namespace dx9composite_test
