// The item client's context and records, for the module's own files and the
// item protocol.
//
// Server operations.  The ItemCliSrv... functions are what the item
// protocol's handlers call with the server's words.  Every id, bag slot,
// item slot, set index and count is checked before it indexes anything; a
// missing inventory, bag or item, or a value out of range, writes one
// warning line and the operation changes nothing.
//
// Lifetimes.  No record keeps a pointer to a record that is gone: releasing
// an item takes it out of its bag, its equipment sets, the held item and the
// bag it provides; releasing a bag detaches its items and takes it out of
// its inventory; destroying an inventory releases every bag it holds, the
// equipment bag included.
#pragma once

#include "base/rtl/links.h"

#include "vx/item/cli/itcliapi.h"

#include "base/rtl/hash.h"
#include "base/rtl/spare.h"
#include "engine/agent/agent.h"
#include "vx/const/constitem.h"
#include "vx/item/itemname.h"

typedef TArray<wchar_t> ItemText;  // empty: none

namespace ItemClient {

struct CBag;
struct CInventory;

constexpr uint32_t ITEM_FLAG_INTERNAL_ASSIGNED    = 1;  // a timer is assigned
constexpr uint32_t ITEM_FLAG_INTERNAL_DETAIL_HIGH = 2;  // name, quantity and modifiers have arrived
constexpr uint32_t ITEM_FLAG_INTERNAL_INVENTORY   = 4;  // lies in a bag of an inventory

struct CItem {
    uint32_t         itemId = 0;
    uint32_t         agentId = 0;
    CBag*            providedBag = nullptr;
    CBag*            container = nullptr;
    TArray<uint32_t> modifiers;  // ends with ITEM_CODE_TERMINATOR once the detail arrived
    ItemText         customName;
    ItemData         data = {};
    uint32_t         definitionId = 0;
    ItemText         description;
    ItemText         baseName;
    ItemText         composedName;
    ItemText         singularName;
    uint32_t         internalFlags = 0;
    uint32_t         price = 0;
    uint16_t         formula = ITEM_FORMULAS;
    uint8_t          formulaValue = 0;
    uint16_t         quantity = 0;
    uint8_t          equipSetMask = 0;
    uint8_t          profession = ITEM_PROFESSION_NONE;
    uint8_t          slot = 0;

    bool IsDetailHigh() const { return internalFlags & ITEM_FLAG_INTERNAL_DETAIL_HIGH; }
    bool IsInInventory() const { return internalFlags & ITEM_FLAG_INTERNAL_INVENTORY; }
    // The inventory of its container bag, or of the bag it provides.
    CInventory* GetInventory() const;
};

struct CBag {
    uint32_t       type = ITEM_BAG_TYPE_NEW;
    uint32_t       bagSlot = ITEM_BAG_SLOTS;
    uint32_t       bagId = 0;
    CItem*         bagItem = nullptr;
    uint32_t       itemCount = 0;
    CInventory*    inventory = nullptr;
    TArray<CItem*> slots;
    uint32_t       tableIndex = 0;  // in the bag table

    CItem* GetItem(uint32_t slot) const { return slot < slots.Count() ? slots[slot] : nullptr; }
};

struct CInventory {
    CHashLink      hashLink;
    uint32_t       inventoryId = 0;
    CBag*          bags[ITEM_BAG_SLOTS] = {};
    CBag*          bagEquip = nullptr;
    CItem*         heldItem = nullptr;
    uint32_t       storageBagCount = 0;
    CItem*         equipSets[ITEM_PLAYER_EQUIP_SETS][2] = {};
    uint32_t       currentEquipSet = 0;
    ItemEquipLoadout* equipLoadout = nullptr;  // owned; null until requested
    uint32_t       equipLoadoutValid = 0;
    uint32_t       foreign = 0;
    uint32_t       gold = 0;
    uint32_t       storageGold = 0;
};

}  // namespace ItemClient

// What the item client asks of the modules around it; tests put a recording
// table in place of the program's own.
struct ItemNameRequest {
    const wchar_t*  baseName;
    uint32_t        quantity;
    uint32_t        type;
    uint32_t        count;
    uint32_t        flags;  // builder flags
    uint32_t        itemFlags;
    uint32_t        value;
    uint32_t        price;
    uint32_t        modifierCount;
    const uint32_t* modifiers;
};
struct ItemNameResult {
    ItemText* name;         // with the quantity
    ItemText* singular;
    ItemText* description;  // left empty: none
};
struct ItemCliLinks {
    // The item file table: a file of the item to download (top bit kept),
    // and the composite manifest of an item's file.
    void (*fileRequest)(uint32_t itemId, uint32_t fileId);
    void (*compositeManifestRequest)(uint32_t itemId, uint32_t fileId);
    // The item's timer, when one is assigned.
    void (*timerCancel)(uint32_t itemId);
    // The item's agent view and the composites that wear it.
    void (*avItemRefresh)(AgentId agent);
    void (*compositeRefreshItem)(uint32_t itemId);
    // The item name builder.
    void (*nameBuild)(const ItemNameRequest& request, const ItemNameResult& result);
    // The game connection: one client message (its struct).
    void (*gameSend)(uint32_t bytes, const void* msg);
};
// The program row is in itcliapi.cpp; tests put a table in its place
// (base/rtl/links.h).
template <> const ItemCliLinks TLinks<ItemCliLinks>::program;

