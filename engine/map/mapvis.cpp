// The visibility grid: height ranges of the window around the camera, sight
// lines with a horizon test, and the published bit pyramids.
#include "engine/map/mapvisint.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "engine/gr/grcull.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/terrain.h"

#include <float.h>
#include <math.h>
#include <string.h>

namespace {

constexpr uint32_t GRID_COLUMNS = 416;  // columns past 399 are never read
// The window spans at most 25 chunks a side, so consecutive chunk numbers modulo 26 never share a
// slot. The spare slot keeps a chunk that has just left: with chunks 20 to 44 in view slot 19 is
// free, and moving on to 21 to 45 puts 45 there while 20 stays cached.
constexpr uint32_t CACHE_SIDE = 26;
constexpr uint32_t CHUNK_CELLS = 16;
// 25 chunks of 32 samples, which at two samples a cell gives the 400 cells of MAP_CX and MAP_CY.
constexpr uint32_t WINDOW_SAMPLES = 800;
constexpr float    SAMPLE_SIZE = 96.0f;
constexpr float    CELL_SIZE = 192.0f;
constexpr float    EYE_MARGIN = 50.0f;
constexpr uint32_t NEAR_STEPS = 10;

// The cell ranges of one chunk, tagged with the chunk's map coordinates because several chunks map
// to the same slot. As z grows downwards, a cell's min is its raised top and its max is its lowest
// ground.
struct CacheEntry {
    MapVisCell cells[CHUNK_CELLS * CHUNK_CELLS];
    float      chunkMin;
    uint32_t   valid;
    uint32_t   x, y;
};

// The part of the window that lies on the map, as half-open ranges of terrain samples from the
// map's left and top edges. Both ends are whole multiples of a chunk, and x0 == x1 or y0 == y1
// means that no chunk is loaded.
struct Intersection {
    uint32_t x0, y0, x1, y1;
};

MapVisCell       s_grid[MAP_CY][GRID_COLUMNS];
CacheEntry       s_cache[CACHE_SIDE * CACHE_SIDE];
Intersection     s_intersection;
int32_t          s_originColumn = INT32_MIN;
int32_t          s_originRow = INT32_MIN;
float            s_worldLeft, s_worldTop;
// The result of the last cast before any clipping to the view. It outlives the frame, so
// BuildLevels can clip it anew while the lines stay as they are.
uint32_t         s_bits[MAP_VIS_TYPES][MAP_CY][MAP_CX_DWORDS];
TArray<uint32_t> s_level[MAP_VIS_TYPES][MAP_VIS_LEVELS];
// First and end column in view for each row, in cells counted from world x 0. Row 0 is the bottom
// row of the window, the reverse of s_bits.
int32_t          s_spans[MAP_CY][2];
uint32_t         s_blockX, s_blockY;
// The height the lines were last cast from, which is EYE_MARGIN above the real eye. INFINITY makes
// the next update cast again.
float            s_eyeHeight = INFINITY;
// The smallest chunkMin in the window, so the highest top. INFINITY doubles as the mark that the
// heights have to be rebuilt.
float            s_terrainTop = INFINITY;
float            s_stopHeight;
float            s_water = NAN;
float            s_topOffset = MAP_VIS_DEFAULT_TOP_OFFSET;
uint32_t         s_useData = 1;
// Halves 16 bits to 8: bit k of the result is set when bit 2k or bit 2k+1 of the index is.
uint16_t         s_reduce[65536];
bool             s_started;
bool             s_hasPyramid;
GrViewPyramid    s_pyramid;

inline void SetBit(uint32_t type, uint32_t x, uint32_t y) { s_bits[type][y][x >> 5] |= 1u << (x & 31); }

// Fills s_grid in three layers whose order matters: the outside value everywhere, then the chunks
// on the map, then the ring over the border cells. Chunks come from s_cache when the tag matches,
// so crossing one chunk edge reads just the chunks that are new.
void RebuildHeights(const MapVisSource& source) {
    ASSERT_TEXT(!(s_intersection.x0 % MAP_CHUNK_SIZE), "!(s_intersection.x0 % MAP_CHUNK_SIZE)");
    ASSERT_TEXT(!(s_intersection.y0 % MAP_CHUNK_SIZE), "!(s_intersection.y0 % MAP_CHUNK_SIZE)");
    ASSERT_TEXT(!(s_intersection.x1 % MAP_CHUNK_SIZE), "!(s_intersection.x1 % MAP_CHUNK_SIZE)");
    ASSERT_TEXT(!(s_intersection.y1 % MAP_CHUNK_SIZE), "!(s_intersection.y1 % MAP_CHUNK_SIZE)");
    ASSERT_TEXT(!((s_intersection.x1 - s_intersection.x0) % MAP_CHUNK_SIZE),
                "!((s_intersection.x1 - s_intersection.x0) % MAP_CHUNK_SIZE)");
    ASSERT_TEXT(!((s_intersection.y1 - s_intersection.y0) % MAP_CHUNK_SIZE),
                "!((s_intersection.y1 - s_intersection.y0) % MAP_CHUNK_SIZE)");

    // Finite on purpose: CastRay recognises a cell past the map's edge by comparing max with
    // -FLT_MAX, which the -INFINITY of the ring must not match.
    const MapVisCell outside = {-FLT_MAX, -FLT_MAX};
    for (uint32_t y = 0; y < MAP_CY; ++y)
        for (uint32_t x = 0; x < GRID_COLUMNS; ++x)
            s_grid[y][x] = outside;

    s_terrainTop = INFINITY;
    // Static, so the buffer is shared between calls and two rebuilds must not run at the same
    // time.
    static float samples[MAP_VIS_CHUNK_SAMPLES * MAP_VIS_CHUNK_SAMPLES];
    for (uint32_t cy = s_intersection.y0 / MAP_CHUNK_SIZE; cy < s_intersection.y1 / MAP_CHUNK_SIZE; ++cy) {
        for (uint32_t cx = s_intersection.x0 / MAP_CHUNK_SIZE; cx < s_intersection.x1 / MAP_CHUNK_SIZE; ++cx) {
            CacheEntry& entry = s_cache[(cy % CACHE_SIDE) * CACHE_SIDE + cx % CACHE_SIDE];
            if (!entry.valid || entry.x != cx || entry.y != cy) {
                entry.valid = 1;
                entry.x = cx;
                entry.y = cy;
                entry.chunkMin = INFINITY;
                source.readSamples(source.param, cx * MAP_CHUNK_SIZE, cy * MAP_CHUNK_SIZE, samples);
                for (uint32_t j = 0; j < CHUNK_CELLS; ++j) {
                    for (uint32_t i = 0; i < CHUNK_CELLS; ++i) {
                        float lo = INFINITY, hi = -INFINITY;
                        // Neighbouring cells share their edge samples: cell 0 takes samples 0 to
                        // 2, cell 15 takes 30 to 32. That is why a chunk of 32 needs 33 samples a
                        // side.
                        for (uint32_t sy = 2 * j; sy <= 2 * j + 2; ++sy) {
                            for (uint32_t sx = 2 * i; sx <= 2 * i + 2; ++sx) {
                                float h = samples[sy * MAP_VIS_CHUNK_SAMPLES + sx];
                                // Ground below z 0 counts as lying at 0.
                                h = h > 0.0f ? 0.0f : h;
                                lo = h < lo ? h : lo;
                                hi = h > hi ? h : hi;
                            }
                        }
                        MapVisCell& cell = entry.cells[j * CHUNK_CELLS + i];
                        cell.min = lo - s_topOffset;
                        cell.max = hi;
                        entry.chunkMin = cell.min < entry.chunkMin ? cell.min : entry.chunkMin;
                    }
                }
                // The map's data may replace the tops, never the lowest ground in max. chunkMin
                // was taken before this, so s_terrainTop follows the tops derived from the
                // samples.
                if (source.visData && s_useData) {
                    float tops[MAP_VISDATA_CELLS];
                    for (uint32_t c = 0; c < MAP_VISDATA_CELLS; ++c)
                        tops[c] = entry.cells[c].min;
                    MapVisDataGetHeights(source.visData, cx, cy, tops);
                    for (uint32_t c = 0; c < MAP_VISDATA_CELLS; ++c)
                        entry.cells[c].min = tops[c];
                }
            }
            // Window cell of the chunk's first sample. The origin is negative near the map's left
            // or top edge: with an origin of -64, chunk 0 starts at cell (0 + 64) / 2 = 32.
            const int32_t row0 = ((int32_t)(cy * MAP_CHUNK_SIZE) - s_originRow) / 2;
            const int32_t col0 = ((int32_t)(cx * MAP_CHUNK_SIZE) - s_originColumn) / 2;
            for (uint32_t j = 0; j < CHUNK_CELLS; ++j)
                memcpy(&s_grid[row0 + j][col0], &entry.cells[j * CHUNK_CELLS], sizeof(MapVisCell) * CHUNK_CELLS);
            s_terrainTop = entry.chunkMin < s_terrainTop ? entry.chunkMin : s_terrainTop;
        }
    }

    // The ring stops every line before it leaves the array and sets no bit there. It has to be
    // written last, since the chunks copied above cover the border cells too.
    const MapVisCell ring = {-INFINITY, -INFINITY};
    for (uint32_t i = 0; i < MAP_CX; ++i) {
        s_grid[0][i] = ring;
        s_grid[MAP_CY - 1][i] = ring;
        s_grid[i][0] = ring;
        s_grid[i][MAP_CX - 1] = ring;
    }
}

// One sight line over lattice points from (px, py) to (qx, qy).
void CastRay(int32_t px, int32_t py, int32_t qx, int32_t qy, uint32_t* closest) {
    // The line runs along its longer axis, one lattice step at a time, and does not stop at (qx,
    // qy), which gives the direction only. The two end points must differ.
    const int32_t dx = qx - px, dy = qy - py;
    const int32_t sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool majorX = adx >= ady;
    int32_t gx, gy, lx, ly;
    // A lattice point touches four cells, so each quadrant has its own offset from the point to
    // the cell just entered: gx, gy after a major step, lx, ly after a minor one. Going right and
    // down with x as major axis, the step from (10, 5) to (11, 5) enters cell (10, 5), and the
    // minor step to (11, 6) enters (10, 6).
    if (sx > 0 && sy >= 0) {
        gx = majorX ? -1 : 0, gy = majorX ? 0 : -1, lx = -1, ly = 0;
    } else if (sy > 0 && sx <= 0) {
        gx = majorX ? 0 : -1, gy = majorX ? 0 : -1, lx = -1, ly = -1;
    } else if (sx < 0 && sy <= 0) {
        gx = majorX ? 0 : -1, gy = majorX ? -1 : 0, lx = 0, ly = -1;
    } else {
        ASSERT_TEXT(sy < 0, "dirSign.y < 0");
        ASSERT_TEXT(sx >= 0, "dirSign.x >= 0");
        gx = majorX ? -1 : 0, gy = majorX ? -1 : 0, lx = 0, ly = 0;
    }
    const int32_t majorDelta = majorX ? adx : ady, minorDelta = majorX ? ady : adx;
    const int32_t majorStepX = majorX ? sx : 0, majorStepY = majorX ? 0 : sy;
    const int32_t minorStepX = majorX ? 0 : sx, minorStepY = majorX ? sy : 0;

    const float eye = s_eyeHeight, t = s_stopHeight, water = s_water;
    // v is the z of the horizon line n major steps out, and slope its change per step. The
    // infinite start makes the first cell set both: from an eye at -500, ground at -20 gives slope
    // 480. On the second step v is 460, and ground at -40 lifts the line to slope 230 and v -40.
    float v = eye, slope = INFINITY;
    uint32_t n = 0;
    int32_t acc = 0;
    bool latch = false;
    int32_t x = px, y = py;

    // Returns false when the line ends.
    auto test = [&](int32_t cx, int32_t cy, bool major) -> bool {
        // A negative index becomes a huge unsigned one, so leaving the grid on any side lands on
        // the last column or row, which belongs to the ring.
        const uint32_t ux = (uint32_t)cx > MAP_CX - 1 ? MAP_CX - 1 : (uint32_t)cx;
        const uint32_t uy = (uint32_t)cy > MAP_CY - 1 ? MAP_CY - 1 : (uint32_t)cy;
        // t is at or above the eye, so a line this high is not falling, and it is above the
        // highest top as well: no cell further out can reach it. Minor steps leave v unadvanced
        // and skip the test.
        if (major && v <= t)
            return false;
        const MapVisCell& cell = s_grid[uy][ux];
        // The horizon passes at or above the cell's top, so the cell is hidden, but a higher one
        // behind it may still show and the line goes on. closest keeps the smallest distance at
        // which this happened, for the second line in CastAll.
        if (v <= cell.min) {
            if (n < *closest)
                *closest = n;
            return true;
        }
        // Even the lowest ground of the cell stands above the line, so the whole width blocks the
        // view and the horizon rises to it. Using max rather than min errs towards visible: a lone
        // peak in a cell hides nothing behind it.
        if (cell.max < v) {
            if (cell.max <= t) {
                // Past the map's edge a falling line counts as meeting water; a level or rising
                // one leaves no bit.
                if (cell.max == -FLT_MAX && slope > 0.0f)
                    SetBit(MAP_VIS_WATER, ux, uy);
                return false;
            }
            ASSERT_TEXT(n, "steps");
            slope = (cell.max - eye) / (float)n;
            v = cell.max;
        }
        // Stays set for the rest of the line, so later visible cells get the water bit even where
        // the ground rises above the plane again. A NaN plane never sets it.
        if (v >= water)
            latch = true;
        SetBit(MAP_VIS_DIRECT, ux, uy);
        if (latch)
            SetBit(MAP_VIS_WATER, ux, uy);
        return true;
    };

    // The ring ends every line within a grid's width; the cap only guards
    // against heights that compare with nothing (NaN).
    for (uint32_t steps = 0; steps < 2 * MAP_CX; ++steps) {
        x += majorStepX;
        y += majorStepY;
        v += slope;
        ++n;
        if (!test(x + gx, y + gy, true))
            return;
        // Spreads the minor steps evenly over the major ones. With deltas of 10 and 4, acc runs 4,
        // 8, 12 and drops to 2, then 6, 10 and drops to 0: minor steps fall on major steps 3 and
        // 5. Both cells are tested, so the line cannot slip diagonally between two blocking cells.
        acc += minorDelta;
        if (acc >= majorDelta) {
            acc -= majorDelta;
            x += minorStepX;
            y += minorStepY;
            if (!test(x + lx, y + ly, false))
                return;
        }
    }
}

// Casts towards every border cell of the window, 4 * 399 = 1596 of them, starting and ending in
// the camera's row at the right edge. The camera's block must lie inside the border, or a line
// could have no direction.
void CastAll() {
    memset(s_bits, 0, sizeof(s_bits));
    // One unit above the highest top, or the eye if that is higher still. With no chunk loaded
    // s_terrainTop is INFINITY and the eye is taken.
    s_stopHeight = s_eyeHeight < s_terrainTop - 1.0f ? s_eyeHeight : s_terrainTop - 1.0f;
    const int32_t bx = (int32_t)s_blockX, by = (int32_t)s_blockY;
    const int32_t last = (int32_t)MAP_CX - 1;
    bool previousNear = false;
    int32_t px = last, py = by;
    // Round the perimeter: down the right column, along the bottom, up the
    // left column, along the top, down the right column to the start.
    for (;;) {
        // a marks the right half and b the upper half around the camera; together they pick which
        // corners of the two cells to join. From block (200, 200) to border cell (399, 200), a is
        // 1 and b is 0: the first line goes from (201, 200) to (399, 201), the second from (200,
        // 201) to (400, 200), so the two cross.
        const int32_t a = px > bx || (px == bx && py < by);
        const int32_t b = py < by || (py == by && px < bx);
        uint32_t closest = UINT32_MAX;
        CastRay(bx - b + 1, by - a + 1, px + b, py + a, &closest);
        // One line is enough for distant ground. A hidden cell within the first steps spreads over
        // many directions further out, so the second line is added there, and also for the border
        // cell after such a hit.
        const bool nearHit = closest < NEAR_STEPS;
        if (nearHit || previousNear)
            CastRay(bx + b, by + a, px - b + 1, py - a + 1, &closest);
        previousNear = nearHit;

        if (px == last && py < last) {
            ++py;
        } else if (py == last && px > 0) {
            ASSERT_TEXT(py == (int32_t)MAP_CY - 1, "occluder.y == MAP_CY - 1");
            --px;
        } else if (px == 0 && py > 0) {
            --py;
        } else if (py == 0 && px < last) {
            ++px;
        }
        if (px == last && py == by)
            break;
    }
}

void BuildLevels(uint32_t type, int32_t gridColumn0) {
    uint32_t* dest = s_level[type][0].Ptr();
    for (uint32_t y = 0; y < MAP_CY; ++y) {
        ASSERT_TEXT((unsigned)(dest - s_level[type][0].Ptr()) == y * MAP_CX_DWORDS,
                    "(unsigned)(dest - s_level[visType][0].Ptr()) == y * MAP_CX_DWORDS");
        // The spans count rows from the bottom and the bits from the top, hence the flip.
        const int32_t first = s_spans[MAP_CY - 1 - y][0], lastColumn = s_spans[MAP_CY - 1 - y][1];
        const int32_t start = first - gridColumn0 > 0 ? first - gridColumn0 : 0;
        // Bits past cell 399 are never set, so an end at the full word width lets nothing extra
        // through.
        const int32_t end = lastColumn > gridColumn0 + (int32_t)MAP_CX ? 32 * (int32_t)MAP_CX_DWORDS
                                                                        : lastColumn - gridColumn0;
        for (uint32_t w = 0; w < MAP_CX_DWORDS; ++w) {
            uint32_t word = 0;
            if (start < end) {
                word = s_bits[type][y][w];
                const int32_t lo = (int32_t)w * 32, hi = lo + 32;
                // With a span of cells 40 to 69, word 1 loses its low 8 bits and word 2 keeps its
                // low 6. The inner tests keep each shift between 1 and 31, as a shift by 32 is
                // undefined.
                if (start > lo)
                    word &= start >= hi ? 0u : ~0u << (start - lo);
                if (end < hi)
                    word &= end <= lo ? 0u : ~0u >> (hi - end);
            }
            *dest++ = word;
        }
    }
    ASSERT_TEXT(dest == s_level[type][0].end(), "dest == s_level[visType][0].Term()");

    // Each level ORs 2 x 2 bits of the one below, so the clipping done on level 0 carries through
    // all of them. Words per row go 13, 7, 4, 2, 1.
    for (uint32_t level = 1; level < MAP_VIS_LEVELS; ++level) {
        const uint32_t inWords = ((MAP_CX >> (level - 1)) + 31) / 32;
        const uint32_t* in = s_level[type][level - 1].Ptr();
        uint32_t* target = s_level[type][level].Ptr();
        for (uint32_t r = 0; r < (MAP_CY >> level); ++r) {
            const uint32_t* a = in + 2 * r * inWords;
            const uint32_t* b = a + inWords;
            auto reduce = [&](uint32_t w) -> uint32_t {
                return (uint32_t)(s_reduce[a[w] >> 16] | s_reduce[b[w] >> 16]) << 8 | s_reduce[a[w] & 0xFFFF] |
                       s_reduce[b[w] & 0xFFFF];
            };
            // An odd count of input words ends the row with a zero half.
            for (uint32_t w = 0; w < inWords; w += 2)
                *target++ = reduce(w) | (w + 1 < inWords ? reduce(w + 1) << 16 : 0u);
        }
        ASSERT_TEXT(target == s_level[type][level].end(), "target == (word *)s_level[visType][level].Term()");
    }
}

// Without a pyramid every column of the window counts as in view. Otherwise the cull gives a
// column range for each row, from row top - MAP_CY upwards, so entry 0 is the bottom row.
void FillSpans(const MapVisSource& source, int32_t gridColumn0, int32_t top) {
    if (!source.pyramid) {
        for (uint32_t r = 0; r < MAP_CY; ++r) {
            s_spans[r][0] = gridColumn0;
            s_spans[r][1] = gridColumn0 + (int32_t)MAP_CX;
        }
        return;
    }
    static GrColumnRange ranges[MAP_CY];
    const GrGridStep step = {CELL_SIZE, CELL_SIZE};
    const GrLineRange rows = {top - (int32_t)MAP_CY, top};
    GrCullGrid(*source.pyramid, step, rows, ranges, nullptr);
    for (uint32_t r = 0; r < MAP_CY; ++r) {
        s_spans[r][0] = ranges[r].first;
        s_spans[r][1] = ranges[r].end;
    }
}

// Runs the startup during static initialisation. It must stay below s_level, because objects in
// one source file are constructed in order of declaration.
struct Startup {
    Startup() { MapVisStartup(); }
} s_startup;

}  // namespace

