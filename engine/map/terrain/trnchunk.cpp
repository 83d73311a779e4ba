/*
 * Keeps the grid of terrain chunk records and recycles them. ChunkGetOrCreate fills an empty slot
 * with the head of the destroyed list or a new allocation and runs it through ChunkReset;
 * ChunkRelease strips the record and moves it to that list's tail. The box maps take leaf buffers
 * from the manager's pool, while split list nodes come from one static pool shared by all
 * managers, so records must give both back before either pool is freed. A rectangle walk over the
 * slots and a few scratch blocks lent out by index complete it.
 */
#include "engine/map/terrain/trnchunk.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "base/rtl/spare.h"
#include "base/services/space.h"

#include <new>

// ---- Split list node pool ----
static Spare    s_splitPool;
// Counts lists, not nodes: a chunk record accounts for DIRECTIONS of them from its creation until
// ChunkFree, even while it waits for reuse.
static uint32_t s_splitLists;
static bool     s_splitPoolInit;

void TrnSplitPoolAddLists(uint32_t count) {
    // The flag stays true after SpareFreeAll, so later lists use the pool again without another
    // SpareInit.
    if (!s_splitPoolInit) {
        SpareInit(&s_splitPool);
        s_splitPoolInit = true;
    }
    s_splitLists += count;
}

// Callers clear their lists first: when the count reaches zero the whole pool is freed, and a list
// still holding nodes would point into released memory.
void TrnSplitPoolRemoveLists(uint32_t count) {
    ASSERT_TEXT(s_splitLists >= count, "s_splitLists >= count");
    s_splitLists -= count;
    if (!s_splitLists && s_splitPoolInit)
        SpareFreeAll(&s_splitPool);
}

uint32_t TrnSplitPoolLiveLists() { return s_splitLists; }

void TrnSplitListPush(TrnSplitList* list, uint32_t box) {
    ASSERT_TEXT(s_splitPoolInit, "s_splitPoolInit");
    TrnSplitNode* node = (TrnSplitNode*)SpareAlloc(&s_splitPool, sizeof(TrnSplitNode), "TrnSplitNode");
    node->box = box;
    node->next = list->head;
    list->head = node;
    ++list->count;
}

void TrnSplitListClear(TrnSplitList* list) {
    for (TrnSplitNode* node = list->head; node;) {
        TrnSplitNode* next = node->next;
        SpareFree(&s_splitPool, node);
        node = next;
    }
    list->head = nullptr;
    list->count = 0;
}

