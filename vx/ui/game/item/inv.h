// Inventory slots, bags, the bag bar and the trash.  A slot shows one item
// of the inventory over a background picture, starts drags, answers drops
// and turns a double click into use; a bag frame lays out one bag's slots
// as a grid (bags may flow on into one grid); the bag bar holds the five
// carried bags and the trash.  Windows that hold bags only create bag
// frames and answer their notifications; the moves themselves go out as
// UI_MSG_ITEM_MOVE_TO_BAG and UI_MSG_GIVE_ITEM_TO_AGENT for the game view.
#pragma once

#include "base/rtl/math.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// Drag kinds the item windows exchange, and their data.
constexpr uint32_t MOUSE_OP_DRAG_BOOK_PAGE = 1;      // InvBookPageDrag
constexpr uint32_t MOUSE_OP_DRAG_DYE = 2;            // uint32_t dye item
constexpr uint32_t MOUSE_OP_DRAG_GOLD = 3;
constexpr uint32_t MOUSE_OP_DRAG_STORAGE_GOLD = 4;
constexpr uint32_t MOUSE_OP_DRAG_ITEM = 5;           // uint32_t item
constexpr uint32_t MOUSE_OP_DRAG_BAG = 6;            // uint32_t bag item
constexpr uint32_t MOUSE_OP_TARGET_UPGRADE = 11;     // uint32_t component
constexpr uint32_t MOUSE_OP_TARGET_DYE = 12;         // uint32_t dye
constexpr uint32_t MOUSE_OP_TARGET_KIT = 13;         // uint32_t kit
constexpr uint32_t MOUSE_OP_TARGET_SALVAGE = 14;     // uint32_t kit
constexpr uint32_t MOUSE_OP_TARGET_ITEM = 15;        // uint32_t item
struct InvBookPageDrag {
    uint32_t bookItem;
    uint32_t page;  // below 18
};

// A slot's answers to a drag (0 refused).
enum : int32_t {
    INV_ACCEPT_COMPONENT = 2,
    INV_ACCEPT_MOVE = 3,
    INV_ACCEPT_TRASH = 4,
    INV_ACCEPT_EQUIP = 6,
    INV_ACCEPT_DYE = 7,
    INV_ACCEPT_BAG_SLOT = 8,  // shown as taken, does nothing
    INV_ACCEPT_SALVAGE = 11,
    INV_ACCEPT_SALVAGE_RARE = 12,
    INV_ACCEPT_KIT = 13,
};

// ---- The inventory slot (InvSlotProc) ----

// Slot flags (message 80).
constexpr uint32_t INV_SLOT_TAKES_EMPTY_BAG = 0x1;
constexpr uint32_t INV_SLOT_TAKES_FULL_BAG = 0x2;
constexpr uint32_t INV_SLOT_TAKES_ITEMS = 0x4;
constexpr uint32_t INV_SLOT_INACTIVE_LOOK = 0x8;
constexpr uint32_t INV_SLOT_MARK_A = 0x20;
constexpr uint32_t INV_SLOT_MARK_B = 0x40;
constexpr uint32_t INV_SLOT_WEAPON = 0x80;
constexpr uint32_t INV_SLOT_LOCKED = 0x100;
constexpr uint32_t INV_SLOT_NO_WORN_SWAP = 0x200;
constexpr uint32_t INV_SLOT_HOVER_LOOK = 0x400;
constexpr uint32_t INV_SLOT_STACK = 0x800;
constexpr uint32_t INV_SLOT_ON_CURSOR = 0x1000;  // internal
constexpr uint32_t INV_SLOT_FLAGS_BAG = 0xA05;
constexpr uint32_t INV_SLOT_FLAGS_BAG_MARKED = 0xA25;
constexpr uint32_t INV_SLOT_FLAGS_BAR = 0x7;

