/*
 * Hands out fixed-size records from a free list threaded through the records themselves. When the
 * list is empty, SpareAlloc has a new chunk carved up; a freed record goes on the front, so it is
 * the next one handed out. Each chunk links to the one before it, which is how SpareFreeAll
 * reaches them. SpareInit must run before the first use.
 */
#include "base/rtl/spare.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"

#include <stdint.h>

// A chunk: the link to the next chunk, padding to 8 bytes (16 on x86_64),
// then its elements.
struct SpareChunk {
    SpareChunk* next;
    uint32_t    pad;
};
static_assert(sizeof(SpareChunk) == 2 * sizeof(void*), "chunk header of two words");

void SpareInit(Spare* pool) {
    pool->m_freeList = nullptr;
    pool->m_chunks = nullptr;
    pool->m_nextCount = 0;
}

static void SpareAddChunk(Spare* pool, size_t size, const char* tag) {
    size_t lower = 256 / size;
    if (lower < 1)
        lower = 1;
    size_t upper = 32768 / size;
    if (upper < 512)
        upper = 512;
    // For 16-byte elements the count starts at 16 and doubles up to 2048; for 100-byte elements it
    // starts at 2 and stops at 512.
    size_t count = (size_t)pool->m_nextCount * 2;
    if (count < lower)
        count = lower;
    else if (count > upper)
        count = upper;
    ASSERT(size <= (MAX_ALLOC - sizeof(SpareChunk)) / count);
    pool->m_nextCount = (unsigned)count;

    SpareChunk* chunk = (SpareChunk*)MemAlloc(size * count + sizeof(SpareChunk), 0, tag, 0);
    chunk->next = pool->m_chunks;
    pool->m_chunks = chunk;
    uint8_t* element = (uint8_t*)(chunk + 1);
    for (size_t i = 0; i < count; ++i, element += size) {
        *(void**)element = pool->m_freeList;
        pool->m_freeList = element;
    }
}

// Calls on one pool must agree on size, since the free list does not record it.
void* SpareAlloc(Spare* pool, size_t size, const char* tag) {
    ASSERT(size >= sizeof(void*));
    if (!pool->m_freeList)
        SpareAddChunk(pool, size, tag);
    void* element = pool->m_freeList;
    pool->m_freeList = *(void**)element;
    return element;
}

void SpareFree(Spare* pool, void* element) {
    if (!element)
        return;
    *(void**)element = pool->m_freeList;
    pool->m_freeList = element;
}

void SpareFreeAll(Spare* pool) {
    SpareChunk* chunk = pool->m_chunks;
    while (chunk) {
        SpareChunk* next = chunk->next;
        MemFree(chunk);
        chunk = next;
    }
    SpareInit(pool);
}
