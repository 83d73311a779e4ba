// Sealed decks: the dealt pools, membership without dealing, counts and maps.
#include "consttest.h"
#include "vx/const/constskill.h"
#include "vx/const/programmer/constsealeddeck.h"

#include <random>
#include <set>

using ConstSealedDeck = ConstChecks;

// Runs one deal into an empty array and copies it out, so that deals can be compared with plain
// vectors.
static std::vector<uint32_t> Deal(uint32_t seed, unsigned n, unsigned profession, bool eliteOff = false) {
    TArray<uint32_t> out;
    ConstSealedDeckDeal(&out, seed, n, profession, eliteOff);
    return std::vector<uint32_t>(out.begin(), out.end());
}

// Fixed seeds with their full result. A change in the random sequence, the deck lists or the order
// of drawing shows up here first.
TEST_F(ConstSealedDeck, DealsTheKnownPools) {
    EXPECT_EQ(Deal(12345, 20, 1), (std::vector<uint32_t>{1, 331, 1404, 1407, 362, 1702, 904, 995, 349, 994, 357,
                                                          1134, 330, 363, 336, 384, 387, 1415, 374, 354}));
    EXPECT_EQ(Deal(424242, 20, 7), (std::vector<uint32_t>{814, 1023, 1022, 769, 1986, 1653, 816, 973, 1988, 927,
                                                           1019, 1036, 1025, 1031, 926, 776, 779, 1042, 1644, 987}));
    // With elites off the pool is not filled up again: profession 7 gets its 17 normal skills and
    // the three elite ones are missing.
    EXPECT_EQ(Deal(424242, 20, 7, true).size(), 17u);
}

TEST_F(ConstSealedDeck, SeedZeroDealsNothingAndHoldsEverything) {
    TArray<uint32_t> out;
    // An entry already in the array shows that seed 0 neither adds to it nor clears it.
    out.Add(77);
    ConstSealedDeckDeal(&out, 0, 20, CHAR_PROFESSION_ALL, false);
    EXPECT_EQ(out.Count(), 1u);
    // Seed 0 means no sealed deck, so a skill counts as held in both the normal and the elite
    // half.
    EXPECT_TRUE(ConstSealedDeckHasSkill(3000, 0, 4, false));
    EXPECT_TRUE(ConstSealedDeckHasSkill(3000, 0, 4, true));
}

// Splits a deal for every profession into runs of one profession (by the
// skill table, independent of the deck lists).
static std::vector<std::pair<unsigned, unsigned>> Blocks(const std::vector<uint32_t>& deal) {
    std::vector<std::pair<unsigned, unsigned>> blocks;  // profession, size
    // A new block starts whenever the profession changes. A profession dealt in two separate
    // places would give two blocks, and the comparison with the expected list would fail.
    for (uint32_t skill : deal) {
        unsigned p = ConstSkillGet(skill)->profession;
        if (blocks.empty() || blocks.back().first != p)
            blocks.push_back({p, 0});
        ++blocks.back().second;
    }
    return blocks;
}

TEST_F(ConstSealedDeck, EveryProfessionInBlockOrder) {
    std::vector<uint32_t> all = Deal(987654, 20, CHAR_PROFESSION_ALL);
    ASSERT_GE(all.size(), 2u);
    // A deal for all professions closes with skills 0 and 2, the same two that
    // CHAR_PROFESSION_NONE gets by itself. They are cut off before the blocks are counted, as they
    // belong to none of the ten.
    EXPECT_EQ(all[all.size() - 2], 0u);
    EXPECT_EQ(all.back(), 2u);
    all.resize(all.size() - 2);
    // The professions come in a fixed order that is not numerical. Sizes above 20 follow from the
    // counts tested below: 20 normal and 5 elite skills make 25, and 19 and 4 make 23 for
    // profession 2.
    EXPECT_EQ(Blocks(all), (std::vector<std::pair<unsigned, unsigned>>{
                               {7, 20}, {5, 25}, {4, 25}, {6, 25}, {3, 20}, {1, 20}, {2, 23}, {10, 20}, {8, 20},
                               {9, 20}}));
    EXPECT_EQ(std::set<uint32_t>(all.begin(), all.end()).size(), all.size());  // no skill twice

    // A pool of 12 deals 9 normal skills (fixed included) and 3 elite ones per block.
    std::vector<uint32_t> small = Deal(987654, 12, CHAR_PROFESSION_ALL);
    small.resize(small.size() - 2);
    for (auto& block : Blocks(small))
        EXPECT_EQ(block.second, 12u) << block.first;
    for (unsigned p = 1; p <= 10; ++p) {
        std::vector<uint32_t> deal = Deal(4242, 12, p);
        ASSERT_EQ(deal.size(), 12u);
        unsigned elites = 0;
        for (unsigned i = 0; i < 12; ++i) {
            bool elite = ConstSkillGet(deal[i])->flags & SKILLFLAG_ELITE;
            elites += elite;
            // Normal skills fill places 0 to 8 and elite ones 9 to 11, so an elite skill can be
            // told by its place in the deal.
            EXPECT_EQ(elite, i >= 9) << p;
        }
        EXPECT_EQ(elites, 3u);
    }
    EXPECT_EQ(Deal(4242, 20, CHAR_PROFESSION_NONE), (std::vector<uint32_t>{0, 2}));
}

