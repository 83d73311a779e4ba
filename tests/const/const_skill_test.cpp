// Skills, attributes, titles and feats; the shared sort and the check path.
#include "consttest.h"
#include "vx/const/constattrib.h"
#include "vx/const/constskill.h"
#include "vx/const/consttitle.h"
#include "vxtest.h"

#include <algorithm>
#include <random>

using ConstSkill = ConstChecks;

// Without the ConstChecks fixture the failed condition ends in an assertion; the tests on the
// fixture look for the same text with EXPECT_CHECKS.
TEST(ConstCheck, FailedCheckIsAnAssertion) {
    EXPECT_ASSERTION(ConstSkillGet(CONST_SKILLS), "index < arrsize(s_skill)");
}

TEST(ConstSort, OrdersAnyKeysAndKeepsEveryRow) {
    std::mt19937 rng(7);
    for (unsigned count : {0u, 1u, 2u, 3u, 17u, 100u, 1000u, 5000u}) {
        // Spread 1 makes the keys all equal, 3 gives long equal runs and a million gives keys that
        // are mostly distinct.
        for (unsigned spread : {1u, 3u, 1000000u}) {
            std::vector<uint32_t> keys(count);
            for (uint32_t& k : keys)
                k = rng() % spread;
            if (spread == 3 && count > 2)
                std::sort(keys.begin(), keys.end());  // sorted input with long equal runs
            // The rows point into keys, so that vector must not change size from here on.
            std::vector<const void*> rows;
            for (const uint32_t& k : keys)
                rows.push_back(&k);
            // The sort rearranges the row pointers by the number the callback returns; the rows
            // themselves stay where they are.
            ConstSortRows(rows.data(), count, [](const void* row) { return *(const uint32_t*)row; });
            // Sorted by address, a row that appears twice would stand next to itself. As the count
            // is unchanged, no repeat means that no row was lost.
            std::vector<const void*> seen(rows);
            std::sort(seen.begin(), seen.end());
            EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
            for (unsigned i = 1; i < count; ++i)
                ASSERT_LE(*(const uint32_t*)rows[i - 1], *(const uint32_t*)rows[i]) << count << " " << spread;
        }
    }
}

TEST_F(ConstSkill, AttributeOrderPerProfession) {
    // The order the start-up sort leaves rows of one profession in.
    const std::vector<std::vector<unsigned>> expected = {
        {}, {20, 21, 17, 19, 18}, {25, 22, 23, 24}, {16, 15, 13, 14}, {6, 7, 5, 4}, {0, 3, 1, 2},
        {11, 8, 10, 9, 12}, {31, 35, 29, 30}, {36, 32, 34, 33}, {37, 39, 40, 38}, {44, 41, 43, 42},
        {27, 26, 28, 45, 46, 47, 48, 49, 50},
    };
    // Goes one past the last list: profession 12 has no attributes and must give an empty result,
    // not fail.
    for (unsigned profession = 0; profession <= 12; ++profession) {
        std::vector<unsigned> got;
        // The cursor keeps the place between calls. It has to start at 0 for each profession, and
        // CONST_ATTRIBUTES as a result marks the end.
        unsigned cursor = 0;
        for (unsigned id; (id = ConstAttribEnumProfession(profession, &cursor)) != CONST_ATTRIBUTES;)
            got.push_back(id);
        EXPECT_EQ(got, profession < expected.size() ? expected[profession] : std::vector<unsigned>{}) << profession;
        EXPECT_EQ(ConstAttribEnumProfession(profession, &cursor), CONST_ATTRIBUTES);  // stays at the end
    }
}

