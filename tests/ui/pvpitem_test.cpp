// Item creation for a player-versus-player character, through the game
// view's dialog table and the inventory's button: the lists a synthetic
// table of PvP items and upgrades offers, their order and colours, the
// presets from the server's equipment loadout (347, through the
// codec), the hero's rules and the request (132) Create sends.
#include "gmitemfixture.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "vx/account/acctcliapi.h"
#include "vx/const/constitem.h"
#include "vx/ui/game/controls/gmctlcolorpick.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/hud/gmposse.h"
#include "vx/ui/game/item/inv.h"
#include "vx/ui/game/pvpitem/pvpitem.h"

#include <algorithm>
#include <string>
#include <vector>

namespace pvpitem_test {

using namespace gmitemfix;
using game::MsgBuilder;
using Rows = std::vector<int32_t>;

constexpr uint32_t ATTRIBUTE = 5, BLADE = 80, OWN_PROFESSION = 1, HERO_PROFESSION = 3;
constexpr uint32_t KIND_FINAL = 633;
constexpr uint32_t A = 0x10000, B = 0x100000, C = 0x4000000;

// ---- The synthetic tables ----

ItemPvpItem   s_items[ITEM_PVP_ITEM_COUNT];
ItemPvpUnlock s_unlocks[ITEM_PVP_UNLOCK_COUNT];
uint32_t      s_requirements[ITEM_PVP_ITEM_COUNT];

void Item(uint32_t row, uint32_t type, uint32_t profession, uint32_t requirement = 0, uint32_t model = 1) {
    ItemPvpItem& r = s_items[row];
    r = {};
    r.modelKey = model;
    r.text = 1000 + row;
    r.itemType = type;
    r.small[1] = profession;
    if (requirement) {
        s_requirements[row] = KIND_FINAL << 20 | ATTRIBUTE << 8 | requirement;
        r.list = &s_requirements[row];
        r.listCount = 1;
    }
}
void Unlock(uint32_t row, uint32_t fits, uint32_t kind, uint32_t sortKey, uint32_t profession = 11,
            uint32_t flags = 0) {
    ItemPvpUnlock& r = s_unlocks[row];
    r = {};
    r.modelKey = 1;
    r.text = 2000 + row;
    r.number0 = fits;
    r.categories = kind;
    r.flags = flags;
    r.number1 = profession;
    r.sortKey = sortKey;
}

// Items: two-handed type 2 (category 1, slot 0) for any profession (1,
// requirement 12 met), the own profession (2, requirement 40 not met), another
// profession (3), without a model (8) and without a requirement (9); type 5
// (category 0), 12 (category 2), 16 (the head, category 3), 7 (the chest, 4).
// Upgrades for type 2: 1 and 2 (kind A), 3 hidden, 8 locked, 7 another
// profession's; 4 and 5 for any weapon (kinds B and C), 6 for armour, 9 for
// type 12.
void BuildTables() {
    for (auto& r : s_items)
        r = {};
    for (auto& r : s_unlocks)
        r = {};
    Item(1, 2, 11, 12);
    Item(2, 2, OWN_PROFESSION, 40);
    Item(3, 2, 2);
    Item(4, 5, 11);
    Item(5, 12, 11);
    Item(6, 16, 11);
    Item(7, 7, 11);
    Item(8, 2, 11, 0, 0);
    Item(9, 2, 11);
    Item(10, 16, HERO_PROFESSION);
    Unlock(1, 37, A, 5);
    Unlock(2, 2, A, 3);
    Unlock(3, 2, A, 9, 11, 1);
    Unlock(4, 40, B, 1);
    Unlock(5, 40, C, 2);
    Unlock(6, 0, A, 4);
    Unlock(7, 5, A, 1, 2);
    Unlock(8, 2, A, 1);
    Unlock(9, 39, B, 7);
}

// A loadout entry: {slot, item, unlock count, unlocks, colour}.
struct LoadoutEntry {
    uint32_t slot, item, count, u0, u1, u2, colour;
};
MsgBuilder LoadoutMsg(uint32_t inventory, std::vector<LoadoutEntry> entries) {
    MsgBuilder m(347);
    m.U32(inventory).U32((uint32_t)entries.size());
    entries.resize(ITEM_EQUIP_LOADOUT_ENTRIES);
    for (const LoadoutEntry& e : entries)
        for (uint32_t w : {e.slot, e.item, e.count, e.u0, e.u1, e.u2, e.colour})
            m.U32(w);
    return m;
}

class PvpItemTest : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        BuildTables();
        ConstItemPvpTestSetTables(s_items, s_unlocks);
        Send(game::charmsg::PlayerCharacter(5, CONTROLLED, 0, 0, CHAR_PLAYER_FLAG_PVP, L"Ilsa"));
        Send(game::charmsg::Professions(CONTROLLED, OWN_PROFESSION, 0));
        Send(game::charmsg::Professions(HERO_AGENT, HERO_PROFESSION, 0));
        Send(game::charmsg::AttribSet(CONTROLLED, ATTRIBUTE, 12, 20));
        Gear(BLADE, TYPE_SWORD, 0, 0, {}, EQUIP_BAG, 0);
        AccountCliMsgRegister();
        // In an outpost, where the inventory offers the window.
        mission.Start();
        Send(MsgBuilder(408).U32(5).U32(3).U32(MISSION_MAP_OUTPOST).U32(1).U32(0).U32(0));
        viewLinks = uih::GameMapViewLinks();
        viewLinks.missionGetMap = [] { return (uint32_t)MISSION_MAP_OUTPOST; };
        previousView = LinksSet<GmViewLinks>(&viewLinks);
        view = uih::GameViewCreate();
        Pass();
        record.Take();
        Log();
    }
    void TearDown() override {
        if (view)
            FrameDestroy(view);
        Pass();
        LinksSet<GmViewLinks>(previousView);
        mission.Stop();
        AccountCliMsgUnregister();
        AccountCliReset();
        ConstItemPvpTestSetTables(nullptr, nullptr);
        ItemFixture::TearDown();
    }
    // The account's unlock list as the server sends it: staged, then done.
    void Unlocked(std::vector<uint32_t> rows) {
        for (uint32_t row : rows)
            Send(MsgBuilder(26).U32(row).Array({}, 64));
        Send(MsgBuilder(27));
        Pass();
    }
    FrameId Open() {
        GmViewShowFloatingDialog(view, GMVIEW_DLG_PVP_ITEM_CREATE, true, 0);
        Pass();
        return Window();
    }
    FrameId Window() const { return FrameGetChild(view, GMVIEW_DLG_CODE + GMVIEW_DLG_PVP_ITEM_CREATE); }
    // The window opened over a ready account and loadout.
    FrameId Ready(std::vector<LoadoutEntry> loadout = {}) {
        Unlocked({1, 2, 4, 5, 6, 9});
        const FrameId window = Open();
        Send(LoadoutMsg(INVENTORY, loadout));
        Pass();
        record.Take();
        return window;
    }
    FrameId Page(uint32_t category) const {
        return CtlPageGetPage(FrameGetChild(Window(), PVP_ITEM_CHILD_PAGES), (int32_t)category);
    }
    void Show(uint32_t category) {
        const FrameId pages = FrameGetChild(Window(), PVP_ITEM_CHILD_PAGES);
        CtlPageShowPage(pages, (int32_t)category);
        FrameNotify(pages, CTL_PAGE_NOTIFY_CHOSEN, category, 0);
        Pass();
    }
    FrameId List(uint32_t category, int32_t code) const { return FrameGetChild(Page(category), code); }
    // The shown entries in their order.
    Rows Shown(uint32_t category, int32_t code) const {
        Rows rows;
        const FrameId entries = PvpItemListGetEntries(List(category, code));
        int32_t       row = 0;
        for (FrameId e = CtlFrameListGetRelatedShownItem(entries, CTL_FRAMELIST_RELATION_FIRST, 0, &row); e;
             e = CtlFrameListGetRelatedShownItem(entries, CTL_FRAMELIST_RELATION_NEXT, row, &row))
            rows.push_back(row);
        return rows;
    }
    FrameId Entry(uint32_t category, int32_t code, int32_t row) const {
        return CtlFrameListGetItemFrameId(PvpItemListGetEntries(List(category, code)), row);
    }
    int32_t Selection(uint32_t category, int32_t code) const {
        int32_t row = -2;
        FrameSendMsg(List(category, code), PVP_LIST_MSG_GET_SELECTION, nullptr, &row);
        return row;
    }
    PvpItemRecord Record(uint32_t category) const {
        PvpItemRecord r = {};
        FrameSendMsg(Page(category), PVP_PAGE_MSG_GET_RECORD, nullptr, &r);
        return r;
    }
    // A press on an entry as the mouse makes it.
    void Press(FrameId entry) {
        const FrameMsgMouse mouse = {0, 0, 1, 1, 1, 1, 0};
        FrameSendObj(FrameGetObject(entry), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
        Pass();
    }
    // The entry's screen rectangle within its list view's (scroll positions
    // are whole units).
    bool InView(uint32_t category, int32_t code, int32_t row) const {
        const FrameId list = List(category, code);
        const FrameId view = FrameGetChild(list, PVP_LIST_CHILD_VIEW);
        FrameRectF    entry = {};
        CtlFrameListGetItemRect(PvpItemListGetEntries(list), row, &entry);
        Vec2 size = {};
        FrameGetLayoutInfo(view, nullptr, &size, nullptr, nullptr);
        const Vec2 low = FrameMapPoint(view, {0, 0}, 0);
        return entry.y0 > low.y - 1 && entry.y1 < low.y + size.y + 1;
    }
    bool CreateEnabled() const { return FrameIsEnabled(FrameGetChild(Window(), PVP_ITEM_CHILD_CREATE)) != 0; }
    std::string Colors(FrameId entry) const {
        char text[32];
        snprintf(text, sizeof(text), "%08X %08X", CtlTextGetColor(FrameGetChild(entry, PVP_ENTRY_CHILD_NAME)),
                 CtlTextGetColor(FrameGetChild(entry, PVP_ENTRY_CHILD_DESCRIPTION)));
        return text;
    }

    gmskfix::HarnessMission mission;
    GmViewLinks             viewLinks = {};
    const GmViewLinks*      previousView = nullptr;
    FrameId                 view = 0;
};

