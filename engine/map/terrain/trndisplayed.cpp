// Queries that follow what is drawn: the altitude over the displayed
// triangles, the profile of a segment across them, and the triangles under
// a decal's circle or quadrilateral.  A chunk drawn from boxes answers from
// its current triangulation (completed first when it is pending); any other
// chunk answers from the full-resolution surface.
#include "engine/map/terrain/trnquery.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/mem.h"
#include "engine/gr/grfvf.h"
#include "engine/services/partition/gridwalk.h"

constexpr float    CHUNK_WORLD = (float)(CHUNK_SIZE * XY_DIST);
// 16383 is 3 * 5461, so the cap holds whole triangles exactly. It also stays below the 16 * 1024
// bound that Publish asserts and within the range of its 16-bit indices.
constexpr uint32_t GEO_MAX_VERTICES = 16 * 1024 - 1;
constexpr uint32_t LINE_FINISH_BUDGET = 3;

// Triangle list in which three consecutive points make one triangle. Both geometry builders fill
// this one buffer and Publish reads it, so it has to be cleared at the start of each build and two
// builds cannot overlap.
static TArray<Vec3> s_geoVertices;
static TArray<Vec3> s_linePoints;

// One point of a profile before sorting; s runs from 0 at the start of the segment to 1 at its end
// and is the sort key.
struct LinePoint {
    float s;  // along the segment
    Vec3  p;
};
static TArray<LinePoint> s_crossings;

void TerrainGeoQueryRelease() { s_geoVertices.Free(); }
void TerrainLineRelease() {
    s_linePoints.Free();
    s_crossings.Free();
}

// Returns a chunk only when its m_readBoxes can be walked. Null tells the caller to use the
// full-resolution samples instead: the chunk is not built, is drawn as a full mesh, or is still
// triangulating after the finishing call.
TerrainChunk* TrnDisplayedChunk(Terrain* terrain, uint32_t cx, uint32_t cy, uint32_t finishBudget) {
    TerrainChunk* chunk = ChunkGet(&terrain->chunkMgr, {cx, cy});
    if (!ChunkIsBuilt(chunk) || chunk->FlagTest(CHUNK_FLAG_FULL_MESH))
        return nullptr;
    if (chunk->FlagTest(CHUNK_FLAG_TRIANGULATING))
        TerrainUpdateFinishChunk(terrain, chunk, finishBudget);
    // The flags are tested again because the finishing call works to a budget and may leave the
    // chunk pending.
    return ChunkIsBuilt(chunk) && !chunk->FlagTest(CHUNK_FLAG_TRIANGULATING | CHUNK_FLAG_FULL_MESH) ? chunk
                                                                                                  : nullptr;
}

// The node table is laid out once, at the scale of a whole chunk, and shrunk to the box by a
// shift. With 32 cells to a chunk, a box of 8 cells gives shift 5 - 3 = 2, so a table vertex at x
// = 16 lands 4 samples right of the box origin.
void TrnNodeSamples(uint32_t box, uint32_t node, TrnPoint out[3]) {
    const TrnTables& t = TrnTablesGet();
    const uint32_t shift = CHUNK_SIZE_LOG2 - MathHighBitPos(t.boxSize[box]);
    const TrnPoint o = t.boxOrigin[box];
    for (uint32_t i = 0; i < 3; ++i) {
        const TrnPoint p = t.vertex[t.tri[node][i]];
        out[i] = {o.x + (p.x >> shift), o.y + (p.y >> shift)};
    }
}

// World positions of a chunk's node (apex, b, c) with their heights.
static void NodePoints(const Terrain* terrain, const TerrainChunk* chunk, uint32_t box, uint32_t node, Vec3 out[3]) {
    TrnPoint s[3];
    TrnNodeSamples(box, node, s);
    for (uint32_t i = 0; i < 3; ++i)
        out[i] = TrnSamplePoint(terrain, chunk->coord.x * CHUNK_SIZE + s[i].x, chunk->coord.y * CHUNK_SIZE + s[i].y);
}

struct WorldRect {
    float x0, y0, x1, y1;
};

// Sample rows count downwards from the chunk's top edge while world y grows upwards, so rows are
// subtracted. A box at row 8 of size 8 spans from 16 to 8 cell widths below origin[1].
static WorldRect BoxRect(const TerrainChunk* chunk, uint32_t box) {
    const TrnTables& t = TrnTablesGet();
    const float d = (float)XY_DIST;
    const float x0 = chunk->origin[0] + d * (float)t.boxOrigin[box].x;
    const float top = chunk->origin[1] - d * (float)t.boxOrigin[box].y;
    const float size = d * (float)t.boxSize[box];
    return {x0, top - size, x0 + size, top};
}

