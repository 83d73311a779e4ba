/*
 * Stores a chunk's quadtree as bits and lists its leaf boxes in curve order. TrnBoxMapSplit marks
 * a box's four children as present; TrnBoxMapBuildLeaves later walks those bits and writes the
 * leaf numbers into the map's chain. Splitting does not touch the chain, so it is out of date
 * until the leaves are built again. Chains link buffers by number inside a shared pool and each
 * buffer has one owner, which is why leaves are moved between maps. Triangle bits sit in the same
 * block as the box bits but are set and cleared separately.
 */
#include "engine/map/terrain/trnchunkbox.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

#include <algorithm>

// ---- Chain buffer pool ----
void TrnChainPoolInit(TrnChainPool* pool) {
    pool->buffers.Free();
    TrnChainBuffer zero = {};
    // Fills number 0 with a dummy, so that 0 can end a chain or the free list.
    pool->buffers.Add(zero);
    pool->freeHead = 0;
}

void TrnChainPoolFree(TrnChainPool* pool) {
    pool->buffers.Free();
    pool->freeHead = 0;
}

// Pushes the buffers one by one, which reverses them: freeing 5, 3 onto a free list starting at 8
// leaves 3, 5, 8.
void ChainFree(TrnChainPool* pool, uint16_t head) {
    while (head) {
        if (NEVER(head >= pool->buffers.Count()))
            return;
        const uint16_t next = pool->buffers[head].next;
        pool->buffers[head].next = pool->freeHead;
        pool->freeHead = head;
        head = next;
    }
}

// Rounds up: 17 entries pass the loop at 0 and 16 and take two buffers. Asking for 0 entries
// returns 0, just like failure, so callers ask only when they need some.
uint16_t ChainAlloc(TrnChainPool* pool, uint32_t n) {
    uint16_t head = 0;
    for (uint32_t taken = 0; taken < n; taken += TRN_CHAIN_BUFFER_ENTRIES) {
        uint16_t index = pool->freeHead;
        if (index) {
            pool->freeHead = pool->buffers[index].next;
        } else {
            if (pool->buffers.Count() >= pool->maxBuffers) {
                LogMsg(LOG_WARNING, "Terrain: leaf buffer pool is full (%u buffers)", pool->buffers.Count());
                // Returns the buffers linked so far, so a failed request keeps none.
                ChainFree(pool, head);
                return 0;
            }
            TrnChainBuffer empty = {};
            index = (uint16_t)pool->buffers.Add(empty);
        }
        pool->buffers[index].next = head;
        head = index;
    }
    return head;
}

static void ChainReset(TrnChain* chain) {
    if (chain->m_allocator && chain->m_head)
        ChainFree(chain->m_allocator, chain->m_head);
    // The inline entries are left in place; a count of 0 keeps them from being read.
    chain->m_head = chain->m_cursor = chain->m_count = chain->m_position = 0;
}

void ChainMove(TrnChain* dst, TrnChain* src) {
    if (NEVER(src == dst))
        return;
    // Buffer numbers mean something only within their own pool.
    ASSERT_TEXT(src->m_allocator == dst->m_allocator, "rhs->m_allocator == m_allocator");
    ChainReset(dst);
    dst->m_allocator = src->m_allocator;
    MemCopy(dst->m_inline, src->m_inline, sizeof(dst->m_inline));
    dst->m_head = src->m_head;
    dst->m_cursor = src->m_cursor;
    dst->m_count = src->m_count;
    dst->m_position = src->m_position;
    // The source forgets its buffers without freeing them, as dst now owns them.
    src->m_head = src->m_cursor = src->m_count = src->m_position = 0;
}

void TrnChainIterBegin(TrnChainIter* it, const TrnChain* chain) {
    it->chain = chain;
    it->index = 0;
    it->buffer = chain->m_head;
}

bool TrnChainIterNext(TrnChainIter* it, uint16_t* value) {
    const TrnChain* chain = it->chain;
    if (it->index >= chain->m_count)
        return false;
    if (it->index < TRN_CHAIN_INLINE) {
        *value = chain->m_inline[it->index++];
        return true;
    }
    const TrnChainPool* pool = chain->m_allocator;
    if (!pool || !it->buffer || it->buffer >= pool->buffers.Count())
        return false;
    // Entry 4 is slot 0 of the first buffer and entry 19 is slot 15, after which the iterator
    // moves on to the next buffer.
    const uint32_t slot = (it->index - TRN_CHAIN_INLINE) % TRN_CHAIN_BUFFER_ENTRIES;
    *value = pool->buffers[it->buffer].entries[slot];
    ++it->index;
    if (slot == TRN_CHAIN_BUFFER_ENTRIES - 1)
        it->buffer = pool->buffers[it->buffer].next;
    return true;
}

