// The item client's records under the server's operations with arbitrary
// values.  The input is a sequence of 6-byte records: an operation byte and
// five argument bytes (zeros past the end).  Ids are drawn from small pools
// so records meet again (items 0 to 23 and, for a byte from 0xF0, the id
// limit's edges; inventories 0 to 3, or 65536; bags 0 to 7); slots, bag
// slots, sets and counts are the raw bytes.  Between the operations the
// windows' getters are asked within their contracts.
// After every operation each record names only live records that name it
// back (bag slots and items, bags and inventories, bags and bag items, sets
// and held items); a stale pointer is AddressSanitizer's to report.
#include "base/rtl/prop.h"
#include "vx/item/cli/itclictx.h"

#include <stdint.h>
#include <string.h>

namespace {

using namespace IItemCli;

// CheckAll and Ask sweep ids 0 to 23 with this bound and ItemIdOf draws from it, so they must
// change together or some items go unchecked.
constexpr uint32_t kSmallItems = 24;

// Folds a byte into an item id: 0x2A is 42, and 42 % 24 gives item 18. The top sixteen bytes probe
// the edges instead: 0xF0 the last id below the limit, 0xF1 the limit itself, 0xF2 and up the
// largest 32-bit value.
uint32_t ItemIdOf(uint8_t b) {
    if (b < 0xF0)
        return b % kSmallItems;
    if (b == 0xF0)
        return ITEM_ID_LIMIT - 1;
    return b == 0xF1 ? ITEM_ID_LIMIT : 0xFFFFFFFF;
}
// 0xFF would otherwise fold to 3; 0xFE still gives 2.
uint32_t InventoryIdOf(uint8_t b) { return b == 0xFF ? 0x10000 : b % 4; }
uint32_t BagIdOf(uint8_t b) { return b % 8; }

// A bag is live when the table entry at its own index points back at it. The test reads the bag,
// so a dangling pointer shows up as a bad read here rather than as a plain false.
bool BagLive(const CBag* bag) {
    const ItemCliContext* context = Ctx();
    return bag && bag->tableIndex < context->bagArray.Count() && context->bagArray[bag->tableIndex] == bag;
}
// Compares pointers, not ids, so an old item whose id now belongs to a new record does not count
// as live.
bool ItemLive(const CItem* item) { return item && ItemFind(item->itemId) == item; }

// Checks the links from the item's side; CheckAll's bag loop checks the same links from the bag's
// side. An item in no bag and providing none passes.
void CheckItem(const CItem* item) {
    if (const CBag* bag = item->container)
        ASSERT_TEXT(BagLive(bag) && bag->GetItem(item->slot) == item, "an item's bag holds it");
    if (const CBag* bag = item->providedBag)
        ASSERT_TEXT(BagLive(bag) && bag->bagItem == item, "an item's bag names it");
    ASSERT_TEXT(!(item->equipSetMask & ~ITEM_EQUIP_SET_MASK), "set bits 0 to 3");
}

void CheckAll() {
    ItemCliContext* context = Ctx();
    for (const CBag* bag : context->bagArray) {
        if (!bag)
            continue;
        uint32_t count = 0;
        for (uint32_t slot = 0; slot < bag->slots.Count(); ++slot) {
            const CItem* item = bag->slots[slot];
            if (!item)
                continue;
            ++count;
            ASSERT_TEXT(ItemLive(item) && item->container == bag && item->slot == slot, "a bag's item lies there");
        }
        // The occupied slots are recounted above, so an operation that moves an item without
        // adjusting itemCount on both bags fails here.
        ASSERT_TEXT(count == bag->itemCount, "a bag counts its items");
        if (const CItem* item = bag->bagItem)
            ASSERT_TEXT(ItemLive(item) && item->providedBag == bag, "a bag's item provides it");
        if (const CInventory* inventory = bag->inventory) {
            ASSERT_TEXT(InventoryFind(inventory->inventoryId) == inventory, "a bag's inventory lives");
            // The equipment bag matches by pointer alone. Any other bag must sit at its bagSlot,
            // which is bounded first because it indexes the array.
            ASSERT_TEXT(inventory->bagEquip == bag || (bag->bagSlot < ITEM_BAG_SLOTS && inventory->bags[bag->bagSlot] == bag),
                        "a bag's inventory holds it");
        }
    }
    for (CInventory* inventory = context->inventories.Head(); inventory; inventory = context->inventories.Next(inventory)) {
        for (uint32_t bagSlot = 0; bagSlot < ITEM_BAG_SLOTS; ++bagSlot) {
            if (const CBag* bag = inventory->bags[bagSlot])
                ASSERT_TEXT(BagLive(bag) && bag->inventory == inventory && bag->bagSlot == bagSlot, "an inventory's bag");
        }
        if (const CBag* bag = inventory->bagEquip)
            ASSERT_TEXT(BagLive(bag) && bag->inventory == inventory, "an inventory's equipment bag");
        if (inventory->heldItem)
            ASSERT_TEXT(ItemLive(inventory->heldItem), "a held item lives");
        for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
            for (const CItem* item : inventory->equipSets[set]) {
                // An item may be in several sets, with one mask bit for each: being in set 2 needs
                // bit 4 in equipSetMask.
                if (item)
                    ASSERT_TEXT(ItemLive(item) && (item->equipSetMask & (1u << set)), "a set's item lives and knows it");
            }
        }
    }
    for (uint32_t id = 0; id < kSmallItems; ++id) {
        if (const CItem* item = ItemFind(id))
            CheckItem(item);
    }
    // ItemIdOf(0xF0) can create this item, which the loop over the small ids does not reach.
    if (const CItem* item = ItemFind(ITEM_ID_LIMIT - 1))
        CheckItem(item);
}

