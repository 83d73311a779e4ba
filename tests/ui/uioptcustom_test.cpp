// The customisation page and its placement overlays, against a game view of
// three movable windows that follow their window preferences as the real
// ones do (one of them cannot be narrower than 120 units).
#include "uiharness.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameint.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlplace.h"
#include "vx/ui/options/uioptcustom.h"
#include "vx/ui/uimsg.h"

#include <vector>

namespace {

// Child codes 100, 101 and 102 go to the overlays. They share the game view with the windows,
// whose codes are 7 to 9, so this start must stay clear of those.
constexpr int32_t FIRST_OVERLAY = 100;

// One window of the fake game view: its child code, its preference index and the default rectangle
// it takes while that preference is unset. Positions are lower left corners, since y grows upwards
// here. A minWidth of 0 means no minimum.
struct FakeWindow {
    int32_t  code;
    uint32_t pref;
    Vec2     pos, size;
    float    minWidth;
    uint32_t flags;
};
// The order matters: entry i belongs to overlay i and to preference 20 + i, and the tests index
// all three with the same number.
const FakeWindow s_windows[] = {
    {7, 20, {100, 500}, {200, 100}, 0, 0},
    {8, 21, {600, 100}, {180, 80}, 120, 0},
    {9, 22, {400, 300}, {100, 60}, 0, UI_CUSTOMIZE_WINDOW_UNLISTED},
};

// Returns null for a code outside the table, so callers have to check before using the result.
const FakeWindow* FindWindow(int32_t code) {
    for (const FakeWindow& w : s_windows)
        if (w.code == code)
            return &w;
    return nullptr;
}

// A game-view window: where its preference says, or its own default place.
void Follow(FrameId id, const FakeWindow& w) {
    // A default preference holds no place of its own, so the table's rectangle is used. This is
    // also the path a window takes when its preference is reset.
    if (PrefGetWindowDefault(w.pref)) {
        FrameSetRect(id, w.pos, w.size);
        return;
    }
    PrefWindow record = {};
    PrefGetWindow(w.pref, &record);
    FramePlacement placement = {};
    PrefWindowToPlacement(&record, &placement);
    if (placement.anchors & FRAME_ANCHOR_FORM)  // its form's place
        FrameSetRect(id, w.pos, w.size);
    else
        FrameSetPlacement(id, &placement);
}

// One procedure serves all three windows and tells them apart by child code, so a window must be
// created with a code from the table to follow its preference.
int32_t WindowProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const FakeWindow* w = hdr->frameId ? FindWindow(FrameGetChildCode(hdr->frameId)) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // Without this subscription a window would keep its first place when the page or a test
        // changes its preference.
        FrameMsgSubscribe(hdr->frameId, PREF_MSG_WINDOW);
        break;
    case PREF_MSG_WINDOW:
        // The message names the preference that changed, and a window ignores the ones that belong
        // to its neighbours.
        if (w && payload && ((const PrefMsgWindow*)payload)->pref == w->pref)
            Follow(hdr->frameId, *w);
        return 0;
    case FRAME_MSG_MEASURE: {
        // The width is raised to the minimum and the height is taken as offered. Offered 80 wide,
        // window 8 answers 120, while window 7 with its minimum of 0 answers 80.
        const FrameMsgMeasure* m = (const FrameMsgMeasure*)payload;
        if (w && m && m->result)
            *m->result = Vec2{m->width > w->minWidth ? m->width : w->minWidth, m->height};
        return 0;
    }
    }
    return FrameDefProc(hdr, payload, reply);
}

// The game view's answer to the page.
FrameId s_gameView;
// Answers the page's question about which windows can be customised by filling in the reply
// record. The overlays become children of the parent named here, numbered from the first free
// code.
int32_t GameViewProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        UiMsgSubscribe<UI_MSG_CUSTOMIZE_WINDOWS>(hdr->frameId);
    if (hdr->msgId == UI_MSG_CUSTOMIZE_WINDOWS && reply) {
        UiMsgCustomizeWindows* r = (UiMsgCustomizeWindows*)reply;
        r->parent = s_gameView;
        r->firstFreeCode = FIRST_OVERLAY;
        r->count = 3;
        for (uint32_t i = 0; i < 3; ++i)
            r->windows[i] = {s_windows[i].code, s_windows[i].pref, s_windows[i].flags};
        return 0;
    }
    return FrameDefProc(hdr, payload, reply);
}