TEST_F(ConstSkill, AttributeFields) {
    EXPECT_EQ(ConstAttribGetProfession(40), 9u);
    EXPECT_EQ(ConstAttribGetName(40), 36915u);
    EXPECT_EQ(ConstAttribGetDescription(39), 36914u);
    EXPECT_EQ(ConstAttribGetFlags(35), ATTRIB_FLAG_PRIMARY);
    EXPECT_EQ(ConstAttribGetFlags(34), 0u);
    // The masked bit itself is added up, so the sum is a count as long as ATTRIB_FLAG_PRIMARY is
    // 1.
    unsigned primaries = 0;
    for (unsigned a = 0; a < CONST_ATTRIBUTES; ++a)
        primaries += ConstAttribGetFlags(a) & ATTRIB_FLAG_PRIMARY;
    EXPECT_EQ(primaries, 10u);  // one per profession
    // After the failed check each getter returns a neutral value: profession 0, the empty text or
    // no flags. ~0u stands for the largest possible index.
    EXPECT_CHECKS(EXPECT_EQ(ConstAttribGetProfession(51), 0u), "index < arrsize(s_attrib)");
    EXPECT_CHECKS(EXPECT_EQ(ConstAttribGetName(51), CONST_TEXT_NONE), "index < arrsize(s_attrib)");
    EXPECT_CHECKS(EXPECT_EQ(ConstAttribGetDescription(~0u), CONST_TEXT_NONE), "index < arrsize(s_attrib)");
    EXPECT_CHECKS(EXPECT_EQ(ConstAttribGetFlags(51), 0u), "index < arrsize(s_attrib)");
}

// The value runs in a straight line from v0 at rank 0 to v15 at rank 15 and on beyond it: 10 + 15
// * 16 / 15 = 26 for rank 16. It does not go below zero: 10 - 40 * 12 / 15 is -22 and gives 0.
TEST_F(ConstSkill, ScaleByRank) {
    struct Case { unsigned rank; int32_t v0, v15, result; } cases[] = {
        {10, 5, 20, 15}, {7, 0, 1, 0}, {12, 10, -30, 0}, {0, 7, 90, 7}, {15, 7, 90, 90}, {8, 0, 15, 8},
        {16, 10, 25, 26}, {3, 20, 5, 17}, {21, 0, 100, 140},
    };
    // Values are passed as unsigned, so -30 arrives as its two's complement and has to be read as
    // signed inside.
    for (const Case& c : cases)
        EXPECT_EQ(ConstSkillScaleByRank(c.rank, (uint32_t)c.v0, (uint32_t)c.v15), (uint32_t)c.result) << c.rank;
}

TEST_F(ConstSkill, EnergyTable) {
    // The argument is an index, not the cost: up to 10 the two agree, but index 11 stands for 15.
    // RowsAreConsistent keeps energyCost below 19, within this table.
    const uint32_t costs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, 0xFFFFFFFF};
    for (unsigned i = 0; i < 19; ++i)
        EXPECT_EQ(*ConstSkillGetEnergy(i), costs[i]);
    EXPECT_CHECKS(EXPECT_EQ(ConstSkillGetEnergy(19), nullptr), "index < arrsize(s_energyTable)");
}

TEST_F(ConstSkill, RowsAreConsistent) {
    for (unsigned id = 0; id < CONST_SKILLS; ++id) {
        const SkillData* s = ConstSkillGet(id);
        // A skill's id is its position in the table, which is why ids can be used as indexes
        // throughout these tests.
        ASSERT_EQ(s->skillId, id);
        // A skill costs energy or adrenaline, or neither, but not both.
        EXPECT_FALSE(s->energyCost && s->adrenaline) << id;
        EXPECT_LT(s->energyCost, 19u);
        EXPECT_LE(s->chapter, 5u);
        EXPECT_TRUE(s->type >= 1 && s->type <= 30) << id;
        EXPECT_LT(s->profession, CHAR_PROFESSIONS);
        // One past the last title or skill is allowed here and means none, as with the effects
        // below; hence LE where other fields use LT.
        EXPECT_LE(s->title, CONST_TITLES);
        EXPECT_LE(s->linkedSkill, CONST_SKILLS);
        EXPECT_LE(s->special, 3u);
        if (s->attribute != CONST_ATTRIBUTES) {
            // Attributes listed under profession 11 go with skills of profession 0; otherwise the
            // two must agree.
            unsigned owner = ConstAttribGetProfession(s->attribute);
            EXPECT_EQ(owner == 11 ? 0u : owner, s->profession) << id;
        }
        for (uint32_t e : s->effects)
            EXPECT_LE(e, CONST_EFFECTS);
    }
    const SkillData* none = nullptr;
    // The fallback record refers to nothing: its ids are one past the end and its name is the
    // empty text.
    EXPECT_CHECKS(none = ConstSkillGet(CONST_SKILLS), "index < arrsize(s_skill)");
    EXPECT_EQ(none->skillId, CONST_SKILLS);
    EXPECT_EQ(none->attribute, CONST_ATTRIBUTES);
    EXPECT_EQ(none->nameText, CONST_TEXT_NONE);
}

