// The item helpers: which of five requests a move becomes, and who owns an
// inventory.
#include "vx/ui/game/item/gmitemhelpers.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"

namespace {

// An item with this bit set fails GmItemIsDyeable before its owner is looked up.
constexpr uint32_t ITEM_FLAG_NOT_DYEABLE = 0x200;
constexpr uint32_t ITEM_TYPE_DYE = 10;

void Sound(uint32_t fileId) { UiPlaySound(UiArtName(fileId).c_str(), 0); }

// Agent 0 fails both tests, so a missing agent is refused even while no character is controlled.
bool IsControlled(AgentId agent) { return agent && agent == CharCliAgentGetControlled(); }
bool IsOwnHero(AgentId agent) { return agent && CharCliHeroGetByAgent(agent) != nullptr; }

}  // namespace

// An empty mask gives false here and in GmItemEquipMaskAnyLower; a mask may satisfy both: 0x5 has
// bit 2 in 0x1FC and bit 0 in 0x3.
bool GmItemEquipMaskAnyUpper(uint32_t equipMask) {
    ASSERT_TEXT(equipMask == (equipMask & GM_ITEM_EQUIP_MASK_ALL), "equipMask == (equipMask & EQUIP_MASK_ALL)");
    return (equipMask & GM_ITEM_EQUIP_MASK_UPPER) != 0;
}

bool GmItemEquipMaskAnyLower(uint32_t equipMask) {
    ASSERT_TEXT(equipMask == (equipMask & GM_ITEM_EQUIP_MASK_ALL), "equipMask == (equipMask & EQUIP_MASK_ALL)");
    return (equipMask & GM_ITEM_EQUIP_MASK_LOWER) != 0;
}

AgentId GmItemGetInventoryAgent(uint32_t inventoryId) {
    if (!inventoryId)
        return 0;
    // The player's inventory id is read only once the item client has one; otherwise the search
    // goes on to the heroes.
    if (ItemCliHasPlayerInventory() && inventoryId == ItemCliGetPlayerInventoryId())
        return CharCliAgentGetControlled();
    unsigned cursor = 0;
    // The enumeration keeps its place in cursor, which therefore starts at 0, and ends with null.
    while (const CharHeroActive* hero = CharCliHeroEnum(&cursor))
        if (hero->inventoryId == inventoryId)
            return hero->agent;
    return 0;
}

uint32_t GmItemGetAgentInventory(AgentId agent) {
    if (!agent)
        return 0;
    if (agent == CharCliAgentGetControlled())
        return ItemCliHasPlayerInventory() ? ItemCliGetPlayerInventoryId() : 0;
    // A hero's inventory counts once the item client knows it.
    const CharHeroActive* hero = CharCliHeroGetByAgent(agent);
    // An unknown agent gives a null hero, which ends the test before its record is read.
    return hero && ItemCliHasInventory(hero->inventoryId) ? hero->inventoryId : 0;
}

void GmItemGiveToAgent(uint32_t itemId, AgentId agent) {
    if (!itemId || !ItemCliValidate(itemId)) {
        LogMsg(LOG_WARNING, "Item %u not given: no such item", itemId);
        return;
    }
    // All refusals come before the sound, so the player hears it only when a request follows.
    if (!IsControlled(agent) && !IsOwnHero(agent)) {
        LogMsg(LOG_WARNING, "Item %u not given: agent %u is neither the character nor a hero", itemId, agent);
        return;
    }
    Sound(GM_ITEM_SOUND_EQUIP);
    if (IsControlled(agent))
        CharCliItemGive(itemId);
    else
        CharCliItemGiveToAgent(agent, itemId);
}

