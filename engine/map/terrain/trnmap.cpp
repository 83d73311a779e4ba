/*
 * Holds a terrain's per-sample grids, per-chunk height ranges and shadow records, and moves them
 * between memory and byte streams. Storage must be initialised before an import, since the
 * dimensions set there determine how many bytes are taken. Readers get a cursor and an end, and
 * move the cursor only on success. Grid data arrives in blocks of 32 x 32 samples, and the grids
 * keep one extra column and row so that a chunk can read its far edge. Height ranges are derived
 * from the heights and have to be updated whenever those change.
 */
#include "engine/map/terrain/trnmap.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

#include <math.h>

// ---- Storage ----
bool TerrainShadowTableInit(TerrainShadowTable* table, uint32_t gridX, uint32_t gridY) {
    // Frees the old contents first, so the table passed in must be either zeroed or previously
    // initialised. On failure it is left empty.
    TerrainShadowTableFree(table);
    const uint64_t chunks = (uint64_t)gridX * gridY;
    if (!chunks || chunks * TRN_SHADOW_MASK_BYTES > MAX_ALLOC)
        return false;
    // Not zeroed, because the loop below sets every entry; the masks are zeroed because nothing
    // else here fills them.
    table->chunks = (TerrainShadowChunk*)MEM_ALLOC((size_t)chunks * sizeof(TerrainShadowChunk), MEM_FLAG_MAY_FAIL);
    table->maskStore = (uint8_t*)MEM_ALLOC((size_t)chunks * TRN_SHADOW_MASK_BYTES, MEM_FLAG_ZERO | MEM_FLAG_MAY_FAIL);
    if (!table->chunks || !table->maskStore) {
        TerrainShadowTableFree(table);
        return false;
    }
    table->gridX = gridX;
    table->gridY = gridY;
    // All masks live in one allocation and each chunk points at its own part, so a chunk's mask is
    // never freed by itself.
    for (uint64_t i = 0; i < chunks; ++i)
        table->chunks[i] = {0, 0, table->maskStore + i * TRN_SHADOW_MASK_BYTES};
    return true;
}

void TerrainShadowTableFree(TerrainShadowTable* table) {
    MemFree(table->chunks);
    MemFree(table->maskStore);
    table->chunks = nullptr;
    table->maskStore = nullptr;
    table->gridX = table->gridY = 0;
    table->m_shadowData.Free();
}

// With a level, the grids start uniform at its height and intensity; without one they are set up
// to be filled by the imports. Either way both sides must be non-zero multiples of 32, and a
// failure leaves the map empty.
bool TerrainMapStorageInit(TerrainMap* map, TerrainDims dims, const TerrainLevel* level) {
    TerrainMapStorageFree(map);
    const uint64_t samples = (uint64_t)dims.x * dims.y;
    if (!dims.x || !dims.y || dims.x % 32 || dims.y % 32 || samples > MAX_ALLOC)
        return false;
    map->dims = dims;
    const uint8_t tile = 0;
    bool ok = level ? TiledGridInitUniform(&map->heights, dims.x, dims.y, 4, &level->height)
                    : TiledGridInit4(&map->heights, dims.x, dims.y);
    const uint32_t chunks = (uint32_t)(samples / 1024);
    if (ok) {
        // Two floats per chunk of 1024 samples, lowest then highest. They start at zero and get
        // real values from TerrainMapUpdateRanges.
        map->ranges.SetAlloc(2 * chunks, 2 * chunks);
        MemZero(map->ranges.Ptr(), 2 * chunks * sizeof(float));
    }
    if (level) {
        ok = ok && TiledGridInitUniform(&map->tiles, dims.x, dims.y, 1, &tile);
        ok = ok && TiledGridInitUniform(&map->intensity, dims.x, dims.y, 1, &level->intensity);
    } else {
        ok = ok && TiledGridInit1(&map->tiles, dims.x, dims.y);
        ok = ok && TiledGridInit1(&map->intensity, dims.x, dims.y);
    }
    ok = ok && TerrainShadowTableInit(&map->shadow, dims.x / 32, dims.y / 32);
    if (ok) {
        // Four samples share a byte, so 64 x 64 samples take 1024 bytes. The chain of `ok` tests
        // skips this once an earlier allocation has failed.
        map->twoBit = (uint8_t*)MEM_ALLOC((size_t)(samples / 4), MEM_FLAG_ZERO | MEM_FLAG_MAY_FAIL);
        ok = map->twoBit != nullptr;
        map->twoBitDims = dims;
    }
    map->trailing = 0;
    if (!ok) {
        LogMsg(LOG_WARNING, "Terrain: no memory for a %u x %u terrain", dims.x, dims.y);
        TerrainMapStorageFree(map);
    }
    return ok;
}

