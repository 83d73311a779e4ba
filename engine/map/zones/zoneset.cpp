// Zone polygons: BSP trees for exact inside tests, coverage rasters of
// 192-unit cells for the quick answers, and a grid of 1536-unit cells that
// finds the zones near a chunk.
#include "engine/map/zones/zonesint.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"

#include <math.h>

using namespace IZones;

namespace {

// Answers whether points, discs and chunks lie inside zone polygons. ZoneCreate stores the
// vertices, builds a BSP tree from the edges and, unless the caller supplies a raster, classifies
// each raster cell by running its sides through that tree. ZoneSetAddToPartition then lists the
// zone in the grid cells its bounding box meets. A chunk query collects candidates from the grid,
// ZoneCoverage sorts them by raster, and the point and disc tests walk the tree. Vertices, nodes
// and raster bytes of all zones share arrays in the set, so zones hold offsets and indices instead
// of pointers.
constexpr float    GRID_CELL = 1536.0f;
constexpr uint32_t GRID_MAX_SIDE = 1024;

struct Segment {
    float ax, ay, bx, by;
};

// Cross product whose sign gives the side and whose size is the distance times the edge length.
// For an edge from (0,0) with dx 10, dy 0, the point (5,-2) gives 20: distance 2 times length 10.
// Positive counts as inside, so with y up the vertices run clockwise.
inline float Side(const BspNode& n, float x, float y) { return (x - n.x) * n.dy - (y - n.y) * n.dx; }

int32_t NewNode(CZoneSet* set, const Segment& s) {
    // Child -1 means that the region on that side is a leaf: inside the polygon on the inside
    // link, outside it on the other.
    set->m_nodes.Add({s.ax, s.ay, s.bx - s.ax, s.by - s.ay, -1, -1});
    return (int32_t)set->m_nodes.Count() - 1;
}

// Sends an edge down from the root, cutting it wherever it crosses a node's line, until each piece
// finds a free child link and becomes a node there.
void InsertEdge(CZoneSet* set, int32_t root, const Segment& edge) {
    struct Item {
        int32_t node;
        Segment s;
    };
    TArray<Item> stack(12);
    stack.Add({root, edge});
    while (stack.Count()) {
        const Item item = stack.Last();
        stack.SetCount(stack.Count() - 1);
        // A copy, because descend can add nodes and move the array while n is still in use.
        const BspNode n = set->m_nodes[item.node];
        const Segment& s = item.s;
        const float s0 = Side(n, s.ax, s.ay), s1 = Side(n, s.bx, s.by);
        // Where the edge meets the node's line, as a fraction of its length. Sides -1 and 3 give
        // 0.25, a real crossing; 4 and 2 give 2, beyond the end; equal sides give -1. The margins
        // below keep an edge that barely touches the line from leaving a sliver.
        const float t = s0 != s1 ? s0 / (s0 - s1) : -1.0f;
        auto descend = [&](const Segment& part, float side) {
            int32_t& child = side > 0.0f ? set->m_nodes[item.node].inside : set->m_nodes[item.node].outside;
            if (child < 0) {
                const int32_t made = NewNode(set, part);
                // NewNode may move the array: write through the index again.
                if (side > 0.0f)
                    set->m_nodes[item.node].inside = made;
                else
                    set->m_nodes[item.node].outside = made;
            } else {
                stack.Add({child, part});
            }
        };
        if (t > 0.0001f && t < 0.9999f) {
            const float mx = s.ax + t * (s.bx - s.ax), my = s.ay + t * (s.by - s.ay);
            descend({s.ax, s.ay, mx, my}, s0);
            descend({mx, my, s.bx, s.by}, s1);
        } else {
            // The midpoint decides for an uncut edge, since an end lying on the line would give a
            // side near 0 and say nothing. An edge wholly on the line gives 0 and goes outside.
            descend(s, Side(n, 0.5f * (s.ax + s.bx), 0.5f * (s.ay + s.by)));
        }
    }
}

// Needs at least three vertices, which ZoneCreate checks; the modulo below would divide by zero
// with one. Only nodes are added while v is in use, so the pointer into m_vertices stays good.
void BuildBsp(CZoneSet* set, Zone* zone) {
    const uint32_t n = zone->vertexCount;
    const float* v = set->m_vertices.Ptr() + 2 * zone->firstVertex;
    TArray<Segment> edges(32);
    for (uint32_t i = 0; i + 1 < n; ++i)
        edges.Add({v[2 * i], v[2 * i + 1], v[2 * i + 2], v[2 * i + 3]});
    RandomLcg lcg;
    // A fixed seed gives the same polygon the same tree on each build. The shuffle breaks up the
    // outline's order, in which a convex shape would grow into one long chain of nodes.
    RandomLcgSeed(&lcg, 0);
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const uint32_t j = RandomLcgNext(&lcg) % (n - 1);
        const Segment t = edges[i];
        edges[i] = edges[j];
        edges[j] = t;
    }
    zone->bspRoot = NewNode(set, edges[0]);
    for (uint32_t i = 1; i < edges.Count(); ++i)
        InsertEdge(set, zone->bspRoot, edges[i]);
    // The closing edge from the last vertex to the first is not part of the shuffle and goes in
    // last.
    InsertEdge(set, zone->bspRoot, {v[2 * (n - 1)], v[2 * (n - 1) + 1], v[0], v[1]});
}

