// The character action menu as a player sees it, drawn under Wine in the UI
// tests' fixture art with the controls' test font and a string file of its
// own: opened by a click on its button, on which the pointer then rests
// (the button's hover glow is drawn), its actions hang below the button,
// every text drawn, held against tests/golden/char_action_menu.bmp.
#include "dx9golden.h"
#include "vxtest.h"

#include "engine/controls/ctlframelist.h"
#include "engine/event/event.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/grdevice.h"
#include "engine/text/text.h"
#include "vx/ui/game/hud/gmcharaction.h"

#include <vector>

namespace charaction_golden_test {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;  // a unit a pixel
constexpr uint32_t FONT_FILE_ID = 7301;
constexpr uint32_t STRING_FILE_ID = 7302;
constexpr uint32_t STRINGS = 1280;
constexpr Vec2     BUTTON = {500, 500}, BUTTON_SIZE = {24, 24};

class CharActionGolden : public DxUiGolden<TestContextClock> {
protected:
    static void SetUpTestSuite() {
        OpenSuite({L"charaction.dat", SCREEN_W, SCREEN_H, FONT_FILE_ID, STRING_FILE_ID, STRINGS},
                  {{440, L"Remove %str1%"}, {441, L"Ignore %str1%"}, {443, L"Whisper %str1%"}, {445, L"Rename"}});
    }
    static void Mouse(uint32_t eventId, Vec2 at, uint32_t held) {  // screen units, y up
        EventMouse e = {0, 0, at.x / SCREEN_W, at.y / SCREEN_H, held, 0};
        FrameMouseEvent(eventId, &e, sizeof(e));
    }
    // Pixels of a screen rectangle (y up) with a channel above 160.
    unsigned Light(const FrameRectF& r) const {
        unsigned n = 0;
        for (uint32_t y = (uint32_t)(SCREEN_H - r.y1); y < (uint32_t)(SCREEN_H - r.y0); ++y)
            for (uint32_t x = (uint32_t)r.x0; x < (uint32_t)r.x1; ++x) {
                const uint32_t p = pixels[y * SCREEN_W + x];
                if ((p >> 16 & 0xFF) > 160 || (p >> 8 & 0xFF) > 160 || (p & 0xFF) > 160)
                    ++n;
            }
        return n;
    }
    std::vector<uint32_t> pixels = std::vector<uint32_t>(SCREEN_W * SCREEN_H);
};

TEST_F(CharActionGolden, TheOpenMenuHangsBelowItsHoveredButtonWithEveryActionDrawn) {
    const GmCharActionCreate create = {0x2D, L"Orrin"};  // whisper, remove, ignore, rename
    const FrameId row = FrameCreate(0, 0, 1, FrameDefProc, 0, nullptr);
    FrameSetRect(row, {0, 0}, {SCREEN_W, SCREEN_H});
    const FrameId f = FrameCreate(row, 0, 0, GmCharActionProc, (uintptr_t)&create, nullptr);
    ASSERT_TRUE(f);
    FrameSetRect(f, BUTTON, BUTTON_SIZE);
    ASSERT_TRUE(DxDrawUntilSettled(device, SCREEN_W, SCREEN_H, pixels.data())) << "placed before the click";
    const Vec2 at = {BUTTON.x + 12, BUTTON.y + 12};
    Mouse(EVENT_MOUSE_MOVE, at, 0);
    Mouse(EVENT_MOUSE_DOWN, at, 1);
    Mouse(EVENT_MOUSE_UP, at, 0);
    ASSERT_TRUE(DxDrawUntilSettled(device, SCREEN_W, SCREEN_H, pixels.data()));
    const FrameId menu = FrameGetChild(f, GM_CHAR_ACTION_CHILD_MENU);
    ASSERT_TRUE(menu);

    // Each action's text is drawn in its place, below the button.
    for (int32_t action : {0, 2, 3, 5}) {
        FrameRectF r = {0, 0, 0, 0};
        CtlFrameListGetItemRect(menu, action, &r);
        EXPECT_LE(r.y1, BUTTON.y) << "action " << action;
        EXPECT_GT(r.x1 - r.x0, 40) << "action " << action << " as wide as its text";
        EXPECT_GT(Light(r), 40u) << "action " << action;
    }
    EXPECT_TRUE(DxGoldenMatchSized("char_action_menu", DxGoldenCrop(pixels.data(), SCREEN_W, 480, 236, 160, 140).data(),
                                   160, 140));
}

}  // namespace charaction_golden_test
