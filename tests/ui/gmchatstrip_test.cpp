// The chat window's state button and tab strip on the window harness with
// the fixture art.
#include "uiharness.h"
#include "vxtest.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "base/rtl/handle.h"
#include "engine/frame/frdraw.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictltab.h"
#include "vx/ui/game/gmchatstrip.h"

namespace gmchatstrip_test {

class GmChatStripTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        parent = Parent();
    }
    void TearDown() override {
        FrameDestroy(parent);
        Pass();
        UiWindowTest::TearDown();
    }
    FrameId parent = 0;
};

// The icon follows the state: image 0 for state 0, image 1 for states 1
// and 2, none for the none state (3) or a state past it.
TEST_F(GmChatStripTest, TheStateButtonShowsOneIconAState) {
    const FrameId button = Control(parent, GmChatBtnProc, 0x10000, {10, 10}, {40, 32}, GMCHAT_CHILD_STATE_BUTTON);
    const auto icon = [&](uint32_t state) {
        FrameSendMsg(button, GMCHAT_STATE_BUTTON_MSG_SET_STATE, (const void*)(uintptr_t)state, nullptr);
        Pass();
        const std::vector<uih::LayerItem> items = uih::LayerItems(button, 5);
        if (items.empty())
            return std::string("none");
        const FrameRectF& uv = items[0].uv;
        return std::to_string(items.size()) + " " + std::to_string((int)(uv.x0 * 64)) + "," +
               std::to_string((int)(uv.y0 * 64));
    };
    Pass();
    EXPECT_EQ(uih::LayerItems(button, 5).size(), 0u) << "no state yet";
    const std::string first = icon(0), second = icon(1);
    EXPECT_NE(first, "none");
    EXPECT_NE(second, "none");
    EXPECT_NE(first, second);
    EXPECT_EQ(icon(2), second);
    EXPECT_EQ(icon(GMCHAT_STATES), "none");
    EXPECT_EQ(icon(0), first);
    EXPECT_EQ(icon(77), "none");
}

// The tab buttons wear the chat's border
// with no insets, where the interface's tabs have theirs.
TEST_F(GmChatStripTest, TheTabsWearTheChatsBorder) {
    const FrameId tabs = Control(parent, GmChatPageProc, 0, {100, 100}, {400, 300}, GMCHAT_CHILD_TABS);
    const std::wstring label = TextEncode(1);
    const CtlPageAdd page = {(uintptr_t)label.c_str(), 0, 0, nullptr, 0};
    FrameSendMsg(tabs, CTL_PAGE_MSG_ADD_PAGE, &page, nullptr);
    FrameSendMsg(tabs, GMCHAT_TABS_MSG_SET_STATE, (const void*)(uintptr_t)1, nullptr);
    Pass();
    const FrameId button = FrameGetChild(tabs, ~0);
    ASSERT_TRUE(button);
    EXPECT_TRUE(FrameHasClass(button, GmChatTabProc));
    EXPECT_FALSE(FrameHasClass(button, UiCtlTabButtonProc));
    const FrameInsets insets = FrameGetInsets(button);
    EXPECT_EQ(insets.left + insets.right + insets.top + insets.bottom, 0.0f);
    // A tab laid out wider than its label (a label-sized one is too small
    // for the border's corners) draws the border behind it.
    const FrameId wide = Control(parent, CtlBtnProc, CTL_PAGE_BUTTON_STYLES, {10, 500}, {96, 32}, 7,
                                 (uintptr_t)label.c_str());
    FrameAddClass(wide, GmChatTabProc, 0);
    Pass();
    bool bordered = false;
    for (const uih::LayerItem& item : uih::LayerItems(wide, 0))
        bordered |= item.rect.x0 == 0 && item.rect.x1 == 96 && item.rect.y0 == 0 && item.rect.y1 == 32;
    EXPECT_TRUE(bordered) << uih::LayerItems(wide, 0).size() << " models";
}

}  // namespace gmchatstrip_test
