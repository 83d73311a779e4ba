// The item client's requests (client messages 99 to 132): each checks its
// arguments against the records and sends the message's struct; a refused
// request sends nothing.
#include "vx/item/cli/itclireq.h"

#include "vx/item/cli/itclictx.h"

#include "base/rtl/log.h"

using namespace IItemCli;

namespace {

constexpr unsigned ITEM_DYE_MIX_MAX = 4;
// One past the last bag slot; ItemCliBookRemove takes it, like -1, as no bag.
constexpr unsigned ITEM_BAG_SLOT_NONE = ITEM_BAG_SLOTS;

// The first word is the message number and the size follows from N: Send<4> sends 16 bytes. Fields
// cut to a byte with 0xFF still fill a whole word.
template <unsigned N> void Send(const uint32_t (&words)[N]) { LinksGet<ItemCliLinks>().gameSend(sizeof(words), words); }

// A request the window should not have made: logged with the check's text.
bool Check(bool ok, const char* text) {
    if (!ok)
        LogMsg(LOG_WARNING, "Item request refused: %s", text);
    return ok;
}

// Turns down id 0 before the lookup. After it returns true, ItemFind on the same id gives a
// record, and the requests below use it without a null test.
bool Live(uint32_t itemId) { return Check(itemId && ItemFind(itemId), "context->itemTable.Get(itemId)"); }

// Gives null for a missing inventory, a bad slot or an empty one, without an assert or a log line.
CBag* PlayerBagAt(int bagSlot) {
    CInventory* inventory = Ctx()->playerInventory;
    if (!inventory || bagSlot < 0 || bagSlot >= (int)ITEM_BAG_SLOTS)
        return nullptr;
    return inventory->bags[bagSlot];
}

bool HasFreeSlot(const CBag* bag) { return bag && bag->itemCount < bag->slots.Count(); }

// The bag a move goes to: bag slot -1 is the first carried bag with room.
CBag* MoveTarget(int bagSlot) {
    if (bagSlot != -1)
        return PlayerBagAt(bagSlot);
    // Tries the carried bag slots in order, the last one included. If all are full or missing the
    // result is null and the move is refused.
    for (int slot = (int)ITEM_BAG_SLOT_BASIC_FIRST; slot <= (int)ITEM_BAG_SLOT_BASIC_LAST; ++slot)
        if (HasFreeSlot(PlayerBagAt(slot)))
            return PlayerBagAt(slot);
    return nullptr;
}

// Sets *target for the caller, which needs its bag id for the message. A target bag named by the
// caller is not tested for room; only the -1 search does that.
bool MoveAllowed(uint32_t itemId, int bagSlot, uint32_t slot, CBag** target) {
    if (!Ctx()->playerInventory)
        return false;
    *target = MoveTarget(bagSlot);
    if (!*target)
        return false;
    CItem* item = ItemFind(itemId);
    // Moving an item to the bag and slot where it already lies would change nothing, so no message
    // goes out.
    return !(item && item->container == *target && item->slot == slot);
}

}  // namespace

void ItemCliBookAction(uint32_t bookItemId) {
    if (Live(bookItemId))
        Send<2>({99, bookItemId});
}

void ItemCliBookInsert(uint32_t sourceItemId, uint32_t targetItemId, uint32_t page) {
    if (Live(sourceItemId) && Live(targetItemId))
        Send<4>({100, sourceItemId, targetItemId, page & 0xFF});
}

void ItemCliBookRemove(uint32_t sourceItemId, uint32_t page, int bagSlot, uint32_t slot) {
    if (!Live(sourceItemId))
        return;
    if (!Check(page < 18, "page < 18") || !Ctx()->playerInventory)
        return;
    uint32_t bagId = 0;
    // Any other slot must hold a bag. One that doesn't ends the request here instead of being sent
    // as bag id 0.
    if (bagSlot != -1 && bagSlot != (int)ITEM_BAG_SLOT_NONE) {
        CBag* bag = PlayerBagAt(bagSlot);
        if (!bag)
            return;
        bagId = bag->bagId;
    }
    Send<5>({101, sourceItemId, page & 0xFF, bagId, slot & 0xFF});
}

void ItemCliDestroyItem(uint32_t itemId) {
    if (Live(itemId))
        Send<2>({103, itemId});
}

