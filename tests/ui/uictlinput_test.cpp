// The input controls' skins: which art each element is drawn from, the
// metrics they give the engine controls, the spin control's notifications
// and the scroll view's bars; the countdown's arithmetic and text.
#include "uiharness.h"

#include "engine/text/codedstr.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlheading.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictllist.h"
#include "vx/ui/controls/uictltab.h"
#include "engine/controls/ctleditac.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uicountdown.h"

#include <string>

namespace {

using uih::UiWindowTest;

std::string Art(const UiSkinArt& a) {
    if (!a.fileId)
        return "none";
    return std::to_string(a.fileId) + (a.nineGrid ? " grid" : "") + " @" + std::to_string((int)a.srcPos.x) + " " +
           std::to_string((int)a.srcSize.x) + "x" + std::to_string((int)a.srcSize.y);
}

TEST(UiCtlInputArt, ScrollBarElementsByLookAndPressedPart) {
    struct Case {
        uint32_t    styles;
        uint32_t    element;
        int32_t     pressed;
        const char* art;
    };
    const Case cases[] = {
        {0, CTL_SCROLL_DRAW_MAX_BUTTON, CTL_SCROLL_ELEMENT_NONE, "134723 @16 16x16"},
        {0, CTL_SCROLL_DRAW_MAX_BUTTON, CTL_SCROLL_ELEMENT_MAX_BUTTON, "134723 @48 16x16"},
        {0, CTL_SCROLL_DRAW_MAX_BUTTON, CTL_SCROLL_ELEMENT_MIN_BUTTON, "134723 @16 16x16"},
        {0, CTL_SCROLL_DRAW_MIN_BUTTON, CTL_SCROLL_ELEMENT_NONE, "134723 @0 16x16"},
        {0, CTL_SCROLL_DRAW_MIN_BUTTON, CTL_SCROLL_ELEMENT_MIN_BUTTON, "134723 @32 16x16"},
        {0, CTL_SCROLL_DRAW_MIN_BUTTON, CTL_SCROLL_ELEMENT_THUMB, "134723 @0 16x16"},
        {0, CTL_SCROLL_DRAW_TRACK, CTL_SCROLL_ELEMENT_NONE, "134725 @0 16x16"},
        {0, CTL_SCROLL_DRAW_THUMB, CTL_SCROLL_ELEMENT_THUMB, "134727 grid @0 16x16"},
        // The second look takes all four from the second set.
        {0x2000, CTL_SCROLL_DRAW_MAX_BUTTON, CTL_SCROLL_ELEMENT_MAX_BUTTON, "134724 @48 16x16"},
        {0x2000, CTL_SCROLL_DRAW_MIN_BUTTON, CTL_SCROLL_ELEMENT_NONE, "134724 @0 16x16"},
        {0x2000, CTL_SCROLL_DRAW_TRACK, CTL_SCROLL_ELEMENT_NONE, "134726 @0 16x16"},
        {0x2000, CTL_SCROLL_DRAW_THUMB, CTL_SCROLL_ELEMENT_NONE, "134728 grid @0 16x16"},
        {0, 0, CTL_SCROLL_ELEMENT_NONE, "none"},
        {0, 5, CTL_SCROLL_ELEMENT_NONE, "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Art(UiCtlScrollSkinArt(c.styles, c.element, c.pressed)), c.art)
            << "styles " << c.styles << " element " << c.element << " pressed " << c.pressed;
}

TEST(UiCtlInputArt, SliderTrackAndThumbEnabledOrNot) {
    EXPECT_EQ(Art(UiCtlSliderSkinArt(CTL_SLIDER_ELEMENT_TRACK, true)), "205451 grid @0 32x16");
    EXPECT_EQ(Art(UiCtlSliderSkinArt(CTL_SLIDER_ELEMENT_TRACK, false)), "134730 grid @0 32x16");
    EXPECT_EQ(Art(UiCtlSliderSkinArt(CTL_SLIDER_ELEMENT_THUMB, true)), "205452 @0 32x32");
    EXPECT_EQ(Art(UiCtlSliderSkinArt(CTL_SLIDER_ELEMENT_THUMB, false)), "134725 @0 32x32");
    EXPECT_EQ(Art(UiCtlSliderSkinArt(0, true)), "none");
}

TEST(UiCountdown, WholeSecondsRoundUpAndChangeOnlyAtTheSecond) {
    UiCountdown c;
    UiCountdownSetSeconds(&c, 10);
    EXPECT_EQ(UiCountdownGetSeconds(&c), 10);
    bool changed = true;
    UiCountdownAdvance(&c, 0.5f, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(UiCountdownGetSeconds(&c), 10);
    UiCountdownAdvance(&c, 0.5f, &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(UiCountdownGetSeconds(&c), 9);
    UiCountdownAdvance(&c, 9.25f, &changed);
    EXPECT_TRUE(changed);
    EXPECT_LE(UiCountdownGetSeconds(&c), 0);
    UiCountdownAdvance(&c, 0.25f, nullptr);
    EXPECT_EQ(UiCountdownGetSeconds(&c), 0);
}

TEST(UiCountdown, FormatIsTwoDigitMinutesAndSecondsOfTheAbsoluteValue) {
    struct Case {
        float          seconds;
        const wchar_t* minutes;
        const wchar_t* secs;
    };
    const Case cases[] = {{75, L"01", L"15"}, {9.5f, L"00", L"10"}, {0, L"00", L"00"},
                          {-61, L"01", L"01"}, {6000, L"100", L"00"}};
    for (const Case& c : cases) {
        UiCountdown cd;
        UiCountdownSetSeconds(&cd, c.seconds);
        const std::wstring got = UiCountdownFormat(&cd);
        const std::wstring want = TextEncodeParams(1130, TEXT_PARAM_STR1, c.minutes, TEXT_PARAM_STR1 + 1, c.secs, 0);
        EXPECT_EQ(got, want) << c.seconds;
    }
}

class UiCtlInputTest : public UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        parent = Parent();
        RecordNotifications(parent);
    }
    // "left bottom right top".
    static std::string InsetsText(FrameId f) {
        const FrameInsets i = FrameGetInsets(f);
        return std::to_string((int)i.left) + " " + std::to_string((int)i.bottom) + " " +
               std::to_string((int)i.right) + " " + std::to_string((int)i.top);
    }
    // Every model the frame's content layers hold.
    static size_t Models(FrameId f) {
        size_t n = 0;
        for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
            n += Layer(f, layer).Count();
        return n;
    }
    FrameId parent = 0;
};

// The spin control is two arrow buttons of 16 without a track: the upper
// notifies 7 (up), the lower 6 (down), whatever the range.
TEST_F(UiCtlInputTest, SpinArrowsNotifyUpAndDown) {
    FrameId spin = Control(parent, UiCtlSpinProc, 0, {100, 100}, {16, 32}, 13);
    Pass();
    const Vec2 size = FrameMeasure(spin, {300, 400});
    EXPECT_EQ(size.x, 16);
    EXPECT_EQ(size.y, 32);
    Press({108, 124});
    Release({108, 124});
    Pass();
    Press({108, 104});
    Release({108, 104});
    Pass();
    EXPECT_EQ(TakeNotes(), "13:7:0 13:6:0");
}

TEST_F(UiCtlInputTest, SkinsAnswerTheEngineControlsMetrics) {
    FrameId bar = Control(parent, UiCtlScrollSkinProc, 0, {100, 100}, {16, 200}, 1);
    FrameId slider = Control(parent, UiCtlSliderSkinProc, 0, {200, 100}, {200, 32}, 2);
    Pass();
    EXPECT_EQ(FrameMeasure(bar, {300, 400}).x, 16);
    CtlSliderMetrics m = {};
    FrameSendMsg(slider, CTL_SLIDER_MSG_METRICS, &m, nullptr);
    EXPECT_EQ(m.trackThickness, 16);
    EXPECT_EQ(m.thumbHeight, 32);
    EXPECT_EQ(m.thumbWidth, 32);
    // The slider stays a slider underneath.
    CtlSliderSetRange(slider, 0, 10);
    CtlSliderSetValue(slider, 4);
    EXPECT_EQ(CtlSliderGetValue(slider), 4);
}

TEST(UiCtlInputArt, DropListBackgroundOpenEnabledOrDisabled) {
    EXPECT_EQ(Art(UiCtlDropListSkinArt(true, true)), "134715 grid @0 128x32");
    EXPECT_EQ(Art(UiCtlDropListSkinArt(false, true)), "134713 grid @0 128x32");
    EXPECT_EQ(Art(UiCtlDropListSkinArt(false, false)), "300838 grid @0 128x32");
}

// The shown entry's text is drawn anew when disabled; the glow comes only with
// the mouse over the list; the pop-up is the skin's, a little wider.
TEST_F(UiCtlInputTest, DropListRedrawsWhenDisabledAndGlowsOnlyOnHover) {
    FrameId d = Control(parent, UiCtlDropListProc, CTL_STYLE_FOCUSABLE, {100, 400}, {160, 32}, 1);
    CtlDropListAddItem(d, Coded(100).c_str(), 1);
    for (const CtlDecodeAsk& a : s_asks)
        Deliver(a.frameId, L"Lowlands", a.key);
    s_asks.clear();
    CtlDropListSetSelection(d, 0);
    Pass();
    ASSERT_EQ(Layer(d, 6).Count(), 1u);
    const HGrModel enabledText = Layer(d, 6)[0];

    // Disabling draws the text anew (in the disabled colour).
    FrameEnable(d, 0);
    MoveTo({600, 100});
    Pass();
    ASSERT_EQ(Layer(d, 6).Count(), 1u);
    EXPECT_NE(Layer(d, 6)[0], enabledText);
    const size_t away = Models(d);
    FrameEnable(d, 1);
    MoveTo({150, 416});
    Pass();
    EXPECT_TRUE(FrameIsMouseOver(d));
    EXPECT_EQ(Models(d), away + 1);

    CtlDropListPopup popup = {};
    FrameSendMsg(d, CTL_DROPLIST_MSG_POPUP_QUERY, nullptr, &popup);
    EXPECT_EQ(popup.popupProc, UiCtlDropListPopupProc);
    EXPECT_EQ(popup.widthExtension, -4);
    EXPECT_EQ(InsetsText(d), "14 9 36 11");
}

// A page 1000 high: taller than any view of the tests.
int32_t TallPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        *((const FrameMsgMeasure*)payload)->result = Vec2{100, 1000};
        return 1;
    }
    return FrameDefProc(hdr, payload, reply);
}

// A page taller than the view brings a vertical bar wearing the UI skin (16
// wide); the horizontal bar takes the second look.
TEST_F(UiCtlInputTest, ScrollViewBarsWearTheSkin) {
    const CtlViewPageRecord page = {0, TallPageProc, 0};
    FrameId view = Control(parent, UiCtlViewProc, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {100, 100}, {200, 300}, 5,
                           (uintptr_t)&page);
    Pass();
    Pass();
    ASSERT_NE(CtlViewGetPage(view), 0u);
    const FrameId bar = FrameGetChild(view, CTL_VIEW_CHILD_VERT_BAR);
    ASSERT_NE(bar, 0u);
    EXPECT_TRUE(FrameHasClass(bar, UiCtlScrollSkinProc));
    EXPECT_EQ(Placed(bar).x1 - Placed(bar).x0, 16);
    CtlViewScrollData vert = {};
    CtlViewGetVertScroll(view, &vert);
    EXPECT_GT(vert.rangeMax, (int32_t)vert.pageSize);
}

// Two tabs: the chosen one's button has the selected insets, the other the
// plain ones, and they swap when the other tab is chosen; pages and buttons
// wear the tab skins.
TEST_F(UiCtlInputTest, TabButtonsTakeTheSelectedInsets) {
    FrameId tabs = Control(parent, UiCtlTabProc, 0, {100, 100}, {400, 300}, 2);
    const std::wstring first = Coded(1), second = Coded(2);
    const CtlPageAdd pages[2] = {{(uintptr_t)first.c_str(), 0, 0, nullptr, 0},
                                 {(uintptr_t)second.c_str(), 0, 1, nullptr, 0}};
    for (const CtlPageAdd& page : pages)
        FrameSendMsg(tabs, CTL_PAGE_MSG_ADD_PAGE, &page, nullptr);
    Pass();
    const FrameId button0 = FrameGetChild(tabs, ~0), button1 = FrameGetChild(tabs, ~1);
    ASSERT_TRUE(button0 && button1);
    EXPECT_TRUE(FrameHasClass(button0, UiCtlTabButtonProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(tabs, 0), UiCtlTabPageProc));
    EXPECT_EQ(CtlPageGetCurrent(tabs), 0);
    EXPECT_EQ(InsetsText(button0), "16 4 16 12");
    EXPECT_EQ(InsetsText(button1), "16 2 16 14");
    FrameSendMsg(tabs, CTL_PAGE_MSG_SHOW_PAGE, (const void*)(uintptr_t)1, nullptr);
    Pass();
    EXPECT_EQ(InsetsText(button0), "16 2 16 14");
    EXPECT_EQ(InsetsText(button1), "16 4 16 12");
    EXPECT_EQ(InsetsText(FrameGetChild(tabs, 1)), "8 8 8 12");
}

// A pop-up list in the lower half of its parent keeps its insets; in the
// upper half (opened upwards) top and bottom swap.
TEST_F(UiCtlInputTest, PopupListOpenedUpwardsSwapsItsTopAndBottom) {
    FrameId owner = Parent({100, 100}, {300, 400}, parent);
    const CtlViewPageRecord page = {0, TallPageProc, 0};
    FrameId below = Control(owner, UiCtlPopupListProc, 0, {0, 20}, {300, 100}, 1, (uintptr_t)&page);
    FrameId above = Control(owner, UiCtlPopupListProc, 0, {0, 280}, {300, 100}, 2, (uintptr_t)&page);
    Pass();
    EXPECT_FALSE(UiCtlPopupListIsUpsideDown(below));
    EXPECT_TRUE(UiCtlPopupListIsUpsideDown(above));
    EXPECT_EQ(InsetsText(below), "4 4 4 2");
    EXPECT_EQ(InsetsText(above), "4 2 4 4");
}

// The drop list's pop-up is the same frame: below the list it keeps its
// insets; opened upwards (no room below) top and bottom swap.
TEST_F(UiCtlInputTest, DropListPopupWearsThePopupListFrame) {
    const struct {
        Vec2        pos;
        const char* insets;
    } cases[] = {{{100, 400}, "4 4 4 2"}, {{100, 10}, "4 2 4 4"}};
    for (const auto& c : cases) {
        FrameId d = Control(parent, UiCtlDropListProc, 0, c.pos, {160, 32}, 1);
        for (uint32_t item = 0; item < 4; ++item)
            CtlDropListAddItem(d, Coded(100).c_str(), item);
        FrameSendMsg(d, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
        Pass();
        for (const CtlDecodeAsk& a : s_asks)
            Deliver(a.frameId, L"Lowlands", a.key);
        s_asks.clear();
        Pass();
        const FrameId popup = FrameGetChild(d, CTL_LIST);
        ASSERT_TRUE(popup);
        EXPECT_TRUE(FrameHasClass(popup, UiCtlDropListPopupProc));
        EXPECT_EQ(InsetsText(popup), c.insets) << c.pos.y << " " << Placed(popup);
        FrameDestroy(d);
    }
}

TEST_F(UiCtlInputTest, AutoCompleteEditUsesTheListSkins) {
    FrameId edit = Control(parent, UiCtlEditAutoCompleteProc, 0, {100, 100}, {200, 24}, 1);
    Pass();
    EXPECT_TRUE(FrameHasClass(edit, UiCtlEditBoxProc));
    CtlEditAcMetrics m = {};
    FrameSendMsg(edit, CTL_EDITAC_MSG_METRICS, nullptr, &m);
    EXPECT_EQ(m.itemProc, UiCtlListEntryProc);
    EXPECT_EQ(m.listProc, UiCtlPopupListProc);
}

// The heading stands on the engine's text; indented, it keeps half a line
// clear at its left and right on top of the text's own insets.
TEST_F(UiCtlInputTest, IndentedHeadingKeepsHalfALineClear) {
    const std::wstring text = Coded(1);
    FrameId plain = Control(parent, UiCtlHeadingProc, 0, {100, 100}, {200, 30}, 1, (uintptr_t)text.c_str());
    FrameId indented =
        Control(parent, UiCtlHeadingProc, UI_HEADING_STYLE_INDENT, {100, 200}, {200, 30}, 2, (uintptr_t)text.c_str());
    Pass();
    EXPECT_TRUE(FrameHasClass(indented, CtlTextProc));
    const float half = FrameGetLineHeight(indented) * 0.5f;
    ASSERT_GT(half, 0);
    const FrameInsets a = FrameGetInsets(plain), b = FrameGetInsets(indented);
    EXPECT_EQ(b.left, a.left + half);
    EXPECT_EQ(b.right, a.right + half);
    EXPECT_EQ(b.top, a.top);
    EXPECT_EQ(b.bottom, a.bottom);
}

}  // namespace

// The key list: each row's text in the colour of its state, the selected
// row framed by the selection highlight around the row widened by (-3, -1,
// +5, +1), and its scroll bar wearing the skin.
TEST_F(UiCtlInputTest, KeyListRowColoursAndSelectionFrame) {
    FrameId list = Control(parent, UiCtlKeyListProc, CTL_LIST_STYLE_SCROLL_ALWAYS, {100, 100}, {200, 120}, 5);
    struct Row {
        uint32_t flags;
        uint32_t color;
    };
    const Row rows[] = {{0, UI_TEXT_COLOR_NORMAL},
                        {CTL_LIST_ITEM_NOT_SELECTABLE, UI_TEXT_COLOR_DISABLED},
                        {0, UI_TEXT_COLOR_HOVER}};
    const std::wstring coded = Coded(100);
    for (const Row& r : rows) {
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_FLAGS;
        item.text = const_cast<wchar_t*>(coded.c_str());
        item.flags = r.flags;
        CtlListInsert(list, &item);
    }
    for (const CtlDecodeAsk& a : s_asks)
        Deliver(a.frameId, L"Bind", a.key);
    s_asks.clear();
    CtlListSelect(list, 2);
    Pass();
    // One text per row, each in its state's colour.
    EXPECT_EQ(uih::LayerItems(list, FRAME_LAYER_TEXT).size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(UiCtlKeyListTextColor(CTL_LIST_MSG_DRAW_TEXT + (uint32_t)i), rows[i].color) << i;

    std::vector<uih::LayerItem> frame = uih::LayerItems(list, 4);
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].art, UI_ART_SELECTED);
    // The third row from the top, from 3 left of the row to 5 right of it, 1 above and below.
    const float line = FrameGetLineHeight(list);
    EXPECT_EQ(frame[0].rect.y1 - frame[0].rect.y0, line + 2);
    EXPECT_EQ(frame[0].rect.x0, -3);
    EXPECT_EQ(frame[0].rect.y1, 120 - 2 * line + 1);
    EXPECT_EQ(UiCtlKeyListHighlightRect(FrameRectF{0, 10, 100, 30}), (FrameRectF{-3, 9, 105, 31}));

    const FrameId bar = FrameGetChild(list, 0);
    ASSERT_NE(bar, 0u);
    EXPECT_TRUE(FrameHasClass(bar, UiCtlScrollSkinProc));
}
