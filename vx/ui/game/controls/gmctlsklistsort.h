// How a skill list groups and orders its skills: one strategy per sort
// method (attribute or title, chapter, cost, elite, profession, recharge,
// type, activation) gives a skill's group code, the group's sort code and
// its title; groups order by sort code, then title, and entries by their
// names, both by UTF-16 code units.  Also the choice lists of the skill
// lists' three value preferences (rarity filter, sort method, view mode).
//
// Skill ids are the callers' to check: GmCtlSkillListIsSkill says whether
// a row may be read.
#pragma once

#include "vx/pref/pref.h"

#include <stdint.h>

enum : uint32_t {
    SKILL_LIST_SORT_BY_ATTRIBUTE = 0,
    SKILL_LIST_SORT_BY_CHAPTER = 1,
    SKILL_LIST_SORT_BY_COST = 2,
    SKILL_LIST_SORT_BY_ELITE = 3,
    SKILL_LIST_SORT_BY_PROFESSION = 4,
    SKILL_LIST_SORT_BY_RECHARGE = 5,
    SKILL_LIST_SORT_BY_TYPE = 6,
    SKILL_LIST_SORT_BY_ACTIVATION = 7,
};
constexpr uint32_t SKILL_LIST_VIEW_MODES = 3;  // large icons, small icons, rows
constexpr uint32_t SKILL_LIST_RARITIES = 3;
constexpr uint32_t CHAPTER_GROUPING_CHAPTER_TERM = 6;

struct GmCtlSkillListGroupKey {
    uint32_t       code;
    uint32_t       sortCode;
    const wchar_t* title;  // coded; the text engine's temporary string
};

bool GmCtlSkillListIsSkill(uint32_t skill);  // a row of the table, not the none row
// The group of a skill (a row of the table) under a sort method (below 8).
GmCtlSkillListGroupKey GmCtlSkillListGroupOf(uint32_t sortMethod, uint32_t skill, uint32_t agent);
struct SkillData;
GmCtlSkillListGroupKey GmCtlSkillListGroupOfRow(uint32_t sortMethod, const SkillData& row, uint32_t agent);
// Negative, 0 or positive: a before, equal to or after b.
int GmCtlSkillListCompareGroups(uint32_t sortCodeA, const wchar_t* titleA, uint32_t sortCodeB, const wchar_t* titleB);
int GmCtlSkillListCompareNames(const wchar_t* a, const wchar_t* b);

// The choice lists the interface registers for its value preferences.
void GmCtlSkillListGetChoices(unsigned pref, const PrefValueMapping** list, unsigned* count);