bool ItemCliDyeItem(uint32_t dstItemId, uint32_t dyeItemCount, const uint32_t* dyeItemId) {
    if (!Live(dstItemId) || !Check(dyeItemCount > 0, "dyeItemCount > 0") ||
        !Check(dyeItemCount <= ITEM_DYE_MIX_MAX, "dyeItemCount <= ITEM_DYE_MIX_MAX") || !dyeItemId)
        return false;
    // Three leading words and room for ITEM_DYE_MIX_MAX dyes: 3 + 4 = 7. The array must grow with
    // that limit. Places not used stay 0, and all 28 bytes are sent whatever the count.
    uint32_t msg[7] = {104, dstItemId, dyeItemCount};
    for (uint32_t i = 0; i < dyeItemCount; ++i) {
        // The message is sent only after the loop, so one dye without a record refuses the whole
        // mix.
        if (!Live(dyeItemId[i]))
            return false;
        msg[3 + i] = dyeItemId[i];
    }
    Send(msg);
    return true;
}

void ItemCliEquipBag(uint32_t itemId, int bagSlot) {
    if (!Live(itemId))
        return;
    CItem* item = ItemFind(itemId);
    // The item must be a bag that isn't providing one yet; ItemCliMoveBag asks for the opposite.
    if (!Check(item->data.type == ITEM_TYPE_BAG, "item->GetType() == ITEM_TYPE_BAG") ||
        !Check(!item->providedBag, "!item->GetBag()"))
        return;
    // Sent one higher, so that -1 becomes 0 and bag slot 0 becomes 1.
    Send<3>({105, itemId, (uint32_t)(bagSlot + 1) & 0xFF});
}

void ItemCliApplyItem(uint32_t srcItemId, uint32_t dstItemId) {
    if (Live(srcItemId) && Live(dstItemId))
        Send<3>({106, srcItemId, dstItemId});
}

void ItemCliUseTome(uint32_t itemId, uint32_t skillId) {
    if (Live(itemId))
        Send<3>({107, itemId, skillId});
}

void ItemCliUseItem(uint32_t itemId) {
    if (Live(itemId))
        Send<2>({110, itemId});
}

bool ItemCliMoveItem(uint32_t itemId, int bagSlot, uint32_t slot) {
    CBag* target = nullptr;
    if (!MoveAllowed(itemId, bagSlot, slot, &target))
        return false;
    Send<4>({112, itemId, target->bagId, slot & 0xFF});
    return true;
}

void ItemCliAcceptAll(int bagSlot) {
    // Only the auxiliary bag can be accepted from; other slots are ignored without a log line.
    if (bagSlot != (int)ITEM_BAG_SLOT_AUXILIARY)
        return;
    if (CBag* bag = PlayerBagAt(bagSlot))
        Send<2>({113, bag->bagId});
}

void ItemCliMoveBagSlot(int bagSlot, int target) {
    // The source slot must hold a bag, while the target may be empty.
    if (bagSlot < 0 || target < 0 || !PlayerBagAt(bagSlot))
        return;
    Send<3>({114, (uint32_t)bagSlot & 0xFF, (uint32_t)target & 0xFF});
}

bool ItemCliMoveItemQuantity(uint32_t itemId, uint32_t quantity, int bagSlot, uint32_t slot) {
    CItem* item = ItemFind(itemId);
    // No more than the stack holds can be moved: from a stack of 5, asking for 5 goes on and
    // asking for 6 is refused.
    if (item && item->quantity < quantity)
        return false;
    CBag* target = nullptr;
    if (!MoveAllowed(itemId, bagSlot, slot, &target))
        return false;
    Send<5>({115, itemId, quantity, target->bagId, slot & 0xFF});
    return true;
}

void ItemCliApplyItemToTarget(uint32_t sourceItemId, uint32_t targetInventoryId, uint32_t targetItemId) {
    if (!sourceItemId || !targetInventoryId || !targetItemId || !InventoryFind(targetInventoryId))
        return;
    // The message has the target inventory before the source item, which is not the order of the
    // parameters.
    if (Live(sourceItemId) && Live(targetItemId))
        Send<4>({117, targetInventoryId, sourceItemId, targetItemId});
}