// Bits that are combined over the pieces of a segment: both set means that it crosses the outline.
enum : uint32_t {
    SEG_PARTLY_INSIDE = 0x1,
    SEG_NOT_WHOLLY_INSIDE = 0x2,
};

// Cuts the segment at the node lines and records for each piece which kind of leaf it ends in. No
// nodes are added here, so references into m_nodes stay valid.
uint32_t ClassifySegment(const CZoneSet* set, int32_t root, const Segment& segment) {
    struct Item {
        int32_t node;
        Segment s;
    };
    TArray<Item> stack(12);
    uint32_t result = 0;
    stack.Add({root, segment});
    while (stack.Count()) {
        const Item item = stack.Last();
        stack.SetCount(stack.Count() - 1);
        const BspNode& n = set->m_nodes[item.node];
        const Segment& s = item.s;
        const float s0 = Side(n, s.ax, s.ay), s1 = Side(n, s.bx, s.by);
        auto follow = [&](const Segment& part, bool inside) {
            const int32_t child = inside ? n.inside : n.outside;
            if (child < 0)
                result |= inside ? SEG_PARTLY_INSIDE : SEG_NOT_WHOLLY_INSIDE;
            else
                stack.Add({child, part});
        };
        // Strict signs on both ends: a segment that only touches the line is not cut, and s0 - s1
        // cannot be zero in the division.
        if ((s0 < 0.0f && s1 > 0.0f) || (s0 > 0.0f && s1 < 0.0f)) {
            const float t = s0 / (s0 - s1);
            const float mx = s.ax + t * (s.bx - s.ax), my = s.ay + t * (s.by - s.ay);
            follow({s.ax, s.ay, mx, my}, s0 > 0.0f);
            follow({mx, my, s.bx, s.by}, s1 > 0.0f);
        } else {
            // A part that starts on the line goes by its other end, so that
            // a side touching an edge only at its start is not taken for
            // outside.
            follow(s, (s0 != 0.0f ? s0 : s1) > 0.0f);
        }
    }
    return result;
}

// Returns 0 for a cell outside the zone, 1 for one partly covered and 3 for one wholly inside, the
// values the raster stores in two bits.
uint32_t ClassifyCell(const CZoneSet* set, const Zone* zone, int32_t cx, int32_t cy) {
    const float x0 = (float)cx * ZONE_RASTER_CELL, y0 = (float)cy * ZONE_RASTER_CELL;
    const float x1 = x0 + ZONE_RASTER_CELL, y1 = y0 + ZONE_RASTER_CELL;
    const Segment sides[4] = {{x0, y0, x1, y0}, {x0, y1, x1, y1}, {x0, y1, x0, y0}, {x1, y1, x1, y0}};
    bool allInside = true, anyInside = false;
    for (const Segment& s : sides) {
        const uint32_t c = ClassifySegment(set, zone->bspRoot, s);
        if (c == (SEG_PARTLY_INSIDE | SEG_NOT_WHOLLY_INSIDE))
            return 1;
        allInside = allInside && c == SEG_PARTLY_INSIDE;
        anyInside = anyInside || c == SEG_PARTLY_INSIDE;
    }
    // The outline of a simple polygon has no holes, so a cell whose four sides are all inside is
    // itself inside.
    if (allInside)
        return 3;
    // A side on the zone's edge counts as outside: a cell along an edge that
    // follows the raster has its other sides inside and is a boundary cell
    // (its lower-left corner lies on the edge, which the corner test alone
    // would take for outside).
    if (anyInside || ZoneContainsPoint(set, zone, x0, y0))
        return 1;
    // A zone smaller than a cell crosses none of its sides: it still covers
    // the cell in part.
    const float* v = set->m_vertices.Ptr() + 2 * zone->firstVertex;
    // Half-open bounds give a vertex on a shared cell border to one cell only.
    for (uint32_t i = 0; i < zone->vertexCount; ++i)
        if (v[2 * i] >= x0 && v[2 * i] < x1 && v[2 * i + 1] >= y0 && v[2 * i + 1] < y1)
            return 1;
    return 0;
}

