// Element pools: fixed-size records without a heap call each.
//
// A pool hands out elements of one size from chunks it allocates with
// geometrically growing element counts; freed elements go on a free list and
// memory returns to the heap only all at once (SpareFreeAll).
//
//     Spare pool;
//     SpareInit(&pool);
//     Rec* r = (Rec*)SpareAlloc(&pool, sizeof(Rec), "Rec");
//     SpareFree(&pool, r);
//     SpareFreeAll(&pool);
#pragma once

#include <stddef.h>

struct SpareChunk;

struct Spare {
    void*       m_freeList;   // a free element's first word links the next one
    SpareChunk* m_chunks;
    unsigned    m_nextCount;  // element count of the last chunk (the next one doubles it)
};

void  SpareInit(Spare* pool);
// An element of `size` bytes (at least a pointer); its content is not cleared.
// `tag` names the allocation in the heap's reports.
void* SpareAlloc(Spare* pool, size_t size, const char* tag);
void  SpareFree(Spare* pool, void* element);
void  SpareFreeAll(Spare* pool);
