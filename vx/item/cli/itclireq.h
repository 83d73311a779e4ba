// The item client's requests to the server (client messages 99 to 132).
// Each checks its arguments against the item client's records; a refused
// request sends nothing.  Bag slots are those of the player's inventory.
#pragma once

#include <stdint.h>

void ItemCliBookAction(uint32_t bookItemId);
void ItemCliBookInsert(uint32_t sourceItemId, uint32_t targetItemId, uint32_t page);
// Bag slot -1 or 21: no bag (bag id 0).
void ItemCliBookRemove(uint32_t sourceItemId, uint32_t page, int bagSlot, uint32_t slot);
void ItemCliDestroyItem(uint32_t itemId);
bool ItemCliDyeItem(uint32_t dstItemId, uint32_t dyeItemCount, const uint32_t* dyeItemId);
void ItemCliEquipBag(uint32_t itemId, int bagSlot);
void ItemCliApplyItem(uint32_t srcItemId, uint32_t dstItemId);
void ItemCliUseTome(uint32_t itemId, uint32_t skillId);
void ItemCliUseItem(uint32_t itemId);
// Bag slot -1: the first carried bag with a free slot.  True when sent.
bool ItemCliMoveItem(uint32_t itemId, int bagSlot, uint32_t slot);
void ItemCliAcceptAll(int bagSlot);
void ItemCliMoveBagSlot(int bagSlot, int target);
bool ItemCliMoveItemQuantity(uint32_t itemId, uint32_t quantity, int bagSlot, uint32_t slot);
void ItemCliApplyItemToTarget(uint32_t sourceItemId, uint32_t targetInventoryId, uint32_t targetItemId);
void ItemCliSalvageCancel();
void ItemCliSalvageConfirm();
void ItemCliSalvageProceed();
void ItemCliSalvageChoose(uint32_t choice);
void ItemCliTransferGold(uint32_t gold, uint32_t storageGold);
void ItemCliMoveBag(uint32_t itemId, int bagSlot, uint32_t slot);
void ItemCliUseTool(uint32_t itemId);
void ItemCliUpgradeSelect(uint32_t value, uint32_t upgradeItemId);
void ItemCliUpgradeSelectTarget(uint32_t targetInventoryId, uint32_t targetItemId);
void ItemCliUpgradeCancel();
void ItemCliUpgradeConfirm();
void ItemCliSetEquippedColor(uint32_t equipSlot, uint32_t color);
void ItemCliPvpItemCreate(uint32_t inventoryId, uint32_t pvpItemIndex, uint32_t unlockCount, const uint32_t* unlockId,
                          uint32_t color, uint32_t equipSlot, uint32_t value);
