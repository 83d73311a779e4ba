// Skills: the 3,433-row skill table, energy costs, scaling by attribute rank
// and the skill-bar conflict rule.
#pragma once

#include <stdint.h>

constexpr uint32_t SKILLFLAG_SHOW_VALUE = 0x1;      // shownValue is displayed
constexpr uint32_t SKILLFLAG_TOUCH      = 0x2;
constexpr uint32_t SKILLFLAG_ELITE      = 0x4;
constexpr uint32_t SKILLFLAG_HALF_RANGE = 0x8;
constexpr uint32_t SKILLFLAG_REPEATABLE = 0x10;     // may stand on a bar twice
constexpr uint32_t SKILLFLAG_LIMITED    = 0x80000;  // a third one on a bar conflicts
constexpr uint32_t SKILLFLAG_RESTRICTED = 0x2000000;
// Skills refused on maps whose mission flags have MISSION_FLAG_NO_LIMITED_SKILLS.
constexpr uint32_t SKILLFLAG_MAP_REFUSED = SKILLFLAG_LIMITED | SKILLFLAG_RESTRICTED;

constexpr unsigned SKILL_BAR_SLOTS = 8;
constexpr unsigned SKILL_RECHARGE_NONE = 0x7FFFFFFF;  // as 0: no recharge

struct SkillData {
    uint32_t skillId;
    uint32_t carried0;
    uint8_t  chapter;          // 0 to 5
    uint32_t type;             // 1 to 30
    uint32_t flags;            // SKILLFLAG_*
    uint32_t iconVariant;      // low 5 bits
    uint32_t carried1[3];
    uint32_t flags2;           // icon frame: masks 0xB9, 0x46, 0x1
    uint8_t  profession;       // 0 none
    uint8_t  attribute;        // 51 none
    uint8_t  title;            // 48 none
    uint32_t linkedSkill;      // 3,433 none
    uint8_t  special;          // 0 to 3
    uint8_t  target;           // 0 none
    uint8_t  carried2;
    uint8_t  availability;     // 1: allowed in skill templates
    uint8_t  shownValue;
    uint8_t  energyCost;       // index of ConstSkillGetEnergy
    uint8_t  sacrifice;
    uint16_t adrenaline;       // 1/25 units; never with an energy cost
    float    activation;       // seconds
    float    time2;            // seconds
    uint32_t scale3[2];        // rank 0, rank 15
    uint32_t recharge;         // seconds; 0 or SKILL_RECHARGE_NONE: none
    uint32_t carried3[3];
    uint32_t scale1[2];
    uint32_t scale2[2];
    float    distance[2];      // world units
    uint32_t effects[6];       // effect ids, 2,077 none
    uint32_t iconFile;
    uint32_t iconFile2;        // 0 none
    uint32_t nameText;
    uint32_t conciseText;
    uint32_t descriptionText;
};

// The skill controls' readings of the words the table carries: the combo a
// skill requires of its target (bits 0x1F), the weapons it requires (bits
// 0xFF of the second flag word) and the combo it offers (its special kind).
inline uint32_t ConstSkillGetComboRequired(const SkillData& s) { return s.carried1[0]; }
inline uint32_t ConstSkillGetWeaponMask(const SkillData& s) { return s.flags2; }
inline uint32_t ConstSkillGetComboProvided(const SkillData& s) { return s.special; }

// The row of a skill; the none row (id 3,433) for an id out of range.
const SkillData* ConstSkillGet(unsigned skill);
// The cost at an energy index (18 is 0xFFFFFFFF); null out of range.
const uint32_t* ConstSkillGetEnergy(unsigned index);
// value0 + round((value15 - value0) * rank / 15), never below 0.
uint32_t ConstSkillScaleByRank(unsigned rank, uint32_t value0, uint32_t value15);
// Bit i set: bar slot i conflicts with placing the skill in slot `slot`.
uint32_t ConstSkillGetBarConflicts(unsigned skill, unsigned slot, const uint32_t hotkeySkills[SKILL_BAR_SLOTS]);
// Types 3, 15, 16 and 20.
bool ConstSkillTypeIsExempt(uint32_t type);
