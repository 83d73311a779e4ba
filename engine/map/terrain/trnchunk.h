// Terrain chunks: the record of one 32 x 32 cell square of the chunk grid,
// its flags, the manager that places records in the grid and recycles the
// released ones, and the scratch stacks of the altitude and line queries.
//
// Records are never freed while the manager lives: a released record waits
// on the destroyed list (oldest first) and is reset for the next position,
// keeping its peak block and split lists.
#pragma once

#include "base/rtl/list.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelops.h"
#include "engine/map/map.h"
#include "engine/map/terrain/trnchunkbox.h"

#include <stdint.h>

enum : uint32_t {
    CHUNK_FLAG_MESH_DIRTY = 0x1,
    CHUNK_FLAG_AWAITING_TRIANGULATION = 0x2,
    CHUNK_FLAG_AWAITING_MODELING = 0x4,
    CHUNK_FLAG_AWAITING_INSTALL = 0x8,
    CHUNK_FLAG_BUILT = 0x10,
    CHUNK_FLAG_GEOMETRY_PENDING = 0x20,
    CHUNK_FLAG_LIGHTING = 0x40,
    CHUNK_FLAG_TEXTURING = 0x80,
    CHUNK_FLAG_DESTROYED = 0x100,
    CHUNK_FLAG_HEIGHTS_CHANGED = 0x200,
    CHUNK_FLAG_MODEL_DETAILED = 0x400,
    CHUNK_FLAG_TRIANGULATING = 0x800,
    CHUNK_FLAG_FORCE_TRIANGULATION = 0x1000,
    CHUNK_FLAG_FULL_MESH = 0x2000,
    CHUNK_FLAG_FULL_DETAIL = 0x4000,
    CHUNK_FLAG_VB_FULL = 0x8000,
    CHUNK_FLAG_MATERIAL_FULL = 0x10000,
    CHUNK_FLAG_QUEUED_BUILD = 0x20000,
    CHUNK_FLAG_QUEUED_LIGHT = 0x40000,
    CHUNK_FLAG_QUEUED_PREDECIMATE = 0x80000,
    CHUNK_FLAG_QUEUED_TEXTURE = 0x100000,
};
constexpr uint32_t CHUNK_FLAGS_RESET = CHUNK_FLAG_TRIANGULATING | CHUNK_FLAG_HEIGHTS_CHANGED;

constexpr uint32_t DIRECTIONS = 4;
constexpr uint32_t CHUNK_PEAK_BYTES = 1023;  // 341 vertex numbers, then 341 roughness bytes
constexpr uint32_t CHUNK_ERROR_OFFSET = 682;
constexpr uint32_t CHUNK_STACKS = 4;
constexpr uint32_t CHUNK_STACK_BYTES = 16376;

struct ChunkCoord {
    uint32_t x, y;
};
struct ChunkRect {
    uint32_t x0, y0, x1, y1;  // ends exclusive
};

// A list of box numbers one chunk imposes as splits on a neighbour.
struct TrnSplitNode {
    TrnSplitNode* next;
    uint32_t      box;
};
struct TrnSplitList {
    uint32_t      count;
    TrnSplitNode* head;  // newest first
};

struct TerrainChunk {
    ChunkCoord    coord;
    float         origin[2];  // world x of the left edge, world y of the top edge
    TerrainChunk* m_neighbor[DIRECTIONS];
    float         m_lodDistance;
    float         m_cornerHeight[4];
    uint8_t*      m_errorField;
    struct {
        uint32_t  count;
        uint32_t  vertexCount;
        uint16_t* indices;
    } m_indexBuffer;
    uint8_t*     m_peakField;
    float        highest;
    float        lowest;
    TrnBoxMap    m_curBoxes;
    TrnBoxMap    m_prevBoxes;
    TrnBoxMap*   m_readBoxes;
    uint32_t     flags;
    int32_t      m_farLevel;
    int32_t      textureLevel;
    uint32_t     m_triangleCount;
    TrnSplitList m_sentSplits[DIRECTIONS];
    uint8_t      m_splitsToBeReceived;
    uint8_t      m_splitsToBeSent;
    HGrGeoset    geometry;
    HGrGeoset    pendingGeometry;
    HGrMaterial  material;
    HGrMaterial  pendingMaterial;
    HGrModel     model;
    HGrTexture   lightTexture;
    HGrModel     borderModel;
    CBaseLink    link;

    bool FlagTest(uint32_t mask) const { return (flags & mask) != 0; }
    void FlagSet(uint32_t mask) { flags |= mask; }
    void FlagClear(uint32_t mask) { flags &= ~mask; }
    void FlagSetTo(uint32_t mask, bool on) { on ? FlagSet(mask) : FlagClear(mask); }
};

inline bool ChunkIsBuilt(const TerrainChunk* chunk) { return chunk && chunk->FlagTest(CHUNK_FLAG_BUILT); }

struct TerrainChunkMgr {
    TrnChainPool         m_chunkBuffer;
    TerrainChunk**       grid = nullptr;
    ChunkCoord           m_gridDims = {};
    uint32_t             m_count = 0;
    TList<TerrainChunk>  destroyed;
};

void TerrainChunkMgrInit(TerrainChunkMgr* mgr, ChunkCoord gridDims);
void TerrainChunkMgrDestroy(TerrainChunkMgr* mgr);

TerrainChunk* ChunkGet(const TerrainChunkMgr* mgr, ChunkCoord coord);
TerrainChunk* ChunkGetOrCreate(TerrainChunkMgr* mgr, ChunkCoord coord);
void          ChunkRelease(TerrainChunkMgr* mgr, ChunkCoord coord);
void          ChunkSetPosition(TerrainChunk* chunk, ChunkCoord coord, const MapRect& mapRect);
void          ChunkSetCornerHeights(TerrainChunk* chunk, float h00, float h10, float h01, float h11);
// The chunk keeps its own duplicate of each handle.
void          ChunkSetPendingGeometry(TerrainChunk* chunk, HGrGeoset geometry);
void          ChunkSetPendingMaterial(TerrainChunk* chunk, HGrMaterial material);
HGrTexture    ChunkSetLightTexture(TerrainChunk* chunk, HGrTexture texture);

// Row-major walk over the grid slots of a rectangle of chunk coordinates.
struct ChunkIter {
    const TerrainChunkMgr* m_mgr;
    ChunkRect              rect;
    uint32_t               x, y;
};
void ChunkRange(const TerrainChunkMgr* mgr, const ChunkRect& rect, ChunkIter* it);
// False when the walk is done; else the slot's coordinate and chunk (maybe null).
bool ChunkIterNext(ChunkIter* it, ChunkCoord* coord, TerrainChunk** chunk);

void* ChunkStackAcquire(uint32_t index);
void* ChunkStackGet(uint32_t index);
void  ChunkStackRelease(uint32_t index);

// Split list nodes come from one process-wide pool that is freed when the
// last list using it goes away.
void     TrnSplitPoolAddLists(uint32_t count);
void     TrnSplitPoolRemoveLists(uint32_t count);
void     TrnSplitListPush(TrnSplitList* list, uint32_t box);
void     TrnSplitListClear(TrnSplitList* list);
uint32_t TrnSplitPoolLiveLists();