// Also clears up after a half-finished init, and leaves null pointers and zero dimensions so that
// it can be called again.
void TerrainMapStorageFree(TerrainMap* map) {
    MemFree(map->twoBit);
    map->twoBit = nullptr;
    map->twoBitDims = {};
    TerrainShadowTableFree(&map->shadow);
    TiledGridFree(&map->intensity);
    map->tileTypes.Free();
    map->tileFlags.Free();
    TiledGridFree(&map->tiles);
    map->ranges.Free();
    TiledGridFree(&map->heights);
    map->dims = {};
}

// ---- Grid imports ----
// The apron repeats the data's last column and row (the corner included).
static void FillApron(TerrainMap* map, TiledGrid* grid) {
    const uint32_t w = map->dims.x, h = map->dims.y, s = grid->elemSize;
    for (uint32_t y = 0; y < h; ++y)
        MemCopy(TiledGridElem(grid, w, y), TiledGridElem(grid, w - 1, y), s);
    // Runs second and includes x = w: the column loop has already filled (w, h - 1), which is what
    // the corner copies.
    for (uint32_t x = 0; x <= w; ++x)
        MemCopy(TiledGridElem(grid, x, h), TiledGridElem(grid, x, h - 1), s);
}

static bool ImportGrid(TerrainMap* map, TiledGrid* grid, const uint8_t** cur, const uint8_t* end) {
    const uint32_t s = grid->elemSize;
    const uint64_t need = (uint64_t)map->dims.x * map->dims.y * s;
    // A grid without a width has no storage yet. The size is checked for the whole grid up front,
    // so a short stream changes nothing.
    if (!grid->w || (uint64_t)(end - *cur) < need)
        return false;
    const uint32_t gx = map->dims.x / 32, gy = map->dims.y / 32;
    const uint8_t* p = *cur;
    // The stream stores whole tiles, row of chunks by row of chunks, so each tile is one copy. A
    // 64 x 64 height grid is 4 tiles of 4096 bytes.
    for (uint32_t cy = 0; cy < gy; ++cy)
        for (uint32_t cx = 0; cx < gx; ++cx, p += TILED_GRID_TILE_ELEMS * s)
            MemCopy(TiledGridTile(grid, cx, cy), p, TILED_GRID_TILE_ELEMS * s);
    FillApron(map, grid);
    *cur = p;
    return true;
}

// On a bad height the cursor goes back to where it started, but the grid already holds the new
// data, so the caller must not go on using the heights.
bool TerrainMapImportHeights(TerrainMap* map, const uint8_t** cur, const uint8_t* end) {
    const uint8_t* start = *cur;
    if (!ImportGrid(map, &map->heights, cur, end))
        return false;
    // A height that is no number would poison every range and query.
    for (uint32_t cy = 0; cy < map->dims.y / 32; ++cy)
        for (uint32_t cx = 0; cx < map->dims.x / 32; ++cx) {
            const float* tile = (const float*)TiledGridTile(&map->heights, cx, cy);
            for (uint32_t i = 0; i < TILED_GRID_TILE_ELEMS; ++i)
                if (!isfinite(tile[i])) {
                    LogMsg(LOG_WARNING, "Terrain: height of chunk %u,%u is not a number", cx, cy);
                    *cur = start;
                    return false;
                }
        }
    // Comes after ImportGrid has filled the apron, because the last chunks' ranges read it.
    TerrainMapUpdateRanges(map, 0, 0, map->dims.x / 32, map->dims.y / 32);
    return true;
}

