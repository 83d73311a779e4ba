// Character data: the packed appearance word and the small rule tables of the
// character model (attribute point costs, experience per level, skill
// prices).  Pure functions of their arguments, usable on any thread.
#pragma once

#include "vx/const/const.h"  // CHAR_APPEARANCE_RACES, CHAR_APPEARANCE_SEXES
#include "vx/const/programmer/constchar.h"  // CHAR_APPEARANCES, the other slots

#include <stdint.h>

// The appearance word: CHAR_APPEARANCES unsigned fields covering all 32 bits.
enum : unsigned {
    CHAR_APPEARANCE_PROFESSION = 3,  // primary profession
    CHAR_APPEARANCE_RACE       = 4,
    CHAR_APPEARANCE_SEX        = 6,
};

// The value masked to the slot's width and moved to its place, other bits 0;
// a value of ~0u gives the slot's mask.
uint32_t CharDataAppearanceEncode(unsigned slot, uint32_t value);
// The slot's field of the word, shifted down.
uint32_t CharDataAppearanceDecode(unsigned slot, uint32_t word);
// The word with one slot replaced.
uint32_t CharDataAppearanceReplace(uint32_t word, unsigned slot, uint32_t value);

// Attribute levels 0 to 12: the points the level cost to reach (0 for level
// 0) and the points the next level costs (0xFFFFFFFF at the top).
constexpr unsigned CHAR_ATTRIB_LEVELS = 13;
uint32_t CharDataAttribGetLevelCost(unsigned level);
uint32_t CharDataAttribGetNextCost(unsigned level);

// Experience needed for a level; 0xFFFFFFFF when it is beyond 32 bits.
uint32_t CharDataExperienceGetSkillRequirement(uint32_t level);
// The requirements of the level an amount of experience lies in and of the
// level after it (that one saturates at 0xFFFFFFFF near the top of the range).
void CharDataExperienceGetLevelRange(uint32_t experience, uint32_t* levelStart, uint32_t* nextLevelStart);

// Gold price of learning a skill; indexes above the table take its last price.
constexpr unsigned CHAR_SKILL_PRICES = 21;
uint32_t CharDataSkillGetPrice(uint32_t index);
