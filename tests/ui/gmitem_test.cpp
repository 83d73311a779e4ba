// The item helpers and the split dialog: which request a move becomes (a
// whole stack, a part, an empty bag, a worn item of the character or of a
// hero), refusals that send nothing (a bag still holding items, a part of a
// worn item, an agent that is no one's, an unknown item), the split
// dialog's count against a stack that changes under it, and the game view
// carrying out the item windows' moves and gives through the program's
// links.  Items and bags come from the item client; the character client's
// heroes from the server's messages through the codec.
#include "gmitemfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclictx.h"
#include "vx/item/cli/itcliproto.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/game/item/inv.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "engine/dialog/dlgmsg.h"

#include <string>
#include <vector>

namespace gmitem_test {

using namespace gmitemfix;

using ItemHelpersTest = ItemFixture;

// A split move's confirmation: it names bag slot 1, slot 4.
int32_t MoveConfirmProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == GMVIEW_MSG_QUERY_BAG_SLOT && reply) {
        *(GmViewBagTarget*)reply = {1, 4};
        return 1;
    }
    return FrameDefProc(hdr, payload, reply);
}

// One rule picks the request: a whole stack 112, a part 115, an empty bag
// that fills a bag slot 123 (slot + 1), a worn item 77 for the character
// and 78 for a hero after the unequip sound; the rest sends nothing.
TEST_F(ItemHelpersTest, AMoveBecomesExactlyOneRequest) {
    const uint32_t coatSlot = ItemCliTypeGetEquipSlot(TYPE_COAT), swordSlot = ItemCliTypeGetEquipSlot(TYPE_SWORD);
    const std::string unequip = "sound 91625 | send ";
    const struct {
        uint32_t    item, quantity, bagSlot, slot;
        std::string sent;
        const char* log;
    } rows[] = {
        {STACK, 5, 1, 3, "send 112 60 32 3", nullptr},
        {STACK, 2, 1, 255, "send 115 60 2 32 255", nullptr},
        {CASE_ITEM, 1, 1, 2, "send 123 71 32 3", nullptr},
        {COAT, 1, 0, 255, unequip + "77 " + std::to_string(coatSlot) + " 31 255", nullptr},
        {HERO_SWORD, 1, 1, 4, unequip + "78 50 " + std::to_string(swordSlot) + " 32 4", nullptr},
        {SATCHEL_ITEM, 1, 1, 0, "", nullptr},  // its bag still holds the stack
        {COAT, 2, 0, 255, "", "Worn item 62 not moved"},
        {999, 1, 0, 0, "", "Item 999 (1) not moved"},
        {SINGLE, 1, ITEM_BAG_SLOTS, 0, "", "Item 61 (1) not moved to bag slot 21"},
        {SINGLE, 0, 1, 0, "", "Item 61 (0) not moved"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.item) + " x" + std::to_string(row.quantity));
        EXPECT_EQ(GmItemMoveToBag(row.item, row.quantity, row.bagSlot, row.slot), 0u);
        EXPECT_EQ(Sent(), row.sent);
        const std::string log = Log();
        if (row.log) {
            EXPECT_NE(log.find(row.log), std::string::npos) << log;
        }
    }
}

// Equipping names the character by 46 and a hero by 47 after the equip
// sound; anyone else, and an unknown item, get nothing.
TEST_F(ItemHelpersTest, GivingEquipsTheCharacterOrAHeroOnly) {
    const struct {
        uint32_t    item;
        AgentId     agent;
        const char* sent;
    } rows[] = {
        {SINGLE, CONTROLLED, "sound 91608 | send 46 61"},
        {SINGLE, HERO_AGENT, "sound 91608 | send 47 50 61"},
        {SINGLE, 77, ""},
        {SINGLE, 0, ""},
        {999, CONTROLLED, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.agent));
        GmItemGiveToAgent(row.item, row.agent);
        EXPECT_EQ(Sent(), row.sent);
    }
    EXPECT_NE(Log().find("agent 77 is neither the character nor a hero"), std::string::npos);
}

