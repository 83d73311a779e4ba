// What a skill costs and how long it takes, one statistic at a time: the
// skill stat control is one icon and one value (energy, adrenaline,
// activation, recharge, upkeep, sacrifice) with a tip naming it.  Skill
// list rows, the skill card and the skill tip show the same stats of a
// skill by one rule (GmCtlSkillStatsOf).
//
// The create record is checked: a stat type of GM_CTL_SKILL_STAT_TYPES or
// more, or a skill id past the table, is refused (logged) and the control
// shows the type-0 stat, no value.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

struct SkillData;

enum : uint32_t {
    GM_CTL_SKILL_STAT_NONE = 0,
    GM_CTL_SKILL_STAT_ADRENALINE = 1,
    GM_CTL_SKILL_STAT_FIVE = 2,
    GM_CTL_SKILL_STAT_ENERGY = 3,
    GM_CTL_SKILL_STAT_SACRIFICE = 4,
    GM_CTL_SKILL_STAT_ACTIVATION = 5,
    GM_CTL_SKILL_STAT_RECHARGE = 6,
    GM_CTL_SKILL_STAT_UPKEEP = 7,
    GM_CTL_SKILL_STAT_NONE2 = 8,
    GM_CTL_SKILL_STAT_VALUE = 9,  // the skill's shown value, with skill flag 0x1
    GM_CTL_SKILL_STAT_TYPES = 10,
};

// The icons: eleven 16 x 16 cells of a 128 x 32 art, eight a row.
constexpr uint32_t GM_CTL_SKILL_STAT_ART = 265560;
constexpr int32_t  GM_CTL_SKILL_STAT_CHILD_ICON = 0;
constexpr int32_t  GM_CTL_SKILL_STAT_CHILD_VALUE = 1;
// The skill's third scaled number holds this at rank 0 for an energy upkeep.
constexpr uint32_t GM_CTL_SKILL_UPKEEP_ENERGY = 0x20000;

// Create parameter: a const GmCtlSkillStatCreate* (required).
struct GmCtlSkillStatCreate {
    uint32_t skill;
    uint32_t statType;
};
int32_t GmCtlSkillStatProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The stats a skill shows, each GM_CTL_SKILL_STAT_TYPES when it has none:
// its cost (energy, else adrenaline), its activation (when not 0), its
// recharge (when set and not SKILL_RECHARGE_NONE) and its upkeep (an energy
// upkeep, else a sacrifice, else its shown value with skill flag 0x1).
struct GmCtlSkillStats {
    uint32_t cost, activation, recharge, upkeep;
};
GmCtlSkillStats GmCtlSkillStatsOf(const SkillData& row);
// A type's icon cell, value text (a temporary coded string) and tip text id;
// the tip shows the value as parameter 10.
uint32_t       GmCtlSkillStatIconCell(uint32_t statType);
const wchar_t* GmCtlSkillStatValueText(const SkillData& row, uint32_t statType);
uint32_t       GmCtlSkillStatTipText(uint32_t statType);