class UiOptCustomTest : public uih::UiWindowTest {
protected:
    // Preferences are reset and initialised before the windows exist, because Follow reads them as
    // soon as each window is created.
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        // With the view's corner at the origin, a window's position inside it equals its placed
        // rectangle, which the tests compare directly.
        s_gameView = Control(0, GameViewProc, 0, Vec2{0, 0}, Vec2{1024, 768});
        for (const FakeWindow& w : s_windows) {
            const FrameId window = FrameCreate(s_gameView, 0, w.code, WindowProc, 0, nullptr);
            Follow(window, w);
            FrameSetTitle(window, TextEncode(5000 + (uint32_t)w.code));
        }
    }
    void TearDown() override {
        s_gameView = 0;
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    // Opens the page in the state most tests need. The overlays stay hidden until the mode message
    // arrives, so it is sent after the page exists. The first pass lays out the windows and the
    // second lets the overlays copy their places.
    FrameId Page() {
        const FrameId page = Control(Parent(), UiOptCustomProc, 0, Vec2{0, 0}, Vec2{500, 400});
        UiMsgBroadcast<UI_MSG_CUSTOMIZE_MODE>(UiMsgCustomizeMode{1});  // as the options window does
        Pass();
        Pass();
        return page;
    }
    static FrameId Window(int32_t code) { return FrameGetChild(s_gameView, code); }
    static FrameId Overlay(unsigned index) { return FrameGetChild(s_gameView, FIRST_OVERLAY + (int32_t)index); }
    static bool Enabled(FrameId page, int32_t code) { return FrameIsEnabled(FrameGetChild(page, code)) != 0; }
    // The notification is sent directly instead of through the mouse, so the enabled check stands
    // in for what a player could press. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    static void Click(FrameId page, int32_t code) {
        ASSERT_TRUE(Enabled(page, code)) << code;
        FrameNotify(FrameGetChild(page, code), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    }
    static PrefWindow Stored(uint32_t pref) {
        PrefWindow record = {};
        PrefGetWindow(pref, &record);
        return record;
    }
    // The view control hands back its inner page through the reply; the result stays 0 if nothing
    // answers.
    static FrameId List(FrameId page) {
        FrameId list = 0;
        FrameSendMsg(FrameGetChild(page, UI_OPT_CUSTOM_CHILD_WINDOWS), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
        return list;
    }
};

TEST_F(UiOptCustomTest, EachWindowGetsAnOverlayOneFrameAfterItIsLaidOut) {
    // Nothing is laid out yet when the page opens.
    const FrameId page = Control(Parent(), UiOptCustomProc, 0, Vec2{0, 0}, Vec2{500, 400});
    // The overlays exist as soon as the page is created, before any pass. Page() is not used here
    // because its two passes would skip the states being checked.
    for (unsigned i = 0; i < 3; ++i)
        ASSERT_TRUE(Overlay(i)) << i;
    Pass();
    Vec2 size = {0, 0};
    FrameGetLayoutInfo(Overlay(0), nullptr, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, 0) << "the window had no place to copy yet";
    Pass();
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(Placed(Overlay(i)), Placed(Window(s_windows[i].code))) << i;
        EXPECT_EQ(Placed(Window(s_windows[i].code)),
                  (FrameRectF{s_windows[i].pos.x, s_windows[i].pos.y, s_windows[i].pos.x + s_windows[i].size.x,
                              s_windows[i].pos.y + s_windows[i].size.y}))
            << i;
    }
    // The overlays are children of the game view, not of the page, so destroying the page has to
    // remove them explicitly.
    FrameDestroy(page);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_FALSE(Overlay(i)) << "the overlays end with the page";
}

