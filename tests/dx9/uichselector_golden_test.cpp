// Character select's carousel as a player sees it, drawn under Wine: five
// characters' cards on the curved track, each showing its figure's portrait
// (rendered into the selector's targets) before its region's backdrop,
// inside the card frame, with the second card chosen.
#include "../game/harness/cpsbody.h"
#include "dx9golden.h"
#include "vxtest.h"

#include "base/rtl/time.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/grdevice.h"
#include "engine/model/mdlapi.h"
#include "net/login/gccharlist.h"
#include "vx/composite/cpsapi.h"
#include "vx/mission/msclisummary.h"
#include "vx/ui/char/uichmodel.h"
#include "vx/ui/char/uichselect.h"
#include "vx/ui/char/uichselector.h"
#include "vx/ui/uicardselect.h"
#include "vx/ui/uilinks.h"

#include <string.h>

#include <string>
#include <vector>

namespace uichselector_golden_test {

// Feeds the character selector five records and figures by message, picks one by name and checks
// the picture it settles into. One stored appearance is shared by the five figures, so the cards
// differ only in their names. A fixed number of 16 ms passes moves models, clock and frames
// together, each pass overwriting the same pixel buffer, so the checks see the last one. Two pixel
// counts then test the portrait by itself before the whole band is compared with its image.
constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;
constexpr uint32_t FONT_FILE_ID = 7301;
constexpr uint32_t TARGET_KEY = 0x9A20;  // the portrait looks at this point

class CarouselGolden : public cpsbody::CharacterTest {
protected:
    CarouselGolden() : CharacterTest(L"carousel-golden.dat") {}
};

TEST_F(CarouselGolden, FiveCardsShowTheirPortraits) {
    mdlwriter::AttachPoint target;
    target.key = TARGET_KEY;
    target.offset[2] = -45;
    const uint32_t appearance = cpsbody::StoreCharacter(archive, {target}, {mdlwriter::Cylinder{0, 12, 74, 0}});
    ASSERT_TRUE(appearance);
    DxStoreUiFixture(archive, FONT_FILE_ID);

    HGrDevice device = DxWindowedDevice(SCREEN_W, SCREEN_H);
    if (!device)
        GTEST_SKIP() << "no Direct3D 9 device here";
    ASSERT_TRUE(GrDeviceValidate(device));
    // Starts from the program's own links and replaces just the sound call, so the selector's
    // other links stay as the program has them.
    UiLinks links = LinksProgram<UiLinks>();
    links.sndPlay = [](const wchar_t*, uint32_t) -> HSound { return nullptr; };
    LinksSet<UiLinks>(&links);
    DxFrameStart(device, SCREEN_W, SCREEN_H);

    const FrameId selector = FrameCreate(0, 0, 1, UiChSelectorProc, 0, nullptr);
    ASSERT_TRUE(selector);
    FrameSetRect(selector, Vec2{0, 0}, Vec2{(float)SCREEN_W, (float)SCREEN_H});
    std::vector<HUiChModel> figures;
    for (uint32_t i = 0; i < 5; ++i) {
        MissionCharSummary s = {};
        s.campaign = 1;
        TArray<uint8_t> summary;
        MissionCliCharSummaryWrite(s, &summary);
        GcCharacterRecord132 record = {};
        const std::wstring name = L"Card " + std::to_wstring(i);
        // The names are six characters long, so the limit of 19 cuts nothing and wcsncpy fills the
        // rest with zeros. The selection below finds its card by this text.
        wcsncpy(record.name, name.c_str(), 19);
        record.appearanceBytes = summary.Count();
        memcpy(record.appearance, summary.Ptr(), summary.Count());
        HUiChModel figure = UiChModelCreate();
        UiChModelSetAppearance(figure, appearance);
        figures.push_back(figure);
        const UiChSelectorAdd add = {&record, figure};
        FrameSendMsg(selector, UI_CH_SELECTOR_MSG_ADD, &add, nullptr);
    }
    FrameSendMsg(selector, UI_CH_SELECTOR_MSG_SELECT, L"Card 1", nullptr);

    std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H);
    // 120 passes of 16 ms make 1.92 seconds of animation. The count is fixed, so the figures'
    // poses and the track's position do not depend on how fast the machine draws.
    for (unsigned pass = 0; pass < 120; ++pass) {
        CpsPollPending();
        ModelAdvanceTime(0.016f);
        for (HUiChModel f : figures)
            UiChModelUpdate(f, 0.016f, nullptr);
        TimeAdvance(16);
        FrameUpdatePass(16);
        FrameLayoutPass();
        float elapsed = 0.016f;
        FrameBroadcastSystem(FRAME_MSG_PRE_RENDER, &elapsed, nullptr);
        ASSERT_TRUE(DxFrameDrawPass(device, 0xFF000000, SCREEN_W, SCREEN_H, pixels.data()));
    }
    UiChSelectorStats stats = {};
    ASSERT_TRUE(UiChSelectorGetStats(selector, &stats));
    EXPECT_TRUE(stats.portraits) << "the device makes render targets";
    // The middle card's picture shows its figure (light grey) before the
    // backdrop, not the card's frame drawn over it.
    auto light = [](uint32_t c) { return ((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) > 150 && (c & 0xFF) > 150; };
    // The casts keep the difference signed: red 200 with blue 100 gives -100 and fails, where
    // unsigned arithmetic would wrap to a huge value and pass.
    auto blue = [](uint32_t c) { return (int)(c & 0xFF) - (int)((c >> 16) & 0xFF) >= 24; };
    uint32_t figure = 0, backdrop = 0;
    // Rows 324 to 443 are scanned. The figure is sought in columns 500 to 523, 2880 pixels in all,
    // and the backdrop in column 482 alone, one sample a row.
    for (uint32_t y = SCREEN_H / 2 - 60; y < SCREEN_H / 2 + 60; ++y) {
        for (uint32_t x = SCREEN_W / 2 - 12; x < SCREEN_W / 2 + 12; ++x)
            figure += light(pixels[y * SCREEN_W + x]);
        backdrop += blue(pixels[y * SCREEN_W + SCREEN_W / 2 - 30]);
    }
    EXPECT_GT(figure, 40u);
    EXPECT_GT(backdrop, 10u);
    // The band the cards stand in.
    const uint32_t top = SCREEN_H / 3, rows = SCREEN_H / 3;
    // The band is rows 256 to 511 at full width, so it lies in one piece in the buffer and needs
    // no crop.
    EXPECT_TRUE(DxGoldenMatchSized("ui_carousel", pixels.data() + top * SCREEN_W, SCREEN_W, rows));

    // The selector was handed these figures, so it goes before their handles are closed.
    FrameDestroy(selector);
    for (HUiChModel f : figures)
        HandleClose(f);
    DxFrameStop();
    LinksSet<UiLinks>(nullptr);
    GrDeviceFlush(device);
    HandleClose(device);
}

}  // namespace uichselector_golden_test
