// The selection highlight, the edit box that gives up the focus and the
// credits, in both forms, on the manual clock.
#include "uiharness.h"

#include "base/rtl/time.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frinput.h"
#include "engine/controls/ctltext.h"
#include "vx/const/const.h"
#include "vx/const/constcredits.h"
#include "vx/ui/game/controls/gmctlcredits.h"
#include "vx/ui/game/credits/crcategory.h"
#include "vx/ui/controls/uictlstat.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/uiart.h"

#include <string>

namespace {

constexpr float ITEM_HEIGHT = 400;
constexpr Vec2  TALL_ITEM = {100, ITEM_HEIGHT};

class GmSmallControlTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        panel = Parent();
    }
    // Runs the clock in steps of `ms` until the frame goes or `limit` ms have
    // passed; the time it took.
    static uint32_t RollUntilGone(FrameId frame, uint32_t ms, uint32_t limit) {
        uint32_t elapsed = 0;
        while (FrameIsValid(frame) && elapsed < limit) {
            TimeAdvance(ms);
            Pass(ms);
            elapsed += ms;
        }
        return elapsed;
    }
    FrameId panel = 0;
};

// The art of each combination of hovered and selected, both together too;
// nothing when neither is set.
TEST_F(GmSmallControlTest, SelectionHighlightShowsHoverAndSelectTogether) {
    const FrameId row = Control(panel, GmCtlSelectionProc, 0, {100, 100}, {200, 30});
    struct Case {
        uintptr_t   hovered, selected;
        std::string art;
    };
    for (const Case& c : {Case{1, 1, std::to_string(UI_ART_HIGHLIGHT_SELECTED)},
                          Case{1, 0, std::to_string(UI_ART_HIGHLIGHT)},
                          Case{0, 1, std::to_string(UI_ART_SELECTED)}, Case{0, 0, ""}}) {
        FrameSendMsg(row, GM_SELECTION_MSG_SET_HOVERED, (const void*)c.hovered, nullptr);
        FrameSendMsg(row, GM_SELECTION_MSG_SET_SELECTED, (const void*)c.selected, nullptr);
        Pass();
        EXPECT_EQ(uih::LayerArt(row, GM_SELECTION_LAYER), c.art) << c.hovered << c.selected;
    }
}

// Keeping the focus on Escape keeps it there on Escape only: Enter and Tab
// (notifications 9 and 11) still give it up; so does a real Enter key.
TEST_F(GmSmallControlTest, EditBoxGivesUpTheFocusUnlessItsStyleKeepsIt) {
    const FrameId edit = Control(panel, GmCtlEditBoxProc, CTL_STYLE_FOCUSABLE | GM_EDIT_STYLE_KEEP_ON_ESCAPE,
                                 {100, 100}, {200, 24});
    const FrameId plain = Control(panel, GmCtlEditBoxProc, CTL_STYLE_FOCUSABLE, {100, 200}, {200, 24});
    struct Case {
        FrameId  frame;
        uint32_t notifyId;
        bool     keeps;
    };
    for (const Case& c : {Case{edit, CTL_EDIT_NOTIFY_ESCAPE, true}, Case{edit, CTL_EDIT_NOTIFY_ENTER, false},
                          Case{edit, CTL_EDIT_NOTIFY_TAB, false}, Case{plain, CTL_EDIT_NOTIFY_ESCAPE, false},
                          Case{plain, CTL_EDIT_NOTIFY_CHANGED, true}}) {
        FrameSetFocus(c.frame);
        ASSERT_TRUE(FrameHasFocus(c.frame));
        FrameNotify(c.frame, c.notifyId, 0, 0);
        EXPECT_EQ(FrameHasFocus(c.frame) != 0, c.keeps) << c.notifyId;
    }
    FrameSetFocus(edit);
    Key(CTL_KEY_ENTER);
    Pass();
    EXPECT_FALSE(FrameHasFocus(edit));
}

// 400 units of credits in a 300-unit frame roll at 16 a second: gone after
// (300 + 400) / 16 = 43.75 s, not before.
TEST_F(GmSmallControlTest, RollingCreditsEndOnceTheyHavePassed) {
    const FrameId credits = Control(panel, UiCreditsProc, 0, {100, 100}, {400, 300});
    const FrameId list = UiCreditsGetList(credits);
    ASSERT_TRUE(list);
    CtlFrameListAddItem(list, 0, 1, uih::SizedProc, (uintptr_t)&TALL_ITEM);
    Pass();
    EXPECT_EQ(Placed(list).y0, -ITEM_HEIGHT);  // just below the bottom edge
    EXPECT_EQ(RollUntilGone(credits, 100, 43700), 43700u);  // at 699.2
    EXPECT_TRUE(FrameIsValid(credits));
    EXPECT_EQ(RollUntilGone(credits, 100, 1000), 100u);  // 43.8 s: at 700.8, past 700
    EXPECT_FALSE(FrameIsValid(credits));
}