// ---- The rules ----

// Which upgrades suit which item types: each group of the rule with a type
// of it, a fitting and a non-fitting upgrade type.
TEST(PvpItemRules, UpgradeFitsByGroup) {
    const struct {
        uint32_t t, d;
        bool     fits;
    } cases[] = {
        {2, 2, true},    {46, 17, true},  {46, 0, true},   {2, 37, true},   {5, 38, true},   {15, 40, true},
        {27, 37, true},  {32, 38, true},  {35, 40, true},  {36, 37, true},  {2, 39, false},  {2, 41, false},
        {2, 0, false},   {4, 0, true},    {7, 0, true},    {13, 0, true},   {16, 0, true},   {19, 0, true},
        {4, 37, false},  {16, 40, false}, {12, 39, true},  {24, 40, true},  {39, 39, true},  {12, 37, false},
        {24, 0, false},  {22, 37, true},  {26, 40, true},  {22, 41, true},  {26, 38, false}, {22, 39, false},
        {28, 37, false}, {28, 28, true},  {0, 46, false},  {3, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PvpItemUpgradeFits(c.t, c.d), c.fits) << c.t << " " << c.d;
}

// The categories: their types and tab texts, each type's own equipment
// slot (from the item type table) the category's, and the default type of
// each slot an entry without an item stands for.
TEST(PvpItemRules, CategoriesAndDefaultTypes) {
    const struct {
        uint32_t              text, slot;
        std::vector<uint32_t> types;
    } categories[PVP_ITEM_CATEGORIES] = {
        {54107, 0, {5, 15, 26, 32, 35}}, {54108, 0, {2, 22, 27, 28, 36}}, {50509, 1, {12, 24, 39}},
        {54109, 4, {16}},                {54110, 2, {7}},                 {54111, 6, {13}},
        {54112, 3, {19}},                {54113, 5, {4}},
    };
    for (uint32_t c = 0; c < PVP_ITEM_CATEGORIES; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(PvpItemCategoryText(c), categories[c].text);
        EXPECT_EQ(PvpItemCategorySlot(c), categories[c].slot);
        for (uint32_t type = 0; type <= ITEM_TYPES; ++type) {
            const auto& t = categories[c].types;
            const bool  in = std::find(t.begin(), t.end(), type) != t.end();
            EXPECT_EQ(PvpItemCategoryHasType(c, type), in) << type;
            // A group type (39) has no slot of its own: its rows never list.
            if (in && ItemCliTypeGetEquipSlot(type) != ITEM_EQUIP_SLOTS) {
                EXPECT_EQ(ItemCliTypeGetEquipSlot(type), categories[c].slot) << type;
            }
        }
    }
    EXPECT_FALSE(PvpItemCategoryHasType(PVP_ITEM_CATEGORIES, 2));
    const uint32_t defaults[10] = {46, 46, 7, 19, 16, 4, 13, 46, 46, 46};
    for (uint32_t slot = 0; slot < 10; ++slot)
        EXPECT_EQ(PvpItemDefaultType(slot), defaults[slot]) << slot;
}

// ---- The window ----

// Not a PvP character: the row opens an empty window (no roster, pages or
// buttons) and asks nothing of the server.
TEST_F(PvpItemTest, ANonPvpCharacterGetsAnEmptyWindow) {
    Send(game::charmsg::PlayerCharacter(5, CONTROLLED, 0, 0, 0, L"Ilsa"));
    const FrameId window = Open();
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameHasClass(window, PvpItemCreateProc));
    for (int32_t code = 0; code <= PVP_ITEM_CHILD_CONFIRM; ++code)
        EXPECT_FALSE(FrameGetChild(window, code)) << code;
    EXPECT_EQ(Sent(), "");
}

