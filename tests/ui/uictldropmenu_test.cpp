// The drop menu with its toggle and entries, driven by synthetic clicks:
// opening asks the owner for entries, choosing tells it the entry's data,
// and the click that closes the list does not open it again.
#include "uiharness.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/controls/uictltip.h"

#include <string>
#include <vector>

namespace {

// The control id is the first number in each recorded note, so "5:7:303" reads as control 5,
// notification 7, entry data 303.
constexpr int32_t MENU = 5;
// Screen y grows upward: what hangs below the menu has a y under 500. BUTTON_AT is the menu's
// centre, 100 + 24/2 and 500 + 24/2, so it must move with these two.
constexpr Vec2    MENU_POS = {100, 500}, MENU_SIZE = {24, 24};
constexpr Vec2    BUTTON_AT = {112, 512};
constexpr Vec2    OUTSIDE = {700, 100};

// Builds one menu under a recorded owner that answers each opening notification by adding three
// entries. Tests click at screen points, call Pass to let the frame system catch up, then compare
// the recorded notes and the list child. A check placed before Pass covers what the click did by
// itself.
class UiDropMenuTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        owner = Parent();
        RecordNotifications(owner);
        // The owner fills the list each time it opens.
        spy.On(owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
            // The entries go to the frame named in the notification, not to the menu member, so
            // this also serves a menu that a test creates anew.
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->controlId == MENU && n->notifyId == UI_DROPMENU_NOTIFY_OPENING)
                Fill(n->frameId);
        }, -1);
        menu = Control(owner, UiCtlDropMenuProc, 0, MENU_POS, MENU_SIZE, MENU, (uintptr_t)&create);
        ASSERT_TRUE(menu);
        Pass();
    }
    void Fill(FrameId dropMenu) {
        ++fills;
        // Entry codes follow the order of adding: code 0 carries 101, code 1 carries 202 and is
        // disabled, code 2 carries 303.
        const uint32_t data[3] = {101, 202, 303};
        for (size_t i = 0; i < 3; ++i) {
            const UiDropMenuEntry entry = {data[i], nullptr, (uintptr_t)&records[i]};
            FrameSendMsg(dropMenu, i == 1 ? UI_DROPMENU_MSG_ADD_DISABLED_ENTRY : UI_DROPMENU_MSG_ADD_ENTRY, &entry,
                         nullptr);
        }
    }
    // Looked up afresh on each call, because the list exists only while open; a zero id means
    // closed.
    FrameId List() const { return FrameGetChild(menu, UI_DROPMENU_CHILD_LIST); }
    FrameId Button() const { return FrameGetChild(menu, UI_DROPMENU_CHILD_BUTTON); }
    static void Click(Vec2 at) {
        Press(at);
        Release(at);
    }
    // The centre of entry `code` of the open list, in screen units.
    Vec2 EntryAt(int32_t code) {
        FrameRectF r = {0, 0, 0, 0};
        CtlFrameListGetItemRect(List(), code, &r);
        return Vec2{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    // The Pass comes before any use of EntryAt, which needs the entries laid out.
    void Open() {
        Click(BUTTON_AT);
        Pass();
        ASSERT_TRUE(List());
    }

    // Must stay declared above records: members initialise in declaration order, and records keeps
    // pointers into these strings. Changing a string later would leave its record dangling.
    std::vector<std::wstring> texts = {Coded(3), Coded(4), Coded(2)};
    UiDropMenuEntryCreate records[3] = {{nullptr, 0, texts[0].c_str()},
                                        {nullptr, 0, texts[1].c_str()},
                                        {nullptr, 0, texts[2].c_str()}};
    // Art of the fixture: the drop list's frames, a field's glow and the tab strip.
    UiDropMenuToggleSkin skin = {{134715, {128, 32}, {0, 0}, {128, 32}, false},
                                 {134713, {128, 32}, {0, 0}, {128, 32}, false},
                                 {122679, {32, 32}, {0, 0}, {32, 32}, false},
                                 {134724, {64, 16}, {0, 0}, {16, 16}, false},
                                 {134723, {64, 16}, {0, 0}, {16, 16}, false}};
    UiDropMenuCreate create = {UiCtlDropMenuToggleProc, (uintptr_t)&skin};
    FrameId owner = 0, menu = 0;
    int fills = 0;
};

TEST_F(UiDropMenuTest, ChoosingAnEntryClosesTheListAndTellsItsData) {
    Open();
    EXPECT_EQ(TakeNotes(), "5:6:0");
    EXPECT_TRUE(FrameHasClass(List(), UiCtlTipProc));
    // The list hangs below the button.
    const Vec2 first = EntryAt(0);
    EXPECT_LT(first.y, MENU_POS.y);
    EXPECT_GE(first.x, MENU_POS.x);

    Click(EntryAt(2));
    Pass();
    EXPECT_EQ(TakeNotes(), "5:7:303");
    EXPECT_FALSE(List());

    // Each opening asks for the entries again.
    Pass();
    Open();
    EXPECT_EQ(fills, 2);
    Click(EntryAt(0));
    // Read without a Pass, so the choice must be told within the click itself. The opening note is
    // still there because nothing took it after Open.
    EXPECT_EQ(TakeNotes(), "5:6:0 5:7:101");
}

TEST_F(UiDropMenuTest, ADisabledEntryNeverNotifies) {
    Open();
    TakeNotes();
    auto color = [&](int32_t code) {
        return CtlTextGetColor(FrameGetChild(CtlFrameListGetItemFrameId(List(), code), UI_DROPMENU_ENTRY_CHILD_TEXT));
    };
    // Hovering entry 0 puts the three colours side by side: hovered, disabled and normal.
    MoveTo(EntryAt(0));
    Pass();
    EXPECT_EQ(color(0), UI_TEXT_COLOR_HOVER);
    EXPECT_EQ(color(1), UI_TEXT_COLOR_DISABLED);
    EXPECT_EQ(color(2), UI_TEXT_COLOR_NORMAL);
    Click(EntryAt(1));
    Pass();
    EXPECT_EQ(TakeNotes(), "");
    EXPECT_TRUE(List());
    // Not even when it reports a click itself.
    FrameNotify(CtlFrameListGetItemFrameId(List(), 1), UI_DROPMENU_ENTRY_NOTIFY_CHOSEN, 0, 0);
    // The notification skips the mouse path, so silence here shows that the menu itself turns down
    // a disabled entry.
    EXPECT_EQ(TakeNotes(), "");
    EXPECT_TRUE(List());
}

TEST_F(UiDropMenuTest, TheClickThatClosesTheListDoesNotReopenIt) {
    Open();
    Click(BUTTON_AT);
    // Checked before and after the Pass, since a reopening could come at once or on the next tick.
    // The fill count also rules out a list that opened and closed in between.
    EXPECT_FALSE(List());
    Pass();
    EXPECT_FALSE(List());
    EXPECT_EQ(fills, 1);
    // A click outside closes it too; the button then opens it again.
    Open();
    Click(OUTSIDE);
    EXPECT_FALSE(List());
    Pass();
    Open();
    // One opening at the start, none from the closing click, then one before and one after the
    // outside click.
    EXPECT_EQ(fills, 3);
}

TEST_F(UiDropMenuTest, DisablingTheMenuClosesTheList) {
    Open();
    FrameEnable(menu, 0);
    EXPECT_FALSE(List());
    EXPECT_FALSE(FrameIsEnabled(Button()));
    Click(BUTTON_AT);
    Pass();
    EXPECT_FALSE(List());
}

TEST_F(UiDropMenuTest, TheMenuMayGoWhileItWaitsForTheNextTick) {
    Open();
    Click(OUTSIDE);
    // Destroyed between the closing click and the next tick; the two passes then run whatever was
    // still pending for the dead frame.
    FrameDestroy(menu);
    Pass();
    Pass();
    EXPECT_FALSE(FrameIsValid(menu));
}

TEST_F(UiDropMenuTest, AnOwnerMayDestroyTheMenuWhileItHearsIt) {
    // Zero matches neither notification, so the menu survives until a round arms the handler.
    uint32_t heard = 0;
    spy.On(owner, FRAME_MSG_NOTIFY, [&heard](const FrameMsgHdr*, const void* payload, void*) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n->controlId == MENU && n->notifyId == heard)
            FrameDestroy(n->frameId);
    }, -1);
    // The first round destroys the menu during the opening click. The second needs a new menu and
    // lets it open, then destroys it as the choice is told.
    for (uint32_t notifyId : {UI_DROPMENU_NOTIFY_OPENING, UI_DROPMENU_NOTIFY_CHOSEN}) {
        if (!FrameIsValid(menu))
            menu = Control(owner, UiCtlDropMenuProc, 0, MENU_POS, MENU_SIZE, MENU, (uintptr_t)&create);
        Pass();
        heard = notifyId;
        Click(BUTTON_AT);
        if (notifyId == UI_DROPMENU_NOTIFY_CHOSEN) {
            Pass();
            ASSERT_TRUE(List());
            Click(EntryAt(0));
        }
        EXPECT_FALSE(FrameIsValid(menu)) << notifyId;
        Pass();
        Pass();
    }
}