// A stalled clock (a minute in one step) moves the roll one capped step.
TEST_F(GmSmallControlTest, RollingCreditsStepAtMostTheCap) {
    const FrameId credits = Control(panel, UiCreditsProc, 0, {100, 100}, {400, 300});
    CtlFrameListAddItem(UiCreditsGetList(credits), 0, 1, uih::SizedProc, (uintptr_t)&TALL_ITEM);
    Pass();
    const float start = FrameMapPoint(UiCreditsGetList(credits), Vec2{0, 0}, 0).y;
    TimeAdvance(60000);
    Pass();
    const float moved = FrameMapPoint(UiCreditsGetList(credits), Vec2{0, 0}, 0).y - start;
    EXPECT_NEAR(moved, UI_CREDITS_MAX_STEP_MS * UI_CREDITS_ROLL_SPEED / 1000, 1.0f);
    EXPECT_TRUE(FrameIsValid(credits));
}

// The browsing form lists the chosen chapter's credits categories, one item
// per row of the table (code: its place plus 1), by message or by the drop list.
TEST_F(GmSmallControlTest, BrowsingCreditsShowTheChosenChapter) {
    const FrameId credits = Control(panel, UiCreditsProc, UI_CREDITS_STYLE_BROWSE, {100, 100}, {400, 500});
    const FrameId chapters = FrameGetChild(credits, UI_CREDITS_CHILD_CHAPTERS);
    ASSERT_TRUE(chapters);
    EXPECT_EQ(CtlDropListGetCount(chapters), UI_CREDITS_CHAPTERS);
    const FrameId list = UiCreditsGetList(credits);
    ASSERT_TRUE(list);
    FrameSendMsg(credits, UI_CREDITS_MSG_SHOW_CHAPTER, (const void*)3, nullptr);
    Pass();
    EXPECT_EQ(CtlDropListGetSelection(chapters), 2);
    // Chapter 3: rows 41 to 125 of the table.
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 41));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 42));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 126));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 127));

    // The player picks chapter 2 (index 1): rows 0 to 40, the others gone.
    FrameNotify(chapters, CTL_DROPLIST_NOTIFY_SELECTED, 1, 0);
    Pass();
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 1));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 41));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 42));
    // A chapter without credits leaves the list empty.
    FrameSendMsg(credits, UI_CREDITS_MSG_SHOW_CHAPTER, (const void*)5, nullptr);
    EXPECT_TRUE(CtlFrameListIsEmpty(list));
}

// ---- credits categories ------------------------------------------------------------

class CreditsCategoryTest : public GmSmallControlTest {
protected:
    FrameId Category(const CreditsRow& row) {
        const FrameId category = Control(panel, CreditsCategoryProc, 0, {100, 100}, {400, 300}, 7, (uintptr_t)&row);
        Pass();
        return category;
    }
    static std::wstring Name(FrameId category, int32_t code) {
        TArray<wchar_t> text;
        CtlTextGetDecodedText(FrameGetChild(category, code), &text);
        return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
    }
};

TEST_F(CreditsCategoryTest, ALoneNameOfTheSecondListStandsCentred) {
    const CreditsRow row = {2, {CONST_TEXT_NONE, CONST_TEXT_NONE, CONST_TEXT_NONE, 9701}};
    const FrameId category = Category(row);
    ASSERT_TRUE(Deliver(category, L"Solo Vantre", CREDITS_CHILD_NAMES_B));
    Pass();
    EXPECT_EQ(Name(category, CREDITS_CHILD_NAMES_A), L"Solo Vantre");
    EXPECT_FALSE(FrameGetChild(category, CREDITS_CHILD_NAMES_B));
    const FrameRectF r = Placed(FrameGetChild(category, CREDITS_CHILD_NAMES_A));
    EXPECT_NEAR((r.x0 + r.x1) / 2, 200, 1) << r;
    // Two names the next time: the columns, and the centred one gone.
    const FrameMsgFontSet fontSet = {0, 0};
    FrameBroadcastSystem(FRAME_MSG_FONT_SET, &fontSet, nullptr);
    ASSERT_TRUE(Deliver(category, L"Ann;Bo", CREDITS_CHILD_NAMES_B));
    EXPECT_FALSE(FrameGetChild(category, CREDITS_CHILD_NAMES_A));
    EXPECT_EQ(Name(category, CREDITS_CHILD_NAMES_B + 1), L"Bo");
}

