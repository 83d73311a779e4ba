// Equipment: the player's four hand sets, the held item, which worn items
// count, and the equipment loadout the server sends on request.
#include "vx/item/cli/itclictx.h"

#include "base/rtl/log.h"
#include "vx/uimsg/uimsg.h"

#include <string.h>

using namespace IItemCli;

namespace {

// Keeps the player's hand sets, each item's equipSetMask and the held item in step, and broadcasts
// the results to the UI. Server operations at the end check the ids and set indexes they are
// given, then pass set changes to InventorySetEquipSet, the one place here that writes the sets
// and the masks. Whether a worn item counts is computed on demand by ItemIsActive from the held
// item and hand slot 0, so heldItem must be stored before hands are broadcast. The loadout is a
// request and a reply: the request makes the record and marks it invalid, the reply fills it and
// marks it valid, and the getter returns it only while valid.
constexpr uint32_t ITEM_MSG_REQUEST_EQUIP_LOADOUT = 131;

CItem* EquippedAt(const CInventory* inventory, uint32_t slot) {
    return inventory->bagEquip ? inventory->bagEquip->GetItem(slot) : nullptr;
}

bool IsTwoHanded(const CItem* item) { return item && (item->data.flags & ITEM_FLAG_TWO_HANDED); }

void BroadcastMask(const CInventory* inventory, const CItem* item) {
    UiMsgItemSetMask msg = { inventory->inventoryId, item->itemId, item->equipSetMask };
    UiMsgBroadcast<UI_MSG_ITEM_EQUIP_SET_MASK_CHANGED>(&msg);
}

CInventory* InventoryOf(uint32_t inventoryId, const char* operation) {
    CInventory* inventory = InventoryFind(inventoryId);
    if (!inventory)
        LogMsg(LOG_WARNING, "%s (inventory %u): Inventory not found", operation, inventoryId);
    return inventory;
}

// An item id of a set: 0 for none, else a live item.
bool SetItemOf(uint32_t itemId, CItem** item) {
    *item = itemId ? ItemFind(itemId) : nullptr;
    if (itemId && !*item) {
        LogMsg(LOG_WARNING, "EquipSetSet (item %u): Item not found", itemId);
        return false;
    }
    return true;
}

CInventory* PlayerInventory() {
    CInventory* inventory = Ctx()->playerInventory;
    ASSERT(inventory);
    return inventory;
}

}  // namespace

// Gate for all set code: for any other inventory the set operations return without a change or a
// log line.
bool IItemCli::InventoryHasSets(const CInventory* inventory) {
    return !inventory->foreign && Ctx()->playerInventory == inventory;
}

// Equip slots 0 and 1 are the hands and come back as they are; every other slot folds to 2, so a
// caller tests for "not a hand item" with a plain > 1.
uint32_t IItemCli::ItemGetHand(const CItem* item) {
    uint32_t slot = ItemTypeGetEquipSlot(item->data.type);
    return slot <= 1 ? slot : 2;
}

// Replaces both positions of one set, one position at a time, skipping those already right. The
// rule it keeps is that an item's bit for the set is on exactly while one of the two positions
// holds it. Swapping A,B to B,A shows the order: position 0 drops A and clears its bit, then takes
// B; position 1 drops B, which keeps its bit because position 0 now holds it, then takes A and
// sets A's bit again.
void IItemCli::InventorySetEquipSet(CInventory* inventory, uint32_t set, CItem* first, CItem* second) {
    if (!InventoryHasSets(inventory))
        return;
    if (NEVER(set >= ITEM_PLAYER_EQUIP_SETS))
        return;
    CItem* wanted[2] = { first, second };
    for (unsigned position = 0; position < 2; ++position) {
        CItem*& stored = inventory->equipSets[set][position];
        if (wanted[position] == stored)
            continue;
        if (CItem* old = stored) {
            // Emptied before the mask is changed and broadcast, so a listener no longer finds the
            // old item in this position.
            stored = nullptr;
            // An item held in both positions keeps the set while one remains.
            if (inventory->equipSets[set][1 - position] != old)
                old->equipSetMask &= ~(1u << set);
            BroadcastMask(inventory, old);
        }
        if (CItem* item = wanted[position]) {
            item->equipSetMask |= 1u << set;
            BroadcastMask(inventory, item);
        }
        // Stored after the mask broadcast: while that message is out, the position still reads
        // null.
        stored = wanted[position];
    }
    // Sent once for the pair, even when neither position changed.
    UiMsgEquipSet msg = { inventory->inventoryId, set };
    UiMsgBroadcast<UI_MSG_EQUIP_SET_CHANGED>(&msg);
}

// Copies what the equipment bag wears in slots 0 and 1 into the current set. An empty slot, or no
// equipment bag at all, gives null and so empties that position.
void IItemCli::InventoryTakeHandsIntoSet(CInventory* inventory) {
    InventorySetEquipSet(inventory, inventory->currentEquipSet, EquippedAt(inventory, 0), EquippedAt(inventory, 1));
}

