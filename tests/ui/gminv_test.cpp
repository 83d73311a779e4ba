// The inventory window and its panes: which bag it opens (the kept bag, the
// equipment pack while every bag shows elsewhere, never a slot that is not
// a carried bag), the equipment pane of the character and of a hero (what a
// hero hides and locks, equipping by a drop), the visibility toggles'
// statuses and requests, the weapon-set keys and the unclaimed items; the
// window reached through the game view's own dialog table.
#include "gmitemfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/hud/gmposse.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/game/item/inv.h"
#include "vx/ui/game/templates/templlist.h"

#include <string>
#include <vector>

namespace gminvwin_test {

using namespace gmitemfix;

constexpr unsigned PREF_OPEN_BAG = 9;
constexpr uint32_t AUX_BAG = 45, CLAIM_A = 81, CLAIM_B = 82, SPARE_COAT = 83, RUNE = 84;
constexpr uint32_t STORE_BAG = 46, STORE_LAST = 47, MATERIAL_BAG = 48, TYPE_UPGRADE = 8;
constexpr unsigned PREF_ONE_GRID = 87, PREF_STORAGE_PAGE = 20;

class InventoryTest : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        GuildCliMsgRegister();
        viewLinks = uih::GameMapViewLinks();
        previousView = LinksSet<GmViewLinks>(&viewLinks);
        Item(SPARE_COAT, TYPE_COAT, 1, BACKPACK, 7);
        Pass();
        record.Take();
    }
    void TearDown() override {
        if (view)
            FrameDestroy(view);
        Pass();
        LinksSet<GmViewLinks>(previousView);
        GuildCliClearAll();
        GuildCliMsgUnregister();
        ItemFixture::TearDown();
    }
    // The inventory as the game view opens it (its key action).
    FrameId Open() {
        if (!view)
            view = uih::GameViewCreate();
        EXPECT_TRUE(view);
        const FrameId inventory = GmViewShowFloatingDialog(view, GMVIEW_DLG_INVENTORY, true, 0);
        Pass();
        return inventory;
    }
    // The carried bag whose frame the window shows (21: none).
    static uint32_t OpenBag(FrameId inventory) {
        uint32_t open = ITEM_BAG_SLOTS;
        for (int32_t bag = 0; bag <= 4; ++bag)
            if (const FrameId frame = FrameGetChild(inventory, bag))
                if (FrameIsShown(frame)) {
                    EXPECT_EQ(open, ITEM_BAG_SLOTS) << "two bags shown";
                    open = (uint32_t)bag;
                }
        return open;
    }
    static void KeyDown(FrameId frame, uint32_t key) {
        FrameMsgKey msg = {key, 0, 0};
        FrameSendObj(FrameGetObject(frame), FRAME_MSG_KEY_DOWN, &msg, nullptr);
        Pass();
    }
    static void Msg(FrameId frame, uint32_t msgId, uint32_t value) {
        FrameSendMsg(frame, msgId, &value, nullptr);
        Pass();
    }
    // Guild 3, the player's own, at a status (its record, then the status).
    void Guild(uint32_t status) {
        game::MsgBuilder m(287);
        m.U32(3).U32(3).U32(0).U32(0).U32(0).Text(L"Ashen Lantern", 32).Text(L"AL", 6).U32(status);
        for (int i = 0; i < 7; ++i)
            m.U32(0);
        Send(m.U32(1).U32(100).U32(0));
        Send(game::MsgBuilder(279).U32(3).U32(3).U32(0).U32(0).U32(0).U32(5));
        Send(game::MsgBuilder(293).U32(3).U32(status));
        Pass();
    }
    static FrameId Pane(FrameId inventory) { return FrameGetChild(inventory, INV_CHILD_EQUIPMENT); }
    static FrameId EquipSlot(FrameId pane, uint32_t slot) {
        return FrameGetChild(pane, INV_EQUIP_CHILD_SLOT_FIRST + (int32_t)slot);
    }
    static bool Shown(FrameId pane, int32_t code) {
        const FrameId child = FrameGetChild(pane, code);
        return child && FrameIsShown(child);
    }
    std::string Gives() { return Join(record.Take("ui GiveItemToAgent"), " | "); }

    GmViewLinks        viewLinks = {};
    const GmViewLinks* previousView = nullptr;
    FrameId            view = 0;
};

