// Bags and inventories: the records, items placed, taken and moved, and the
// server operations that drive them.
#include "vx/item/cli/itclictx.h"

#include "base/rtl/log.h"
#include "vx/uimsg/uimsg.h"

using namespace IItemCli;

namespace {

// Keeps items, bags and inventories linked consistently while the server operations create, fill,
// move and remove them. An item's place is stored twice, in its bag's slot array and in the item's
// own container, slot and inventory flag, and the place and take functions change both sides
// together. The server operations first resolve and check their ids, logging what they refuse, and
// then take an item out of its old place before putting it in the new one. UI messages follow the
// change of the slot links, so a window that reads back sees the new place. Bags outside an
// inventory change silently.
bool IsEquipBag(const CInventory* inventory, const CBag* bag) {
    return bag->type == ITEM_BAG_TYPE_EQUIP && inventory && inventory->bagEquip == bag;
}

// Types whose items the bag windows show.
bool IsShownBagType(uint32_t type) {
    return type == ITEM_BAG_TYPE_CARRIED || type == ITEM_BAG_TYPE_AUXILIARY || type == ITEM_BAG_TYPE_STORAGE ||
           type == ITEM_BAG_TYPE_EXTRA;
}

// Added and removed messages share one layout, so the id is chosen at run time. The bag slot is a
// parameter because an item leaving the equipment bag is reported under ITEM_BAG_SLOTS.
void BroadcastBagItem(uint32_t msgId, const CInventory* inventory, const CItem* item, uint32_t bagSlot, uint32_t slot) {
    UiMsgBagItem msg = { inventory->inventoryId, item->itemId, bagSlot, slot };
    UiMsgBroadcastAs(msgId, &msg);
}

// The messages of a carried bag entering (BAG_ADDED, then its items) or
// leaving (its items, then BAG_REMOVED) an inventory.
void BroadcastCarriedBagAdded(const CInventory* inventory, const CBag* bag) {
    // A bag that no item provides is announced with bag item id 0.
    UiMsgBagAdded added = { inventory->inventoryId, bag->bagSlot, bag->bagItem ? bag->bagItem->itemId : 0 };
    UiMsgBroadcast<UI_MSG_BAG_ADDED>(&added);
    for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot) {
        if (const CItem* item = bag->slots[slot])
            BroadcastBagItem(UI_MSG_BAG_ITEM_ADDED, inventory, item, bag->bagSlot, slot);
    }
}

// The callers have already cut the bag's link to the inventory, which is why the inventory is
// passed in; the bag's slot number and items must still be in place.
void BroadcastCarriedBagRemoved(const CInventory* inventory, const CBag* bag) {
    for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot) {
        if (const CItem* item = bag->slots[slot])
            BroadcastBagItem(UI_MSG_BAG_ITEM_REMOVED, inventory, item, bag->bagSlot, slot);
    }
    UiMsgBagSlot removed = { inventory->inventoryId, bag->bagSlot };
    UiMsgBroadcast<UI_MSG_BAG_REMOVED>(&removed);
}

// The items of a bag leaving its inventory keep their place in the bag.
void BagItemsLeaveInventory(CInventory* inventory, CBag* bag) {
    for (CItem* item : bag->slots) {
        if (!item)
            continue;
        // Container and slot stay as they are; InventoryAddBag sets the flag again if the bag
        // joins an inventory later.
        item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
        if (item->equipSetMask)
            InventoryLeaveEquipSets(inventory, item);
    }
}

// The bag slot a bag of this type takes: the server's for carried and
// storage bags when it lies in their range, a fixed one for the others,
// ITEM_BAG_SLOTS (outside the inventory) for the rest.
uint32_t BagSlotForType(uint32_t type, uint32_t bagSlot) {
    // A carried bag with slot 3 keeps it, with slot 5 it is logged and gets 21; an auxiliary bag
    // gets 6 whatever the server says. Breaking out of the switch is the refusal path.
    switch (type) {
    case ITEM_BAG_TYPE_CARRIED:
        if (bagSlot <= ITEM_BAG_SLOT_BASIC_LAST)
            return bagSlot;
        break;
    case ITEM_BAG_TYPE_STORAGE:
        if (bagSlot >= ITEM_BAG_SLOT_STORAGE_FIRST && bagSlot <= ITEM_BAG_SLOT_STORAGE_LAST)
            return bagSlot;
        break;
    case ITEM_BAG_TYPE_AUXILIARY:
        return ITEM_BAG_SLOT_AUXILIARY;
    case ITEM_BAG_TYPE_EXTRA:
        return ITEM_BAG_SLOT_EXTRA;
    // Equipment bags come this way too: InventoryAddBag keeps them in bagEquip and not by slot
    // number.
    default:
        return ITEM_BAG_SLOTS;
    }
    LogMsg(LOG_WARNING, "BagAdd: bag slot %u refused for bag type %u", bagSlot, type);
    return ITEM_BAG_SLOTS;
}

