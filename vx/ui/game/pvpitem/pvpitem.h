// Item creation for a player-versus-player character: the floating dialog
// "PvpItemCreate" in which the player picks, for the own character or one
// of its heroes, an item from the constant table of PvP items, up to three
// upgrades the account has unlocked and a dye, and asks the item client to
// create (and optionally equip) it.  One page per item category, each with
// an item list, three upgrade lists and a dye picker.
//
// Outside data: the equipment loadout comes from the server through
// the item client, which bounds its counts; an entry whose PvP item index
// or unlock id is past its table is dropped here with a log line, and a
// list filter with a slot, profession or category out of range is refused
// with a log line and leaves the list as it was.
#pragma once

#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t PVP_ITEM_CATEGORIES = 8;
constexpr uint32_t PVP_ITEM_TYPE_NONE = 46;   // no item type: every upgrade fits
constexpr uint32_t PVP_ITEM_SLOT_NONE = 9;    // created into the inventory
constexpr uint32_t PVP_ITEM_PROFESSION_ANY = 11;
constexpr uint32_t PVP_ITEM_DYES = 8;
constexpr uint32_t PVP_ITEM_EQUIP_MODE = 0, PVP_ITEM_KEEP_MODE = 255;
constexpr uint32_t PVP_ITEM_KIND_ALL = 0xFFFFFFFF;  // the item list's kind mask
constexpr uint32_t PVP_ITEM_KINDS[3] = {0x10000, 0x100000, 0x4000000};  // the upgrade lists'

// ---- The window (PvpItemCreateProc) ----
constexpr int32_t PVP_ITEM_CHILD_ROSTER = 0;
constexpr int32_t PVP_ITEM_CHILD_CREATE = 1;
constexpr int32_t PVP_ITEM_CHILD_EQUIP = 2;
constexpr int32_t PVP_ITEM_CHILD_PAGES = 3;
constexpr int32_t PVP_ITEM_CHILD_NOTE = 4;
constexpr int32_t PVP_ITEM_CHILD_WARNING = 6;
constexpr int32_t PVP_ITEM_CHILD_CONFIRM = 7;

int32_t PvpItemCreateProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- A category page (PvpItemCategoryPageProc) ----
struct PvpItemPageCreate {
    AgentId  agent;
    uint32_t category;
};
// What the page would create.
struct PvpItemRecord {
    uint32_t item;
    uint32_t unlock[3];
    uint32_t dye;
};
constexpr int32_t PVP_PAGE_CHILD_DYES = 0;
constexpr int32_t PVP_PAGE_CHILD_HEADER = 2;
constexpr int32_t PVP_PAGE_CHILD_UPGRADES_C = 3;
constexpr int32_t PVP_PAGE_CHILD_ITEMS = 4;
constexpr int32_t PVP_PAGE_CHILD_UPGRADES_A = 5;
constexpr int32_t PVP_PAGE_CHILD_UPGRADES_B = 6;
enum : uint32_t {
    PVP_PAGE_MSG_REFRESH = 70,
    PVP_PAGE_MSG_GET_RECORD = 71,  // reply: PvpItemRecord*
    PVP_PAGE_MSG_SET_AGENT = 72,   // payload: const AgentId*
    PVP_PAGE_MSG_SET_DYE = 73,     // payload: the swatch index
};
constexpr uint32_t PVP_PAGE_NOTIFY_DYE = 6;        // data: the swatch index
constexpr uint32_t PVP_PAGE_NOTIFY_SELECTION = 7;

