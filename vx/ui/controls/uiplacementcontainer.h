// The placement container: a frame, transparent to the mouse, that keeps
// its item frames at its own nearest edge or centre, so that items stay
// where the player put the container when it is resized or moved.
#pragma once

#include "engine/frame/frplace.h"

#include <stdint.h>

// Create parameter: the first anchor word (FRAME_ANCHOR_LEFT, _RIGHT,
// _BOTTOM, _TOP; no horizontal or vertical bit: centred on that axis), a
// plain integer.  Every move within its parent chooses the anchors again by
// the nearest-edge rule (UiChooseAnchor).
constexpr uint32_t UI_PLACEMENT_MSG_CREATE_ITEM = 70;   // payload: const UiPlacementItem*; reply: FrameId* or null
constexpr uint32_t UI_PLACEMENT_MSG_DESTROY_ITEM = 71;  // payload: the child code
constexpr uint32_t UI_PLACEMENT_MSG_GET_ITEM = 72;      // payload: the child code; reply: FrameId*
// Items are made with their style plus these bits (the parent lays them out).
constexpr uint32_t UI_PLACEMENT_ITEM_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;

struct UiPlacementItem {
    uint32_t  style;
    int32_t   childCode;
    FrameProc proc;
    uintptr_t createParam;
};

int32_t UiPlacementContainerProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
