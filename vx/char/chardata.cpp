/*
 * Packs and unpacks the fields of the 32-bit appearance word and answers rule lookups for
 * attributes, experience and skill prices. The appearance functions all go through one layout
 * table, so encoding, decoding and replacing agree on where a field lies. Experience rests on a
 * single 64-bit formula; the range lookup inverts it, checks the estimate against it, and
 * saturates only when storing 32-bit results.
 */
#include "vx/char/chardata.h"

#include "base/rtl/err.h"

#include <math.h>

namespace {

struct AppearanceSlot {
    unsigned slot;
    unsigned shift;
    unsigned width;
};

// The widths add up to 32 and no fields overlap. From bit 0 upwards the slots lie in the order 6,
// 5, 7, 1, 0, 3, 2, 4.
const AppearanceSlot s_appearanceSlot[CHAR_APPEARANCES] = {
    { 0, 15, 5 }, { 1, 10, 5 }, { 2, 24, 6 }, { 3, 20, 4 }, { 4, 30, 2 }, { 5, 1, 4 }, { 6, 0, 1 }, { 7, 5, 5 },
};

// Entry i is the cost of going from level i to i + 1; the last entry marks the top level.
const uint32_t s_attribPoints[CHAR_ATTRIB_LEVELS] = { 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, 0xFFFFFFFF };

const uint32_t s_skillPrice[CHAR_SKILL_PRICES] = { 50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                                   300, 350, 400, 475, 550, 625, 700, 800, 900, 1000 };

// From this amount on every level needs the same 15000 more.
constexpr uint32_t LINEAR_FROM_LEVEL = 22;
// Both formulas meet here: (300 * 22 + 1700) * 22 and 15000 * 22 - 147400 are each 182600.
constexpr uint32_t LINEAR_FROM_EXPERIENCE = 182600;

// A shift by the full 32 bits is undefined in C++, so that width has its own case.
uint32_t SlotMask(const AppearanceSlot& data) { return (data.width == 32 ? ~0u : (1u << data.width) - 1) << data.shift; }

const AppearanceSlot* Slot(unsigned slot) {
    if (NEVER(slot >= CHAR_APPEARANCES))
        return nullptr;
    const AppearanceSlot& data = s_appearanceSlot[slot];
    ASSERT(data.slot == slot);
    return &data;
}

uint64_t Requirement(uint64_t level) {
    return level < LINEAR_FROM_LEVEL ? (300 * level + 1700) * level : 15000 * level - 147400;
}

uint32_t Saturate(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)value; }

}  // namespace

uint32_t CharDataAppearanceEncode(unsigned slot, uint32_t value) {
    const AppearanceSlot* data = Slot(slot);
    return data ? (value << data->shift) & SlotMask(*data) : 0;
}

uint32_t CharDataAppearanceDecode(unsigned slot, uint32_t word) {
    const AppearanceSlot* data = Slot(slot);
    return data ? (word & SlotMask(*data)) >> data->shift : 0;
}

uint32_t CharDataAppearanceReplace(uint32_t word, unsigned slot, uint32_t value) {
    return (word & ~CharDataAppearanceEncode(slot, ~0u)) | CharDataAppearanceEncode(slot, value);
}

uint32_t CharDataAttribGetLevelCost(unsigned level) {
    // Level 0 is tested first and so returns without raising the NEVER report.
    if (!level || NEVER(level >= CHAR_ATTRIB_LEVELS))
        return 0;
    return s_attribPoints[level - 1];
}

uint32_t CharDataAttribGetNextCost(unsigned level) {
    ASSERT_TEXT(level < CHAR_ATTRIB_LEVELS, "level < arrsize(s_attribPoints)");
    return level < CHAR_ATTRIB_LEVELS ? s_attribPoints[level] : 0xFFFFFFFF;
}

uint32_t CharDataExperienceGetSkillRequirement(uint32_t level) { return Saturate(Requirement(level)); }

void CharDataExperienceGetLevelRange(uint32_t experience, uint32_t* levelStart, uint32_t* nextLevelStart) {
    uint64_t level;
    if (experience >= LINEAR_FROM_EXPERIENCE) {
        // In 64 bits: the sum passes 32 bits near the top of the range.
        level = ((uint64_t)experience + 147400) / 15000;
    } else {
        // The root of (300 L + 1700) L = x, then one step of correction for
        // the rounding of the estimate.
        double root = sqrt(1200.0 * experience + 2890000.0) - 1700.0;
        // For 2000 experience the root is 2300 - 1700 = 600, which gives level 1.
        level = (uint32_t)lrintf((float)root) / 600;
        // Level 0 requires 0, so the decrement cannot go below it.
        if (experience < Requirement(level))
            --level;
        else if (experience >= Requirement(level + 1))
            ++level;
    }
    ASSERT_TEXT(experience >= Requirement(level), "experience >= CharDataExperienceGetSkillRequirement(skills)");
    *levelStart = Saturate(Requirement(level));
    *nextLevelStart = Saturate(Requirement(level + 1));
}

uint32_t CharDataSkillGetPrice(uint32_t index) {
    return s_skillPrice[index < CHAR_SKILL_PRICES ? index : CHAR_SKILL_PRICES - 1];
}