// Four cells share a byte, the first in the top two bits: column 5 of a row is in byte 1, shifted
// by 4. The row size is exact only for widths that are multiples of four. There is no range check,
// so callers clip to the zone's bounds first.
uint32_t RasterCell(const CZoneSet* set, const Zone* zone, int32_t x, int32_t y) {
    const uint32_t rowBytes = (uint32_t)(zone->x1 - zone->x0) / 4;
    const uint32_t i = (uint32_t)(x - zone->x0);
    const uint8_t b = set->m_raster[zone->rasterOffset + (uint32_t)(y - zone->y0) * rowBytes + i / 4];
    return (b >> (6 - 2 * (i & 3))) & 3;
}

}  // namespace

CZoneSet::CZoneSet(const MapRect& rect, bool full) : m_rect(rect), m_hasPartition(full) {
    if (!full)
        return;
    // Cells of 1536 units; a huge rectangle gets coarser cells rather than a
    // huge grid.
    const float w = fmaxf(rect.x1 - rect.x0, 0.0f), h = fmaxf(rect.y1 - rect.y0, 0.0f);
    const float span = fmaxf(w, h);
    // At 1536 units per cell, 1024 cells span 1,572,864 units. A side twice as long gets cells of
    // 3072 units instead of more of them.
    m_gridCell = span / GRID_CELL > (float)GRID_MAX_SIDE ? span / (float)GRID_MAX_SIDE : GRID_CELL;
    // Written as a negated comparison so that NaN is caught along with infinity.
    if (!(m_gridCell < 1.0e30f))
        m_gridCell = 1.0e30f;
    m_gridColumns = (uint32_t)fminf(ceilf(w / m_gridCell), (float)GRID_MAX_SIDE);
    m_gridRows = (uint32_t)fminf(ceilf(h / m_gridCell), (float)GRID_MAX_SIDE);
    // An empty rectangle still gets one cell, so the grid is never without storage.
    m_gridColumns = m_gridColumns ? m_gridColumns : 1;
    m_gridRows = m_gridRows ? m_gridRows : 1;
    m_grid.SetCount(m_gridColumns * m_gridRows);
}

CZoneSet::~CZoneSet() {
    // Frees the zones but not their references to definitions; ZoneSetClear does both and empties
    // the list, leaving nothing to delete here.
    for (Zone* zone : m_zones)
        delete zone;
}

