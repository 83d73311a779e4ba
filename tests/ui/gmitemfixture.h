// The item windows' fixture: the player's inventory with carried bags, a
// stack, single items, bag items, a dye and a worn coat, and a hero with a
// sword, seeded into the item client through its server calls; the
// character client's heroes come from the skill fixture's server messages.
#pragma once

#include "gmskfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"

#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclictx.h"
#include "vx/item/cli/itcliproto.h"
#include "vx/ui/game/item/gmitemhelpers.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace gmitemfix {

using gmskfix::CONTROLLED;
using gmskfix::HERO_AGENT;

constexpr uint32_t INVENTORY = 9, HERO_INVENTORY = 7;
constexpr uint32_t BACKPACK = 31, POUCH = 32, SATCHEL = 34, CASE = 35, EQUIP_BAG = 40, HERO_EQUIP_BAG = 41;
constexpr uint32_t STACK = 60, SINGLE = 61, COAT = 62, HERO_SWORD = 63;
constexpr uint32_t SATCHEL_ITEM = 70, CASE_ITEM = 71, LOOSE_BAG = 72, DYE = 73, UNDYEABLE = 74;
constexpr uint32_t TYPE_BAG = 3, TYPE_SWORD = 2, TYPE_COAT = 4, TYPE_DYE = 10, TYPE_PLAIN = 5;

// Items for the targeting drops and the item windows: general data with a
// formula (0 none), modifier codes (kind << 20 | arg << 8) and a quantity.
inline void Gear(uint32_t id, uint32_t type, uint32_t flags, uint32_t formulaPlusOne,
                 std::vector<uint32_t> modifiers = {}, uint32_t bag = BACKPACK, uint32_t slot = 0,
                 uint32_t quantity = 1) {
    bool existed = false;
    ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, type, 0, 0, formulaPlusOne, 1, flags, 10, false, &existed));
    ItemCliSrvSetDetail(id, 500 + id, quantity, L"Gear", (uint32_t)modifiers.size(), modifiers.data());
    ItemCliSrvItemPlace(INVENTORY, id, bag, slot);
}
inline uint32_t Modifier(uint32_t kind, uint32_t arg) { return kind << 20 | arg << 8; }
constexpr uint32_t KIND_DYE = 590, KIND_UPGRADE_TARGET = 603, KIND_TOOL = 606, TYPE_COMPONENT = 8, TYPE_KIT = 29;

// The player's inventory: the backpack (20 slots) in bag slot 0, the pouch
// (5) in 1, the satchel (10, holding the stack) in 3 and the empty case (4)
// in 4, both provided by bag items lying in the backpack; the character
// wears a coat, hero 4 (agent 50) a sword.
class ItemFixture : public gmskfix::SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        itemLinks = LinksProgram<ItemCliLinks>();
        itemLinks.gameSend = LinksGet<CharCliLinks>().gameSend;
        previousItem = LinksSet<ItemCliLinks>(&itemLinks);
        ItemCliMsgRegister();
        ItemCliSrvInventoryCreate(INVENTORY, 0);
        ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_CARRIED, 0, BACKPACK, 20, 0);
        ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_CARRIED, 1, POUCH, 5, 0);
        ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_EQUIP, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS, 0);
        Item(SATCHEL_ITEM, TYPE_BAG, 1, BACKPACK, 10);
        Item(CASE_ITEM, TYPE_BAG, 1, BACKPACK, 11);
        Item(LOOSE_BAG, TYPE_BAG, 1, BACKPACK, 12);
        ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_CARRIED, 3, SATCHEL, 10, SATCHEL_ITEM);
        ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_CARRIED, 4, CASE, 4, CASE_ITEM);
        Item(STACK, TYPE_PLAIN, 5, SATCHEL, 0);
        Item(SINGLE, TYPE_PLAIN, 1, BACKPACK, 0);
        Item(DYE, TYPE_DYE, 1, BACKPACK, 1);
        Item(UNDYEABLE, TYPE_PLAIN, 1, BACKPACK, 2, 0x200);
        Item(COAT, TYPE_COAT, 1, EQUIP_BAG, ItemCliTypeGetEquipSlot(TYPE_COAT));
        ItemCliSrvInventoryCreate(HERO_INVENTORY, 1);
        ItemCliSrvBagAdd(HERO_INVENTORY, ITEM_BAG_TYPE_EQUIP, 0, HERO_EQUIP_BAG, ITEM_EQUIP_SLOTS, 0);
        Item(HERO_SWORD, TYPE_SWORD, 1, HERO_EQUIP_BAG, ItemCliTypeGetEquipSlot(TYPE_SWORD), 0, HERO_INVENTORY);
        Pass();
        record.Take();
        Log();
    }
    void TearDown() override {
        ItemCliMsgUnregister();
        ItemCliReset();
        LinksSet<ItemCliLinks>(previousItem);
        SkillTest::TearDown();
    }
    static void Item(uint32_t id, uint32_t type, uint32_t quantity, uint32_t bag, uint32_t slot, uint32_t flags = 0,
                     uint32_t inventory = INVENTORY) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, type, 0, 0, 0, 0, flags, 10, false, &existed));
        ItemCliSrvSetDetail(id, 500 + id, quantity, L"Gear", 0, nullptr);
        ItemCliSrvItemPlace(inventory, id, bag, slot);
    }
    // The drop protocol on a frame: the query's answer, then (when taken)
    // the drop.
    static int32_t Drop(FrameId target, uint32_t kind, uint32_t item, uint32_t mods = 0) {
        int32_t            accept = 0;
        FrameMsgDragTarget drag = {0, 0, kind, &item, &accept, mods, 0};
        FrameSendObj(FrameGetObject(target), FRAME_MSG_DRAG_TARGET_OVER, &drag, nullptr);
        const int32_t asked = accept;
        if (asked)
            FrameSendObj(FrameGetObject(target), FRAME_MSG_DRAG_TARGET_DROP, &drag, nullptr);
        Pass();
        return asked;
    }
    // Text typed into a split dialog's box: the box tells the dialog it changed.
    void TypeInto(FrameId dialog, const wchar_t* text) {
        const FrameId edit = FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_EDIT);
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        Pass();
    }
    void Click(FrameId dialog, int32_t code) {
        FrameNotify(FrameGetChild(dialog, code), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
    }
    // What went out: the sends, the interface's sounds and any line that
    // starts with one of alsoShown, " | " between.
    std::string Sent(std::initializer_list<const char*> alsoShown = {}) {
        std::string out;
        for (const std::string& line : record.Take()) {
            std::string shown;
            if (line.rfind("send ", 0) == 0 ||
                std::any_of(alsoShown.begin(), alsoShown.end(), [&](const char* p) { return line.rfind(p, 0) == 0; }))
                shown = line;
            else if (line.rfind("sound play ", 0) == 0)
                shown = "sound " + line.substr(11, line.find(' ', 11) - 11);
            if (!shown.empty())
                out += (out.empty() ? "" : " | ") + shown;
        }
        return out;
    }

    ItemCliLinks        itemLinks = {};
    const ItemCliLinks* previousItem = nullptr;
};

}  // namespace gmitemfix