// ---- Lookups of the server's ids, each refusal with a log line ----

CInventory* InventoryOf(uint32_t inventoryId, const char* operation) {
    CInventory* inventory = InventoryFind(inventoryId);
    if (!inventory)
        LogMsg(LOG_WARNING, "%s (inventory %u): Inventory not found", operation, inventoryId);
    return inventory;
}

CBag* BagOf(uint32_t bagId, const char* operation) {
    CBag* bag = BagFind(bagId);
    if (!bag)
        LogMsg(LOG_WARNING, "%s (bag %u): Bag not found", operation, bagId);
    return bag;
}

// A bag held by this inventory.
CBag* InventoryBagOf(CInventory* inventory, uint32_t bagId, const char* operation) {
    CBag* bag = BagOf(bagId, operation);
    // A bag not found has been logged by BagOf already, so a failed lookup writes one line and not
    // two.
    if (bag && bag->inventory != inventory) {
        LogMsg(LOG_WARNING, "%s (bag %u): Bag not in inventory %u", operation, bagId, inventory->inventoryId);
        return nullptr;
    }
    return bag;
}

CItem* ItemOf(uint32_t itemId, const char* operation) {
    CItem* item = ItemFind(itemId);
    if (!item)
        LogMsg(LOG_WARNING, "%s (item %u): Item not found", operation, itemId);
    return item;
}

// An item that lies in a bag of this inventory.
CItem* InventoryItemOf(CInventory* inventory, uint32_t itemId, const char* operation) {
    CItem* item = ItemOf(itemId, operation);
    // Flag and container are both needed. The item of an installed bag carries the flag but lies
    // in no container, and an item in a bag taken out of its inventory has a container but no
    // flag.
    if (item && !(item->IsInInventory() && item->container && item->container->inventory == inventory)) {
        LogMsg(LOG_WARNING, "%s (item %u): Item not in inventory %u", operation, itemId, inventory->inventoryId);
        return nullptr;
    }
    return item;
}

// An item stores its slot in 8 bits, and 255 slots put the highest index at 254. Checking here
// also keeps a server value away from the assertions in BagSetUp and BagResize.
bool SlotCountAccepted(uint32_t count, const char* operation) {
    if (count <= ITEM_BAG_SLOT_COUNT_MAX)
        return true;
    LogMsg(LOG_WARNING, "%s: %u slots refused", operation, count);
    return false;
}

// A bag id the server describes anew: the old record leaves its inventory
// (with the messages of a removal) and goes.
void BagReleaseId(uint32_t bagId) {
    if (CBag* old = BagFind(bagId)) {
        // The removal comes first because BagRelease sends no messages.
        if (old->inventory)
            InventoryRemoveBag(old->inventory, old);
        BagRelease(old);
    }
}

// The item leaves the place it lies in, if any.
void ItemTakeFromContainer(CItem* item) {
    // Does not itself call InventoryLeaveEquipSets, unlike InventoryRemoveItem, as the item is
    // about to be placed again. ItemCliSrvItemMove makes that call when the new place is a storage
    // bag.
    CBag* bag = item->container;
    if (!bag)
        return;
    if (item->IsInInventory() && bag->inventory)
        InventoryTakeItem(bag->inventory, item, bag, item->slot);
    else
        BagDropItem(bag, item);
}

}  // namespace

// An item whose bag is installed lies in no container itself, so its inventory is found through
// the bag it provides.
CInventory* ItemClient::CItem::GetInventory() const {
    if (container)
        return container->inventory;
    return providedBag ? providedBag->inventory : nullptr;
}

CInventory* IItemCli::InventoryFind(uint32_t inventoryId) {
    return Ctx()->inventories.FindKeyVal(inventoryId, &CInventory::inventoryId);
}

// A linear search, since the server's bag id is not the table index. Released bags leave null
// entries, which are skipped.
CBag* IItemCli::BagFind(uint32_t bagId) {
    for (CBag* bag : Ctx()->bagArray) {
        if (bag && bag->bagId == bagId)
            return bag;
    }
    return nullptr;
}

// ---- Bags ------------------------------------------------------------------

CBag* IItemCli::BagCreate() {
    ItemCliContext* context = Ctx();
    CBag* bag = RecordNew<CBag>(&context->bagPool, "ItemClient::CBag");
    // Indices of released bags are reused, last freed first, so the other bags never have to shift
    // and their tableIndex stays right. After index 2 is released, the next bag takes 2.
    if (context->bagFree.Count()) {
        bag->tableIndex = context->bagFree.Last();
        context->bagFree.RemoveAt(context->bagFree.Count() - 1);
        context->bagArray[bag->tableIndex] = bag;
    } else {
        bag->tableIndex = context->bagArray.Add(bag);
    }
    return bag;
}

