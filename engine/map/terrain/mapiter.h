// Tiled grids: w x h cells ((w + 1) x (h + 1) samples, w and h multiples of
// 32) of 1- or 4-byte elements, stored in tiles of 32 x 32 samples so that one
// chunk's samples are one block.  The extra column (x = w) and row (y = h)
// are packed densely into a few border blocks instead of whole tiles; they
// read 0 until written.  One heap block per grid.
// A uniform grid (a created level terrain) keeps one full tile that every
// full tile's slot points at, so its cost does not grow with its size; the
// accessors given a writable grid give it tiles of its own first, the
// read-only ones leave it shared.
#pragma once

#include "base/rtl/array.h"

#include <stddef.h>
#include <stdint.h>

constexpr uint32_t TILED_GRID_TILE = 32;
constexpr uint32_t TILED_GRID_TILE_ELEMS = TILED_GRID_TILE * TILED_GRID_TILE;

struct TiledGrid {
    uint32_t      w = 0, h = 0;
    uint32_t      tileCols = 0, tileRows = 0;  // w / 32 + 1, h / 32 + 1
    uint32_t      elemSize = 0;
    bool          shared = false;  // every full tile is tiles[0]
    TArray<void*> tiles;           // row-major; tiles[0] is the block's start
};

// False (grid left empty) when the sizes are not whole tiles or the memory
// cannot be had: the sizes come from outside data.
bool TiledGridInit1(TiledGrid* grid, uint32_t w, uint32_t h);
bool TiledGridInit4(TiledGrid* grid, uint32_t w, uint32_t h);
// A uniform grid: every sample, the extra column and row included, reads
// `value` (elemSize bytes, 1 or 4).
bool TiledGridInitUniform(TiledGrid* grid, uint32_t w, uint32_t h, uint32_t elemSize, const void* value);
// Gives a uniform grid full tiles of its own holding what they read; pointers
// into the grid taken before are no longer valid.  Only an exhausted heap
// fails here, which is the heap's fatal report.
void TiledGridOwn(TiledGrid* grid);
void TiledGridFree(TiledGrid* grid);
// Border blocks of a grid: the extra column and row's storage.
uint32_t TiledGridBorderBlocks(uint32_t w, uint32_t h);

inline const void* TiledGridElem(const TiledGrid* grid, uint32_t x, uint32_t y) {
    const uint8_t* tile = (const uint8_t*)grid->tiles[(y / TILED_GRID_TILE) * grid->tileCols + x / TILED_GRID_TILE];
    return tile + ((y % TILED_GRID_TILE) * TILED_GRID_TILE + x % TILED_GRID_TILE) * grid->elemSize;
}
inline void* TiledGridElem(TiledGrid* grid, uint32_t x, uint32_t y) {
    if (grid->shared)
        TiledGridOwn(grid);
    return (void*)TiledGridElem((const TiledGrid*)grid, x, y);
}
inline uint8_t TiledGridAt1(const TiledGrid* grid, uint32_t x, uint32_t y) {
    return *(const uint8_t*)TiledGridElem(grid, x, y);
}
inline float TiledGridAt4(const TiledGrid* grid, uint32_t x, uint32_t y) {
    return *(const float*)TiledGridElem(grid, x, y);
}
inline uint8_t& TiledGridAt1(TiledGrid* grid, uint32_t x, uint32_t y) { return *(uint8_t*)TiledGridElem(grid, x, y); }
inline float& TiledGridAt4(TiledGrid* grid, uint32_t x, uint32_t y) { return *(float*)TiledGridElem(grid, x, y); }
// The main tile of chunk (cx, cy): 1024 samples, row-major.
inline const void* TiledGridTile(const TiledGrid* grid, uint32_t cx, uint32_t cy) {
    return grid->tiles[cy * grid->tileCols + cx];
}
inline void* TiledGridTile(TiledGrid* grid, uint32_t cx, uint32_t cy) {
    if (grid->shared)
        TiledGridOwn(grid);
    return grid->tiles[cy * grid->tileCols + cx];
}

// Walks a rectangle of samples row by row (x0 <= x < x1, rows from y0).
struct TiledGridIter {
    const TiledGrid* grid;
    uint32_t         x0, x1;
    uint32_t         x, y;
    uint32_t         slot;  // tile-table index
    const uint8_t*   cur;
    const uint8_t*   last;  // last element of the current run
};

void TiledGridIterInit(TiledGridIter* it, const TiledGrid* grid, uint32_t x0, uint32_t x1);
// A tile beyond the table seeks to (0, 0).
void TiledGridIterSeek(TiledGridIter* it, uint32_t x, uint32_t y);
void TiledGridIterNext(TiledGridIter* it);
inline uint8_t TiledGridIterByte(const TiledGridIter* it) { return *it->cur; }
inline float TiledGridIterFloat(const TiledGridIter* it) { return *(const float*)it->cur; }
