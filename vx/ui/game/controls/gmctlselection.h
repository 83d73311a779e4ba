// Small controls of the game's library that other windows embed: the
// selection highlight behind selectable rows, and the edit box that gives
// up the keyboard focus once the player has finished an entry.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// ---- Selection highlight ---------------------------------------------------------

// Transparent to the mouse; draws the highlight frame for its state around
// itself (nothing while neither is set).
constexpr uint32_t GM_SELECTION_MSG_SET_HOVERED = 70;   // payload: 0 or 1
constexpr uint32_t GM_SELECTION_MSG_SET_SELECTED = 71;  // payload: 0 or 1
constexpr uint32_t GM_SELECTION_HOVERED = 0x1;
constexpr uint32_t GM_SELECTION_SELECTED = 0x2;
constexpr unsigned GM_SELECTION_LAYER = 0;
int32_t GmCtlSelectionProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Edit box that gives up the focus --------------------------------------------

// Base UiCtlEditProc.  On its own Enter, Escape or Tab notification (9, 10,
// 11) the keyboard focus goes to nobody, unless the style keeps it for that
// one.  The low style bits are the frame system's (hidden, disabled), so
// the keep bits are the edit box's own.
constexpr uint32_t GM_EDIT_STYLE_KEEP_ON_ENTER = 0x4000000;
constexpr uint32_t GM_EDIT_STYLE_KEEP_ON_ESCAPE = 0x8000000;
constexpr uint32_t GM_EDIT_STYLE_KEEP_ON_TAB = 0x10000000;
int32_t GmCtlEditBoxProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
