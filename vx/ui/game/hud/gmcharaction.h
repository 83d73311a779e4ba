// A button that opens a drop-down list of the actions that apply to one
// character, named after it (as the friends list offers for a friend).
// Choosing one tells the owning row; the menu itself sends nothing.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t GM_CHAR_ACTIONS = 6;
constexpr uint32_t GM_CHAR_ACTION_NONE = GM_CHAR_ACTIONS;
constexpr unsigned GM_CHAR_ACTION_NAME_CHARS = 20;

// Create parameter (required): the actions shown (bit k: action k) and the
// character's name, copied and cut to GM_CHAR_ACTION_NAME_CHARS - 1.
struct GmCharActionCreate {
    uint32_t       actionMask;
    const wchar_t* name;
};

// Child 0 while open: the list, hanging below the button; item code =
// action.
constexpr int32_t  GM_CHAR_ACTION_CHILD_MENU = 0;
constexpr uint32_t GM_CHAR_ACTION_NOTIFY_CHOSEN = 9;  // data: the action
int32_t GmCharActionProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// An item: message 70 {on} highlights it; a release of the primary button
// notifies 6.
constexpr uint32_t GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT = 70;
constexpr uint32_t GM_CHAR_ACTION_ITEM_NOTIFY_CHOSEN = 6;
int32_t GmCharActionItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