int32_t PvpItemCategoryPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- A list (PvpItemListProc) ----
struct PvpItemListCreate {
    AgentId  agent;
    uint32_t kindMask;
    uint32_t upgrade;  // 0 the item list, 1 an upgrade list
};
struct PvpItemListFilter {
    AgentId  agent;
    uint32_t category;
    uint32_t profession;
    uint32_t itemType;
    uint32_t slot;
};
struct PvpItemListSelect {
    int32_t  row;
    uint32_t notify;
};
constexpr int32_t PVP_LIST_CHILD_HEADER = 0;
constexpr int32_t PVP_LIST_CHILD_VIEW = 1;
enum : uint32_t {
    PVP_LIST_MSG_GET_SELECTION = 70,  // reply: int32_t*, -1 none
    PVP_LIST_MSG_HAS_ENTRIES = 71,    // reply: uint32_t*
    PVP_LIST_MSG_SELECT = 72,         // payload: const PvpItemListSelect*
    PVP_LIST_MSG_FILTER = 73,         // payload: const PvpItemListFilter*
    PVP_LIST_MSG_REFRESH = 74,
};
constexpr uint32_t PVP_LIST_NOTIFY_SELECTED = 6;  // data: the row
constexpr uint32_t PVP_LIST_SCROLL_TIMER = 1;

int32_t PvpItemListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The list's frame list (inside its view), for tests.
FrameId PvpItemListGetEntries(FrameId list);

// ---- An entry (PvpItemListEntryProc); its child code is its row ----
struct PvpItemEntryCreate {
    AgentId  agent;
    uint32_t row;       // 0: the equipped item (item lists) or none
    uint32_t equipped;  // item lists' entry 0
    uint32_t slot;
    uint32_t upgrade;
};
constexpr int32_t PVP_ENTRY_CHILD_IMAGE = 0;
constexpr int32_t PVP_ENTRY_CHILD_NAME = 1;
constexpr int32_t PVP_ENTRY_CHILD_DESCRIPTION = 2;
enum : uint32_t {
    PVP_ENTRY_MSG_GET_ROW = 70,    // reply: uint32_t*
    PVP_ENTRY_MSG_HIGHLIGHT = 71,  // payload: on
    PVP_ENTRY_MSG_REFRESH = 72,
    PVP_ENTRY_MSG_SORT_KEY = 73,   // reply: uint64_t*
    PVP_ENTRY_MSG_SELECTABLE = 74,  // reply: uint32_t*
};
constexpr uint32_t PVP_ENTRY_NOTIFY_PRESS = 6;
constexpr uint32_t PVP_ENTRY_NOTIFY_DOUBLE_CLICK = 7;
constexpr uint32_t PVP_ENTRY_NOTIFY_DECODED = 8;
constexpr uint32_t PVP_ENTRY_COLOR_NAME = 0xFFFFEAB8, PVP_ENTRY_COLOR_TEXT = 0xFFF0F0F0,
                   PVP_ENTRY_COLOR_UNMET = 0xFFACACAC, PVP_ENTRY_COLOR_LOCKED_NAME = 0xFFB4B4B4,
                   PVP_ENTRY_COLOR_LOCKED_TEXT = 0xFFA0A0A0;
constexpr uint32_t PVP_ENTRY_SOUND_PRESS = 175330;

int32_t PvpItemListEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- The rules ----

// The category's tab text and equipment slot; whether an item type belongs.
uint32_t PvpItemCategoryText(uint32_t category);
uint32_t PvpItemCategorySlot(uint32_t category);
bool     PvpItemCategoryHasType(uint32_t category, uint32_t itemType);
// The item type an entry without an item stands for in an equipment slot.
uint32_t PvpItemDefaultType(uint32_t slot);
// Whether an upgrade made for item type `fits` suits an item of `type`.
bool     PvpItemUpgradeFits(uint32_t type, uint32_t fits);
// True when the account has not unlocked the upgrade (any index).
bool     PvpUnlockIsLocked(uint32_t unlockIndex);
// The controlled character's or a hero's primary profession; 11 for any
// other agent or none.
uint32_t PvpAgentGetProfession(AgentId agent);
bool     PvpAgentIsHero(AgentId agent);
// The dye value of a swatch (PVP_ITEM_DYES of them).
uint32_t PvpItemDyeColor(uint32_t swatch);
