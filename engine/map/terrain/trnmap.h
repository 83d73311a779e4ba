// The terrain map: the terrain's per-sample data (heights, tile ids,
// intensity, a two-bit variant map), the tile lists, the per-chunk height
// ranges and the per-chunk shadow bitmaps.  Grids are tiled (mapiter.h) with
// an apron column and row that repeat the data's edge after an import.
//
// Imports read outside data: each takes a cursor and the data's end, checks
// that what the dimensions call for fits before touching a byte, and returns
// false (cursor unchanged) otherwise.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/map.h"
#include "engine/map/terrain/mapiter.h"
#include "engine/map/terrain/trncodec.h"

#include <stdint.h>

constexpr uint32_t TRN_SHADOW_MASK_BYTES = 128;  // one bit per cell of a chunk
constexpr uint32_t TRN_DEFAULT_SHADOW_BYTES = 544;

struct TerrainDims {
    uint32_t x, y;
};

struct TerrainShadowChunk {
    uint32_t bytes;   // run-length bytes of the chunk
    uint32_t offset;  // into m_shadowData
    uint8_t* mask;    // 128 bytes of the mask store
};

struct TerrainShadowTable {
    TerrainShadowChunk* chunks = nullptr;
    uint32_t            gridX = 0, gridY = 0;
    uint8_t*            maskStore = nullptr;
    TArray<uint8_t>     m_shadowData{256};
};

struct TerrainMap {
    TerrainDims        dims = {};
    TiledGrid          heights;
    TArray<float>      ranges;  // {lowest, highest} per chunk, row-major
    TiledGrid          tiles;
    TArray<uint32_t>   tileFlags;
    TArray<uint8_t>    tileTypes;
    TiledGrid          intensity;
    TerrainShadowTable shadow;
    TerrainDims        twoBitDims = {};
    uint8_t*           twoBit = nullptr;  // dims.x / 4 bytes per row
    uint32_t           trailing = 0;

    uint32_t GetTileCount() const { return tileTypes.Count(); }
};

// False (nothing kept) when the sizes are refused or memory cannot be had.
bool TerrainShadowTableInit(TerrainShadowTable* table, uint32_t gridX, uint32_t gridY);
void TerrainShadowTableFree(TerrainShadowTable* table);
// Level ground: one height, tile id 0 and one intensity at every sample.
struct TerrainLevel {
    float   height;
    uint8_t intensity;
};
// With `level`, the grids are uniform (mapiter.h) until written.
bool TerrainMapStorageInit(TerrainMap* map, TerrainDims dims, const TerrainLevel* level = nullptr);
void TerrainMapStorageFree(TerrainMap* map);

bool TerrainMapImportHeights(TerrainMap* map, const uint8_t** cur, const uint8_t* end);
bool TerrainMapImportBytes(TerrainMap* map, TiledGrid* grid, const uint8_t** cur, const uint8_t* end);
bool TerrainMapImportTwoBit(TerrainMap* map, const uint8_t** cur, const uint8_t* end);
void TerrainMapSetTileTypes(TerrainMap* map, uint32_t count, const uint8_t* types);
void TerrainMapSetTileFlags(TerrainMap* map, uint32_t count, const uint32_t* flags);
bool TerrainMapReadShadow(TerrainShadowTable* table, const uint8_t** cur, const uint8_t* end);
void TerrainMapWriteShadow(const TerrainShadowTable* table, TArray<uint8_t>* out);
void TerrainMapInitShadow(TerrainMap* map);
// Decodes chunk (cx, cy)'s shadow bitmap; false when it does not decode.
bool TerrainMapGetShadow(const TerrainMap* map, uint32_t cx, uint32_t cy, uint8_t out[TRN_SHADOW_BYTES]);
// Chunk rectangle, ends exclusive, clipped to the grid.
void TerrainMapUpdateRanges(TerrainMap* map, uint32_t cx0, uint32_t cy0, uint32_t cx1, uint32_t cy1);

struct TerrainBox {
    float x0, y0, z0, x1, y1, z1;
};
void TerrainMapGetChunkBounds(const TerrainMap* map, const MapRect& mapRect, uint32_t cx, uint32_t cy,
                              TerrainBox* box);
