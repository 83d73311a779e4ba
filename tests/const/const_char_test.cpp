// Character appearance, colour lists, character texts, heroes and picks.
#include "base/rtl/time.h"
#include "consttest.h"
#include "vx/const/programmer/constchar.h"
#include "vxtest.h"

#include <algorithm>
#include <set>

using ConstChar = ConstChecks;

// Tests the character tables: hair and skin values split into an entry and a chapter, colour
// lists, text ids, heroes, tokens and the two weekly picks. A split turns one flat value into a
// pair through two out-parameters, and a join turns the pair back; both are held against totals
// per profession. Split carries such a pair, and its chapter is filled in beforehand so that a
// call that leaves it alone can be told from one that writes it. The weekly picks run on a test
// clock that the code only moves forward.
struct Split {
    unsigned entry, chapter;
    bool operator==(const Split& o) const { return entry == o.entry && chapter == o.chapter; }
};
static std::ostream& operator<<(std::ostream& os, const Split& s) {
    return os << "(" << s.entry << ", " << s.chapter << ")";
}

static Split SplitHairColor(unsigned v, unsigned p, unsigned chapter = 99) {
    Split s = {0, chapter};
    ConstCharSplitHairColor(v, p, &s.entry, &s.chapter);
    return s;
}

// The first vectors sit on the borders of profession 2: 6 is still entry 6 of chapter 0, 7
// restarts at entry 0 of chapter 1, and 11 at entry 0 of chapter 2.
TEST_F(ConstChar, SplitAndJoinVectors) {
    EXPECT_EQ(SplitHairColor(8, 2), (Split{1, 1}));
    EXPECT_EQ(SplitHairColor(7, 2), (Split{0, 1}));
    EXPECT_EQ(SplitHairColor(6, 2), (Split{6, 0}));
    EXPECT_EQ(SplitHairColor(11, 2), (Split{0, 2}));
    EXPECT_EQ(SplitHairColor(40, 2), (Split{0, 0}));     // 32 and above read as 0
    EXPECT_EQ(SplitHairColor(27, 2, 5), (Split{27, 5}));  // past the total: chapter kept
    EXPECT_EQ(SplitHairColor(3, 8), (Split{3, 1}));
    // Profession 9 has 16 hair colours, yet 20 still gets chapter 2 instead of the seeded 99, so
    // past the total it does not behave like profession 2.
    EXPECT_EQ(SplitHairColor(20, 9), (Split{20, 2}));
    // Entry 3 of profession 1 joins to 3, 6 or 11 in chapters 0, 1 and 2, while profession 7 gets
    // the entry back unchanged even for chapter 1.
    EXPECT_EQ(ConstCharJoinHairColor(3, 1, 1), 6u);
    EXPECT_EQ(ConstCharJoinHairColor(3, 2, 1), 11u);
    EXPECT_EQ(ConstCharJoinHairColor(3, 0, 1), 3u);
    EXPECT_EQ(ConstCharJoinHairColor(3, 1, 7), 3u);

    Split s = {0, 9};
    ConstCharSplitHairStyle(0, 3, &s.entry, &s.chapter, 0);  // chapters 1 and 2 also list 0
    EXPECT_EQ(s, (Split{0, 0}));
    ConstCharSplitHairStyle(4, 3, &s.entry, &s.chapter, 1);  // below chapter 0's count of 10
    EXPECT_EQ(s, (Split{4, 0}));
    ConstCharSplitSkinColor(6, 5, &s.entry, &s.chapter);  // listed in chapters 1 and 2: the lower
    EXPECT_EQ(s, (Split{0, 1}));
    s = {0, 4};
    ConstCharSplitHairStyle(9, 7, &s.entry, &s.chapter, 1);  // profession 7 has 10 styles
    EXPECT_EQ(s, (Split{9, 1}));
    // Seeded again because the previous call wrote chapter 1. Value 10 equals the total for
    // profession 7, so it comes back as the entry and the 4 stays.
    s = {0, 4};
    ConstCharSplitHairStyle(10, 7, &s.entry, &s.chapter, 1);
    EXPECT_EQ(s, (Split{10, 4}));
}