// The game view's "Inventory" is the window: the bar, the pane and the bag
// kept in preference 9; a kept value that names no carried bag opens none.
TEST_F(InventoryTest, TheGameViewOpensTheKeptBag) {
    PrefSetValue(PREF_OPEN_BAG, 2);
    FrameId inventory = Open();
    ASSERT_TRUE(inventory);
    EXPECT_TRUE(FrameHasClass(inventory, InventoryProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(inventory, INV_CHILD_BAGS), InvBagsProc));
    EXPECT_TRUE(FrameHasClass(Pane(inventory), InvEquipmentProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(inventory, INV_CHILD_ROSTER), GmPosseRosterProc));
    EXPECT_EQ(OpenBag(inventory), 1u);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(inventory, 1), InvBagProc));

    // Bag slot 7 (storage) kept as the open bag: nothing opens, and the
    // window's own children are never taken for bags.
    for (uint32_t kept : {8u, 7u, 10u, 0u}) {
        SCOPED_TRACE(kept);
        GmViewShowFloatingDialog(view, GMVIEW_DLG_INVENTORY, false, 0);
        PrefSetValue(PREF_OPEN_BAG, kept);
        inventory = Open();
        ASSERT_TRUE(inventory);
        EXPECT_EQ(OpenBag(inventory), ITEM_BAG_SLOTS);
        EXPECT_TRUE(FrameHasClass(FrameGetChild(inventory, INV_CHILD_BAGS), InvBagsProc));
        Msg(inventory, INV_MSG_OPEN_BAG, 7);
        EXPECT_EQ(OpenBag(inventory), ITEM_BAG_SLOTS);
    }
    EXPECT_NE(Log().find("bag slot 7 is not a carried bag"), std::string::npos);
}

// Choosing bags: the bar's click opens and tells the view, a key opens its
// bag (the open bag's key leaves it open), a slot without a bag closes the
// open one, and message 73 toggles.
TEST_F(InventoryTest, BagsOpenByBarKeyAndMessage) {
    PrefSetValue(PREF_OPEN_BAG, 0);
    const FrameId inventory = Open();
    ASSERT_TRUE(inventory);
    EXPECT_EQ(OpenBag(inventory), ITEM_BAG_SLOTS);
    const FrameId bar = FrameGetChild(inventory, INV_CHILD_BAGS);
    FrameNotify(bar, INV_BAGS_NOTIFY_CLICK, 3, 0);
    Pass();
    EXPECT_EQ(OpenBag(inventory), 3u);
    EXPECT_EQ(PrefGetValue(PREF_OPEN_BAG), 4u);

    KeyDown(inventory, INV_BAGS_KEY_FIRST + 3);
    EXPECT_EQ(OpenBag(inventory), 3u) << "the open bag's key";
    KeyDown(inventory, INV_BAGS_KEY_FIRST + 1);
    EXPECT_EQ(OpenBag(inventory), 1u);
    KeyDown(inventory, INV_BAGS_KEY_FIRST + 2);
    EXPECT_EQ(OpenBag(inventory), 1u) << "bag slot 2 holds no bag";

    Msg(inventory, INV_MSG_TOGGLE_BAG, 1);
    EXPECT_EQ(OpenBag(inventory), ITEM_BAG_SLOTS);
    Msg(inventory, INV_MSG_TOGGLE_BAG, 0);
    EXPECT_EQ(OpenBag(inventory), 0u);
    Msg(inventory, INV_MSG_OPEN_BAG, 0);
    EXPECT_EQ(OpenBag(inventory), 0u) << "open stays open";

    // The bag leaving its slot closes it.
    Msg(inventory, INV_MSG_OPEN_BAG, 1);
    EXPECT_EQ(OpenBag(inventory), 1u);
    ItemCliSrvBagRemove(INVENTORY, POUCH);
    Pass();
    EXPECT_EQ(OpenBag(inventory), ITEM_BAG_SLOTS);
}