// The inventory's button opens the window (a PvP character in an outpost),
// which asks for the loadout and waits for it and for the account's
// unlocks before Create is offered; it opens on the page of the blade in
// the main hand.
TEST_F(PvpItemTest, TheInventoryButtonOpensItAndItWaitsForItsData) {
    const FrameId inventory = GmViewShowFloatingDialog(view, GMVIEW_DLG_INVENTORY, true, 0);
    ASSERT_TRUE(inventory);
    Pass();
    record.Take();
    Click(FrameGetChild(inventory, INV_CHILD_EQUIPMENT), INV_EQUIP_CHILD_PVP_ITEM);
    const FrameId window = Window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameHasClass(window, PvpItemCreateProc));
    EXPECT_EQ(Sent(), "send 131 9");
    EXPECT_EQ(CtlPageGetCurrent(FrameGetChild(window, PVP_ITEM_CHILD_PAGES)), 1);
    EXPECT_FALSE(CreateEnabled());
    Send(LoadoutMsg(INVENTORY, {}));
    Pass();
    EXPECT_FALSE(CreateEnabled());
    EXPECT_TRUE(Shown(1, PVP_PAGE_CHILD_ITEMS).empty());
    Unlocked({1});
    EXPECT_TRUE(CreateEnabled());
    EXPECT_EQ(Shown(1, PVP_PAGE_CHILD_ITEMS), (Rows{0, 1, 2, 9}));
}