// For every flat value below a total: split then join gives it back, and the
// totals count the distinct values the chapter lists reach.
TEST_F(ConstChar, JoinOfSplitIsTheValue) {
    const unsigned hairTotals[] = {24, 27, 24, 28, 30, 30, 7, 7, 16, 16};
    const unsigned skinTotals[] = {22, 21, 20, 20, 18, 22, 6, 7, 8, 8};
    const unsigned styleTotals[2][10] = {{26, 27, 28, 27, 25, 27, 8, 9, 11, 12}, {29, 29, 26, 32, 29, 28, 10, 10, 13, 11}};
    for (unsigned p = 1; p <= 10; ++p) {
        EXPECT_EQ(ConstCharGetHairColorCount(p), hairTotals[p - 1]);
        EXPECT_EQ(ConstCharGetSkinColorCount(p), skinTotals[p - 1]);
        for (unsigned v = 0; v < hairTotals[p - 1]; ++v) {
            // Chapter 9 is out of range, so if the split did not write it, the check against 3
            // would end the test before it reaches the count lookup.
            Split s = {0, 9};
            ConstCharSplitHairColor(v, p, &s.entry, &s.chapter);
            ASSERT_LT(s.chapter, 3u) << p << " " << v;
            ASSERT_LT(s.entry, ConstCharGetAppearanceCount(CHAR_APPEARANCE_HAIR_COLOR, s.chapter, p, 0));
            ASSERT_EQ(ConstCharJoinHairColor(s.entry, s.chapter, p), v) << p;
        }
        for (unsigned v = 0; v < skinTotals[p - 1]; ++v) {
            Split s = {0, 9};
            ConstCharSplitSkinColor(v, p, &s.entry, &s.chapter);
            ASSERT_LT(s.entry, ConstCharGetAppearanceCount(CHAR_APPEARANCE_SKIN_COLOR, s.chapter, p, 1)) << p << v;
            ASSERT_EQ(ConstCharJoinSkinColor(s.entry, s.chapter, p), v) << p;
        }
        for (unsigned sex = 0; sex < 2; ++sex) {
            EXPECT_EQ(ConstCharGetHairStyleCount(p, sex), styleTotals[sex][p - 1]);
            for (unsigned v = 0; v < styleTotals[sex][p - 1]; ++v) {
                Split s = {0, 9};
                ConstCharSplitHairStyle(v, p, &s.entry, &s.chapter, sex);
                ASSERT_LT(s.entry, ConstCharGetAppearanceCount(CHAR_APPEARANCE_HAIR_STYLE, s.chapter, p, sex))
                    << p << " " << sex << " " << v;
                ASSERT_EQ(ConstCharJoinHairStyle(s.entry, s.chapter, p, sex), v) << p;
            }
            // Every entry of every chapter joins to a value below the total.
            std::set<unsigned> values;
            for (unsigned c = 0; c < 3; ++c)
                for (unsigned e = 0; e < ConstCharGetAppearanceCount(CHAR_APPEARANCE_HAIR_STYLE, c, p, sex); ++e)
                    values.insert(ConstCharJoinHairStyle(e, c, p, sex));
            // Chapters can share styles, and the set keeps one copy of each value. When it holds N
            // distinct unsigned values and the largest, *rbegin, is below N, they are exactly 0 to
            // N - 1 with no gaps.
            EXPECT_EQ(values.size(), styleTotals[sex][p - 1]) << p << " " << sex;
            EXPECT_LT(*values.rbegin(), styleTotals[sex][p - 1]);
        }
    }
}

TEST_F(ConstChar, AppearanceCounts) {
    EXPECT_EQ(ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE_TYPE, 0, 1, 1), 16u);
    EXPECT_EQ(ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE_TYPE, 2, 9, 0), 10u);
    EXPECT_EQ(ConstCharGetAppearanceCount(CHAR_APPEARANCE_HAIR_STYLE, 2, 10, 0), 12u);
    EXPECT_EQ(ConstCharGetAppearanceCount(CHAR_APPEARANCE_SKIN_COLOR, 1, 8, 1), 7u);
    // Kind 3 is inside the allowed range but has no entries, so it gives 0 with no check expected,
    // unlike kind 8 below.
    EXPECT_EQ(ConstCharGetAppearanceCount(3, 1, 8, 1), 0u);
    EXPECT_CHECKS(ConstCharGetAppearanceCount(8, 0, 1, 0), "appearance < CHAR_APPEARANCES");
    EXPECT_CHECKS(ConstCharGetAppearanceCount(0, 3, 1, 0), "chapter < 3");
    EXPECT_CHECKS(ConstCharGetAppearanceCount(0, 0, 0, 0), "profession");
    EXPECT_CHECKS(ConstCharGetAppearanceCount(0, 0, 11, 0), "profession < CHAR_PROFESSIONS");
    EXPECT_CHECKS(EXPECT_EQ(ConstCharGetAppearanceCount(0, 0, 1, 2), 0u), "sex <= 1");
    EXPECT_CHECKS(EXPECT_EQ(ConstCharJoinHairColor(1, 3, 1), 0u), "chapter < 3");
    Split s = {5, 1};
    // A refused profession still writes the entry, which goes from 5 to the raw value 3, but
    // leaves the chapter at 1.
    EXPECT_CHECKS(ConstCharSplitHairColor(3, 11, &s.entry, &s.chapter), "profession < CHAR_PROFESSIONS");
    EXPECT_EQ(s, (Split{3, 1}));
}