// Fills in a bag without linking it to an inventory; the caller does that afterwards, directly or
// through InventoryAddBag. The link to the bag item is made on both sides.
void IItemCli::BagSetUp(CBag* bag, uint32_t type, uint32_t bagSlot, uint32_t bagId, uint32_t slotCount, CItem* bagItem) {
    ASSERT(slotCount <= ITEM_BAG_SLOT_COUNT_MAX);
    bag->type = type;
    bag->bagSlot = bagSlot;
    bag->bagId = bagId;
    bag->itemCount = 0;
    bag->slots.SetCount(slotCount);
    // A non-null slot is taken for an item everywhere, so the array must start out null.
    for (CItem*& slot : bag->slots)
        slot = nullptr;
    bag->bagItem = bagItem;
    if (bagItem) {
        // An item provides one bag: the one it provided before is left without.
        if (bagItem->providedBag && bagItem->providedBag != bag)
            bagItem->providedBag->bagItem = nullptr;
        bagItem->providedBag = bag;
    }
}

// Deletes the record without any UI message; a caller that wants the removal announced runs
// InventoryRemoveBag first. The items survive, lying nowhere, and the bag item stays as an
// ordinary item.
void IItemCli::BagRelease(CBag* bag) {
    ItemCliContext* context = Ctx();
    ASSERT(bag->tableIndex < context->bagArray.Count() && context->bagArray[bag->tableIndex] == bag);
    BagDetachItems(bag);
    if (CInventory* inventory = bag->inventory) {
        // Searches the slots for the pointer and does not rely on bagSlot, so no entry can keep
        // naming the deleted bag.
        for (CBag*& held : inventory->bags) {
            if (held == bag)
                held = nullptr;
        }
        if (inventory->bagEquip == bag)
            inventory->bagEquip = nullptr;
    }
    // The item may have come to provide another bag since; that newer link is left alone.
    if (bag->bagItem && bag->bagItem->providedBag == bag)
        bag->bagItem->providedBag = nullptr;
    // The index goes to the free list before the record is deleted, as it is read from the record.
    context->bagArray[bag->tableIndex] = nullptr;
    context->bagFree.Add(bag->tableIndex);
    RecordDelete(&context->bagPool, bag);
}

// Cuts the links on both sides but keeps the item records, which belong to the item table. Slot 0
// means something only together with a container.
void IItemCli::BagDetachItems(CBag* bag) {
    for (CItem*& item : bag->slots) {
        if (!item)
            continue;
        item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
        item->container = nullptr;
        item->slot = 0;
        item = nullptr;
    }
    bag->itemCount = 0;
}

// The silent way out, for a bag that is in no inventory. It searches the slots and does not trust
// item->slot, and lowers the count just for a slot that did hold the item.
void IItemCli::BagDropItem(CBag* bag, CItem* item) {
    for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot) {
        if (bag->slots[slot] == item) {
            bag->slots[slot] = nullptr;
            --bag->itemCount;
        }
    }
    item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    item->container = nullptr;
    item->slot = 0;
}

// Moves the items to the front in their present order: A, empty, B, empty becomes A, B, empty,
// empty, and B's slot goes from 2 to 1. The write position never passes the read position, so no
// unread item is overwritten.
void IItemCli::BagCompact(CBag* bag) {
    uint32_t to = 0;
    for (uint32_t from = 0; from < bag->slots.Count(); ++from) {
        CItem* item = bag->slots[from];
        if (!item)
            continue;
        // The old slot is cleared before the new one is written: while nothing has been skipped
        // both are the same slot, and the other order would erase the item.
        bag->slots[from] = nullptr;
        bag->slots[to] = item;
        item->slot = (uint8_t)to;
        ++to;
    }
}

void IItemCli::BagResize(CBag* bag, uint32_t count) {
    ASSERT(count <= ITEM_BAG_SLOT_COUNT_MAX);
    // The items past the new end leave the bag first: no slot beyond the
    // array may still name a container.
    for (uint32_t slot = count; slot < bag->slots.Count(); ++slot) {
        if (CItem* item = bag->slots[slot]) {
            // In an inventory the item leaves with messages and gives up its equipment sets; in a
            // loose bag it is just dropped.
            if (item->IsInInventory() && bag->inventory)
                InventoryRemoveItem(bag->inventory, item);
            else
                BagDropItem(bag, item);
        }
    }
    uint32_t old = bag->slots.Count();
    bag->slots.SetCount(count);
    // Runs only when the bag grows: from 5 to 8 slots it nulls 5, 6 and 7.
    for (uint32_t slot = old; slot < count; ++slot)
        bag->slots[slot] = nullptr;
}

// ---- Inventories -------------------------------------------------------------