// What a window may ask, within the getters' contracts.
void Ask(uint8_t a) {
    for (uint32_t id = 0; id < kSmallItems; ++id) {
        if (!ItemCliValidate(id))
            continue;
        ItemCliGetData(id);
        ItemCliGetQuantity(id);
        ItemCliGetFormulaValue(id);
        ItemCliIsSingle(id);
        ItemCliGetInventoryId(id);
        ItemCliGetContainerBagSlot(id);
        ItemCliGetEquipSlot(id);
        uint32_t bagSlot, bagId, def;
        ItemCliGetProvidedBag(id, &bagSlot, &bagId);
        ItemCliGetItemDef(id, &def);
        // The getters from here on are asked only of items in high detail; the others are done
        // after the general questions.
        if (!IItemCli::ItemFind(id)->IsDetailHigh())
            continue;
        ItemCliIsEquippable(id);
        ItemCliGetUpgradeTargetType(id);
        ItemCliGetPvpItemIndex(id);
        uint32_t components;
        ItemCliGetDyeComponents(id, &components);
        ItemCliGetName(id, a, a % 3);
        ItemCliGetDescription(id, a | 0x14, 0);
        // Pairs each item with another: id 20 and a = 10 give 30 % 24 = 6. When a is a multiple of
        // 24 the item is tried on itself.
        uint32_t other = (id + a) % kSmallItems;
        if (ItemCliValidate(other) && IItemCli::ItemFind(other)->IsDetailHigh())
            ItemCliCanApplyUpgrade(id, other);
    }
    // Unlike the loop's questions, this one is asked without validating the id first, so it also
    // meets missing items and ids at or past the limit.
    ItemCliGetInventoryId(ItemIdOf(a));
    if (!ItemCliHasPlayerInventory())
        return;
    uint32_t inventoryId = ItemCliGetPlayerInventoryId();
    // Starts at -1, so the counter is signed and the bound is cast; compared as unsigned, -1 would
    // be huge and the loop would never run.
    for (int bagSlot = -1; bagSlot < (int)ITEM_BAG_SLOTS; ++bagSlot) {
        ItemCliBagGetBagId(bagSlot);
        ItemCliBagGetBagItemId(bagSlot);
        TArray<uint32_t> ids;
        ItemCliBagGetItemIds(bagSlot, &ids);
    }
    uint32_t found = 0;
    // Each hit is passed back as the place to go on from, until 0 says there are no more. The
    // bound ends the loop even if the search never returns 0.
    for (unsigned n = 0; n < kSmallItems; ++n) {
        found = ItemCliFindCarriedItemByDef(a % 4, found);
        if (!found)
            break;
    }
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        uint32_t active;
        ItemCliGetEquipped(inventoryId, slot, &active);
    }
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        uint32_t pair[2];
        ItemCliGetEquipSet(set, pair);
    }
    uint32_t ids[32], count;
    ItemCliGetCarriedAndEquippedItems(inventoryId, a % 32, ids, &count);
    ItemEquipLoadout loadout;
    ItemCliGetEquipLoadout(inventoryId, &loadout);
}

