#include "base/services/idcache.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

#include <bit>
#include <string.h>

// Twice the ids, rounded up to a power of two: probe runs stay short.
static unsigned IdCacheSlotsFor(unsigned ids) { return std::bit_ceil(2 * ids); }

// The slot that holds id, or the first empty slot of its probe run; -1
// when the probe comes back to its start.
static int IdCacheProbe(const IdCache* cache, uint32_t id) {
    unsigned mask = cache->slots - 1;
    unsigned start = id & mask;
    unsigned index = start;
    do {
        if (cache->ids[index] == id || !cache->ids[index])
            return (int)index;
        index = (index + 1) & mask;
    } while (index != start);
    return -1;
}

// Stores an id in a table with room.
static void IdCacheInsert(IdCache* cache, uint32_t id) {
    int index = IdCacheProbe(cache, id);
    ASSERT_TEXT(index >= 0, "index != start");
    if (!cache->ids[index]) {
        cache->ids[index] = id;
        ++cache->count;
    }
}

static void IdCacheResize(IdCache* cache, unsigned slots) {
    MemFree(cache->ids);
    cache->ids = (uint32_t*)MEM_ALLOC(slots * sizeof(uint32_t), MEM_FLAG_ZERO);
    cache->slots = slots;
    cache->count = 0;
}

void IdCacheInit(IdCache* cache, unsigned expectedCount) {
    if (cache->count)
        return;
    IdCacheResize(cache, IdCacheSlotsFor(expectedCount ? expectedCount : 1));
}

void IdCacheAdd(IdCache* cache, unsigned count, const uint32_t* ids) {
    if ((uint64_t)(cache->count + count) * 3 < (uint64_t)cache->slots * 2) {
        for (unsigned i = 0; i < count; ++i)
            if (ids[i])
                IdCacheInsert(cache, ids[i]);
        return;
    }
    // Rebuild with room for the stored ids and the new ones.
    unsigned stored = cache->count;
    uint32_t* all = (uint32_t*)MEM_ALLOC(((size_t)stored + count) * sizeof(uint32_t), 0);
    unsigned n = 0;
    for (unsigned i = 0; i < cache->slots; ++i)
        if (cache->ids[i])
            all[n++] = cache->ids[i];
    memcpy(all + n, ids, (size_t)count * sizeof(uint32_t));
    n += count;
    IdCacheResize(cache, IdCacheSlotsFor(n));
    for (unsigned i = 0; i < n; ++i)
        if (all[i])
            IdCacheInsert(cache, all[i]);
    MemFree(all);
}

int IdCacheAdd(IdCache* cache, uint32_t id) {
    if (!id || IdCacheContains(cache, id))
        return 0;
    IdCacheAdd(cache, 1, &id);
    return 1;
}

int IdCacheContains(const IdCache* cache, uint32_t id) {
    if (!cache->count || !id)
        return 0;
    int index = IdCacheProbe(cache, id);
    return index >= 0 && cache->ids[index] == id;
}

void IdCacheClear(IdCache* cache) {
    if (cache->ids)
        memset(cache->ids, 0, cache->slots * sizeof(uint32_t));
    cache->count = 0;
}

void IdCacheDestroy(IdCache* cache) {
    MemFree(cache->ids);
    cache->ids = nullptr;
    cache->slots = 0;
    cache->count = 0;
}