// Owners both ways, the masks, and the dye test (the character's own items
// only, no dye, nothing flagged 0x200).
TEST_F(ItemHelpersTest, OwnersMasksAndDyeability) {
    EXPECT_EQ(GmItemGetInventoryAgent(INVENTORY), CONTROLLED);
    EXPECT_EQ(GmItemGetInventoryAgent(HERO_INVENTORY), HERO_AGENT);
    EXPECT_EQ(GmItemGetInventoryAgent(123), 0u);
    EXPECT_EQ(GmItemGetAgentInventory(CONTROLLED), INVENTORY);
    EXPECT_EQ(GmItemGetAgentInventory(HERO_AGENT), HERO_INVENTORY);
    EXPECT_EQ(GmItemGetAgentInventory(gmskfix::FAR_HERO_AGENT), 0u) << "its inventory is not known";
    EXPECT_EQ(GmItemGetAgentInventory(77), 0u);

    EXPECT_TRUE(GmItemEquipMaskAnyUpper(0x4));
    EXPECT_FALSE(GmItemEquipMaskAnyUpper(0x3));
    EXPECT_TRUE(GmItemEquipMaskAnyLower(0x2));
    EXPECT_FALSE(GmItemEquipMaskAnyLower(0x1FC));

    EXPECT_TRUE(GmItemIsDyeable(SINGLE));
    EXPECT_TRUE(GmItemIsDyeable(COAT));
    EXPECT_FALSE(GmItemIsDyeable(DYE));
    EXPECT_FALSE(GmItemIsDyeable(UNDYEABLE));
    EXPECT_FALSE(GmItemIsDyeable(HERO_SWORD)) << "a hero's";
    EXPECT_FALSE(GmItemIsDyeable(0));
}

// The typed count's automatic base, kept as it always read.
TEST(ItemSplitParse, ReadsAnyBaseAndSaturates) {
    const struct {
        const wchar_t* text;
        uint32_t       value;
    } rows[] = {
        {L"12", 12},          {L"0x10", 16}, {L"010", 8},        {L"0", 0},
        {L"", 0},             {L"abc", 0},   {L"7z", 7},         {L"09", 0},
        {L"0x", 0},           {L"  3", 3},   {L"99999999999", 0xFFFFFFFF},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GmItemSplitParse(row.text), row.value) << std::string(row.text, row.text + wcslen(row.text));
}

class ItemSplitTest : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        panel = Parent();
        RecordNotifications(panel);
        const std::wstring ok = TextEncode(32942), prompt = TextEncode(32945);
        const GmItemSplitCreateParam param = {STACK, ok.c_str(), prompt.c_str()};
        dialog = Control(panel, GmItemSplitProc, 0, {200, 200}, {300, 160}, 107, (uintptr_t)&param);
        Pass();
        Asked();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(dialog, code); }
    void Type(const wchar_t* text) { TypeInto(dialog, text); }
    std::string Shown() const {
        wchar_t text[32] = {};
        CtlEditGetText(Child(GM_ITEM_SPLIT_CHILD_EDIT), 32, text);
        return std::string(text, text + wcslen(text));
    }
    bool OkEnabled() const { return FrameIsEnabled(Child(GM_ITEM_SPLIT_CHILD_OK)) != 0; }
    void Click(int32_t code) { ItemFixture::Click(dialog, code); }
    void Spin(uint32_t notify) {
        FrameNotify(Child(GM_ITEM_SPLIT_CHILD_SPINNER), notify, 0, 0);
        Pass();
    }

    FrameId panel = 0, dialog = 0;
};

// The count starts at 1; "0" and an empty box disable OK; a number past the
// stack keeps the count there was; the spinner stays within 1 and the stack.
TEST_F(ItemSplitTest, TheCountStaysWithinTheStack) {
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Shown(), "1");
    EXPECT_TRUE(OkEnabled());
    EXPECT_EQ(FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_MAX) != 0, true);
    const struct {
        const wchar_t* typed;
        const char*    shown;
        bool           ok;
    } rows[] = {
        {L"3", "3", true}, {L"0", "", false}, {L"4", "4", true}, {L"25", "4", true},
        {L"", "", false},  {L"0x5", "5", true}, {L"010", "5", true}, {L"abc", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.typed, row.typed + wcslen(row.typed)));
        Type(row.typed);
        EXPECT_EQ(Shown(), row.shown);
        EXPECT_EQ(OkEnabled(), row.ok);
    }
    Type(L"1");
    Spin(UI_SPIN_NOTIFY_DOWN);
    EXPECT_EQ(Shown(), "1") << "never down to 0";
    for (int i = 0; i < 6; ++i)
        Spin(UI_SPIN_NOTIFY_UP);
    EXPECT_EQ(Shown(), "5") << "never past the stack";
    Type(L"2");
    Click(GM_ITEM_SPLIT_CHILD_MAX);
    EXPECT_EQ(Shown(), "5");
}

