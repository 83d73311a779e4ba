// Money on the screen: the gold display (platinum and gold with their icons,
// the player's own gold or a price), the gold edit (an amount between a
// minimum and a maximum in two boxes with spins), the gold split dialog
// that asks for an amount with a gold edit, and the transfer limits between
// the character's and the storage's gold.  1000 gold make one platinum.
//
// What the player types is untrusted: a box's text is parsed in 64 bits and
// an amount outside [minimum, maximum] is refused with the boxes rewritten
// (a paste is not bound by the boxes' lengths); steps saturate.
#pragma once

#include "engine/frame/frdraw.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t GM_GOLD_PER_PLATINUM = 1000;
constexpr uint32_t GM_GOLD_CHARACTER_MAX = 100000;
constexpr uint32_t GM_GOLD_STORAGE_MAX = 1000000;

// The character's and the storage's gold; 0 before the player has an
// inventory (the item client asserts on one then).
uint32_t GmGoldCharacter();
uint32_t GmGoldStorage();
// Gold that may move from the character to storage, and back.
uint32_t GmGoldMaxDeposit();
uint32_t GmGoldMaxWithdraw();

// ---- the gold display ---------------------------------------------------------

constexpr uint32_t GM_GOLD_STYLE_LEFT = 0x1000;             // parts laid out from the left edge
constexpr uint32_t GM_GOLD_STYLE_ALWAYS_PLATINUM = 0x2000;  // the platinum part even below 1000
constexpr uint32_t GM_GOLD_STYLE_NO_DRAG = 0x4000;          // icons start no drag
constexpr uint32_t GM_GOLD_STYLE_CHARACTER = 0x8000;        // the character's gold, kept current
constexpr uint32_t GM_GOLD_STYLE_STORAGE = 0x10000;         // the storage gold (without CHARACTER)
constexpr uint32_t GM_GOLD_STYLE_AFFORD = 0x20000;          // red beyond the character's gold
constexpr uint32_t GM_GOLD_STYLE_AFFORD_ACCOUNT = 0x40000;  // red beyond character and storage gold
constexpr uint32_t GM_GOLD_STYLE_PLAIN = 0x80000;           // the whole value and a label, no platinum

constexpr int32_t GM_GOLD_CHILD_GOLD_ICON = 0;
constexpr int32_t GM_GOLD_CHILD_PLATINUM_ICON = 1;
constexpr int32_t GM_GOLD_CHILD_GOLD_TEXT = 2;
constexpr int32_t GM_GOLD_CHILD_PLATINUM_TEXT = 3;
constexpr int32_t GM_GOLD_CHILD_LABEL = 4;

constexpr uint32_t GM_GOLD_MSG_SET_VALUE = 70;  // payload: const uint32_t*
// Passed on from an icon: a drag of the display's gold ended (data: the
// drag-end record, const FrameMsgDragSource*).
constexpr uint32_t GM_GOLD_NOTIFY_DRAG_END = 6;

constexpr uint32_t GM_GOLD_COLOR = 0xFFFFEAB8;
constexpr uint32_t GM_GOLD_COLOR_UNAFFORDABLE = 0xFFFC423B;

// The two icons (image 0 platinum, 1 gold) of 32 x 32 in a 64 x 32 art.
constexpr uint32_t GM_GOLD_ART_ICONS = 151860;
constexpr uint32_t GM_GOLD_ART_GRAB = 151861;  // the grab cursor, hot spot 7, 14
constexpr uint32_t GM_GOLD_IMAGE_PLATINUM = 0, GM_GOLD_IMAGE_GOLD = 1;

// Drag kinds of the display's gold.
constexpr uint32_t GM_GOLD_DRAG_CHARACTER = 3;
constexpr uint32_t GM_GOLD_DRAG_STORAGE = 4;

