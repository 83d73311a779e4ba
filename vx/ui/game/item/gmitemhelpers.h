// The item helpers: the few calls through which every item window turns a
// player's gesture into a request of the character and item clients (who
// owns an inventory, equipping an agent, moving all or part of a stack into
// a bag slot, taking an equipped item off into a bag) and the dye test.
// They keep no state.  Where an argument names nothing the player may act
// on (an agent that is neither the controlled character nor one of its
// heroes, an unknown item, a part of a worn item) they log and send nothing.
#pragma once

#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t GM_ITEM_EQUIP_MASK_ALL = 0x1FF;    // bit n: equip slot n
constexpr uint32_t GM_ITEM_EQUIP_MASK_UPPER = 0x1FC;  // armour and costumes
constexpr uint32_t GM_ITEM_EQUIP_MASK_LOWER = 0x3;    // the two hands
constexpr uint32_t GM_ITEM_NOT_EQUIPPED = 9;
constexpr uint32_t GM_ITEM_ANY_SLOT = 255;             // a move's "any free slot"

// The UI sounds of equipping and of taking off.
constexpr uint32_t GM_ITEM_SOUND_EQUIP = 91608;
constexpr uint32_t GM_ITEM_SOUND_UNEQUIP = 91625;

bool GmItemEquipMaskAnyUpper(uint32_t equipMask);
bool GmItemEquipMaskAnyLower(uint32_t equipMask);

// The agent whose inventory it is: the controlled character for the
// player's, else the hero whose record names it; 0 for none.
AgentId GmItemGetInventoryAgent(uint32_t inventoryId);
// The agent's inventory: the player's own for the controlled character, a
// hero's once the item client knows it; 0 for anyone else or none yet.
uint32_t GmItemGetAgentInventory(AgentId agent);

// Equips the item on the controlled character (client message 46) or on a
// hero of the player (47), after the equip sound.
void GmItemGiveToAgent(uint32_t itemId, AgentId agent);
// Moves quantity of the item into the bag slot's bag at slot (255: any free
// one): a whole stack 112, a part 115, an empty bag that fills a bag slot
// 123, a worn item 77 or 78 through GmItemUnequipToBag.  A bag that fills a
// bag slot and still holds items is not moved.  Returns 0.
uint32_t GmItemMoveToBag(uint32_t itemId, uint32_t quantity, uint32_t bagSlot, uint32_t slot);
// Takes what the agent wears in the equip slot off into the bag slot's bag
// (77 for the controlled character, 78 for a hero), after the unequip sound.
void GmItemUnequipToBag(AgentId agent, uint32_t equipSlot, uint32_t bagSlot, uint32_t slot);
// Whether the dye window may colour the item: not flagged 0x200, not a dye
// itself, and held in the controlled character's inventory.
bool GmItemIsDyeable(uint32_t itemId);

// ---- The item split dialog (GmItemSplitProc, form "GmItemSplit") ----
// Asks how many of a stack of two or more to move, drop or offer; on OK it
// notifies its parent GM_ITEM_SPLIT_NOTIFY_COUNT (data: the count, param:
// the item) and destroys itself.  It follows the stack: a shrinking stack lowers the
// maximum and the count, and the item leaving its slot destroys the dialog.
// Creators push UiCtlDlgProc on top for the title and frame.

struct GmItemSplitCreateParam {
    uint32_t       itemId;   // not 0
    const wchar_t* okText;   // coded
    const wchar_t* prompt;   // coded
};
struct GmItemSplitTarget {
    uint32_t bagSlot;
    uint32_t slot;
};

constexpr int32_t GM_ITEM_SPLIT_CHILD_PROMPT = 0;
constexpr int32_t GM_ITEM_SPLIT_CHILD_EDIT = 1;
constexpr int32_t GM_ITEM_SPLIT_CHILD_SPINNER = 2;
constexpr int32_t GM_ITEM_SPLIT_CHILD_OK = 3;
constexpr int32_t GM_ITEM_SPLIT_CHILD_MAX = 4;
constexpr int32_t GM_ITEM_SPLIT_CHILD_CANCEL = 5;

constexpr uint32_t GM_ITEM_SPLIT_MSG_GET_TARGET = 70;  // reply: GmItemSplitTarget*
constexpr uint32_t GM_ITEM_SPLIT_MSG_SET_TARGET = 71;  // const GmItemSplitTarget*
constexpr uint32_t GM_ITEM_SPLIT_NOTIFY_COUNT = 6;     // data: count, param: item

// The edit box's text as the dialog reads it: an unsigned number of
// automatic base ("0x10" 16, "010" 8), 0 for anything unparsable.
uint32_t GmItemSplitParse(const wchar_t* text);

int32_t GmItemSplitProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
