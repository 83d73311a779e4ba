#include "engine/services/partition/gridwalk.h"

#include "base/rtl/err.h"

#include <float.h>
#include <math.h>

namespace {

// p1 + t1 d1 == p2 + t2 d2; false for parallel lines.  In double: a
// segment's far end may be a float's range away.  (The walk keeps its own:
// it is built where the table-driven maths module is not.)
bool LineLineIntersect(const Vec2& p1, const Vec2& d1, const Vec2& p2, const Vec2& d2, double* t1, double* t2) {
    const double denom = (double)d1.x * d2.y - (double)d1.y * d2.x;
    if (denom == 0)
        return false;
    const double wx = (double)p2.x - p1.x, wy = (double)p2.y - p1.y;
    *t1 = (wx * d2.y - wy * d2.x) / denom;
    *t2 = (wx * d1.y - wy * d1.x) / denom;
    return true;
}

// Distance along the ray to a side, when the ray meets it within [0, 1] of
// the side and [0, remaining] of itself.
bool SideHit(const GridWalk* w, const Vec2& start, const Vec2& vector, double* distance) {
    double t, s;
    if (!LineLineIntersect(w->point, w->direction, start, vector, &t, &s))
        return false;
    if (!(s >= 0 && s <= 1 && t >= 0 && t <= w->remaining))
        return false;
    *distance = t;
    return true;
}

// The distances from the walk's point to the first column and row lines
// ahead of it.
void StartSteps(GridWalk* w) {
    const Vec2 d = w->direction;
    w->stepX = d.x > 0 ? 1 : d.x < 0 ? -1 : 0;
    w->stepY = d.y > 0 ? -1 : d.y < 0 ? 1 : 0;
    w->nextX = w->nextY = w->strideX = w->strideY = INFINITY;
    // Finite, so an axis without steps (its distance infinite) always ends
    // the walk rather than taking a step of no cells.
    w->reach = w->remaining < FLT_MAX ? w->remaining : FLT_MAX;
    if (w->stepX) {
        const double line = (double)w->grid.left + (double)w->cellWidth * (w->cellX + (w->stepX > 0));
        w->nextX = (line - w->point.x) / d.x;
        w->strideX = w->cellWidth / fabs((double)d.x);
    }
    if (w->stepY) {
        const double line = (double)w->grid.top - (double)w->cellHeight * (w->cellY + (w->stepY > 0));
        w->nextY = (line - w->point.y) / d.y;
        w->strideY = w->cellHeight / fabs((double)d.y);
    }
}

bool FirstCell(GridWalk* w) {
    const GridWalkRect& g = w->grid;
    if (!w->columns || !w->rows || !(w->cellWidth > 0) || !(w->cellHeight > 0) || !isfinite(w->cellWidth) ||
        !isfinite(w->cellHeight))
        return false;
    const bool inside = g.left <= w->point.x && w->point.x < g.right && g.bottom <= w->point.y && w->point.y < g.top;
    if (!inside) {
        if (w->direction.x == 0 && w->direction.y == 0)
            return false;
        const float width = g.right - g.left, height = g.top - g.bottom;
        const Vec2 starts[4] = {{g.left, g.top}, {g.right, g.bottom}, {g.right, g.top}, {g.left, g.bottom}};
        const Vec2 vectors[4] = {{width, 0}, {-width, 0}, {0, -height}, {0, height}};
        double best = INFINITY;
        for (uint32_t i = 0; i < 4; ++i) {
            double t;
            if (SideHit(w, starts[i], vectors[i], &t) && t < best)
                best = t;
        }
        // No hit ends the walk, even for a ray of unbounded length.
        if (!(best < INFINITY) || !(best <= w->remaining))
            return false;
        w->point.x = (float)(w->point.x + best * w->direction.x);
        w->point.y = (float)(w->point.y + best * w->direction.y);
        w->remaining = (float)(w->remaining - best);
    }
    float x = w->point.x < g.left ? g.left : w->point.x > g.right ? g.right : w->point.x;
    float y = w->point.y < g.bottom ? g.bottom : w->point.y > g.top ? g.top : w->point.y;
    if (!isfinite(x) || !isfinite(y))
        return false;
    w->point = {x, y};
    float cx = floorf((x - g.left) / w->cellWidth), cy = floorf((g.top - y) / w->cellHeight);
    w->cellX = cx < 0 ? 0 : cx > (float)(w->columns - 1) ? (int32_t)(w->columns - 1) : (int32_t)cx;
    w->cellY = cy < 0 ? 0 : cy > (float)(w->rows - 1) ? (int32_t)(w->rows - 1) : (int32_t)cy;
    if (w->cellX < w->windowX0 || w->cellX >= w->windowX1 || w->cellY < w->windowY0 || w->cellY >= w->windowY1)
        return false;
    StartSteps(w);
    return true;
}

int32_t WindowCoord(float value, bool ceiling) {
    float v = ceiling ? ceilf(value) : floorf(value);
    if (!(v > -1e6f))
        return -1000000;
    if (v > 1e6f)
        return 1000000;
    return (int32_t)v;
}

}  // namespace