void IItemCli::InventoryDestroy(CInventory* inventory) {
    ItemCliContext* context = Ctx();
    // Cleared first, so nothing called below can reach the dying inventory as the player's.
    if (context->playerInventory == inventory)
        context->playerInventory = nullptr;
    // The equipment bag goes with the others: none may name the inventory.
    for (CBag* bag : inventory->bags) {
        // BagRelease nulls this entry of the array during the loop; the loop works on a copy of
        // the pointer, so that does no harm.
        if (bag)
            BagRelease(bag);
    }
    if (inventory->bagEquip)
        BagRelease(inventory->bagEquip);
    // The items outlive the inventory, so their masks must not go on claiming a place in its sets.
    for (auto& pair : inventory->equipSets) {
        for (CItem*& item : pair) {
            if (item)
                item->equipSetMask = 0;
            item = nullptr;
        }
    }
    // The inventory must be out of the hash table before it is deleted, or InventoryFind would
    // walk over freed memory. The loadout may be null, which delete accepts.
    inventory->hashLink.Unlink();
    delete inventory->equipLoadout;
    delete inventory;
}

// Links a bag that BagSetUp has filled in. When the place is taken or the type has none, the bag
// stays in the bag table with no inventory, and nothing is broadcast.
void IItemCli::InventoryAddBag(CInventory* inventory, CBag* bag) {
    if (bag->type == ITEM_BAG_TYPE_EQUIP) {
        if (inventory->bagEquip) {
            LogMsg(LOG_WARNING, "BagAdd (bag %u): inventory %u has an equipment bag", bag->bagId, inventory->inventoryId);
            return;
        }
        // The equipment bag has no entry in the bags array; the out-of-range slot number keeps
        // InventoryRemoveBag from indexing with it.
        bag->bagSlot = ITEM_BAG_SLOTS;
        inventory->bagEquip = bag;
    } else {
        if (bag->bagSlot >= ITEM_BAG_SLOTS)
            return;  // a type the inventory does not hold
        if (inventory->bags[bag->bagSlot]) {
            LogMsg(LOG_WARNING, "BagAdd (bag %u): bag slot %u of inventory %u is taken", bag->bagId, bag->bagSlot,
                   inventory->inventoryId);
            // The slot belongs to another bag, so this one must not go on claiming it.
            bag->bagSlot = ITEM_BAG_SLOTS;
            return;
        }
        inventory->bags[bag->bagSlot] = bag;
    }
    if (bag->type == ITEM_BAG_TYPE_STORAGE)
        ++inventory->storageBagCount;
    // Items that stayed in the bag while it was outside an inventory become part of this one.
    for (CItem* item : bag->slots) {
        if (item)
            item->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
    }
    bag->inventory = inventory;
    if (bag->type == ITEM_BAG_TYPE_CARRIED)
        BroadcastCarriedBagAdded(inventory, bag);
}

// Unlinks the bag but keeps its record, its items and its link to the bag item. Callers that want
// those gone do it themselves, as BagReleaseId and ItemCliSrvBagRemove do.
void IItemCli::InventoryRemoveBag(CInventory* inventory, CBag* bag) {
    if (bag->inventory != inventory)
        return;
    BagItemsLeaveInventory(inventory, bag);
    if (inventory->bagEquip == bag)
        inventory->bagEquip = nullptr;
    // The range test guards the index for the equipment bag, whose slot number is 21; the
    // comparison keeps a different bag in that slot from being thrown out.
    if (bag->bagSlot < ITEM_BAG_SLOTS && inventory->bags[bag->bagSlot] == bag)
        inventory->bags[bag->bagSlot] = nullptr;
    if (bag->type == ITEM_BAG_TYPE_STORAGE && inventory->storageBagCount)
        --inventory->storageBagCount;
    bag->inventory = nullptr;
    if (bag->type == ITEM_BAG_TYPE_CARRIED)
        BroadcastCarriedBagRemoved(inventory, bag);
}

// The slot must be empty and the item must lie nowhere, so callers run a take first, even for a
// move inside one bag.
void IItemCli::InventoryPlaceItem(CInventory* inventory, CItem* item, CBag* bag, uint32_t slot) {
    ASSERT(slot < bag->slots.Count() && !bag->slots[slot] && !item->container);
    bag->slots[slot] = item;
    ++bag->itemCount;
    item->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
    item->container = bag;
    item->slot = (uint8_t)slot;
    if (IsEquipBag(inventory, bag)) {
        // Built after the links are set, because ItemIsActive is given the item in its new place.
        UiMsgEquippedItem msg = { inventory->inventoryId, item->itemId, slot, ItemIsActive(inventory, item) };
        UiMsgBroadcast<UI_MSG_EQUIPPED_ITEM_ADDED>(&msg);
        // Slots 0 and 1 are the hands, and 1 - slot is the other one: 0 gives 1, 1 gives 0. A
        // change in one hand is announced for the other too, then the hands go into the set.
        if (slot <= 1) {
            InventoryBroadcastHand(inventory, 1 - slot);
            InventoryTakeHandsIntoSet(inventory);
        }
    } else if (IsShownBagType(bag->type)) {
        BroadcastBagItem(UI_MSG_BAG_ITEM_ADDED, inventory, item, bag->bagSlot, slot);
    }
}