struct ItemCliContext {
    // Bags: the table, its free indexes (the most recent first) and records.
    TArray<ItemClient::CBag*> bagArray{ 16 };
    TArray<uint32_t>          bagFree{ 16 };
    Spare                     bagPool = { nullptr, nullptr, 0 };
    // Items by id, and their records.
    TArray<ItemClient::CItem*> itemArray{ 64 };
    Spare                      itemPool = { nullptr, nullptr, 0 };
    // Inventories by id, and the player's.
    THashTable<ItemClient::CInventory> inventories{ offsetof(ItemClient::CInventory, hashLink) };
    ItemClient::CInventory*            playerInventory = nullptr;
    // Texts the getters compose, and their builder.
    ItemText textName, textSingular, textDescription;
    CItemName nameBuilder;
    // The protocol's stores: files, books, market, timers (itcliproto.h).
    struct ItemCliProtoState* proto = nullptr;
};

namespace IItemCli {

using namespace ItemClient;

ItemCliContext* Ctx();
// The game connection's send, for the program's links (itclinet.cpp).
void ProgramGameSend(uint32_t bytes, const void* msg);
// Records by id: null for an id that is not live (no assertion).
CItem*      ItemFind(uint32_t itemId);
// The same with the getters' assertion ("item").
CItem*      ItemGet(uint32_t itemId);
CItem*      ItemGetDetail(uint32_t itemId);
CInventory* InventoryFind(uint32_t inventoryId);
CBag*       BagFind(uint32_t bagId);

// The item table (itcliapi.cpp).
CItem* ItemTableCreate(uint32_t itemId);
void   ItemTableRelease(CItem* item);
void   ItemComposeName(CItem* item);
void   ItemNotifyChanged(CItem* item);
// Takes the item out of everything that refers to it (bag slot, sets, held
// item, provided bag).
void   ItemUnlink(CItem* item);
// Takes it out of its bag (with the UI messages when the bag is an
// inventory's) and out of every equipment set.
void   ItemLeaveBagAndSets(CItem* item);

// Records from the context's pools.  Under AddressSanitizer they come from
// the heap one by one, so a stale pointer to a released record is reported
// instead of reading a recycled one.
#if defined(__SANITIZE_ADDRESS__)
#define ITEM_RECORDS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ITEM_RECORDS_ON_HEAP 1
#endif
#endif
template <class T> T* RecordNew(Spare* pool, const char* tag) {
#ifdef ITEM_RECORDS_ON_HEAP
    (void)pool;
    (void)tag;
    return new T();
#else
    return new (SpareAlloc(pool, sizeof(T), tag)) T();
#endif
}
template <class T> void RecordDelete(Spare* pool, T* record) {
#ifdef ITEM_RECORDS_ON_HEAP
    (void)pool;
    delete record;
#else
    record->~T();
    SpareFree(pool, record);
#endif
}

// Modifier lookups: the first word of the kind, else the default.
uint32_t ItemModifierArg(const CItem* item, uint32_t kind, uint32_t fallback);
uint32_t ItemModifierValue(const CItem* item, uint32_t kind, uint32_t fallback);

// Bags and inventories (itclibag.cpp).
CBag* BagCreate();
void  BagSetUp(CBag* bag, uint32_t type, uint32_t bagSlot, uint32_t bagId, uint32_t slotCount, CItem* bagItem);
void  BagRelease(CBag* bag);
void  BagDetachItems(CBag* bag);
// Empties the item's slot in the bag without a message.
void  BagDropItem(CBag* bag, CItem* item);
void  BagCompact(CBag* bag);
void  BagResize(CBag* bag, uint32_t count);
void  InventoryDestroy(CInventory* inventory);
void  InventoryAddBag(CInventory* inventory, CBag* bag);
void  InventoryRemoveBag(CInventory* inventory, CBag* bag);
void  InventoryPlaceItem(CInventory* inventory, CItem* item, CBag* bag, uint32_t slot);
void  InventoryTakeItem(CInventory* inventory, CItem* item, CBag* bag, uint32_t slot);
void  InventoryRemoveItem(CInventory* inventory, CItem* item);
// Appends the ids of the items in the bags of one type (bag slots, then
// slots, ascending) until *count reaches max; types 1 to 5 only.
void  InventoryCollectItems(const CInventory* inventory, uint32_t bagType, uint32_t max, uint32_t* ids, uint32_t* count);

// Equipment (itcliequip.cpp).  Only the player's inventory keeps sets (an
// item's set bits name one inventory's sets): a foreign one, or one the
// server replaced as the player's, has none.
bool     InventoryHasSets(const CInventory* inventory);
void     InventorySetEquipSet(CInventory* inventory, uint32_t set, CItem* first, CItem* second);
void     InventoryTakeHandsIntoSet(CInventory* inventory);
void     InventoryLeaveEquipSets(CInventory* inventory, CItem* item);
void     InventoryBroadcastHand(CInventory* inventory, uint32_t slot);
uint32_t ItemIsActive(const CInventory* inventory, const CItem* item);
// The hand (0 or 1) of an item's type; 2 for none.
uint32_t ItemGetHand(const CItem* item);

}  // namespace IItemCli

