// The bullet and the hover-fade panel, read back from what their frames hold.
#include "uiharness.h"

#include "engine/controls/ctlimg.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/controls/uictlbullet.h"

namespace {

class UiSmallControlTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        panel = Parent();
    }
    static int32_t Index(FrameId bullet) {
        HFrameImageList list = nullptr;
        int32_t index = -2;
        CtlImageListGet(bullet, &list, &index);
        EXPECT_NE(list, nullptr);
        if (list)
            HandleClose(list);
        return index;
    }
    FrameId panel = 0;
};

// On from the start (image 0), off (image 1) and on again by its own message;
// 10 x 10 with 2 clear at the right; every bullet shares the one list.
TEST_F(UiSmallControlTest, BulletShowsItsStateAndMeasuresTen) {
    FrameId bullet = Control(panel, UiCtlBulletProc, 0, {100, 100}, {10, 10});
    FrameId other = Control(panel, UiCtlBulletProc, 0, {100, 200}, {10, 10});
    Pass();
    EXPECT_EQ(Index(bullet), 0);
    EXPECT_EQ(uih::LayerItems(bullet, 5).size(), 1u);

    struct Step {
        uintptr_t on;
        int32_t   index;
    };
    for (const Step& s : {Step{0, 1}, Step{0, 1}, Step{1, 0}, Step{7, 0}}) {
        FrameSendMsg(bullet, UI_BULLET_MSG_SET_STATE, (const void*)s.on, nullptr);
        EXPECT_EQ(Index(bullet), s.index) << s.on;
    }
    EXPECT_EQ(Index(other), 0);

    const Vec2 size = FrameMeasureUnbounded(bullet);
    EXPECT_EQ(size.x, 12);
    EXPECT_EQ(size.y, 10);
    // The last bullet gone and a new one made: the list is made afresh.
    FrameDestroy(bullet);
    FrameDestroy(other);
    Pass();
    FrameId again = Control(panel, UiCtlBulletProc, 0, {100, 100}, {10, 10});
    Pass();
    EXPECT_EQ(Index(again), 0);
}

// Dim at 0.7 until the frame under the mouse is the panel or inside it, lit
// at 1.0 after 0.2 s there, and dim again 0.2 s after the mouse leaves; a
// move from one child to another inside changes nothing.
TEST_F(UiSmallControlTest, HoverFadePanelLightsWhileTheMouseIsInside) {
    FrameId fade = Control(panel, UiCtlHoverFadeProc, 0, {100, 100}, {200, 200});
    FrameId a = Control(fade, UiCtlBulletProc, 0, {10, 10}, {50, 50});
    FrameId b = Control(fade, UiCtlBulletProc, 0, {100, 100}, {50, 50});
    FrameId outside = Control(panel, UiCtlBulletProc, 0, {500, 500}, {50, 50});
    (void)b;
    (void)outside;
    Pass();
    EXPECT_FLOAT_EQ(FrameGetOpacity(fade), 0.7f);

    MoveTo({520, 520});  // over a frame elsewhere
    Pass(100);
    EXPECT_FLOAT_EQ(FrameGetOpacity(fade), 0.7f);

    MoveTo({120, 120});  // over a child of the panel
    Pass(100);
    const float halfway = FrameGetOpacity(fade);
    EXPECT_GT(halfway, 0.7f);
    EXPECT_LT(halfway, 1.0f);
    MoveTo({220, 220});  // over the other child
    for (int i = 0; i < 4; ++i)
        Pass(50);
    EXPECT_FLOAT_EQ(FrameGetOpacity(fade), 1.0f);
    (void)a;

    MoveTo({700, 700});
    for (int i = 0; i < 6; ++i)
        Pass(50);
    EXPECT_FLOAT_EQ(FrameGetOpacity(fade), 0.7f);
}

}  // namespace
