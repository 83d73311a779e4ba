// The tool tips of items: the name and description of an item, a PvP item,
// an account unlock or an element, in the tip frame (UiCtlTipProc is their
// base).  Windows attach them with FrameSetTip, the create record copied:
//   const GmTipItemCreate tip = {GM_TIP_ITEM_MODE_ITEM, itemId, flags};
//   GmTipItemAttach(slot, 0, tip);
// The item tips follow UI_MSG_ITEM_CHANGED of their items, so a dyed or
// upgraded item shows its new texts while the tip is open.
//
// Ids are checked before anything is read: an item the item client does not
// hold, a PvP index from ITEM_PVP_ITEM_COUNT, an unlock from
// ITEM_PVP_UNLOCK_COUNT, an element from ITEM_ELEMENTS, or a missing create
// record gives an empty tip and a log line.  Once the item leaves its bag
// (UI_MSG_BAG_ITEM_REMOVED) the tip keeps the texts it shows.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Children: markup texts, the title in text style 7.
constexpr int32_t GM_TIP_ITEM_CHILD_DESC = 0;
constexpr int32_t GM_TIP_ITEM_CHILD_TITLE = 1;
constexpr int32_t GM_TIP_ITEM_CHILD_DESC_B = 2;   // two-item tip
constexpr int32_t GM_TIP_ITEM_CHILD_TITLE_B = 3;  // two-item tip
constexpr int32_t GM_TIP_ITEM_CHILD_STACK = 2;    // stack tip: the stack line

constexpr float    GM_TIP_ITEM_WIDTH = 400;  // the widest a tip lays out
constexpr float    GM_TIP_ITEM_GAP = 5;      // between a title and its description

// Texts.
constexpr uint32_t GM_TIP_TEXT_EMPTY = 1;
constexpr uint32_t GM_TIP_TEXT_STACKS = 1060;     // {name, full stacks, stack size}
constexpr uint32_t GM_TIP_TEXT_STACK_OF = 1061;   // {name, stack size}
constexpr uint32_t GM_TIP_TEXT_ELEMENT = 2457;    // + bit 0 of the element's kind

// Tip frame style of an item tip (mode 0): the item's texts are built for the
// character whose inventory holds it, so level-bound values show at its level.
constexpr uint32_t GM_TIP_ITEM_STYLE_OWNER = 0x1000;
constexpr uint8_t  GM_TIP_ITEM_NO_LEVEL = 255;  // the agent view's "no level"

// The level the agent view holds for the character (the controlled one or an
// active hero) whose inventory holds the item; 0 when the item lies in no
// such inventory or the agent view does not know the character.
uint32_t GmTipItemOwnerLevel(uint32_t itemId);

enum : uint32_t {
    GM_TIP_ITEM_MODE_ITEM = 0,
    GM_TIP_ITEM_MODE_PVP = 1,
    GM_TIP_ITEM_MODE_UNLOCK = 2,
    GM_TIP_ITEM_MODES = 3,
};

struct GmTipElementCreate {
    uint32_t element;
};
struct GmTipItemCreate {
    uint32_t mode;  // GM_TIP_ITEM_MODE_*
    uint32_t id;    // the item, the PvP item index or the unlock
    uint32_t flags; // the item client's name flags
};
struct GmTipItemValueCreate {
    uint32_t itemId;
    uint32_t value;
    uint32_t flags;
};
struct GmTipItemPairCreate {
    uint32_t itemA, itemB;
    uint32_t flags;
};
struct GmTipItemStackCreate {
    uint32_t itemId;
    uint32_t stackSize;  // 0: the plain name, no stack line
    uint32_t flags;
};

int32_t GmTipElementProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmTipItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmTipItemValueProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmTipItemPairProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmTipItemStackProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// FrameSetTip with the procedure of the record and a copy of it.
void GmTipElementAttach(FrameId frameId, uint32_t tipStyles, const GmTipElementCreate& record);
void GmTipItemAttach(FrameId frameId, uint32_t tipStyles, const GmTipItemCreate& record);
void GmTipItemValueAttach(FrameId frameId, uint32_t tipStyles, const GmTipItemValueCreate& record);
void GmTipItemPairAttach(FrameId frameId, uint32_t tipStyles, const GmTipItemPairCreate& record);
void GmTipItemStackAttach(FrameId frameId, uint32_t tipStyles, const GmTipItemStackCreate& record);
