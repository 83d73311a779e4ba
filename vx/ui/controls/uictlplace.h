// The placement overlay: while the interface is being customised, a frame
// lying exactly over one of the game view's windows (a sibling under the same
// parent) that shows the window's outline, title and eight handles.  Dragging
// the overlay moves the window, dragging a handle resizes it, and the arrow
// keys nudge it by one screen pixel; every move is stored at once as the
// window's placement preference.
//
// Create parameter: a const UiCtlPlaceCreate*.  A window that has no size yet
// (not laid out) gets its overlay on the first timing pass that finds it
// placed.  The overlay destroys itself on UI_MSG_CUSTOMIZE_END and shows or
// hides itself with UI_MSG_CUSTOMIZE_MODE.
#pragma once

#include "engine/frame/frplace.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

struct UiCtlPlaceCreate {
    int32_t  windowCode;  // the window's child code under the overlay's parent
    uint32_t pref;        // its window preference
};

// A window style: its overlay never anchors it to the parent's centre.
constexpr uint32_t UI_PLACE_WINDOW_STYLE_NO_CENTER = 0x800;

// Handles: FRAME_NC_TOP_LEFT (4) to FRAME_NC_LEFT (11), FRAME_NC_TITLE (12) the whole.
constexpr float    UI_PLACE_HANDLE = 8;
constexpr uint32_t UI_PLACE_COLOR_FOCUS = 0xFFFFFF00;
constexpr uint32_t UI_PLACE_COLOR_HOVER = 0xFFFFFFFF;
constexpr uint32_t UI_PLACE_COLOR = 0xFFC8C8C8;
constexpr uint32_t UI_PLACE_DASHED = 0x0F0F0F0F;

int32_t UiCtlPlaceProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The anchors that keep a rectangle at pos, size in a parent of that size
// near the edges it is closest to; with centring, a rectangle across the
// middle third keeps to the centre on that axis.
uint32_t UiCtlPlaceAnchors(Vec2 pos, Vec2 size, Vec2 parent, bool centre);