// The item list: entry 0 (the blade), then the items whose requirement the
// character meets, then the rest by row; other professions, rows without a
// model and other categories' types are left out.  The upgrade lists for
// the blade's type: unlocked before locked by sort key, hidden and other
// professions' rows left out, none first; the locked one greyed, refused
// as a selection and a highlight, and recoloured and moved up the moment
// the account gains it.
TEST_F(PvpItemTest, ListsSortFilterAndLockedUpgrades) {
    Ready();
    EXPECT_EQ(Shown(1, PVP_PAGE_CHILD_ITEMS), (Rows{0, 1, 2, 9}));
    EXPECT_EQ(Shown(0, PVP_PAGE_CHILD_ITEMS), (Rows{0, 4}));
    EXPECT_EQ(Shown(2, PVP_PAGE_CHILD_ITEMS), (Rows{0, 5}));
    EXPECT_EQ(Colors(Entry(1, PVP_PAGE_CHILD_ITEMS, 1)), "FFFFEAB8 FFF0F0F0");
    EXPECT_EQ(Colors(Entry(1, PVP_PAGE_CHILD_ITEMS, 2)), "FFFFEAB8 FFACACAC");
    EXPECT_EQ(Colors(Entry(1, PVP_PAGE_CHILD_ITEMS, 9)), "FFFFEAB8 FFF0F0F0");
    EXPECT_EQ(Selection(1, PVP_PAGE_CHILD_ITEMS), 0);

    // No loadout entry: the slot's default type (none), so every
    // upgrade of the list's kind.
    EXPECT_EQ(Shown(1, PVP_PAGE_CHILD_UPGRADES_A), (Rows{0, 2, 6, 1, 8}));
    EXPECT_EQ(Shown(1, PVP_PAGE_CHILD_UPGRADES_B), (Rows{0, 4, 9}));
    EXPECT_EQ(Shown(1, PVP_PAGE_CHILD_UPGRADES_C), (Rows{0, 5}));
    const FrameId locked = Entry(1, PVP_PAGE_CHILD_UPGRADES_A, 8);
    ASSERT_TRUE(locked);
    EXPECT_EQ(Colors(locked), "FFB4B4B4 FFA0A0A0");
    EXPECT_FALSE(FrameIsEnabled(locked));
    const PvpItemListSelect select = {8, 0};
    FrameSendMsg(List(1, PVP_PAGE_CHILD_UPGRADES_A), PVP_LIST_MSG_SELECT, &select, nullptr);
    EXPECT_EQ(Selection(1, PVP_PAGE_CHILD_UPGRADES_A), 0);
    Press(Entry(1, PVP_PAGE_CHILD_UPGRADES_A, 1));
    EXPECT_EQ(Selection(1, PVP_PAGE_CHILD_UPGRADES_A), 1);
    EXPECT_EQ(Record(1).unlock[0], 1u);

    Send(MsgBuilder(25).U32(8).U32(0).Array({}, 64));
    Pass();
    EXPECT_EQ(Colors(locked), "FFFFEAB8 FFF0F0F0");
    EXPECT_TRUE(FrameIsEnabled(locked));
    EXPECT_EQ(Shown(1, PVP_PAGE_CHILD_UPGRADES_A), (Rows{0, 8, 2, 6, 1}));

    // Picking an item offers its type's upgrades; an attribute change
    // recolours the items.
    Press(Entry(1, PVP_PAGE_CHILD_ITEMS, 9));
    EXPECT_EQ(Record(1).item, 9u);
    EXPECT_EQ(Shown(1, PVP_PAGE_CHILD_UPGRADES_A), (Rows{0, 8, 2, 1}));
    EXPECT_EQ(Shown(1, PVP_PAGE_CHILD_UPGRADES_B), (Rows{0, 4}));
    Send(game::charmsg::AttribSet(CONTROLLED, ATTRIBUTE, 12, 40));
    Pass();
    EXPECT_EQ(Colors(Entry(1, PVP_PAGE_CHILD_ITEMS, 2)), "FFFFEAB8 FFF0F0F0");
    EXPECT_EQ(Shown(1, PVP_PAGE_CHILD_ITEMS), (Rows{0, 1, 2, 9}));
}