// ---- Records ----
template <class H> static void CloseHandle(H* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

// Serves new and recycled records alike, so it has to cope with whatever survives
// ChunkDestroyContents: the peak block, the box bit blocks and the split nodes.
static void ChunkReset(TerrainChunkMgr* mgr, TerrainChunk* chunk) {
    chunk->coord = {};
    chunk->origin[0] = chunk->origin[1] = 0.0f;
    for (uint32_t d = 0; d < DIRECTIONS; ++d)
        chunk->m_neighbor[d] = nullptr;
    chunk->m_lodDistance = 0.0f;
    for (float& h : chunk->m_cornerHeight)
        h = 0.0f;
    chunk->highest = chunk->lowest = 0.0f;
    MemFree(chunk->m_indexBuffer.indices);
    chunk->m_indexBuffer.indices = nullptr;
    chunk->m_indexBuffer.count = chunk->m_indexBuffer.vertexCount = 0;
    // One block holds both fields: bytes 0 to 681 are the peaks and 682 to 1022 the errors. A
    // recycled record still has it, and m_errorField points inside it, so it must not be freed by
    // itself.
    if (!chunk->m_peakField) {
        ASSERT_TEXT(!chunk->m_errorField, "!m_errorField");
        chunk->m_peakField = (uint8_t*)MEM_ALLOC(CHUNK_PEAK_BYTES, MEM_FLAG_ZERO);
        chunk->m_errorField = chunk->m_peakField + CHUNK_ERROR_OFFSET;
    }
    // A new map has no pool, and without one TrnBoxMapBuildLeaves fails as soon as there are more
    // than four leaves.
    TrnBoxMapBind(&chunk->m_curBoxes, &mgr->m_chunkBuffer);
    TrnBoxMapBind(&chunk->m_prevBoxes, &mgr->m_chunkBuffer);
    TrnBoxMapClear(&chunk->m_curBoxes);
    TrnBoxMapClear(&chunk->m_prevBoxes);
    chunk->m_readBoxes = &chunk->m_curBoxes;
    // A plain assignment, so CHUNK_FLAG_DESTROYED drops out along with the rest and the setters
    // accept the record again.
    chunk->flags = CHUNK_FLAGS_RESET;
    chunk->m_farLevel = -1;
    chunk->textureLevel = -1;
    chunk->m_triangleCount = 0;
    // ChunkRelease does not empty these lists, so a recycled record may still own nodes from its
    // earlier position.
    for (TrnSplitList& list : chunk->m_sentSplits)
        TrnSplitListClear(&list);
    chunk->m_splitsToBeReceived = chunk->m_splitsToBeSent = 0;
    // Nulled without closing, which holds only because the record is new or ChunkDestroyContents
    // has closed them. Resetting a live chunk would leak its handles.
    chunk->geometry = chunk->pendingGeometry = nullptr;
    chunk->material = chunk->pendingMaterial = nullptr;
    chunk->model = chunk->borderModel = nullptr;
    chunk->lightTexture = nullptr;
}

// Nulls each handle and pointer it releases, so ChunkFree can run it a second time on a record
// taken from the destroyed list.
static void ChunkDestroyContents(TerrainChunk* chunk) {
    CloseHandle(&chunk->geometry);
    CloseHandle(&chunk->pendingGeometry);
    CloseHandle(&chunk->material);
    CloseHandle(&chunk->pendingMaterial);
    CloseHandle(&chunk->model);
    CloseHandle(&chunk->lightTexture);
    CloseHandle(&chunk->borderModel);
    MemFree(chunk->m_indexBuffer.indices);
    chunk->m_indexBuffer.indices = nullptr;
    chunk->m_indexBuffer.count = 0;
    // Rebinding a map to the pool it already has is done for its side effect: TrnBoxMapBind
    // returns the leaf buffers to that pool.
    TrnBoxMapBind(&chunk->m_curBoxes, chunk->m_curBoxes.m_leaves.m_allocator);
    TrnBoxMapBind(&chunk->m_prevBoxes, chunk->m_prevBoxes.m_leaves.m_allocator);
    chunk->FlagSet(CHUNK_FLAG_DESTROYED);
}

static void ChunkFree(TerrainChunk* chunk) {
    ChunkDestroyContents(chunk);
    ASSERT_TEXT(chunk->m_peakField, "m_peakField");
    MemFree(chunk->m_peakField);
    for (TrnSplitList& list : chunk->m_sentSplits)
        TrnSplitListClear(&list);
    // Must follow the loop above, since removing the last lists frees the node pool.
    TrnSplitPoolRemoveLists(DIRECTIONS);
    TrnBoxMapDestroy(&chunk->m_curBoxes);
    TrnBoxMapDestroy(&chunk->m_prevBoxes);
    // The record was built with placement new, so its destructor is called by hand before the
    // memory goes.
    chunk->~TerrainChunk();
    MemFree(chunk);
}

// ---- Manager ----
void TerrainChunkMgrInit(TerrainChunkMgr* mgr, ChunkCoord gridDims) {
    TrnChainPoolInit(&mgr->m_chunkBuffer);
    mgr->m_gridDims = gridDims;
    mgr->m_count = gridDims.x * gridDims.y;
    mgr->grid = (TerrainChunk**)MEM_ALLOC(ArrayBytes(mgr->m_count ? mgr->m_count : 1, sizeof(TerrainChunk*)),
                                          MEM_FLAG_ZERO);
    mgr->destroyed.SetLinkOffset(LinkOffsetOf(&TerrainChunk::link));
}

void TerrainChunkMgrDestroy(TerrainChunkMgr* mgr) {
    for (uint32_t i = 0; i < mgr->m_count; ++i) {
        if (mgr->grid[i])
            ChunkFree(mgr->grid[i]);
    }
    // Unlinking comes before freeing because the list runs through the records themselves; Head
    // then yields the next one, or null at the end.
    while (TerrainChunk* chunk = mgr->destroyed.Head()) {
        chunk->link.Unlink();
        ChunkFree(chunk);
    }
    MemFree(mgr->grid);
    mgr->grid = nullptr;
    mgr->m_count = 0;
    mgr->m_gridDims = {};
    // Comes last, because ChunkFree hands leaf buffers back to this pool.
    TrnChainPoolFree(&mgr->m_chunkBuffer);
}

// Row-major slot number: in a grid 5 wide, (2, 3) gives 3 * 5 + 2 = 17. Each coordinate is checked
// separately, as (6, 0) would otherwise pass for slot 6, which belongs to (1, 1).
static uint32_t ChunkIndex(const TerrainChunkMgr* mgr, ChunkCoord coord) {
    ASSERT_TEXT(coord.x < mgr->m_gridDims.x, "coord.x < m_gridDims.x");
    ASSERT_TEXT(coord.y < mgr->m_gridDims.y, "coord.y < m_gridDims.y");
    const uint32_t index = coord.y * mgr->m_gridDims.x + coord.x;
    ASSERT_TEXT(index < mgr->m_count, "index < m_count");
    return index;
}

TerrainChunk* ChunkGet(const TerrainChunkMgr* mgr, ChunkCoord coord) { return mgr->grid[ChunkIndex(mgr, coord)]; }

// An occupied slot returns its chunk without a reset. Otherwise coord only picks the slot: the
// record's own coord stays (0, 0) until ChunkSetPosition is called.
TerrainChunk* ChunkGetOrCreate(TerrainChunkMgr* mgr, ChunkCoord coord) {
    const uint32_t index = ChunkIndex(mgr, coord);
    if (mgr->grid[index])
        return mgr->grid[index];
    TerrainChunk* chunk = mgr->destroyed.Head();
    if (chunk) {
        ASSERT_TEXT(chunk->FlagTest(CHUNK_FLAG_DESTROYED), "chunk->FlagTest(CHUNK_FLAG_DESTROYED)");
        chunk->link.Unlink();
    } else {
        chunk = new (MEM_ALLOC(sizeof(TerrainChunk), MEM_FLAG_ZERO)) TerrainChunk;
        // ChunkReset tests m_peakField, frees the index array and writes through the maps' bit
        // blocks, so all of these need valid values before it runs.
        chunk->m_peakField = nullptr;
        chunk->m_errorField = nullptr;
        chunk->m_indexBuffer = {};
        TrnBoxMapInit(&chunk->m_curBoxes);
        TrnBoxMapInit(&chunk->m_prevBoxes);
        for (TrnSplitList& list : chunk->m_sentSplits)
            list = {};
        TrnSplitPoolAddLists(DIRECTIONS);
    }
    ChunkReset(mgr, chunk);
    mgr->grid[index] = chunk;
    return chunk;
}

void ChunkRelease(TerrainChunkMgr* mgr, ChunkCoord coord) {
    const uint32_t index = ChunkIndex(mgr, coord);
    TerrainChunk* chunk = mgr->grid[index];
    ASSERT_TEXT(chunk, "chunk");
    ChunkDestroyContents(chunk);
    mgr->destroyed.LinkTail(chunk);
    mgr->grid[index] = nullptr;
}

void ChunkSetPosition(TerrainChunk* chunk, ChunkCoord coord, const MapRect& mapRect) {
    ASSERT_TEXT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    chunk->coord = coord;
    // World y falls as coord.y grows. With 32 cells of 96 units, chunk (2, 1) starts 6144 to the
    // right of x0 and 3072 below y1.
    chunk->origin[0] = mapRect.x0 + (float)(coord.x * CHUNK_SIZE) * 96.0f;
    chunk->origin[1] = mapRect.y1 - (float)(coord.y * CHUNK_SIZE) * 96.0f;
}

void ChunkSetCornerHeights(TerrainChunk* chunk, float h00, float h10, float h01, float h11) {
    chunk->m_cornerHeight[0] = h00;
    chunk->m_cornerHeight[1] = h10;
    chunk->m_cornerHeight[2] = h01;
    chunk->m_cornerHeight[3] = h11;
}

template <class H> static void Replace(H* slot, H handle) {
    CloseHandle(slot);
    *slot = handle ? static_cast<H>(HandleDuplicate(handle)) : nullptr;
}

void ChunkSetPendingGeometry(TerrainChunk* chunk, HGrGeoset geometry) {
    ASSERT_TEXT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    Replace(&chunk->pendingGeometry, geometry);
    // Notes whether the full mesh flag was set at this moment, so that flag must be up to date
    // before the call; changing it later does not alter this bit.
    chunk->FlagSetTo(CHUNK_FLAG_VB_FULL, chunk->FlagTest(CHUNK_FLAG_FULL_MESH));
}

void ChunkSetPendingMaterial(TerrainChunk* chunk, HGrMaterial material) {
    ASSERT_TEXT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    Replace(&chunk->pendingMaterial, material);
    chunk->FlagSetTo(CHUNK_FLAG_MATERIAL_FULL, chunk->FlagTest(CHUNK_FLAG_FULL_MESH));
}

// The result is the chunk's own duplicate, or null. The chunk closes it on the next set or on
// release, so the caller must not.
HGrTexture ChunkSetLightTexture(TerrainChunk* chunk, HGrTexture texture) {
    ASSERT_TEXT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    Replace(&chunk->lightTexture, texture);
    return chunk->lightTexture;
}

// ---- Ranges ----
void ChunkRange(const TerrainChunkMgr* mgr, const ChunkRect& rect, ChunkIter* it) {
    ASSERT_TEXT(rect.x1 <= mgr->m_gridDims.x && rect.y1 <= mgr->m_gridDims.y,
                "rect.x1 <= m_mgr->m_gridDims.x && rect.y1 <= m_mgr->m_gridDims.y");
    ASSERT_TEXT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0, "rect.x1 >= rect.x0 && rect.y1 >= rect.y0");
    it->m_mgr = mgr;
    it->rect = rect;
    it->x = rect.x0;
    it->y = rect.y0;
}