void MapVisStartup() {
    if (s_started)
        return;
    s_started = true;
    for (uint32_t type = 0; type < MAP_VIS_TYPES; ++type) {
        for (uint32_t level = 0; level < MAP_VIS_LEVELS; ++level) {
            const uint32_t cols = MAP_CX >> level, rows = MAP_CY >> level;
            ASSERT_TEXT(cols << level == MAP_CX, "cols << level == MAP_CX");
            ASSERT_TEXT(rows << level == MAP_CY, "rows << level == MAP_CY");
            const uint32_t words = (cols + 31) / 32 * rows;
            // The arrays are sized just this once, so pointers from MapVisGetLevel stay valid
            // while later updates change the words behind them.
            s_level[type][level].SetAlloc(words, words);
            memset(s_level[type][level].Ptr(), 0, words * sizeof(uint32_t));
        }
    }
    for (uint32_t i = 0; i < 65536; ++i) {
        uint16_t v = 0;
        for (uint32_t k = 0; k < 8; ++k)
            if (i & (3u << (2 * k)))
                v |= (uint16_t)(1u << k);
        s_reduce[i] = v;
    }
}

// The two INFINITY values force the next update to rebuild and to cast, even with an unmoved
// camera. The top offset falls back to its default, so a map's own offset has to be set after the
// reset.
void MapVisReset() {
    for (CacheEntry& entry : s_cache)
        entry.valid = 0;
    s_eyeHeight = INFINITY;
    s_terrainTop = INFINITY;
    s_topOffset = MAP_VIS_DEFAULT_TOP_OFFSET;
}