// A filter out of range is refused with a log line, the list unchanged.
TEST_F(PvpItemTest, AFilterOutOfRangeLeavesTheList) {
    Ready();
    const FrameId list = List(1, PVP_PAGE_CHILD_ITEMS);
    for (const PvpItemListFilter& f : {PvpItemListFilter{CONTROLLED, 1, OWN_PROFESSION, 46, 9},
                                       PvpItemListFilter{CONTROLLED, 1, 11, 46, 0},
                                       PvpItemListFilter{CONTROLLED, 8, OWN_PROFESSION, 46, 0}}) {
        FrameSendMsg(list, PVP_LIST_MSG_FILTER, &f, nullptr);
        EXPECT_NE(Log().find("filter refused"), std::string::npos);
        EXPECT_EQ(Shown(1, PVP_PAGE_CHILD_ITEMS), (Rows{0, 1, 2, 9}));
    }
}

// The loadout presets the page: its item, its upgrades in the lists
// whose kind they carry; entries past the tables are dropped with a log
// line and the next entry is taken.
TEST_F(PvpItemTest, TheLoadoutPresetsAndBadEntriesAreDropped) {
    Ready({{0, 400, 1, 2, 0, 0, 3}, {0, 1, 1, 500, 0, 0, 3}, {0, 9, 2, 2, 4, 0, 3}});
    EXPECT_NE(Log().find("dropped"), std::string::npos);
    const PvpItemRecord r = Record(1);
    EXPECT_EQ(r.item, 9u);
    EXPECT_EQ(r.unlock[0], 2u);
    EXPECT_EQ(r.unlock[1], 4u);
    EXPECT_EQ(r.unlock[2], 0u);
    EXPECT_EQ(r.dye, 9u);
}

