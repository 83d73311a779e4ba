// The obstacle grid: circles in cells of 1024 units, and its two queries.
#include "engine/map/path/pathmap.h"

#include "base/rtl/log.h"
#include "engine/map/services/mapread.h"
#include "engine/map/services/mapwrite.h"
#include "engine/services/partition/gridwalk.h"

#include <math.h>
#include <string.h>

namespace {

// Spreads circular obstacles over a grid of square cells, stores and reloads that grid, and
// answers a point test and a moving-circle test from it. Within the storage limits, the build
// copies a circle into each cell its padded box covers, so the point test reads one cell and the
// sweep only the cells its centre line enters. Both queries need the rectangle the grid was built
// for, because cells are located from its left and top edges. A grid of zero columns or rows is
// the empty state, left by an oversized rectangle or a failed cell read, and both queries then
// find nothing.
constexpr float    PAD_UNITS = 100.0f;
constexpr uint32_t MAX_CELL_CIRCLES = 255;     // the stored count is 8 bits
constexpr uint32_t MAX_STORED_CIRCLES = 65535; // stored indices are 16 bits
constexpr uint32_t MAX_DIM = 65535;
constexpr uint32_t MAX_CELLS = 1u << 22;

constexpr float INVERSE_CELL = 1.0f / PATH_OBSTACLE_CELL_UNITS;

// Cells across a span, 0 for a span that is not a positive finite width.
uint32_t CellsAcross(float span) {
    // The negated test also sends NaN to 0.
    if (!(span > 0) || !isfinite(span))
        return 0;
    float cells = ceilf(span * INVERSE_CELL);
    // MAX_DIM + 1 marks a span that is too wide, which the build tests for; comparing as float
    // first keeps the integer conversion in range. A span of 2500 is 2.44 cells, so 3.
    return cells > (float)MAX_DIM ? MAX_DIM + 1 : (uint32_t)cells;
}

// The result may equal count, because the build uses it as an exclusive end as well as a start.
uint32_t ClampCell(float value, uint32_t count) {
    if (!(value > 0))
        return 0;
    return value >= (float)count ? count : (uint32_t)value;
}

}  // namespace

void PathObstacleGridBuild(const MapRect& rect, const PathObstacle* circles, uint32_t count, PathObstacleGrid* grid) {
    grid->cells.SetCount(0);
    grid->circles.SetCount(0);
    grid->columns = CellsAcross(rect.x1 - rect.x0);
    grid->rows = CellsAcross(rect.y1 - rect.y0);
    if (grid->columns > MAX_DIM || grid->rows > MAX_DIM || (uint64_t)grid->columns * grid->rows > MAX_CELLS) {
        LogMsg(LOG_WARNING, "Path obstacles: map rectangle too large for the grid");
        grid->columns = grid->rows = 0;
    }
    const uint32_t cellCount = grid->columns * grid->rows;
    // Lists per cell in insertion order, then laid out flat.
    TArray<TArray<PathObstacle>> lists;
    lists.SetCount(cellCount);
    uint32_t stored = 0, refused = 0;
    bool dropped = false;
    for (uint32_t i = 0; i < count && cellCount; ++i) {
        // The circles come from map data: a negative radius or a circle that
        // does not come near the map is left out, never asserted.
        const PathObstacle& c = circles[i];
        // A radius of zero is skipped silently; a negative one or NaN is counted for the log line.
        if (!(c.radius > 0)) {
            if (!(c.radius == 0))
                ++refused;
            continue;
        }
        // The padding serves the sweep, which looks only at cells its centre passes through: for a
        // moving radius up to 100, the centre at first contact still lies inside the padded box.
        const float r = c.radius + PAD_UNITS;
        const float left = fmaxf(c.x - r, rect.x0), right = fminf(c.x + r, rect.x1);
        const float bottom = fmaxf(c.y - r, rect.y0), top = fminf(c.y + r, rect.y1);
        if (!(left < right && bottom < top)) {
            // A padded box that merely touches the map's edge is skipped without being counted.
            if (!(left <= right && bottom <= top))
                ++refused;
            continue;
        }
        // Starts round down and exclusive ends round up. With x0 at 0, a circle at x 1000 of
        // radius 50 spans 850 to 1150 after padding, which gives columns 0 and 1. Rows count down
        // from y1, so the top edge gives the first row.
        const uint32_t x0 = ClampCell(floorf((left - rect.x0) * INVERSE_CELL), grid->columns);
        const uint32_t x1 = ClampCell(ceilf((right - rect.x0) * INVERSE_CELL), grid->columns);
        const uint32_t y0 = ClampCell(floorf((rect.y1 - top) * INVERSE_CELL), grid->rows);
        const uint32_t y1 = ClampCell(ceilf((rect.y1 - bottom) * INVERSE_CELL), grid->rows);
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                TArray<PathObstacle>& list = lists[y * grid->columns + x];
                // Copies are counted, so a circle lying in four cells uses four of the 65535
                // entries. When only this cell is full, the others can still take the circle.
                if (list.Count() >= MAX_CELL_CIRCLES || stored >= MAX_STORED_CIRCLES) {
                    dropped = true;
                    continue;
                }
                list.Add(c);
                ++stored;
            }
    }
    if (refused)
        LogMsg(LOG_WARNING, "Path obstacles: %u circles with a negative radius or away from the map left out", refused);
    if (dropped)
        LogMsg(LOG_WARNING, "Path obstacles: more circles than the grid can store; the rest are left out");
    grid->cells.SetAlloc(cellCount, cellCount);
    grid->circles.SetAlloc(stored, 0);
    for (uint32_t i = 0; i < cellCount; ++i) {
        // Written before the append, so the running count is this cell's first index: cells with 2
        // and 3 circles start at 0 and 2.
        grid->cells[i] = {lists[i].Count(), grid->circles.Count()};
        grid->circles.AddRange(lists[i].Ptr(), lists[i].Count());
    }
}