TEST_F(ConstSealedDeck, SmallPoolsDrawNoMoreThanTheFixedSkills) {
    // The fixed skills of profession 2 are dealt even for a pool of 0, so the result can be larger
    // than the size asked for. The first drawn skill comes at size 3.
    for (unsigned n = 0; n < 3; ++n)
        EXPECT_EQ(Deal(99, n, 2), (std::vector<uint32_t>{446, 3068})) << n;  // two fixed, nothing drawn
    EXPECT_EQ(Deal(99, 3, 2).size(), 3u);
    // Profession 3 gets exactly the size asked for, down to an empty deal at 0.
    for (unsigned n = 0; n < 8; ++n)
        EXPECT_EQ(Deal(99, n, 3).size(), n);
}

TEST_F(ConstSealedDeck, MembershipAgreesWithDealing) {
    // A constant start value makes the thousand seeds per profession the same in each run, so a
    // failure can be repeated.
    std::mt19937 rng(28);
    for (unsigned p = 1; p <= 10; ++p) {
        unsigned normal = ConstSealedDeckGetNormalCount(20, p);
        std::vector<uint32_t> professionSkills;
        for (unsigned id = 0; id < CONST_SKILLS; ++id)
            if (ConstSkillGet(id)->profession == p)
                professionSkills.push_back(id);
        for (unsigned i = 0; i < 1000; ++i) {
            // Setting the low bit keeps the seed from being 0, for which membership is true for
            // whatever skill is asked.
            uint32_t seed = rng() | 1;
            std::vector<uint32_t> deal = Deal(seed, 20, p);
            ASSERT_EQ(deal.size(), normal + ConstSealedDeckGetEliteCount(20, p));
            // The deal has its normal skills first, so the normal count is the point where the two
            // halves split.
            std::set<uint32_t> normals(deal.begin(), deal.begin() + normal), elites(deal.begin() + normal, deal.end());
            // Each dealt skill is asked for in both halves, so a normal skill reported as elite
            // fails as well.
            for (uint32_t skill : deal) {
                ASSERT_EQ(ConstSealedDeckHasSkill(skill, seed, p, false), normals.count(skill) == 1) << skill;
                ASSERT_EQ(ConstSealedDeckHasSkill(skill, seed, p, true), elites.count(skill) == 1) << skill;
            }
            for (unsigned k = 0; k < 8; ++k) {
                // Skills picked from the whole profession are mostly tested for the negative
                // answer, which the dealt ones cannot give for both halves at once.
                uint32_t skill = professionSkills[rng() % professionSkills.size()];
                ASSERT_EQ(ConstSealedDeckHasSkill(skill, seed, p, false), normals.count(skill) == 1) << skill;
                ASSERT_EQ(ConstSealedDeckHasSkill(skill, seed, p, true), elites.count(skill) == 1) << skill;
            }
        }
    }
    // Without a profession the pool is just 0 and 2 for a seed other than 0, so 2 is in it and 1
    // is not.
    EXPECT_TRUE(ConstSealedDeckHasSkill(2, 5, CHAR_PROFESSION_NONE, false));
    EXPECT_FALSE(ConstSealedDeckHasSkill(1, 5, CHAR_PROFESSION_NONE, false));
}

TEST_F(ConstSealedDeck, Counts) {
    // Entry 0 is a filler that lets the profession be the index.
    const unsigned normal20[] = {0, 17, 19, 16, 20, 20, 20, 17, 16, 17, 17};
    for (unsigned p = 1; p <= 10; ++p) {
        EXPECT_EQ(ConstSealedDeckGetNormalCount(20, p), normal20[p]);
        // Profession 1 has 17 + 3 = 20. Those with 20 normal skills get 5 elite ones, and
        // profession 2 gets 19 + 4 = 23.
        EXPECT_EQ(ConstSealedDeckGetNormalCount(20, p) + ConstSealedDeckGetEliteCount(20, p),
                  normal20[p] == 20 ? 25u : 20u + (p == 2 ? 3u : 0u));
        EXPECT_EQ(ConstSealedDeckGetNormalCount(12, p), 9u);
        EXPECT_EQ(ConstSealedDeckGetEliteCount(13, p), 3u);
    }
    // Both ends of the profession range fail a check and count as 0.
    EXPECT_CHECKS(EXPECT_EQ(ConstSealedDeckGetEliteCount(20, 0), 0u), "profession != CHAR_PROFESSION_NONE");
    EXPECT_CHECKS(EXPECT_EQ(ConstSealedDeckGetNormalCount(20, 11), 0u), "profession < CHAR_PROFESSIONS");
}

// The two map tests accept separate ranges: 796 and 823 to 836 for one, 721 to 725 for the other.
// The loop runs past both to catch a wrong bound.
TEST_F(ConstSealedDeck, Maps) {
    for (unsigned map = 700; map < 877; ++map) {
        EXPECT_EQ(ConstSealedDeckIsMap(map), map == 796 || (map >= 823 && map <= 836)) << map;
        EXPECT_EQ(ConstSealedDeckIsMapAlt(map), map >= 721 && map <= 725) << map;
    }
}