// A rasterOffset of ~0u asks for a new raster. With another value the raster bytes belong to the
// set's shared array, and bounds gives the cells they cover; bounds is not read otherwise.
Zone* IZones::ZoneCreate(CZoneSet* set, CZoneDefs* defs, uint32_t defId, uint32_t vertexCount, const float* vertices,
                         uint32_t seed, float altitude, uint32_t rasterOffset, const int32_t bounds[4]) {
    Zone* zone = new Zone;
    zone->seed = seed;
    zone->altitude = altitude;
    zone->vertexCount = vertexCount;
    // Taken before the vertices are appended, and counted in vertices: 24 floats already stored
    // make the first one 12.
    zone->firstVertex = set->m_vertices.Count() / 2;
    zone->def = nullptr;
    zone->bspRoot = -1;
    zone->queryStamp = 0;
    zone->rasterOffset = 0;
    zone->x0 = zone->y0 = zone->x1 = zone->y1 = 0;
    set->m_vertices.AddRange(vertices, 2 * vertexCount);

    // A zone with fewer than three vertices keeps bspRoot -1, which the tests below take as
    // covering nothing, but it is still added to the set.
    if (ALWAYS(vertexCount > 2)) {
        BuildBsp(set, zone);
        if (rasterOffset == ~0u) {
            float bx0 = vertices[0], by0 = vertices[1], bx1 = bx0, by1 = by0;
            for (uint32_t i = 1; i < vertexCount; ++i) {
                bx0 = fminf(bx0, vertices[2 * i]), bx1 = fmaxf(bx1, vertices[2 * i]);
                by0 = fminf(by0, vertices[2 * i + 1]), by1 = fmaxf(by1, vertices[2 * i + 1]);
            }
            // Only the part within the map rectangle gets raster cells. A zone wholly outside
            // keeps zero bounds and a raster of no bytes.
            bx0 = fmaxf(bx0, set->m_rect.x0), by0 = fmaxf(by0, set->m_rect.y0);
            bx1 = fminf(bx1, set->m_rect.x1), by1 = fminf(by1, set->m_rect.y1);
            if (bx0 < bx1 && by0 < by1) {
                zone->x0 = (int32_t)floorf(bx0 / ZONE_RASTER_CELL);
                zone->y0 = (int32_t)floorf(by0 / ZONE_RASTER_CELL);
                zone->x1 = (int32_t)ceilf(bx1 / ZONE_RASTER_CELL);
                zone->y1 = (int32_t)ceilf(by1 / ZONE_RASTER_CELL);
                // Widens the raster to whole bytes per row: 5 columns become 8.
                zone->x1 = zone->x0 + (zone->x1 - zone->x0 + 3) / 4 * 4;
                // A raster past what any map holds (a broken rectangle) is
                // not made; the zone then covers nothing.
                if ((uint64_t)(zone->x1 - zone->x0) * (uint64_t)(zone->y1 - zone->y0) > ((uint64_t)1 << 26)) {
                    LogMsg(LOG_WARNING, "Zones: zone too large for a coverage raster");
                    zone->x0 = zone->y0 = zone->x1 = zone->y1 = 0;
                }
            }
            zone->rasterOffset = set->m_raster.Count();
            const uint32_t rowBytes = (uint32_t)(zone->x1 - zone->x0) / 4;
            const uint32_t bytes = rowBytes * (uint32_t)(zone->y1 - zone->y0);
            set->m_raster.SetCount(zone->rasterOffset + bytes);
            // Fetched after SetCount, which may move the array. The bytes are zeroed first because
            // the cells are merged in with OR.
            uint8_t* out = set->m_raster.Ptr() + zone->rasterOffset;
            for (uint32_t i = 0; i < bytes; ++i)
                out[i] = 0;
            for (int32_t y = zone->y0; y < zone->y1; ++y) {
                for (int32_t x = zone->x0; x < zone->x1; ++x) {
                    const uint32_t i = (uint32_t)(x - zone->x0);
                    out[(uint32_t)(y - zone->y0) * rowBytes + i / 4] |=
                        (uint8_t)(ClassifyCell(set, zone, x, y) << (6 - 2 * (i & 3)));
                }
            }
        } else {
            // Stored as given, without a look at the raster; ZoneRasterIsValid does that check.
            zone->rasterOffset = rasterOffset;
            zone->x0 = bounds[0], zone->y0 = bounds[1], zone->x1 = bounds[2], zone->y1 = bounds[3];
        }
    }
    // Id 0 means no definition. An id past the table, or an empty entry, is logged and leaves the
    // zone without one. A definition that is found gains a reference, which ZoneSetClear gives
    // back.
    if (defId) {
        zone->def = defId < defs->m_defArray.Count() ? defs->m_defArray[defId] : nullptr;
        if (zone->def)
            ZoneDefAddRef(defs, zone->def);
        else
            LogMsg(LOG_WARNING, "Zones: zone names definition #%u, which does not exist", defId);
    }
    set->m_zones.Add(zone);
    return zone;
}

bool IZones::ZoneRasterIsValid(const CZoneSet* set, const Zone* zone) {
    if (zone->bspRoot < 0)
        return true;  // no raster is read
    // 64-bit, so the difference of two extreme 32-bit bounds cannot overflow. The width must be a
    // multiple of four because RasterCell derives its row size from it.
    const int64_t w = (int64_t)zone->x1 - zone->x0, h = (int64_t)zone->y1 - zone->y0;
    if (w < 0 || h < 0 || (w & 3))
        return false;
    // Raster cells of world coordinates a float chunk position can reach.
    const int64_t limit = 1 << 24;
    if (zone->x0 < -limit || zone->y0 < -limit || zone->x1 > limit || zone->y1 > limit)
        return false;
    // Two bits per cell: 8 columns by 5 rows need 10 bytes, so at offset 100 the raster must hold
    // at least 110.
    return (uint64_t)zone->rasterOffset + (uint64_t)(w / 4) * (uint64_t)h <= set->m_raster.Count();
}

