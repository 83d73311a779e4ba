// The interface's own skins as a player sees them, drawn under Wine: a
// panel with a large and a normal button, a checked check box, a title text
// and a tip with its close box, all in the UI tests' fixture art, held
// against tests/golden/ui_skins.bmp.
#include "dx9golden.h"
#include "vxtest.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/grdevice.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"

#include <string>
#include <vector>

namespace uiskins_test {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;  // a unit a pixel
constexpr uint32_t CROP_W = 400, CROP_H = 300;  // the panel's corner of the screen
constexpr uint32_t FONT_FILE_ID = 7301;

class UiSkins : public DxUiGolden<TestContextClock> {
protected:
    static void SetUpTestSuite() { OpenSuite({L"uiskins.dat", SCREEN_W, SCREEN_H, FONT_FILE_ID}); }
};

FrameId Child(FrameId parent, FrameProc proc, uint32_t style, Vec2 pos, Vec2 size) {
    FrameId f = FrameCreate(parent, style, 0, proc, 0, nullptr);
    FrameSetRect(f, pos, size);
    return f;
}

TEST_F(UiSkins, PanelButtonsCheckBoxTitleAndTipMatchTheirGoldenImage) {
    FrameDefineTextStyle(UI_TITLE_TEXT_STYLE, 0, 0, 0xFFF0D890, nullptr);

    // Placed from the screen's top left corner (y up).
    const float top = FrameGetScreenSize().y;
    ASSERT_EQ(FrameGetPixelSize(), 1.0f);
    FrameId panel = Child(0, UiBoxFrameClass, 0, Vec2{20, top - 290}, Vec2{360, 270});
    FrameId title = Child(panel, UiCtlTitleTextProc, 0, Vec2{20, 190}, Vec2{300, 36});
    CtlTextSetText(title, L"Vexholm");
    FrameId large = Child(panel, UiCtlBtnProc, UI_BTN_STYLE_ART, Vec2{20, 20}, Vec2{140, 40});
    FrameSetClassFlags(large, UiCtlBtnProc, UI_BTN_CLASS_LARGE, 0);
    CtlBtnSetText(large, L"Enter");
    FrameId normal = Child(panel, UiCtlBtnProc, UI_BTN_STYLE_ART, Vec2{180, 20}, Vec2{140, 40});
    CtlBtnSetText(normal, L"Cancel");
    FrameId check = Child(panel, UiCtlBtnProc, CTL_BTN_STYLE_CHECKBOX, Vec2{20, 90}, Vec2{200, 30});
    CtlBtnSetText(check, L"Remember");
    CtlBtnSetChecked(check, true);
    FrameId tip = Child(panel, UiCtlTipProc, UI_TIP_STYLE_CLOSE, Vec2{220, 80}, Vec2{120, 90});
    UiCtlTipSetColor(tip, 0xE0102030);
    FrameShow(tip, 1);

    // Passes until the picture holds still (art and glyphs load on first use).
    std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H), last;
    unsigned still = 0;
    for (unsigned pass = 0; pass < 60 && still < 3; ++pass) {
        ASSERT_TRUE(DxFrameDrawPass(device, 0xFF000000, SCREEN_W, SCREEN_H, pixels.data()));
        still = pixels == last ? still + 1 : 0;
        last = pixels;
    }
    EXPECT_EQ(still, 3u) << "the screen never held still";
    const std::vector<uint32_t> crop = DxGoldenCrop(pixels.data(), SCREEN_W, 0, 0, CROP_W, CROP_H);
    EXPECT_TRUE(DxGoldenMatchSized("ui_skins", crop.data(), CROP_W, CROP_H));

}

}  // namespace uiskins_test