// ---- Box maps ----
void TrnBoxMapInit(TrnBoxMap* map) {
    map->m_bits = (uint8_t*)MEM_ALLOC(TRN_BOXMAP_BYTES, MEM_FLAG_ZERO);
    map->m_triBits = map->m_bits + TRN_BOXMAP_TRI_OFFSET;
    map->m_leaves = {};
    TrnBoxMapClear(map);
}

void TrnBoxMapBind(TrnBoxMap* map, TrnChainPool* pool) {
    // Runs before the pool is replaced, so the buffers go back to the one they came from.
    ChainReset(&map->m_leaves);
    map->m_leaves.m_allocator = pool;
}

void TrnBoxMapDestroy(TrnBoxMap* map) {
    ChainReset(&map->m_leaves);
    MemFree(map->m_bits);
    map->m_bits = map->m_triBits = nullptr;
}

void TrnBoxMapClear(TrnBoxMap* map) {
    map->m_sequence = 1;
    map->m_checksum = 0;
    // Covers byte 0 and the 171 bytes of box bits; triangle bits keep their old values.
    MemZero(map->m_bits, TRN_BOXMAP_TRI_OFFSET);
    map->m_bits[0] = 0xFF;
}

void TrnBoxMapSetAll(TrnBoxMap* map) {
    MemSet(map->m_bits, 0xFF, TRN_BOXMAP_BYTES);
    // Equals 1 + 3 * 341, the value reached when each of the 341 splittable boxes has been split
    // once.
    map->m_sequence = 1024;
    map->m_checksum = 0xFFFFFFFF;
}

bool TrnBoxMapIsPresent(const TrnBoxMap* map, uint32_t box) {
    if (!box)
        return true;
    if (box >= TRN_BOX_COUNT)
        return false;
    // Box 0 has no bit of its own, so box b uses bit b - 1, counted from byte 1.
    return (map->m_bits[1 + (box - 1) / 8] >> ((box - 1) & 7)) & 1;
}

void TrnBoxMapSplit(TrnBoxMap* map, uint32_t box) {
    if (box) {
        if (NEVER(box >= BOX_SPLITTABLE_COUNT) || NEVER(!TrnBoxMapIsPresent(map, box)))
            return;
    }
    // The children of box b are 4b + 1 to 4b + 4, so their bits fill one half of a byte. Box 3 has
    // children 13 to 16, bits 12 to 15, which is the high half of byte 2.
    map->m_bits[1 + box / 2] |= (box & 1) ? 0xF0 : 0x0F;
    // A split replaces one leaf by four, so m_sequence, 1 after a clear, is the leaf count as long
    // as no box is split twice.
    map->m_sequence += 3;
    // Mixes in the running sequence, so the sum depends on the order of splits; TrnBoxMapEqual may
    // tell apart maps with the same boxes split in another order.
    map->m_checksum += (box ^ map->m_sequence) | (box << 16);
}

bool TrnBoxMapIsSplit(const TrnBoxMap* map, uint32_t box) {
    if (box >= BOX_SPLITTABLE_COUNT)
        return false;
    return (map->m_bits[1 + box / 2] >> ((box & 1) * 4)) & 0xF;
}

// Climbs to the nearest present box. A box that is present is returned as it is, even if it is
// split itself.
uint32_t TrnBoxMapLeafOf(const TrnBoxMap* map, uint32_t box) {
    while (box > 0 && box < TRN_BOX_COUNT) {
        if (TrnBoxMapIsPresent(map, box))
            return box;
        box = TrnBoxParent(box);
    }
    return 0;
}

void TrnBoxMapTakeLeaves(TrnBoxMap* dst, TrnBoxMap* src) {
    if (NEVER(src == dst))
        return;
    ChainMove(&dst->m_leaves, &src->m_leaves);
}

// Takes the leaves away from src: it keeps its bits but has an empty chain until its leaves are
// rebuilt.
void TrnBoxMapCopy(TrnBoxMap* dst, TrnBoxMap* src) {
    if (NEVER(src == dst))
        return;
    dst->m_sequence = src->m_sequence;
    ChainMove(&dst->m_leaves, &src->m_leaves);
    MemCopy(dst->m_bits, src->m_bits, TRN_BOXMAP_BYTES);
    dst->m_checksum = src->m_checksum;
}