// The offset is baked into a chunk when it is read. Chunks already cached keep the old one until
// they are dropped.
void MapVisSetTopOffset(float offset) { s_topOffset = offset; }

void MapVisToggleData() {
    s_useData ^= 1;
    // Cached cells already carry the tops of the previous setting, so they cannot be reused.
    MapVisReset();
}

// Takes effect at the next update without a new cast, because the spans are worked out again on
// each one.
void MapVisSetViewPyramid(const GrViewPyramid* pyramid) {
    s_hasPyramid = pyramid != nullptr;
    if (pyramid)
        s_pyramid = *pyramid;
}

void IMapVisUpdate(const MapVisSource& source, float eyeX, float eyeY, float eyeZ, float waterPlane,
                   uint32_t* changed, uint32_t* waterVisible) {
    MapVisStartup();
    const MapRect& m = source.rect;
    // An eye height that compares with nothing would keep every line going.
    eyeZ = eyeZ != eyeZ ? 0.0f : fminf(fmaxf(eyeZ, -1.0e7f), 1.0e7f);
    const float ex = fminf(fmaxf(eyeX, m.x0), m.x1);
    const float ey = fminf(fmaxf(eyeY, m.y0), m.y1);
    const int32_t row = MathFloorToInt((m.y1 - ey) / SAMPLE_SIZE);
    const int32_t column = MathFloorToInt((ex - m.x0) / SAMPLE_SIZE);

    // Puts the camera's chunk at chunk 12 of the window. An eye 100000 units from the left edge is
    // at sample 1041, chunk 32, so the window starts at chunk 20, sample 640.
    const int32_t firstRow = (row / (int32_t)MAP_CHUNK_SIZE - (int32_t)CAMERA_CHUNK_Y) * (int32_t)MAP_CHUNK_SIZE;
    const int32_t firstColumn = (column / (int32_t)MAP_CHUNK_SIZE - (int32_t)CAMERA_CHUNK_X) * (int32_t)MAP_CHUNK_SIZE;
    // The origin counts terrain samples: one is 96 units (a whole chunk's
    // 3072 per sample would put the view's columns far from the window).
    s_worldLeft = (float)firstColumn * SAMPLE_SIZE + m.x0;
    s_worldTop = m.y1 - (float)firstRow * SAMPLE_SIZE;
    // Whole chunks only: a map whose size is no whole number of chunks
    // keeps its partial chunk out of the window.
    const int32_t width = MathRoundToInt((m.x1 - m.x0) / SAMPLE_SIZE) / (int32_t)MAP_CHUNK_SIZE * (int32_t)MAP_CHUNK_SIZE;
    const int32_t height = MathRoundToInt((m.y1 - m.y0) / SAMPLE_SIZE) / (int32_t)MAP_CHUNK_SIZE * (int32_t)MAP_CHUNK_SIZE;
    auto clampTo = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; };
    s_intersection.x0 = (uint32_t)clampTo(firstColumn, 0, width > 0 ? width : 0);
    s_intersection.y0 = (uint32_t)clampTo(firstRow, 0, height > 0 ? height : 0);
    // The lower bound is x0, so a window wholly past the map gives an empty range instead of a
    // negative one.
    s_intersection.x1 = (uint32_t)clampTo(firstColumn + (int32_t)WINDOW_SAMPLES, (int32_t)s_intersection.x0,
                                          width > 0 ? width : 0);
    s_intersection.y1 = (uint32_t)clampTo(firstRow + (int32_t)WINDOW_SAMPLES, (int32_t)s_intersection.y0,
                                          height > 0 ? height : 0);

    uint32_t didChange = 0;
    // While no chunk of the map is in the window s_terrainTop stays INFINITY and each update
    // rebuilds.
    if (firstColumn != s_originColumn || firstRow != s_originRow || s_terrainTop == INFINITY) {
        s_originColumn = firstColumn;
        s_originRow = firstRow;
        didChange = 1;
        RebuildHeights(source);
        // The old lines belong to the old heights, so this makes the test below cast again.
        s_eyeHeight = INFINITY;
    }

    // The camera stays in the middle chunk: sample 1041 in a window from 640 is 401 samples in,
    // cell 200. The result is always 384 plus 0 to 31, halved, hence 192 to 207.
    uint32_t bx = (uint32_t)(column - firstColumn) >> 1, by = (uint32_t)(row - firstRow) >> 1;
    bx = bx == 0 ? 1 : bx >= MAP_CX - 1 ? MAP_CX - 2 : bx;
    by = by == 0 ? 1 : by >= MAP_CY - 1 ? MAP_CY - 2 : by;
    ASSERT_TEXT(bx >= CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X, "cameraBlock.x >= CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X");
    ASSERT_TEXT(by >= CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y, "cameraBlock.y >= CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y");
    ASSERT_TEXT(bx < (CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X,
                "cameraBlock.x < (CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X");
    ASSERT_TEXT(by < (CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y,
                "cameraBlock.y < (CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y");

    // NaN never equals itself: a first update always casts.
    if (bx != s_blockX || by != s_blockY || eyeZ < s_eyeHeight || !(waterPlane == s_water)) {
        s_water = waterPlane;
        // Casting from 50 units higher saves a cast for small climbs. Cast at z -1000, the lines
        // hold up to -1050; an eye at -1060 casts again, now for -1110. An eye that sinks keeps
        // the lines of the higher one.
        s_eyeHeight = eyeZ - EYE_MARGIN;
        s_blockX = bx;
        s_blockY = by;
        didChange = 1;
        CastAll();
    }

    const int32_t gridColumn0 = MathRoundToInt(s_worldLeft / CELL_SIZE);
    const int32_t top = MathRoundToInt(s_worldTop / CELL_SIZE);
    // Done on every update, since the view can turn while the lines stay. The published bits may
    // therefore differ even when *changed is 0.
    FillSpans(source, gridColumn0, top);
    for (uint32_t type = 0; type < MAP_VIS_TYPES; ++type)
        BuildLevels(type, gridColumn0);

    uint32_t water = 0;
    for (uint32_t i = 0; i < s_level[MAP_VIS_WATER][4].Count(); ++i)
        water |= s_level[MAP_VIS_WATER][4][i];
    if (changed)
        *changed = didChange;
    if (waterVisible)
        *waterVisible = water != 0;
}

const uint32_t* MapVisGetLevel(uint32_t visType, uint32_t level, const uint32_t** end) {
    MapVisStartup();
    if (NEVER(visType >= MAP_VIS_TYPES) || NEVER(level >= MAP_VIS_LEVELS))
        visType = MAP_VIS_DIRECT, level = 0;
    // The words are rewritten by the next update, so a reader must finish with them before that.
    TArray<uint32_t>& array = s_level[visType][level];
    if (end)
        *end = array.end();
    return array.Ptr();
}

// Overwrites the published levels and leaves s_bits alone, so it lasts until the next update.
void MapVisSetAllVisible() {
    MapVisStartup();
    for (uint32_t type = 0; type < MAP_VIS_TYPES; ++type)
        for (uint32_t level = 0; level < MAP_VIS_LEVELS; ++level)
            memset(s_level[type][level].Ptr(), 0xFF, s_level[type][level].Count() * sizeof(uint32_t));
}

void MapVisGetCameraBlock(uint32_t* x, uint32_t* y) {
    *x = s_blockX;
    *y = s_blockY;
}

// Out of range the index falls back to 0, which lands on the ring once the heights have been
// built.
MapVisCell IMapVisGetCell(uint32_t x, uint32_t y) {
    ASSERT(x < MAP_CX && y < MAP_CY);
    return s_grid[y < MAP_CY ? y : 0][x < MAP_CX ? x : 0];
}

// In terrain samples, not cells. Negative near the map's left and top edges, and INT32_MIN before
// the first update.
void IMapVisGetOrigin(int32_t* column, int32_t* row) {
    *column = s_originColumn;
    *row = s_originRow;
}

// The storage is static and is kept for the next map; MapVisReset is what drops the old map's
// chunks.
void MapVisDestroy() {}

namespace {

// 33 x 33 samples from the terrain's height store; samples past the
// terrain (a map rectangle larger than its terrain) read as 0.
void ReadTerrainSamples(void* param, uint32_t x0, uint32_t y0, float out[33 * 33]) {
    const Terrain* terrain = (const Terrain*)param;
    for (uint32_t i = 0; i < MAP_VIS_CHUNK_SAMPLES * MAP_VIS_CHUNK_SAMPLES; ++i)
        out[i] = 0.0f;
    if (!terrain)
        return;
    const TerrainDims dims = TerrainGetDims(terrain);
    // A terrain of dims.x cells has dims.x + 1 samples a row, so x0 == dims.x still has one column
    // to read.
    if (x0 > dims.x || y0 > dims.y)
        return;
    // With dims.x 64, a chunk at 32 ends at 65 and is read in full, while one at 64 gets a single
    // column and keeps 0 in the rest.
    const uint32_t x1 = x0 + MAP_VIS_CHUNK_SAMPLES < dims.x + 1 ? x0 + MAP_VIS_CHUNK_SAMPLES : dims.x + 1;
    const uint32_t y1 = y0 + MAP_VIS_CHUNK_SAMPLES < dims.y + 1 ? y0 + MAP_VIS_CHUNK_SAMPLES : dims.y + 1;
    TiledGridIter it;
    TerrainMapHeightIter(&it, terrain, {x0, y0, x1, y1});
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            // The iterator walks the rectangle row by row, so it has to advance once per sample in
            // the same order as these loops.
            out[(y - y0) * MAP_VIS_CHUNK_SAMPLES + (x - x0)] = TiledGridIterFloat(&it);
            TerrainMapIterNext(&it);
        }
    }
}

}  // namespace

void MapVisUpdate(float eyeX, float eyeY, float eyeZ, float waterPlane, uint32_t* changed, uint32_t* waterVisible) {
    // Cleared first, so a caller reads 0 from both when no map is loaded.
    if (changed)
        *changed = 0;
    if (waterVisible)
        *waterVisible = 0;
    const MapObject* map = (const MapObject*)PropContextGetSlot(PROP_SLOT_MAP);
    if (!map)
        return;
    MapVisSource source = {};
    source.rect = map->params.rect;
    source.readSamples = ReadTerrainSamples;
    source.param = map->terrain;
    source.visData = map->visData;
    // Points at the module's own copy, so the caller's pyramid need not outlive
    // MapVisSetViewPyramid.
    source.pyramid = s_hasPyramid ? &s_pyramid : nullptr;
    IMapVisUpdate(source, eyeX, eyeY, eyeZ, waterPlane, changed, waterVisible);
}