// Create: with the toggle off the item goes into the inventory (slot 9,
// mode 255) without a question; with it on over the worn blade (no PvP
// item) the player is asked first and Yes sends it for slot 0, mode 0;
// Create stays off until the next refresh.  Over a PvP item flagged 0x10 a
// warning shows and nothing is sent.
TEST_F(PvpItemTest, CreateAsksOverAPlainItemAndWarnsOverAFlaggedOne) {
    const FrameId window = Ready({{0, 1, 1, 2, 0, 0, 0}});
    const FrameId equip = FrameGetChild(window, PVP_ITEM_CHILD_EQUIP);
    ASSERT_TRUE(FrameIsShown(equip));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(window, PVP_ITEM_CHILD_NOTE)));
    FrameSendMsg(FrameGetChild(Page(1), PVP_PAGE_CHILD_DYES), GM_CTL_COLOR_PICK_MSG_CLICK, (const void*)2, nullptr);
    Pass();
    EXPECT_EQ(Record(0).dye, 3u);  // copied to the other pages

    CtlBtnSetChecked(equip, false);
    FrameNotify(equip, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Click(window, PVP_ITEM_CHILD_CREATE);
    EXPECT_EQ(Sent(), "send 132 9 1 1 2 0 3 9 255");
    EXPECT_FALSE(CreateEnabled());

    CtlBtnSetChecked(equip, true);
    FrameNotify(equip, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Click(window, PVP_ITEM_CHILD_CREATE);
    const FrameId ask = FrameGetChild(window, PVP_ITEM_CHILD_CONFIRM);
    ASSERT_TRUE(ask);
    EXPECT_EQ(Sent(), "");
    Click(ask, DLG_MSG_CHILD_BTN_YES);
    EXPECT_EQ(Sent(), "send 132 9 1 1 2 0 3 0 0");
    EXPECT_FALSE(CreateEnabled());

    // The blade becomes a PvP item flagged 0x10: a warning, nothing sent.
    ItemCliSrvItemRemove(INVENTORY, BLADE);
    Gear(BLADE + 1, TYPE_SWORD, 0x10000010, 0, {}, EQUIP_BAG, 0);
    Send(LoadoutMsg(INVENTORY, {}));
    Pass();
    record.Take();
    EXPECT_TRUE(CreateEnabled());
    Click(window, PVP_ITEM_CHILD_CREATE);
    const FrameId warning = FrameGetChild(window, PVP_ITEM_CHILD_WARNING);
    ASSERT_TRUE(warning);
    EXPECT_EQ(Sent(), "");
    Click(warning, DLG_MSG_CHILD_BTN_OK);
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(CreateEnabled());
}

// A hero: its loadout is asked for and Create waits for it; the
// toggle gives way to the note; in the armour categories the hero has no
// dye choice and no entry 0, and its item lists hold nothing else.
TEST_F(PvpItemTest, AHerosPagesAndItsLoadout) {
    const FrameId window = Ready();
    const FrameId roster = FrameGetChild(window, PVP_ITEM_CHILD_ROSTER);
    ASSERT_TRUE(roster);
    const AgentId hero = HERO_AGENT;
    FrameSendMsg(roster, POSSE_MSG_SELECT, &hero, nullptr);
    Pass();
    EXPECT_EQ(Sent(), "send 131 7");
    EXPECT_FALSE(CreateEnabled());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(window, PVP_ITEM_CHILD_EQUIP)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(window, PVP_ITEM_CHILD_NOTE)));
    Send(LoadoutMsg(HERO_INVENTORY, {}));
    Pass();
    EXPECT_TRUE(CreateEnabled());
    for (uint32_t c = 0; c < PVP_ITEM_CATEGORIES; ++c) {
        SCOPED_TRACE(c);
        const bool armour = c >= 3;
        EXPECT_EQ(FrameIsShown(FrameGetChild(Page(c), PVP_PAGE_CHILD_DYES)) != 0, !armour);
        if (armour) {
            EXPECT_TRUE(Shown(c, PVP_PAGE_CHILD_ITEMS).empty());
            EXPECT_TRUE(Entry(c, PVP_PAGE_CHILD_ITEMS, 0));
            EXPECT_EQ(CtlFrameListGetRelatedItem(PvpItemListGetEntries(List(c, PVP_PAGE_CHILD_ITEMS)),
                                                 CTL_FRAMELIST_RELATION_LAST, 0, nullptr),
                      Entry(c, PVP_PAGE_CHILD_ITEMS, 0));
        }
    }
    EXPECT_EQ(Shown(1, PVP_PAGE_CHILD_ITEMS), (Rows{0, 1, 9}));  // the hero's own profession is 3
}