TEST_F(UiDropMenuTest, TheToggleWearsItsSkinByState) {
    using uih::LayerArt;
    using uih::LayerItems;
    const FrameId button = Button();
    EXPECT_EQ(LayerArt(button, 0), "134713");
    EXPECT_EQ(LayerArt(button, 1), "134723");
    EXPECT_EQ(LayerArt(button, 2), "");
    MoveTo(BUTTON_AT);
    Pass();
    EXPECT_EQ(LayerArt(button, 2), "122679") << "hovered while off";
    // On: its own background and image, no hover glow; the image index picks
    // the image along the row.
    Open();
    // The image index travels as the payload pointer's own value, not as an address.
    FrameSendMsg(menu, UI_DROPMENU_MSG_SET_BUTTON_IMAGE, (const void*)2, nullptr);
    Pass();
    EXPECT_EQ(LayerArt(button, 0), "134715");
    EXPECT_EQ(LayerArt(button, 1), "134724");
    // The pointer still rests on the button, so the glow is gone because the toggle is on, not
    // because hovering ended.
    EXPECT_EQ(LayerArt(button, 2), "");
    const std::vector<uih::LayerItem> image = LayerItems(button, 1);
    ASSERT_EQ(image.size(), 1u);
    // Image 2 in a 64 wide texture of 16 wide cells spans 32 to 48, hence 0.5 to 0.75.
    EXPECT_FLOAT_EQ(image[0].uv.x0, 0.5f);
    EXPECT_FLOAT_EQ(image[0].uv.x1, 0.75f);
}