void GridWalkInit(GridWalk* w, const GridWalkRect& grid, uint32_t columns, uint32_t rows) {
    if (!ALWAYS(w))
        return;
    w->windowed = 0;
    w->windowX0 = w->windowY0 = w->windowX1 = w->windowY1 = 0;
    w->remaining = 0;
    w->grid = grid;
    w->columns = columns;
    w->rows = rows;
    w->point = w->direction = {0, 0};
    w->cellX = w->cellY = 0;
    w->cellWidth = columns ? (grid.right - grid.left) / (float)columns : 0;
    w->cellHeight = rows ? (grid.top - grid.bottom) / (float)rows : 0;
}

bool GridWalkBegin(GridWalk* w, const Vec2& from, const Vec2& to) {
    w->windowed = 0;
    w->windowX0 = w->windowY0 = 0;
    w->windowX1 = (int32_t)(w->columns < 0x7FFFFFFF ? w->columns : 0x7FFFFFFF);
    w->windowY1 = (int32_t)(w->rows < 0x7FFFFFFF ? w->rows : 0x7FFFFFFF);
    // In double: between far-apart float ends the difference or its square
    // overflows a float, and an infinite length would leave the direction
    // (0, 0), a walk that never ends.
    const double dx = (double)to.x - from.x, dy = (double)to.y - from.y;
    const double length = sqrt(dx * dx + dy * dy);
    if (length > 0) {
        w->direction = {(float)(dx / length), (float)(dy / length)};
        w->remaining = length < FLT_MAX ? (float)length : FLT_MAX;
    } else {
        w->direction = {0, 0};
        w->remaining = 0;
    }
    w->point = from;
    return FirstCell(w);
}

bool GridWalkBeginClipped(GridWalk* w, const Vec2& point, const Vec2& direction, const GridWalkRect& clip) {
    const GridWalkRect& g = w->grid;
    w->windowed = 1;
    w->point = point;
    w->direction = direction;
    w->remaining = FLT_MAX;
    if (!(w->cellWidth > 0) || !(w->cellHeight > 0))
        return false;
    w->windowX0 = WindowCoord(((clip.left > g.left ? clip.left : g.left) - g.left) / w->cellWidth, false);
    w->windowY0 = WindowCoord((g.top - (clip.top < g.top ? clip.top : g.top)) / w->cellHeight, false);
    w->windowX1 = WindowCoord(((clip.right < g.right ? clip.right : g.right) - g.left) / w->cellWidth, true);
    w->windowY1 = WindowCoord((g.top - (clip.bottom > g.bottom ? clip.bottom : g.bottom)) / w->cellHeight, true);
    // A window never opens cells outside the grid, whatever the clip rectangle.
    const int32_t columns = (int32_t)(w->columns < 0x7FFFFFFF ? w->columns : 0x7FFFFFFF);
    const int32_t rows = (int32_t)(w->rows < 0x7FFFFFFF ? w->rows : 0x7FFFFFFF);
    w->windowX0 = w->windowX0 > 0 ? w->windowX0 : 0;
    w->windowY0 = w->windowY0 > 0 ? w->windowY0 : 0;
    w->windowX1 = w->windowX1 < columns ? w->windowX1 : columns;
    w->windowY1 = w->windowY1 < rows ? w->windowY1 : rows;
    return FirstCell(w);
}

GridWalkRect GridWalkCellRect(const GridWalk* w) {
    const float left = w->grid.left + w->cellWidth * (float)w->cellX;
    const float top = w->grid.top - w->cellHeight * (float)w->cellY;
    return {left, top - w->cellHeight, left + w->cellWidth, top};
}