bool ChunkIterNext(ChunkIter* it, ChunkCoord* coord, TerrainChunk** chunk) {
    ASSERT_TEXT(it->m_mgr, "m_mgr");
    // An empty width has to be caught here, since x already equals x1 and a slot outside the
    // rectangle would be returned.
    if (it->rect.x1 == it->rect.x0 || it->y >= it->rect.y1)
        return false;
    *coord = {it->x, it->y};
    *chunk = it->m_mgr->grid[it->y * it->m_mgr->m_gridDims.x + it->x];
    // For x 1 to 3 and y 0 to 2 the walk gives (1, 0), (2, 0), (1, 1), (2, 1); y is then 2 and the
    // next call returns false.
    if (++it->x >= it->rect.x1) {
        it->x = it->rect.x0;
        ++it->y;
    }
    return true;
}

// ---- Scratch stacks ----
static void* s_stack[CHUNK_STACKS];

// An index has one holder at a time, so nested users need different indices.
void* ChunkStackAcquire(uint32_t index) {
    ASSERT_TEXT(index < CHUNK_STACKS, "index < arrsize(s_stack)");
    ASSERT_TEXT(!s_stack[index], "!s_stack[index]");
    s_stack[index] = SpaceAlloc(CHUNK_STACK_BYTES, 0);
    return s_stack[index];
}

void* ChunkStackGet(uint32_t index) {
    ASSERT_TEXT(index < CHUNK_STACKS, "index < arrsize(s_stack)");
    ASSERT_TEXT(s_stack[index], "s_stack[index]");
    return s_stack[index];
}

void ChunkStackRelease(uint32_t index) {
    ASSERT_TEXT(index < CHUNK_STACKS, "index < arrsize(s_stack)");
    ASSERT_TEXT(s_stack[index], "s_stack[index]");
    SpaceFree(s_stack[index]);
    s_stack[index] = nullptr;
}
