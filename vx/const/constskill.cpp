/*
 * Serves skill rows and energy values, scales skill values by rank, and works out which bar slots
 * clash with a skill about to be placed. The lookups and the conflict check share the generated
 * skill table. A bad skill index yields a none row, not null.
 */
#include "vx/const/constskill.h"

#include "base/rtl/math.h"
#include "vx/const/const.h"

static const SkillData s_skill[] = {
#include "vx/const/gen/constskilldata.inc"
};
static_assert(arrsize(s_skill) == CONST_SKILLS, "skill count");

// Reference fields hold their table's size, one past the last valid index, since 0 would name a
// real row.
static const SkillData s_skillNone = {
    CONST_SKILLS, 0, 0, 0, 0, 0, {0, 0, 0}, 0, CHAR_PROFESSION_NONE, CONST_ATTRIBUTES, CONST_TITLES,
    CONST_SKILLS, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0f, {0, 0}, 0, {0, 0, 0}, {0, 0}, {0, 0}, {0.0f, 0.0f},
    {CONST_EFFECTS, CONST_EFFECTS, CONST_EFFECTS, CONST_EFFECTS, CONST_EFFECTS, CONST_EFFECTS},
    0, 0, CONST_TEXT_NONE, CONST_TEXT_NONE, CONST_TEXT_NONE,
};

// Indexed by energy code: codes 0 to 10 stand for themselves, then 11 gives 15 and 12 gives 25.
static const uint32_t s_energyTable[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, 0xFFFFFFFF};

const SkillData* ConstSkillGet(unsigned index) {
    return CONST_CHECK(index < arrsize(s_skill)) ? &s_skill[index] : &s_skillNone;
}

const uint32_t* ConstSkillGetEnergy(unsigned index) {
    return CONST_CHECK(index < arrsize(s_energyTable)) ? &s_energyTable[index] : nullptr;
}

uint32_t ConstSkillScaleByRank(unsigned rank, uint32_t value0, uint32_t value15) {
    // The unsigned product is read back as signed, so falling values work: 20 to 5 at rank 10
    // gives -150, then -10, and a result of 10.
    int32_t d = (int32_t)((value15 - value0) * rank);
    int32_t r = (int32_t)value0 + MathRoundToInt((float)d / 15.0f);
    return r < 0 ? 0 : (uint32_t)r;  // a rank past the data's slope bottoms out at 0
}

uint32_t ConstSkillGetBarConflicts(unsigned skill, unsigned slot, const uint32_t hotkeySkills[SKILL_BAR_SLOTS]) {
    if (!CONST_CHECK(skill < arrsize(s_skill)))
        return 0;
    const SkillData& s = s_skill[skill];
    uint32_t mask = 0;
    unsigned limited = 0;
    // Runs from the highest slot down, which decides which limited skills are marked. The first
    // two are tolerated: with others in slots 6, 4 and 1, only slot 1 gets its bit.
    for (unsigned hotkey = SKILL_BAR_SLOTS; hotkey--;) {
        if (!CONST_CHECK(hotkeySkills[hotkey] < arrsize(s_skill)))
            continue;
        const SkillData& o = s_skill[hotkeySkills[hotkey]];
        if (hotkeySkills[hotkey] == skill && !(s.flags & SKILLFLAG_REPEATABLE)) {
            mask |= 1u << hotkey;
            continue;
        }
        // The target slot is skipped because the skill there would be replaced.
        if ((s.flags & o.flags & SKILLFLAG_ELITE) && hotkey != slot) {
            mask |= 1u << hotkey;
        } else if ((s.flags & o.flags & SKILLFLAG_LIMITED) && hotkey != slot && ++limited >= 3) {
            mask |= 1u << hotkey;
        } else if ((s.title == 5 && o.title == 6) || (s.title == 6 && o.title == 5)) {
            mask |= 1u << hotkey;
        }
    }
    return mask;
}

bool ConstSkillTypeIsExempt(uint32_t type) { return type == 3 || type == 15 || type == 16 || type == 20; }