// Operations repeat every 24 values of op, and b holds the record's five argument bytes. Arguments
// are reduced just far enough to meet existing records often while still going out of range at
// times.
void Run(uint8_t op, const uint8_t* b) {
    bool existed;
    switch (op % 24) {
    case 0: {
        uint32_t flags = (b[4] & 1 ? ITEM_FLAG_COMPOSITE : 0) | (b[4] & 2 ? ITEM_FLAG_TWO_HANDED : 0) |
                         (b[4] & 4 ? ITEM_FLAG_PVP : 0) | (b[4] & 8 ? ITEM_FLAG_LOOT_DEF : 0);
        // The quotient of op supplies one more bit: op 0 and op 24 both land here, but pass 0 and
        // 1.
        ItemCliSrvSetGeneral(ItemIdOf(b[0]), (uint32_t)b[1] << 24 | b[2], b[3] % 48, b[2], b[1], b[3], b[4], flags, b[2],
                             (op / 24) & 1, &existed);
        break;
    }
    case 1: {
        const uint32_t modifiers[] = { 587u << 20 | (uint32_t)b[2] << 8, 603u << 20 | (uint32_t)(b[3] % 48) << 8,
                                       630u << 20 | b[4], 647u << 20 | b[3], 0xC0000000u, 590u << 20 | b[1] };
        // The count b[4] % 7 is 0 to 6, which never exceeds the six modifiers above.
        ItemCliSrvSetDetail(ItemIdOf(b[0]), b[1] % 4, (uint32_t)b[2] << 8 | b[3], b[4] & 1 ? L"" : L"\x0108\x0101",
                            b[4] % 7, modifiers);
        break;
    }
    case 2:
        ItemCliSrvDestroyItem(ItemIdOf(b[0]));
        break;
    case 3:
        ItemCliSrvInventoryCreate(InventoryIdOf(b[0]), b[1] & 1);
        break;
    case 4:
        ItemCliSrvInventoryDestroy(InventoryIdOf(b[0]));
        break;
    case 5:
        // All five bytes are already in use, so the item id is mixed from two of them: b[1] = 3
        // and b[4] = 5 give item 6.
        ItemCliSrvBagAdd(InventoryIdOf(b[0]), b[1] % 9, b[2] % 24, BagIdOf(b[3]), b[4] % 12, ItemIdOf(b[1] ^ b[4]));
        break;
    case 6:
        ItemCliSrvBagInstall(InventoryIdOf(b[0]), b[1] % 8, BagIdOf(b[2]), b[3] % 12, ItemIdOf(b[4]));
        break;
    case 7:
        ItemCliSrvBagUninstall(InventoryIdOf(b[0]), ItemIdOf(b[1]), BagIdOf(b[2]), b[3] % 12);
        break;
    case 8:
        ItemCliSrvBagRemove(InventoryIdOf(b[0]), BagIdOf(b[1]));
        break;
    case 9:
        ItemCliSrvBagCompact(InventoryIdOf(b[0]), BagIdOf(b[1]));
        break;
    case 10:
        // Sizes are mostly 0 to 11; bytes from 0xF0 ask for 340 to 355 slots.
        ItemCliSrvBagResize(InventoryIdOf(b[0]), BagIdOf(b[1]), b[2] < 0xF0 ? b[2] % 12 : b[2] + 100u);
        break;
    case 11:
        ItemCliSrvBagSwapSlots(InventoryIdOf(b[0]), b[1] % 8, b[2] % 8);
        break;
    case 12:
        ItemCliSrvItemPlace(InventoryIdOf(b[0]), ItemIdOf(b[1]), BagIdOf(b[2]), b[3] < 0xF0 ? b[3] % 12 : b[3]);
        break;
    case 13:
        ItemCliSrvItemMove(InventoryIdOf(b[0]), ItemIdOf(b[1]), BagIdOf(b[2]), b[3] < 0xF0 ? b[3] % 12 : b[3]);
        break;
    case 14:
        ItemCliSrvItemRemove(InventoryIdOf(b[0]), ItemIdOf(b[1]));
        break;
    case 15:
        ItemCliSrvItemSwap(InventoryIdOf(b[0]), ItemIdOf(b[1]), ItemIdOf(b[2]));
        break;
    case 16: {
        // Bits 8 to 15 stay zero: bytes 1, 2, 3 give 0x01020003. A large b[1] makes amounts near
        // the top of 32 bits, so repeated adds can reach overflow.
        uint32_t delta = (uint32_t)b[1] << 24 | (uint32_t)b[2] << 16 | b[3];
        if (b[4] & 1)
            ItemCliSrvGoldAdd(InventoryIdOf(b[0]), delta);
        else
            ItemCliSrvStorageGoldAdd(InventoryIdOf(b[0]), delta);
        break;
    }
    case 17:
        ItemCliSrvEquipSetSet(InventoryIdOf(b[0]), b[1] % 6, ItemIdOf(b[2]), ItemIdOf(b[3]));
        break;
    case 18:
        ItemCliSrvEquipSetCurrent(InventoryIdOf(b[0]), b[1] % 6);
        break;
    case 19:
        ItemCliSrvHeldItemSet(InventoryIdOf(b[0]), ItemIdOf(b[1]));
        break;
    case 20: {
        uint32_t inventoryId = InventoryIdOf(b[0]);
        // The request is made only for an inventory that exists, but the reply below is delivered
        // regardless, so it also arrives unrequested or for a missing inventory.
        if (b[1] & 1 && InventoryFind(inventoryId))
            ItemCliRequestEquipLoadout(inventoryId);
        ItemEquipLoadout loadout;
        // Fills the whole loadout with one byte, then brings the counts back to small ranges: up
        // to 8 entries and up to 4 unlocks in each.
        memset(&loadout, b[2], sizeof(loadout));
        loadout.entryCount = b[3] % 9;
        for (ItemEquipLoadoutEntry& entry : loadout.entries)
            entry.unlockCount = b[4] % 5;
        ItemCliSrvEquipLoadoutReceived(inventoryId, loadout);
        break;
    }
    case 21:
        ItemCliReset();
        break;
    case 22:
        Ask(b[0]);
        break;
    default:
        ItemCliSrvNotifyChanged(ItemIdOf(b[0]));
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14)
        return 0;
    // Built once from the program's own links, with sending replaced by a function that does
    // nothing, so requests made by the client go nowhere.
    static ItemCliLinks s_links = [] {
        ItemCliLinks links = LinksProgram<ItemCliLinks>();
        links.gameSend = [](uint32_t, const void*) {};
        return links;
    }();
    LinksSet<ItemCliLinks>(&s_links);
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    // A short last record is padded with zeros: 8 bytes make two records, the second with its
    // operation, one argument and four zeros.
    for (size_t at = 0; at < size; at += 6) {
        uint8_t record[6] = {};
        memcpy(record, data + at, size - at < 6 ? size - at : 6);
        Run(record[0], record + 1);
        // Checking after each record makes a failure point at the operation that broke the links.
        CheckAll();
    }
    // Asks the getters about the final state, even when the input is empty or never chose that
    // operation.
    Ask(0);
    // Unset before it is destroyed, so the current context never points at a dead one.
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
