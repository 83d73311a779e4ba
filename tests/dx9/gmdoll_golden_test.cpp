// The doll as a player sees it, drawn under Wine: the composed character of
// the back end's pictures (tests/game/harness/cpsbody.h) wearing its chest, framed by zoom
// entry 3 (the whole body about its chest point) and turned to face the
// camera, lit by the doll's two lights in front of its background band.
// Held against tests/golden/gmdoll.bmp, and again with the three-stage
// material refused by the device: the band then draws from two textures on
// fixed stages, which the device closes with the same colour stage, so the
// picture is the same.
#include "../game/harness/cpsbody.h"
#include "dx9golden.h"
#include "vxtest.h"

#include "engine/frame/frameint.h"
#include "engine/frame/frinput.h"
#include "engine/gr/ddi.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdevice.h"
#include "engine/model/mdlapi.h"
#include "vx/composite/cpsapi.h"
#include "vx/composite/cpsdata.h"
#include "vx/ui/game/gmdoll.h"

#include <vector>

namespace gmdoll_golden_test {

constexpr uint32_t SCREEN = DX_GOLDEN_SIZE;
constexpr uint32_t CHEST_KEY = 39456;  // zoom entry 3 looks at these points
constexpr unsigned PASSES = 40;
constexpr float    PI = 3.14159265f;

// The back end with the material check refused: the device that cannot
// take the band's three stages.
unsigned s_refused = 0;
uint32_t RefusingExecute(DdiId device, uint32_t bytes, const void* records) {
    const DdiCmd* cmd = (const DdiCmd*)records;
    if (bytes == sizeof(DdiCmdValidateMaterial) && cmd->kind == DDI_CMD_VALIDATE_MATERIAL) {
        ++s_refused;
        return DDI_ERR_FAILED;
    }
    return DdiExecute(device, bytes, records);
}

class DollGolden : public cpsbody::CharacterTest {
protected:
    DollGolden() : CharacterTest(L"gmdoll-golden.dat") {}

    // The doll over the whole window after PASSES passes, into pixels.
    void Draw(bool refused, std::vector<uint32_t>* pixels) {
        HGrDevice device = DxWindowedDevice(SCREEN, SCREEN);
        if (!device)
            GTEST_SKIP() << "no Direct3D 9 device here";
        ASSERT_TRUE(GrDeviceValidate(device));
        GrDeviceSetCurrent(device);
        const DdiExecuteProc previous = refused ? IGrDeviceSetExecutor(RefusingExecute) : nullptr;
        DxFrameStart(device, SCREEN, SCREEN);

        const FrameId doll = FrameCreate(0, DOLL_STYLE_BACKGROUND, 1, GmDollProc, 0, nullptr);
        ASSERT_TRUE(doll);
        FrameSetRect(doll, {0, 0}, FrameGetScreenSize());
        Send(doll, DOLL_MSG_SET_APPEARANCE, &appearance);
        const GmDollItem chest = {cpsbody::CHEST, 0, 0};
        Send(doll, DOLL_MSG_SET_ITEM, &chest);
        const GmDollBackgroundColor colour = {200, 170, 120, 255, 1};
        Send(doll, DOLL_MSG_SET_BACKGROUND, &colour);
        // A quarter turn: the front, facing +y, towards the eye.
        FrameMsgMouse turn = {0, 0, PI / 2 / 0.002f, 0, 1, 1, 0};
        FrameSendObj(FrameGetObject(doll), FRAME_MSG_MOUSE_DELTA, &turn, nullptr);

        pixels->assign(SCREEN * SCREEN, 0);
        for (unsigned pass = 0; pass < PASSES; ++pass) {
            // The parts load and the models' clock runs as the game view's
            // pass has them.  Entry 3 waits for the model; set again once it
            // is taken, it zooms all the way in (snapped).
            CpsPollPending();
            ModelAdvanceTime(0.016f);
            GmDollSetZoomTarget(doll, 3, true);
            TimeAdvance(16);
            ASSERT_TRUE(DxFrameDrawPass(device, 0xFF000000, SCREEN, SCREEN, pass + 1 == PASSES ? pixels->data() : nullptr));
        }

        FrameDestroy(doll);
        FrameShutdown();
        FrameReleaseIds();
        FrameCacheReset();
        FrameReleaseModelCache();
        FrameFontReset();
        if (refused)
            IGrDeviceSetExecutor(previous);
        GrDeviceFlush(device);
        HandleClose(device);
    }
    static void Send(FrameId doll, uint32_t msgId, const void* payload) { FrameSendMsg(doll, msgId, payload, nullptr); }

    uint32_t appearance = 0;
};

TEST_F(DollGolden, TheComposedCharacterBeforeTheBandOnBothMaterials) {
    mdlwriter::AttachPoint chestPoint;
    chestPoint.key = CHEST_KEY;
    chestPoint.offset[2] = -45;
    appearance = cpsbody::StoreCharacter(archive, {chestPoint}, {mdlwriter::Cylinder{0, 12, 74, 0}});
    ASSERT_TRUE(appearance);
    for (uint32_t t = 0; t < 2; ++t) {
        const mdlwriter::Bytes band = cpsbody::BandTexture(64, 64, t ? 0x5080C0 : 0xC0A070);
        ASSERT_TRUE(TestArchiveStore(archive, GM_DOLL_ART_BACKGROUND[t], band.data(), band.size()));
    }
    std::vector<uint32_t> staged, fallback;
    Draw(false, &staged);
    if (IsSkipped() || HasFatalFailure())
        return;
    s_refused = 0;
    Draw(true, &fallback);
    if (HasFatalFailure())
        return;
    EXPECT_GT(s_refused, 0u) << "the band's material was asked about";
    // The body stands in the middle over the band: the centre column is
    // neither black nor one colour from top to bottom.
    uint32_t differs = 0;
    for (uint32_t y = 1; y < SCREEN; ++y)
        differs += (staged[y * SCREEN + SCREEN / 2] & 0xFFFFFF) != (staged[(y - 1) * SCREEN + SCREEN / 2] & 0xFFFFFF);
    EXPECT_GT(differs, 8u);
    EXPECT_TRUE(DxGoldenMatch("gmdoll", staged.data()));
    EXPECT_TRUE(DxGoldenMatch("gmdoll", fallback.data())) << "on the fixed stages";
}

}  // namespace gmdoll_golden_test
