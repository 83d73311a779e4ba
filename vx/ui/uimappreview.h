// The map preview: a square picture of a map, its preview art from the game
// constants, downloaded on demand, with an optional panel behind it and a
// caption.  Create parameter: the map id (CONST_MAPS: no picture yet).
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t UI_MAP_PREVIEW_MSG_SHOW = 70;         // payload: the map id
constexpr uint32_t UI_MAP_PREVIEW_STYLE_NO_PANEL = 0x1000;
constexpr uint32_t UI_MAP_PREVIEW_STYLE_NO_CAPTION = 0x2000;
// The picture of map 0 (no particular map), and the colour of a map without
// preview art.
constexpr uint32_t UI_MAP_PREVIEW_DEFAULT_ART = 164483;
constexpr uint32_t UI_MAP_PREVIEW_NO_ART_COLOR = 0xFFFF00FF;

enum : int32_t {
    UI_MAP_PREVIEW_CHILD_IMAGE = 0,
    UI_MAP_PREVIEW_CHILD_CAPTION = 1,
};

int32_t UiMapPreviewProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
FrameId UiMapPreviewCreate(FrameId parent, uint32_t style, int32_t childCode, uint32_t mapId);
