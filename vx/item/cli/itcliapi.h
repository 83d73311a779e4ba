// The item client: every item the server has described, the bags and
// inventories that hold them, the player's gold and equipment sets.
//
// Windows read items only through the getters below and learn of changes
// from the UI messages of vx/uimsg/uimsg.h; the item protocol changes the
// records through the operations of itclictx.h.
//
// Failure.  A getter that takes an item id answers its neutral result (0,
// its default, an empty text, null) for an id that names no held item, as a
// window's id from an earlier UI message may, and logs the id; the getters
// marked "detail" answer the same, and log, while the item's name and
// modifiers have not arrived.  ItemCliValidate, ItemCliGetInventoryId,
// ItemCliGetItemDef and ItemCliGetLootDef answer without a log line.
// Values from the server never reach an assertion: they are checked by the
// operations of itclictx.h, which log and ignore what does not fit.
#pragma once

#include "base/rtl/array.h"
#include "vx/item/itemtype.h"

#include <stdint.h>

// Item ids index the item table; the server's ids above the limit are refused.
constexpr uint32_t ITEM_ID_LIMIT = 0x40000;

constexpr unsigned ITEM_TYPE_BUNDLE = 6;
constexpr unsigned ITEM_TYPE_BOOK   = 43;

// Item flags the item client reads.
constexpr uint32_t ITEM_FLAG_COMPOSITE  = 0x4;         // model made of component files
constexpr uint32_t ITEM_FLAG_LOOT_DEF   = 0x40;        // the definition id is a loot definition
constexpr uint32_t ITEM_FLAG_NOT_SINGLE = 0x80;
constexpr uint32_t ITEM_FLAG_TWO_HANDED = 0x200000;
constexpr uint32_t ITEM_FLAG_CUSTOMIZABLE = 0x2000000;  // may be bound to a character
constexpr uint32_t ITEM_FLAG_PVP        = 0x10000000;  // its PvP item index is modifier 630
constexpr uint32_t ITEM_FLAG_WARNING    = 0x40000000;  // its description carries the warning text

// Item code words: kind in bits 20 to 29, first argument in 8 to 17,
// second in 0 to 7 (or an 18-bit value in 0 to 17).
constexpr uint32_t ITEM_CODE_TERMINATOR = 0xC0000000;
constexpr uint32_t ITEM_CODE_HIDDEN     = 0x40000;
constexpr uint32_t ITEM_CODE_GROUP_END  = 0x80000;
constexpr unsigned ITEM_MODIFIERS_MAX   = 64;  // as many as a message carries
inline uint32_t ItemCodeKind(uint32_t code) { return (code >> 20) & 0x3FF; }
inline uint32_t ItemCodeArg1(uint32_t code) { return (code >> 8) & 0x3FF; }
inline uint32_t ItemCodeArg2(uint32_t code) { return code & 0xFF; }
inline uint32_t ItemCodeValue(uint32_t code) { return code & 0x3FFFF; }

constexpr uint32_t ITEM_PROFESSION_NONE = 11;
constexpr uint32_t ITEM_DAMAGE_TYPE_NONE = 14;
constexpr uint32_t ITEM_TOOLS            = 10;
constexpr uint32_t ITEM_DYE_NONE         = 14;
constexpr uint32_t ITEM_ATTRIBUTE_NONE   = 51;

// Bag slots of an inventory, and the bag types that fill them.
constexpr unsigned ITEM_BAG_SLOTS              = 21;  // also "no bag slot"
constexpr unsigned ITEM_BAG_SLOT_BASIC_FIRST   = 0;
constexpr unsigned ITEM_BAG_SLOT_BASIC_LAST    = 4;
constexpr unsigned ITEM_BAG_SLOT_EXTRA         = 5;
constexpr unsigned ITEM_BAG_SLOT_AUXILIARY     = 6;
constexpr unsigned ITEM_BAG_SLOT_STORAGE_FIRST = 7;
constexpr unsigned ITEM_BAG_SLOT_STORAGE_LAST  = 20;
constexpr unsigned ITEM_BAG_SLOT_COUNT_MAX     = 255;  // item slots of one bag

constexpr uint32_t ITEM_BAG_TYPE_CARRIED   = 1;
constexpr uint32_t ITEM_BAG_TYPE_EQUIP     = 2;
constexpr uint32_t ITEM_BAG_TYPE_AUXILIARY = 3;
constexpr uint32_t ITEM_BAG_TYPE_STORAGE   = 4;
constexpr uint32_t ITEM_BAG_TYPE_EXTRA     = 5;
constexpr uint32_t ITEM_BAG_TYPE_NEW       = 7;  // not set up yet