// Skills of the table with exactly these flags among the bar-relevant ones
// and a title outside the 5/6 pair (or the given title).
static std::vector<uint32_t> FindSkills(uint32_t flags, unsigned count, unsigned title = CONST_TITLES) {
    // Other flag bits are ignored in the comparison below, so flags 0 finds skills that have none
    // of these three, whatever else is set.
    const uint32_t relevant = SKILLFLAG_ELITE | SKILLFLAG_LIMITED | SKILLFLAG_REPEATABLE;
    std::vector<uint32_t> found;
    // Takes the lowest matching ids and stops at the count, so the results are distinct and the
    // same in each run.
    for (unsigned id = 0; id < CONST_SKILLS && found.size() < count; ++id) {
        const SkillData* s = ConstSkillGet(id);
        // CONST_TITLES as the argument means no particular title. The pair 5 and 6 is then left
        // out, so that title conflicts do not disturb the other cases.
        bool titleOk = title == CONST_TITLES ? s->title != 5 && s->title != 6 : s->title == title;
        if ((s->flags & relevant) == flags && titleOk)
            found.push_back(id);
    }
    EXPECT_EQ(found.size(), count) << "the table has too few such skills";
    return found;
}

// The result is a bit mask with bit n for slot n. The bar starts with eight plain skills that do
// not conflict with one another, and each case changes a few slots.
TEST_F(ConstSkill, BarConflicts) {
    std::vector<uint32_t> elite = FindSkills(SKILLFLAG_ELITE, 3);
    std::vector<uint32_t> limited = FindSkills(SKILLFLAG_LIMITED, 4);
    std::vector<uint32_t> plain = FindSkills(0, 8);
    std::vector<uint32_t> repeatable = FindSkills(SKILLFLAG_REPEATABLE, 1);
    uint32_t title5 = FindSkills(0, 1, 5)[0], title6 = FindSkills(0, 1, 6)[0];

    uint32_t bar[8];
    std::copy(plain.begin(), plain.end(), bar);
    EXPECT_EQ(ConstSkillGetBarConflicts(plain[0], 3, bar), 0x01u);  // itself, in slot 0

    // Two elites on the bar; a third placed in slot 2 meets both.
    bar[4] = elite[0];
    bar[6] = elite[1];
    // Slots 4 and 6 give 0x10 + 0x40 = 0x50.
    EXPECT_EQ(ConstSkillGetBarConflicts(elite[2], 2, bar), 0x50u);
    // An elite in the target slot itself is replaced, not met.
    bar[2] = elite[0];
    bar[4] = plain[4];
    EXPECT_EQ(ConstSkillGetBarConflicts(elite[2], 2, bar), 0x40u);
    // With slot 0 as the target, the elite in slot 2 is no longer replaced: 0x04 + 0x40 = 0x44.
    EXPECT_EQ(ConstSkillGetBarConflicts(elite[2], 0, bar), 0x44u);

    // Three limited skills in slots 7, 6, 5: another one in slot 0 meets only the third.
    std::copy(plain.begin(), plain.end(), bar);
    bar[7] = limited[0];
    bar[6] = limited[1];
    bar[5] = limited[2];
    // Slots are counted from 7 downwards, and two limited skills may stay beside the new one. Slot
    // 5 holds the third, so its bit is 0x20.
    EXPECT_EQ(ConstSkillGetBarConflicts(limited[3], 0, bar), 0x20u);
    bar[5] = plain[5];
    // With two left on the bar the new one makes three, which is still allowed.
    EXPECT_EQ(ConstSkillGetBarConflicts(limited[3], 0, bar), 0u);

    // Titles 5 and 6 exclude each other, also in the target slot.
    std::copy(plain.begin(), plain.end(), bar);
    bar[4] = title6;
    // The target slot is not exempt here, unlike in the elite rule, so slot 4 reports itself as
    // 0x10.
    EXPECT_EQ(ConstSkillGetBarConflicts(title5, 4, bar), 0x10u);
    EXPECT_EQ(ConstSkillGetBarConflicts(title6, 1, bar), 0x10u);  // itself
    bar[4] = title5;
    EXPECT_EQ(ConstSkillGetBarConflicts(title5, 1, bar), 0x10u);  // itself, not by title

    // A repeatable skill may stand twice.
    bar[1] = repeatable[0];
    EXPECT_EQ(ConstSkillGetBarConflicts(repeatable[0], 3, bar), 0u);

    // Out of range: the bar's bad entry is skipped, a bad skill gives no conflicts.
    bar[3] = CONST_SKILLS;
    // The bad entry stands in the target slot; the scan goes on past it and still finds the skill
    // itself in slot 0.
    EXPECT_CHECKS(EXPECT_EQ(ConstSkillGetBarConflicts(plain[0], 3, bar), 0x01u),
                  "hotkeySkills[hotkey] < arrsize(s_skill)");
    EXPECT_CHECKS(EXPECT_EQ(ConstSkillGetBarConflicts(CONST_SKILLS, 3, bar), 0u), "skill < arrsize(s_skill)");
}