// With "InvAggregate" shown the window opens the equipment pack, a drag
// resting on the bar opens nothing, and other bags stay shut; without it
// the hover opens that bag.
TEST_F(InventoryTest, WhileEveryBagShowsTheWindowKeepsTheEquipmentPack) {
    PrefSetValue(PREF_OPEN_BAG, 2);
    view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    ASSERT_TRUE(GmViewShowFloatingDialog(view, GMVIEW_DLG_INV_AGGREGATE, true, 0));
    FrameId inventory = Open();
    ASSERT_TRUE(inventory);
    EXPECT_EQ(OpenBag(inventory), 4u);
    const FrameId bar = FrameGetChild(inventory, INV_CHILD_BAGS);
    FrameNotify(bar, INV_BAGS_NOTIFY_HOVER, 1, 0);
    Pass();
    EXPECT_EQ(OpenBag(inventory), 4u);
    Msg(inventory, INV_MSG_OPEN_BAG, 3);
    EXPECT_EQ(OpenBag(inventory), 4u);

    // The view closes the all-bags view when the player picks a bag.
    FrameNotify(bar, INV_BAGS_NOTIFY_CLICK, 3, 0);
    Pass();
    EXPECT_FALSE(FrameGetChild(view, GMVIEW_DLG_CODE + GMVIEW_DLG_INV_AGGREGATE));
    EXPECT_EQ(OpenBag(inventory), 3u);
    FrameNotify(bar, INV_BAGS_NOTIFY_HOVER, 1, 0);
    Pass();
    EXPECT_EQ(OpenBag(inventory), 1u);
}

// A hero's pane hides the gold, cape, costumes, toggles and the weapon-set
// button and locks its armour: a drop there is refused, a weapon is given
// to the hero; the character's pane gives to the character, and an item
// already in the slot is not given again.  The pane answers who is shown.
TEST_F(InventoryTest, AHeroesPaneHidesAndLocks) {
    const FrameId inventory = Open();
    ASSERT_TRUE(inventory);
    const FrameId  pane = Pane(inventory);
    const uint32_t chest = ItemCliTypeGetEquipSlot(TYPE_COAT), hand = ItemCliTypeGetEquipSlot(TYPE_SWORD);
    ASSERT_TRUE(GmItemEquipMaskAnyUpper(1u << chest)) << "the coat goes on the body";
    const int32_t hidden[] = {INV_EQUIP_CHILD_EQUIP_SETS, INV_EQUIP_CHILD_GOLD, INV_EQUIP_CHILD_CAPE,
                              INV_EQUIP_CHILD_SLOT_FIRST + 7, INV_EQUIP_CHILD_SLOT_FIRST + 8,
                              INV_EQUIP_CHILD_VIS_FIRST + 1, INV_EQUIP_CHILD_VIS_FIRST + 2,
                              INV_EQUIP_CHILD_VIS_FIRST + 3};
    for (int32_t code : hidden)
        EXPECT_TRUE(Shown(pane, code)) << code;
    EXPECT_EQ(Drop(EquipSlot(pane, chest), MOUSE_OP_DRAG_ITEM, SPARE_COAT), INV_ACCEPT_EQUIP);
    EXPECT_EQ(Drop(EquipSlot(pane, chest), MOUSE_OP_DRAG_ITEM, COAT), INV_ACCEPT_EQUIP);
    EXPECT_EQ(Gives(), "ui GiveItemToAgent 83 12") << "the worn coat is already there";

    const AgentId hero = HERO_AGENT;
    FrameSendMsg(pane, INV_EQUIP_MSG_SET_AGENT, &hero, nullptr);
    Pass();
    for (int32_t code : hidden)
        EXPECT_FALSE(Shown(pane, code)) << code;
    EXPECT_EQ(Drop(EquipSlot(pane, chest), MOUSE_OP_DRAG_ITEM, SPARE_COAT), 0);
    EXPECT_EQ(Drop(EquipSlot(pane, hand), MOUSE_OP_DRAG_ITEM, HERO_SWORD), INV_ACCEPT_EQUIP);
    EXPECT_EQ(Gives(), "") << "the hero's sword is shown in that slot";
    uint32_t shown = 0;
    FrameSendMsg(FrameGetChild(EquipSlot(pane, hand), 0), 70, nullptr, &shown);
    EXPECT_EQ(shown, HERO_SWORD);

    AgentId asked = CONTROLLED;
    UiMsgBroadcast<UI_MSG_ITEM_EQUIP_AGENT_QUERY>((const UiMsgNone*)nullptr, &asked);
    EXPECT_EQ(asked, HERO_AGENT);

    // The roster's choice goes through the window, with the title.
    FrameNotify(FrameGetChild(inventory, INV_CHILD_ROSTER), POSSE_NOTIFY_SELECTED, CONTROLLED, 0);
    Pass();
    EXPECT_TRUE(Shown(pane, INV_EQUIP_CHILD_GOLD));
    UiMsgBroadcast<UI_MSG_ITEM_EQUIP_AGENT_QUERY>((const UiMsgNone*)nullptr, &asked);
    EXPECT_EQ(asked, CONTROLLED);
}