// The slot comes as a parameter and is what the messages report, since item->slot is reset to 0
// before they go out.
void IItemCli::InventoryTakeItem(CInventory* inventory, CItem* item, CBag* bag, uint32_t slot) {
    ASSERT(bag->GetItem(slot) == item);
    bag->slots[slot] = nullptr;
    --bag->itemCount;
    item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    item->container = nullptr;
    item->slot = 0;
    if (IsEquipBag(inventory, bag)) {
        UiMsgEquippedItemRemoved msg = { inventory->inventoryId, item->itemId, slot };
        UiMsgBroadcast<UI_MSG_EQUIPPED_ITEM_REMOVED>(&msg);
        if (slot <= 1)
            InventoryBroadcastHand(inventory, 1 - slot);
        // An item leaving the equipment bag sends this message as well as the equipped one, with
        // 21 for no bag slot. Placing it there sends no matching added message.
        BroadcastBagItem(UI_MSG_BAG_ITEM_REMOVED, inventory, item, ITEM_BAG_SLOTS, slot);
        if (slot <= 1)
            InventoryTakeHandsIntoSet(inventory);
    } else if (IsShownBagType(bag->type)) {
        BroadcastBagItem(UI_MSG_BAG_ITEM_REMOVED, inventory, item, bag->bagSlot, slot);
    }
}

// The item must lie in a bag. Its set mask is read after the take, because taking a hand item runs
// InventoryTakeHandsIntoSet.
void IItemCli::InventoryRemoveItem(CInventory* inventory, CItem* item) {
    InventoryTakeItem(inventory, item, item->container, item->slot);
    if (item->equipSetMask)
        InventoryLeaveEquipSets(inventory, item);
}

// Appends to ids and does not reset count, so the caller sets it to 0 first and can gather several
// bag types in a row. The limit covers the running total: with max 10 and count 8, at most two
// more ids are written.
void IItemCli::InventoryCollectItems(const CInventory* inventory, uint32_t bagType, uint32_t max, uint32_t* ids,
                                     uint32_t* count) {
    auto collect = [&](const CBag* bag) {
        if (!bag)
            return;
        for (const CItem* item : bag->slots) {
            if (item && *count < max)
                ids[(*count)++] = item->itemId;
        }
    };
    switch (bagType) {
    case ITEM_BAG_TYPE_CARRIED:
        for (uint32_t bagSlot = ITEM_BAG_SLOT_BASIC_FIRST; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; ++bagSlot)
            collect(inventory->bags[bagSlot]);
        break;
    case ITEM_BAG_TYPE_EQUIP:
        collect(inventory->bagEquip);
        break;
    case ITEM_BAG_TYPE_AUXILIARY:
        collect(inventory->bags[ITEM_BAG_SLOT_AUXILIARY]);
        break;
    case ITEM_BAG_TYPE_STORAGE:
        for (uint32_t bagSlot = ITEM_BAG_SLOT_STORAGE_FIRST; bagSlot <= ITEM_BAG_SLOT_STORAGE_LAST; ++bagSlot)
            collect(inventory->bags[bagSlot]);
        break;
    case ITEM_BAG_TYPE_EXTRA:
        collect(inventory->bags[ITEM_BAG_SLOT_EXTRA]);
        break;
    default:
        // The bag type is chosen by the calling code, so an unknown one is a programming error and
        // not bad input.
        ASSERT_TEXT(false, "No valid case for switch variable 'bagType'");
        break;
    }
}

// ---- Server operations -----------------------------------------------------

void ItemCliSrvInventoryCreate(uint32_t inventoryId, uint32_t foreign) {
    // Id 0 stands for no inventory, so it cannot name one; the highest id accepted is 65535.
    if (!inventoryId || inventoryId > 0xFFFF) {
        LogMsg(LOG_WARNING, "InventoryCreate: inventory id %u refused", inventoryId);
        return;
    }
    if (InventoryFind(inventoryId)) {
        LogMsg(LOG_WARNING, "InventoryCreate (inventory %u): Inventory already exists", inventoryId);
        return;
    }
    ItemCliContext* context = Ctx();
    CInventory* inventory = new CInventory();
    inventory->inventoryId = inventoryId;
    inventory->foreign = foreign ? 1 : 0;
    // The hash is made from the same id as the inventoryId field set above; InventoryFind looks
    // inventories up by that id.
    context->inventories.Add(inventory, THashTable<CInventory>::HashKey(inventoryId));
    // A foreign inventory is just added to the table. Any other becomes the player's, while the
    // one it replaces stays in the table until it is destroyed.
    if (!foreign) {
        // The inventory replaced as the player's gives up its sets.
        if (CInventory* previous = context->playerInventory) {
            for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
                if (previous->equipSets[set][0] || previous->equipSets[set][1])
                    InventorySetEquipSet(previous, set, nullptr, nullptr);
            }
        }
        context->playerInventory = inventory;
    }
}