void ItemCliSalvageCancel() { Send<1>({118}); }
void ItemCliSalvageConfirm() { Send<1>({119}); }
void ItemCliSalvageProceed() { Send<1>({120}); }
void ItemCliSalvageChoose(uint32_t choice) { Send<2>({121, choice & 0xFF}); }
void ItemCliTransferGold(uint32_t gold, uint32_t storageGold) { Send<3>({122, gold, storageGold}); }

void ItemCliMoveBag(uint32_t itemId, int bagSlot, uint32_t slot) {
    if (!Live(itemId))
        return;
    CItem* item = ItemFind(itemId);
    if (!Check(item->data.type == ITEM_TYPE_BAG, "item->GetType() == ITEM_TYPE_BAG") ||
        !Check(item->providedBag != nullptr, "item->GetBag()") || !Ctx()->playerInventory)
        return;
    CBag* bag = PlayerBagAt(bagSlot);
    // A slot without a bag is sent as bag id 0 instead of being refused. The slot goes one higher,
    // so 0 becomes 1 and an all-ones slot wraps to 0.
    Send<4>({123, itemId, bag ? bag->bagId : 0, (slot + 1) & 0xFF});
}

void ItemCliUseTool(uint32_t itemId) {
    if (Live(itemId))
        Send<2>({124, itemId});
}

void ItemCliUpgradeSelect(uint32_t value, uint32_t upgradeItemId) {
    if (Live(upgradeItemId))
        Send<3>({125, value & 0xFF, upgradeItemId});
}

void ItemCliUpgradeSelectTarget(uint32_t targetInventoryId, uint32_t targetItemId) {
    if (!targetInventoryId || !InventoryFind(targetInventoryId) || !Live(targetItemId))
        return;
    Send<3>({126, targetInventoryId, targetItemId});
}

void ItemCliUpgradeCancel() { Send<1>({127}); }
void ItemCliUpgradeConfirm() { Send<1>({128}); }

void ItemCliSetEquippedColor(uint32_t equipSlot, uint32_t color) {
    if (Check(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS") && Check(color < ITEM_COLORS, "color < ITEM_COLORS"))
        Send<3>({130, equipSlot, color});
}

void ItemCliPvpItemCreate(uint32_t inventoryId, uint32_t pvpItemIndex, uint32_t unlockCount, const uint32_t* unlockId,
                          uint32_t color, uint32_t equipSlot, uint32_t value) {
    // The unlock list may be null only when its count is 0. The equip slot may equal
    // ITEM_EQUIP_SLOTS, one past the last, unlike in ItemCliSetEquippedColor.
    if (!InventoryFind(inventoryId) || !Check(unlockCount <= ITEM_UPGRADE_SLOTS, "unlockCount <= ITEM_UPGRADE_SLOTS") ||
        (unlockCount && !unlockId) || !Check(pvpItemIndex < ITEM_PVP_ITEM_COUNT, "pvpItemIndex < ITEM_PVP_ITEM_COUNT") ||
        !Check(equipSlot <= ITEM_EQUIP_SLOTS, "equipSlot <= ITEM_EQUIP_SLOTS"))
        return;
    // The unlock ids are 16 bits wide, so the word array of Send doesn't fit. Four words, four
    // half words and three words make 16 + 8 + 12 = 36 bytes.
    struct {
        uint32_t msgId, inventoryId, pvpItemIndex, unlockCount;
        uint16_t unlockId[4];
        uint32_t color, equipSlot, value;
    } msg = {132, inventoryId, pvpItemIndex, unlockCount, {}, color & 0xFF, equipSlot & 0xFF, value & 0xFF};
    static_assert(sizeof(msg) == 36, "the codec's struct of message 132");
    // ITEM_UPGRADE_SLOTS, the limit on the count, must not exceed the four places of msg.unlockId.
    // Places not filled stay 0, and one id out of range drops the whole request.
    for (uint32_t i = 0; i < unlockCount; ++i) {
        if (!Check(unlockId[i] < ITEM_PVP_UNLOCK_COUNT, "unlockId < ITEM_PVP_UNLOCK_COUNT"))
            return;
        msg.unlockId[i] = (uint16_t)unlockId[i];
    }
    LinksGet<ItemCliLinks>().gameSend(sizeof(msg), &msg);
}