void PathObstacleGridWrite(const PathObstacleGrid& grid, TArray<uint8_t>* out) {
    ASSERT(grid.columns <= MAX_DIM && grid.rows <= MAX_DIM && grid.circles.Count() <= MAX_STORED_CIRCLES);
    MapWriteU16(out, grid.columns);
    MapWriteU16(out, grid.rows);
    MapWriteU16(out, grid.circles.Count());
    for (const PathObstacleCell& cell : grid.cells) {
        out->Add((uint8_t)cell.count);
        MapWriteU16(out, cell.first);
    }
    for (const PathObstacle& c : grid.circles) {
        MapWriteF32(out, c.x);
        MapWriteF32(out, c.y);
        MapWriteF32(out, c.radius);
    }
}

bool PathObstacleGridRead(PathObstacleGrid* grid, const uint8_t** cursor, const uint8_t* end) {
    MapReader in(*cursor, (uint32_t)(end - *cursor));
    const uint32_t columns = in.U16(), rows = in.U16(), circles = in.U16();
    const uint64_t cellCount = (uint64_t)columns * rows;
    // A cell takes 3 bytes and a circle 12, as the writer lays them out. Testing the total first
    // means that no array is sized from a header the data cannot back, and the grid is still
    // untouched on this failure.
    if (in.bad || cellCount * 3 + (uint64_t)circles * 12 > in.Left()) {
        LogMsg(LOG_WARNING, "Path obstacles: grid of %u x %u cells and %u circles cut short", columns, rows, circles);
        return false;
    }
    grid->columns = columns;
    grid->rows = rows;
    grid->cells.SetAlloc((uint32_t)cellCount, (uint32_t)cellCount);
    for (uint32_t i = 0; i < (uint32_t)cellCount; ++i) {
        const uint32_t count = in.U8(), first = in.U16();
        // A run may end exactly at the circle count. On failure the grid is emptied, since earlier
        // cells are already overwritten, and the cursor stays where it was.
        if (first + count > circles) {
            LogMsg(LOG_WARNING, "Path obstacles: cell %u runs past the %u circles", i, circles);
            grid->columns = grid->rows = 0;
            grid->cells.SetCount(0);
            return false;
        }
        grid->cells[i] = {count, first};
    }
    grid->circles.SetAlloc(circles, circles);
    for (PathObstacle& c : grid->circles) {
        c.x = in.F32();
        c.y = in.F32();
        c.radius = in.F32();
    }
    *cursor = in.cur;
    return true;
}