TEST_F(UiOptCustomTest, ArrowKeysMoveTheFocusedWindowOnePixelAndStoreIt) {
    Page();
    const FrameId overlay = Overlay(0), window = Window(7);
    FrameSetFocus(overlay);
    const FrameRectF before = Placed(window);
    Key(30);  // right
    Key(30);
    Key(31);  // up
    Pass();
    // Steps are one screen pixel, which need not be one layout unit, so the expected offsets are
    // scaled by the pixel size.
    const float px = FrameGetPixelSize();
    EXPECT_EQ(Placed(window), (FrameRectF{before.x0 + 2 * px, before.y0 + px, before.x1 + 2 * px, before.y1 + px}));
    EXPECT_FALSE(PrefGetWindowDefault(20));
    // The stored record puts the window back where it is now.
    PrefWindow stored = Stored(20);
    // Converting the record back to a placement and applying it must not move the window; a
    // difference would show that the stored form loses part of the position.
    FramePlacement placement = {};
    PrefWindowToPlacement(&stored, &placement);
    FrameSetPlacement(window, &placement);
    Pass();
    EXPECT_EQ(Placed(window), (FrameRectF{before.x0 + 2 * px, before.y0 + px, before.x1 + 2 * px, before.y1 + px}));
    // The overlay copies its window one frame late, so it needs another pass before the two are
    // compared.
    Pass();
    EXPECT_EQ(Placed(overlay), Placed(window));
    Key(28);  // down
    Key(29);  // left
    Pass();
    // Two right and one left leave one pixel to the right; one up and one down cancel out.
    EXPECT_EQ(Placed(window), (FrameRectF{before.x0 + px, before.y0, before.x1 + px, before.y1}));
}

TEST_F(UiOptCustomTest, ALeftHandleDragKeepsTheRightEdgeOfAWindowThatCannotShrink) {
    Page();
    const FrameId overlay = Overlay(1), window = Window(8);
    const FrameRectF before = Placed(window);  // 600..780 wide, min 120
    // The middle of the left edge, here 600, 140, where a press takes hold of the left handle.
    const Vec2 handle = {before.x0, (before.y0 + before.y1) / 2};
    Press(handle);
    MoveTo(Vec2{handle.x + 30, handle.y}, 1);
    Pass();
    // The left edge goes to 630 and the width to 150, still above the minimum of 120, so the
    // window follows the pointer exactly.
    EXPECT_EQ(Placed(window), (FrameRectF{before.x0 + 30, before.y0, before.x1, before.y1}));
    // A move of 100 would leave a width of 80. The window has to stop at 120 with its right edge
    // still at 780, so its left edge ends at 660 and not at 700.
    MoveTo(Vec2{handle.x + 100, handle.y}, 1);  // past the window's minimum
    Pass();
    // The overlay, narrower than the window now, shows its own outline too.
    EXPECT_EQ(uih::LayerItems(overlay, 0).size(), 2u + 8u);
    Release(Vec2{handle.x + 100, handle.y});
    Pass();
    Pass();
    EXPECT_EQ(Placed(window), (FrameRectF{before.x1 - 120, before.y0, before.x1, before.y1}));
    EXPECT_EQ(Placed(overlay), Placed(window));
    EXPECT_FALSE(PrefGetWindowDefault(21)) << "the drag is stored";
    PrefWindow stored = Stored(21);
    FramePlacement placement = {};
    PrefWindowToPlacement(&stored, &placement);
    FrameSetPlacement(window, &placement);
    Pass();
    EXPECT_EQ(Placed(window), (FrameRectF{before.x1 - 120, before.y0, before.x1, before.y1}));
}

TEST_F(UiOptCustomTest, UndoPutsEveryWindowBackAndDefaultsResetThem) {
    PrefWindow moved = {};
    // The last window starts away from its default place.
    FramePlacement start = {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, {50, 50, 150, 110}};
    PrefWindowFromPlacement(22, &start, &moved);
    // Stored before the page opens, so this place becomes part of the opening state that undo
    // returns to, and the defaults button has something to reset from the start.
    PrefSetWindow(22, moved);
    const FrameId page = Page();
    EXPECT_FALSE(Enabled(page, UI_OPT_CUSTOM_CHILD_UNDO));
    EXPECT_TRUE(Enabled(page, UI_OPT_CUSTOM_CHILD_DEFAULTS));
    // Both the records and the placed rectangles are kept, since undo must restore what is stored
    // as well as what is seen.
    const PrefWindow opening[3] = {Stored(20), Stored(21), Stored(22)};
    const FrameRectF placed[3] = {Placed(Window(7)), Placed(Window(8)), Placed(Window(9))};

    // Every window moves one pixel left and down, including the two that began at their defaults.
    for (unsigned i = 0; i < 3; ++i) {
        FrameSetFocus(Overlay(i));
        Key(29);
        Key(28);
    }
    Pass();
    EXPECT_TRUE(Enabled(page, UI_OPT_CUSTOM_CHILD_UNDO));
    Click(page, UI_OPT_CUSTOM_CHILD_UNDO);
    EXPECT_FALSE(Enabled(page, UI_OPT_CUSTOM_CHILD_UNDO));
    Pass();
    Pass();
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_TRUE(PrefWindowEqual(Stored(20 + i), opening[i])) << i;
        EXPECT_EQ(Placed(Window(s_windows[i].code)), placed[i]) << i;
        EXPECT_EQ(Placed(Overlay(i)), placed[i]) << i;
    }

    // Resetting changes the third window from its opening place, so undo becomes available again
    // while defaults has nothing left to do.
    Click(page, UI_OPT_CUSTOM_CHILD_DEFAULTS);
    EXPECT_FALSE(Enabled(page, UI_OPT_CUSTOM_CHILD_DEFAULTS));
    EXPECT_TRUE(Enabled(page, UI_OPT_CUSTOM_CHILD_UNDO));
    for (uint32_t pref : {20u, 21u, 22u})
        EXPECT_TRUE(PrefGetWindowDefault(pref)) << pref;
}

