// A set of 32-bit ids in an open-addressed table; 0 marks an empty slot, so
// the id 0 cannot be stored.
#pragma once

#include <stdint.h>

struct IdCache {
    unsigned  count;
    unsigned  slots;  // a power of two, or 0 before the first add
    uint32_t* ids;
};

void IdCacheInit(IdCache* cache, unsigned expectedCount);
void IdCacheAdd(IdCache* cache, unsigned count, const uint32_t* ids);
int  IdCacheAdd(IdCache* cache, uint32_t id);  // 1 when new, 0 when present
int  IdCacheContains(const IdCache* cache, uint32_t id);
void IdCacheClear(IdCache* cache);
void IdCacheDestroy(IdCache* cache);