bool TerrainMapImportBytes(TerrainMap* map, TiledGrid* grid, const uint8_t** cur, const uint8_t* end) {
    return ImportGrid(map, grid, cur, end);
}

bool TerrainMapImportTwoBit(TerrainMap* map, const uint8_t** cur, const uint8_t* end) {
    const uint64_t need = (uint64_t)map->dims.x * map->dims.y / 4;
    if (!map->twoBit || (uint64_t)(end - *cur) < need)
        return false;
    const uint32_t gx = map->dims.x / 32, gy = map->dims.y / 32, rowBytes = map->dims.x / 4;
    const uint8_t* p = *cur;
    // Unlike the grids, this data is kept as plain rows across the map. With dims.x = 64 a row has
    // 16 bytes, so row 2 of chunk (1, 0) goes to 2 * 16 + 8 = 40.
    for (uint32_t cy = 0; cy < gy; ++cy)
        for (uint32_t cx = 0; cx < gx; ++cx)
            for (uint32_t r = 0; r < 32; ++r, p += 8)
                MemCopy(map->twoBit + (uint64_t)(cy * 32 + r) * rowBytes + cx * 8, p, 8);
    *cur = p;
    return true;
}

void TerrainMapSetTileTypes(TerrainMap* map, uint32_t count, const uint8_t* types) {
    map->tileTypes.Assign(types, count);
}

void TerrainMapSetTileFlags(TerrainMap* map, uint32_t count, const uint32_t* flags) {
    map->tileFlags.Assign(flags, count);
}

// ---- Shadows ----
bool TerrainMapReadShadow(TerrainShadowTable* table, const uint8_t** cur, const uint8_t* end) {
    const uint8_t* p = *cur;
    const uint32_t chunks = table->gridX * table->gridY;
    // The old data is dropped before anything is checked, so a failed read leaves a partly
    // replaced table even though the cursor has not moved.
    table->m_shadowData.Clear();
    for (uint32_t i = 0; i < chunks; ++i) {
        if (end - p < 4)
            return false;
        // Each record is a little-endian byte count, that many coded bytes and then a mask of
        // fixed size.
        const uint32_t n = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
        p += 4;
        // The sum is taken in 64 bits, so a count near the 32-bit limit cannot wrap round and pass
        // the test.
        if ((uint64_t)(end - p) < (uint64_t)n + TRN_SHADOW_MASK_BYTES)
            return false;
        table->chunks[i].bytes = n;
        // An offset is kept instead of a pointer, since later records may make the array move as
        // it grows.
        table->chunks[i].offset = table->m_shadowData.AddRange(p, n);
        p += n;
        MemCopy(table->chunks[i].mask, p, TRN_SHADOW_MASK_BYTES);
        p += TRN_SHADOW_MASK_BYTES;
    }
    table->m_shadowData.SetAlloc(table->m_shadowData.Count(), table->m_shadowData.Count());
    *cur = p;
    return true;
}

void TerrainMapWriteShadow(const TerrainShadowTable* table, TArray<uint8_t>* out) {
    const uint32_t chunks = table->gridX * table->gridY;
    for (uint32_t i = 0; i < chunks; ++i) {
        const TerrainShadowChunk& c = table->chunks[i];
        const uint8_t size[4] = {(uint8_t)c.bytes, (uint8_t)(c.bytes >> 8), (uint8_t)(c.bytes >> 16),
                                 (uint8_t)(c.bytes >> 24)};
        out->AddRange(size, 4);
        // Several chunks may refer to the same coded bytes, as after TerrainMapInitShadow; here
        // each chunk gets its own copy in the stream.
        if (c.bytes)
            out->AddRange(table->m_shadowData.Ptr() + c.offset, c.bytes);
        out->AddRange(c.mask, TRN_SHADOW_MASK_BYTES);
    }
}