int32_t GmGoldProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// An icon; its create parameter a const GmGoldIconCreate* (the list is
// duplicated).  Styles: which gold it drags.
constexpr uint32_t GM_GOLD_ICON_STYLE_CHARACTER = 0x1000;
constexpr uint32_t GM_GOLD_ICON_STYLE_STORAGE = 0x2000;
struct GmGoldIconCreate {
    uint32_t        imageIndex;
    HFrameImageList imageList;
};
int32_t GmGoldIconProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the gold edit -------------------------------------------------------------

constexpr uint32_t GM_GOLD_EDIT_STYLE_DEPOSIT = 0x1000;   // the maximum is GmGoldMaxDeposit
constexpr uint32_t GM_GOLD_EDIT_STYLE_WITHDRAW = 0x2000;  // GmGoldMaxWithdraw
constexpr uint32_t GM_GOLD_EDIT_STYLE_SPEND = 0x4000;     // the character's gold

constexpr int32_t GM_GOLD_EDIT_CHILD_EDIT_GOLD = 0;
constexpr int32_t GM_GOLD_EDIT_CHILD_EDIT_PLATINUM = 1;
constexpr int32_t GM_GOLD_EDIT_CHILD_ICON_GOLD = 2;
constexpr int32_t GM_GOLD_EDIT_CHILD_ICON_PLATINUM = 3;
constexpr int32_t GM_GOLD_EDIT_CHILD_SPIN_GOLD = 4;
constexpr int32_t GM_GOLD_EDIT_CHILD_SPIN_PLATINUM = 5;

// Messages 73 to 76 refresh the boxes without notifying.
enum : uint32_t {
    GM_GOLD_EDIT_MSG_FOLLOW = 70,       // value: 1 follows the gold messages, 0 stops (modes only)
    GM_GOLD_EDIT_MSG_GET_VALUE = 71,    // reply: uint32_t*
    GM_GOLD_EDIT_MSG_GET_MAXIMUM = 72,  // reply: uint32_t*
    GM_GOLD_EDIT_MSG_SET_VALUE = 73,    // payload: const uint32_t*, clamped
    GM_GOLD_EDIT_MSG_SET_LARGEST = 74,  // the largest allowed value
    GM_GOLD_EDIT_MSG_SET_MAXIMUM = 75,  // payload: const uint32_t*
    GM_GOLD_EDIT_MSG_SET_MINIMUM = 76,  // payload: const uint32_t*
};
constexpr uint32_t GM_GOLD_EDIT_NOTIFY_VALUE = 6;    // data: the value the player chose
constexpr uint32_t GM_GOLD_EDIT_NOTIFY_MAXIMUM = 7;  // data: the new maximum
constexpr uint32_t GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM = 8;

int32_t GmGoldEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the gold split dialog -----------------------------------------------------

// Create parameter of GmGoldSplitProc; its styles 0x1000 and 0x2000 make the
// edit a deposit or a withdrawal, else it spends the character's gold.
struct GmGoldSplitCreate {
    const wchar_t* prompt;  // coded
    const wchar_t* ok;      // coded
};
constexpr int32_t GM_GOLD_SPLIT_CHILD_PROMPT = 0;
constexpr int32_t GM_GOLD_SPLIT_CHILD_EDIT = 1;
constexpr int32_t GM_GOLD_SPLIT_CHILD_MAX = 2;
constexpr int32_t GM_GOLD_SPLIT_CHILD_OK = 3;
constexpr int32_t GM_GOLD_SPLIT_CHILD_CANCEL = 4;
constexpr uint32_t GM_GOLD_SPLIT_STYLE_DEPOSIT = 0x1000;
constexpr uint32_t GM_GOLD_SPLIT_STYLE_WITHDRAW = 0x2000;
constexpr uint32_t GM_GOLD_SPLIT_NOTIFY_AMOUNT = 6;  // data: the amount

// The dialog's frame procedure; creators add the UI dialog class.
int32_t GmGoldSplitProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