// Visits the displayed triangles of a leaf box; `test` prunes nodes (and
// their subtrees) it refuses.
template <class Test, class Emit>
static void ForEachBoxTriangle(const Terrain* terrain, const TerrainChunk* chunk, uint32_t box, Test test, Emit emit) {
    // Shared by the two callbacks: the first fills it for node k and the second emits it without
    // recomputing. This relies on the walk reporting a node directly after that node was accepted,
    // before it tests another.
    Vec3 p[3];
    TrnBoxMapWalkNodes(
        chunk->m_readBoxes, box,
        [&](uint32_t k) {
            NodePoints(terrain, chunk, box, k, p);
            return test(p);
        },
        [&](uint32_t) { emit(p); });
}

// Visits the leaf boxes of a chunk's box tree that `test` lets through.
template <class Test, class Leaf>
static void ForEachLeafBox(const TerrainChunk* chunk, Test test, Leaf leaf) {
    const TrnBoxMap* map = chunk->m_readBoxes;
    // An undivided chunk has box 0 as its single leaf. Otherwise the walk starts at boxes 1 to 4,
    // and box 0 is never passed to the test.
    if (!TrnBoxMapIsSplit(map, 0)) {
        if (test(0))
            leaf(0);
        return;
    }
    // Each split pops one box and pushes four, a net gain of three. Starting with 4 entries and
    // splitting sizes 16, 8, 4 and 2 gives at most 16 entries, within the 24 reserved for a
    // 32-cell chunk.
    uint32_t stack[4 * CHUNK_SIZE_LOG2 + 4];
    uint32_t depth = 0;
    // Pushed in reverse so that boxes pop in ascending order; the children below are pushed the
    // same way.
    for (uint32_t b = 4; b >= 1; --b)
        stack[depth++] = b;
    while (depth) {
        const uint32_t b = stack[--depth];
        // Refusing a box drops its whole subtree, so a test must accept any box that contains
        // something the caller wants.
        if (!test(b))
            continue;
        // The index is compared first because boxes from BOX_SPLITTABLE_COUNT on are never looked
        // up in the map. The children of b are 4b + 1 to 4b + 4, so box 1 splits into 5 to 8.
        if (b < BOX_SPLITTABLE_COUNT && TrnBoxMapIsSplit(map, b)) {
            for (uint32_t c = 4 * b + 4; c > 4 * b; --c)
                stack[depth++] = c;
        } else {
            leaf(b);
        }
    }
}

// Moves the circle's centre to the origin and leaves z alone, so distance tests reduce to x * x +
// y * y.
static Vec3 Rel(const Vec3& p, float cx, float cy) { return {p.x - cx, p.y - cy, p.z}; }

// ---- Displayed altitude ----
static void DisplayedChunkAltitude(const Terrain* terrain, const TerrainChunk* chunk, const TerrainCircle& c, float r,
                                   TrnAltitudeAcc* acc) {
    const TrnTables& t = TrnTablesGet();
    const float r2 = r * r;
    auto inside = [&](float x, float y) { return (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) < r2; };
    // The test does more than prune. It returns false both for boxes out of reach and for boxes it
    // has already answered from their peak, so only boxes cut by the circle's rim reach the
    // triangle pass.
    ForEachLeafBox(
        chunk,
        [&](uint32_t b) {
            const WorldRect w = BoxRect(chunk, b);
            // Nearest point of the box to the centre, axis by axis. For a centre at x = 10 and a
            // box from 16 to 24, nx is 16 and the distance along x is 6.
            const float nx = c.x < w.x0 ? w.x0 : c.x > w.x1 ? w.x1 : c.x;
            const float ny = c.y < w.y0 ? w.y0 : c.y > w.y1 ? w.y1 : c.y;
            if (!((nx - c.x) * (nx - c.x) + (ny - c.y) * (ny - c.y) <= r2))
                return false;
            // A circle is convex, so four corners inside put the whole box inside.
            if (!(inside(w.x0, w.y0) && inside(w.x1, w.y0) && inside(w.x0, w.y1) && inside(w.x1, w.y1)))
                return true;
            // Wholly inside: the box's highest point is its answer.
            const uint32_t bx = chunk->coord.x * CHUNK_SIZE + t.boxOrigin[b].x;
            const uint32_t by = chunk->coord.y * CHUNK_SIZE + t.boxOrigin[b].y;
            float z;
            if (b < BOX_SPLITTABLE_COUNT) {
                // The peak is a vertex index stored low byte first: bytes 44 and 1 give 44 + 256 =
                // 300. An index outside the vertex table falls back to vertex 0 rather than
                // reading past the table.
                const uint32_t v = chunk->m_peakField[2 * b] | (uint32_t)chunk->m_peakField[2 * b + 1] << 8;
                const TrnPoint p = t.vertex[v < CHUNK_VERTS ? v : 0];
                z = TrnHeightClamped(terrain, chunk->coord.x * CHUNK_SIZE + p.x, chunk->coord.y * CHUNK_SIZE + p.y);
            } else {
                // A box too small to split is a single cell and has no peak entry, so its four
                // corners are compared directly.
                z = fminf(fminf(TrnHeightClamped(terrain, bx, by), TrnHeightClamped(terrain, bx + 1, by)),
                          fminf(TrnHeightClamped(terrain, bx, by + 1), TrnHeightClamped(terrain, bx + 1, by + 1)));
            }
            // Higher ground has the smaller z, hence the minimum here and in the peak field.
            acc->altitude = fminf(acc->altitude, z);
            acc->found = true;
            return false;
        },
        [&](uint32_t b) {
            ForEachBoxTriangle(
                terrain, chunk, b, [](const Vec3*) { return true; },
                [&](const Vec3* p) {
                    TrnAltitudeTriangle(Rel(p[0], c.x, c.y), Rel(p[1], c.x, c.y), Rel(p[2], c.x, c.y), r, true,
                                        false, acc);
                });
        });
}

