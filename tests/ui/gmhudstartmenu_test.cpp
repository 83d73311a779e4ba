// The start menu on the game view made through the Game frame's own child
// table: the list's rows, greyed items, the hover that sees entries only,
// entries and icons dragged with the frame system's drag protocol into
// placed icons and their window preferences, the list's side by the
// button's quarter, and the keys gated by the items' availability.
#include "uiharness.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frinput.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/hud/gmstartmenu.h"
#include "vx/ui/uigame.h"

#include <string>
#include <vector>

namespace gmhudstartmenu_test {

// The map the view and the menu are made for.
struct Map {
    static inline uint32_t kind = MISSION_MAP_GAME;
    static inline bool     observer = false;
    static inline uint32_t party = 0;
};

GmViewLinks ViewLinks() {
    GmViewLinks links = LinksProgram<GmViewLinks>();
    links.missionGetMap = [] { return Map::kind; };
    links.missionIsObserver = [] { return Map::observer; };
    links.missionGetDistrictNumber = [] { return (int32_t)-1; };
    links.missionIsChapter5Map = [] { return false; };
    links.missionGetMapFlags = [] { return 0u; };
    links.missionGetMapType = [] { return 0u; };
    links.partyGetId = [] { return Map::party; };
    return links;
}

GmStartMenuLinks MenuLinks() {
    GmStartMenuLinks links = LinksProgram<GmStartMenuLinks>();
    links.missionGetMap = [] { return Map::kind; };
    links.missionIsObserver = [] { return Map::observer; };
    links.missionIsDeveloper = [] { return false; };
    links.missionIsGameMaster = [] { return false; };
    links.missionGetMapFlags = [] { return 0u; };
    links.missionGetMapType = [] { return 0u; };
    links.missionIsChapter5Map = [] { return false; };
    links.partyGetId = [] { return Map::party; };
    links.scoreEnumTeams = [](unsigned*) { return 0u; };
    return links;
}

constexpr uint32_t ITEM_OPTIONS = 12, ITEM_OBSERVE = 10;
constexpr unsigned PREF_OPTIONS = 46;

class GmStartMenuTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        Map::kind = MISSION_MAP_GAME;
        Map::observer = false;
        Map::party = 0;
        m_view = ViewLinks();
        m_viewSwap = new TLinksSwap<GmViewLinks>(m_view);
        m_menu = MenuLinks();
        m_menuSwap = new TLinksSwap<GmStartMenuLinks>(m_menu);
    }
    void TearDown() override {
        FrameDragCancel();
        if (view)
            FrameDestroy(view);
        Pass();
        delete m_menuSwap;
        delete m_viewSwap;
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    void Create() {
        view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), 0, nullptr);
        ASSERT_TRUE(view);
        FrameSetRect(view, {0, 0}, {1024, 768});
        Pass();
        button = FrameGetChild(view, GMVIEW_CHILD_START_MENU);
        ASSERT_TRUE(button);
    }
    FrameId Open() {
        FrameSendMsg(button, GM_START_MENU_MSG_TOGGLE, nullptr, nullptr);
        Pass();
        return FrameGetChild(button, GM_START_MENU_CHILD_LIST);
    }
    // The middle of a frame, in screen units.
    static Vec2 Middle(FrameId frame) {
        const FrameRectF r = Placed(frame);
        return FrameMapPoint(frame, {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
    }
    static std::string Codes(FrameId parent) {
        std::string out;
        for (FrameId c = FrameGetRelation(parent, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(parent, FRAME_RELATION_CHILD_NEXT, c))
            out += (out.empty() ? "" : " ") + std::to_string(FrameGetChildCode(c));
        return out;
    }
    PrefWindow Stored(unsigned pref) {
        PrefWindow w = {};
        PrefGetWindow(pref, &w);
        return w;
    }

    FrameId view = 0, button = 0;

private:
    GmViewLinks                    m_view = {};
    TLinksSwap<GmViewLinks>*       m_viewSwap = nullptr;
    GmStartMenuLinks               m_menu = {};
    TLinksSwap<GmStartMenuLinks>*  m_menuSwap = nullptr;
};

// In a game map the list shows the shown items in menu order with a
// divider per group (codes -16, -15, -14), its first row at the bottom; a
// disabled item is listed greyed; only an item whose key action has an OS
// key gets the key column.
TEST_F(GmStartMenuTest, TheListRowsGreyedItemsAndKeyColumn) {
    uint32_t remap[KEYS];
    for (uint32_t i = 0; i < KEYS; ++i)
        remap[i] = i;
    remap[42] = 141;  // the options item's action
    FrameSetKeyRemap(KEYS, remap);
    Create();
    const FrameId list = Open();
    ASSERT_TRUE(list);
    EXPECT_EQ(Codes(list), "3 12 6 -16 16 13 5 4 -15 10 9 8 -14 15 2 0 7 1");
    EXPECT_EQ(CtlBtnIsChecked(button), 1u);
    EXPECT_LT(Placed(FrameGetChild(list, 3)).y0, Placed(FrameGetChild(list, 1)).y0) << "first row at the bottom";

    const FrameId observe = FrameGetChild(list, (int32_t)ITEM_OBSERVE), options = FrameGetChild(list, (int32_t)ITEM_OPTIONS);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(observe, GM_START_MENU_ENTRY_NAME)), 0xFFA0A0A0u) << "outside an outpost";
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(options, GM_START_MENU_ENTRY_NAME)), 0xFFFFEAB8u);
    EXPECT_TRUE(FrameGetChild(options, GM_START_MENU_ENTRY_KEY));
    EXPECT_FALSE(FrameGetChild(observe, GM_START_MENU_ENTRY_KEY)) << "no key bound";
    EXPECT_GT(Placed(options).x1 - Placed(options).x0, 0.0f);

    // The list's own toggle closes it and the button.
    FrameSendMsg(button, GM_START_MENU_MSG_TOGGLE, nullptr, nullptr);
    Pass();
    EXPECT_FALSE(FrameGetChild(button, GM_START_MENU_CHILD_LIST));
    EXPECT_EQ(CtlBtnIsChecked(button), 0u);
}