// Equipment: slots 0 and 1 are the hands; the player keeps four sets of
// two hand items.
constexpr unsigned ITEM_PLAYER_EQUIP_SETS = 4;
constexpr uint32_t ITEM_EQUIP_SET_MASK    = 15;

// A received equipment loadout (a PvP template's items).
constexpr unsigned ITEM_EQUIP_LOADOUT_ENTRIES = 7;
constexpr unsigned ITEM_UPGRADE_SLOTS      = 3;
struct ItemEquipLoadoutEntry {
    uint32_t equipSlot;
    uint32_t pvpItemIndex;
    uint32_t unlockCount;  // 0 to 3
    uint32_t unlockId[ITEM_UPGRADE_SLOTS];
    uint32_t colour;
};
struct ItemEquipLoadout {
    uint32_t           entryCount;  // 0 to 7
    ItemEquipLoadoutEntry entries[ITEM_EQUIP_LOADOUT_ENTRIES];
};

// The part of an item other modules read and copy.
struct ItemData {
    uint32_t fileId;    // archive file id, top bit clear
    uint8_t  type;      // below ITEM_TYPES
    uint8_t  material;
    uint16_t colour;    // with ITEM_FLAG_DYE_CODED four dye nibbles
    uint32_t value;     // gold value; the count shown for type 20
    uint32_t flags;
};

// Item type wrappers under the item client's names.
inline uint32_t ItemCliTypeGetEquipSlot(unsigned type) { return ItemTypeGetEquipSlot(type); }

// ---- Records ----

bool            ItemCliValidate(uint32_t itemId);
const ItemData* ItemCliGetData(uint32_t itemId);  // null for an item not held
uint32_t        ItemCliGetQuantity(uint32_t itemId);
uint32_t        ItemCliGetFormula(uint32_t itemId);       // ITEM_FORMULAS when none
uint32_t        ItemCliGetFormulaValue(uint32_t itemId);  // 0 without a formula
uint32_t        ItemCliGetProfession(uint32_t itemId);    // detail; 11 when unrestricted
uint32_t        ItemCliGetSlot(uint32_t itemId);
uint32_t        ItemCliGetEquipSetMask(uint32_t itemId);
bool            ItemCliIsCustomized(uint32_t itemId);     // detail
// Whether the item may be bound to the character now: it carries the
// customisable flag and no customised-for name yet.
bool            ItemCliCanCustomize(uint32_t itemId);
bool            ItemCliIsInInventory(uint32_t itemId);
bool            ItemCliIsSingle(uint32_t itemId);
bool            ItemCliGetItemDef(uint32_t itemId, uint32_t* def);
bool            ItemCliGetLootDef(uint32_t itemId, uint32_t* def);
uint32_t        ItemCliGetInventoryId(uint32_t itemId);       // 0 when none
uint32_t        ItemCliGetContainerBagSlot(uint32_t itemId);  // 21 when none
uint32_t        ItemCliGetEquipSlot(uint32_t itemId);         // 9 unless worn
// For a bag item that provides a bag: its bag slot and the bag's id;
// else 21 and 0.
void            ItemCliGetProvidedBag(uint32_t itemId, uint32_t* bagSlot, uint32_t* bagId);

// ---- Types and modifiers (all "detail") ----

uint32_t ItemCliGetEquipSlotMask(uint32_t itemId);
bool     ItemCliIsEquippable(uint32_t itemId);
uint32_t ItemCliGetUpgradeTargetType(uint32_t itemId);  // ITEM_TYPES when none
uint32_t ItemCliGetDamageType(uint32_t itemId);
uint32_t ItemCliGetElement(uint32_t itemId);            // ITEM_ELEMENTS when none
uint32_t ItemCliGetToolKind(uint32_t itemId);           // ITEM_TOOLS when none
uint32_t ItemCliGetDyeComponents(uint32_t itemId, uint32_t* components);
uint32_t ItemCliGetBook(uint32_t itemId);               // ITEM_BOOKS when none
uint32_t ItemCliGetBookPageMask(uint32_t itemId);
uint32_t ItemCliGetUnlockValue(uint32_t itemId);
uint32_t ItemCliGetHoldValue(uint32_t itemId);
uint32_t ItemCliGetPvpItemIndex(uint32_t itemId);       // 0 when none
// The dye modifier's (590) second value as a signed byte, 14 when missing:
// whether a trader deals in the item.
int32_t  ItemCliGetTraderModifier(uint32_t itemId);
// The upgrade-target modifier's (603) value, 0 when missing: non-zero keeps
// the item from traders.
uint32_t ItemCliGetTraderMark(uint32_t itemId);
bool     ItemCliCanApplyUpgrade(uint32_t baseItemId, uint32_t componentItemId);

