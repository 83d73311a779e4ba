// The stat control, the placement container and the panel skins, read back
// from their children's texts, placements and content layers.
#include "uiharness.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/text/codedstr.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlstat.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/controls/uiplacementcontainer.h"
#include "vx/ui/uiart.h"

#include <limits.h>
#include <string>

namespace {

std::wstring CodedOf(FrameId text) {
    TArray<wchar_t> coded;
    CtlTextGetCodedText(text, &coded);
    return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
}

constexpr Vec2 ITEM = {50, 20};

class UiStatTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        panel = Parent();
    }
    FrameId panel = 0;
};

// Text 4 with n for n >= 0, text 5 with -n below 0, the smallest number too;
// a coded value and the name go to their children as given.
TEST_F(UiStatTest, NumbersShowInTheirSignedFormat) {
    const FrameId stat = Control(panel, UiCtlStatProc, 0, {100, 100}, {200, 20});
    const FrameId value = FrameGetChild(stat, UI_STAT_CHILD_VALUE);
    ASSERT_TRUE(value);
    struct Case {
        int32_t  n;
        uint32_t text;
        uint32_t shown;
    };
    for (const Case& c : {Case{-5, 5, 5}, Case{0, 4, 0}, Case{12, 4, 12}, Case{INT_MIN, 5, 0x80000000u}}) {
        UiCtlStatSetValue(stat, c.n);
        EXPECT_EQ(CodedOf(value), std::wstring(TextEncodeParams(c.text, TEXT_PARAM_NUM1, c.shown, 0))) << c.n;
    }
    FrameSendMsg(stat, UI_STAT_MSG_SET_VALUE, Coded(3).c_str(), nullptr);
    EXPECT_EQ(CodedOf(value), Coded(3));
    FrameSendMsg(stat, UI_STAT_MSG_SET_NAME, Coded(1).c_str(), nullptr);
    EXPECT_EQ(CodedOf(FrameGetChild(stat, UI_STAT_CHILD_NAME)), Coded(1));
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(stat, UI_STAT_CHILD_NAME)), UI_STAT_NAME_COLOR);
    EXPECT_EQ(CtlTextGetColor(value), UI_STAT_VALUE_COLOR);
}

// The value text wears the panel skin with 2 less at the bottom and is never
// narrower than 23; in the stat it sits at the right, the name at the left.
TEST_F(UiStatTest, ValueTextIsAtLeast23WideAtTheRight) {
    const FrameId skinned = Control(panel, nullptr, 0, {0, 0}, {50, 50});
    FrameAddClass(skinned, UiCtlPanelProc, 0);
    const FrameInsets skin = FrameGetInsets(skinned);
    const FrameId value = Control(panel, UiCtlStatValueProc, 0, {10, 10}, {100, 20});
    const FrameInsets insets = FrameGetInsets(value);
    EXPECT_EQ(insets.left, skin.left);
    EXPECT_EQ(insets.bottom, skin.bottom - 2);
    EXPECT_EQ(insets.right, skin.right);
    EXPECT_EQ(insets.top, skin.top);
    // An empty text offered 10 wide answers 23; the frame adds the insets.
    EXPECT_EQ(FrameMeasure(value, Vec2{10, 0}).x, 23 + insets.left + insets.right);

    const FrameId stat = Control(panel, UiCtlStatProc, 0, {100, 300}, {200, 24});
    EXPECT_EQ(FrameGetInsets(stat).bottom, 2.0f);
    EXPECT_EQ(FrameGetInsets(stat).top, 2.0f);
    Pass();
    const FrameRectF v = Placed(FrameGetChild(stat, UI_STAT_CHILD_VALUE));
    EXPECT_EQ(v.x1, 200.0f);
    EXPECT_GE(v.x1 - v.x0, UI_STAT_VALUE_MIN_WIDTH);
    EXPECT_EQ(Placed(FrameGetChild(stat, UI_STAT_CHILD_NAME)).x0, 0.0f);
    const Vec2 wants = FrameMeasure(stat, Vec2{0, 0});
    EXPECT_EQ(wants.x, (v.x1 - v.x0) + UI_STAT_GAP + FrameMeasure(FrameGetChild(stat, UI_STAT_CHILD_NAME), Vec2{0, 0}).x);
}