// ---- Server operations (the item protocol's handlers) ----

// General data (server messages 349, 350, 352, 353); `release` first drops
// the record of that id (350, 353).  False when the id is refused.
bool ItemCliSrvSetGeneral(uint32_t itemId, uint32_t fileId, uint32_t type, uint32_t material, uint32_t colour,
                          uint32_t formulaPlusOne, uint32_t formulaValue, uint32_t flags, uint32_t value, bool release,
                          bool* existed);
// Detail (351, 352, 353): at most ITEM_MODIFIERS_MAX modifiers.
void ItemCliSrvSetDetail(uint32_t itemId, uint32_t definitionId, uint32_t quantity, const wchar_t* baseName,
                         uint32_t modifierCount, const uint32_t* modifiers);
// The item leaves its inventory and its record is released (348's old item).
void ItemCliSrvDestroyItem(uint32_t itemId);
void ItemCliSrvNotifyChanged(uint32_t itemId);

void ItemCliSrvInventoryCreate(uint32_t inventoryId, uint32_t foreign);  // 323
void ItemCliSrvInventoryDestroy(uint32_t inventoryId);                   // 321, 324
// 318: a bag of any type for the inventory (a bag with this id is released first).
void ItemCliSrvBagAdd(uint32_t inventoryId, uint32_t bagType, uint32_t bagSlot, uint32_t bagId, uint32_t slotCount,
                      uint32_t bagItemId);
// 325: a carried bag provided by a bag item, installed in bag slot 0 to 4.
void ItemCliSrvBagInstall(uint32_t inventoryId, uint32_t bagSlot, uint32_t bagId, uint32_t slotCount,
                          uint32_t bagItemId);
// 338: the bag item's bag leaves its slot; the item goes to bag bagId at slot.
void ItemCliSrvBagUninstall(uint32_t inventoryId, uint32_t bagItemId, uint32_t bagId, uint32_t slot);
void ItemCliSrvBagRemove(uint32_t inventoryId, uint32_t bagId);                   // 333
void ItemCliSrvBagCompact(uint32_t inventoryId, uint32_t bagId);                  // 322
void ItemCliSrvBagResize(uint32_t inventoryId, uint32_t bagId, uint32_t count);   // 328
void ItemCliSrvBagSwapSlots(uint32_t inventoryId, uint32_t first, uint32_t second);  // 331
void ItemCliSrvItemPlace(uint32_t inventoryId, uint32_t itemId, uint32_t bagId, uint32_t slot);  // 317
void ItemCliSrvItemMove(uint32_t inventoryId, uint32_t itemId, uint32_t bagId, uint32_t slot);   // 330
void ItemCliSrvItemRemove(uint32_t inventoryId, uint32_t itemId);                               // 332
void ItemCliSrvItemSwap(uint32_t inventoryId, uint32_t itemId1, uint32_t itemId2);              // 337
// Gold: the delta wraps (a subtraction passes the negated amount).
void ItemCliSrvGoldAdd(uint32_t inventoryId, uint32_t delta);         // 319, 334
void ItemCliSrvStorageGoldAdd(uint32_t inventoryId, uint32_t delta);  // 320, 335
void ItemCliSrvEquipSetSet(uint32_t inventoryId, uint32_t set, uint32_t firstItemId, uint32_t secondItemId);  // 326
void ItemCliSrvEquipSetCurrent(uint32_t inventoryId, uint32_t set);     // 327
void ItemCliSrvHeldItemSet(uint32_t inventoryId, uint32_t itemId);      // 336
// 347: a copy of the loadout the client asked for.
void ItemCliSrvEquipLoadoutReceived(uint32_t inventoryId, const ItemEquipLoadout& loadout);
