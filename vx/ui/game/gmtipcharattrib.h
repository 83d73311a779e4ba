// The attribute tip: what an attribute of an agent is and what raising or
// lowering it costs.  The tip frame's styles choose the sections: its levels
// (GM_TIP_ATTRIB_STYLE_LEVELS), what lowering it returns
// (GM_TIP_ATTRIB_STYLE_LOWER) and what raising it takes
// (GM_TIP_ATTRIB_STYLE_RAISE); with none of them, its name and description.
// The text follows the agent's attribute and free points while open.
//
// The record is checked, never asserted: an attribute from 51 up (or no
// record) logs once and shows text 3.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t GM_TIP_ATTRIB_STYLE_LEVELS = 0x1000;
constexpr uint32_t GM_TIP_ATTRIB_STYLE_LOWER = 0x2000;
constexpr uint32_t GM_TIP_ATTRIB_STYLE_RAISE = 0x4000;
constexpr int32_t  GM_TIP_ATTRIB_CHILD_TEXT = 0;
constexpr float    GM_TIP_ATTRIB_MAX_WIDTH = 400;

struct GmTipCharAttribCreate {
    uint32_t agent;
    uint32_t attribute;
};

int32_t GmTipCharAttribProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The frame's tip becomes the attribute tip of the record (copied whole).
void GmTipCharAttribSet(FrameId frameId, uint32_t tipStyles, const GmTipCharAttribCreate& record);