enum : uint32_t {
    INV_SLOT_MSG_TARGET_DRAG = 77,   // const InvSlotTargetDrag*
    INV_SLOT_MSG_SET_BACKGROUND = 78,
    INV_SLOT_MSG_SET_EQUIP_MASK = 79,
    INV_SLOT_MSG_SET_FLAGS = 80,
    INV_SLOT_MSG_SET_HOTKEY = 81,    // a key code, 0 none
    INV_SLOT_MSG_SET_ITEM = 82,
    INV_SLOT_MSG_SET_HIGHLIGHT = 83,
};
// Payloads are const uint32_t* unless named.
struct InvSlotTargetDrag {
    uint32_t texture;  // archive file id of the cursor overlay, 0 none
    uint32_t kind;
    uint32_t tint;     // ARGB, 0 none
};
// Background indices.
constexpr uint32_t INV_SLOT_BACKGROUND_NONE = 15;
constexpr uint32_t INV_SLOT_BACKGROUND_OPEN = 13;

// Notifications to the parent.
enum : uint32_t {
    INV_SLOT_NOTIFY_BOOK_PAGE = 6,  // data: const InvBookPageDrag*
    INV_SLOT_NOTIFY_CLICK = 7,
    INV_SLOT_NOTIFY_USE = 8,        // a double click on a filled slot
    INV_SLOT_NOTIFY_HOVER = 9,      // data: the slot's item
    INV_SLOT_NOTIFY_MOVE = 10,      // data: const InvSlotMove*
    INV_SLOT_NOTIFY_EQUIP = 11,     // data: the item
    INV_SLOT_NOTIFY_DRAG_END = 12,
};
struct InvSlotMove {
    uint32_t item;
    uint32_t shift;  // 1 with Shift held
};

// The slot's size and the grid pitch of the bags.
constexpr float INV_SLOT_WIDTH = 39, INV_SLOT_HEIGHT = 48;
constexpr float INV_SLOT_PITCH_X = 41, INV_SLOT_PITCH_Y = 50;
// The drag threshold, squared, in UI units.
constexpr float INV_SLOT_DRAG_DISTANCE2 = 9;
constexpr float INV_SLOT_HOVER_SECONDS = 0.5f;

int32_t InvSlotProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// What a slot holding slotItem (0 empty) with these flags and equip mask
// answers a drag of kind carrying item; the rules of InvSlotProc's drag query.
int32_t InvSlotAccepts(uint32_t slotItem, uint32_t flags, uint32_t equipMask, uint32_t kind, uint32_t item);

// Uses the item shown by slot (a double click): targeting drags, direct
// use, equipping or a bag into a free bag slot.
void InvItemUse(FrameId slot, uint32_t item);

// ---- The bag frame (InvBagProc; create parameter: the bag slot) ----

constexpr uint32_t INV_BAG_STYLE_NO_PANEL = 0x1000;
constexpr uint32_t INV_BAG_STYLE_WIDTH_COLUMNS = 0x2000;
constexpr uint32_t INV_BAG_STYLE_CONTINUOUS = 0x4000;
constexpr int32_t  INV_BAG_CHILD_SLOT_FIRST = 2;  // slot n is child n + 2
constexpr uint32_t INV_BAG_MSG_MOVE_IN = 70;       // const InvSlotMove*: into any slot
constexpr uint32_t INV_BAG_NOTIFY_DRAG_END = 6;
constexpr uint32_t INV_BAG_NOTIFY_RESIZED = 7;
constexpr uint32_t INV_BAG_ART_BORDER = 134698;