// The attribute requirement of a PvP item row: true with a final
// requirement word; attribute ITEM_ATTRIBUTE_NONE and value 0 without any.
bool ItemCliPvpItemGetAttribute(uint32_t pvpItemIndex, uint32_t* attribute, uint32_t* value);

// ---- The player inventory and its bags ----

bool     ItemCliHasPlayerInventory();
// Whether the server has described the inventory (a hero's may come later).
bool     ItemCliHasInventory(uint32_t inventoryId);
uint32_t ItemCliGetPlayerInventoryId();
uint32_t ItemCliGetGold();
uint32_t ItemCliGetGoldStorage();
uint32_t ItemCliGetStoragePaneCount();
bool     ItemCliIsCarriedBagSlot(int bagSlot);
// Bag slot -1 is no bag: 0 without a log line.
uint32_t ItemCliBagGetBagId(int bagSlot);
uint32_t ItemCliBagGetBagItemId(int bagSlot);
uint32_t ItemCliBagGetItemCount(int bagSlot);
uint32_t ItemCliBagGetSlotCount(int bagSlot);
// The item ids of the bag's slots (0 for empty ones); untouched without a bag.
void     ItemCliBagGetItemIds(int bagSlot, TArray<uint32_t>* ids);
// The next item of the carried bags after previousItemId (0: from the
// start) with this definition id; 0 when there is none.
uint32_t ItemCliFindCarriedItemByDef(uint32_t definitionId, uint32_t previousItemId);
// At most max ids: the carried bags' items, then the equipment bag's.
void     ItemCliGetCarriedAndEquippedItems(uint32_t inventoryId, uint32_t max, uint32_t* ids, uint32_t* count);

// ---- Equipment ----

// The item in that equipment slot (0: none) and whether it counts.
uint32_t ItemCliGetEquipped(uint32_t inventoryId, uint32_t slot, uint32_t* active);
uint32_t ItemCliGetCurrentEquipSet();
// The set's two item ids; the second reads 0 when the first takes both hands.
void     ItemCliGetEquipSet(uint32_t set, uint32_t pair[2]);
// Asks the server for the inventory's loadout (client message 131).
void     ItemCliRequestEquipLoadout(uint32_t inventoryId);
bool     ItemCliHasEquipLoadout(uint32_t inventoryId);
// False, and a zeroed record, until a requested copy has arrived.
bool     ItemCliGetEquipLoadout(uint32_t inventoryId, ItemEquipLoadout* loadout);

// ---- Texts ----
// Coded strings in the text module's temporary buffers, or in the item's
// own record (valid until the item changes); "" when there is none.

const wchar_t* ItemCliGetName(uint32_t itemId, uint32_t flags, uint32_t count);
const wchar_t* ItemCliGetDescription(uint32_t itemId, uint32_t flags, uint32_t count);
void           ItemCliGetNameDesc(uint32_t itemId, uint32_t flags, uint32_t count, uint32_t extra, const wchar_t** name,
                                  const wchar_t** description);
inline void ItemCliGetNameDesc(uint32_t itemId, uint32_t flags, uint32_t count, const wchar_t** name,
                               const wchar_t** description) {
    ItemCliGetNameDesc(itemId, flags, count, 0, name, description);
}
const wchar_t* ItemCliFormatGold(uint32_t amount, uint32_t flag);
const wchar_t* ItemCliGetElementName(uint32_t element);
void           ItemCliPvpItemGetName(uint32_t pvpItemIndex, uint32_t flags, const wchar_t** name,
                                     const wchar_t** description);
void           ItemCliPvpUnlockGetText(uint32_t unlockIndex, uint32_t flags, uint32_t modifierCount,
                                       const uint32_t* modifiers, const wchar_t** name, const wchar_t** description);

// The item client's context with its property context (slot 16), and the
// reset of leaving a map.
void* ItemCliContextCreate();
void  ItemCliContextDestroy(void* context);
void  ItemCliReset();
