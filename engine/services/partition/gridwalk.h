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

// The walk steps by the distances along the line to the next column and row
// lines, each measured from the walk's first point and kept in double, so a
// step is a compare and an add and the sum's error stays far below a float's
// over any walk a grid of float coordinates allows.
struct GridWalk {
    uint32_t     windowed;  // 0: a segment bounded by the grid; 1: a ray bounded by the window
    int32_t      windowX0, windowY0, windowX1, windowY1;  // the open cells, ends exclusive (a segment: the grid)
    float        remaining;  // the reach from `point` (a ray: the largest float)
    uint32_t     columns, rows;
    GridWalkRect grid;
    Vec2         point;      // where the walk entered its first cell
    Vec2         direction;
    int32_t      cellX, cellY;
    int32_t      stepX, stepY;  // cell steps of a move across a column or row line (0: never)
    double       nextX, nextY;      // the distance from `point` to the next column or row line
    double       strideX, strideY;  // the distance between two column or row lines
    double       reach;             // `remaining` in double
    float        cellWidth, cellHeight;
};

void GridWalkInit(GridWalk* walk, const GridWalkRect& grid, uint32_t columns, uint32_t rows);
// A segment walk; false when the segment meets no cell.
bool GridWalkBegin(GridWalk* walk, const Vec2& from, const Vec2& to);
// An unbounded ray walk over the cells under `clip`; false when it meets none.
bool GridWalkBeginClipped(GridWalk* walk, const Vec2& point, const Vec2& direction, const GridWalkRect& clip);
// Steps to the next cell; false at the end of the walk.  Inline: callers run
// it once a cell.
inline bool GridWalkNext(GridWalk* w) {
    // Through a corner the row step comes first.  A direction without a step
    // across rows or columns leaves its distance infinite, past any reach.
    if (w->nextY <= w->nextX) {
        if (!(w->nextY <= w->reach))
            return false;
        w->cellY += w->stepY;
        if ((uint32_t)(w->cellY - w->windowY0) >= (uint32_t)(w->windowY1 - w->windowY0))
            return false;
        w->nextY += w->strideY;
        return true;
    }
    if (!(w->nextX <= w->reach))
        return false;
    w->cellX += w->stepX;
    if ((uint32_t)(w->cellX - w->windowX0) >= (uint32_t)(w->windowX1 - w->windowX0))
        return false;
    w->nextX += w->strideX;
    return true;
}
GridWalkRect GridWalkCellRect(const GridWalk* walk);
