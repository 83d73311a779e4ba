// The item slot: one item as the inventory, vendor, trade and storage
// windows, the creation lists and the dragged-item frame show it.  A slot
// background with a state look (tinted by rarity when the player wants
// that), the icon, a state overlay, a mark, the key that uses the item and
// its stack count, drawn as ten quads of one slot-sized unit square.  While
// the item's file is not yet in the data archive a waiting child shows a
// placeholder over the slot and polls the archive; once the file is there
// it fades away and the slot draws the real icon.  The slot gives its frame
// the item's tool tip.
//
// Three kinds of item: 0 one of the item client's items (by item id), 1 a
// PvP item (by PvP item index and variant), 2 a PvP unlock (by unlock
// index).  Item id 0 is an empty slot.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t GM_CTL_ITEM_TYPE_ITEM = 0;
constexpr uint32_t GM_CTL_ITEM_TYPE_PVP_ITEM = 1;
constexpr uint32_t GM_CTL_ITEM_TYPE_PVP_UNLOCK = 2;
constexpr uint32_t GM_CTL_ITEM_TYPES = 3;  // also: no type

// Look and behaviour bits of the create record and message 73.
constexpr uint32_t GM_CTL_ITEM_FLAG_NO_BACKGROUND = 0x1;   // so is 0x2
constexpr uint32_t GM_CTL_ITEM_FLAG_NO_BACKGROUND_2 = 0x2;
constexpr uint32_t GM_CTL_ITEM_FLAG_DISABLED = 0x4;        // background and overlay state 3
constexpr uint32_t GM_CTL_ITEM_FLAG_GHOST = 0x8;           // overlay state 2, icon at alpha 192, no tip
constexpr uint32_t GM_CTL_ITEM_FLAG_STACK = 0x20;          // show the stack count
constexpr uint32_t GM_CTL_ITEM_FLAG_MARK_A = 0x40;
constexpr uint32_t GM_CTL_ITEM_FLAG_MARK_B = 0x80;         // wins over mark A
constexpr uint32_t GM_CTL_ITEM_FLAG_TIP_LEFT = 0x100;      // tip placement 10 and 5 instead of 12 and 3
constexpr uint32_t GM_CTL_ITEM_FLAG_REPLACEMENT_ICON = 0x200;
constexpr uint32_t GM_CTL_ITEM_FLAG_NO_TIP = 0x400;
constexpr uint32_t GM_CTL_ITEM_FLAG_HIGHLIGHT = 0x800;     // overlay state 1
constexpr uint32_t GM_CTL_ITEM_FLAG_SELECTED = 0x1000;     // background state 2

// Messages (payload in the pointer unless a record is named).
constexpr uint32_t GM_CTL_ITEM_MSG_GET_ITEM = 70;        // reply: uint32_t item id
constexpr uint32_t GM_CTL_ITEM_MSG_GET_STACK = 71;       // reply: uint32_t count shown
constexpr uint32_t GM_CTL_ITEM_MSG_SET_STACK = 72;       // the override, at most GM_CTL_ITEM_STACK_OVERRIDE_MAX, or ~0u
constexpr uint32_t GM_CTL_ITEM_MSG_SET_FLAGS = 73;
constexpr uint32_t GM_CTL_ITEM_MSG_SET_HOTKEY = 74;      // 0: none
constexpr uint32_t GM_CTL_ITEM_MSG_SET_ITEM = 75;        // const GmCtlItemImageItem*
constexpr uint32_t GM_CTL_ITEM_MSG_SET_SIZE = 76;        // const Vec2*: the measured size

constexpr uint32_t GM_CTL_ITEM_STACK_NONE = 0xFFFFFFFF;
constexpr uint32_t GM_CTL_ITEM_STACK_OVERRIDE_MAX = 250;  // the largest stack an item has
// The waiting child's notification to the slot, and the slot's child code for it.
constexpr uint32_t GM_CTL_ITEM_NOTIFY_FILE_ARRIVED = 6;
constexpr int32_t  GM_CTL_ITEM_CHILD_WAIT = 0;

// The create record (a missing record leaves an empty slot).
struct GmCtlItemImageCreate {
    uint32_t flags;
    uint32_t extra;  // a PvP item's variant
    uint32_t itemId;
    uint32_t type;
};
struct GmCtlItemImageItem {
    uint32_t extra;
    uint32_t itemId;
    uint32_t type;
};

int32_t GmCtlItemImageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The waiting child; create param: const GmCtlItemImageItem*.
int32_t GmCtlItemImageWaitProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Whether the item's file (or a composite item's geometry file) is in the
// data archive; false for an item without a record.
bool GmCtlItemImageFileExists(uint32_t itemId, uint32_t type);

// ---- The drawing rules, for the windows' tests --------------------------------

// The shown stack count is clamped to this, so no digit cell is above 9.
constexpr uint32_t GM_CTL_ITEM_STACK_SHOWN_MAX = 9999;
// The digit cells of a count, most significant first, into digits; their
// number (0 for a count of 0 or 1).
uint32_t GmCtlItemImageDigits(uint32_t count, uint32_t digits[4]);
// The glyph cell of a hot-key code; GM_CTL_ITEM_NO_GLYPH when it shows none.
constexpr uint32_t GM_CTL_ITEM_NO_GLYPH = 0xFFFFFFFF;
uint32_t GmCtlItemImageHotkeyCell(uint32_t code);
// The background colour of an item's data flags while rarity tints are on.
uint32_t GmCtlItemImageTint(uint32_t dataFlags);

// Texture rectangle of cell `index` of a grid of cellW x cellH cells
// (`columns` a row) in a texture of texW x texH; v0 is the top edge.
struct GmCtlItemImageUv {
    float u0, v0, u1, v1;
};
GmCtlItemImageUv GmCtlItemImageCellUv(uint32_t index, uint32_t columns, float cellW, float cellH, float texW,
                                      float texH);