void GmItemUnequipToBag(AgentId agent, uint32_t equipSlot, uint32_t bagSlot, uint32_t slot) {
    if (!IsControlled(agent) && !IsOwnHero(agent)) {
        LogMsg(LOG_WARNING, "Equip slot %u not taken off: agent %u is neither the character nor a hero", equipSlot,
               agent);
        return;
    }
    // Worn slots are 0 to 8, so 9 is refused too. The bag slot must be checked before it is cast
    // to int for the lookup below.
    if (equipSlot >= GM_ITEM_NOT_EQUIPPED || bagSlot >= ITEM_BAG_SLOTS) {
        LogMsg(LOG_WARNING, "Equip slot %u not taken off into bag slot %u", equipSlot, bagSlot);
        return;
    }
    Sound(GM_ITEM_SOUND_UNEQUIP);
    // The move requests name the bag by its id, not by the bag slot the caller gave.
    const uint32_t bagId = ItemCliBagGetBagId((int)bagSlot);
    if (IsControlled(agent))
        CharCliItemMove(equipSlot, bagId, slot);
    else
        CharCliItemMoveForAgent(agent, equipSlot, bagId, slot);
}

uint32_t GmItemMoveToBag(uint32_t itemId, uint32_t quantity, uint32_t bagSlot, uint32_t slot) {
    if (!itemId || !ItemCliValidate(itemId) || !quantity || bagSlot >= ITEM_BAG_SLOTS) {
        LogMsg(LOG_WARNING, "Item %u (%u) not moved to bag slot %u", itemId, quantity, bagSlot);
        return 0;
    }
    // The start value is out of range, so an item for which the call leaves it unchanged counts as
    // filling no bag slot.
    uint32_t providedSlot = ITEM_BAG_SLOTS, providedBag = 0;
    ItemCliGetProvidedBag(itemId, &providedSlot, &providedBag);
    const bool fillsBagSlot = providedSlot < ITEM_BAG_SLOTS;
    // A bag in use keeps its items: it moves only once emptied.
    if (fillsBagSlot && ItemCliBagGetItemCount((int)providedSlot))
        return 0;
    const uint32_t equipSlot = ItemCliGetEquipSlot(itemId);
    const uint32_t total = ItemCliGetQuantity(itemId);
    // This test parts the two routes: an item that is not worn goes to the item client, a worn one
    // through the character client for its wearer.
    if (equipSlot == GM_ITEM_NOT_EQUIPPED) {
        // The bag case comes first, whatever the quantity. Otherwise, of a stack of 20, asking for
        // 20 moves the item whole and asking for 5 sends the quantity along.
        if (fillsBagSlot)
            ItemCliMoveBag(itemId, (int)bagSlot, slot);
        else if (quantity == total)
            ItemCliMoveItem(itemId, (int)bagSlot, slot);
        else
            ItemCliMoveItemQuantity(itemId, quantity, (int)bagSlot, slot);
        return 0;
    }
    // A worn item comes off whole, from whoever wears it.
    if (quantity != total) {
        LogMsg(LOG_WARNING, "Worn item %u not moved: %u of %u", itemId, quantity, total);
        return 0;
    }
    // The wearer is found from the item's own inventory, so callers need not know whether it is
    // the character or a hero.
    const AgentId owner = GmItemGetInventoryAgent(ItemCliGetInventoryId(itemId));
    if (!owner) {
        LogMsg(LOG_WARNING, "Worn item %u not moved: no agent owns its inventory", itemId);
        return 0;
    }
    GmItemUnequipToBag(owner, equipSlot, bagSlot, slot);
    return 0;
}

bool GmItemIsDyeable(uint32_t itemId) {
    if (!itemId)
        return false;
    const ItemData* data = ItemCliGetData(itemId);
    // The null test must stay first, as the other two read the record.
    if (!data || (data->flags & ITEM_FLAG_NOT_DYEABLE) || data->type == ITEM_TYPE_DYE)
        return false;
    const AgentId owner = GmItemGetInventoryAgent(ItemCliGetInventoryId(itemId));
    // Items worn or held by a hero are refused. The owner is tested for 0 first, so that no owner
    // and no controlled character do not compare equal.
    return owner && owner == CharCliAgentGetControlled();
}