// Items keep to the container's nearest edge within its parent, or its
// centre when that is nearer than either edge; a move that changes the
// choice places them again.
TEST_F(UiStatTest, PlacementContainerKeepsItemsAtItsNearestEdge) {
    const FrameId container = Control(panel, UiPlacementContainerProc, 0, {0, 0}, {200, 100});
    const UiPlacementItem item = {0, 7, uih::SizedProc, (uintptr_t)&ITEM};
    FrameId made = 0;
    FrameSendMsg(container, UI_PLACEMENT_MSG_CREATE_ITEM, &item, &made);
    ASSERT_TRUE(made);
    FrameId got = 0;
    FrameSendMsg(container, UI_PLACEMENT_MSG_GET_ITEM, (const void*)(intptr_t)7, &got);
    EXPECT_EQ(got, made);
    struct Case {
        Vec2        at;      // the container's place in its 1024 x 768 parent
        Vec2        item;    // where the item goes inside it
        const char* what;
    };
    for (const Case& c : {Case{{800, 300}, {150, 40}, "near the right edge"},
                          Case{{10, 10}, {0, 0}, "near the lower left corner"},
                          Case{{412, 660}, {75, 80}, "centred across, near the top"},
                          Case{{30, 334}, {0, 40}, "near the left, centred up and down"}}) {
        FrameSetRect(container, c.at, Vec2{200, 100});
        Pass();
        Pass();
        const FrameRectF r = Placed(made);
        EXPECT_EQ(r.x0, c.item.x) << c.what;
        EXPECT_EQ(r.y0, c.item.y) << c.what;
        EXPECT_EQ(r.x1 - r.x0, 50.0f) << c.what;
    }
    FrameSendMsg(container, UI_PLACEMENT_MSG_DESTROY_ITEM, (const void*)(intptr_t)7, nullptr);
    EXPECT_FALSE(FrameIsValid(made));
}

// The band from 5 inside either side, 20 below the top to 12 above it; the
// client keeps 20 free at the top.  The "+" button is 16 wider than the UI
// button with the same label.
TEST_F(UiStatTest, TitledPanelBandAndPlusButton) {
    const FrameId titled = Control(panel, UiCtlTitledPanelProc, 0, {100, 100}, {300, 200});
    const FrameInsets insets = FrameGetInsets(titled);
    EXPECT_EQ(insets.top, 20.0f);
    EXPECT_EQ(insets.left + insets.bottom + insets.right, 0.0f);
    Pass();
    const std::vector<uih::LayerItem> band = uih::LayerItems(titled, 0);
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(band[0].art, UI_TITLED_PANEL_ART);
    // Local units: the client is 180 high, the frame's top 200.
    EXPECT_EQ(band[0].rect.x0, 5.0f);
    EXPECT_EQ(band[0].rect.x1, 295.0f);
    EXPECT_EQ(band[0].rect.y0, 180.0f);
    EXPECT_EQ(band[0].rect.y1, 212.0f);

    const FrameId plus = Control(panel, UiCtlPlusButtonProc, 0, {10, 10}, {40, 20});
    const FrameId plain = Control(panel, UiCtlBtnProc, UI_BTN_STYLE_ART, {10, 40}, {40, 20});
    FrameSetClassFlags(plain, UiCtlBtnProc, UI_BTN_CLASS_LARGE, 0);
    FrameSendMsg(plain, CTL_BTN_MSG_SET_TEXT, L"+", nullptr);
    EXPECT_EQ(FrameMeasureUnbounded(plus).x, FrameMeasureUnbounded(plain).x + UI_PLUS_BUTTON_EXTRA_WIDTH);
}

}  // namespace
