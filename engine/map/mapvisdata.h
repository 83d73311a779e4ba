// Visibility height data: per map chunk, run-length coded heights of its
// 16 x 16 cells, read by the visibility grid.  Every record is decoded once
// when the payload is taken, so a query can never run past its record.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/map.h"

#include <stdint.h>

constexpr uint32_t MAP_VISDATA_MAGIC = 0x44534956;
constexpr uint32_t MAP_VISDATA_CELLS = 256;

struct MapVisData {
    uint32_t        columns;
    uint32_t        rows;
    float           gridHeight;  // handed to the visibility grid
    TArray<uint8_t> heights;     // offset table, then the records
};

// False when the payload is malformed: a short block, an offset outside it,
// or a record that does not code exactly 256 cells.
bool MapVisDataParse(uint32_t bytes, const void* data, const MapRect& rect, MapVisData* visData);
// Lowers each of the chunk's 256 heights (z grows downwards: to the smaller)
// to its stored height; a chunk outside the grid or without a record changes
// nothing.
void MapVisDataGetHeights(const MapVisData* visData, uint32_t x, uint32_t y, float heights[MAP_VISDATA_CELLS]);