TEST_F(UiOptCustomTest, TheListShowsAndSetsEachListedWindowsVisibility) {
    // Set before the page opens, so the check below tests that a box starts from the stored value.
    PrefSetWindowVisible(21, true);
    const FrameId page = Page();
    const FrameId list = List(page);
    ASSERT_TRUE(list);
    EXPECT_TRUE(FrameGetChild(list, 7));
    EXPECT_TRUE(FrameGetChild(list, 8));
    EXPECT_FALSE(FrameGetChild(list, 9)) << "a window the game view keeps out of the list";
    EXPECT_EQ(CtlBtnIsChecked(FrameGetChild(list, 8)), 1u);
    FrameNotify(FrameGetChild(list, 8), CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_FALSE(PrefGetWindowVisible(21));
    // The opposite direction: a preference changed elsewhere updates the box at once, with no pass
    // in between.
    PrefSetWindowVisible(20, !PrefGetWindowVisible(20));
    EXPECT_EQ(CtlBtnIsChecked(FrameGetChild(list, 7)) != 0, PrefGetWindowVisible(20));
}

TEST_F(UiOptCustomTest, TheCustomisationModeShowsAndHidesTheOverlays) {
    // Created without Page(), which would already have begun the mode.
    Control(Parent(), UiOptCustomProc, 0, Vec2{0, 0}, Vec2{500, 400});
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_FALSE(FrameIsShown(Overlay(i))) << "until the mode begins";
    UiMsgBroadcast<UI_MSG_CUSTOMIZE_MODE>(UiMsgCustomizeMode{1});
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_TRUE(FrameIsShown(Overlay(i))) << i;
    UiMsgBroadcast<UI_MSG_CUSTOMIZE_MODE>(UiMsgCustomizeMode{0});
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_FALSE(FrameIsShown(Overlay(i))) << i;
    // Beginning the mode a second time shows that hiding keeps the overlays instead of destroying
    // them.
    UiMsgBroadcast<UI_MSG_CUSTOMIZE_MODE>(UiMsgCustomizeMode{1});
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_TRUE(FrameIsShown(Overlay(i))) << i;
}

// A game view that answers more windows than its record holds, or a
// preference past the table, leaves the page standing with what it could use.
TEST_F(UiOptCustomTest, AnAnswerOutOfRangeIsCutNotFollowed) {
    // A local struct, because a function cannot be defined inside the test body. Its answer claims
    // 1000 windows and gives the first a preference index past the table.
    struct Hostile {
        static int32_t Proc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
            if (hdr->msgId == FRAME_MSG_CREATE)
                UiMsgSubscribe<UI_MSG_CUSTOMIZE_WINDOWS>(hdr->frameId);
            if (hdr->msgId == UI_MSG_CUSTOMIZE_WINDOWS && reply) {
                UiMsgCustomizeWindows* r = (UiMsgCustomizeWindows*)reply;
                r->count = 1000;
                r->windows[0].pref = PREF_WINDOWS + 5;
                return 0;
            }
            return FrameDefProc(hdr, payload, reply);
        }
    };
    // The fixture's game view is subscribed to the same question, so it must go before the
    // replacement is created, or both would answer.
    FrameDestroy(s_gameView);
    s_gameView = 0;
    Control(0, Hostile::Proc, 0, Vec2{0, 0}, Vec2{1024, 768});
    const FrameId page = Page();
    EXPECT_TRUE(FrameGetChild(page, UI_OPT_CUSTOM_CHILD_UNDO));
    EXPECT_FALSE(Enabled(page, UI_OPT_CUSTOM_CHILD_DEFAULTS));
}