bool PathObstacleContains(const PathObstacleGrid& grid, const MapRect& rect, const Vec2& p) {
    if (!(rect.x0 < p.x && p.x < rect.x1 && rect.y0 < p.y && p.y < rect.y1))
        return false;
    const float column = floorf((p.x - rect.x0) * INVERSE_CELL), row = floorf((rect.y1 - p.y) * INVERSE_CELL);
    // The reader does not tie the stored dimensions to rect, so the cell is checked against the
    // grid itself.
    if (!(column >= 0 && column < (float)grid.columns && row >= 0 && row < (float)grid.rows))
        return false;
    const PathObstacleCell& cell = grid.cells[(uint32_t)row * grid.columns + (uint32_t)column];
    for (uint32_t i = 0; i < cell.count; ++i) {
        const PathObstacle& c = grid.circles[cell.first + i];
        const float dx = c.x - p.x, dy = c.y - p.y;
        // A point exactly on the circle counts as outside.
        if (c.radius * c.radius > dx * dx + dy * dy)
            return true;
    }
    return false;
}

float PathObstacleSweep(const PathObstacleGrid& grid, const MapRect& rect, const Vec2& start, const Vec2& direction,
                        float radius, const MapRect& query, Vec2* centre, float* obstacleRadius) {
    if (NEVER(!centre) || NEVER(!obstacleRadius))
        return INFINITY;
    *centre = {INFINITY, INFINITY};
    *obstacleRadius = 0;
    if (direction.x == 0 && direction.y == 0)
        return INFINITY;
    if (!grid.columns || !grid.rows)
        return INFINITY;
    // The walk runs over the grid's own cells, 1024 units each.
    GridWalk walk;
    // The walk covers whole cells hung from the map's top left corner, so its bottom may lie below
    // rect.y0: a height of 2500 gives 3 rows, 3072 units.
    GridWalkInit(&walk,
                 {rect.x0, rect.y1 - PATH_OBSTACLE_CELL_UNITS * (float)grid.rows,
                  rect.x0 + PATH_OBSTACLE_CELL_UNITS * (float)grid.columns, rect.y1},
                 grid.columns, grid.rows);
    if (!GridWalkBeginClipped(&walk, start, direction, {query.x0, query.y0, query.x1, query.y1}))
        return INFINITY;
    const float dd = direction.x * direction.x + direction.y * direction.y;
    do {
        const PathObstacleCell& cell = grid.cells[(uint32_t)walk.cellY * grid.columns + (uint32_t)walk.cellX];
        float best = INFINITY;
        for (uint32_t i = 0; i < cell.count; ++i) {
            const PathObstacle& c = grid.circles[cell.first + i];
            const Vec2 w = {start.x - c.x, start.y - c.y};
            const float m = w.x * direction.x + w.y * direction.y;
            // Only circles being approached count, so a mover that already overlaps one can still
            // leave it.
            if (!(m < 0))
                continue;
            const float s = radius + c.radius, u = w.x * w.x + w.y * w.y;
            if (s * s > u) {
                *centre = {c.x, c.y};
                *obstacleRadius = c.radius;
                return 0;
            }
            // Solves |w + t * direction| = s for the smaller t. From (0, 0) along (10, 0) with
            // radius 10, against a circle of radius 20 at (100, 0): m = -1000, dd = 100, s = 30,
            // disc = 90000, time = (1000 - 300) / 100 = 7, which is x 70, 30 short of the centre.
            // A mere graze, disc 0, is a miss.
            const float disc = m * m - dd * (u - s * s);
            float time = INFINITY;
            if (disc > 0) {
                time = (-m - sqrtf(disc)) / dd;
                if (time < 0)
                    time = INFINITY;
            }
            if (time < best) {
                best = time;
                *centre = {c.x, c.y};
                *obstacleRadius = c.radius;
            }
        }
        if (isfinite(best))
            return best;
    } while (GridWalkNext(&walk));
    return INFINITY;
}
