// Random numbers: a multiply-with-carry generator per property context (slot
// 0), so each event context replays its own sequence, and a small standalone
// generator (Park and Miller) that modules embed in their records.
#pragma once

#include <stdint.h>

struct RandomContext {
    uint32_t wSeed;
    uint32_t zSeed;
    uint32_t w;
    uint32_t z;
};

struct RandomLcg {
    uint32_t seed;
    uint32_t state;
};

// The current context's generator (asserts "context" when slot 0 is empty).
// A seed of 0 takes the default of that word.
void     RandomSeed(uint32_t wSeed, uint32_t zSeed);
uint32_t RandomGet();
// min + (next mod (max - min)); max == min gives min.
uint32_t RandomRange(uint32_t min, uint32_t max);
float    RandomFloat();  // [0, 1)
float    RandomRangeFloat(float min, float max);

void     RandomLcgSeed(RandomLcg* lcg, uint32_t seed);
uint32_t RandomLcgNext(RandomLcg* lcg);  // 1 to 2^31 - 1
uint32_t RandomLcgRange(RandomLcg* lcg, uint32_t min, uint32_t max);  // min to max inclusive
float    RandomLcgFloat(RandomLcg* lcg);  // (0, 1]