// Tries one type beyond each end of the range 1 to 30 that the skill rows use; neither is exempt.
TEST_F(ConstSkill, ExemptTypes) {
    for (unsigned type = 0; type <= 31; ++type)
        EXPECT_EQ(ConstSkillTypeIsExempt(type), type == 3 || type == 15 || type == 16 || type == 20);
}

TEST_F(ConstSkill, TitlesAndFeats) {
    // One text per title, indexed by title id, so the list must grow together with CONST_TITLES.
    const uint32_t names[] = {16419, 27516, 27524, 32056, 32071, 32086, 32095, 32104, 32109, 32119, 32125, 32129,
                              32139, 32149, 32153, 39320, 39328, 51047, 51149, 51158, 53240, 55298, 57300, 57716,
                              58718, 58722, 58727, 58731, 58736, 58740, 58744, 58748, 58752, 58756, 57731, 61734,
                              61738, 61742, 70085, 70098, 70111, 70124, 72137, 81193, 82604, 84011, 84021, 88535};
    for (unsigned t = 0; t < CONST_TITLES; ++t) {
        EXPECT_EQ(ConstTitleGetClientData(t)->titleId, t);
        EXPECT_EQ(ConstTitleGetClientData(t)->nameText, names[t]);
    }
    const TitleClientData* none = nullptr;
    // Titles have a fallback record with the empty name, whereas a bad feat index below gives
    // null.
    EXPECT_CHECKS(none = ConstTitleGetClientData(48), "index < arrsize(s_titleClientData)");
    EXPECT_EQ(none->nameText, CONST_TEXT_NONE);

    // Feat 0 is a valid row without a name, so a missing name does not mean a bad index.
    EXPECT_EQ(ConstFeatGet(0)->nameText, CONST_TEXT_NONE);
    EXPECT_EQ(ConstFeatGet(6)->value, 545u);
    EXPECT_EQ(ConstFeatGet(12)->nameText, 97484u);
    EXPECT_EQ(ConstFeatGet(12)->cost, 100u);
    EXPECT_CHECKS(EXPECT_EQ(ConstFeatGet(13), nullptr), "index < arrsize(s_featData)");
}