bool TerrainQueryDisplayedAltitude(Terrain* terrain, const TerrainCircle& circle, float* altitude) {
    TERRAIN_CHECK(terrain, false);
    ASSERT_TEXT(circle.radius >= 0, "circle.radius >= 0");
    // Cleared before the range test, so a query that finds no range leaves 0 behind.
    if (altitude)
        *altitude = 0.0f;
    float r;
    // Cell range as left, top, right, bottom, with right and bottom exclusive. The r returned with
    // it, not circle.radius, is what the tests below use.
    uint32_t range[4];
    if (!TrnAltitudeRange(terrain, circle, &r, range))
        return false;
    TrnAltitudeAcc acc;
    // Cells become chunks by rounding the start down and the end up: columns 30 to 66 give 30 >> 5
    // = 0 and (66 + 31) >> 5 = 3, so chunks 0, 1 and 2 are visited. One accumulator collects the
    // result over all of them.
    for (uint32_t cy = range[1] >> 5; cy < (range[3] + 31) >> 5; ++cy)
        for (uint32_t cx = range[0] >> 5; cx < (range[2] + 31) >> 5; ++cx) {
            if (const TerrainChunk* chunk = TrnDisplayedChunk(terrain, cx, cy, LINE_FINISH_BUDGET))
                DisplayedChunkAltitude(terrain, chunk, circle, r, &acc);
            else
                TrnAltitudeChunkCells(terrain, range, cx, cy, circle, r, true, false, &acc);
        }
    return TrnAltitudeFinish(terrain, &acc, altitude, nullptr);
}

// ---- Line profile ----
void TerrainAppendPolyline(const Vec3* points, uint32_t count, TArray<Vec3>* array) {
    if (NEVER(!array) || !points)
        return;
    // One or two points are kept even when they coincide, so a very short line does not lose an
    // end.
    if (count <= 2) {
        array->AddRange(points, count);
        return;
    }
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const Vec3& p = points[i];
        const Vec3& n = points[i + 1];
        // A point within 0.1 of its successor on all three axes is dropped, so the later one of a
        // close pair survives: x values 0, 0.05, 5 become 0.05, 5. This removes the repeats that
        // neighbouring triangles produce on shared edges. The last point is added unconditionally.
        if (fabsf(p.x - n.x) > 0.1f || fabsf(p.y - n.y) > 0.1f || fabsf(p.z - n.z) > 0.1f)
            array->Add(p);
    }
    array->Add(points[count - 1]);
}

// Where the segment a + s (b - a), s in [s0, s1], crosses the edge e0 to e1;
// an edge lying along the segment gives the ends of their overlap.
static void EdgeCrossings(const Vec2& a, const Vec2& d, float s0, float s1, const Vec3& e0, const Vec3& e1,
                          TArray<LinePoint>* out) {
    const float ex = e1.x - e0.x, ey = e1.y - e0.y;
    // Solves a + s * d = e0 + u * e for s and u. With a = (0, 0), d = (10, 0) and an edge from (4,
    // -2) to (4, 6), denom is 80, s is 32 / 80 = 0.4 and u is 20 / 80 = 0.25.
    const float denom = d.x * ey - d.y * ex;
    const float wx = e0.x - a.x, wy = e0.y - a.y;
    // Position comes from the segment and height from the edge. Both ranges include their ends, so
    // a crossing at a shared vertex is reported by each edge that meets there.
    auto add = [&](float s, float u) {
        if (s >= s0 && s <= s1 && u >= 0.0f && u <= 1.0f)
            out->Add({s, {a.x + s * d.x, a.y + s * d.y, e0.z + u * (e1.z - e0.z)}});
    };
    const float dd = d.x * d.x + d.y * d.y, ee = ex * ex + ey * ey;
    // denom equals the two lengths times the sine of the angle between them, so the limit is on
    // the angle and not on the lengths. A zero-length segment or edge fails the strict comparison
    // and is turned away below before anything divides by dd or ee.
    if (fabsf(denom) > 1e-4f * sqrtf(dd * ee)) {
        add((wx * ey - wy * ex) / denom, (wx * d.y - wy * d.x) / denom);
        return;
    }
    // Parallel: collinear within the tolerance?
    if (!(dd > 0.0f) || !(ee > 0.0f) || fabsf(wx * d.y - wy * d.x) > 1e-4f * dd * sqrtf(ee / dd) * 96.0f)
        return;
    // The edge ends projected on the segment.
    const float t0 = (wx * d.x + wy * d.y) / dd, t1 = ((e1.x - a.x) * d.x + (e1.y - a.y) * d.y) / dd;
    // The edge may run against the segment, so its projections are ordered before being clipped to
    // s0 and s1.
    const float lo = fmaxf(fminf(t0, t1), s0), hi = fminf(fmaxf(t0, t1), s1);
    if (lo > hi)
        return;
    for (float s : {lo, hi}) {
        const float px = a.x + s * d.x - e0.x, py = a.y + s * d.y - e0.y;
        add(s, (px * ex + py * ey) / ee);
    }
}

