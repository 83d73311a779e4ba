#include "base/services/space.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/hash.h"
#include "base/rtl/priq.h"

#include <new>
#include <string.h>

static const char s_spaceTag[] = "base/services/space.cpp";

namespace {
struct Space {
    void*     block;
    uint32_t  bytes;
    CPriLink  priLink;   // while free: in the queue, largest first
    CHashLink hashLink;  // always: by the block pointer
};

struct SpacePool {
    CCritSect          lock;
    TPriQueue<Space>   free{offsetof(Space, priLink)};
    THashTable<Space>  all{offsetof(Space, hashLink), 8};

    ~SpacePool() {
        while (Space* space = all.Head()) {
            // A block above the pool limit is freed when returned, so one still
            // here is still lent, like any record outside the free queue.
            bool spaceReleased = space->priLink.IsLinked();
            ASSERT(spaceReleased);
            MemFree(space->block);
            space->~Space();
            MemFree(space);
        }
    }
};
}  // namespace

// Made by the first request and destroyed at exit.
static SpacePool& Pool() {
    static SpacePool s_pool;
    return s_pool;
}

// The queue puts the smallest priority first; the largest block must be on top.
static uint32_t SpacePriority(uint32_t bytes) { return 0u - bytes; }

// Both halves of a 64-bit address take part, so blocks 4 GiB apart still spread.
static uint32_t SpaceHash(const void* block) {
    uint64_t at = (uintptr_t)block;
    return HashKeyVal((uint32_t)at ^ (uint32_t)(at >> 32));
}

static Space* SpaceFind(SpacePool& pool, const void* block) {
    return pool.all.Find(SpaceHash(block), [block](const Space* s) { return s->block == block; });
}

void* SpaceAlloc(size_t bytes, unsigned flags) {
    ASSERT(bytes > 0);
    SpacePool& pool = Pool();
    void* block;
    {
        CCritSectLock hold(pool.lock);
        Space* space = bytes <= SPACE_POOL_MAX_BYTES ? pool.free.Dequeue() : nullptr;
        if (space && space->bytes < bytes) {
            // The largest free block is too small: grow it to exactly bytes.
            space->hashLink.Unlink();
            if (!MEM_REALLOC(space->block, bytes, MEM_FLAG_IN_PLACE)) {
                MemFree(space->block);
                space->block = MemAlloc(bytes, 0, s_spaceTag, __LINE__);
            }
            space->bytes = (uint32_t)bytes;
            pool.all.Add(space, SpaceHash(space->block));
        } else if (!space) {
            space = new (MemAlloc(sizeof(Space), 0, s_spaceTag, __LINE__)) Space();
            space->block = MemAlloc(bytes, 0, s_spaceTag, __LINE__);
            space->bytes = (uint32_t)bytes;
            pool.all.Add(space, SpaceHash(space->block));
        }
        block = space->block;
    }
    if (flags & SPACE_FLAG_ZERO)
        memset(block, 0, bytes);
    return block;
}

void SpaceFree(void* block) {
    SpacePool& pool = Pool();
    CCritSectLock hold(pool.lock);
    Space* space = SpaceFind(pool, block);
    ASSERT(space);
    ASSERT(!space->priLink.IsLinked());
    if (space->bytes <= SPACE_POOL_MAX_BYTES) {
        pool.free.Add(space, SpacePriority(space->bytes));
        return;
    }
    MemFree(space->block);
    space->~Space();
    MemFree(space);
}