// The stack shrinking relabels Max and lowers the count; the item leaving
// its slot ends the dialog without an answer.
TEST_F(ItemSplitTest, TheDialogFollowsTheStack) {
    Type(L"4");
    ItemCliSrvSetDetail(STACK, 500 + STACK, 3, L"Gear", 0, nullptr);
    ItemCliSrvNotifyChanged(STACK);
    Pass();
    EXPECT_EQ(Shown(), "3");
    EXPECT_NE(Asked().find("962"), std::string::npos);
    ItemCliSrvItemRemove(INVENTORY, STACK);
    Pass();
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(TakeNotes(), "");
}

// OK answers {count, item} and goes; Cancel goes without a word; the target
// set by message 71 is read back by 70.
TEST_F(ItemSplitTest, OkAnswersTheCountAndCancelNothing) {
    const GmItemSplitTarget target = {1, 3};
    FrameSendMsg(dialog, GM_ITEM_SPLIT_MSG_SET_TARGET, &target, nullptr);
    GmItemSplitTarget read = {};
    FrameSendMsg(dialog, GM_ITEM_SPLIT_MSG_GET_TARGET, nullptr, &read);
    EXPECT_EQ(read.bagSlot, 1u);
    EXPECT_EQ(read.slot, 3u);
    Type(L"2");
    Click(GM_ITEM_SPLIT_CHILD_OK);
    EXPECT_EQ(TakeNotes(), "107:6:2");
    EXPECT_FALSE(FrameIsValid(dialog));

    const std::wstring ok = TextEncode(1097), prompt = TextEncode(1098);
    const GmItemSplitCreateParam param = {STACK, ok.c_str(), prompt.c_str()};
    dialog = Control(panel, GmItemSplitProc, 0, {200, 200}, {300, 160}, 2, (uintptr_t)&param);
    Pass();
    Click(GM_ITEM_SPLIT_CHILD_CANCEL);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(TakeNotes(), "");
}

// The game view carries out the item windows' broadcasts through the
// program's links: a give, a whole move, and a split move that asks how
// many (child 107) and then moves that many to the target.
TEST_F(ItemHelpersTest, TheGameViewCarriesOutMovesAndGives) {
    const GmViewLinks viewLinks = uih::GameMapViewLinks();
    const GmViewLinks* previous = LinksSet<GmViewLinks>(&viewLinks);
    const FrameId view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();
    record.Take();

    UiMsgBroadcast<UI_MSG_GIVE_ITEM_TO_AGENT>({SINGLE, HERO_AGENT});
    UiMsgBroadcast<UI_MSG_ITEM_MOVE_TO_BAG>({STACK, 1, 2, 0});
    UiMsgBroadcast<UI_MSG_ITEM_MOVE_TO_BAG>({SINGLE, 1, 4, 1});  // a single item never asks
    Pass();
    EXPECT_EQ(Sent(), "sound 91608 | send 47 50 61 | send 112 60 32 2 | send 112 61 32 4");
    EXPECT_FALSE(FrameGetChild(view, 107));

    UiMsgBroadcast<UI_MSG_ITEM_MOVE_TO_BAG>({STACK, 0, 7, 1});
    Pass();
    const FrameId split = FrameGetChild(view, 107);
    ASSERT_TRUE(split);
    EXPECT_EQ(Sent(), "");
    TypeInto(split, L"3");
    Click(split, GM_ITEM_SPLIT_CHILD_OK);
    EXPECT_EQ(Sent(), "send 115 60 3 31 7");
    EXPECT_FALSE(FrameGetChild(view, 107));

    // The move confirmation of a split (child 83) asks its bag and slot first.
    const FrameId confirm = FrameCreate(view, 0, 83, MoveConfirmProc, 0, nullptr);
    FrameNotify(confirm, 6, STACK, 0);
    FrameDestroy(confirm);
    Pass();
    const FrameId again = FrameGetChild(view, 107);
    ASSERT_TRUE(again);
    Click(again, GM_ITEM_SPLIT_CHILD_MAX);
    Click(again, GM_ITEM_SPLIT_CHILD_OK);
    EXPECT_EQ(Sent(), "send 112 60 32 4");

    UiMsgBroadcast<UI_MSG_ITEM_MOVE_TO_BAG>({STACK, 30, 0, 1});
    Pass();
    EXPECT_EQ(Sent(), "");
    FrameDestroy(view);
    Pass();
    LinksSet<GmViewLinks>(previous);
}

}  // namespace gmitem_test

namespace gminv_test {

using namespace gmitem_test;

class InvTest : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        panel = Parent();
        RecordNotifications(panel);
    }
    FrameId Bag(uint32_t bagSlot, uint32_t style = 0, Vec2 pos = {100, 100}) {
        const FrameId bag = Control(panel, InvBagProc, style, pos, {211, 300}, (int32_t)bagSlot + 10, bagSlot);
        Pass();
        return bag;
    }
    static FrameId SlotOf(FrameId bag, uint32_t slot) {
        return FrameGetChild(bag, INV_BAG_CHILD_SLOT_FIRST + (int32_t)slot);
    }
    std::string Moves() { return Join(record.Take("ui ItemMoveToBag"), " | "); }

    FrameId panel = 0;
};