void ItemCliSrvInventoryDestroy(uint32_t inventoryId) {
    if (CInventory* inventory = InventoryOf(inventoryId, "InventoryDestroy"))
        InventoryDestroy(inventory);
}

void ItemCliSrvBagAdd(uint32_t inventoryId, uint32_t bagType, uint32_t bagSlot, uint32_t bagId, uint32_t slotCount,
                      uint32_t bagItemId) {
    CInventory* inventory = InventoryOf(inventoryId, "BagAdd");
    if (!inventory || !SlotCountAccepted(slotCount, "BagAdd"))
        return;
    // The old record goes before the new one exists, so BagFind cannot meet two bags with one id.
    BagReleaseId(bagId);
    // An unknown bag item is no reason to refuse: the bag is then set up without one.
    CItem* bagItem = ItemFind(bagItemId);
    CBag* bag = BagCreate();
    BagSetUp(bag, bagType, BagSlotForType(bagType, bagSlot), bagId, slotCount, bagItem);
    // The bag item counts as in the inventory although it may lie in no container; GetInventory
    // finds it through the bag.
    if (bagItem)
        bagItem->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
    InventoryAddBag(inventory, bag);
}

void ItemCliSrvBagInstall(uint32_t inventoryId, uint32_t bagSlot, uint32_t bagId, uint32_t slotCount,
                          uint32_t bagItemId) {
    CInventory* inventory = InventoryOf(inventoryId, "BagInstall");
    if (!inventory || !SlotCountAccepted(slotCount, "BagInstall"))
        return;
    if (bagSlot > ITEM_BAG_SLOT_BASIC_LAST) {
        LogMsg(LOG_WARNING, "BagInstall (bag %u): bag slot %u refused", bagId, bagSlot);
        return;
    }
    // The item stops lying in a bag before it provides one, so it is not listed in two places.
    // Both branches free its old slot; the first also tells the windows and clears its sets.
    CItem* bagItem = ItemFind(bagItemId);
    if (bagItem) {
        if (bagItem->container && bagItem->IsInInventory() && bagItem->container->inventory) {
            CInventory* itemInventory = bagItem->container->inventory;
            InventoryRemoveItem(itemInventory, bagItem);
        } else if (bagItem->container) {
            BagDropItem(bagItem->container, bagItem);
        }
    }
    // If the old record with this id held the wanted slot, this empties it, so the test below
    // meets a different bag or none.
    BagReleaseId(bagId);
    if (CBag* held = inventory->bags[bagSlot]) {
        // The slot's bag leaves first: two bags never share a slot.
        LogMsg(LOG_WARNING, "BagInstall (bag %u): bag %u leaves bag slot %u", bagId, held->bagId, bagSlot);
        InventoryRemoveBag(inventory, held);
    }
    CBag* bag = BagCreate();
    BagSetUp(bag, ITEM_BAG_TYPE_CARRIED, bagSlot, bagId, slotCount, bagItem);
    if (bagItem)
        bagItem->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
    // Linked directly and not through InventoryAddBag: the slot range is checked and the slot has
    // just been freed. The new bag is empty, so the broadcast comes down to the bag's own message.
    bag->inventory = inventory;
    inventory->bags[bagSlot] = bag;
    BroadcastCarriedBagAdded(inventory, bag);
}

// Turns an installed bag back into an item lying in another bag. The checks come before the first
// change, so a refusal leaves both bags as they were.
void ItemCliSrvBagUninstall(uint32_t inventoryId, uint32_t bagItemId, uint32_t bagId, uint32_t slot) {
    CInventory* inventory = InventoryOf(inventoryId, "BagUninstall");
    CItem* bagItem = inventory ? ItemOf(bagItemId, "BagUninstall") : nullptr;
    if (!bagItem)
        return;
    CBag* bag = bagItem->providedBag;
    // The range test stands before the array access, so the slot number is known to be a valid
    // index there.
    if (!bag || bag->inventory != inventory || bag->bagSlot > ITEM_BAG_SLOT_BASIC_LAST ||
        inventory->bags[bag->bagSlot] != bag) {
        LogMsg(LOG_WARNING, "BagUninstall (item %u): no carried bag of inventory %u", bagItemId, inventoryId);
        return;
    }
    CBag* target = InventoryBagOf(inventory, bagId, "BagUninstall");
    // The bag item cannot go into the bag it provides. A slot that already holds the item itself
    // is fine, as the item is taken out before it is placed.
    if (!target || target == bag || slot >= target->slots.Count() ||
        (target->slots[slot] && target->slots[slot] != bagItem)) {
        LogMsg(LOG_WARNING, "BagUninstall (item %u): slot %u of bag %u refused", bagItemId, slot, bagId);
        return;
    }
    // The contents keep their slots in the bag, which stays in the bag table outside the
    // inventory.
    BagItemsLeaveInventory(inventory, bag);
    inventory->bags[bag->bagSlot] = nullptr;
    bag->inventory = nullptr;
    BroadcastCarriedBagRemoved(inventory, bag);
    // Both sides of the link are cut before the placement, so the item is an ordinary one by the
    // time the windows hear of it.
    bag->bagItem = nullptr;
    bagItem->providedBag = nullptr;
    ItemTakeFromContainer(bagItem);
    InventoryPlaceItem(inventory, bagItem, target, slot);
}