int32_t InvBagProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The grid of a bag: its columns, its first column (a continued bag starts
// where the bags below it left off) and its size.
struct InvBagGrid {
    uint32_t columns;
    uint32_t firstColumn;
    float    width, height;
};
InvBagGrid InvBagMeasure(uint32_t bagSlot, uint32_t styles, float width);

// ---- The bag bar (InvBagsProc, form "Inventory-Bags") ----

constexpr int32_t  INV_BAGS_CHILD_TRASH = 5;  // children 0 to 4: bag slots 0 to 4
constexpr uint32_t INV_BAGS_MSG_SET_OPEN = 70;  // const uint32_t*: the bar index shown open
constexpr uint32_t INV_BAGS_NOTIFY_CLICK = 6;   // data: the bag slot
constexpr uint32_t INV_BAGS_NOTIFY_HOVER = 7;   // data: the bag slot
constexpr uint32_t INV_BAGS_KEY_FIRST = 178;    // the frame key opening bag 0

int32_t InvBagsProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The trash (InvTrashProc): takes items and empty bags and asks before it
// destroys one.
constexpr uint32_t INV_TRASH_ART = 122676;
int32_t InvTrashProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// A drop the inventory window takes: the storage gold (the doll spends it).
constexpr int32_t INV_ACCEPT_GOLD = 5;

// ---- The inventory window (InventoryProc, floating dialog "Inventory") ----

// Children; codes 0 to 4 are the frames of the carried bags (one shown).
constexpr int32_t INV_CHILD_BAGS = 6;
constexpr int32_t INV_CHILD_EQUIPMENT = 7;
constexpr int32_t INV_CHILD_HINT = 8;
constexpr int32_t INV_CHILD_ROSTER = 9;
enum : uint32_t {
    INV_MSG_OPEN_EQUIP_PACK = 70,  // in place of any other open bag
    INV_MSG_OPEN_PREFERRED = 71,   // the bag kept in value preference 9
    INV_MSG_OPEN_BAG = 72,         // const uint32_t*: a carried bag slot, unless it is open
    INV_MSG_TOGGLE_BAG = 73,       // const uint32_t*: a carried bag slot
};
// Notifications to the parent (the game view).
enum : uint32_t {
    INV_NOTIFY_BAG_OPENED = 6,       // data: the bag slot
    INV_NOTIFY_BAG_CHOSEN = 7,       // the player chose a bag
    INV_NOTIFY_QUERY_AGGREGATE = 8,  // data: uint32_t*, set to 1 while the all-bags view shows
    INV_NOTIFY_OPEN_EQUIP_SET = 9,
    INV_NOTIFY_OPEN_PVP_ITEM = 10,
};
int32_t InventoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- The equipment pane (InvEquipmentProc, form "Inventory-Equipment") ----

constexpr uint32_t INV_EQUIP_SLOTS = 9;
constexpr int32_t  INV_EQUIP_CHILD_BACKGROUND = 0;
constexpr int32_t  INV_EQUIP_CHILD_EQUIP_SETS = 1;
constexpr int32_t  INV_EQUIP_CHILD_DOLL = 2;
constexpr int32_t  INV_EQUIP_CHILD_SLOT_FIRST = 3;  // equip slot n is child n + 3
constexpr int32_t  INV_EQUIP_CHILD_GOLD = 13;
constexpr int32_t  INV_EQUIP_CHILD_PVP_ITEM = 14;
constexpr int32_t  INV_EQUIP_CHILD_CAPE = 15;
constexpr int32_t  INV_EQUIP_CHILD_SAVE_LOAD = 16;
constexpr int32_t  INV_EQUIP_CHILD_VIS_FIRST = 17;  // toggles 0 to 3
constexpr uint32_t INV_EQUIP_MSG_SET_AGENT = 70;    // const AgentId*
constexpr uint32_t INV_EQUIP_NOTIFY_EQUIP_SETS = 6;
constexpr uint32_t INV_EQUIP_NOTIFY_PVP_ITEM = 7;
int32_t InvEquipmentProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- The visibility toggles (InvVisibilityProc; create parameter 0 to 3:
// cape, helm, first and second costume) ----

constexpr uint32_t INV_VIS_TOGGLES = 4;
constexpr uint32_t INV_VIS_STATUS_NONE = 7;
constexpr int32_t  INV_VIS_CHILD_MENU = 0;
// The status the display flags give a toggle (INV_VIS_STATUS_NONE when no
// row matches), and the icon that shows it.
uint32_t InvVisibilityStatus(uint32_t toggle, uint32_t displayFlags);
uint32_t InvVisibilityIcon(uint32_t status);
int32_t  InvVisibilityProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- The weapon-set keys (InvEquipSetProc, form "Inventory-EquipSet") and
// the unclaimed items (InvAuxiliaryProc, form "Inventory-Aux") ----

int32_t InvEquipSetProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr int32_t INV_AUX_CHILD_ACCEPT_ALL = 0;  // slots are children 1 up
int32_t InvAuxiliaryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- The all-bags view (InvAggregateProc): the carried bags 0 to 3 in a
// scrolling view, one continuous grid while flag preference 87 is set ----

constexpr int32_t INV_AGGREGATE_CHILD_VIEW = 0;
constexpr int32_t INV_AGGREGATE_BAGS = 4;
int32_t InvAggregateProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- The upgrade confirmation (InvUpgradeProc; create parameter a
// const InvUpgradeOpen*): its close box refuses (127), its Accept accepts (128) ----

struct InvUpgradeOpen {
    uint32_t item;
    uint32_t value;  // not read by the window
    uint32_t upgradeItem;
    uint32_t targetItem;
};
constexpr int32_t INV_UPGRADE_CHILD_CANCEL = 0;
constexpr int32_t INV_UPGRADE_CHILD_ACCEPT = 1;
constexpr int32_t INV_UPGRADE_CHILD_QUESTION = 2;
constexpr int32_t INV_UPGRADE_CHILD_DESCRIPTION = 3;
constexpr int32_t INV_UPGRADE_CHILD_IMAGE = 4;
constexpr int32_t INV_UPGRADE_CHILD_NAME = 5;
int32_t InvUpgradeProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- The salvage window (InvSalvageProc; create parameter a const
// InvSalvageOpen*): the components the server offers (up to three) and the
// materials, choice 3.  Cancel and a polite close send 118; the materials
// 120 (asked first while a component is offered); a component 121.  The
// kit leaving the inventory closes it without a request.  Unless the item
// is a stack it tells the game view to forget the kit when it goes
// (UI_MSG_SALVAGE_TOOL {0, 0}). ----

struct InvSalvageOpen {
    uint32_t target;         // named in the prompt
    uint32_t components[3];  // 0: none
    uint32_t salvaged;
    uint32_t kit;
};
constexpr uint32_t INV_SALVAGE_CHOICE_MATERIALS = 3;
constexpr int32_t  INV_SALVAGE_CHILD_CONFIRM = 0;
constexpr int32_t  INV_SALVAGE_CHILD_CANCEL = 1;
constexpr int32_t  INV_SALVAGE_CHILD_SALVAGE = 2;
constexpr int32_t  INV_SALVAGE_CHILD_DETAIL = 3;
constexpr int32_t  INV_SALVAGE_CHILD_PROMPT = 4;
constexpr int32_t  INV_SALVAGE_CHILD_CHOICES = 5;  // item codes 0 to 3: the choices
constexpr int32_t  INV_SALVAGE_CHILD_IMAGE = 6;
// The chance a component survives, in percent, for the sum of the tiers of
// the player's two salvage titles: 50 less 3 per tier, never below 0; 0
// with a kit that takes materials only.
uint32_t InvSalvagePercent(uint64_t tierSum, bool materialsKit);
int32_t  InvSalvageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- The account storage (InvAccountProc; create parameter a
// const UiMsgOpenWindow*: value[0] the material storage, value[1] the
// extra pane) ----

constexpr uint32_t INV_STORAGE_PANES = 14;          // bag slots 7 to 20
constexpr uint32_t INV_STORAGE_PAGE_MATERIALS = 14;
constexpr uint32_t INV_STORAGE_PAGES = 15;
constexpr int32_t  INV_STORAGE_CHILD_PAGES = 0;
constexpr int32_t  INV_STORAGE_CHILD_GOLD = 1;
constexpr int32_t  INV_STORAGE_CHILD_DEPOSIT = 2;
constexpr int32_t  INV_STORAGE_CHILD_WITHDRAW = 3;
constexpr int32_t  INV_STORAGE_CHILD_SPLIT_DEPOSIT = 4;
constexpr int32_t  INV_STORAGE_CHILD_SPLIT_WITHDRAW = 5;
constexpr int32_t  INV_ACCEPT_STORAGE_TAB = 5;
// The panes that show a bag (bit n: pane n); the last needs the extra pane.
uint32_t InvStorageAvailablePanes(bool extraPane);
int32_t  InvAccountProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The material storage page (InvMaterialBagProc; bag slot 5, one slot per
// material); its message INV_BAG_MSG_MOVE_IN stores an item of a material.
enum : uint32_t {
    INV_MATERIAL_SLOT_MSG_HIGHLIGHT = 71,  // const uint32_t*: on
    INV_MATERIAL_SLOT_MSG_SET_ITEM = 72,   // const uint32_t*: 0 none
    INV_MATERIAL_SLOT_MSG_GET_ITEM = 73,   // reply: uint32_t*
};
Vec2    InvMaterialPageSize(uint32_t slots);
int32_t InvMaterialBagProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