// Two units of movement is a click; three start the drag, and a drop on a
// slot of another bag moves the item there; its end is told to the parent.
TEST_F(InvTest, ThreeUnitsStartADrag) {
    ASSERT_TRUE(Bag(1, 0, {400, 400}));
    const struct {
        uint32_t    item;
        float       moved;
        const char* moves;
        const char* notes;
    } rows[] = {
        {SINGLE, 2, "", "1:7:0"},
        {SINGLE, 3, "ui ItemMoveToBag 61 1 0 0", "1:12:0"},
        {LOOSE_BAG, 3, "ui ItemMoveToBag 72 1 0 0", "1:12:0"},
    };
    // The middle of the pouch's first slot: the top row of a 300-unit frame.
    const Vec2 target = {400 + 4 + 20, 400 + 300 - 4 - 24};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.item) + " " + std::to_string(row.moved));
        const FrameId slot = Control(panel, InvSlotProc, 0, {100, 100}, {INV_SLOT_WIDTH, INV_SLOT_HEIGHT}, 1);
        FrameSendMsg(slot, INV_SLOT_MSG_SET_ITEM, &row.item, nullptr);
        Pass();
        Press({120, 124});
        Pass();
        MoveTo({120 + row.moved, 124}, 1);
        Pass();
        EXPECT_EQ(FrameGetDragSource() == slot, *row.moves != 0);
        if (*row.moves) {
            MoveTo(target, 1);
            Pass();
            Release(target);
        } else {
            Release({120 + row.moved, 124});
        }
        Pass();
        EXPECT_EQ(Moves(), row.moves);
        EXPECT_EQ(TakeNotes(), row.notes);
        EXPECT_FALSE(FrameGetDragSource());
        FrameDestroy(slot);
        Pass();
    }
}

// A drop on a bag's slot moves the item there; with Shift a stack asks how
// many (split 1), a single item never does; the item's own slot refuses it.
TEST_F(InvTest, DropsOnABagSlotBecomeMoves) {
    const FrameId pouch = Bag(1), satchel = Bag(3, 0, {400, 100});
    ASSERT_TRUE(SlotOf(pouch, 4));
    EXPECT_EQ(Drop(SlotOf(pouch, 2), MOUSE_OP_DRAG_ITEM, STACK), INV_ACCEPT_MOVE);
    EXPECT_EQ(Drop(SlotOf(pouch, 3), MOUSE_OP_DRAG_ITEM, STACK, 4), INV_ACCEPT_MOVE);
    EXPECT_EQ(Drop(SlotOf(pouch, 4), MOUSE_OP_DRAG_ITEM, SINGLE, 4), INV_ACCEPT_MOVE);
    EXPECT_EQ(Moves(), "ui ItemMoveToBag 60 1 2 0 | ui ItemMoveToBag 60 1 3 1 | ui ItemMoveToBag 61 1 4 0");
    EXPECT_EQ(Drop(SlotOf(satchel, 0), MOUSE_OP_DRAG_ITEM, STACK), 0) << "its own slot";
    EXPECT_EQ(Moves(), "");
    // A worn item does not swap with a filled slot.
    EXPECT_EQ(Drop(SlotOf(satchel, 0), MOUSE_OP_DRAG_ITEM, COAT), 0);
    EXPECT_EQ(Drop(SlotOf(satchel, 1), MOUSE_OP_DRAG_ITEM, COAT), INV_ACCEPT_MOVE);
    // A bag holding items into a bag slot: the game view's move sends nothing.
    EXPECT_EQ(Drop(SlotOf(pouch, 0), MOUSE_OP_DRAG_BAG, SATCHEL_ITEM), 0);
    EXPECT_EQ(Drop(SlotOf(pouch, 0), MOUSE_OP_DRAG_BAG, CASE_ITEM), INV_ACCEPT_MOVE);
    EXPECT_EQ(Moves(), "ui ItemMoveToBag 62 3 1 0 | ui ItemMoveToBag 71 1 0 0");
}