void ItemCliSrvBagRemove(uint32_t inventoryId, uint32_t bagId) {
    CInventory* inventory = InventoryOf(inventoryId, "BagRemove");
    CBag* bag = inventory ? InventoryBagOf(inventory, bagId, "BagRemove") : nullptr;
    if (!bag)
        return;
    // The record stays in the bag table without an inventory until its id is described again or
    // the reset releases it.
    InventoryRemoveBag(inventory, bag);
    if (CItem* bagItem = bag->bagItem) {
        bagItem->providedBag = nullptr;
        bag->bagItem = nullptr;
    }
}

void ItemCliSrvBagCompact(uint32_t inventoryId, uint32_t bagId) {
    CInventory* inventory = InventoryOf(inventoryId, "BagCompact");
    CBag* bag = inventory ? InventoryBagOf(inventory, bagId, "BagCompact") : nullptr;
    if (!bag)
        return;
    BagCompact(bag);
    // One message stands for all the moved items; other bag types are compacted without one.
    if (bag->type == ITEM_BAG_TYPE_CARRIED) {
        UiMsgBagSlot msg = { inventory->inventoryId, bag->bagSlot };
        UiMsgBroadcast<UI_MSG_BAG_COMPACTED>(&msg);
    }
}

void ItemCliSrvBagResize(uint32_t inventoryId, uint32_t bagId, uint32_t count) {
    CInventory* inventory = InventoryOf(inventoryId, "BagResize");
    CBag* bag = inventory ? InventoryBagOf(inventory, bagId, "BagResize") : nullptr;
    if (!bag || !SlotCountAccepted(count, "BagResize"))
        return;
    // Items cut off by a smaller size send their own removal messages first, so the windows get
    // the new size last.
    BagResize(bag, count);
    UiMsgBagResized msg = { inventory->inventoryId, bag->bagSlot, count };
    UiMsgBroadcast<UI_MSG_BAG_RESIZED>(&msg);
}

void ItemCliSrvBagSwapSlots(uint32_t inventoryId, uint32_t first, uint32_t second) {
    if (first == second)
        return;
    CInventory* inventory = InventoryOf(inventoryId, "BagSwapSlots");
    if (!inventory)
        return;
    // The first slot must hold a bag, the second may be empty. With a bag in 1 and nothing in 3,
    // the swap moves the bag to 3 and leaves 1 null.
    if (first > ITEM_BAG_SLOT_BASIC_LAST || second > ITEM_BAG_SLOT_BASIC_LAST || !inventory->bags[first]) {
        LogMsg(LOG_WARNING, "BagSwapSlots (inventory %u): bag slots %u and %u refused", inventoryId, first, second);
        return;
    }
    CBag* a = inventory->bags[first];
    CBag* b = inventory->bags[second];
    inventory->bags[first] = b;
    inventory->bags[second] = a;
    // The number in the bag has to follow its index in the array, because InventoryRemoveBag
    // clears the entry by it. The items are untouched, as their slots count within the bag.
    a->bagSlot = second;
    if (b)
        b->bagSlot = first;
    UiMsgBagSwap msg = { inventory->inventoryId, first, second };
    UiMsgBroadcast<UI_MSG_BAG_SLOTS_SWAPPED>(&msg);
}

void ItemCliSrvItemPlace(uint32_t inventoryId, uint32_t itemId, uint32_t bagId, uint32_t slot) {
    CInventory* inventory = InventoryOf(inventoryId, "ItemPlace");
    // Each lookup runs only if the one before succeeded, so a refused message writes a single log
    // line.
    CItem* item = inventory ? ItemOf(itemId, "ItemPlace") : nullptr;
    CBag* bag = item ? InventoryBagOf(inventory, bagId, "ItemPlace") : nullptr;
    if (!bag)
        return;
    // The item's own slot passes the test: the take below empties it before the placement asserts
    // that it is free.
    if (slot >= bag->slots.Count() || (bag->slots[slot] && bag->slots[slot] != item)) {
        LogMsg(LOG_WARNING, "ItemPlace (item %u): slot %u of bag %u refused", itemId, slot, bagId);
        return;
    }
    // An item lies in one place: wherever it was, it leaves.
    ItemTakeFromContainer(item);
    InventoryPlaceItem(inventory, item, bag, slot);
    if (item->data.flags & ITEM_FLAG_COMPOSITE)
        LinksGet<ItemCliLinks>().compositeManifestRequest(itemId, item->data.fileId);
}