// Unfocused an overlay is the window's outline; with the focus it also
// shows its eight handles.
TEST_F(UiOptCustomTest, TheFocusedOverlayShowsItsHandles) {
    Page();
    const FrameId overlay = Overlay(0);
    FrameSetFocus(0);
    Pass();
    EXPECT_EQ(uih::LayerItems(overlay, 0).size(), 1u);
    FrameSetFocus(overlay);
    Pass();
    // One outline and eight handles make nine items.
    EXPECT_EQ(uih::LayerItems(overlay, 0).size(), 9u);
    const Vec2 centre = {200, 550};
    MoveTo(centre);
    int32_t hit = 0;
    // Points are relative to the overlay, 200 by 100 here. The left edge gives the left handle,
    // the middle gives the title area that moves the window, and 198, 98 lies close enough to both
    // edges to give the top right corner.
    FrameMsgHitTest test = {Vec2{0, 50}, Vec2{200, 100}, &hit};
    FrameSendObj(FrameGetObject(overlay), FRAME_MSG_HIT_TEST, &test, nullptr);
    EXPECT_EQ(hit, FRAME_NC_LEFT);
    test.point = {100, 50};
    FrameSendObj(FrameGetObject(overlay), FRAME_MSG_HIT_TEST, &test, nullptr);
    EXPECT_EQ(hit, FRAME_NC_TITLE);
    test.point = {198, 98};
    FrameSendObj(FrameGetObject(overlay), FRAME_MSG_HIT_TEST, &test, nullptr);
    EXPECT_EQ(hit, FRAME_NC_TOP_RIGHT);
}

// A double click on an overlay puts its window back where it was when the
// page opened, shown or hidden as it is now.
TEST_F(UiOptCustomTest, ADoubleClickPutsTheWindowBack) {
    Page();
    const FrameId overlay = Overlay(0), window = Window(7);
    const FrameRectF before = Placed(window);
    FrameSetFocus(overlay);
    Key(30);
    // Visibility is flipped after the page opened, so restoring the whole opening record would
    // undo it and fail the last check.
    PrefSetWindowVisible(20, !PrefGetWindowVisible(20));
    const bool visible = PrefGetWindowVisible(20);
    Pass();
    // Makes sure the key really moved the window; otherwise the comparison after the double click
    // would prove nothing.
    ASSERT_NE(Placed(window).x0, before.x0);
    const FrameMsgNcState doubleClick = {1, 1u << FRAME_NC_TITLE, FRAME_NC_TITLE, FRAME_NC_TITLE};
    FrameSendObj(FrameGetObject(overlay), FRAME_MSG_NC_STATE, &doubleClick, nullptr);
    const FrameMsgNcState released = {0, 1u << FRAME_NC_TITLE, 0, FRAME_NC_TITLE};
    FrameSendObj(FrameGetObject(overlay), FRAME_MSG_NC_STATE, &released, nullptr);
    Pass();
    Pass();
    Pass();
    EXPECT_EQ(Placed(window), before);
    EXPECT_EQ(Placed(overlay), before);
    EXPECT_EQ(PrefGetWindowVisible(20), visible);
}

// A window keeps to the parent edges nearest to it, or to the centre on an
// axis where it lies across the middle, unless it never centres.
TEST(UiCtlPlaceAnchorsTest, TheNearestEdgesOrTheCentre) {
    const Vec2 parent = {1000, 800};
    const struct {
        Vec2     pos, size;
        bool     centre;
        // An axis without an anchor bit is centred. The third case spans 400 to 600 across the
        // middle at 500, so only the bottom anchor remains.
        uint32_t anchors;
    } cases[] = {
        {{10, 10}, {100, 100}, true, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM},
        {{880, 690}, {100, 100}, true, FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP},
        {{400, 10}, {200, 50}, true, FRAME_ANCHOR_BOTTOM},
        {{400, 10}, {200, 50}, false, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM},
        {{300, 350}, {150, 100}, true, FRAME_ANCHOR_LEFT},
        {{300, 350}, {150, 100}, false, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM},
        {{600, 500}, {150, 100}, true, FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP},
    };
    // With centring off, a tie goes to the left or bottom: 400 to 600 leaves 400 on both sides and
    // yields left. In the last case the right gap is 250 against 600 and the top gap 200 against
    // 500, giving right and top.
    for (const auto& c : cases)
        EXPECT_EQ(UiCtlPlaceAnchors(c.pos, c.size, parent, c.centre), c.anchors)
            << c.pos.x << "," << c.pos.y << " centre " << c.centre;
}

}  // namespace
