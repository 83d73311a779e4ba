// The map window: the map around the player drawn through an ordered list
// of layers (wmlayers.h), with the player's arrow on top.
// One procedure serves the floating map window (floating dialog 23) and the
// inset of the world map screen (style WM_WINDOW_STYLE_INSET, zoom 1, the
// mission's rectangle).  The floating window zooms with the wheel (and a
// drag with the second button), pans by dragging with the first, and
// follows the player again a second after a drag; a drop of drag kind 0
// inside the loaded map notifies the parent (6) with the world point.
#pragma once

#include "vx/ui/game/map/wmcoord.h"

#include "engine/frame/frplace.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t WM_WINDOW_STYLE_INSET = 0x1000;
constexpr uint32_t WM_WINDOW_NOTIFY_DROP = 6;  // notifyData: a const Vec2* world point
constexpr uint32_t WM_ART_ARROW = 23867;
constexpr uint32_t WM_ART_ARROW_OBSERVER = 158487;
constexpr uint32_t WM_ART_DRAG_CURSOR = 89821;
constexpr uint32_t WM_TEXT_TITLE = 699;
constexpr uint32_t WM_TEXT_TITLE_MAP = 55784;

// Control messages.
constexpr uint32_t WM_WINDOW_MSG_GET_CENTER = FRAME_MSG_EX + 1;  // reply: float[2], the current centre (map units)
constexpr uint32_t WM_WINDOW_MSG_SET_ANCHOR = FRAME_MSG_EX + 2;  // payload: Vec2, the inset's callout anchor in the parent
constexpr uint32_t WM_WINDOW_MSG_INSPECT = FRAME_MSG_EX + 3;     // reply: WmLayerInfo (wmlayers.h)

// The arrow's world transform at map point p: its up (0, 1) turned to the
// unit look direction (x east, y north) and scaled to keep its screen size.
void    WmArrowTransform(WmPoint p, Vec2 look, float zoom);

// The inset's callout: a translucent wedge from the frame's client
// rectangle towards anchor (a point in the parent), added to content layer
// 0; none while the anchor lies inside.  Returns the triangles drawn.  The
// world map screen's travel dialog draws the same.
unsigned WmCalloutDraw(FrameId frameId, Vec2 anchor, const FrameRectF& client);

int32_t MapWindowProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