// The page's cells (L the line height, H half the width less L/2, V half
// the height under the header less L/2): with the dye band and three
// upgrade lists, the item list under the band, two lists sharing the right
// column and the third at the bottom left; one upgrade list (the head's
// page) takes the right column whole; without the band (a hero's chest)
// the item list is full height too.
TEST_F(PvpItemTest, PageCellsFollowWhatIsShown) {
    const FrameId window = Ready();
    FrameSetRect(window, {0, 0}, {700, 560});
    Pass();
    struct Cell {
        int32_t code;
        float   x, y, w, h;
    };
    for (uint32_t category : {1u, 3u, 4u}) {
        SCOPED_TRACE(category);
        if (category == 4) {
            const AgentId hero = HERO_AGENT;
            FrameSendMsg(FrameGetChild(window, PVP_ITEM_CHILD_ROSTER), POSSE_MSG_SELECT, &hero, nullptr);
            Send(LoadoutMsg(HERO_INVENTORY, {}));
            Pass();
        }
        Show(category);
        const FrameId page = Page(category);
        Vec2          size = {};
        FrameGetLayoutInfo(page, nullptr, &size, nullptr, nullptr);
        const FrameInsets in = FrameGetInsets(page);
        size = {size.x - in.left - in.right, size.y - in.top - in.bottom};  // the client
        ASSERT_GT(size.x, 100);
        const float L = FrameGetLineHeight(page), top = size.y - L, H = size.x / 2 - L / 2, V = top / 2 - L / 2;
        std::vector<Cell> cells;
        if (category == 1)
            cells = {{PVP_PAGE_CHILD_DYES, 0, top - V / 10, H, V / 10},
                     {PVP_PAGE_CHILD_ITEMS, 0, top - V, H, V - V / 10},
                     {PVP_PAGE_CHILD_UPGRADES_A, size.x - H, top - V, H, V},
                     {PVP_PAGE_CHILD_UPGRADES_B, size.x - H, 0, H, V},
                     {PVP_PAGE_CHILD_UPGRADES_C, 0, 0, H, V}};
        else if (category == 3)
            cells = {{PVP_PAGE_CHILD_DYES, 0, top - V / 10, H, V / 10},
                     {PVP_PAGE_CHILD_ITEMS, 0, top - V, H, V - V / 10},
                     {PVP_PAGE_CHILD_UPGRADES_A, size.x - H, 0, H, top}};
        else
            cells = {{PVP_PAGE_CHILD_ITEMS, 0, 0, H, top}, {PVP_PAGE_CHILD_UPGRADES_A, size.x - H, 0, H, top}};
        EXPECT_EQ(FrameIsShown(FrameGetChild(page, PVP_PAGE_CHILD_DYES)) != 0, category != 4);
        EXPECT_EQ(FrameIsShown(FrameGetChild(page, PVP_PAGE_CHILD_UPGRADES_B)) != 0, category == 1);
        for (const Cell& c : cells) {
            SCOPED_TRACE(c.code);
            Vec2 pos = {}, got = {};
            FrameGetLayoutInfo(FrameGetChild(page, c.code), &pos, &got, nullptr, nullptr);
            EXPECT_NEAR(pos.x, c.x, 0.01);
            EXPECT_NEAR(pos.y, c.y, 0.01);
            EXPECT_NEAR(got.x, c.w, 0.01);
            EXPECT_NEAR(got.y, c.h, 0.01);
        }
    }
}

