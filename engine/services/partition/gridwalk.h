// The grid line walk: the cells of a rectangular grid that a segment or a
// ray passes through, in order.  A small value object kept on the caller's
// stack; it allocates nothing.  Cell y counts rows downwards from the top.
//
// Where the line passes exactly through a cell corner the vertical step is
// taken first (the cell above or below), then the horizontal one.  A walk
// never names a cell outside the grid (or, for a ray, outside its window).
#pragma once

#include "base/rtl/math.h"

#include <stdint.h>

struct GridWalkRect {
    float left, bottom, right, top;
};

enum : uint32_t {
    GRID_WALK_SIDE_TOP    = 0,
    GRID_WALK_SIDE_BOTTOM = 1,
    GRID_WALK_SIDE_LEFT   = 2,
    GRID_WALK_SIDE_RIGHT  = 3,
    GRID_WALK_SIDES       = 4,
};

struct GridWalk {
    uint32_t     windowed;  // 0: a segment bounded by the grid; 1: a ray bounded by the window
    int32_t      windowX0, windowY0, windowX1, windowY1;  // ends exclusive
    float        remaining;
    uint32_t     columns, rows;
    GridWalkRect grid;
    Vec2         point;
    Vec2         direction;
    int32_t      cellX, cellY;
    Vec2         sideStart[GRID_WALK_SIDES];
    Vec2         sideVector[GRID_WALK_SIDES];
    float        cellWidth, cellHeight;
};

void GridWalkInit(GridWalk* walk, const GridWalkRect& grid, uint32_t columns, uint32_t rows);
// A segment walk; false when the segment meets no cell.
bool GridWalkBegin(GridWalk* walk, const Vec2& from, const Vec2& to);
// An unbounded ray walk over the cells under `clip`; false when it meets none.
bool GridWalkBeginClipped(GridWalk* walk, const Vec2& point, const Vec2& direction, const GridWalkRect& clip);
// Steps to the next cell; false at the end of the walk.
bool GridWalkNext(GridWalk* walk);
GridWalkRect GridWalkCellRect(const GridWalk* walk);