// Bags flow on into one grid: the first column continues the bags below,
// and a bag's rows count only the slots past the row it completes.
TEST_F(InvTest, ContinuousBagsShareOneGrid) {
    struct Case {
        std::vector<uint32_t> slots;  // bag slots 0, 1, 2
        uint32_t              firstColumn[3];
        float                 height[3];
    } cases[] = {
        {{7, 6}, {0, 2}, {100, 50}},
        {{20, 5, 10}, {0, 0, 0}, {200, 50, 100}},
    };
    for (const Case& c : cases) {
        ItemCliReset();
        ItemCliSrvInventoryCreate(INVENTORY, 0);
        for (uint32_t i = 0; i < c.slots.size(); ++i)
            ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_CARRIED, i, 80 + i, c.slots[i], 0);
        for (uint32_t i = 0; i < c.slots.size(); ++i) {
            const InvBagGrid grid = InvBagMeasure(i, INV_BAG_STYLE_CONTINUOUS, 0);
            EXPECT_EQ(grid.firstColumn, c.firstColumn[i]) << c.slots.size() << " bag " << i;
            EXPECT_EQ(grid.height, c.height[i]) << c.slots.size() << " bag " << i;
            EXPECT_EQ(grid.width, 211);
        }
    }
    // A stand-alone bag has its border; columns follow a wide frame.
    const InvBagGrid wide = InvBagMeasure(0, INV_BAG_STYLE_WIDTH_COLUMNS, 420);
    EXPECT_EQ(wide.columns, 10u);
    EXPECT_EQ(wide.height, 2 * INV_SLOT_PITCH_Y + 6);
    EXPECT_EQ(InvBagMeasure(0, INV_BAG_STYLE_WIDTH_COLUMNS, 100).columns, 5u);
    EXPECT_EQ(InvBagMeasure(7, 0, 0).height, 1) << "no bag: no rows";
}

// The bag bar: 5 x 41 + 6 wide, each carried bag's item; a stack dropped on
// a bag moves into it at any slot, a worn item comes off into it, an empty
// bag in use goes into an occupied bag; the trash refuses a bag holding
// items and the backpack, and its box's button 5 destroys.
TEST_F(InvTest, TheBagBarAndTheTrash) {
    const FrameId bar = Control(panel, InvBagsProc, 0, {100, 100}, {252, 56}, 3);
    Pass();
    Vec2 size = {0, 0};
    FrameMsgMeasure measure = {1000, 1000, &size};
    FrameSendObj(FrameGetObject(bar), FRAME_MSG_MEASURE, &measure, nullptr);
    EXPECT_EQ(size.x, 211);
    uint32_t shown = 0;
    FrameSendMsg(FrameGetChild(FrameGetChild(bar, 3), 0), GM_CTL_ITEM_MSG_GET_ITEM, nullptr, &shown);
    EXPECT_EQ(shown, SATCHEL_ITEM);

    EXPECT_EQ(Drop(FrameGetChild(bar, 1), MOUSE_OP_DRAG_ITEM, STACK, 4), INV_ACCEPT_MOVE);
    EXPECT_EQ(Moves(), "ui ItemMoveToBag 60 1 255 1");
    EXPECT_EQ(Drop(FrameGetChild(bar, 1), MOUSE_OP_DRAG_ITEM, COAT), INV_ACCEPT_MOVE);
    EXPECT_EQ(Sent(), "sound 91625 | send 77 " + std::to_string(ItemCliTypeGetEquipSlot(TYPE_COAT)) + " 32 255");
    EXPECT_EQ(Drop(FrameGetChild(bar, 1), MOUSE_OP_DRAG_BAG, CASE_ITEM), INV_ACCEPT_MOVE);
    EXPECT_EQ(Sent(), "send 123 71 32 0");
    EXPECT_EQ(Drop(FrameGetChild(bar, 2), MOUSE_OP_DRAG_BAG, SATCHEL_ITEM), INV_ACCEPT_MOVE);
    EXPECT_EQ(Sent(), "send 114 3 2") << "a bag in use changes places";

    const FrameId trash = FrameGetChild(bar, INV_BAGS_CHILD_TRASH);
    ASSERT_TRUE(trash);
    EXPECT_EQ(Drop(trash, MOUSE_OP_DRAG_BAG, SATCHEL_ITEM), 0) << "it holds the stack";
    EXPECT_EQ(Drop(trash, MOUSE_OP_DRAG_BAG, CASE_ITEM), INV_ACCEPT_TRASH);
    FrameId box = FrameGetChild(trash, 0);
    ASSERT_TRUE(box);
    EXPECT_EQ(FrameGetUserData(box), CASE_ITEM);
    FrameNotify(box, DLG_MSG_NOTIFY_BTN_CANCEL, 0, 0);
    Pass();
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Drop(trash, MOUSE_OP_DRAG_ITEM, SINGLE), INV_ACCEPT_TRASH);
    box = FrameGetChild(trash, 0);
    ASSERT_TRUE(box);
    FrameNotify(box, DLG_MSG_NOTIFY_BTN_OK, 0, 0);
    Pass();
    EXPECT_EQ(Sent(), "send 103 61");
    EXPECT_FALSE(FrameGetChild(trash, 0));
}

