// The skill tip: what shows when the pointer rests on a skill anywhere in
// the interface.  The skill's name, its cost and timing icons (the skill
// stat controls) and its description at an agent's level, at a given level
// or over every rank, optionally with a hint naming the key that lets
// heroes use the skill.  The description follows the agent's attribute, the
// skill's title and the concise-descriptions preference while the tip is
// open.
//
// The record is checked, never asserted: a skill past the table shows text
// 3 and reads no row, a power type past 2 counts as 1, and with both hint
// flags only the first hint shows (logged).
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

struct TipSkillMsgCreate {
    enum : uint32_t {
        FLAG_SHOW_HINT = 0x1,            // text 54515
        FLAG_SHOW_ENABLE_AI_HINT = 0x2,  // text 56680
    };
    enum : uint32_t {
        POWER_AGENT = 0,  // at the agent's level of the skill's attribute or title
        POWER_NONE = 1,   // over every rank
        POWER_LEVEL = 2,  // at the level below
    };
    uint32_t skill;
    uint32_t flags;
    uint32_t powerType;
    uint32_t agent;
    uint32_t level;
};

enum : int32_t {
    GM_TIP_SKILL_CHILD_DESCRIPTION = 11,
    GM_TIP_SKILL_CHILD_NAME = 12,
    // The stats under their stat types (gmctlskstat.h), 1 to 9.
};
constexpr float    GM_TIP_SKILL_STAT_WIDTH = 35;
constexpr float    GM_TIP_SKILL_MIN_WIDTH = 200;
constexpr uint32_t GM_TIP_SKILL_HINT_ACTION = 208;  // the key action the hints name

int32_t GmTipSkillProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The frame's tip becomes the skill tip of the record (copied whole).
void GmTipSkillSet(FrameId frameId, uint32_t tipStyles, const TipSkillMsgCreate& record);
