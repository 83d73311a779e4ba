// The upkeep tip: the tip of an effect the character maintains (the
// effects monitor's upkeeps).  Three rows: the skill's name, who the effect
// is on (a character's name, else "a target" text) and a fixed line.  A
// skill past the table shows text 3, logged.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr int32_t  GM_UPKEEP_INFO_CHILD_SKILL = 0;
constexpr int32_t  GM_UPKEEP_INFO_CHILD_TARGET = 1;
constexpr int32_t  GM_UPKEEP_INFO_CHILD_NOTE = 2;
constexpr uint32_t GM_UPKEEP_INFO_SKILL_COLOR = 0xFFFFFF80;
constexpr uint32_t GM_UPKEEP_INFO_TEXT_COLOR = 0xFFFFFFFF;

struct GmUpkeepInfoCreate {
    uint32_t buff;   // the effect's id
    uint32_t skill;
    uint32_t agent;  // the agent the effect is on
};

int32_t GmUpkeepInfoProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The frame's tip becomes the upkeep tip of the record (copied whole).
void GmUpkeepInfoSet(FrameId frameId, uint32_t tipStyles, const GmUpkeepInfoCreate& record);
