// The appearance word and the character model's rule tables.
#include "vxtest.h"

#include "vx/char/chardata.h"

#include <bitset>

// Encoding all ones into a slot yields that slot's mask, so the layout is derived from the encoder
// itself. Disjoint masks that together fill the word prove that no bit is shared or unused.
TEST(CharData, AppearanceSlotsCoverTheWordOnce) {
    uint32_t all = 0;
    unsigned bits = 0;
    for (unsigned slot = 0; slot < CHAR_APPEARANCES; ++slot) {
        uint32_t mask = CharDataAppearanceEncode(slot, ~0u);
        EXPECT_EQ(all & mask, 0u) << "slot " << slot << " overlaps";
        all |= mask;
        bits += (unsigned)std::bitset<32>(mask).count();
        // Every field round-trips its largest value and masks a wider one.
        uint32_t top = mask >> __builtin_ctz(mask);
        EXPECT_EQ(CharDataAppearanceDecode(slot, CharDataAppearanceEncode(slot, top)), top);
        // One past the largest value has only the bit above the field set, so a correct mask
        // leaves 0 and nothing spills into the neighbouring slot.
        EXPECT_EQ(CharDataAppearanceEncode(slot, top + 1), 0u) << "slot " << slot;
    }
    EXPECT_EQ(all, 0xFFFFFFFFu);
    EXPECT_EQ(bits, 32u);

    // The profession occupies bits 20 to 23: 0x00A00000 >> 20 is 10, and replacing it with 2 turns
    // only that hex digit of the word into 2.
    EXPECT_EQ(CharDataAppearanceDecode(CHAR_APPEARANCE_PROFESSION, 0x00A00000), 10u);
    EXPECT_EQ(CharDataAppearanceEncode(CHAR_APPEARANCE_SEX, 3), 1u);
    EXPECT_EQ(CharDataAppearanceEncode(CHAR_APPEARANCE_RACE, 2), 0x80000000u);
    EXPECT_EQ(CharDataAppearanceReplace(0xFFFFFFFF, CHAR_APPEARANCE_PROFESSION, 2), 0xFF2FFFFFu);
}

TEST(CharData, AttributeCostsAndSkillPrices) {
    const uint32_t levelCost[CHAR_ATTRIB_LEVELS] = { 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20 };
    for (unsigned level = 0; level < CHAR_ATTRIB_LEVELS; ++level) {
        EXPECT_EQ(CharDataAttribGetLevelCost(level), levelCost[level]) << level;
        // The top level has no following entry in levelCost, so it is checked separately after the
        // loop.
        if (level + 1 < CHAR_ATTRIB_LEVELS) {
            EXPECT_EQ(CharDataAttribGetNextCost(level), levelCost[level + 1]) << level;
        }
    }
    EXPECT_EQ(CharDataAttribGetNextCost(12), 0xFFFFFFFFu);  // 12 is the top

    const struct { uint32_t index, price; } prices[] = {
        { 0, 50 }, { 5, 100 }, { 6, 125 }, { 14, 475 }, { 20, 1000 }, { 21, 1000 }, { 250, 1000 }, { ~0u, 1000 },
    };
    for (auto c : prices)
        EXPECT_EQ(CharDataSkillGetPrice(c.index), c.price) << c.index;
}

// The level an amount of experience lies in, by walking the requirements up
// from level 0 (independent of the square-root estimate).
TEST(CharData, ExperienceRangeOfEveryAmountBelowTheLinearPart) {
    uint32_t level = 0;
    uint32_t start = 0, next = 2000;
    // The bound is the requirement of level 22, (300 * 22 + 1700) * 22 = 182600, so the walk ends
    // in level 21.
    for (uint32_t x = 0; x < 182600; ++x) {
        while (x >= next) {
            ++level;
            start = next;
            next = (300 * (level + 1) + 1700) * (level + 1);
        }
        // Starting both at 1 exposes a call that leaves its outputs unwritten, as no level starts
        // or ends at 1.
        uint32_t a = 1, b = 1;
        CharDataExperienceGetLevelRange(x, &a, &b);
        if (a != start || b != next) {
            ADD_FAILURE() << "experience " << x << ": " << a << ".." << b << ", expected " << start << ".." << next;
            // Stops at the first mismatch, since one wrong boundary could otherwise report
            // thousands of amounts.
            break;
        }
    }
    EXPECT_EQ(level, 21u);

    // From 182600 on each level takes 15000 more. The last row starts at 182600 + 286318 * 15000 =
    // 4294952600; adding another 15000 would overflow, so its end is held at 0xFFFFFFFF.
    const struct { uint32_t x, start, next; } cases[] = {
        { 0, 0, 2000 },
        { 1999, 0, 2000 },
        { 2000, 2000, 4600 },
        { 168000, 168000, 182600 },
        { 182599, 168000, 182600 },
        { 182600, 182600, 197600 },
        { 197599, 182600, 197600 },
        { 197600, 197600, 212600 },
        // The top of the range: the sum would pass 32 bits, and the next
        // level's requirement does not fit in them.
        { 0xFFFFFFFF, 4294952600u, 0xFFFFFFFF },
    };
    for (auto c : cases) {
        uint32_t a = 0, b = 0;
        CharDataExperienceGetLevelRange(c.x, &a, &b);
        EXPECT_EQ(a, c.start) << c.x;
        EXPECT_EQ(b, c.next) << c.x;
    }
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(1), 2000u);
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(22), 182600u);
    // 182600 + (300000 - 22) * 15000 exceeds 32 bits, so the result saturates instead of wrapping
    // to a small requirement.
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(300000), 0xFFFFFFFFu);
}
