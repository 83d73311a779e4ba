// The bullet, the hover-fade panel and the hide-interface toggle, read back
// from what their frames hold and what they did.
#include "uiharness.h"

#include "engine/controls/ctlimg.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/controls/uictlbullet.h"
#include "vx/ui/controls/uictlhideui.h"
#include "engine/controls/ctlbtn.h"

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

// ---- the hide-interface toggle ---------------------------------------------------

namespace hideui_test {

class UiHideToggleTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        panel = Parent();
        RecordNotifications(panel);
    }
    FrameId Toggle(int32_t code = 1) {
        const FrameId t = Control(panel, UiCtlHideUiProc, 0, {16, 16}, {200, 24}, code);
        Pass();
        return t;
    }
    // Whole seconds of clock in passes of a quarter.
    static void Seconds(float seconds) {
        for (int i = 0; i < (int)(seconds * 4 + 0.5f); ++i)
            Pass(250);
    }
    void Input(unsigned eventId) {
        const auto it = links->handlers.find(eventId);
        ASSERT_NE(it, links->handlers.end()) << eventId;
        it->second(nullptr, nullptr);
        Pass();
    }
    static bool Shown() { return FrameIsInterfaceShown() && FrameIsCursorShown(); }
    FrameId panel = 0;
};

// Ticked by a click: idle for 1 s, then "label mm:ss" counts 10 s down and
// the interface and cursor go; any of the three inputs brings them back and
// starts the wait again; unticking lets go of the input.
TEST_F(UiHideToggleTest, HidesElevenSecondsAfterTickingAndInputBringsItBack) {
    const FrameId t = Toggle();
    EXPECT_NE(FrameTestStyles(t, CTL_BTN_STYLE_CHECKBOX), 0u);
    Asked();
    record.Take();
    Press({30, 28});
    Release({30, 28});
    Pass();
    EXPECT_EQ(TakeNotes(), "1:7:0 1:6:0");
    EXPECT_EQ(Join(record.Take("event"), "|"), "event register 31|event register 29|event register 25");

    Seconds(1);
    const std::string counting = Asked();
    EXPECT_NE(counting.find("50513"), std::string::npos) << counting;
    EXPECT_NE(counting.find("1130("), std::string::npos) << counting;
    Seconds(9.75f);
    EXPECT_TRUE(Shown()) << "10.75 s after ticking";
    Asked();
    Seconds(0.5f);
    EXPECT_FALSE(FrameIsInterfaceShown());
    EXPECT_FALSE(FrameIsCursorShown());
    EXPECT_EQ(Asked(), "50513") << "the plain label again";

    for (unsigned input : {EVENT_KEY_DOWN, EVENT_MOUSE_DOWN, EVENT_MOUSE_MOVE}) {
        Input(input);
        EXPECT_TRUE(Shown()) << input;
        Seconds(10.75f);
        EXPECT_TRUE(Shown()) << input;
        Input(input);  // in the middle of the countdown: it starts over
        Seconds(10.75f);
        EXPECT_TRUE(Shown()) << input;
        Seconds(0.5f);
        EXPECT_FALSE(Shown()) << input;
    }

    // Unticked (as code does, by message) while hidden: shown, and deaf.
    CtlBtnSetChecked(t, false);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Join(record.Take("event"), "|"), "event unregister 31|event unregister 29|event unregister 25");
    Seconds(15);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(TakeNotes(), "") << "message 71 does not notify";
    FrameDestroy(t);
}

// A second toggle destroys the first; destroying a toggle whose countdown
// hid the interface shows it again and lets go of the input.
TEST_F(UiHideToggleTest, ASecondToggleDestroysTheFirstAndDestroyingOneShowsTheInterface) {
    const FrameId first = Toggle(1);
    CtlBtnSetChecked(first, true);
    EXPECT_TRUE(CtlBtnIsChecked(first));
    const FrameId second = Toggle(2);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_TRUE(FrameIsValid(second));
    record.Take();
    Seconds(20);
    EXPECT_TRUE(Shown()) << "the first one's countdown went with it";

    CtlBtnSetChecked(second, true);
    Seconds(11.25f);
    EXPECT_FALSE(Shown());
    FrameDestroy(second);
    Pass();
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Join(record.Take("event"), "|"),
              "event register 31|event register 29|event register 25|"
              "event unregister 31|event unregister 29|event unregister 25");
}

}  // namespace hideui_test
