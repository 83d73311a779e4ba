#include "base/rtl/random.h"
#include "base/rtl/prop.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

// Default seeds: taken for a seed of 0 and whenever a state reaches 0 (which
// would stick).  Never 0 themselves.
static const uint32_t RANDOM_DEFAULT_W   = 521288629;
static const uint32_t RANDOM_DEFAULT_Z   = 362436069;
static const uint32_t RANDOM_LCG_DEFAULT = 0x1E2A6C9B;

static void RandomContextInit(RandomContext* context, uint32_t wSeed, uint32_t zSeed) {
    context->wSeed = wSeed ? wSeed : RANDOM_DEFAULT_W;
    context->zSeed = zSeed ? zSeed : RANDOM_DEFAULT_Z;
    context->w = context->wSeed;
    context->z = context->zSeed;
}

// Threads without a context of their own draw from this one.
static RandomContext s_defaultContext = {RANDOM_DEFAULT_W, RANDOM_DEFAULT_Z, RANDOM_DEFAULT_W, RANDOM_DEFAULT_Z};

static void* RandomContextCreate() {
    RandomContext* context = (RandomContext*)MEM_ALLOC(sizeof(RandomContext), 0);
    RandomContextInit(context, 0, 0);
    return context;
}

static void RandomContextDestroy(void* context) {
    if (context != &s_defaultContext)
        MemFree(context);
}

[[maybe_unused]] static const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_RANDOM, RandomContextCreate);
[[maybe_unused]] static const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_RANDOM, RandomContextDestroy);
// Static initialisers run on the main thread before it has a context of its
// own, so this fills the default context's slot.
[[maybe_unused]] static const unsigned s_defaultSlot = PropContextSetSlot(PROP_SLOT_RANDOM, &s_defaultContext);

static RandomContext* RandomGetContext() {
    RandomContext* context = (RandomContext*)PropContextGetSlot(PROP_SLOT_RANDOM);
    ASSERT(context);
    return context;
}

void RandomSeed(uint32_t wSeed, uint32_t zSeed) { RandomContextInit(RandomGetContext(), wSeed, zSeed); }

uint32_t RandomGet() {
    RandomContext* context = RandomGetContext();
    uint32_t z = 36969 * (context->z & 0xFFFF) + (context->z >> 16);
    if (!z)
        z = RANDOM_DEFAULT_Z;
    uint32_t w = 18000 * (context->w & 0xFFFF) + (context->w >> 16);
    if (!w)
        w = RANDOM_DEFAULT_W;
    context->z = z;
    context->w = w;
    return (z << 16) + w;
}

uint32_t RandomRange(uint32_t min, uint32_t max) {
    uint32_t span = max - min;
    if (!span)
        return min;  // an empty range would divide by zero
    return min + RandomGet() % span;
}

float RandomFloat() {
    // (1 - 2^-24) * 2^-32: the largest value maps to the largest float below 1.
    const float scale = 0x1.fffffep-33f;
    return (float)RandomGet() * scale;
}

float RandomRangeFloat(float min, float max) { return min + RandomFloat() * (max - min); }

void RandomLcgSeed(RandomLcg* lcg, uint32_t seed) {
    ASSERT(lcg);
    lcg->seed = seed ? seed : RANDOM_LCG_DEFAULT;
    lcg->state = lcg->seed;
}

uint32_t RandomLcgNext(RandomLcg* lcg) {
    ASSERT(lcg);
    // 48271 * state mod (2^31 - 1) by Schrage's decomposition (q = 44488,
    // r = 3399), in 32-bit arithmetic.  The negative case adds 2^31, not the
    // modulus: stored sequences depend on it.
    uint32_t state = lcg->state;
    uint32_t t = 48271u * state - (state / 44488u) * 0x7FFFFFFFu;
    if ((int32_t)t < 0)
        t += 0x80000000u;
    if (!t)
        t = RANDOM_LCG_DEFAULT;
    lcg->state = t;
    return t;
}

uint32_t RandomLcgRange(RandomLcg* lcg, uint32_t min, uint32_t max) {
    uint32_t span = max - min + 1;
    uint32_t next = RandomLcgNext(lcg);
    return span ? min + next % span : min + next;  // span 0: the whole 32-bit range
}

float RandomLcgFloat(RandomLcg* lcg) { return (float)RandomLcgNext(lcg) * 0x1p-31f; }
