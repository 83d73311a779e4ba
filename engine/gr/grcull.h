// Grid culling: which cells of a regular x-y grid the view pyramid's
// projection onto the ground plane covers, row by row.  A row gets every
// column the projection touches anywhere within the row's band, so nothing
// visible is ever left out; it may take a few cells more.
#pragma once

#include "engine/gr/grbound.h"

#include <stdint.h>

struct GrGridStep {
    float x, y;  // cell size; cell (i, j) covers [i x, (i + 1) x) by [j y, (j + 1) y)
};

struct GrLineRange {
    int32_t min, max;  // first and end (exclusive) row
};

struct GrColumnRange {
    int32_t first, end;
};

struct GrGridBounds {
    int32_t firstColumn, firstRow, endColumn, endRow;
};

// An x-y line a x + b y + c (a² + b² = 1), positive outside.
struct GrCullLine {
    float a, b, c;
};

constexpr uint32_t GR_CULL_MAX_LINES = 5;

// Fills rowData (one entry per row of rows; rows outside the projection get
// 0, 0) and the overall bounds.  Either output may be null, not both; rowData
// may be null only for an empty range.
void GrCullGrid(const GrViewPyramid& pyramid, const GrGridStep& step, const GrLineRange& rows,
                GrColumnRange* rowData, GrGridBounds* overall);
// Adds the x-y line of one of the pyramid's eight edges when that edge lies
// on the outline of its projection (lines holds GR_CULL_MAX_LINES).
void GrCullAddSilhouetteLine(uint32_t* lineCount, GrCullLine* lines, const GrPlane planes[5],
                             const GrVec3 points[5], uint32_t edge);
