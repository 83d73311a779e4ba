/*
 * Deals a pool of skills per profession from one deck seed and answers whether a given skill would
 * be in it. The deck seed is expanded into a normal and an elite seed per block, and each part is
 * drawn by the same routine. Dealing appends the picks to the caller's array, while the membership
 * query replays the draw and stops at the skill. Both depend on the exact order of blocks, lists
 * and random numbers, so reordering any table changes the dealt decks.
 */
#include "vx/const/programmer/constsealeddeck.h"

#include "base/rtl/mem.h"
#include "base/rtl/random.h"
#include "vx/const/const.h"

#include "vx/const/gen/constsealeddeckdata.inc"

namespace {

struct List {
    const uint32_t* ids;
    unsigned        count;
};

// One profession's part of the deck. Lists A and B each guarantee one pick when they are not
// empty; core fills the rest.
struct Block {
    unsigned profession;
    uint32_t fixed[2];  // CONST_SKILLS: none
    List     core, listA, listB, elite;
    unsigned normal20, elite20;  // counts of the 20-skill pool, fixed included
};

}  // namespace

// Needs a real array, since arrsize supplies the count; a pointer would not do.
#define LIST(a) {a, arrsize(a)}
#define NO_LIST {nullptr, 0}

// In dealing order; a block's position is its seed index.
static const Block s_blocks[] = {
    {7, {814, CONST_SKILLS}, LIST(s_deck7Core), LIST(s_deck7A), LIST(s_deck7B), LIST(s_deck7Elite), 17, 3},
    {5, {40, CONST_SKILLS}, LIST(s_deck5Core), NO_LIST, NO_LIST, LIST(s_deck5Elite), 20, 5},
    {4, {115, CONST_SKILLS}, LIST(s_deck4Core), LIST(s_deck4A), NO_LIST, LIST(s_deck4Elite), 20, 5},
    {6, {180, CONST_SKILLS}, LIST(s_deck6Core), NO_LIST, NO_LIST, LIST(s_deck6Elite), 20, 5},
    {3, {CONST_SKILLS, CONST_SKILLS}, LIST(s_deck3Core), NO_LIST, NO_LIST, LIST(s_deck3Elite), 16, 4},
    {1, {1, CONST_SKILLS}, LIST(s_deck1Core), NO_LIST, NO_LIST, LIST(s_deck1Elite), 17, 3},
    {2, {446, 3068}, LIST(s_deck2Core), NO_LIST, NO_LIST, LIST(s_deck2Elite), 19, 4},
    {10, {1506, CONST_SKILLS}, LIST(s_deck10Core), NO_LIST, NO_LIST, LIST(s_deck10Elite), 17, 3},
    {8, {CONST_SKILLS, CONST_SKILLS}, LIST(s_deck8Core), LIST(s_deck8A), NO_LIST, LIST(s_deck8Elite), 16, 4},
    {9, {1584, CONST_SKILLS}, LIST(s_deck9Core), NO_LIST, NO_LIST, LIST(s_deck9Elite), 17, 3},
};
constexpr unsigned DECK_BLOCKS = arrsize(s_blocks);
static_assert(DECK_BLOCKS == 10, "one block per profession");

static const uint32_t s_commonSkills[] = {0, 2};

// The result points into s_blocks, so a caller can subtract the array start to recover the block's
// seed index.
static const Block* FindBlock(unsigned profession) {
    for (const Block& block : s_blocks)
        if (block.profession == profession)
            return &block;
    return nullptr;
}

static unsigned FixedCount(const Block& block) {
    return (block.fixed[0] != CONST_SKILLS) + (block.fixed[1] != CONST_SKILLS);
}

// The block's two seeds d(order) and d(10 + order) from the deck seed.
static void DeckSeeds(uint32_t seed, uint32_t seeds[2 * DECK_BLOCKS]) {
    // All seeds are drawn even when one profession is dealt, so its part is the same alone or in a
    // full deal. Block 2 uses seeds[2] and seeds[12].
    RandomLcg lcg;
    RandomLcgSeed(&lcg, seed);
    for (unsigned i = 0; i < 2 * DECK_BLOCKS; ++i)
        seeds[i] = RandomLcgNext(&lcg);
}

static bool ListHas(const List& list, uint32_t skill) {
    for (unsigned i = 0; i < list.count; ++i)
        if (list.ids[i] == skill)
            return true;
    return false;
}

// The draw: a guaranteed pick from each of lists A and B, then picks without
// repetition from the rest of A and B followed by the core list.  With
// `stopAt` below CONST_SKILLS it stops as soon as that skill is dealt and
// says so; without, it appends every pick to out.
static bool Draw(TArray<uint32_t>* out, uint32_t seed, const List& core, const List& listA, const List& listB,
                 unsigned count, uint32_t stopAt) {
    // Must come before the guaranteed picks, which do not look at count: with count 1 and both
    // lists filled, two skills would be dealt.
    if (!count)
        return false;
    RandomLcg lcg;
    RandomLcgSeed(&lcg, seed);
    int remaining = (int)count;  // the two guaranteed picks may take it below 0
    // Candidates as indexes into the three lists, so a pick never copies skill ids twice.
    uint32_t candidates[256];
    unsigned candidateCount = 0;
    const List* guaranteed[] = {&listA, &listB};
    for (const List* list : guaranteed) {
        if (!list->count)
            continue;
        // An empty list was skipped above without taking a random number, so filling or emptying A
        // or B shifts every later pick.
        unsigned k = RandomLcgNext(&lcg) % list->count;
        if (list->ids[k] == stopAt)
            return true;
        if (out)
            out->Add(list->ids[k]);
        --remaining;
        // What is left of A, then of B, goes in front of the core list. The array holds the skill
        // ids themselves, and their order decides which skill a random index hits.
        for (unsigned i = 0; i < list->count; ++i)
            if (i != k)
                candidates[candidateCount++] = list->ids[i];
    }
    ASSERT(candidateCount + core.count <= arrsize(candidates));
    for (unsigned i = 0; i < core.count; ++i)
        candidates[candidateCount++] = core.ids[i];
    // Ends early when the candidates run out, so fewer than count skills may be dealt.
    while (remaining > 0 && candidateCount) {
        unsigned k = RandomLcgNext(&lcg) % candidateCount;
        uint32_t skill = candidates[k];
        if (skill == stopAt)
            return true;
        if (out)
            out->Add(skill);
        // Closes the gap and keeps the order. Moving the last candidate into the hole would be
        // cheaper but would change what later indexes select.
        MemMove(&candidates[k], &candidates[k + 1], (candidateCount - k - 1) * sizeof(candidates[0]));
        --candidateCount;
        --remaining;
    }
    return false;
}