// Gives every chunk an unshadowed bitmap. The all-zero rows are coded once and all chunks point at
// that one copy at offset 0, so it must not be edited for a single chunk.
void TerrainMapInitShadow(TerrainMap* map) {
    TerrainShadowTable* table = &map->shadow;
    uint8_t zeroRow[TRN_SHADOW_ROW_BYTES] = {};
    uint8_t coded[TRN_DEFAULT_SHADOW_BYTES];
    uint32_t used = 0;
    for (uint32_t row = 0; row < TRN_SHADOW_ROWS; ++row) {
        const uint32_t n = TerrainShadowEncodeRow(zeroRow, coded + used, sizeof(coded) - used);
        ASSERT_TEXT(n, "result");
        used += n;
    }
    table->m_shadowData.Assign(coded, used);
    const uint32_t chunks = table->gridX * table->gridY;
    // The masks are per chunk, so they have to be cleared for the whole grid; a zero mask marks no
    // cell as wholly shadowed.
    if (table->maskStore)
        MemZero(table->maskStore, (size_t)chunks * TRN_SHADOW_MASK_BYTES);
    for (uint32_t i = 0; i < chunks; ++i) {
        table->chunks[i].bytes = used;
        table->chunks[i].offset = 0;
    }
}

bool TerrainMapGetShadow(const TerrainMap* map, uint32_t cx, uint32_t cy, uint8_t out[TRN_SHADOW_BYTES]) {
    const TerrainShadowTable& table = map->shadow;
    ASSERT_TEXT(cx < table.gridX && cy < table.gridY, "index < m_count");
    if (cx >= table.gridX || cy >= table.gridY)
        return false;
    const TerrainShadowChunk& c = table.chunks[cy * table.gridX + cx];
    // A chunk with no coded bytes passes null and a length of 0 to the decoder, whose result is
    // returned as it is.
    const uint8_t* data = c.bytes ? table.m_shadowData.Ptr() + c.offset : nullptr;
    return TerrainShadowDecode(data, c.bytes, out);
}

// ---- Ranges and bounds ----
void TerrainMapUpdateRanges(TerrainMap* map, uint32_t cx0, uint32_t cy0, uint32_t cx1, uint32_t cy1) {
    const uint32_t gx = map->dims.x / 32, gy = map->dims.y / 32;
    // The end coordinates are exclusive and cut to the grid, so a generous rectangle is fine.
    cx1 = cx1 < gx ? cx1 : gx;
    cy1 = cy1 < gy ? cy1 : gy;
    for (uint32_t cy = cy0; cy < cy1; ++cy)
        for (uint32_t cx = cx0; cx < cx1; ++cx) {
            float lo = INFINITY, hi = -INFINITY;
            // The bound is inclusive: 33 samples a side, the last shared with the next chunk or
            // the apron. A change at x = 32 therefore affects chunks 0 and 1, and both must be in
            // the rectangle.
            for (uint32_t y = 32 * cy; y <= 32 * cy + 32; ++y)
                for (uint32_t x = 32 * cx; x <= 32 * cx + 32; ++x) {
                    const float h = TiledGridAt4((const TiledGrid*)&map->heights, x, y);
                    lo = h < lo ? h : lo;
                    hi = h > hi ? h : hi;
                }
            map->ranges[2 * (cy * gx + cx)] = lo;
            map->ranges[2 * (cy * gx + cx) + 1] = hi;
        }
}

void TerrainMapGetChunkBounds(const TerrainMap* map, const MapRect& mapRect, uint32_t cx, uint32_t cy,
                              TerrainBox* box) {
    const uint32_t gx = map->dims.x / 32, index = cy * gx + cx;
    ASSERT_TEXT(cx < gx && 2 * index + 1 < map->ranges.Count(), "index < m_count");
    // A chunk is 3072 units a side; columns run up from x0 and rows run down from y1. Chunk (2, 1)
    // covers x0 + 6144 to x0 + 9216 and y1 - 6144 to y1 - 3072.
    box->x0 = mapRect.x0 + 3072.0f * (float)cx;
    box->x1 = box->x0 + 3072.0f;
    box->y1 = mapRect.y1 - 3072.0f * (float)cy;
    box->y0 = box->y1 - 3072.0f;
    // Outside the grid the box still gets its place in x and y, but no height.
    if (cx >= gx || 2 * index + 1 >= map->ranges.Count()) {
        box->z0 = box->z1 = 0.0f;
        return;
    }
    box->z0 = map->ranges[2 * index];
    box->z1 = map->ranges[2 * index + 1];
}