bool TrnBoxMapBuildLeaves(TrnBoxMap* map) {
    const TrnTables& t = TrnTablesGet();
    uint16_t stack[TRN_BOX_COUNT];
    uint16_t leaves[CHUNK_SIZE * CHUNK_SIZE];
    uint32_t depth = 0, n = 0;
    stack[depth++] = 0;
    while (depth) {
        const uint32_t box = stack[--depth];
        if (TrnBoxMapIsSplit(map, box)) {
            uint32_t child[4];
            // The tables give the child where the curve enters the box; the other three follow
            // along the curve.
            child[0] = 4 * box + 1 + t.firstChild[box];
            for (uint32_t i = 1; i < 4; ++i)
                child[i] = t.curveNext[child[i - 1]];
            // Pushed last to first, so the first child on the curve is popped first and its whole
            // subtree is listed before the next one.
            for (uint32_t i = 4; i-- > 0;)
                stack[depth++] = (uint16_t)child[i];
        } else {
            leaves[n++] = (uint16_t)box;
        }
    }

    TrnChain* chain = &map->m_leaves;
    // Freed before allocating, so the old buffers can serve the new list even when the pool is at
    // its limit.
    ChainReset(chain);
    uint16_t head = 0;
    if (n > TRN_CHAIN_INLINE) {
        head = chain->m_allocator ? ChainAlloc(chain->m_allocator, n - TRN_CHAIN_INLINE) : 0;
        if (!head) {
            TrnBoxMapClear(map);
            chain->m_inline[0] = 0;
            chain->m_count = chain->m_position = 1;
            return false;
        }
    }
    chain->m_head = chain->m_cursor = head;
    chain->m_count = (uint16_t)n;
    chain->m_position = (uint16_t)std::min<uint32_t>(n, TRN_CHAIN_INLINE);
    for (uint32_t i = 0; i < chain->m_position; ++i)
        chain->m_inline[i] = leaves[i];
    uint16_t buffer = head;
    // With 22 leaves, 4 stay inline, 16 fill the first buffer and 2 go into the second.
    for (uint32_t i = TRN_CHAIN_INLINE; i < n; i += TRN_CHAIN_BUFFER_ENTRIES) {
        TrnChainBuffer& b = chain->m_allocator->buffers[buffer];
        const uint32_t take = std::min<uint32_t>(n - i, TRN_CHAIN_BUFFER_ENTRIES);
        MemCopy(b.entries, leaves + i, take * sizeof(uint16_t));
        buffer = b.next;
    }
    return true;
}

// ---- Triangle bits ----
static bool TriBit(const TrnBoxMap* map, uint32_t bit) { return (map->m_triBits[bit / 8] >> (bit & 7)) & 1; }

bool TrnBoxMapTriPresent(const TrnBoxMap* map, uint32_t box, uint32_t node) {
    if (box >= TRN_BOX_COUNT || node >= TrnBoxNodeCount(box))
        return false;
    return TriBit(map, TrnTablesGet().bitOffset[box] + node);
}

bool TrnBoxMapIsTriSplit(const TrnBoxMap* map, uint32_t box, uint32_t node) {
    // Nodes form two binary trees with roots 0 and 1, where k has children 2k + 2 and 2k + 3. A
    // box of size 2 has 14 nodes, and nodes 6 to 13 are the last level, which cannot split.
    if (box >= TRN_BOX_COUNT || node >= TrnBoxNodeCount(box) / 2 - 1)
        return false;
    const uint32_t o = TrnTablesGet().bitOffset[box];
    return TriBit(map, o + 2 * node + 2) || TriBit(map, o + 2 * node + 3);
}

void TrnBoxMapTriSet(TrnBoxMap* map, uint32_t box, uint32_t node) {
    if (box >= TRN_BOX_COUNT || node >= TrnBoxNodeCount(box))
        return;
    const uint32_t bit = TrnTablesGet().bitOffset[box] + node;
    map->m_triBits[bit / 8] |= (uint8_t)(1u << (bit & 7));
}

void TrnBoxMapTriClearBox(TrnBoxMap* map, uint32_t box) {
    if (box >= TRN_BOX_COUNT)
        return;
    const uint32_t offset = TrnTablesGet().bitOffset[box];
    const uint32_t count = TrnBoxNodeCount(box);
    uint8_t* bits = map->m_triBits + offset / 8;
    // A two-node box may start in the middle of a byte; only the high half is cleared, as the low
    // half is not its own.
    if (offset % 8) {
        ASSERT_TEXT(offset % 8 == 4, "m_bitOffset % 8 == 4");
        ASSERT_TEXT(count == 2, "nodeCount == 2");
        *bits &= 0x0F;
        return;
    }
    // The node count is never a multiple of 8: 14 nodes clear one whole byte and then the low 6
    // bits of the next, keeping its top 2.
    MemZero(bits, count / 8);
    if (count % 8)
        bits[count / 8] &= (uint8_t)~((1u << (count % 8)) - 1);
}