// Size 20 takes its counts from the block; other sizes are split by quarters. For n = 10 that is
// 10 - 2 = 8 normal and 2 elite.
static unsigned NormalCount(unsigned n, const Block& block) { return n == 20 ? block.normal20 : n - n / 4; }
static unsigned EliteCount(unsigned n, const Block& block) { return n == 20 ? block.elite20 : n / 4; }

void ConstSealedDeckDeal(TArray<uint32_t>* out, uint32_t seed, unsigned n, unsigned profession, bool eliteOff) {
    if (!seed)
        return;
    uint32_t seeds[2 * DECK_BLOCKS];
    DeckSeeds(seed, seeds);
    for (unsigned order = 0; order < DECK_BLOCKS; ++order) {
        const Block& block = s_blocks[order];
        if (profession != CHAR_PROFESSION_ALL && profession != block.profession)
            continue;
        // Fixed skills use no random numbers but do count towards the normal part.
        unsigned fixed = 0;
        for (uint32_t skill : block.fixed) {
            if (skill != CONST_SKILLS) {
                out->Add(skill);
                ++fixed;
            }
        }
        // A pool too small for the fixed skills draws nothing more.
        unsigned normal = NormalCount(n, block);
        // For profession 2 and n = 20 this draws 19 - 2 = 17 skills after the two fixed ones.
        Draw(out, seeds[order], block.core, block.listA, block.listB, normal > fixed ? normal - fixed : 0,
             CONST_SKILLS);
        // The elite part has its own seed, so leaving it out does not alter the normal part.
        if (!eliteOff)
            Draw(out, seeds[DECK_BLOCKS + order], block.elite, {nullptr, 0}, {nullptr, 0}, EliteCount(n, block),
                 CONST_SKILLS);
    }
    // The common skills belong to no block and are added once, after all of them.
    // CHAR_PROFESSION_NONE matches no block and so yields just these.
    if (profession == CHAR_PROFESSION_ALL || profession == CHAR_PROFESSION_NONE)
        out->AddRange(s_commonSkills, arrsize(s_commonSkills));
}

bool ConstSealedDeckHasSkill(uint32_t skill, uint32_t seed, unsigned profession, bool elite) {
    if (!seed)
        return true;
    // The elite argument plays no part here.
    if (profession == CHAR_PROFESSION_NONE)
        return skill == s_commonSkills[0] || skill == s_commonSkills[1];
    const Block* block = FindBlock(profession);
    if (!block)
        return false;
    unsigned order = (unsigned)(block - s_blocks);
    if (elite) {
        // A skill outside the list can never be dealt, so the seeds and the draw are skipped.
        if (!ListHas(block->elite, skill))
            return false;
        uint32_t seeds[2 * DECK_BLOCKS];
        DeckSeeds(seed, seeds);
        // Given the skill as stopAt and no output, Draw makes the same picks as a deal and returns
        // true on reaching it.
        return Draw(nullptr, seeds[DECK_BLOCKS + order], block->elite, {nullptr, 0}, {nullptr, 0}, block->elite20,
                    skill);
    }
    // An unused fixed slot holds CONST_SKILLS, so that value would match here; the return turns it
    // into false.
    if (skill == block->fixed[0] || skill == block->fixed[1])
        return skill != CONST_SKILLS;
    if (!ListHas(block->core, skill) && !ListHas(block->listA, skill) && !ListHas(block->listB, skill))
        return false;
    uint32_t seeds[2 * DECK_BLOCKS];
    DeckSeeds(seed, seeds);
    // The count must equal the one ConstSealedDeckDeal uses for n = 20: for profession 7, 17 - 1 =
    // 16.
    return Draw(nullptr, seeds[order], block->core, block->listA, block->listB, block->normal20 - FixedCount(*block),
                skill);
}

static const Block* CheckedBlock(unsigned profession) {
    if (!CONST_CHECK(profession != CHAR_PROFESSION_NONE) || !CONST_CHECK(profession < CHAR_PROFESSIONS))
        return nullptr;
    return FindBlock(profession);
}

unsigned ConstSealedDeckGetEliteCount(unsigned n, unsigned profession) {
    const Block* block = CheckedBlock(profession);
    return block ? EliteCount(n, *block) : 0;
}

unsigned ConstSealedDeckGetNormalCount(unsigned n, unsigned profession) {
    const Block* block = CheckedBlock(profession);
    return block ? NormalCount(n, *block) : 0;
}

// Both ends of the range are included.
bool ConstSealedDeckIsMap(unsigned map) { return map == 796 || (map >= 823 && map <= 836); }

bool ConstSealedDeckIsMapAlt(unsigned map) { return map >= 721 && map <= 725; }