// A drag resting 0.5 s on a bag of the bar tells the bar's parent which bag
// to open; a shorter rest tells nothing.
TEST_F(InvTest, AHalfSecondHoverOnTheBarOpensThatBag) {
    const FrameId bar = Control(panel, InvBagsProc, 0, {100, 100}, {252, 56}, 3);
    const FrameId slot = Control(panel, InvSlotProc, 0, {500, 500}, {INV_SLOT_WIDTH, INV_SLOT_HEIGHT}, 1);
    FrameSendMsg(slot, INV_SLOT_MSG_SET_ITEM, &SINGLE, nullptr);
    Pass();
    ASSERT_TRUE(bar);
    Press({520, 524});
    Pass();
    MoveTo({530, 524}, 1);
    Pass();
    ASSERT_EQ(FrameGetDragSource(), slot);
    const Vec2 pouch = {100 + 45 + 20, 100 + 4 + 24};  // the bar's second bag
    MoveTo(pouch, 1);
    Pass(300);
    EXPECT_EQ(TakeNotes(), "");
    Pass(300);
    EXPECT_EQ(TakeNotes(), "3:7:1");
    Release(pouch);
    Pass();
    EXPECT_EQ(Moves(), "ui ItemMoveToBag 61 1 255 0");
}

// A double click uses the item by its type: direct use 124, a worn kind is
// given to the agent the inventory names, a bag goes to a free bag slot.
TEST_F(InvTest, ADoubleClickUsesTheItem) {
    Item(90, 9, 1, BACKPACK, 5, 0x1000000);   // used at once
    Item(91, 31, 1, BACKPACK, 6, 0x1000000);
    const FrameId backpack = Bag(0);
    const struct {
        uint32_t    slot;
        const char* sent;
        const char* given;
    } rows[] = {
        {5, "send 124 90", ""},
        {6, "send 124 91", ""},
        {12, "send 105 72 0", ""},
        {0, "", ""},  // a plain item: nothing to do
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.slot);
        const FrameId slot = SlotOf(backpack, row.slot);
        ASSERT_TRUE(slot);
        FrameNotify(slot, INV_SLOT_NOTIFY_USE, 0, 0);
        Pass();
        EXPECT_EQ(Sent(), row.sent);
    }
}


// A salvage kit's drop (kind 14) by the target's flags, type, formula and
// the kit's tool kind: refused (0), 11, or 12; a slot holding a bag that
// fills a bag slot shows 8.
TEST_F(InvTest, SalvageKitAcceptanceTable) {
    Gear(100, TYPE_KIT, 0, 0, {Modifier(KIND_TOOL, 2)}, BACKPACK, 13);
    Gear(101, TYPE_KIT, 0, 0, {Modifier(KIND_TOOL, 3)}, BACKPACK, 14);
    Gear(102, TYPE_KIT, 0, 0, {Modifier(KIND_TOOL, 6)}, BACKPACK, 15);
    Gear(110, TYPE_COMPONENT, 0x10000, 0, {Modifier(KIND_UPGRADE_TARGET, TYPE_SWORD)}, POUCH, 0);
    const struct {
        const char* what;
        uint32_t    type, flags, formulaPlusOne, kit;
        int32_t     code;
    } rows[] = {
        {"no formula, salvageable", TYPE_PLAIN, 0x10000, 0, 100, INV_ACCEPT_SALVAGE},
        {"no formula, rare kit", TYPE_PLAIN, 0x10000, 0, 101, INV_ACCEPT_SALVAGE_RARE},
        {"no formula, nothing to salvage", TYPE_PLAIN, 0, 0, 100, 0},
        {"no formula, marked unsalvageable", TYPE_PLAIN, 0x810000, 0, 100, 0},
        {"formula, plain", TYPE_PLAIN, 0, 1, 100, INV_ACCEPT_SALVAGE_RARE},
        {"formula, salvageable", TYPE_PLAIN, 0x10000, 1, 100, INV_ACCEPT_SALVAGE},
        {"formula, rare kit", TYPE_PLAIN, 0x10000, 1, 101, INV_ACCEPT_SALVAGE_RARE},
        {"formula, any-kind kit", TYPE_PLAIN, 0x10000, 1, 102, INV_ACCEPT_SALVAGE},
        {"formula, any-kind kit, nothing", TYPE_PLAIN, 0, 1, 102, 0},
        {"formula, tool flag", TYPE_PLAIN, 0x11000, 1, 100, INV_ACCEPT_SALVAGE},
        {"formula, rare bits only", TYPE_PLAIN, 0x20000, 1, 100, INV_ACCEPT_SALVAGE},
        {"never salvaged", TYPE_PLAIN, 0x10010000, 0, 100, 0},
        {"a bag", TYPE_BAG, 0x10000, 0, 100, 0},
        {"a kit", TYPE_KIT, 0x10000, 0, 100, 0},
        {"type 9", 9, 0x10000, 0, 100, 0},
    };
    uint32_t id = 120;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Gear(++id, row.type, row.flags, row.formulaPlusOne, {}, POUCH, 1);
        EXPECT_EQ(InvSlotAccepts(id, INV_SLOT_FLAGS_BAG, 0, MOUSE_OP_TARGET_SALVAGE, row.kit), row.code);
        ItemCliSrvItemRemove(INVENTORY, id);
    }
    EXPECT_EQ(InvSlotAccepts(110, INV_SLOT_FLAGS_BAG, 0, MOUSE_OP_TARGET_SALVAGE, 100), 0) << "a component";
    EXPECT_EQ(InvSlotAccepts(100, INV_SLOT_FLAGS_BAG, 0, MOUSE_OP_TARGET_SALVAGE, 100), 0) << "the kit itself";
    EXPECT_EQ(InvSlotAccepts(SATCHEL_ITEM, INV_SLOT_FLAGS_BAG, 0, MOUSE_OP_TARGET_SALVAGE, 100), INV_ACCEPT_BAG_SLOT);
    EXPECT_EQ(InvSlotAccepts(0, INV_SLOT_FLAGS_BAG, 0, MOUSE_OP_TARGET_SALVAGE, 100), 0) << "an empty slot";
}

