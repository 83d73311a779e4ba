#include "engine/map/terrain/mapiter.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

#include <algorithm>

uint32_t TiledGridBorderBlocks(uint32_t w, uint32_t h) {
    const uint32_t cols = w / TILED_GRID_TILE, rows = h / TILED_GRID_TILE;
    return (rows + 31) / 32 + (cols + 31) / 32 + (cols % 32 == 0 ? 1 : 0);
}

// Points the tile table at a block of `full` full tiles (1 for a uniform
// grid) followed by the border blocks.
static void TiledGridPoint(TiledGrid* grid, uint8_t* block, uint64_t full) {
    const uint32_t cols = grid->tileCols - 1, rows = grid->tileRows - 1;
    const uint64_t tileBytes = (uint64_t)TILED_GRID_TILE_ELEMS * grid->elemSize;
    const uint32_t elemSize = grid->elemSize;
    // Full tiles, row by row.
    for (uint32_t j = 0; j < rows; ++j)
        for (uint32_t i = 0; i < cols; ++i)
            grid->tiles[j * grid->tileCols + i] = full == 1 ? block : block + ((uint64_t)j * cols + i) * tileBytes;
    uint8_t* border = block + full * tileBytes;
    // Right column: 32 tile rows interleave in one block, each using the
    // first element of its 32 rows.
    for (uint32_t j = 0; j < rows; ++j)
        grid->tiles[j * grid->tileCols + cols] = border + ((uint64_t)(j / 32) * TILED_GRID_TILE_ELEMS + j % 32) * elemSize;
    // Bottom row (the corner tile included): 32 tiles per block, each using
    // its first row.
    const uint32_t firstBottom = (rows + 31) / 32;
    for (uint32_t i = 0; i < grid->tileCols; ++i)
        grid->tiles[rows * grid->tileCols + i] =
            border + ((uint64_t)(firstBottom + i / 32) * TILED_GRID_TILE_ELEMS + (i % 32) * TILED_GRID_TILE) * elemSize;
    // Tile 0 is the block's start even for a grid without full tiles.
    ASSERT(grid->tiles[0] == block);
}

static bool TiledGridInit(TiledGrid* grid, uint32_t w, uint32_t h, uint32_t elemSize, const void* uniform) {
    TiledGridFree(grid);
    if (!w || !h || w % TILED_GRID_TILE || h % TILED_GRID_TILE)
        return false;
    const uint32_t cols = w / TILED_GRID_TILE, rows = h / TILED_GRID_TILE;
    const uint64_t tileBytes = (uint64_t)TILED_GRID_TILE_ELEMS * elemSize;
    const uint64_t full = uniform ? 1 : (uint64_t)cols * rows;
    const uint64_t bytes = (full + TiledGridBorderBlocks(w, h)) * tileBytes;
    // A uniform grid must be able to own its tiles later.
    const uint64_t ownedBytes = ((uint64_t)cols * rows + TiledGridBorderBlocks(w, h)) * tileBytes;
    const uint64_t tileCount = (uint64_t)(cols + 1) * (rows + 1);
    if (ownedBytes > MAX_ALLOC || tileCount * sizeof(void*) > MAX_ALLOC)
        return false;
    uint8_t* block = (uint8_t*)MEM_ALLOC((size_t)bytes, MEM_FLAG_MAY_FAIL);
    if (!block) {
        LogMsg(LOG_WARNING, "Terrain: no memory for a %u x %u grid", w, h);
        return false;
    }
    grid->w = w;
    grid->h = h;
    grid->tileCols = cols + 1;
    grid->tileRows = rows + 1;
    grid->elemSize = elemSize;
    grid->shared = uniform != nullptr;
    grid->tiles.SetAlloc((uint32_t)tileCount, (uint32_t)tileCount);
    // Full tiles are left as they come and the border reads 0; a uniform
    // grid's one tile and border read its value.
    if (uniform)
        for (uint64_t i = 0; i < bytes / elemSize; ++i)
            MemCopy(block + i * elemSize, uniform, elemSize);
    else
        MemZero(block + full * tileBytes, (size_t)(TiledGridBorderBlocks(w, h) * tileBytes));
    TiledGridPoint(grid, block, full);
    return true;
}

bool TiledGridInitUniform(TiledGrid* grid, uint32_t w, uint32_t h, uint32_t elemSize, const void* value) {
    if (NEVER(elemSize != 1 && elemSize != 4) || NEVER(!value))
        return false;
    return TiledGridInit(grid, w, h, elemSize, value);
}

void TiledGridOwn(TiledGrid* grid) {
    if (!grid->shared)
        return;
    const uint64_t full = (uint64_t)(grid->tileCols - 1) * (grid->tileRows - 1);
    const uint64_t tileBytes = (uint64_t)TILED_GRID_TILE_ELEMS * grid->elemSize;
    const uint64_t borderBytes = TiledGridBorderBlocks(grid->w, grid->h) * tileBytes;
    uint8_t* old = (uint8_t*)grid->tiles[0];
    // The size was checked when the grid was made.
    uint8_t* block = (uint8_t*)MEM_ALLOC((size_t)(full * tileBytes + borderBytes), 0);
    for (uint64_t i = 0; i < full; ++i)
        MemCopy(block + i * tileBytes, old, (size_t)tileBytes);
    MemCopy(block + full * tileBytes, old + tileBytes, (size_t)borderBytes);
    grid->shared = false;
    TiledGridPoint(grid, block, full);
    MemFree(old);
}

bool TiledGridInit1(TiledGrid* grid, uint32_t w, uint32_t h) { return TiledGridInit(grid, w, h, 1, nullptr); }
bool TiledGridInit4(TiledGrid* grid, uint32_t w, uint32_t h) { return TiledGridInit(grid, w, h, 4, nullptr); }

void TiledGridFree(TiledGrid* grid) {
    if (!grid->tiles.IsEmpty())
        MemFree(grid->tiles[0]);
    grid->tiles.Free();
    grid->w = grid->h = grid->tileCols = grid->tileRows = grid->elemSize = 0;
    grid->shared = false;
}

void TiledGridIterInit(TiledGridIter* it, const TiledGrid* grid, uint32_t x0, uint32_t x1) {
    *it = {};
    it->grid = grid;
    it->x0 = x0;
    it->x1 = x1;
}

void TiledGridIterSeek(TiledGridIter* it, uint32_t x, uint32_t y) {
    const TiledGrid* grid = it->grid;
    if (x / TILED_GRID_TILE >= grid->tileCols || y / TILED_GRID_TILE >= grid->tileRows)
        x = y = 0;
    it->x = x;
    it->y = y;
    const uint32_t run = it->x1 > x ? std::min(it->x1 - x, TILED_GRID_TILE - x % TILED_GRID_TILE) : 1;
    it->slot = (y / TILED_GRID_TILE) * grid->tileCols + x / TILED_GRID_TILE;
    it->cur = (const uint8_t*)TiledGridElem(grid, x, y);
    it->last = it->cur + (run - 1) * grid->elemSize;
}

void TiledGridIterNext(TiledGridIter* it) {
    if (it->cur != it->last) {
        it->cur += it->grid->elemSize;
        ++it->x;
        return;
    }
    uint32_t x = it->x + 1, y = it->y;
    if (x >= it->x1) {
        x = it->x0;
        ++y;
    }
    TiledGridIterSeek(it, x, y);
}
