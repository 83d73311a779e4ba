// The visibility grid's inputs as one record, so that the grid runs the same
// over the loaded map and over a test's or benchmark's height field.
#pragma once

#include "engine/map/mapvis.h"
#include "engine/map/mapvisdata.h"

struct MapVisSource {
    MapRect rect;
    // The 33 x 33 terrain samples of columns x0 .. x0 + 32 and rows
    // y0 .. y0 + 32 (rows from the map's top edge), row-major.
    void (*readSamples)(void* param, uint32_t x0, uint32_t y0, float out[33 * 33]);
    void*             param;
    const MapVisData* visData;  // null: none
    // Null: every column of every row counts as in view.
    const GrViewPyramid* pyramid;
};

constexpr uint32_t MAP_VIS_CHUNK_SAMPLES = 33;

void IMapVisUpdate(const MapVisSource& source, float eyeX, float eyeY, float eyeZ, float waterPlane,
                   uint32_t* changed, uint32_t* waterVisible);

// The height range of grid cell (x, y) as the last rebuild left it.
struct MapVisCell {
    float min, max;
};
MapVisCell IMapVisGetCell(uint32_t x, uint32_t y);
// The window's first terrain column and row (negative past the map's top or
// left edge).
void IMapVisGetOrigin(int32_t* column, int32_t* row);