void IItemCli::InventoryLeaveEquipSets(CInventory* inventory, CItem* item) {
    if (!InventoryHasSets(inventory) || ItemGetHand(item) > 1)
        return;
    // The loop below visits only the bits of real sets, so a stray higher bit would never be
    // cleared.
    ASSERT(!(item->equipSetMask & ~ITEM_EQUIP_SET_MASK));
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        // The mask tells which sets to visit: with mask 5 (bits 0 and 2) only sets 0 and 2 are
        // rewritten. Each call clears only the bit just tested, so reading the live mask while
        // looping skips nothing.
        if (!(item->equipSetMask & (1u << set)))
            continue;
        CItem** pair = inventory->equipSets[set];
        // The position that holds the item empties (its hand's, as the
        // server fills them).
        InventorySetEquipSet(inventory, set, pair[0] == item ? nullptr : pair[0], pair[1] == item ? nullptr : pair[1]);
    }
}

// Looks at item->slot but not at the bag, so the answer means something only for an item from the
// equipment bag, which is what the callers here pass. A held item switches off both hands; a
// two-handed item in slot 0 also switches off slot 1. With a two-handed item in slot 0, something
// in slot 1 and nothing held, slot 0 gives 1 and slot 1 gives 0.
uint32_t IItemCli::ItemIsActive(const CInventory* inventory, const CItem* item) {
    if (!item->IsInInventory())
        return 0;
    switch (item->slot) {
    case 0:
        return !inventory->heldItem;
    case 1:
        return !inventory->heldItem && !IsTwoHanded(EquippedAt(inventory, 0));
    default:
        return 1;
    }
}

void IItemCli::InventoryBroadcastHand(CInventory* inventory, uint32_t slot) {
    if (CItem* item = EquippedAt(inventory, slot)) {
        UiMsgEquippedItem msg = { inventory->inventoryId, item->itemId, slot, ItemIsActive(inventory, item) };
        UiMsgBroadcast<UI_MSG_EQUIPPED_ITEM_ADDED>(&msg);
    }
    // A held bundle is shown in hand 0 in its own right. This message follows the one for the worn
    // item, which went out as inactive because something is held, so the last word on slot 0 is
    // the bundle.
    if (slot == 0 && inventory->heldItem && inventory->heldItem->data.type == ITEM_TYPE_BUNDLE) {
        UiMsgEquippedItem msg = { inventory->inventoryId, inventory->heldItem->itemId, 0, 1 };
        UiMsgBroadcast<UI_MSG_EQUIPPED_ITEM_ADDED>(&msg);
    }
}

// ---- Getters and the request -------------------------------------------------

uint32_t ItemCliGetEquipped(uint32_t inventoryId, uint32_t slot, uint32_t* active) {
    *active = 0;
    ASSERT(slot < ITEM_EQUIP_SLOTS);
    CInventory* inventory = InventoryFind(inventoryId);
    if (NEVER(!inventory))
        return 0;
    // An empty slot returns 0, with *active still 0 from the top.
    CItem* item = EquippedAt(inventory, slot);
    if (!item)
        return 0;
    *active = ItemIsActive(inventory, item);
    return item->itemId;
}

uint32_t ItemCliGetCurrentEquipSet() {
    CInventory* inventory = PlayerInventory();
    return inventory ? inventory->currentEquipSet : 0;
}

void ItemCliGetEquipSet(uint32_t set, uint32_t pair[2]) {
    pair[0] = pair[1] = 0;
    ASSERT(set < ITEM_PLAYER_EQUIP_SETS);
    CInventory* inventory = PlayerInventory();
    if (!inventory || set >= ITEM_PLAYER_EQUIP_SETS)
        return;
    const CItem* first = inventory->equipSets[set][0];
    const CItem* second = inventory->equipSets[set][1];
    pair[0] = first ? first->itemId : 0;
    // The second item is hidden, not removed, while the first is two-handed: the stored pair keeps
    // it, and it shows again once the first position changes to a one-handed item.
    pair[1] = second && !IsTwoHanded(first) ? second->itemId : 0;
}

void ItemCliRequestEquipLoadout(uint32_t inventoryId) {
    CInventory* inventory = InventoryFind(inventoryId);
    if (NEVER(!inventory))
        return;
    // The record is made once and reused. Its existence also tells ItemCliSrvEquipLoadoutReceived
    // that a request was made; without it the reply is refused.
    if (!inventory->equipLoadout)
        inventory->equipLoadout = new ItemEquipLoadout();
    // An earlier loadout stops being readable from here until the new reply arrives.
    inventory->equipLoadoutValid = 0;
    struct {
        uint32_t msgId;
        uint32_t inventoryId;
    } msg = { ITEM_MSG_REQUEST_EQUIP_LOADOUT, inventoryId };
    LinksGet<ItemCliLinks>().gameSend(sizeof(msg), &msg);
}

bool ItemCliHasEquipLoadout(uint32_t inventoryId) {
    CInventory* inventory = InventoryFind(inventoryId);
    return inventory && inventory->equipLoadout && inventory->equipLoadoutValid;
}