namespace {

// The grid cells [c0, c1) x [r0, r1) a world rectangle meets; false when
// none.
bool GridCells(const CZoneSet* set, float x0, float y0, float x1, float y1, uint32_t cells[4]) {
    const MapRect& m = set->m_rect;
    const float c0 = (x0 - m.x0) / set->m_gridCell, c1 = (x1 - m.x0) / set->m_gridCell;
    // Rows count down from the top edge of the map, so the upper y gives the first row. On a map
    // 3072 high with 1536-unit cells, y from 2000 to 2500 gives 0.37 to 0.70, which is row 0.
    const float r0 = (m.y1 - y1) / set->m_gridCell, r1 = (m.y1 - y0) / set->m_gridCell;
    // The comparisons are phrased so that NaN coordinates fail them and the rectangle is reported
    // as meeting no cell.
    if (!set->m_gridColumns || !(c1 > 0.0f && r1 > 0.0f && c0 < (float)set->m_gridColumns && r0 < (float)set->m_gridRows))
        return false;
    cells[0] = c0 > 0.0f ? (uint32_t)c0 : 0;
    cells[1] = r0 > 0.0f ? (uint32_t)r0 : 0;
    cells[2] = c1 < (float)set->m_gridColumns ? (uint32_t)ceilf(c1) : set->m_gridColumns;
    cells[3] = r1 < (float)set->m_gridRows ? (uint32_t)ceilf(r1) : set->m_gridRows;
    return cells[0] < cells[2] && cells[1] < cells[3];
}

}  // namespace

// Files the zone under every cell its bounding box meets, so a cell may list a zone whose polygon
// misses it, and a large zone appears in many cells.
void IZones::ZoneSetAddToPartition(CZoneSet* set, Zone* zone) {
    if (!set->m_hasPartition || zone->bspRoot < 0)
        return;
    const float* v = set->m_vertices.Ptr() + 2 * zone->firstVertex;
    float bx0 = v[0], by0 = v[1], bx1 = bx0, by1 = by0;
    for (uint32_t i = 1; i < zone->vertexCount; ++i) {
        bx0 = fminf(bx0, v[2 * i]), bx1 = fmaxf(bx1, v[2 * i]);
        by0 = fminf(by0, v[2 * i + 1]), by1 = fmaxf(by1, v[2 * i + 1]);
    }
    uint32_t cells[4];
    if (!GridCells(set, bx0, by0, bx1, by1, cells))
        return;
    for (uint32_t r = cells[1]; r < cells[3]; ++r)
        for (uint32_t c = cells[0]; c < cells[2]; ++c)
            set->m_grid[r * set->m_gridColumns + c].Add(zone);
}

// Leaves the candidates in m_reusableZoneArray, which the next query overwrites. They are near the
// chunk by grid cell only; ZoneCoverage tells whether they reach it.
void IZones::ZoneSetQueryChunk(CZoneSet* set, uint32_t level, int32_t x, int32_t y) {
    set->m_reusableZoneArray.SetCount(0);
    if (!set->m_hasPartition)
        return;
    const float size = (float)LevelChunkSize(level);
    uint32_t cells[4];
    if (!GridCells(set, (float)x * size, (float)y * size, (float)x * size + size, (float)y * size + size, cells))
        return;
    // A fresh stamp for each query marks the zones already taken, so one listed in four of the
    // cells is added once without a search of the result.
    const uint32_t stamp = ++set->m_queryStamp;
    for (uint32_t r = cells[1]; r < cells[3]; ++r) {
        for (uint32_t c = cells[0]; c < cells[2]; ++c) {
            for (Zone* zone : set->m_grid[r * set->m_gridColumns + c]) {
                if (zone->queryStamp != stamp) {
                    zone->queryStamp = stamp;
                    set->m_reusableZoneArray.Add(zone);
                }
            }
        }
    }
}

