// The item type table: equip slot, name text and upgrade-component bits of
// each of the 46 item types, written before main and only read afterwards.
// A type of 46 or more has no row and answers like a row left at its
// defaults: no slot, no name, no group, no component class.
#pragma once

#include <stdint.h>

constexpr unsigned ITEM_TYPES = 46;
constexpr unsigned ITEM_TYPE_BAG = 3;
constexpr unsigned ITEM_TYPE_COMPONENT = 8;
constexpr uint32_t ITEM_EQUIP_SLOTS = 9;          // also "not equipped"
constexpr uint32_t ITEM_TYPE_NAME_NONE = 100298;  // text id of no name

// Component bits of a row.
constexpr uint32_t ITEM_TYPE_BITS_GROUP = 0x3F;        // counts as group types 40, 0, 41, 38, 39, 37
constexpr uint32_t ITEM_TYPE_BIT_CLASS1 = 1u << 6;     // takes first-class components (flag 0x4000000)
constexpr uint32_t ITEM_TYPE_BIT_CLASS2 = 1u << 7;     // second class (flag 0x10000)
constexpr uint32_t ITEM_TYPE_BIT_CLASS3 = 1u << 8;     // third class (flag 0x100000)
constexpr uint32_t ITEM_TYPE_BIT_CLASS3_FLAG = 1u << 9;  // third class only with item flag 0x400 (strict)

struct ItemTypeData {
    uint32_t equipSlot;
    uint32_t nameTextId;
    uint32_t componentBits;
};

const ItemTypeData* ItemTypeGetData(unsigned itemType);  // null for 46 or more
uint32_t ItemTypeGetEquipSlotMask(unsigned itemType);    // 1 << slot, 0 when not equipped
uint32_t ItemTypeGetEquipSlot(unsigned itemType);
uint32_t ItemTypeGetNameTextId(unsigned itemType);
// 1 when the item type is the wanted one or belongs to the wanted group type.
int      ItemTypeMatches(unsigned wantedType, unsigned itemType);
// Whether an upgrade component with these flags fits an item of this type and flags.
int      ItemTypeAcceptsComponent(uint32_t componentFlags, unsigned itemType, uint32_t itemFlags, int strict);

// The item client's names for the same rows.
inline uint32_t ItemTypeGetName(unsigned itemType) { return ItemTypeGetNameTextId(itemType); }
inline int ItemTypeAcceptsUpgradeFamily(unsigned targetType, unsigned baseType) {
    return ItemTypeMatches(targetType, baseType);
}
inline int ItemTypeAcceptsUpgrade(uint32_t componentFlags, unsigned baseType, uint32_t baseFlags, int strict) {
    return ItemTypeAcceptsComponent(componentFlags, baseType, baseFlags, strict);
}