bool ItemCliGetEquipLoadout(uint32_t inventoryId, ItemEquipLoadout* loadout) {
    // Zeroed first, so a caller that gets false holds an empty loadout and not leftovers.
    memset(loadout, 0, sizeof(*loadout));
    CInventory* inventory = InventoryFind(inventoryId);
    if (NEVER(!inventory) || !inventory->equipLoadout || !inventory->equipLoadoutValid)
        return false;
    *loadout = *inventory->equipLoadout;
    return true;
}

// ---- Server operations -----------------------------------------------------

void ItemCliSrvEquipSetSet(uint32_t inventoryId, uint32_t set, uint32_t firstItemId, uint32_t secondItemId) {
    CInventory* inventory = InventoryOf(inventoryId, "EquipSetSet");
    if (!inventory)
        return;
    if (set >= ITEM_PLAYER_EQUIP_SETS) {
        LogMsg(LOG_WARNING, "EquipSetSet (inventory %u): set %u refused", inventoryId, set);
        return;
    }
    CItem* first;
    CItem* second;
    // Both ids are resolved before the set is touched, so one unknown id leaves the whole pair as
    // it was.
    if (SetItemOf(firstItemId, &first) && SetItemOf(secondItemId, &second))
        InventorySetEquipSet(inventory, set, first, second);
}

void ItemCliSrvEquipSetCurrent(uint32_t inventoryId, uint32_t set) {
    CInventory* inventory = InventoryOf(inventoryId, "EquipSetCurrent");
    if (!inventory || !InventoryHasSets(inventory))
        return;
    if (set >= ITEM_PLAYER_EQUIP_SETS) {
        LogMsg(LOG_WARNING, "EquipSetCurrent (inventory %u): set %u refused", inventoryId, set);
        return;
    }
    if (set == inventory->currentEquipSet)
        return;
    // Only the index moves here; the items in the equipment bag are not touched.
    inventory->currentEquipSet = set;
    UiMsgEquipSet msg = { inventory->inventoryId, set };
    UiMsgBroadcast<UI_MSG_EQUIP_SET_CURRENT_CHANGED>(&msg);
}

void ItemCliSrvHeldItemSet(uint32_t inventoryId, uint32_t itemId) {
    CInventory* inventory = InventoryOf(inventoryId, "HeldItemSet");
    if (!inventory)
        return;
    CItem* item = itemId ? ItemFind(itemId) : nullptr;
    if (itemId && !item) {
        LogMsg(LOG_WARNING, "HeldItemSet (item %u): Item not found", itemId);
        return;
    }
    // Stored before the broadcasts because ItemIsActive reads it. Both hands are sent again since
    // picking up or dropping a held item changes the state of each.
    inventory->heldItem = item;
    InventoryBroadcastHand(inventory, 0);
    InventoryBroadcastHand(inventory, 1);
}

void ItemCliSrvEquipLoadoutReceived(uint32_t inventoryId, const ItemEquipLoadout& loadout) {
    CInventory* inventory = InventoryFind(inventoryId);
    if (!inventory || !inventory->equipLoadout) {
        LogMsg(LOG_WARNING, "EquipLoadoutReceived (inventory %u): no request", inventoryId);
        return;
    }
    if (loadout.entryCount > ITEM_EQUIP_LOADOUT_ENTRIES) {
        LogMsg(LOG_WARNING, "EquipLoadoutReceived (inventory %u): %u entries refused", inventoryId, loadout.entryCount);
        return;
    }
    // Every count is checked before the record is cleared, so a refused reply leaves the record
    // untouched.
    for (uint32_t i = 0; i < loadout.entryCount; ++i) {
        if (loadout.entries[i].unlockCount > ITEM_UPGRADE_SLOTS) {
            LogMsg(LOG_WARNING, "EquipLoadoutReceived (inventory %u): %u unlocks refused", inventoryId,
                   loadout.entries[i].unlockCount);
            return;
        }
    }
    ItemEquipLoadout* record = inventory->equipLoadout;
    // With the whole record zeroed and only the used unlock ids copied below, unused entries and
    // ids read as 0.
    memset(record, 0, sizeof(*record));
    record->entryCount = loadout.entryCount;
    for (uint32_t i = 0; i < loadout.entryCount; ++i) {
        const ItemEquipLoadoutEntry& from = loadout.entries[i];
        ItemEquipLoadoutEntry& to = record->entries[i];
        to.equipSlot = from.equipSlot;
        to.pvpItemIndex = from.pvpItemIndex;
        to.unlockCount = from.unlockCount;
        for (uint32_t u = 0; u < from.unlockCount; ++u)
            to.unlockId[u] = from.unlockId[u];
        to.colour = from.colour;
    }
    inventory->equipLoadoutValid = 1;
    UiMsgInventory msg = { inventoryId };
    UiMsgBroadcast<UI_MSG_EQUIP_LOADOUT_RECEIVED>(&msg);
}