TEST_F(ConstChar, ColourLists) {
    unsigned count = 0;
    const DyeColor* first = ConstColorHairGet(0, 0, 2, &count);
    EXPECT_EQ(count, 7u);
    const DyeColor* base = ConstColorHairGet(0, 0, 1, &count);
    EXPECT_EQ(first - base, 8);
    // A second counter is needed because the order of the two calls in the subtraction is
    // unspecified; with a shared one, count could belong to either list.
    unsigned other = 0;
    EXPECT_EQ(ConstColorHairGet(3, 1, 1, &count) - ConstColorHairGet(0, 1, 1, &other), 241);
    // An offset of 241 plus these 2 colours ends at 243, the index at which the flags lookup below
    // is refused.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ConstColorSkinGet(2, 0, 10, &count) - ConstColorSkinGet(0, 0, 1, &other), 151);
    EXPECT_EQ(count, 8u);
    // Professions without a list have no colour.
    EXPECT_EQ(ConstColorHairGet(2, 0, 7, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ConstColorSkinGet(0, 1, 0, &count), nullptr);
    EXPECT_EQ(ConstColorHairGet(3, 0, 2, &count), nullptr);
    EXPECT_NE(ConstColorHairGetFlags(242), nullptr);
    EXPECT_CHECKS(EXPECT_EQ(ConstColorHairGetFlags(243), nullptr), "index < arrsize(s_flags)");
    EXPECT_CHECKS(EXPECT_EQ(ConstColorSkinGetFlags(161), nullptr), "index < arrsize(s_flags)");
    EXPECT_CHECKS(EXPECT_EQ(ConstColorHairGet(4, 0, 1, &count), nullptr), "race < arrsize(s_colorInfo)");
    EXPECT_CHECKS(EXPECT_EQ(ConstColorSkinGet(0, 0, 11, &count), nullptr), "profession < arrsize(s_colorInfo[0])");
}

TEST_F(ConstChar, TextTables) {
    EXPECT_EQ(ConstCharGetProfessionName(8), 2048u);
    EXPECT_EQ(ConstCharGetProfessionName(10), 31549u);
    EXPECT_EQ(ConstCharGetProfessionAbbrev(9), 31553u);
    EXPECT_EQ(ConstCharGetProfessionText3(10), 34524u);
    // These chapters count from 1, while the splits count from 0: profession 8 gives 2 here but
    // chapter 1 in SplitHairColor(3, 8).
    EXPECT_EQ(ConstCharGetProfessionChapter(8), 2u);
    EXPECT_EQ(ConstCharGetProfessionChapter(9), 3u);
    EXPECT_EQ(ConstCharGetConditionText(8), 24984u);
    EXPECT_EQ(ConstCharGetDamageText(11), 2005u);
    EXPECT_EQ(ConstCharGetDamageText2(13), 2022u);
    EXPECT_EQ(ConstCharGetFactionText(3), 95122u);
    EXPECT_EQ(ConstCharGetKindText(11), 2034u);
    EXPECT_EQ(ConstCharGetKindSlayingText(0), 2408u);
    EXPECT_EQ(ConstCharGetMissionMedal(2), 33635u);
    EXPECT_CHECKS(ConstCharGetProfessionName(11), "profession < arrsize(s_charProfession)");
    EXPECT_CHECKS(ConstCharGetProfessionText3(11), "profession < arrsize(s_charProfession)");
    EXPECT_CHECKS(ConstCharGetProfessionAbbrev(11), "profession < arrsize(s_charProfessionAbbrev)");
    EXPECT_CHECKS(EXPECT_EQ(ConstCharGetProfessionChapter(11), 0u), "profession < arrsize(s_profChapter)");
    EXPECT_CHECKS(ConstCharGetConditionText(9), "condition < arrsize(s_charCondition)");
    EXPECT_CHECKS(ConstCharGetDamageText(14), "damage < arrsize(s_charDamage)");
    EXPECT_CHECKS(ConstCharGetDamageText2(14), "damage < arrsize(s_charDamage)");
    EXPECT_CHECKS(ConstCharGetFactionText(4), "faction < arrsize(s_charFaction)");
    EXPECT_CHECKS(ConstCharGetKindText(12), "kind < arrsize(s_charKind)");
    EXPECT_CHECKS(ConstCharGetKindSlayingText(12), "kind < arrsize(s_charKindSlaying)");
    EXPECT_CHECKS(EXPECT_EQ(ConstCharGetMissionMedal(0), CONST_TEXT_NONE), "missionMedal != CHAR_MISSION_MEDAL_NONE");
    EXPECT_CHECKS(ConstCharGetMissionMedal(4), "missionMedal < arrsize(s_charMissionMedal)");
}

TEST_F(ConstChar, HeroesAndTokens) {
    EXPECT_EQ(ConstHeroGetClientData(0)->nameText, CONST_TEXT_NONE);
    EXPECT_EQ(ConstHeroGetClientData(37)->heroId, 37u);
    for (unsigned id = 0; id < 8; ++id)
        EXPECT_EQ(ConstCharGetMercenaryHero(id), 28 + id);
    // The check does not keep the call from answering: id 9 returns 38, not the 37 that 28 + id
    // would give.
    EXPECT_CHECKS(EXPECT_EQ(ConstCharGetMercenaryHero(9), 38u), "id < 8");
    EXPECT_CHECKS(EXPECT_EQ(ConstHeroGetClientData(38)->heroId, 0u), "index < arrsize(s_heroClientData)");
    EXPECT_TRUE(ConstCharIsNonTeamToken(0x6E6F6E63));  // "nonc"
    EXPECT_TRUE(ConstCharIsNonTeamToken(0x6E6F6E6E));  // "nonn"
    EXPECT_FALSE(ConstCharIsNonTeamToken(0x6E6F6E64));
    EXPECT_FALSE(ConstCharIsNonTeamToken(0));
}

class ConstWeeklyPick : public TestContextClock {};

// Moves the context clock (which starts at the 2001 epoch) forward to `at`.
static void AdvanceTo(uint64_t at) {
    // The clock counts 100-nanosecond units, so dividing by 10000 gives milliseconds, and the cap
    // of 1000000000 keeps a step within 32 bits. The first case, 13359600000 ms after the epoch,
    // takes 14 steps. A target must lie whole milliseconds ahead, since a smaller remainder rounds
    // to a step of 0, which makes no progress; a target in the past does nothing.
    for (uint64_t now = TimeGetFileTime(); now < at; now = TimeGetFileTime())
        TimeAdvance((uint32_t)std::min<uint64_t>((at - now) / 10000, 1000000000));
}

TEST_F(ConstWeeklyPick, ChangesMondaysAt1500Utc) {
    // 2001-06-04 15:00 UTC is 154 days and 15 hours after the clock's epoch.
    const uint64_t start = TIME_EPOCH_2001 + (154ull * 24 + 15) * 3600 * 10000000ull;
    const uint64_t minute = 60 * 10000000ull, week = 7 * 24 * 60 * minute;
    // Cases must be in rising order because AdvanceTo cannot go back. A minute before the week is
    // over the picks are still 12 and 28, and at the full week both change. They repeat
    // independently: 28 returns after six weeks, 12 after nine.
    struct Case { uint64_t at; uint32_t a, b; } cases[] = {
        {start, 12, 28}, {start + week - minute, 12, 28}, {start + week, 130, 9}, {start + 2 * week, 25, 14},
        {start + 6 * week, 23, 28}, {start + 9 * week + minute, 12, 92},
    };
    for (const Case& c : cases) {
        AdvanceTo(c.at);
        ASSERT_EQ(TimeGetFileTime(), c.at);
        EXPECT_EQ(ConstCharGetWeeklyPickA(), c.a);
        EXPECT_EQ(ConstCharGetWeeklyPickB(), c.b);
    }
}