TEST_F(UiDropMenuTest, TheToggleIsASquareOfAtMost24) {
    const struct {
        Vec2  offered;
        float side;
    } cases[] = {{{100, 40}, 24}, {{20, 40}, 20}, {{40, 10}, 10}};
    for (const auto& c : cases) {
        const Vec2 size = FrameMeasure(Button(), c.offered);
        EXPECT_EQ(size.x, c.side) << c.offered.x << " x " << c.offered.y;
        EXPECT_EQ(size.y, c.side) << c.offered.x << " x " << c.offered.y;
        EXPECT_EQ(FrameMeasure(menu, c.offered).x, c.side) << "the menu measures as its button";
    }
}

}  // namespace

namespace {

using uih::UiStartTest;

// Under the program's own Root frame after the interface's start-up.
TEST_F(UiStartTest, TheDropMenuOpensAndChoosesUnderTheProgramsRootFrame) {
    const FrameId root = StartRoot();
    ASSERT_TRUE(root);
    // A zero second field gives the toggle no skin, so this run needs none of the fixture's art.
    UiDropMenuCreate create = {UiCtlDropMenuToggleProc, 0};
    const FrameId menu = FrameCreate(root, 0, 20, UiCtlDropMenuProc, (uintptr_t)&create, nullptr);
    ASSERT_TRUE(menu);
    FrameSetRect(menu, Vec2{10, 10}, Vec2{24, 24});
    Pass();
    // Sent in the button's name instead of clicking; the list must exist as soon as this returns.
    FrameNotify(FrameGetChild(menu, UI_DROPMENU_CHILD_BUTTON), UI_DROPMENU_TOGGLE_NOTIFY_ON, 0, 0);
    const FrameId list = FrameGetChild(menu, UI_DROPMENU_CHILD_LIST);
    ASSERT_TRUE(list);
    const std::wstring text = TextEncode(3);
    const UiDropMenuEntryCreate record = {nullptr, 0, text.c_str()};
    const UiDropMenuEntry entry = {42, nullptr, (uintptr_t)&record};
    // No owner handler fills the list here, so the test adds the entry itself once the list is
    // open.
    FrameSendMsg(menu, UI_DROPMENU_MSG_ADD_ENTRY, &entry, nullptr);
    Pass();
    FrameNotify(CtlFrameListGetItemFrameId(list, 0), UI_DROPMENU_ENTRY_NOTIFY_CHOSEN, 0, 0);
    EXPECT_FALSE(FrameGetChild(menu, UI_DROPMENU_CHILD_LIST));
    // Lets the tick after closing run while the menu still lives; the last Pass covers the time
    // after its destruction.
    Pass();
    FrameDestroy(menu);
    Pass();
}

}  // namespace