// Returns 0, 1 or 3 with the meaning of the raster cells: no cover, partial or whole.
uint32_t IZones::ZoneCoverage(const CZoneSet* set, const Zone* zone, uint32_t level, int32_t x, int32_t y) {
    if (zone->bspRoot < 0)
        return 0;
    int64_t rx0, ry0, rx1, ry1;
    if (level) {
        // From level 1 up a chunk is 1, 2, 4 or 8 raster cells wide: chunk 2 at level 3 covers
        // cells 8 to 11. At level 0 a chunk is half a cell, so chunks 6 and 7 both read cell 3.
        const int64_t n = (int64_t)1 << (level - 1);
        rx0 = x * n, ry0 = y * n, rx1 = rx0 + n, ry1 = ry0 + n;
    } else {
        rx0 = x >> 1, ry0 = y >> 1, rx1 = rx0 + 1, ry1 = ry0 + 1;
    }
    const int64_t cx0 = rx0 > zone->x0 ? rx0 : zone->x0, cy0 = ry0 > zone->y0 ? ry0 : zone->y0;
    const int64_t cx1 = rx1 < zone->x1 ? rx1 : zone->x1, cy1 = ry1 < zone->y1 ? ry1 : zone->y1;
    if (cx0 >= cx1 || cy0 >= cy1)
        return 0;
    bool whole = false;
    for (int64_t cy = cy0; cy < cy1; ++cy) {
        for (int64_t cx = cx0; cx < cx1; ++cx) {
            const uint32_t c = RasterCell(set, zone, (int32_t)cx, (int32_t)cy);
            // One boundary cell settles the answer, so the scan can stop there.
            if (c == 1)
                return 1;
            whole = whole || c == 3;
        }
    }
    if (!whole)
        return 0;
    // The chunk was clipped to the raster, beyond which the zone has no cover, so a chunk that
    // sticks out is covered in part at best.
    return cx0 != rx0 || cy0 != ry0 || cx1 != rx1 || cy1 != ry1 ? 1 : 3;
}

uint32_t IZones::ZoneContainsPoint(const CZoneSet* set, const Zone* zone, float x, float y) {
    int32_t node = zone->bspRoot;
    if (node < 0)
        return 0;
    for (;;) {
        const BspNode& n = set->m_nodes[node];
        // A point exactly on a node's line goes to the outside child, so points on the zone's own
        // edges do not count as inside.
        if (Side(n, x, y) <= 0.0f) {
            if (n.outside < 0)
                return 0;
            node = n.outside;
        } else {
            if (n.inside < 0)
                return 1;
            node = n.inside;
        }
    }
}

// True only if each part of the tree the disc reaches ends in an inside leaf. The stack belongs to
// the set and is reused between calls, so two tests on one set must not overlap.
uint32_t IZones::ZoneContainsDisc(CZoneSet* set, const Zone* zone, float x, float y, float radius) {
    if (zone->bspRoot < 0)
        return 0;
    TArray<int32_t>& stack = set->m_discStack;
    stack.SetCount(0);
    stack.Add(zone->bspRoot);
    const float r2 = radius * radius;
    while (stack.Count()) {
        int32_t node = stack.Last();
        stack.SetCount(stack.Count() - 1);
        while (node >= 0) {
            const BspNode& n = set->m_nodes[node];
            const float side = Side(n, x, y);
            const float length2 = n.dx * n.dx + n.dy * n.dy;
            // Compares distance with radius without a square root, as side is the distance times
            // the edge length. With side 20 and length 10, radius 3 gives 400 < 900 and the disc
            // straddles the line; radius 2 gives 400 < 400, so a disc that just touches does not.
            if (side * side < r2 * length2) {
                // The disc lies on both sides of the line and a side without a child is a leaf, so
                // the disc is refused here; otherwise both children have to accept it.
                if (n.inside < 0 || n.outside < 0)
                    return 0;
                stack.Add(n.inside);
                stack.Add(n.outside);
                break;
            }
            if (side <= 0.0f) {
                if (n.outside < 0)
                    return 0;
                node = n.outside;
            } else {
                node = n.inside;  // a missing inside child ends this path
            }
        }
    }
    return 1;
}

void IZones::ZoneSetClear(CZoneSet* set, CZoneDefs* defs) {
    ZoneDefPurge(defs);
    for (Zone* zone : set->m_zones) {
        if (zone->def)
            ZoneDefRelease(defs, zone->def);
        delete zone;
    }
    // The list and the grid cells still hold pointers to the deleted zones, so both are emptied;
    // otherwise the destructor would delete them again and a query would read freed memory. The
    // cells themselves remain, keeping the grid's size in step with its rows and columns.
    set->m_zones.SetCount(0);
    for (TArray<Zone*>& cell : set->m_grid)
        cell.SetCount(0);
}