// Narrows the range of s to the part between the rectangle's sides on each axis; an empty range is
// a miss. From (0, 0) along (10, 10), x from 2 to 4 leaves 0.2 to 0.4, and y from 6 to 8 then
// needs at least 0.6, so it fails. Touching a side counts as meeting.
static bool SegmentMeetsRect(const Vec2& a, const Vec2& d, float s0, float s1, const WorldRect& w) {
    float lo = s0, hi = s1;
    const float p[2] = {a.x, a.y}, v[2] = {d.x, d.y}, mn[2] = {w.x0, w.y0}, mx[2] = {w.x1, w.y1};
    for (int k = 0; k < 2; ++k) {
        // No movement on this axis: dividing would be by zero, and the start alone decides whether
        // the segment lies between the two sides.
        if (v[k] == 0.0f) {
            if (p[k] < mn[k] || p[k] > mx[k])
                return false;
            continue;
        }
        float t0 = (mn[k] - p[k]) / v[k], t1 = (mx[k] - p[k]) / v[k];
        if (t0 > t1) {
            const float s = t0;
            t0 = t1;
            t1 = s;
        }
        lo = fmaxf(lo, t0);
        hi = fminf(hi, t1);
        if (lo > hi)
            return false;
    }
    return true;
}

// Finds whether (x, y) lies in the triangle seen from above and, if so, the height of its plane
// there. z is written only on success.
static bool TriangleHolds(const Vec3* p, float x, float y, float* z) {
    const float eps = 1e-3f;
    float s[3];
    for (uint32_t i = 0; i < 3; ++i) {
        const Vec3& a = p[i];
        const Vec3& b = p[(i + 1) % 3];
        s[i] = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    }
    // Accepts either winding. The tolerance lets a point on a shared edge match at least one
    // neighbour instead of slipping between both through rounding.
    const bool in = (s[0] <= eps && s[1] <= eps && s[2] <= eps) || (s[0] >= -eps && s[1] >= -eps && s[2] >= -eps);
    if (!in)
        return false;
    const Vec3 u = {p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
    const Vec3 v = {p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
    const Vec3 n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    // n.z is twice the signed area seen from above; at zero the triangle has no single height at a
    // point.
    if (n.z == 0.0f)
        return false;
    *z = p[0].z - (n.x * (x - p[0].x) + n.y * (y - p[0].y)) / n.z;
    return true;
}

// The crossings of one chunk's displayed triangles, and the end point when
// the segment ends on this chunk.
static void ChunkProfile(const Terrain* terrain, const TerrainChunk* displayed, uint32_t cx, uint32_t cy,
                         const Vec2& a, const Vec2& b, float s0, float s1, TArray<LinePoint>* out) {
    const Vec2 d = {b.x - a.x, b.y - a.y};
    // Starts out true when the segment ends beyond this chunk, which skips the containment test
    // for every triangle.
    bool endFound = s1 < 1.0f;
    float endZ = 0.0f;
    auto triangle = [&](const Vec3* p) {
        for (uint32_t i = 0; i < 3; ++i)
            EdgeCrossings(a, d, s0, s1, p[i], p[(i + 1) % 3], out);
        if (!endFound)
            endFound = TriangleHolds(p, b.x, b.y, &endZ);
    };
    if (displayed) {
        ForEachLeafBox(
            displayed, [&](uint32_t box) { return SegmentMeetsRect(a, d, s0, s1, BoxRect(displayed, box)); },
            [&](uint32_t box) {
                ForEachBoxTriangle(terrain, displayed, box, [](const Vec3*) { return true; }, triangle);
            });
    } else {
        // Without a displayed triangulation, a second grid walk steps through the chunk's own
        // cells and feeds two triangles per cell to the same lambda.
        const MapRect& m = terrain->mapRect;
        const float x0 = m.x0 + CHUNK_WORLD * (float)cx, top = m.y1 - CHUNK_WORLD * (float)cy;
        GridWalk cells;
        GridWalkInit(&cells, {x0, top - CHUNK_WORLD, x0 + CHUNK_WORLD, top}, CHUNK_SIZE, CHUNK_SIZE);
        // Only the stretch between s0 and s1 is walked, but crossings are still computed with the
        // full a and d, so s stays comparable between chunks.
        const Vec2 from = {a.x + s0 * d.x, a.y + s0 * d.y}, to = {a.x + s1 * d.x, a.y + s1 * d.y};
        if (GridWalkBegin(&cells, from, to)) {
            do {
                const uint32_t col = cx * CHUNK_SIZE + (uint32_t)cells.cellX;
                const uint32_t row = cy * CHUNK_SIZE + (uint32_t)cells.cellY;
                const Vec3 k00 = TrnSamplePoint(terrain, col, row), k10 = TrnSamplePoint(terrain, col + 1, row);
                const Vec3 k01 = TrnSamplePoint(terrain, col, row + 1), k11 = TrnSamplePoint(terrain, col + 1, row + 1);
                const Vec3 t1[3] = {k00, k10, k01}, t2[3] = {k10, k11, k01};
                triangle(t1);
                triangle(t2);
            } while (GridWalkNext(&cells));
        }
    }
    // The test on s1 is needed as well, because endFound is also true for segments that end
    // elsewhere, and endZ is then still 0.
    if (s1 >= 1.0f && endFound)
        out->Add({1.0f, {b.x, b.y, endZ}});
}

// Collects the segment's crossings chunk by chunk, sorts them by s and appends them to
// lineVertices without clearing it first. The result is false when an end is not finite or the
// walk cannot begin; even then the array holds at least two points on return.
bool TerrainQueryLine(Terrain* terrain, const Vec2& start, const Vec2& end, TArray<Vec3>* lineVertices) {
    TERRAIN_CHECK(terrain, false);
    if (NEVER(!lineVertices))
        return false;
    bool ok = false;
    const MapRect& m = terrain->mapRect;
    GridWalk walk;
    GridWalkInit(&walk, {m.x0, m.y0, m.x1, m.y1}, terrain->m_gridDims.x, terrain->m_gridDims.y);
    const bool finite = isfinite(start.x) && isfinite(start.y) && isfinite(end.x) && isfinite(end.y);
    if (finite && GridWalkBegin(&walk, start, end)) {
        ok = true;
        s_crossings.Clear();
        float z = 0.0f;
        // A circle of radius 0 asks for the height at the start point; z stays 0 when there is no
        // answer.
        TerrainQueryDisplayedAltitude(terrain, {start.x, start.y, 0.0f}, &z);
        s_crossings.Add({0.0f, {start.x, start.y, z}});
        const Vec2 d = {end.x - start.x, end.y - start.y};
        const float length = sqrtf(d.x * d.x + d.y * d.y);
        do {
            const uint32_t cx = (uint32_t)walk.cellX, cy = (uint32_t)walk.cellY;
            // In a do-while loop, continue jumps to the condition, so the walk still advances past
            // a skipped chunk.
            if (!ChunkGet(&terrain->chunkMgr, {cx, cy}))
                continue;
            const TerrainChunk* displayed = TrnDisplayedChunk(terrain, cx, cy, LINE_FINISH_BUDGET);
            // The part of the segment over this chunk.
            const float x0 = m.x0 + CHUNK_WORLD * (float)cx, top = m.y1 - CHUNK_WORLD * (float)cy;
            const WorldRect w = {x0, top - CHUNK_WORLD, x0 + CHUNK_WORLD, top};
            float s0 = 0.0f, s1 = 1.0f;
            // A segment of zero length keeps the range 0 to 1, so ChunkProfile still looks up the
            // height of its end point.
            if (length > 0.0f) {
                const float p[2] = {start.x, start.y}, v[2] = {d.x, d.y}, mn[2] = {w.x0, w.y0}, mx[2] = {w.x1, w.y1};
                for (int k = 0; k < 2; ++k) {
                    if (v[k] == 0.0f)
                        continue;
                    const float t0 = (mn[k] - p[k]) / v[k], t1 = (mx[k] - p[k]) / v[k];
                    s0 = fmaxf(s0, fminf(t0, t1));
                    s1 = fminf(s1, fmaxf(t0, t1));
                }
                // Rounding can leave an empty range for a chunk that the segment merely grazes at
                // a corner.
                if (s0 > s1)
                    continue;
            }
            ChunkProfile(terrain, displayed, cx, cy, start, end, s0, s1, &s_crossings);
        } while (GridWalkNext(&walk));
        // In order along the segment (insertion: the chunks come in order
        // already, only each chunk's own crossings need it).
        for (uint32_t i = 1; i < s_crossings.Count(); ++i) {
            const LinePoint p = s_crossings[i];
            uint32_t j = i;
            // The strict comparison keeps points with equal s in the order they were added, so the
            // start point, added first with s = 0, stays first.
            while (j > 0 && s_crossings[j - 1].s > p.s) {
                s_crossings[j] = s_crossings[j - 1];
                --j;
            }
            s_crossings[j] = p;
        }
        s_linePoints.Clear();
        for (uint32_t i = 0; i < s_crossings.Count(); ++i)
            s_linePoints.Add(s_crossings[i].p);
        TerrainAppendPolyline(s_linePoints.Ptr(), s_linePoints.Count(), lineVertices);
    }
    // Reached on failure and also when the profile yields only one point: the caller then gets a
    // straight line at height 0.
    if (lineVertices->Count() < 2) {
        lineVertices->Clear();
        lineVertices->Add({start.x, start.y, 0.0f});
        lineVertices->Add({end.x, end.y, 0.0f});
    }
    return ok;
}

// ---- Decal geometry ----
namespace {

// The quad flag selects which of the two shapes is valid; the builders leave the other one zeroed.
struct Shape {
    bool          quad;
    TerrainCircle circle;
    Vec2          corner[4];
};

// Twice the signed area of a, b, p: positive when p lies to the left of the direction from a to b,
// zero when the three are in line.
float Orient(const Vec2& a, const Vec2& b, const Vec2& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Whether two segments meet (touching counts).
bool SegmentsCross(const Vec2& a1, const Vec2& a2, const Vec2& b1, const Vec2& b2) {
    const float d1 = Orient(b1, b2, a1), d2 = Orient(b1, b2, a2), d3 = Orient(a1, a2, b1), d4 = Orient(a1, a2, b2);
    // A proper crossing needs each segment's ends on strictly opposite sides of the other.
    // Touching and collinear cases have a zero among the four values and go to the check below.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    auto on = [](const Vec2& a, const Vec2& b, const Vec2& p, float d) {
        return d == 0 && fminf(a.x, b.x) <= p.x && p.x <= fmaxf(a.x, b.x) && fminf(a.y, b.y) <= p.y &&
               p.y <= fmaxf(a.y, b.y);
    };
    return on(b1, b2, a1, d1) || on(b1, b2, a2, d2) || on(a1, a2, b1, d3) || on(a1, a2, b2, d4);
}

// Holds only for points strictly to the right of every edge, so the corners must run clockwise
// with y up, as in (0, 0), (0, 1), (1, 1), (1, 0). A point on an edge counts as outside.
bool InsideQuad(const Vec2* q, float x, float y) {
    for (uint32_t i = 0; i < 4; ++i) {
        const Vec2& a = q[i];
        const Vec2& b = q[(i + 1) % 4];
        if (!((b.y - a.y) * (x - a.x) > (y - a.y) * (b.x - a.x)))
            return false;
    }
    return true;
}

// For a circle this compares against its bounding square, so a box near the square's corner may
// pass without touching the circle. For displayed chunks, TrianglePasses then decides more
// exactly.
bool BoxPasses(const Shape& s, const WorldRect& w) {
    if (!s.quad) {
        const float r = s.circle.radius;
        return w.x0 - s.circle.x < r && w.x1 - s.circle.x > -r && w.y0 - s.circle.y < r && w.y1 - s.circle.y > -r;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        const Vec2 a = s.corner[i], b = s.corner[(i + 1) % 4];
        if (SegmentMeetsRect(a, {b.x - a.x, b.y - a.y}, 0.0f, 1.0f, w))
            return true;
    }
    // No side of the quad meets the box here, so the box is either wholly inside or wholly outside
    // and one corner settles it.
    return InsideQuad(s.corner, w.x1, w.y1);
}

// Also prunes the node walk, so a refused triangle takes its subtree with it. Three cases cover a
// circle: a vertex inside it, its centre inside the triangle, or an edge cutting through it.
bool TrianglePasses(const Shape& s, const Vec3* p) {
    if (!s.quad) {
        const float r = s.circle.radius, r2 = r * r;
        Vec3 v[3];
        for (uint32_t i = 0; i < 3; ++i) {
            v[i] = Rel(p[i], s.circle.x, s.circle.y);
            if (v[i].x * v[i].x + v[i].y * v[i].y < r2)
                return true;
        }
        bool centre = true;
        for (uint32_t i = 0; i < 3; ++i) {
            const Vec3& a = v[i];
            const Vec3& b = v[(i + 1) % 3];
            // The centre is the origin here, and this sign puts it on the right of the edge or on
            // it, which suits clockwise triangles.
            centre = centre && a.x * b.y - a.y * b.x <= 0.0f;
        }
        if (centre)
            return true;
        for (uint32_t i = 0; i < 3; ++i) {
            const Vec2 a = {v[i].x, v[i].y}, b = {v[(i + 1) % 3].x, v[(i + 1) % 3].y};
            const Vec2 e = {b.x - a.x, b.y - a.y};
            // Solves |a + t * e| = r for t. With r = 5, a = (-10, 3) and e = (20, 0), the
            // discriminant is 25600, its root 160, and t is 0.3 and 0.7. Either one between 0 and
            // 1 means that the edge reaches the rim.
            const float qa = e.x * e.x + e.y * e.y, qb = 2.0f * (a.x * e.x + a.y * e.y);
            const float qc = a.x * a.x + a.y * a.y - r2;
            const float disc = qb * qb - 4.0f * qa * qc;
            if (qa == 0.0f || disc < 0.0f)
                continue;
            const float root = sqrtf(disc);
            const float t1 = (-qb - root) / (2.0f * qa), t2 = (-qb + root) / (2.0f * qa);
            if ((t1 >= 0.0f && t1 <= 1.0f) || (t2 >= 0.0f && t2 <= 1.0f))
                return true;
        }
        return false;
    }
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t k = 0; k < 3; ++k)
            if (SegmentsCross(s.corner[i], s.corner[(i + 1) % 4], {p[k].x, p[k].y},
                              {p[(k + 1) % 3].x, p[(k + 1) % 3].y}))
                return true;
    // With no sides crossing, overlap is only possible if one shape contains the other, so a
    // single corner of each is enough to test.
    bool cornerInside = true;
    for (uint32_t k = 0; k < 3; ++k) {
        const Vec3& a = p[k];
        const Vec3& b = p[(k + 1) % 3];
        cornerInside = cornerInside && (b.y - a.y) * (s.corner[0].x - a.x) > (s.corner[0].y - a.y) * (b.x - a.x);
    }
    return cornerInside || InsideQuad(s.corner, p[0].x, p[0].y);
}

void Emit(const Vec3* p) {
    if (s_geoVertices.Count() + 3 > GEO_MAX_VERTICES)
        return;  // a shape this large keeps the triangles found first
    s_geoVertices.AddRange(p, 3);
}

void CollectShape(Terrain* terrain, const Shape& s, float X0, float Y0, float X1, float Y1) {
    s_geoVertices.Clear();
    const MapRect& m = terrain->mapRect;
    X0 = fmaxf(X0, m.x0);
    Y0 = fmaxf(Y0, m.y0);
    X1 = fminf(X1, m.x1);
    Y1 = fminf(Y1, m.y1);
    // Written as a negation so that a NaN bound is also rejected.
    if (!(X0 <= X1 && Y0 <= Y1))
        return;
    const ChunkRect& w = terrain->update.window;
    // NaN and values at or below lo take the first branch and large ones the second, so the
    // conversion to unsigned only sees values in range.
    auto clamp = [](float v, uint32_t lo, uint32_t hi) {
        return !(v > (float)lo) ? lo : v >= (float)hi ? hi : (uint32_t)v;
    };
    const uint32_t c0 = clamp(floorf((X0 - m.x0) / CHUNK_WORLD), w.x0, w.x1);
    const uint32_t c1 = clamp(ceilf((X1 - m.x0) / CHUNK_WORLD), w.x0, w.x1);
    // Rows count from the top of the map, so the upper bound Y1 gives the first row. Bounds 2.5
    // and 4.2 chunks below the top give r0 = 2 and r1 = 5, that is rows 2 to 4.
    const uint32_t r0 = clamp(floorf((m.y1 - Y1) / CHUNK_WORLD), w.y0, w.y1);
    const uint32_t r1 = clamp(ceilf((m.y1 - Y0) / CHUNK_WORLD), w.y0, w.y1);
    for (uint32_t cy = r0; cy < r1; ++cy)
        for (uint32_t cx = c0; cx < c1; ++cx) {
            if (const TerrainChunk* chunk = TrnDisplayedChunk(terrain, cx, cy, LINE_FINISH_BUDGET)) {
                ForEachLeafBox(
                    chunk, [&](uint32_t b) { return BoxPasses(s, BoxRect(chunk, b)); },
                    [&](uint32_t b) {
                        ForEachBoxTriangle(
                            terrain, chunk, b, [&](const Vec3* p) { return TrianglePasses(s, p); }, Emit);
                    });
                continue;
            }
            // Full resolution: the cells of the chunk that pass, two triangles each.
            uint32_t range[4];
            const float x0 = m.x0 + CHUNK_WORLD * (float)cx, top = m.y1 - CHUNK_WORLD * (float)cy;
            TrnCellRange(terrain, fmaxf(X0, x0), fmaxf(Y0, top - CHUNK_WORLD), fminf(X1, x0 + CHUNK_WORLD),
                         fminf(Y1, top), range);
            for (uint32_t row = range[1]; row < range[3]; ++row)
                for (uint32_t col = range[0]; col < range[2]; ++col) {
                    const Vec3 k00 = TrnSamplePoint(terrain, col, row);
                    const WorldRect cell = {k00.x, k00.y - (float)XY_DIST, k00.x + (float)XY_DIST, k00.y};
                    // Cells are tested as a whole: one that passes contributes both triangles,
                    // without the finer test used for displayed chunks.
                    if (!BoxPasses(s, cell))
                        continue;
                    const Vec3 k10 = TrnSamplePoint(terrain, col + 1, row);
                    const Vec3 k01 = TrnSamplePoint(terrain, col, row + 1);
                    const Vec3 k11 = TrnSamplePoint(terrain, col + 1, row + 1);
                    const Vec3 t1[3] = {k00, k10, k01}, t2[3] = {k11, k10, k01};
                    Emit(t1);
                    Emit(t2);
                }
        }
}

// Turns the collected triangles into a geoset and replaces the caller's only when the content
// differs. geometry and key belong together and must be handed back unchanged on the next call,
// since the comparison relies on both.
void Publish(HGrGeoset* geometry, uint32_t* key, bool* changed) {
    const uint32_t count = s_geoVertices.Count();
    if (!count) {
        if (*geometry)
            HandleClose(*geometry);
        *geometry = nullptr;
        *key = 0;
        *changed = true;
        return;
    }
    ASSERT_TEXT(count < 16 * 1024, "count < 16 * 1024");
    const uint32_t newKey = HashBytes(s_geoVertices.Ptr(), count * sizeof(Vec3)) ^ count;
    // The key alone is not enough: without an existing geoset there is nothing to keep, so it is
    // built again.
    if (newKey == *key && *geometry) {
        *changed = false;
        return;
    }
    // The index count is rounded up to even and the spare entry zeroed, so 9 vertices take 10
    // entries. The block goes to GrGeosetCreate with GR_GEOSET_TAKE_INDICES and is not freed here.
    uint16_t* indices = (uint16_t*)MEM_ALLOC(((count + 1) & ~1u) * sizeof(uint16_t), 0);
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = (uint16_t)i;
    if (count & 1)
        indices[count] = 0;
    if (*geometry)
        HandleClose(*geometry);
    *geometry = GrGeosetCreate(count, GR_FVF_POSITION, s_geoVertices.Ptr(), count, indices, GR_GEOSET_TAKE_INDICES);
    *key = *geometry ? newKey : 0;
    *changed = true;
}

}  // namespace

void TerrainGeoBuildCircle(Terrain* terrain, const TerrainCircle& circle, HGrGeoset* geometry, uint32_t* key,
                           bool* changed) {
    TERRAIN_CHECK(terrain, );
    ASSERT(geometry && key && changed);
    if (!geometry || !key || !changed)
        return;
    // Cleared before the checks so that a zero or non-finite circle publishes an empty list, which
    // closes the caller's old geoset.
    s_geoVertices.Clear();
    const float r = circle.radius;
    if (r > 0.0f && isfinite(r) && isfinite(circle.x) && isfinite(circle.y)) {
        const Shape s = {false, circle, {}};
        CollectShape(terrain, s, circle.x - r, circle.y - r, circle.x + r, circle.y + r);
    }
    Publish(geometry, key, changed);
}

void TerrainGeoBuildQuad(Terrain* terrain, const Vec2 quad[4], HGrGeoset* geometry, uint32_t* key, bool* changed) {
    TERRAIN_CHECK(terrain, );
    ASSERT(quad && geometry && key && changed);
    if (!quad || !geometry || !key || !changed)
        return;
    s_geoVertices.Clear();
    Shape s = {true, {}, {quad[0], quad[1], quad[2], quad[3]}};
    float X0 = INFINITY, Y0 = INFINITY, X1 = -INFINITY, Y1 = -INFINITY;
    // Tracked separately because fminf and fmaxf ignore a NaN operand, so the bounds alone would
    // not reveal a bad corner.
    bool finite = true;
    for (const Vec2& c : s.corner) {
        finite = finite && isfinite(c.x) && isfinite(c.y);
        X0 = fminf(X0, c.x);
        Y0 = fminf(Y0, c.y);
        X1 = fmaxf(X1, c.x);
        Y1 = fmaxf(Y1, c.y);
    }
    if (finite)
        CollectShape(terrain, s, X0, Y0, X1, Y1);
    Publish(geometry, key, changed);
}