// The first type taking components of a class (its flag) with base flags.
uint32_t TypeTaking(uint32_t componentFlag, uint32_t baseFlags) {
    for (uint32_t type = 0; type < ITEM_TYPES; ++type)
        if (type != TYPE_COMPONENT && ItemTypeAcceptsComponent(componentFlag, type, baseFlags, 1))
            return type;
    return ITEM_TYPES;
}

// A component's sound by the type it is made for: the first column for
// class 0x10000 (mode 0), the second for 0x100000 (mode 1), else 144762.
uint32_t ComponentSound(uint32_t type, uint32_t mode) {
    const struct {
        uint32_t types[2], sounds[2];
    } rows[] = {{{2, 2}, {144763, 144764}},   {{5, 5}, {144765, 144766}},   {{15, 15}, {144767, 144768}},
                {{26, 26}, {144769, 144770}}, {{27, 32}, {144771, 144772}}, {{35, 36}, {144770, 144770}}};
    for (const auto& row : rows)
        if ((row.types[0] == type || row.types[1] == type) && mode < 2)
            return row.sounds[mode];
    return 144762;
}

// Targeting drops on a bag's slot: a component (kind 11) asks the game view
// for the upgrade with its mode and plays its sound by the type it is made
// for; a salvage kit (kind 14) tells the game view the kit and its owner and
// sends 117; a dye (kind 12) on an item without an equip slot dyes at once
// (104), on one with a slot asks for the dye window.
TEST_F(InvTest, TargetingDropsOnASlot) {
    const FrameId backpack = Bag(0);
    const FrameId target = SlotOf(backpack, 16);
    ASSERT_TRUE(target);
    // What a drop did: the targeting broadcasts, the sends and the sounds.
    const auto outcome = [&] { return Sent({"ui ItemToolUse", "ui SalvageTool", "ui DyeOpen"}); };
    // Components of each class on a base of a type that takes them.
    const struct {
        uint32_t flag, baseFlags, mode;
    } classes[] = {{0x10000, 0, 0}, {0x100000, 0x400, 1}, {0x4000000, 0x8000000, 2}};
    uint32_t id = 130;
    for (const auto& c : classes) {
        SCOPED_TRACE(c.flag);
        const uint32_t type = TypeTaking(c.flag, c.baseFlags);
        ASSERT_LT(type, ITEM_TYPES) << "the type table has a type for each class";
        const uint32_t base = ++id, component = ++id;
        Gear(base, type, c.baseFlags, 0, {}, BACKPACK, 16);
        Gear(component, TYPE_COMPONENT, c.flag, 0, {Modifier(KIND_UPGRADE_TARGET, type)}, POUCH, 2);
        Pass();
        record.Take();
        ASSERT_EQ(Drop(target, MOUSE_OP_TARGET_UPGRADE, component), INV_ACCEPT_COMPONENT);
        EXPECT_EQ(outcome(), "sound " + std::to_string(ComponentSound(type, c.mode)) + " | ui ItemToolUse 0 " +
                                 std::to_string(c.mode) + " " + std::to_string(base) + " " + std::to_string(component));
        ItemCliSrvItemRemove(INVENTORY, base);
        ItemCliSrvItemRemove(INVENTORY, component);
        Pass();
    }

    // The salvage kit: the game view keeps it and the character as owner.
    Gear(150, TYPE_KIT, 0, 0, {Modifier(KIND_TOOL, 2)}, POUCH, 3);
    Gear(151, TYPE_PLAIN, 0x10000, 0, {}, BACKPACK, 16);
    Pass();
    record.Take();
    ASSERT_EQ(Drop(target, MOUSE_OP_TARGET_SALVAGE, 150), INV_ACCEPT_SALVAGE);
    EXPECT_EQ(outcome(), "ui SalvageTool 150 " + std::to_string(CONTROLLED) + " | send 117 9 150 151 | sound 91622");
    ItemCliSrvItemRemove(INVENTORY, 151);

    // Dyes: an item of a type without an equip slot is dyed at once; a coat
    // asks for the dye window.
    uint32_t plain = 0;
    while (plain < ITEM_TYPES && (ItemCliTypeGetEquipSlot(plain) != GM_ITEM_NOT_EQUIPPED || plain == TYPE_BAG ||
                                  plain == TYPE_DYE || plain == TYPE_COMPONENT))
        ++plain;
    ASSERT_LT(plain, ITEM_TYPES);
    Item(152, plain, 1, BACKPACK, 16);
    Pass();
    record.Take();
    ASSERT_EQ(Drop(target, MOUSE_OP_TARGET_DYE, DYE), INV_ACCEPT_DYE);
    EXPECT_EQ(outcome(), "send 104 152 1 73 0 0 0 | sound 91632");
    ItemCliSrvItemRemove(INVENTORY, 152);
    Item(153, TYPE_COAT, 1, BACKPACK, 16);
    Pass();
    record.Take();
    ASSERT_EQ(Drop(target, MOUSE_OP_TARGET_DYE, DYE), INV_ACCEPT_DYE);
    EXPECT_EQ(outcome(), "ui DyeOpen 73 153");
}