// Hover and choice hit-test entries only: a point on a divider hovers
// nothing.  Choosing a greyed item leaves the list open; an enabled one
// runs (the options item asks the root for the Options dialog) and closes
// the list.
TEST_F(GmStartMenuTest, HoverSeesEntriesOnlyAndAGreyedChoiceStaysOpen) {
    Create();
    const FrameId list = Open();
    ASSERT_TRUE(list);
    const auto inList = [&](FrameId child) { return FrameMapPoint(0, Middle(child), list); };
    uint32_t hovered = 0;
    Vec2     at = inList(FrameGetChild(list, -15));
    FrameSendMsg(list, GM_START_MENU_LIST_MSG_HOVER, &at, &hovered);
    EXPECT_EQ(hovered, START_MENU_ITEMS) << "a divider";
    at = inList(FrameGetChild(list, 4));
    FrameSendMsg(list, GM_START_MENU_LIST_MSG_HOVER, &at, &hovered);
    EXPECT_EQ(hovered, 4u);

    record.Take();
    at = inList(FrameGetChild(list, (int32_t)ITEM_OBSERVE));
    FrameSendMsg(list, GM_START_MENU_LIST_MSG_CHOOSE, &at, nullptr);
    Pass();
    EXPECT_TRUE(FrameGetChild(button, GM_START_MENU_CHILD_LIST)) << "greyed: the list stays";
    at = inList(FrameGetChild(list, (int32_t)ITEM_OPTIONS));
    FrameSendMsg(list, GM_START_MENU_LIST_MSG_CHOOSE, &at, nullptr);
    Pass();
    EXPECT_EQ(record.Take("ui OptionsRequest"), std::vector<std::string>{"ui OptionsRequest"});
    EXPECT_FALSE(FrameGetChild(button, GM_START_MENU_CHILD_LIST));
    EXPECT_EQ(CtlBtnIsChecked(button), 0u);
}

// An entry moved 3 units is a click; 5 units starts drag kind 9, and its
// drop on the view places the item's icon there, anchored to the nearest
// edges and stored as placed.  The icon moved under 8 units is a click; a
// longer drag onto the start button removes it and stores it as not
// placed; the next view has no icon.
TEST_F(GmStartMenuTest, EntriesAndIconsDragIntoPlacedIcons) {
    Create();
    FrameId list = Open();
    ASSERT_TRUE(list);
    const Vec2 from = Middle(FrameGetChild(list, (int32_t)ITEM_OPTIONS));
    record.Take();
    Press(from);
    MoveTo({from.x + 3, from.y}, 1);
    Release({from.x + 3, from.y});
    Pass();
    EXPECT_EQ(record.Take("ui OptionsRequest").size(), 1u) << "a click";
    EXPECT_FALSE(FrameGetDragSource());

    list = Open();
    ASSERT_TRUE(list);
    const Vec2 again = Middle(FrameGetChild(list, (int32_t)ITEM_OPTIONS));
    Press(again);
    MoveTo({again.x + 5, again.y}, 1);
    EXPECT_EQ(FrameGetDragSource(), FrameGetChild(list, (int32_t)ITEM_OPTIONS));
    const Vec2 drop = {1000, 400};  // near the right edge, in the middle's band
    MoveTo(drop, 1);
    Pass();
    Release(drop);
    Pass();
    EXPECT_TRUE(record.Take("ui OptionsRequest").empty()) << "a drag is no choice";
    EXPECT_FALSE(FrameGetChild(button, GM_START_MENU_CHILD_LIST)) << "the drop closes the list";
    const FrameId icon = FrameGetChild(view, GM_START_MENU_ICON_CODE + (int32_t)ITEM_OPTIONS);
    ASSERT_TRUE(icon);
    const PrefWindow placed = Stored(PREF_OPTIONS);
    EXPECT_EQ(placed.flags, 0x1u | 0x10u) << "placed, anchored right (no vertical anchor: nearer the middle)";
    const FrameRectF rect = Placed(icon);
    EXPECT_EQ(rect.x0, drop.x - 12);
    EXPECT_EQ(rect.y0, drop.y - 12);
    EXPECT_EQ(rect.x1 - rect.x0, 24.0f);

    // A click on the icon runs the item; 7 units of wiggle are still a click.
    const Vec2 on = Middle(icon);
    Press(on);
    MoveTo({on.x + 7, on.y}, 1);
    MoveTo(on, 1);
    Release(on);
    Pass();
    EXPECT_EQ(record.Take("ui OptionsRequest").size(), 1u);
    EXPECT_FALSE(FrameGetDragSource());

    // Dragged back onto the start button: removed.
    Press(on);
    MoveTo({on.x - 8, on.y}, 1);
    EXPECT_EQ(FrameGetDragSource(), icon);
    const Vec2 home = Middle(button);
    MoveTo(home, 1);
    Pass();
    Release(home);
    Pass();
    EXPECT_FALSE(FrameGetChild(view, GM_START_MENU_ICON_CODE + (int32_t)ITEM_OPTIONS));
    const PrefWindow removed = Stored(PREF_OPTIONS);
    EXPECT_EQ(removed.flags, 3u);
    EXPECT_EQ(removed.a + removed.b + removed.c + removed.d, 0.0f);
    EXPECT_FALSE(GmStartMenuIconIsPlaced(ITEM_OPTIONS));
}

