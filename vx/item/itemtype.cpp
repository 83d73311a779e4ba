/*
 * Answers questions about item types from one table indexed by type, which a static object's
 * constructor fills. The plain getters read a row through a range check that falls back to a
 * default row. The two matching functions test the row's component bits instead: the low six
 * decide group membership, and the four above them decide which component classes fit.
 */
#include "vx/item/itemtype.h"

namespace {

ItemTypeData s_itemTypeData[ITEM_TYPES];

void ItemTypeDataInitDefaults() {
    for (ItemTypeData& row : s_itemTypeData)
        row = ItemTypeData{ ITEM_EQUIP_SLOTS, ITEM_TYPE_NAME_NONE, 0 };
}

// The index is not checked here, so a row number must stay below ITEM_TYPES.
void ItemTypeSet(unsigned itemType, uint32_t equipSlot, uint32_t nameTextId, uint32_t componentBits) {
    s_itemTypeData[itemType] = ItemTypeData{ equipSlot, nameTextId, componentBits };
}

// Rows 3 (bags), 14 and 23 keep the defaults.
void ItemTypeDataInit() {
    const uint32_t none = ITEM_EQUIP_SLOTS, noName = ITEM_TYPE_NAME_NONE;
    ItemTypeSet(0, 2, 37284, 0);
    ItemTypeSet(1, 0, noName, 0);
    // 0x1E9 sets bits 0, 3, 5, 6, 7 and 8: the type counts as groups 40, 38 and 37 and takes all
    // three component classes.
    ItemTypeSet(2, 0, 37285, 0x1E9);
    ItemTypeSet(4, 5, 37287, 0x182);
    ItemTypeSet(5, 0, 37288, 0x1E9);
    ItemTypeSet(6, 0, noName, 0);
    ItemTypeSet(7, 2, 37289, 0x182);
    ItemTypeSet(8, none, 37290, 0);
    ItemTypeSet(9, none, 37291, 0);
    ItemTypeSet(10, none, 37292, 0);
    ItemTypeSet(11, none, 37293, 0);
    ItemTypeSet(12, 1, 37294, 0x351);
    ItemTypeSet(13, 6, 37295, 0x182);
    ItemTypeSet(15, 0, 37297, 0x1E9);
    ItemTypeSet(16, 4, 37308, 0x182);
    ItemTypeSet(17, none, 37309, 0);
    ItemTypeSet(18, none, 37310, 0);
    ItemTypeSet(19, 3, 37311, 0x182);
    ItemTypeSet(20, none, 37312, 0);
    ItemTypeSet(21, none, 37313, 0);
    ItemTypeSet(22, 0, 37314, 0x365);
    ItemTypeSet(24, 1, 37316, 0x351);
    ItemTypeSet(25, 2, noName, 0);
    ItemTypeSet(26, 0, 37317, 0x1E5);
    ItemTypeSet(27, 0, 37318, 0x1E9);
    ItemTypeSet(28, 0, 37319, 0);
    ItemTypeSet(29, none, 37320, 0);
    ItemTypeSet(30, none, 37322, 0);
    ItemTypeSet(31, none, 37379, 0);
    ItemTypeSet(32, 0, 37380, 0x1E9);
    ItemTypeSet(33, none, noName, 0);
    ItemTypeSet(34, none, 37381, 0);
    ItemTypeSet(35, 0, 37382, 0x1E9);
    ItemTypeSet(36, 0, 37383, 0x1E9);
    ItemTypeSet(37, none, 37395, 0);
    ItemTypeSet(38, none, 37384, 0);
    ItemTypeSet(39, none, 37403, 0);
    ItemTypeSet(40, none, 37397, 0);
    ItemTypeSet(41, none, 56061, 0);
    ItemTypeSet(42, 0, 57908, 0);
    ItemTypeSet(43, none, 69414, 0);
    ItemTypeSet(44, 7, 89031, 0x002);
    ItemTypeSet(45, 8, 89032, 0x002);
}

// Defaults first, then the rows: one initialiser, so the order holds.
struct ItemTypeStartup {
    ItemTypeStartup() {
        ItemTypeDataInitDefaults();
        ItemTypeDataInit();
    }
};
// A lookup made from another static initialiser may run before this one and find zeroed rows,
// where equip slot 0 reads as a real slot rather than as none.
ItemTypeStartup s_startup;

const ItemTypeData s_noRow = { ITEM_EQUIP_SLOTS, ITEM_TYPE_NAME_NONE, 0 };

const ItemTypeData& ItemTypeRow(unsigned itemType) {
    return itemType < ITEM_TYPES ? s_itemTypeData[itemType] : s_noRow;
}

}  // namespace