// The pane's "SaveLoad" is the equipment template menu of the shown agent:
// saving names the character, then the hero chosen on the roster.
TEST_F(InventoryTest, TheTemplateMenuSavesTheShownAgent) {
    const FrameId inventory = Open();
    ASSERT_TRUE(inventory);
    const FrameId storage = FrameGetChild(Pane(inventory), INV_EQUIP_CHILD_SAVE_LOAD);
    ASSERT_TRUE(storage);
    EXPECT_TRUE(FrameHasClass(storage, TemplatesStorageMenuProc));
    const FrameId menu = FrameGetChild(storage, TEMPLATES_STORAGE_CHILD_MENU);
    ASSERT_TRUE(menu);
    record.Take();
    FrameNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, TEMPLATES_STORAGE_SAVE, 0);
    Pass();
    FrameNotify(FrameGetChild(inventory, INV_CHILD_ROSTER), POSSE_NOTIFY_SELECTED, HERO_AGENT, 0);
    Pass();
    FrameNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, TEMPLATES_STORAGE_SAVE, 0);
    Pass();
    EXPECT_EQ(record.Take("ui TemplateSaveOpen"),
              (std::vector<std::string>{"ui TemplateSaveOpen 1 " + std::to_string(CONTROLLED),
                       "ui TemplateSaveOpen 1 " + std::to_string(HERO_AGENT)}));
}

// The cape and its toggle follow the player's guild: status 19 hides the
// toggle, 20 shows it.
TEST_F(InventoryTest, TheCapeFollowsTheGuild) {
    Guild(19);
    const FrameId inventory = Open();
    ASSERT_TRUE(inventory);
    const FrameId pane = Pane(inventory);
    EXPECT_TRUE(Shown(pane, INV_EQUIP_CHILD_CAPE));
    EXPECT_FALSE(Shown(pane, INV_EQUIP_CHILD_VIS_FIRST));
    Send(game::MsgBuilder(293).U32(3).U32(20));
    Pass();
    EXPECT_TRUE(Shown(pane, INV_EQUIP_CHILD_VIS_FIRST));
    Send(game::MsgBuilder(293).U32(3).U32(19));
    Pass();
    EXPECT_FALSE(Shown(pane, INV_EQUIP_CHILD_VIS_FIRST));
}

// Each toggle reads its two bits of the display word: the first row whose
// bits match, 7 when none; the icon shows the status.
TEST(InvVisibility, StatusesFromTheDisplayWord) {
    const struct {
        uint32_t toggle, flags, status, icon;
    } rows[] = {
        {0, 0x1, 2, 2}, {0, 0x3, 0, 0}, {0, 0x0, 6, 6}, {0, 0x2, 5, 4},
        {1, 0xC, 0, 0}, {1, 0x8, 4, 4}, {1, 0x3, 3, 6},  // the cape's bits do not count
        {2, 0x30, 1, 0}, {3, 0x40, 2, 2}, {3, 0x30, 3, 6}, {4, 0x3, 7, 6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.toggle) + " " + std::to_string(row.flags));
        EXPECT_EQ(InvVisibilityStatus(row.toggle, row.flags), row.status);
        EXPECT_EQ(InvVisibilityIcon(row.status), row.icon);
    }
}

// Choosing a row sends 85 {its bits, the toggle's mask}; the current
// status sends nothing; the toggle follows the display word.
TEST_F(InventoryTest, AToggleSendsTheChosenRow) {
    CharCliVisSet(0x1, 0x3);
    const FrameId toggle = Control(Parent(), InvVisibilityProc, 0, {100, 100}, {24, 24}, 1, 0);
    Pass();
    const FrameId menu = FrameGetChild(toggle, INV_VIS_CHILD_MENU);
    ASSERT_TRUE(menu);
    FrameNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, 1, 0);  // status 2: the current one
    Pass();
    EXPECT_EQ(Sent(), "");
    FrameNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, 3, 0);
    Pass();
    EXPECT_EQ(Sent(), "send 85 0 3");
    CharCliVisSet(0, 0x3);
    Pass();
    FrameNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, 3, 0);
    Pass();
    EXPECT_EQ(Sent(), "") << "now the current status";
    FrameNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, 0, 0);
    Pass();
    EXPECT_EQ(Sent(), "send 85 3 3");
}

