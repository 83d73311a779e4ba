#include "framefixture.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frameinputint.h"

namespace focus_test {

using FrameFocus = FrameTest;

TEST_F(FrameFocus, FocusMovesWithMessagesAndNeverRestsOnAHiddenOrDeadFrame) {
    FrameId a = Lone(), b = Lone(), hidden = Lone(0, FRAME_STYLE_HIDDEN);
    spy.Take();
    FrameSetFocus(a);
    FrameSetFocus(a);  // already: nothing
    FrameSetFocus(hidden);
    EXPECT_EQ(spy.Take(), "2:Lone:FOCUS 1");
    FrameSetFocus(b);
    EXPECT_EQ(spy.Take(), "2:Lone:FOCUS 0 | 3:Lone:FOCUS 1");
    EXPECT_TRUE(FrameHasFocus(b));
    EXPECT_FALSE(FrameHasFocus(a));

    // The old focus's handler hides the new target: nobody gets the focus.
    spy.On(b, FRAME_MSG_FOCUS, [a](const FrameMsgHdr*, const void*, void*) { FrameShow(a, 0); });
    FrameSetFocus(a);
    EXPECT_EQ(FrameGetFocus(), 0u);
    EXPECT_FALSE(FrameHasFocus(a));
    FrameShow(a, 1);

    // The old focus's handler picks a focus of its own: it wins, also over a clearing call.
    FrameSetFocus(b);
    spy.On(b, FRAME_MSG_FOCUS, [a](const FrameMsgHdr*, const void*, void*) { FrameSetFocus(a); });
    FrameSetFocus(0);
    EXPECT_EQ(FrameGetFocus(), a);
    EXPECT_TRUE(FrameHasFocus(a));
    EXPECT_FALSE(FrameHasFocus(b));

    // Hiding an ancestor of the focus takes it away.
    FrameId child = Lone(b);
    FrameSetFocus(child);
    FrameShow(b, 0);
    EXPECT_EQ(FrameGetFocus(), 0u);
}

TEST_F(FrameFocus, AModalFrameGivesTheFocusBackAndNeverLeavesItDangling) {
    FrameId holder = Lone();
    FrameSetFocus(holder);
    FrameId modal = Lone(0, FRAME_STYLE_MODAL);
    EXPECT_EQ(FrameGetFocus(), 0u);
    FrameId saved = 0;
    ASSERT_EQ(FrameModalCount(), 1u);
    EXPECT_EQ(FrameModalAt(0, &saved), modal);
    EXPECT_EQ(saved, holder);
    FrameDestroy(modal);
    EXPECT_EQ(FrameGetFocus(), holder);
    EXPECT_EQ(FrameModalCount(), 0u);

    // The saved focus is hidden when the modal frame, which has the focus,
    // goes: the focus is cleared rather than left on the dead frame.
    modal = Lone(0, FRAME_STYLE_MODAL);
    FrameSetFocus(modal);
    FrameShow(holder, 0);
    FrameDestroy(modal);
    EXPECT_EQ(FrameGetFocus(), 0u);

    // A saved focus destroyed meanwhile is forgotten.
    FrameShow(holder, 1);
    FrameSetFocus(holder);
    modal = Lone(0, FRAME_STYLE_MODAL);
    FrameDestroy(holder);
    FrameModalAt(0, &saved);
    EXPECT_EQ(saved, 0u);
    FrameDestroy(modal);
    EXPECT_EQ(FrameGetFocus(), 0u);
}

TEST_F(FrameFocus, EveryFirstPressIsReleasedOnceToTheFrameThatGotIt) {
    FrameId a = Lone(), b = Lone();
    FrameSetFocus(a);
    spy.Take();
    FrameKeyDown(7, 0, 0);
    FrameKeyDown(7, 0, 0);  // a second press without release: ignored
    FrameSetFocus(b);
    FrameKeyUp(7, 0, 0);  // to a, which got the press
    FrameKeyUp(7, 0, 0);  // nothing held
    EXPECT_EQ(spy.Take(), "2:Lone:KEY_DOWN 7 | 2:Lone:FOCUS 0 | 3:Lone:FOCUS 1 | 2:Lone:KEY_UP 7");

    // Becoming disabled releases what the frame holds.
    FrameKeyDown(8, 0, 0);
    FrameEnable(b, 0);
    EXPECT_EQ(spy.Take(), "3:Lone:KEY_DOWN 8 | 3:Lone:KEY_UP 8 | 3:Lone:ENABLE 0");
    FrameKeyUp(8, 0, 0);
    EXPECT_EQ(spy.Take(), "");
    EXPECT_EQ(FrameHeldKeyCount(), 0u);
}

}  // namespace focus_test