const ItemTypeData* ItemTypeGetData(unsigned itemType) {
    return itemType < ITEM_TYPES ? &s_itemTypeData[itemType] : nullptr;
}

uint32_t ItemTypeGetEquipSlotMask(unsigned itemType) {
    uint32_t slot = ItemTypeRow(itemType).equipSlot;
    // The test keeps the "no slot" value 9 from becoming bit 0x200; slot 8 gives 0x100, the
    // highest mask.
    return slot < ITEM_EQUIP_SLOTS ? 1u << slot : 0;
}

uint32_t ItemTypeGetEquipSlot(unsigned itemType) {
    return ItemTypeRow(itemType).equipSlot;
}

uint32_t ItemTypeGetNameTextId(unsigned itemType) {
    return ItemTypeRow(itemType).nameTextId;
}

int ItemTypeMatches(unsigned wantedType, unsigned itemType) {
    // Equality is tested before the range, so two equal types match even when they are 46 or more.
    if (wantedType == itemType)
        return 1;
    if (itemType >= ITEM_TYPES)
        return 0;
    // The group type each of the six group bits stands for.
    static const unsigned s_groupTypes[] = { 40, 0, 41, 38, 39, 37 };
    // The relation runs one way: wanted 0 with item type 4 reads bit 1 of 0x182 and gives 1, while
    // wanted 4 with item type 0 finds no group and gives 0.
    for (unsigned bit = 0; bit < 6; ++bit) {
        if (s_groupTypes[bit] == wantedType)
            return (s_itemTypeData[itemType].componentBits >> bit) & 1;
    }
    return 0;
}

int ItemTypeAcceptsComponent(uint32_t componentFlags, unsigned itemType, uint32_t itemFlags, int strict) {
    if (itemType >= ITEM_TYPES)
        return 0;
    uint32_t bits = s_itemTypeData[itemType].componentBits;
    // Masking leaves just the class flags, so other component flags don't affect the choice, and
    // two class flags together reach the default.
    switch (componentFlags & (0x4000000 | 0x10000 | 0x100000)) {
    case 0x4000000:
        if (!(itemFlags & 0x8000000))
            return 0;
        return (bits & ITEM_TYPE_BIT_CLASS1) != 0;
    case 0x10000:
        // Under strict, item flags 0x40 and 0x2 together refuse the component unless 0x400 is also
        // set: 0x42 is refused, 0x442 passes. Flag 0x4000 refuses it whether strict or not.
        if ((strict && (itemFlags & 0x442) == 0x42) || (itemFlags & 0x4000))
            return 0;
        return (bits & ITEM_TYPE_BIT_CLASS2) != 0;
    case 0x100000:
        // Type 12 has bits 0x351, which include the strict marker 0x200, so under strict it needs
        // item flag 0x400. Type 2 has 0x1E9 without the marker and passes. Flag 0x8000 refuses in
        // either mode.
        if ((strict && (bits & ITEM_TYPE_BIT_CLASS3_FLAG) && !(itemFlags & 0x400)) || (itemFlags & 0x8000))
            return 0;
        return (bits & ITEM_TYPE_BIT_CLASS3) != 0;
    default:
        return 0;  // none, or more than one class
    }
}
