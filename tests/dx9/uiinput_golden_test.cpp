// The interface's input skins as a player sees them, drawn under Wine in the
// UI tests' fixture art with the controls' test font and a string file of
// their own: a dialog with two edit fields (one with text and the caret),
// an open drop list and a slider, held against tests/golden/ui_inputs.bmp;
// and the disabled grey of a UI button's label and a drop list's text read
// back from the screen.
#include "dx9golden.h"
#include "vxtest.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/grdevice.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"

#include <algorithm>
#include <string>
#include <vector>

namespace uiinput_golden_test {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;  // a unit a pixel
constexpr uint32_t FONT_FILE_ID = 7301;
constexpr uint32_t STRING_FILE_ID = 7302;
constexpr TextId   TEXT_LOWLANDS = 1270, TEXT_HIGHLANDS = 1271, TEXT_COAST = 1272;
constexpr uint32_t STRINGS = 1280;

class UiInputGolden : public DxUiGolden<TestContextClock> {
protected:
    static void SetUpTestSuite() {
        OpenSuite({L"uiinput.dat", SCREEN_W, SCREEN_H, FONT_FILE_ID, STRING_FILE_ID, STRINGS},
                  {{TEXT_LOWLANDS, L"Lowlands"}, {TEXT_HIGHLANDS, L"Highlands"}, {TEXT_COAST, L"Coast"}});
    }

    // The picture once settled; with `focus`, the caret shown afresh at the
    // end of that edit field (it blinks) and one more pass.
    bool Settle(FrameId focus) {
        pixels.assign(SCREEN_W * SCREEN_H, 0);
        if (!DxDrawUntilSettled(device, SCREEN_W, SCREEN_H, pixels.data()))
            return false;
        if (!focus)
            return true;
        FrameSetFocus(0);
        FrameSetFocus(focus);
        const uint32_t end = CtlEditGetLength(focus);
        CtlEditSetSelection(focus, end, end);
        return DxFrameDrawPass(device, 0xFF000000, SCREEN_W, SCREEN_H, pixels.data());
    }
    // The brightest pixel of a screen rectangle (y up, as frames are placed).
    uint32_t Brightest(Vec2 pos, Vec2 size) const {
        uint32_t best = 0, bestSum = 0;
        for (uint32_t y = (uint32_t)(SCREEN_H - pos.y - size.y); y < (uint32_t)(SCREEN_H - pos.y); ++y)
            for (uint32_t x = (uint32_t)pos.x; x < (uint32_t)(pos.x + size.x); ++x) {
                const uint32_t p = pixels[y * SCREEN_W + x];
                const uint32_t sum = (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF);
                if (sum > bestSum)
                    best = p & 0xFFFFFF, bestSum = sum;
            }
        return best;
    }
    static FrameId Child(FrameId parent, FrameProc proc, uint32_t style, Vec2 pos, Vec2 size, int32_t code = 0) {
        const FrameId f = FrameCreate(parent, style, code, proc, 0, nullptr);
        FrameSetRect(f, pos, size);
        return f;
    }
    static FrameId DropList(FrameId parent, uint32_t style, Vec2 pos) {
        const FrameId d = Child(parent, UiCtlDropListProc, style, pos, Vec2{180, 32});
        for (TextId text : {TEXT_LOWLANDS, TEXT_HIGHLANDS, TEXT_COAST})
            CtlDropListAddItem(d, TextEncode(text), text);
        CtlDropListSetSelection(d, 0);
        return d;
    }

    std::vector<uint32_t> pixels;
};

TEST_F(UiInputGolden, ADialogWithEditFieldsAnOpenDropListAndASliderMatchesItsGoldenImage) {
    // Placed from the screen's top left corner (y up).
    const float top = FrameGetScreenSize().y;
    const FrameId dialog = Child(0, FrameDefProc, UI_DLG_STYLE_BACKGROUND, Vec2{20, top - 340}, Vec2{440, 320});
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    const FrameId name = Child(dialog, UiCtlEditProc, 0, Vec2{30, 240}, Vec2{240, 28}, 1);
    CtlEditSetText(name, L"Ilsa Varn");
    Child(dialog, UiCtlEditProc, 0, Vec2{30, 196}, Vec2{240, 28}, 2);
    const FrameId slider = Child(dialog, UiCtlSliderSkinProc, 0, Vec2{30, 40}, Vec2{240, 24}, 4);
    CtlSliderSetRange(slider, 0, 100);
    CtlSliderSetValue(slider, 30);
    const FrameId region = DropList(dialog, 0, Vec2{30, 140});
    ASSERT_TRUE(Settle(0));
    FrameSendMsg(region, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
    ASSERT_TRUE(CtlDropListIsOpen(region));
    ASSERT_TRUE(Settle(name)) << "the screen never held still";
    std::vector<uint32_t> crop(480 * 360);
    for (uint32_t y = 0; y < 360; ++y)
        for (uint32_t x = 0; x < 480; ++x)
            crop[y * 480 + x] = pixels[y * SCREEN_W + x];
    EXPECT_TRUE(DxGoldenMatchSized("ui_inputs", crop.data(), 480, 360));
}

// The labels of a disabled UI button and a disabled drop list are drawn in
// 0xFFA0A0A0, the enabled ones in white: the brightest pixel of each text.
TEST_F(UiInputGolden, DisabledLabelsAreDrawnInTheDisabledGrey) {
    const FrameId panel = Child(0, FrameDefProc, 0, Vec2{0, 0}, Vec2{1024, 768});
    struct Label {
        FrameId on, off;
        Vec2    onPos, offPos, size;  // the text's part of the control
    };
    const FrameId button = Child(panel, UiCtlBtnProc, 0, Vec2{40, 600}, Vec2{200, 40});
    const FrameId offButton = Child(panel, UiCtlBtnProc, FRAME_STYLE_DISABLED, Vec2{40, 500}, Vec2{200, 40});
    for (FrameId b : {button, offButton})
        CtlBtnSetText(b, L"Waystone");
    // The drop list's text lies inside its insets (14, 9, 36, 11), clear of its art's edges.
    const FrameId list = DropList(panel, 0, Vec2{400, 600});
    const FrameId offList = DropList(panel, FRAME_STYLE_DISABLED, Vec2{400, 500});
    const Label labels[] = {{button, offButton, {40, 600}, {40, 500}, {200, 40}},
                            {list, offList, {414, 609}, {414, 509}, {130, 12}}};
    ASSERT_TRUE(Settle(0));
    // Glyphs are ARGB 4444: a channel c reads back as its nearest 4-bit step.
    const auto step = [](uint32_t c) { return (c * 15 + 127) / 255 * 0x11; };
    const uint32_t white = step(0xFF) * 0x010101, grey = step(0xA0) * 0x010101;
    for (const Label& l : labels) {
        EXPECT_EQ(Brightest(l.onPos, l.size), white) << l.on;
        EXPECT_EQ(Brightest(l.offPos, l.size), grey) << l.off;
    }
}

}  // namespace uiinput_golden_test