// A placed icon comes back with the next view, where its preference put it;
// one of an item not shown in this map does not.
TEST_F(GmStartMenuTest, PlacedIconsComeBackWithTheView) {
    PrefSetWindow(PREF_OPTIONS, PrefWindow{0x1 | 0x4 | 0x20, 100, 60, 124, 36});  // left, bottom
    PrefSetWindow(45, PrefWindow{0x1 | 0x4 | 0x20, 200, 60, 224, 36});              // the observe items'
    Create();
    const FrameId icon = FrameGetChild(view, GM_START_MENU_ICON_CODE + (int32_t)ITEM_OPTIONS);
    ASSERT_TRUE(icon);
    EXPECT_EQ(Placed(icon).x0, 100.0f);
    EXPECT_EQ(Placed(icon).y0, 36.0f);
    EXPECT_TRUE(FrameGetChild(view, GM_START_MENU_ICON_CODE + 10)) << "observe select: shown to a player";
    EXPECT_FALSE(FrameGetChild(view, GM_START_MENU_ICON_CODE + 11)) << "leave observation: observers only";
}

// A start button in the top-right quarter opens its list downward, its
// right edge on the button's, with the insets mirrored both ways; one at
// the bottom left opens upward over the button's top by 15 units.
TEST_F(GmStartMenuTest, TheListOpensAwayFromTheButtonsQuarter) {
    Create();
    FrameId list = Open();
    ASSERT_TRUE(list);
    FrameRectF r = Placed(list);
    const FrameRectF b = Placed(button);
    EXPECT_EQ(r.x0, 0.0f);
    EXPECT_EQ(r.y0, b.y1 - b.y0 - 15);
    FrameInsets in = FrameGetInsets(list);
    EXPECT_EQ((std::vector<float>{in.left, in.bottom, in.right, in.top}), (std::vector<float>{4, 24, 10, 10}));
    FrameSendMsg(button, GM_START_MENU_MSG_TOGGLE, nullptr, nullptr);

    FrameSetRect(button, {700, 700}, {240, 32});
    Pass();
    list = Open();
    ASSERT_TRUE(list);
    r = Placed(list);
    EXPECT_EQ(r.x1, 240.0f) << "right-aligned";
    EXPECT_EQ(r.y1, 15.0f) << "its top 15 above the button's bottom";
    in = FrameGetInsets(list);
    EXPECT_EQ((std::vector<float>{in.left, in.bottom, in.right, in.top}), (std::vector<float>{10, 10, 4, 24}));
}

// Key actions shared by two items act for whichever is available: 191 is
// the party window in a game map and the party search in an outpost with a
// party; in an outpost without a party neither is, and the key does
// nothing.
TEST_F(GmStartMenuTest, SharedKeysActForTheAvailableItem) {
    unsigned index = 0;
    std::vector<uint32_t> items;
    for (uint32_t action : {194u, 191u}) {
        index = 0;
        for (uint32_t item; (item = GmStartMenuItemFromKey(action, &index)) < START_MENU_ITEMS;)
            items.push_back(item);
    }
    EXPECT_EQ(items, (std::vector<uint32_t>{10, 11, 13, 14}));
    EXPECT_EQ(index, 2u);

    Map::kind = MISSION_MAP_OUTPOST;
    Create();
    const int32_t search = GMVIEW_DLG_CODE + GMVIEW_DLG_PARTY_SEARCH;
    GmViewKeyDown(view, 191, 0);
    Pass();
    EXPECT_FALSE(FrameGetChild(view, search)) << "no party: nothing";
    Map::party = 7;
    GmViewKeyDown(view, 191, 0);
    Pass();
    EXPECT_TRUE(FrameGetChild(view, search));
}

}  // namespace gmhudstartmenu_test
