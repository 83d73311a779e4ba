// The interface's boxes as a player sees them, drawn under Wine in the UI
// tests' fixture art with the controls' test font and a string file of
// their own: a message box, an error box whose text is longer than the box
// (it wraps and scrolls) and a titled dialog with its close box under the
// pointer, each held against its image in tests/golden.
#include "dx9golden.h"
#include "vxtest.h"

#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/grdevice.h"
#include "engine/text/text.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"


#include <string>
#include <vector>

namespace uibox_golden_test {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;  // a unit a pixel
constexpr uint32_t FONT_FILE_ID = 7301;
constexpr uint32_t STRING_FILE_ID = 7302;
// The texts the boxes ask for, in one string file.
constexpr TextId TEXT_LONG = 1257;   // the error box's text (code 7's own)
constexpr TextId TEXT_TITLE = 1261;  // the dialog's title
constexpr uint32_t STRINGS = 1280;

class UiBoxGolden : public DxUiGolden<TestContextClock> {
protected:
    static void SetUpTestSuite() {
        OpenSuite(
            {L"uibox.dat", SCREEN_W, SCREEN_H, FONT_FILE_ID, STRING_FILE_ID, STRINGS},
            {{23, L"OK"},
             {24, L"No"},
             {25, L"Try again"},
             {26, L"Give up"},
             {1240, L"%str1%\n\nError %str2%"},
             {TEXT_LONG,
              L"The connection to the Vexholm server was lost while your character was being "
              L"sent to the next district. Your progress up to the last waystone is saved. "
              L"Check that your network is working, that no firewall keeps the game from the "
              L"servers, and that the clock of this computer is right. If the fault stays, "
              L"wait a few minutes before you try again: the servers may be restarting. The "
              L"support pages list the known faults of the day and what you can do about "
              L"each of them."},
             {1260, L"Your account needs your attention. Open the account window to read why."},
             {TEXT_TITLE, L"Waystone"}});
    }
    void Prepare() override { uiLinks.urlOpen = [](int) { return true; }; }

    // Passes until every text is decoded and the picture holds still (art
    // and glyphs load on first use; the string file is read off the thread),
    // then the region x, y (rows from the top), w x h against the image.
    ::testing::AssertionResult Shoot(const char* name, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H);
        if (!DxDrawUntilSettled(device, SCREEN_W, SCREEN_H, pixels.data()))
            return ::testing::AssertionFailure() << "the screen never held still";
        return DxGoldenMatchSized(name, DxGoldenCrop(pixels.data(), SCREEN_W, x, y, w, h).data(), w, h);
    }

    static void MoveTo(Vec2 at) {  // screen units, y up
        EventMouse e = {EVENT_NO_BUTTON, 0, at.x / SCREEN_W, at.y / SCREEN_H, 0, 0};
        FrameMouseEvent(EVENT_MOUSE_MOVE, &e, sizeof(e));
    }
};

TEST_F(UiBoxGolden, TheMessageBoxMatchesItsGoldenImage) {
    const FrameId box = UiMessageBoxCreate(0, 1, TextEncode(1260), false, false);
    ASSERT_TRUE(box);
    EXPECT_TRUE(Shoot("ui_message_box", 256, 192, 512, 384));
}

TEST_F(UiBoxGolden, TheErrorBoxWrapsAndScrollsItsLongTextAndMatchesItsGoldenImage) {
    const FrameId box = UiErrorBoxCreateText(0, 1, TextEncode(TEXT_LONG), 7);
    ASSERT_TRUE(box);
    EXPECT_TRUE(Shoot("ui_error_box", 256, 192, 512, 384));
}

TEST_F(UiBoxGolden, TheTitledDialogWithItsCloseBoxHoveredMatchesItsGoldenImage) {
    const FrameId dialog = FrameCreate(0, 0, 1, FrameDefProc, 0, nullptr);
    ASSERT_TRUE(dialog);
    FrameSetRect(dialog, Vec2{362, 284}, Vec2{300, 200});
    FrameAddClass(dialog, UiCtlDlgProc, UI_DLG_STYLE_BACKGROUND | UI_DLG_STYLE_CLOSE | UI_DLG_STYLE_TITLE_A);
    FrameSetTitle(dialog, TextEncode(TEXT_TITLE));
    // The pointer rests on the close box at the top right.
    MoveTo(Vec2{362 + 300 - 16, 284 + 200 - 10});
    EXPECT_TRUE(Shoot("ui_titled_dialog", 312, 234, 400, 300));
}

}  // namespace uibox_golden_test
