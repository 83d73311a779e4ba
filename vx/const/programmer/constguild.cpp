/*
 * Serves the file ids of guild emblems and tabards and the gold prices of guild services from
 * fixed tables. The file getters quietly fall back to entry 0 for a bad index, whereas the service
 * getter checks its index and answers a price of 0.
 */
#include "vx/const/programmer/constguild.h"

#include "vx/const/const.h"

#include "vx/const/gen/constguilddata.inc"

static_assert(arrsize(s_emblemFile) == GUILD_EMBLEMS, "emblem count");

static const TabardPattern s_tabardPattern[] = {
    {90043, 170907}, {90045, 170909}, {90047, 170911}, {90049, 170913}, {90051, 170915},
    {90053, 170917}, {91634, 170919}, {91636, 170921}, {91638, 170923},
};
static_assert(arrsize(s_tabardPattern) == GUILD_TABARD_PATTERNS, "pattern count");

static const uint32_t s_tabardShape[] = {
    64405, 64407, 65794, 64411, 91468, 91469, 65835, 91470, 91471, 91472, 64425, 91473, 91474, 91475, 64433, 65839,
    91476, 91477, 64441, 91478, 91479, 64447, 91480, 91481, 64453, 64455, 91482, 91640, 91642, 91644, 91646, 91648,
};
static_assert(arrsize(s_tabardShape) == GUILD_TABARD_SHAPES, "shape count");

static const uint32_t s_serviceGold[] = {1000,   10000, 100000, 50000, 100000, 100000, 25000, 50000,
                                         100000, 10000, 25000,  10000, 10000,  10000,  10000};
static_assert(arrsize(s_serviceGold) == GUILD_SERVICES, "service count");

unsigned ConstGuildGetEmblemCount() { return GUILD_EMBLEMS; }

// This gives 172, yet ConstGuildGetEmblemFile accepts 0 to 173, so emblems 172 and 173 still
// resolve to their own files.
unsigned ConstGuildGetValidEmblemCount() { return GUILD_EMBLEMS - 2; }

uint32_t ConstGuildGetEmblemFile(unsigned emblem) { return s_emblemFile[emblem < GUILD_EMBLEMS ? emblem : 0]; }

unsigned ConstGuildGetTabardPatternCount() { return GUILD_TABARD_PATTERNS; }

// The result is never null and points into the static table, so callers must not free it.
const TabardPattern* ConstGuildGetTabardPattern(unsigned pattern) {
    return &s_tabardPattern[pattern < GUILD_TABARD_PATTERNS ? pattern : 0];
}

unsigned ConstGuildGetTabardShapeCount() { return GUILD_TABARD_SHAPES; }

uint32_t ConstGuildGetTabardShape(unsigned shape) { return s_tabardShape[shape < GUILD_TABARD_SHAPES ? shape : 0]; }

// Both outputs are written on every call, so neither pointer may be null. No row costs 0, so a
// gold cost of 0 means the service was out of range.
void ConstGuildGetService(unsigned service, uint32_t* goldCost, uint32_t* secondCost) {
    *goldCost = CONST_CHECK(service < GUILD_SERVICES) ? s_serviceGold[service] : 0;
    *secondCost = 0;
}
