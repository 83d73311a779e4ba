// Box maps: which boxes of a chunk's quadtree are split, which triangles of
// the leaf boxes are split, and the leaf boxes in drawing order (along the
// closed Hilbert curve of TrnTables, so consecutive leaves share an edge).
//
// Leaves are kept in a chain: four entries inline, the rest in buffers of 16
// from one pool per chunk grid, so that re-deciding a chunk takes no heap
// memory once the pool has grown.  Buffers are numbered by 16-bit values
// (0 meaning none), so a pool holds at most TRN_CHAIN_MAX_BUFFERS; when it is
// full, a box map that needs more is collapsed to its one unsplit box rather
// than drawn with missing leaves.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/terrain/trntables.h"

#include <stdint.h>

constexpr uint32_t TRN_CHAIN_INLINE = 4;
constexpr uint32_t TRN_CHAIN_BUFFER_ENTRIES = 16;
constexpr uint32_t TRN_CHAIN_MAX_BUFFERS = (1u << 16) - 1;  // buffer 0 included
constexpr uint32_t TRN_BOXMAP_BYTES = 684;
constexpr uint32_t TRN_BOXMAP_TRI_OFFSET = 172;
constexpr uint32_t TRN_BOXMAP_BOX_BYTES = 171;

struct TrnChainBuffer {
    uint16_t next;
    uint16_t entries[TRN_CHAIN_BUFFER_ENTRIES];
};

// The chain buffer pool of a chunk grid.  Buffer 0 exists from the start and
// is never handed out.
struct TrnChainPool {
    TArray<TrnChainBuffer> buffers;
    uint16_t               freeHead = 0;
    uint32_t               maxBuffers = TRN_CHAIN_MAX_BUFFERS;  // lowered by tests
};

struct TrnChain {
    TrnChainPool* m_allocator;
    uint16_t      m_inline[TRN_CHAIN_INLINE];
    uint16_t      m_head;
    uint16_t      m_cursor;
    uint16_t      m_count;
    uint16_t      m_position;
};

struct TrnBoxMap {
    uint32_t m_sequence;
    TrnChain m_leaves;
    uint8_t* m_bits;  // 684 bytes: 0xFF, box presence bits, triangle bits
    uint32_t m_checksum;
    uint8_t* m_triBits;
};

void     TrnChainPoolInit(TrnChainPool* pool);
void     TrnChainPoolFree(TrnChainPool* pool);
// Head of ceil(n / 16) linked buffers; 0 when the pool cannot number them.
uint16_t ChainAlloc(TrnChainPool* pool, uint32_t n);
void     ChainFree(TrnChainPool* pool, uint16_t head);
// Moves src's entries to dst (same pool), freeing dst's; src is left empty.
void     ChainMove(TrnChain* dst, TrnChain* src);

// Visits a chain's entries in order.
struct TrnChainIter {
    const TrnChain* chain;
    uint32_t        index;
    uint16_t        buffer;
};
void TrnChainIterBegin(TrnChainIter* it, const TrnChain* chain);
bool TrnChainIterNext(TrnChainIter* it, uint16_t* value);

void TrnBoxMapInit(TrnBoxMap* map);
void TrnBoxMapBind(TrnBoxMap* map, TrnChainPool* pool);
void TrnBoxMapDestroy(TrnBoxMap* map);
void TrnBoxMapClear(TrnBoxMap* map);
void TrnBoxMapSetAll(TrnBoxMap* map);
// The box must be present and below 341.
void TrnBoxMapSplit(TrnBoxMap* map, uint32_t box);
bool TrnBoxMapIsSplit(const TrnBoxMap* map, uint32_t box);
bool TrnBoxMapIsPresent(const TrnBoxMap* map, uint32_t box);
uint32_t TrnBoxMapLeafOf(const TrnBoxMap* map, uint32_t box);
void TrnBoxMapCopy(TrnBoxMap* dst, TrnBoxMap* src);
void TrnBoxMapTakeLeaves(TrnBoxMap* dst, TrnBoxMap* src);
// False when the pool could not hold the leaves: the map is then cleared to
// the single leaf box 0.
bool TrnBoxMapBuildLeaves(TrnBoxMap* map);
inline bool TrnBoxMapEqual(const TrnBoxMap* a, const TrnBoxMap* b) {
    return a->m_sequence == b->m_sequence && a->m_checksum == b->m_checksum;
}

// Triangle bits of a leaf box b (its node k counted within the box).
bool TrnBoxMapIsTriSplit(const TrnBoxMap* map, uint32_t box, uint32_t node);
bool TrnBoxMapTriPresent(const TrnBoxMap* map, uint32_t box, uint32_t node);
void TrnBoxMapTriSet(TrnBoxMap* map, uint32_t box, uint32_t node);
void TrnBoxMapTriClearBox(TrnBoxMap* map, uint32_t box);
inline uint32_t TrnBoxNodeCount(uint32_t box) {
    const uint32_t size = TrnTablesGet().boxSize[box];
    return 4 * size * size - 2;
}

// Walks the triangles a leaf box displays, depth-first from root 0 then
// root 1, first child first: a node passing `test` (node number) is emitted
// when it is on the last level or present and not split, else descended into.
template <class Test, class Emit> void TrnBoxMapWalkNodes(const TrnBoxMap* map, uint32_t box, Test test, Emit emit) {
    const uint32_t firstLeaf = TrnBoxNodeCount(box) / 2 - 1;
    uint32_t stack[2 * TRN_NODE_DEPTH_MAX + 2];
    uint32_t depth = 0;
    stack[depth++] = 1;
    stack[depth++] = 0;
    while (depth) {
        const uint32_t k = stack[--depth];
        if (!test(k))
            continue;
        if (k >= firstLeaf || (TrnBoxMapTriPresent(map, box, k) && !TrnBoxMapIsTriSplit(map, box, k))) {
            emit(k);
        } else {
            stack[depth++] = 2 * k + 3;
            stack[depth++] = 2 * k + 2;
        }
    }
}