// The weapon-set keys: box n shows flag 12 + n and sets it.
TEST_F(InventoryTest, WeaponSetKeysFollowTheirFlags) {
    for (unsigned flag = 13; flag <= 16; ++flag)
        PrefSetFlag(flag, flag == 14 ? 1 : 0);
    const FrameId dialog = Control(Parent(), InvEquipSetProc, 0, {100, 100}, {400, 300}, 1);
    Pass();
    for (int32_t n = 1; n <= 4; ++n) {
        uint32_t checked = 9;
        FrameSendMsg(FrameGetChild(dialog, n), CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
        EXPECT_EQ(checked, n == 2 ? 1u : 0u) << n;
    }
    FrameNotify(FrameGetChild(dialog, 4), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    FrameNotify(FrameGetChild(dialog, 2), CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    Pass();
    EXPECT_EQ(PrefGetFlag(16), 1u);
    EXPECT_EQ(PrefGetFlag(14), 0u);
}

// Unclaimed items: "AcceptAll" sends 113 only with items waiting; the
// window drops each claimed item and goes with the last.
TEST_F(InventoryTest, UnclaimedItemsAcceptAllAndLeave) {
    ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_AUXILIARY, ITEM_BAG_SLOT_AUXILIARY, AUX_BAG, 8, 0);
    const FrameId empty = Control(Parent(), InvAuxiliaryProc, 0, {100, 100}, {336, 140}, 1);
    Pass();
    FrameNotify(FrameGetChild(empty, INV_AUX_CHILD_ACCEPT_ALL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_EQ(Sent(), "");
    FrameDestroy(empty);

    Item(CLAIM_A, TYPE_PLAIN, 3, AUX_BAG, 0);
    Item(CLAIM_B, TYPE_COAT, 1, AUX_BAG, 5);
    const FrameId aux = Control(Parent(), InvAuxiliaryProc, 0, {100, 100}, {336, 140}, 2);
    Pass();
    ASSERT_TRUE(FrameGetChild(aux, 1));
    ASSERT_TRUE(FrameGetChild(aux, 6));
    FrameNotify(FrameGetChild(aux, INV_AUX_CHILD_ACCEPT_ALL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_EQ(Sent(), "send 113 " + std::to_string(AUX_BAG));
    ItemCliSrvItemMove(INVENTORY, CLAIM_A, BACKPACK, 8);
    Pass();
    EXPECT_TRUE(FrameIsValid(aux));
    EXPECT_FALSE(FrameGetChild(aux, 1));
    ItemCliSrvItemMove(INVENTORY, CLAIM_B, BACKPACK, 9);
    Pass();
    EXPECT_FALSE(FrameIsValid(aux));
}

// A dye dropped on a worn kind: the game view opens "Dye" for the
// character's dyeable item and a dye only, and says why it refuses.
TEST_F(InventoryTest, TheGameViewOpensTheDyeWindowForADye) {
    view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    const int32_t dye = GMVIEW_DLG_CODE + 11;
    const struct {
        uint32_t dye, target;
        bool     opens;
    } rows[] = {{DYE, SPARE_COAT, true}, {SINGLE, SPARE_COAT, false}, {DYE, UNDYEABLE, false},
                {DYE, HERO_SWORD, false}, {DYE, 999, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.dye) + " on " + std::to_string(row.target));
        Log();
        UiMsgBroadcast<UI_MSG_DYE_OPEN>({row.dye, row.target});
        Pass();
        EXPECT_EQ(FrameGetChild(view, dye) != 0, row.opens);
        EXPECT_EQ(Log().find("refused") != std::string::npos, !row.opens);
        if (const FrameId open = FrameGetChild(view, dye))
            FrameDestroy(open);
        Pass();
    }
}

// An upgrade through the game view: the component dropped on its target is
// offered (125), the server's answer names the target (126), its proposal
// opens the confirmation; its close box refuses (127), Accept accepts (128)
// alone; a proposal with no upgrade under way opens nothing.
TEST_F(InventoryTest, TheUpgradeConfirmationAnswersOnce) {
    Item(RUNE, TYPE_UPGRADE, 1, BACKPACK, 13);
    view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();
    record.Take();
    const int32_t code = GMVIEW_DLG_CODE + 22;
    UiMsgBroadcast<UI_MSG_UPGRADE_OPEN>({0, 0});
    Pass();
    EXPECT_FALSE(FrameGetChild(view, code));
    EXPECT_NE(Log().find("without an upgrade under way"), std::string::npos);

    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        UiMsgBroadcast<UI_MSG_ITEM_TOOL_USE>({0, 1, SPARE_COAT, RUNE});
        Pass();
        UiMsgItemChoices choices = {};
        UiMsgBroadcast<UI_MSG_ITEM_NOTICE_361>(&choices);
        Pass();
        EXPECT_EQ(Sent(), "send 125 1 84 | send 126 9 83");
        UiMsgBroadcast<UI_MSG_UPGRADE_OPEN>({0, 0});
        Pass();
        const FrameId dialog = FrameGetChild(view, code);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(FrameHasClass(dialog, InvUpgradeProc));
        if (accept) {
            FrameNotify(FrameGetChild(dialog, INV_UPGRADE_CHILD_ACCEPT), CTL_BTN_NOTIFY_CLICKED, 0, 0);
            Pass();
            EXPECT_EQ(Sent(), "send 128");
        } else {
            FrameClose(dialog);
            Pass();
            EXPECT_EQ(Sent(), "send 127");
        }
        EXPECT_FALSE(FrameGetChild(view, code));
        UiMsgBroadcast<UI_MSG_UPGRADE_CLOSE>();
        Pass();
        EXPECT_EQ(Sent(), "");
    }
}

// The game view's own rows: the storage request opens "InvAccount" (its
// flags give the material page; a second request replaces the window), the
// pane's weapon-set button opens "InvEquipSet", and "InvAggregate" is the
// all-bags view.
TEST_F(InventoryTest, TheGameViewOpensStorageSetsAndAllBags) {
    ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_STORAGE, 7, STORE_BAG, 20, 0);
    const FrameId inventory = Open();
    ASSERT_TRUE(inventory);
    const int32_t storageCode = GMVIEW_DLG_CODE + 18;
    UiMsgBroadcast<UI_MSG_OPEN_INV_ACCOUNT>({0, {0, 0}});
    Pass();
    const FrameId first = FrameGetChild(view, storageCode);
    ASSERT_TRUE(first);
    EXPECT_TRUE(FrameHasClass(first, InvAccountProc));
    EXPECT_TRUE(CtlPageGetPage(FrameGetChild(first, INV_STORAGE_CHILD_PAGES), 0));
    EXPECT_FALSE(CtlPageGetPage(FrameGetChild(first, INV_STORAGE_CHILD_PAGES), INV_STORAGE_PAGE_MATERIALS));
    UiMsgBroadcast<UI_MSG_OPEN_INV_ACCOUNT>({0, {1, 0}});
    Pass();
    const FrameId second = FrameGetChild(view, storageCode);
    ASSERT_TRUE(second);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_TRUE(FrameHasClass(CtlPageGetPage(FrameGetChild(second, INV_STORAGE_CHILD_PAGES), INV_STORAGE_PAGE_MATERIALS),
                              InvMaterialBagProc));

    FrameNotify(FrameGetChild(Pane(inventory), INV_EQUIP_CHILD_EQUIP_SETS), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_TRUE(FrameHasClass(FrameGetChild(view, GMVIEW_DLG_CODE + GMVIEW_DLG_INV_EQUIP_SET), InvEquipSetProc));
    EXPECT_TRUE(FrameHasClass(GmViewShowFloatingDialog(view, GMVIEW_DLG_INV_AGGREGATE, true, 0), InvAggregateProc));
}

// The all-bags view: bags 0 to 3 apart with gaps of 4, or, with flag
// preference 87, flowing on as one grid without gaps.
TEST_F(InventoryTest, TheAllBagsViewBecomesOneGrid) {
    PrefSetFlag(PREF_ONE_GRID, 0);
    const FrameId aggregate = Control(Parent(), InvAggregateProc, 0, {100, 100}, {240, 600}, 1);
    Pass();
    FrameId page = 0;
    FrameSendMsg(FrameGetChild(aggregate, INV_AGGREGATE_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
    ASSERT_TRUE(page);
    const struct {
        uint32_t flag, style;
        float    gap;
    } rows[] = {{0, INV_BAG_STYLE_WIDTH_COLUMNS, 4}, {1, INV_BAG_STYLE_CONTINUOUS | INV_BAG_STYLE_NO_PANEL, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.flag);
        PrefSetFlag(PREF_ONE_GRID, row.flag);
        Pass();
        float height = 0;
        for (int32_t bag : {0, 1, 3}) {
            const FrameId frame = FrameGetChild(page, bag);
            ASSERT_TRUE(frame) << bag;
            EXPECT_EQ(FrameTestStyles(frame, row.style), row.style);
            height += InvBagMeasure((uint32_t)bag, FrameTestStyles(frame, ~0u), 240).height;
        }
        EXPECT_FALSE(FrameGetChild(page, 2)) << "bag slot 2 holds no bag";
        EXPECT_FALSE(FrameGetChild(page, 4)) << "the equipment pack shows in the inventory";
        EXPECT_EQ(FrameMeasure(page, {240, 10000}).y, height + 2 * row.gap);
    }
}

// Storage panes: every pane whose bag slot holds a bag (one alone in slot
// 10 too), the last only with the extra pane; 14 tabs, a fifteenth for the
// materials; the material page's size.
TEST_F(InventoryTest, StorageTabsFollowTheBags) {
    ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_STORAGE, 10, STORE_BAG, 20, 0);
    EXPECT_EQ(InvStorageAvailablePanes(false), 1u << 3);
    ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_STORAGE, 20, STORE_LAST, 20, 0);
    EXPECT_EQ(InvStorageAvailablePanes(false), 1u << 3);
    EXPECT_EQ(InvStorageAvailablePanes(true), (1u << 3) | (1u << 13));

    for (uint32_t materials : {0u, 1u}) {
        SCOPED_TRACE(materials);
        const UiMsgOpenWindow open = {0, {materials, 0}};
        const FrameId storage = Control(Parent(), InvAccountProc, 0, {100, 100}, {400, 500}, 1, (uintptr_t)&open);
        Pass();
        const FrameId pages = FrameGetChild(storage, INV_STORAGE_CHILD_PAGES);
        ASSERT_TRUE(pages);
        for (int32_t pane = 0; pane < (int32_t)INV_STORAGE_PANES; ++pane) {
            ASSERT_TRUE(CtlPageGetPage(pages, pane)) << pane;
            EXPECT_EQ(CtlPageIsPageEnabled(pages, pane), pane == 3) << pane;
        }
        EXPECT_EQ(CtlPageGetPage(pages, INV_STORAGE_PAGE_MATERIALS) != 0, materials != 0);
        EXPECT_TRUE(FrameHasClass(CtlPageGetPage(pages, 3), InvBagProc));
        if (materials) {
            const FrameId page = CtlPageGetPage(pages, INV_STORAGE_PAGE_MATERIALS);
            EXPECT_TRUE(FrameHasClass(page, InvMaterialBagProc));
            EXPECT_EQ(Drop(page, MOUSE_OP_DRAG_ITEM, SINGLE), 0) << "no material";
        }
        FrameDestroy(storage);
    }
    // One slot per material, three to a row, 20 high: 208 x (rows x 20 + 4).
    const FrameId materials = Control(Parent(), InvMaterialBagProc, 0, {100, 100}, {208, 300}, 2, 5);
    Pass();
    const Vec2 size = FrameMeasure(materials, {1000, 1000});
    EXPECT_EQ(size.x, 208);
    EXPECT_EQ(size.y, (float)((ITEM_ELEMENTS + 2) / 3 * 20 + 4));
    EXPECT_EQ(InvMaterialPageSize(7).y, 3 * 20 + 4);
}

// A drag resting half a second on a storage tab shows that pane; a drop on
// the tab moves the item into the pane's bag.
TEST_F(InventoryTest, AStorageTabOpensAndTakesADrop) {
    ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_STORAGE, 7, STORE_BAG, 20, 0);
    ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_STORAGE, 10, STORE_LAST, 20, 0);
    PrefSetValue(PREF_STORAGE_PAGE, 0);
    const UiMsgOpenWindow open = {0, {0, 0}};
    const FrameId storage = Control(Parent(), InvAccountProc, 0, {100, 100}, {600, 500}, 1, (uintptr_t)&open);
    Pass();
    const FrameId pages = FrameGetChild(storage, INV_STORAGE_CHILD_PAGES);
    ASSERT_TRUE(pages);
    EXPECT_EQ(CtlPageGetCurrent(pages), 0);
    FrameId tab = 0;
    for (FrameId child = FrameGetRelation(pages, FRAME_RELATION_CHILD_FIRST, 0); child && !tab;
         child = FrameGetRelation(pages, FRAME_RELATION_CHILD_NEXT, child))
        if (CtlPageIsBtnCode(FrameGetChildCode(child)) && CtlPageGetPageOfButton(pages, FrameGetChildCode(child)) == 3)
            tab = child;
    ASSERT_TRUE(tab);
    EXPECT_EQ(Drop(tab, MOUSE_OP_DRAG_ITEM, SINGLE, 4), INV_ACCEPT_STORAGE_TAB);
    EXPECT_EQ(Join(record.Take("ui ItemMoveToBag"), " | "), "ui ItemMoveToBag 61 10 255 0");

    const FrameId slot = Control(Parent(), InvSlotProc, 0, {800, 600}, {INV_SLOT_WIDTH, INV_SLOT_HEIGHT}, 7);
    FrameSendMsg(slot, INV_SLOT_MSG_SET_ITEM, &SINGLE, nullptr);
    Pass();
    Press({820, 624});
    Pass();
    MoveTo({830, 624}, 1);
    Pass();
    ASSERT_EQ(FrameGetDragSource(), slot);
    const Vec2 over = FrameMapPoint(tab, {10, 10}, 0);
    MoveTo(over, 1);
    Pass(300);
    EXPECT_EQ(CtlPageGetCurrent(pages), 0);
    Pass(300);
    EXPECT_EQ(CtlPageGetCurrent(pages), 3);
    EXPECT_EQ(PrefGetValue(PREF_STORAGE_PAGE), 3u);
    Release(over);
    Pass();
}

// Gold: withdraw is off at 100,000 carried, deposit off at 1,000,000
// stored; a single coin moves without asking; the dialog's amount is
// checked again when it answers.
TEST_F(InventoryTest, StorageGoldMovesWithinTheLimits) {
    const UiMsgOpenWindow open = {0, {0, 0}};
    const FrameId storage = Control(Parent(), InvAccountProc, 0, {100, 100}, {400, 500}, 1, (uintptr_t)&open);
    Pass();
    const FrameId deposit = FrameGetChild(storage, INV_STORAGE_CHILD_DEPOSIT);
    const FrameId withdraw = FrameGetChild(storage, INV_STORAGE_CHILD_WITHDRAW);
    EXPECT_FALSE(FrameIsEnabled(deposit)) << "no gold";
    EXPECT_FALSE(FrameIsEnabled(withdraw));

    ItemCliSrvGoldAdd(INVENTORY, 100000);
    ItemCliSrvStorageGoldAdd(INVENTORY, 999999);
    Pass();
    EXPECT_TRUE(FrameIsEnabled(deposit));
    EXPECT_FALSE(FrameIsEnabled(withdraw)) << "100,000 carried";
    FrameNotify(deposit, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_EQ(Sent(), "send 122 99999 1000000") << "one coin, no dialog";
    EXPECT_FALSE(FrameGetChild(storage, INV_STORAGE_CHILD_SPLIT_DEPOSIT));
    ItemCliSrvStorageGoldAdd(INVENTORY, 1);
    Pass();
    EXPECT_FALSE(FrameIsEnabled(deposit)) << "1,000,000 stored";

    // 500,000 stored, 100,000 carried less 300: a withdrawal asks how much.
    ItemCliSrvStorageGoldAdd(INVENTORY, (uint32_t)-500000);
    ItemCliSrvGoldAdd(INVENTORY, (uint32_t)-300);
    Pass();
    ASSERT_TRUE(FrameIsEnabled(withdraw));
    FrameNotify(withdraw, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    const FrameId split = FrameGetChild(storage, INV_STORAGE_CHILD_SPLIT_WITHDRAW);
    ASSERT_TRUE(split);
    EXPECT_EQ(Sent(), "");
    ItemCliSrvGoldAdd(INVENTORY, 200);  // gold came in meanwhile: at most 100 now
    Pass();
    FrameNotify(split, GM_GOLD_SPLIT_NOTIFY_AMOUNT, 300, 0);
    Pass();
    EXPECT_EQ(Sent(), "");
    EXPECT_NE(Log().find("withdrawal of 300 refused (at most 100 now)"), std::string::npos);
    FrameNotify(split, GM_GOLD_SPLIT_NOTIFY_AMOUNT, 100, 0);
    Pass();
    EXPECT_EQ(Sent(), "send 122 100000 499900");
}

}  // namespace gminvwin_test