TEST_F(CreditsCategoryTest, TheSecondListFillsTwoColumnsAndAShorterTextTrimsThem) {
    const CreditsRow row = {2, {9700, 9701, CONST_TEXT_NONE, 9703}};
    const FrameId category = Category(row);
    ASSERT_TRUE(Deliver(category, L"Ann Orre;Bo;Cyrin Dal", CREDITS_CHILD_NAMES_B));
    Pass();
    const int32_t b = CREDITS_CHILD_NAMES_B;
    EXPECT_EQ(Name(category, b), L"Ann Orre");
    EXPECT_EQ(Name(category, b + 1), L"Bo");
    EXPECT_EQ(Name(category, b + 2), L"Cyrin Dal");
    EXPECT_FALSE(FrameGetChild(category, CREDITS_CHILD_NAMES_A));
    // Odd codes left of the middle, even codes right of it; the left column is the taller.
    for (int32_t code : {b, b + 2})
        EXPECT_LE(Placed(FrameGetChild(category, code)).x1, 200.5f) << code;
    EXPECT_GE(Placed(FrameGetChild(category, b + 1)).x0, 199.5f);
    const float title = FrameMeasure(FrameGetChild(category, CREDITS_CHILD_TITLE), Vec2{400, 300}).y;
    const float subtitle = FrameMeasure(FrameGetChild(category, CREDITS_CHILD_SUBTITLE), Vec2{400, 300}).y;
    const float name = FrameMeasure(FrameGetChild(category, b), Vec2{200, 300}).y;
    EXPECT_FLOAT_EQ(FrameMeasure(category, Vec2{400, 300}).y, title + subtitle + 2 * name);

    // Fewer names the next time: the extra frames go.
    const FrameMsgFontSet fontSet = {0, 0};
    FrameBroadcastSystem(FRAME_MSG_FONT_SET, &fontSet, nullptr);
    ASSERT_TRUE(Deliver(category, L"Ann Orre;Bo", CREDITS_CHILD_NAMES_B)) << "a font change decodes again";
    Pass();
    EXPECT_TRUE(FrameGetChild(category, b + 1));
    EXPECT_FALSE(FrameGetChild(category, b + 2));
}

TEST_F(GmSmallControlTest, TheCreditsShowTheirCategories) {
    const FrameId credits = Control(panel, UiCreditsProc, UI_CREDITS_STYLE_BROWSE, {100, 100}, {400, 500});
    FrameSendMsg(credits, UI_CREDITS_MSG_SHOW_CHAPTER, (const void*)2, nullptr);
    Pass();
    const FrameId item = CtlFrameListGetItemFrameId(UiCreditsGetList(credits), 1);
    ASSERT_TRUE(item);
    EXPECT_TRUE(FrameHasClass(item, CreditsCategoryProc));
}

}  // namespace

namespace {

using uih::UiStartTest;

// Under the program's own Root frame after the interface's start-up: the
// credits browse a chapter, a stat and a highlighted row take their
// values, and an edit box gives up the focus on Enter.
TEST_F(UiStartTest, SmallGameControlsWorkUnderTheProgramsRootFrame) {
    const FrameId root = StartRoot();
    ASSERT_TRUE(root);
    const FrameId credits = FrameCreate(root, UI_CREDITS_STYLE_BROWSE, 40, UiCreditsProc, 0, nullptr);
    FrameSetRect(credits, Vec2{10, 10}, Vec2{400, 500});
    FrameSendMsg(credits, UI_CREDITS_MSG_SHOW_CHAPTER, (const void*)4, nullptr);
    const FrameId stat = FrameCreate(root, 0, 41, UiCtlStatProc, 0, nullptr);
    UiCtlStatSetValue(stat, -5);
    const FrameId row = FrameCreate(root, 0, 42, GmCtlSelectionProc, 0, nullptr);
    FrameSetRect(row, Vec2{500, 10}, Vec2{100, 20});
    FrameSendMsg(row, GM_SELECTION_MSG_SET_SELECTED, (const void*)1, nullptr);
    const FrameId edit = FrameCreate(root, CTL_STYLE_FOCUSABLE, 43, GmCtlEditBoxProc, 0, nullptr);
    Pass();
    EXPECT_FALSE(CtlFrameListIsEmpty(UiCreditsGetList(credits)));
    FrameSetFocus(edit);
    FrameNotify(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    EXPECT_FALSE(FrameHasFocus(edit));
    for (FrameId f : {credits, stat, row, edit})
        FrameDestroy(f);
    Pass();
}

}  // namespace