// Works like ItemCliSrvItemPlace, except that it asks for no composite manifest and that an item
// moved into storage gives up its equipment sets.
void ItemCliSrvItemMove(uint32_t inventoryId, uint32_t itemId, uint32_t bagId, uint32_t slot) {
    CInventory* inventory = InventoryOf(inventoryId, "ItemMove");
    CItem* item = inventory ? ItemOf(itemId, "ItemMove") : nullptr;
    CBag* bag = item ? InventoryBagOf(inventory, bagId, "ItemMove") : nullptr;
    if (!bag)
        return;
    if (slot >= bag->slots.Count() || (bag->slots[slot] && bag->slots[slot] != item)) {
        LogMsg(LOG_WARNING, "ItemMove (item %u): slot %u of bag %u refused", itemId, slot, bagId);
        return;
    }
    ItemTakeFromContainer(item);
    InventoryPlaceItem(inventory, item, bag, slot);
    // The type tested is that of the new bag; a move between other bags makes no such call.
    if (bag->type == ITEM_BAG_TYPE_STORAGE && item->equipSetMask)
        InventoryLeaveEquipSets(inventory, item);
}

void ItemCliSrvItemRemove(uint32_t inventoryId, uint32_t itemId) {
    // An item that is already gone is ignored without a log line, unlike the refusals below.
    if (!ItemFind(itemId))
        return;
    CInventory* inventory = InventoryOf(inventoryId, "ItemRemove");
    if (CItem* item = inventory ? InventoryItemOf(inventory, itemId, "ItemRemove") : nullptr)
        InventoryRemoveItem(inventory, item);
}

void ItemCliSrvItemSwap(uint32_t inventoryId, uint32_t itemId1, uint32_t itemId2) {
    CInventory* inventory = InventoryOf(inventoryId, "ItemSwap");
    CItem* item1 = inventory ? InventoryItemOf(inventory, itemId1, "ItemSwap") : nullptr;
    CItem* item2 = item1 ? InventoryItemOf(inventory, itemId2, "ItemSwap") : nullptr;
    if (!item2 || item1 == item2)
        return;
    // Bags and slots are noted now, because taking an item resets its container and slot.
    CBag* bag1 = item1->container;
    CBag* bag2 = item2->container;
    uint32_t slot1 = item1->slot, slot2 = item2->slot;
    // Crosswise on purpose: the second item goes into the first one's bag, so that bag's type
    // decides about the second item's sets.
    if (bag1->type == ITEM_BAG_TYPE_STORAGE && item2->equipSetMask)
        InventoryLeaveEquipSets(inventory, item2);
    if (bag2->type == ITEM_BAG_TYPE_STORAGE && item1->equipSetMask)
        InventoryLeaveEquipSets(inventory, item1);
    // Both items come out before either goes in, since a placement needs an empty slot. With items
    // in slots 2 and 5 of one bag, both slots are free before the first lands in 5 and the second
    // in 2.
    InventoryTakeItem(inventory, item1, bag1, slot1);
    InventoryTakeItem(inventory, item2, bag2, slot2);
    InventoryPlaceItem(inventory, item1, bag2, slot2);
    InventoryPlaceItem(inventory, item2, bag1, slot1);
}

void ItemCliSrvGoldAdd(uint32_t inventoryId, uint32_t delta) {
    if (CInventory* inventory = InventoryOf(inventoryId, "GoldAdd")) {
        // The unsigned sum wraps at 32 bits, which lets a decrease arrive as a large delta: 100
        // plus 0xFFFFFFF6 gives 90. The message carries the new total, not the change.
        inventory->gold += delta;
        UiMsgGold msg = { inventory->inventoryId, inventory->gold };
        UiMsgBroadcast<UI_MSG_GOLD_CHANGED>(&msg);
    }
}

void ItemCliSrvStorageGoldAdd(uint32_t inventoryId, uint32_t delta) {
    if (CInventory* inventory = InventoryOf(inventoryId, "StorageGoldAdd")) {
        // Adds as ItemCliSrvGoldAdd does, but to the stored gold, and reports it under a message
        // id of its own with the same layout.
        inventory->storageGold += delta;
        UiMsgGold msg = { inventory->inventoryId, inventory->storageGold };
        UiMsgBroadcast<UI_MSG_STORAGE_GOLD_CHANGED>(&msg);
    }
}
