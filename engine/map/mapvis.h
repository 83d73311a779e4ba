// The visibility grid: which cells of the 25 x 25 terrain chunks around the
// camera's chunk can be seen from the eye, from sight lines cast over a grid
// of 400 x 400 height ranges (one cell per 2 x 2 terrain samples, 192 world
// units).  Two bit grids are published, each as a pyramid of five levels of
// 400, 200, 100, 50 and 25 cells a side (level 4: one bit per chunk):
//   MAP_VIS_DIRECT  cells a sight line reaches above the terrain;
//   MAP_VIS_WATER   cells reached after the line has come down to the water
//                   plane, and the cells past the map's edge where a falling
//                   line leaves it.
// Rows run from the window's top edge (largest world y) down; a row is a
// whole number of 32-bit words, bit k of word w being cell 32 w + k (bits
// past the last cell are 0).  A consumer's cell (column u, row v counted
// from the map's left and top edges) at level L lies at
// ((u >> (4 - L)) - cameraChunkX + 12) << (4 - L) + (u mod 2^(4-L)), and
// likewise for rows.
//
// One grid per process, used on the thread that updates the map only.
// Heights are terrain z values (z grows downwards).
#pragma once

#include "engine/gr/grbound.h"
#include "engine/map/map.h"

#include <stdint.h>

enum : uint32_t {
    MAP_VIS_DIRECT = 0,
    MAP_VIS_WATER  = 1,
    MAP_VIS_TYPES  = 2,
};
constexpr uint32_t MAP_VIS_LEVELS = 5;
constexpr uint32_t MAP_VIS_MIP_LEVELS = MAP_VIS_LEVELS;
constexpr uint32_t MAP_CX = 400;
constexpr uint32_t MAP_CY = 400;
constexpr uint32_t MAP_CX_DWORDS = 13;
constexpr uint32_t MAP_CHUNK_SIZE = 32;
constexpr uint32_t BLOCKS_PER_CHUNK_X = 16;
constexpr uint32_t BLOCKS_PER_CHUNK_Y = 16;
constexpr uint32_t CAMERA_CHUNK_X = 12;
constexpr uint32_t CAMERA_CHUNK_Y = 12;
constexpr float    MAP_VIS_DEFAULT_TOP_OFFSET = 240.0f;

// Sizes the level arrays and the reduce table (the module's initialiser
// runs it; later calls do nothing).
void MapVisStartup();
// A map was loaded: every cached chunk is dropped and the next update
// rebuilds and recasts.
void MapVisReset();
// The visibility-data chunk's cell-top offset.
void MapVisSetTopOffset(float offset);
// Flips whether the map's visibility data refines the cells, then resets.
void MapVisToggleData();
// The per-frame entry over the loaded map (nothing without one).  The eye is
// clamped into the map; waterPlane is the water height as a z.  *changed is
// 1 when the heights were rebuilt or the lines recast; *waterVisible 1 when
// any level-4 water bit is set.
void MapVisUpdate(float eyeX, float eyeY, float eyeZ, float waterPlane, uint32_t* changed, uint32_t* waterVisible);
// The view whose ground footprint limits the published bits (null: every
// column counts as in view).  The pyramid is copied.
void MapVisSetViewPyramid(const GrViewPyramid* pyramid);
// The first word of a published level; *end (when given) gets the word past
// its last.  A type or level out of range asserts and gives level 0 of
// MAP_VIS_DIRECT.
const uint32_t* MapVisGetLevel(uint32_t visType, uint32_t level, const uint32_t** end);
// Every bit of every level set (a frame that counts everything as visible).
void MapVisSetAllVisible();
// The camera's grid cell of the last update (each in 192..207).
void MapVisGetCameraBlock(uint32_t* x, uint32_t* y);
// At map destruction.
void MapVisDestroy();
