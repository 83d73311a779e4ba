// Inventory slots, bags, the bag bar and the trash.  A slot shows one item
// of the inventory over a background picture, starts drags, answers drops
// and turns a double click into use; a bag frame lays out one bag's slots
// as a grid (bags may flow on into one grid); the bag bar holds the five
// carried bags and the trash.  Windows that hold bags only create bag
// frames and answer their notifications; the moves themselves go out as
// UI_MSG_ITEM_MOVE_TO_BAG and UI_MSG_GIVE_ITEM_TO_AGENT for the game view.
#pragma once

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