// The window's cells (L the line height): the roster at the top left and
// the pages half a line below it; the equip toggle, or for a hero the note,
// half a line in from the bottom left; Create at the bottom right, at least
// 120 wide; the pages over the whole width down to half a line above the
// higher top of Create and the toggle.
TEST_F(PvpItemTest, TheWindowsCellsKeepTheirMargins) {
    const FrameId window = Ready({{0, 1, 1, 2, 0, 0, 0}});
    FrameSetRect(window, {0, 0}, {700, 560});
    Pass();
    for (bool hero : {false, true}) {
        SCOPED_TRACE(hero);
        if (hero) {
            const AgentId agent = HERO_AGENT;
            FrameSendMsg(FrameGetChild(window, PVP_ITEM_CHILD_ROSTER), POSSE_MSG_SELECT, &agent, nullptr);
            Send(LoadoutMsg(HERO_INVENTORY, {}));
            Pass();
        }
        Vec2 client = {};
        FrameGetLayoutInfo(window, nullptr, &client, nullptr, nullptr);
        const FrameInsets in = FrameGetInsets(window);
        client = {client.x - in.left - in.right, client.y - in.top - in.bottom};
        ASSERT_GT(client.x, 300);
        const float      L = FrameGetLineHeight(window);
        const FrameRectF roster = Placed(FrameGetChild(window, PVP_ITEM_CHILD_ROSTER));
        const FrameRectF create = Placed(FrameGetChild(window, PVP_ITEM_CHILD_CREATE));
        const FrameId    corner = FrameGetChild(window, hero ? PVP_ITEM_CHILD_NOTE : PVP_ITEM_CHILD_EQUIP);
        ASSERT_TRUE(FrameIsShown(corner));
        EXPECT_FALSE(FrameIsShown(FrameGetChild(window, hero ? PVP_ITEM_CHILD_EQUIP : PVP_ITEM_CHILD_NOTE)));
        const FrameRectF toggle = Placed(corner);
        const FrameRectF pages = Placed(FrameGetChild(window, PVP_ITEM_CHILD_PAGES));
        EXPECT_NEAR(roster.x0, 0, 0.01);
        EXPECT_NEAR(roster.y1, client.y, 0.01);
        EXPECT_NEAR(toggle.x0, L / 2, 0.01);
        EXPECT_NEAR(toggle.y0, L / 2, 0.01);
        EXPECT_NEAR(create.x1, client.x, 0.01);
        EXPECT_NEAR(create.y0, 0, 0.01);
        EXPECT_GE(create.x1 - create.x0, 120);
        EXPECT_LT(toggle.x1, create.x0);
        EXPECT_NEAR(pages.x0, 0, 0.01);
        EXPECT_NEAR(pages.x1, client.x, 0.01);
        EXPECT_NEAR(pages.y1, roster.y0 - L / 2, 0.01);
        EXPECT_NEAR(pages.y0, std::max(create.y1, toggle.y1) + L / 2, 0.01);
    }
}

// A list brings its selection into view a quarter second after the last of
// its entries' texts arrived, and not while any is still held: the
// loadout's blade (row 9) sorts last, below the item list's cell.
TEST_F(PvpItemTest, TheSelectionScrollsIntoViewOnceEveryTextArrived) {
    const FrameId window = Ready({{0, 9, 0, 0, 0, 0, 0}});
    FrameSetRect(window, {0, 0}, {700, 560});
    Pass();
    ASSERT_EQ(Selection(1, PVP_PAGE_CHILD_ITEMS), 9);
    ASSERT_EQ(Shown(1, PVP_PAGE_CHILD_ITEMS), (Rows{0, 1, 2, 9}));
    auto inView = [&](int32_t row) { return InView(1, PVP_PAGE_CHILD_ITEMS, row); };
    ASSERT_TRUE(inView(0));
    ASSERT_FALSE(inView(9));
    Pass(300);
    EXPECT_FALSE(inView(9));  // the texts are still held

    const std::vector<CtlDecodeAsk> asks = s_asks;
    s_asks.clear();
    for (const CtlDecodeAsk& a : asks)
        if (FrameIsValid(a.frameId))
            Deliver(a.frameId, L"Ashen blade", a.key);
    Pass();
    EXPECT_FALSE(inView(9));  // not before the quarter second
    Pass(300);
    Pass();
    EXPECT_TRUE(inView(9));
    EXPECT_FALSE(inView(0));
}

// Texts the text module has at hand arrive while their entries are being
// made, before the list knows how many it makes: the last of them still
// brings the selection into view.
TEST_F(PvpItemTest, TextsAtHandAlsoScrollTheSelectionIntoView) {
    FrameTextSetDecodeHook([](FrameId frame, const wchar_t* coded, uint32_t key) {
        if (FrameHasClass(frame, PvpItemListEntryProc))
            FrameTextDeliverDecoded(frame, key, L"Ashen blade");
        else
            s_asks.push_back({frame, coded, key});
    });
    const FrameId window = Ready({{0, 9, 0, 0, 0, 0, 0}});
    FrameSetRect(window, {0, 0}, {700, 560});
    Pass();
    ASSERT_EQ(Selection(1, PVP_PAGE_CHILD_ITEMS), 9);
    Pass(300);
    Pass();
    EXPECT_TRUE(InView(1, PVP_PAGE_CHILD_ITEMS, 9));
    EXPECT_FALSE(InView(1, PVP_PAGE_CHILD_ITEMS, 0));
}

}  // namespace pvpitem_test