// The picture behind a slot: an empty slot's background (13 and 16 also
// behind an item, 15 never), none while the slot is highlighted or its
// item is worn but not in use; from the shared sheet of the character's sex.
TEST_F(InvTest, SlotBackgrounds) {
    const FrameId slot = Control(panel, InvSlotProc, 0, {100, 100}, {INV_SLOT_WIDTH, INV_SLOT_HEIGHT}, 1);
    const auto set = [&](uint32_t msg, uint32_t value) {
        FrameSendMsg(slot, msg, &value, nullptr);
        Pass();
    };
    // The picture drawn: its index in the sheet of 5 columns (-1 none).
    const struct {
        uint32_t item, background, flags, highlight;
        int      shown;
    } rows[] = {
        {0, 15, 0, 0, -1},      {0, 10, 0, 0, 10},      {SINGLE, 10, 0, 0, -1},
        {SINGLE, 13, 0, 0, 13}, {SINGLE, 16, 0, 0, 16}, {0, 12, INV_SLOT_INACTIVE_LOOK, 0, -1},
        {0, 11, 0, 1, -1},      {0, 19, 0, 0, 19},      {0, 20, 0, 0, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.item) + " " + std::to_string(row.background));
        set(INV_SLOT_MSG_SET_ITEM, row.item);
        set(INV_SLOT_MSG_SET_BACKGROUND, row.background);
        set(INV_SLOT_MSG_SET_FLAGS, row.flags);
        set(INV_SLOT_MSG_SET_HIGHLIGHT, row.highlight);
        const std::vector<uih::LayerItem> items = uih::LayerItems(slot, 0);
        ASSERT_EQ(items.size(), row.shown < 0 ? 0u : 1u);
        if (row.shown < 0)
            continue;
        EXPECT_EQ(items[0].rect, (FrameRectF{0, 0, INV_SLOT_WIDTH, INV_SLOT_HEIGHT}));
        EXPECT_NEAR(items[0].uv.x0, (row.shown % 5) * 52 / 260.0f, 0.01f);
        EXPECT_NEAR(items[0].uv.y0, (row.shown / 5) * 64 / 256.0f, 0.01f);
    }
    EXPECT_EQ(Log().find("background art"), std::string::npos) << "the sheet is the demo's";
    FrameDestroy(slot);
    Pass();
}

}  // namespace gminv_test
