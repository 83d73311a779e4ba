// Terrain queries against references of the test's own: the basic vertex
// queries, the altitude under a circle (a planar slope in closed form and
// hilly ground against a brute-force minimum over the disc), normals, segment
// and ray intersections against the surface, line profiles and decal
// triangles against the meshes the update installed, and positions far off
// the map.
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/map/terrain/terrainint.h"
#include "vxtest.h"

#include <algorithm>
#include <array>
#include <math.h>
#include <random>
#include <set>
#include <vector>

namespace terrain_query_test {

// Builds small terrains from height functions, queries them and compares the answers with results
// worked out here, mostly in double precision. Make fills the height grid, and Ground::Z reads it
// back as two flat triangles per cell, the reference for altitude and segments. InstalledTest
// instead runs the update, copies out the triangles of the chunk models and indexes them in
// TriGrid, so its references follow the mesh the update chose. Samples lie D apart, 32 to a chunk
// side (32 x 96 = 3072). World y runs up the map while rows run down, and smaller z is higher, so
// the highest ground is a minimum.
constexpr float D = 96.0f;

// Holds the terrain under test and reads its heights as a reference. It does not own the terrain;
// the fixture's TearDown or the test itself destroys it.
struct Ground {
    Terrain* t = nullptr;
    float    H() const { return t->mapRect.y1; }
    float    h(int64_t x, int64_t y) const { return TiledGridAt4(&t->mapMgr.heights, (uint32_t)x, (uint32_t)y); }
    // The full-resolution surface at a world point inside the map.
    double Z(double x, double y) const {
        // Column and row as fractions. The row is measured down from y1, the top edge, because row
        // 0 lies there.
        const double gx = (x - t->mapRect.x0) / D, gy = (t->mapRect.y1 - y) / D;
        // Signed 64-bit indices keep a slightly negative position negative after floor, so the
        // clamp can bring it back to cell 0.
        int64_t i = (int64_t)floor(gx), j = (int64_t)floor(gy);
        i = std::min<int64_t>(std::max<int64_t>(i, 0), t->dims.x - 1);
        j = std::min<int64_t>(std::max<int64_t>(j, 0), t->dims.y - 1);
        const double u = gx - i, v = gy - j;
        // Each cell is cut along the diagonal from its upper right to its lower left corner. With
        // corners 0 and 96 above, 0 and 500 below, the middle (u = v = 0.5) gives 0 + 48 + 0 = 48
        // here and 500 - 250 - 202 = 48 from the other half, so the surface has no step at the
        // cut.
        if (u + v <= 1.0)
            return h(i, j) + u * (h(i + 1, j) - h(i, j)) + v * (h(i, j + 1) - h(i, j));
        return h(i + 1, j + 1) + (1 - u) * (h(i, j + 1) - h(i + 1, j + 1)) + (1 - v) * (h(i + 1, j) - h(i + 1, j + 1));
    }
};

// Makes a terrain of gx by gy chunks whose height at column x, row y is height(x, y). The caller
// must destroy it, and any terrain already in g.t must be destroyed before the result overwrites
// the pointer.
template <class F> Terrain* Make(uint32_t gx, uint32_t gy, F height, uint32_t flags = 0) {
    Terrain* t = TerrainCreate({0.0f, 0.0f, (float)(gx * 3072), (float)(gy * 3072)}, flags);
    // The bounds are inclusive because the closing row and column belong to the grid: 2 chunks
    // have 64 cells but 65 samples, 0 to 64.
    for (uint32_t y = 0; y <= gy * 32; ++y)
        for (uint32_t x = 0; x <= gx * 32; ++x)
            TiledGridAt4(&t->mapMgr.heights, x, y) = height(x, y);
    // The heights were written straight into the grid, so the ranges are brought up to date only
    // after the last sample is in place.
    TerrainMapUpdateRanges(&t->mapMgr, 0, 0, gx, gy);
    return t;
}

// Uneven ground: two long waves and a short diagonal ripple. The amplitudes add up to 875, so z
// stays between -875 and 875; the segment test relies on this when it picks heights up to 1200 on
// either side.
float Hills(uint32_t x, uint32_t y) {
    return sinf((float)x * 0.07f) * 500.0f + cosf((float)y * 0.045f) * 350.0f + sinf((float)(3 * x + y) * 0.4f) * 25.0f;
}

// Fixture with one terrain at a time. A test that needs a second one destroys the first by hand,
// and TearDown takes care of the last.
class QueryTest : public TestContextClock {
protected:
    void TearDown() override {
        // Null if the test stopped before it made a terrain. The terrain goes before the base
        // class tears down what it set up.
        if (g.t)
            TerrainDestroy(g.t);
        TestContextClock::TearDown();
    }
    Ground g;
};

TEST_F(QueryTest, ElementSizesAndVertexRectangles) {
    g.t = Make(2, 2, [](uint32_t, uint32_t) { return 0.0f; });
    float size[2];
    TerrainGetElementSize(size, 0);
    EXPECT_EQ(3072.0f, size[0]);
    TerrainGetElementSize(size, 1);
    EXPECT_EQ(96.0f, size[1]);
    uint32_t r[4];
    TerrainGetVertexRect(r, g.t);
    EXPECT_EQ((std::array<uint32_t, 4>{0, 0, 65, 65}), (std::array<uint32_t, 4>{r[0], r[1], r[2], r[3]}));

    // The map is 6144 units wide, and a point up to half a cell outside still finds the border
    // vertex. The band is not symmetric: 48 units beyond the left edge counts, 48 beyond the right
    // edge does not.
    struct {
        float    x, y;
        bool     found;
        uint32_t col, row;
    } points[] = {
        {-49.0f, 3000.0f, false, 0, 0},
        {-48.0f, 3072.0f, true, 0, 32},  // -0.5 rounds to the even 0
        {6144.0f + 47.0f, 6144.0f, true, 64, 0},
        {6144.0f + 48.0f, 6144.0f, false, 0, 0},
        {1e30f, 0.0f, false, 0, 0},
        {NAN, 10.0f, false, 0, 0},
    };
    for (const auto& p : points) {
        uint32_t v[2] = {99, 99};
        EXPECT_EQ(p.found, TerrainPointToVertex(g.t, {p.x, p.y}, v)) << p.x;
        if (p.found) {
            EXPECT_EQ(p.col, v[0]) << p.x;
            EXPECT_EQ(p.row, v[1]) << p.x;
        }
    }

    // Rectangles are in columns and rows with exclusive ends, clipped to the map. The counts
    // describe the window before clipping and alignment: the one over the left edge counts 11
    // columns though only 0 to 5 remain, the aligned one counts 1 x 1 though its rectangle is 4 x
    // 4.
    struct {
        MapRect                 w;
        uint32_t                alignment;
        std::array<uint32_t, 4> rect;
        std::array<uint32_t, 2> counts;
        bool                    nonEmpty;
    } rects[] = {
        {{960, 6144 - 960, 960, 6144 - 960}, 1, {10, 10, 11, 11}, {1, 1}, true},       // 0 x 0 at a sample
        {{-500, 3000, 500, 3100}, 1, {0, 31, 6, 34}, {11, 3}, true},                   // over the left edge
        {{96, 6144 - 96, 96, 6144 - 96}, 4, {0, 0, 4, 4}, {1, 1}, true},               // aligned outwards
        {{20000, 20000, 20100, 20100}, 1, {65, 0, 65, 0}, {3, 3}, false},              // off the map
    };
    for (const auto& c : rects) {
        uint32_t v[4], centre[2], counts[2];
        const bool nonEmpty = TerrainWorldToVertexRect(g.t, c.w, c.alignment, v, centre, counts);
        EXPECT_EQ(c.nonEmpty, nonEmpty) << c.w.x0;
        // For an empty result only the return value and the counts are compared, so the rectangle
        // listed for the last case is not checked.
        if (nonEmpty) {
            EXPECT_EQ(c.rect, (std::array<uint32_t, 4>{v[0], v[1], v[2], v[3]})) << c.w.x0;
        }
        EXPECT_EQ(c.counts, (std::array<uint32_t, 2>{counts[0], counts[1]})) << c.w.x0;
    }
}

TEST_F(QueryTest, AltitudeOnAPlanarSlopeRadiusZeroOutsideAndTheFloor) {
    // z = 2 x + 3 y per sample: a plane falling (z grows) to the right and down.
    g.t = Make(2, 2, [](uint32_t x, uint32_t y) { return 2.0f * x + 3.0f * y; });
    // On a plane the highest point of a disc lies on its rim, straight up the slope, so the answer
    // is the centre's z minus radius times slope. For {1000, 4000, 20} that is about 87.83 - 20 x
    // 0.0376 = 87.08.
    const double slope = sqrt(2.0 * 2.0 + 3.0 * 3.0) / D;  // z per world unit
    struct {
        float x, y, r;
    } circles[] = {{1000, 4000, 20}, {1010, 4010, 40}, {3000, 3000, 500}, {300, 5900, 0}, {300, 5900, 1}};
    for (const auto& c : circles) {
        float alt = -1;
        Vec3 n;
        ASSERT_TRUE(TerrainQueryAltitude(g.t, {c.x, c.y, c.r}, &alt, &n)) << c.x;
        const double r = c.r < 1 ? 1 : c.r;  // radius 0 counts as 1
        EXPECT_NEAR(g.Z(c.x, c.y) - r * slope, alt, 2e-3 * (1 + fabs(alt))) << c.x << " r " << c.r;
        // The plane's unit normal points up (negative z) and downhill.
        EXPECT_NEAR(1.0, sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 2e-3);
        // The normal is proportional to (dz/dx, dz/dy, -1). Here z grows with x and with the row,
        // and rows run against y, hence a positive x and a negative y.
        EXPECT_LT(n.z, 0.0f);
        EXPECT_GT(n.x, 0.0f);
        EXPECT_LT(n.y, 0.0f);
    }
    // Outside, not finite, or only touching from outside: nothing.
    for (const TerrainCircle c : {TerrainCircle{-500, 3000, 100}, TerrainCircle{3000, 1e30f, 5},
                                  TerrainCircle{NAN, 3000, 5}, TerrainCircle{3000, 3000, INFINITY},
                                  TerrainCircle{-1e30f, -1e30f, 1e30f}}) {
        // The outputs start with other values to show that a failed query clears them. The last
        // circle's bounding box reaches the map corner at (0, 0), but the disc does not: the
        // corner is about 1.41e30 from its centre. The square of such a distance is beyond the
        // range of a float.
        float alt = 7;
        Vec3 n = {1, 1, 1};
        EXPECT_FALSE(TerrainQueryAltitude(g.t, c, &alt, &n)) << c.x << "," << c.y;
        EXPECT_EQ(0.0f, alt);
        EXPECT_EQ(0.0f, n.x);
    }
    // A circle hanging over the edge reads the map only.
    float alt;
    EXPECT_TRUE(TerrainQueryAltitude(g.t, {-5, 3000, 50}, &alt, nullptr));
    // The best point on the map is near the left edge, where the rim reaches sqrt(50 x 50 - 5 x 5)
    // = 49.7 units up from y = 3000. The reference stops at 45; at 3 / 96 per unit that is about
    // 0.15 off, well within the tolerance.
    EXPECT_NEAR(g.Z(0, 3000 + 45), alt, 1.0);
    TerrainDestroy(g.t);

    // Ground below the zero plane with the floor flag: the floor answers.
    g.t = Make(1, 1, [](uint32_t, uint32_t) { return 50.0f; }, TERRAIN_FLAG_FLOOR);
    Vec3 n;
    // Ground at z = 50 is lower than the plane at z = 0, so the plane gives the altitude and a
    // normal pointing straight up.
    ASSERT_TRUE(TerrainQueryAltitude(g.t, {1500, 1500, 30}, &alt, &n));
    EXPECT_EQ(0.0f, alt);
    EXPECT_EQ(-1.0f, n.z);
}

TEST_F(QueryTest, AltitudeMatchesABruteForceMinimumOverTheDisc) {
    g.t = Make(4, 4, Hills);
    std::mt19937 rng(79);
    // Centres keep 400 units from the border and radii stay below 300, so no disc leaves the map,
    // where Z would be no valid reference.
    std::uniform_real_distribution<float> pos(400.0f, 4 * 3072.0f - 400.0f), rad(0.0f, 300.0f);
    constexpr int RIM = 720;
    for (int i = 0; i < 10000; ++i) {
        // The first hundred circles have radius 0 to exercise the smallest disc, which counts as
        // radius 1.
        const float x = pos(rng), y = pos(rng), r = i < 100 ? 0.0f : rad(rng);
        float alt;
        ASSERT_TRUE(TerrainQueryAltitude(g.t, {x, y, r}, &alt, nullptr));
        const double rr = r < 1 ? 1 : r;
        // A linear piece reaches its minimum over a disc at a corner inside
        // the disc or on the rim.
        double ref = INFINITY;
        for (int k = 0; k < RIM; ++k) {
            const double a = 2 * 3.14159265358979 * k / RIM;
            ref = std::min(ref, g.Z(x + rr * cos(a), y + rr * sin(a)));
        }
        // The first row is the one nearest the disc's upper end, y + rr, since rows count down
        // from the top edge. Rounding outwards visits a few vertices too many, and the distance
        // test below drops them.
        for (int64_t j = (int64_t)floor((g.H() - y - rr) / D); j <= (int64_t)ceil((g.H() - y + rr) / D); ++j)
            for (int64_t k = (int64_t)floor((x - rr) / D); k <= (int64_t)ceil((x + rr) / D); ++k) {
                const double vx = k * D, vy = g.H() - j * D;
                if ((vx - x) * (vx - x) + (vy - y) * (vy - y) < rr * rr)
                    ref = std::min(ref, (double)g.h(k, j));
            }
        // The rim is sampled: the query may find a little higher ground.
        ASSERT_LE(alt, ref + 0.02) << i << ": " << x << "," << y << " r " << r;
        // The samples on the rim are half a degree apart, 2.6 units at radius 300, so the true
        // minimum can fall between two of them. The allowance therefore grows with the radius, to
        // 1.0 at 300.
        ASSERT_GE(alt, ref - 0.4 - rr * 2e-3) << i << ": " << x << "," << y << " r " << r;
    }
}

TEST_F(QueryTest, NormalsAtPointsAndOverCircles) {
    // One cell whose halves differ: the anti-diagonal belongs to the upper-left one.
    g.t = Make(1, 1, [](uint32_t x, uint32_t y) { return x == 11 && y == 11 ? 500.0f : x == 11 && y == 10 ? 96.0f : 0.0f; });
    Vec3 n;
    const float cx = 10 * D, cy = g.H() - 10 * D;
    // The point lies exactly on the diagonal of the cell. In the upper left half z rises by 96
    // over 96 units of x and does not change with y, so the normal is (1, 0, -1) / sqrt(2).
    TerrainQueryNormal(g.t, {cx + 48, cy - 48}, &n);
    EXPECT_NEAR(1 / sqrtf(2), n.x, 2e-3);
    EXPECT_NEAR(0.0f, n.y, 2e-3);
    EXPECT_NEAR(-1 / sqrtf(2), n.z, 2e-3);
    TerrainQueryNormal(g.t, {cx + 60, cy - 60}, &n);  // the lower-right half
    // In this half z changes by 500 - 0 along x and by 500 - 96 down the rows. Multiplying (500 /
    // 96, -404 / 96, -1) by 96 x 96 gives these components without fractions.
    const double lr[3] = {96.0 * 500, 96.0 * (96 - 500), -9216.0};
    const double lrLen = sqrt(lr[0] * lr[0] + lr[1] * lr[1] + lr[2] * lr[2]);
    EXPECT_NEAR(lr[0] / lrLen, n.x, 2e-3);
    EXPECT_NEAR(lr[1] / lrLen, n.y, 2e-3);
    EXPECT_NEAR(lr[2] / lrLen, n.z, 2e-3);
    TerrainDestroy(g.t);

    // On a plane every weighted average is the plane's normal.
    g.t = Make(2, 2, [](uint32_t x, uint32_t y) { return 5.0f * x - 4.0f * y; });
    const double len = sqrt(5.0 * 5 + 4.0 * 4 + 96.0 * 96);
    // The third circle hangs over the map's corner, and the last has no usable position. Unlike
    // the altitude query, this one is still expected to give a normal of the ground there.
    for (const TerrainCircle c : {TerrainCircle{3000, 3000, 50}, TerrainCircle{3000, 3000, 700},
                                  TerrainCircle{100, 100, 400}, TerrainCircle{1e30f, NAN, 400}}) {
        TerrainQueryNormalInCircle(g.t, c, &n);
        EXPECT_NEAR(5.0 / len, n.x, 3e-3) << c.x << " r " << c.radius;
        EXPECT_NEAR(4.0 / len, n.y, 3e-3) << c.x << " r " << c.radius;
        EXPECT_NEAR(-96.0 / len, n.z, 3e-3) << c.x << " r " << c.radius;
    }
}

TEST_F(QueryTest, SegmentsAndRaysMeetTheSurfaceFirst) {
    g.t = Make(4, 4, Hills);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-2000.0f, 4 * 3072.0f + 2000.0f), z(-1200.0f, 1200.0f);
    int hits = 0;
    for (int i = 0; i < 600; ++i) {
        const Vec3 a = {pos(rng), pos(rng), z(rng)};
        // Every third segment runs straight down for 3000 units. It ends at z = 1800 or deeper,
        // below any hill, so over the map it must hit unless it starts underground.
        const Vec3 b = i % 3 == 0 ? Vec3{a.x, a.y, a.z + 3000.0f} : Vec3{pos(rng), pos(rng), z(rng)};
        float t = -1;
        const bool hit = TerrainIntersectSegment(g.t, a, b, &t);
        auto onMap = [](double x, double y) { return x > 0 && y > 0 && x < 12288 && y < 12288; };
        auto at = [&](double s, double* x, double* y, double* zz) {
            *x = a.x + s * (b.x - a.x);
            *y = a.y + s * (b.y - a.y);
            *zz = a.z + s * (b.z - a.z);
        };
        // Segments that come onto the map underground have no contact to find.
        double x, y, zz;
        // Finds the first of 401 evenly spaced samples that lies on the map. The checks below
        // start there, since Z is a reference only inside the map.
        int first = 0;
        for (; first <= 400; ++first) {
            at(first / 400.0, &x, &y, &zz);
            if (onMap(x, y))
                break;
        }
        if (first > 400) {
            EXPECT_FALSE(hit) << i;
            continue;
        }
        if (zz > g.Z(x, y) - 0.05)
            continue;
        // No sample of the segment lies below the ground before the hit.
        const double end = hit ? t : 1.0;
        for (int k = first; k <= 400; ++k) {
            const double s = k / 400.0;
            // Stops just short of the reported hit, so that rounding at the contact itself is not
            // taken for a sample below the ground.
            if (s > end - 1e-4)
                break;
            at(s, &x, &y, &zz);
            if (onMap(x, y)) {
                ASSERT_LE(zz, g.Z(x, y) + 0.05) << i << (hit ? ": below the ground before the hit" : ": below the ground, no hit");
            }
        }
        if (hit) {
            ++hits;
            at(t, &x, &y, &zz);
            EXPECT_NEAR(g.Z(x, y), zz, 0.1) << i;
        }
    }
    // Many segments are skipped above, and a query that never hit would skip this check too. The
    // count makes sure that enough contacts were really compared.
    EXPECT_GT(hits, 100);

    // A ray is cut at 40,000 units; its distance is measured along the cut ray.
    TerrainDestroy(g.t);
    g.t = Make(16, 16, [](uint32_t, uint32_t) { return -100.0f; });
    const float k = 1.0f / sqrtf(2.0f);
    for (const auto& c : {std::array<float, 3>{30000, 60000, 30000}, std::array<float, 3>{45000, 60000, -1}}) {
        // The ray starts 100 units above flat ground and sinks 100 units over c[0] units of plan
        // distance. With 30,000 it lands before the cut; with 45,000 it would land beyond it, so a
        // miss is expected although the limit passed in is 60,000. The map is 49,152 wide to keep
        // both paths on it.
        const float dz = 100.0f / c[0];
        const float norm = sqrtf(1 + dz * dz);
        const Vec3 dir = {k / norm, -k / norm, dz / norm};
        // In and out: the longest distance to look on entry, the distance of the contact after a
        // hit.
        float dist = c[1];
        const bool hit = TerrainIntersectRay(g.t, {500, 49152 - 500, -200}, dir, &dist);
        EXPECT_EQ(c[2] > 0, hit) << c[0];
        if (hit) {
            EXPECT_NEAR(c[2] * norm, dist, 5.0f);
        }
    }
}

TEST_F(QueryTest, TheFloorPlaneMeetsOnlyDescendingSegments) {
    g.t = Make(2, 2, [](uint32_t, uint32_t) { return 200.0f; }, TERRAIN_FLAG_FLOOR);
    float t = -1;
    ASSERT_TRUE(TerrainIntersectSegment(g.t, {3000, 3000, -100}, {3100, 3000, 300}, &t));
    // z goes from -100 to 300 and passes 0 after 100 / 400 of the way. The ground at 200 would
    // only be met at 0.75, so the plane comes first.
    EXPECT_NEAR(0.25f, t, 1e-5f);
    EXPECT_FALSE(TerrainIntersectSegment(g.t, {3100, 3000, 300}, {3000, 3000, -100}, &t));
    // Off the map the plane does not count.
    EXPECT_FALSE(TerrainIntersectSegment(g.t, {-3000, 3000, -100}, {-3100, 3000, 300}, &t));
}

// ---- Queries over the installed meshes ----
struct Tri {
    Vec3 p[3];
};

// The triangles the update installed, in world units.
std::vector<Tri> InstalledTriangles(const Terrain* t) {
    const TrnTables& tab = TrnTablesGet();
    std::vector<Tri> out;
    auto at = [&](uint32_t x, uint32_t y) {
        return Vec3{t->mapRect.x0 + x * D, t->mapRect.y1 - y * D, TiledGridAt4(&t->mapMgr.heights, x, y)};
    };
    for (uint32_t cy = 0; cy < t->chunkMgr.m_gridDims.y; ++cy)
        for (uint32_t cx = 0; cx < t->chunkMgr.m_gridDims.x; ++cx) {
            // Chunks without a model show nothing the test could compare with, so they add no
            // triangles.
            const TerrainChunk* c = ChunkGet(&t->chunkMgr, {cx, cy});
            if (!c || !c->model)
                continue;
            const uint32_t bx = cx * 32, by = cy * 32;
            // A detailed chunk is taken as the full grid, cut along the same diagonal as in
            // Ground::Z.
            if (c->FlagTest(CHUNK_FLAG_MODEL_DETAILED)) {
                for (uint32_t y = 0; y < 32; ++y)
                    for (uint32_t x = 0; x < 32; ++x) {
                        out.push_back({{at(bx + x, by + y), at(bx + x + 1, by + y), at(bx + x, by + y + 1)}});
                        out.push_back({{at(bx + x + 1, by + y), at(bx + x + 1, by + y + 1), at(bx + x, by + y + 1)}});
                    }
                continue;
            }
            uint32_t count = 0, vc = 0;
            const uint16_t* idx = nullptr;
            IGrGeosetGetIndexData(IGrGeosetGetId(IGrGeosetFromHandle(c->geometry)), &count, &idx, &vc);
            for (uint32_t i = 0; i + 2 < count; i += 3) {
                Tri tri;
                for (int k = 0; k < 3; ++k) {
                    // The index buffer refers to the shared vertex table, which gives a column and
                    // row within the chunk. Heights come from the map and positions are whole
                    // multiples of 96, exact in a float, so the decal test can compare corners bit
                    // for bit.
                    const TrnPoint p = tab.vertex[idx[i + k]];
                    tri.p[k] = at(bx + p.x, by + p.y);
                }
                out.push_back(tri);
            }
        }
    return out;
}

// Tells whether (x, y) lies in the triangle's plan outline, for either winding, and if so gives z
// on its plane. When it returns false, z is left untouched.
bool Holds(const Tri& t, double x, double y, double* z, double eps = 1e-6) {
    double s[3];
    for (int i = 0; i < 3; ++i) {
        const Vec3& a = t.p[i];
        const Vec3& b = t.p[(i + 1) % 3];
        s[i] = ((double)b.x - a.x) * (y - a.y) - ((double)b.y - a.y) * (x - a.x);
    }
    // Each s is edge length times distance from the edge, so the tolerance is an area. The default
    // allows about 0.295, which is 0.003 units beside an edge of 96 and less beside longer ones.
    const double scale = 96.0 * 3072.0 * eps;
    // Written as a negation so that a NaN coordinate, for which every comparison is false, counts
    // as outside.
    if (!((s[0] <= scale && s[1] <= scale && s[2] <= scale) || (s[0] >= -scale && s[1] >= -scale && s[2] >= -scale)))
        return false;
    const double ux = t.p[1].x - t.p[0].x, uy = t.p[1].y - t.p[0].y, uz = t.p[1].z - t.p[0].z;
    const double vx = t.p[2].x - t.p[0].x, vy = t.p[2].y - t.p[0].y, vz = t.p[2].z - t.p[0].z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    *z = t.p[0].z - (nx * (x - t.p[0].x) + ny * (y - t.p[0].y)) / nz;
    return true;
}

// The displayed surface at a point: z of a triangle holding it.
bool Displayed(const std::vector<Tri>& tris, double x, double y, double* z) {
    for (const Tri& t : tris)
        if (Holds(t, x, y, z))
            return true;
    return false;
}

// The triangles by square cells of the map plane: each cell lists, in the
// triangles' own order, those whose box (with a margin far wider than the
// tolerance of Holds) reaches it.  A point then tries only its cell's list
// and finds the same first triangle as a scan of them all.
struct TriGrid {
    static constexpr double CELL = 4 * D, MARGIN = 8.0;
    double   x0 = 0, y0 = 0;
    uint32_t nx = 0, ny = 0;
    std::vector<std::vector<uint32_t>> cells;

    // Keeps indices, not triangles: later calls to Displayed must pass the same unchanged list. An
    // empty list gives no cells and infinite origins, so every lookup falls through to the full
    // scan and finds nothing.
    void Build(const std::vector<Tri>& tris) {
        x0 = y0 = INFINITY;
        double x1 = -INFINITY, y1 = -INFINITY;
        for (const Tri& t : tris)
            for (const Vec3& p : t.p) {
                x0 = std::min(x0, (double)p.x), x1 = std::max(x1, (double)p.x);
                y0 = std::min(y0, (double)p.y), y1 = std::max(y1, (double)p.y);
            }
        x0 -= MARGIN, y0 -= MARGIN;
        nx = tris.empty() ? 0 : (uint32_t)((x1 + MARGIN - x0) / CELL) + 1;
        ny = tris.empty() ? 0 : (uint32_t)((y1 + MARGIN - y0) / CELL) + 1;
        cells.assign((size_t)nx * ny, {});
        for (uint32_t i = 0; i < tris.size(); ++i) {
            const Vec3* p = tris[i].p;
            const double lx = std::min({p[0].x, p[1].x, p[2].x}) - MARGIN, hx = std::max({p[0].x, p[1].x, p[2].x}) + MARGIN;
            const double ly = std::min({p[0].y, p[1].y, p[2].y}) - MARGIN, hy = std::max({p[0].y, p[1].y, p[2].y}) + MARGIN;
            const uint32_t cx0 = Cell(lx, x0, nx), cx1 = Cell(hx, x0, nx), cy0 = Cell(ly, y0, ny), cy1 = Cell(hy, y0, ny);
            // A triangle goes into every cell its widened box touches. With the origin at -8, one
            // spanning x from 288 to 384 reaches 392, and (392 + 8) / 384 = 1.04, so it is listed
            // in columns 0 and 1.
            for (uint32_t cy = cy0; cy <= cy1; ++cy)
                for (uint32_t cx = cx0; cx <= cx1; ++cx)
                    cells[(size_t)cy * nx + cx].push_back(i);
        }
    }
    // Clamps to the grid, so n must be at least 1; with n = 0 the last index would wrap around.
    static uint32_t Cell(double v, double origin, uint32_t n) {
        const double c = std::floor((v - origin) / CELL);
        return c < 0 ? 0 : c >= n ? n - 1 : (uint32_t)c;
    }
    bool Displayed(const std::vector<Tri>& tris, double x, double y, double* z) const {
        // Also true for NaN, which must not reach the conversion to a cell index.
        if (!(x >= x0 && x < x0 + nx * CELL && y >= y0 && y < y0 + ny * CELL))
            return terrain_query_test::Displayed(tris, x, y, z);  // beyond every box: the full scan says so
        for (uint32_t i : cells[(size_t)Cell(y, y0, ny) * nx + Cell(x, x0, nx)])
            if (Holds(tris[i], x, y, z))
                return true;
        return false;
    }
};

class InstalledTest : public QueryTest {
protected:
    // Replaces g.t, so an earlier terrain must be destroyed first. It returns void because the
    // ASSERT macros need that.
    void Build(uint32_t quality) {
        g.t = Make(6, 6, Hills);
        TerrainTexSetQuality(g.t, quality);
        TerrainSetCamera(g.t, {9216, 9216, -3000}, {}, 0);
        TerrainUpdateRun(g.t, 5000000);
        tris = InstalledTriangles(g.t);
        ASSERT_GT(tris.size(), 1000u);
        // Rebuilt with every new triangle list, because the grid's indices refer to tris.
        grid.Build(tris);
    }
    bool Displayed(double x, double y, double* z) const { return grid.Displayed(tris, x, y, z); }
    std::vector<Tri> tris;
    TriGrid          grid;
};

TEST_F(InstalledTest, LineProfilesLieOnTheInstalledMesh) {
    for (uint32_t quality : {1u, 2u}) {
        SCOPED_TRACE(quality);
        if (g.t)
            TerrainDestroy(g.t);
        Build(quality);
        std::mt19937 rng(11 + quality);
        std::uniform_real_distribution<float> pos(10.0f, 6 * 3072.0f - 10.0f), len(-3000.0f, 3000.0f);
        for (int i = 0; i < 150; ++i) {
            Vec2 a = {pos(rng), pos(rng)};
            Vec2 b = {std::clamp(a.x + len(rng), 10.0f, 18400.0f), std::clamp(a.y + len(rng), 10.0f, 18400.0f)};
            // Even i follow a column from row 40 down to row 90 + i, odd i follow row 40 over 60
            // columns.
            if (i < 20) {  // along sample rows and columns: the edges of the triangles
                a = {(float)(10 + i) * D, g.H() - 40 * D};
                b = i % 2 ? Vec2{(float)(70 + i) * D, a.y} : Vec2{a.x, g.H() - (float)(90 + i) * D};
            }
            TArray<Vec3> line;
            ASSERT_TRUE(TerrainQueryLine(g.t, a, b, &line)) << i;
            ASSERT_GE(line.Count(), 2u);
            EXPECT_EQ(a.x, line[0].x);
            EXPECT_EQ(b.x, line.Last().x);
            EXPECT_EQ(b.y, line.Last().y);
            const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
            double lastS = -1;
            for (uint32_t k = 0; k < line.Count(); ++k) {
                const Vec3 p = line[k];
                // Position along the line, 0 at a and 1 at b. Rising values show that the points
                // come in order; the cross product below, divided by the length, is the sideways
                // distance from the line.
                const double s = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
                ASSERT_GE(s, lastS - 1e-6) << i << " point " << k << " goes back";
                lastS = s;
                ASSERT_LT(fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / sqrt(std::max(l2, 1.0)), 0.02) << i;
                double z;
                ASSERT_TRUE(Displayed(p.x, p.y, &z)) << i;
                // The first point is the altitude within a unit of the start.
                ASSERT_NEAR(z, p.z, k == 0 ? 1.5 : 0.05) << i << " point " << k;
                // Between points the profile is straight: no crossing missed.
                if (k > 1) {
                    const Vec3 q = line[k - 1];
                    double zm;
                    ASSERT_TRUE(Displayed((p.x + q.x) / 2, (p.y + q.y) / 2, &zm));
                    ASSERT_NEAR(zm, (p.z + q.z) / 2, 0.05) << i << " between points " << k - 1 << " and " << k;
                }
            }
        }
    }
    // Off the map: the two-point fall-back.
    TArray<Vec3> line;
    EXPECT_FALSE(TerrainQueryLine(g.t, {-500, -500}, {-100, -900}, &line));
    ASSERT_EQ(2u, line.Count());
    EXPECT_EQ(-500.0f, line[0].x);
    EXPECT_EQ(0.0f, line[0].z);
    EXPECT_EQ(-900.0f, line[1].y);
    EXPECT_EQ(0.0f, line[1].z);
    EXPECT_FALSE(TerrainQueryLine(g.t, {NAN, 5}, {100, 100}, &line));
    // The list already held two points from the call before, so a count of 2 shows that the result
    // replaces the old content.
    EXPECT_EQ(2u, line.Count());
}

// Squared plan distance from a point to a triangle, 0 inside it; heights play no part.
double Dist2ToTriangle(const Tri& t, double x, double y) {
    double z;
    if (Holds(t, x, y, &z, 0))
        return 0;
    double best = INFINITY;
    for (int i = 0; i < 3; ++i) {
        const double ax = t.p[i].x, ay = t.p[i].y, bx = t.p[(i + 1) % 3].x, by = t.p[(i + 1) % 3].y;
        const double ex = bx - ax, ey = by - ay;
        // Clamping keeps the nearest point on the edge. For an edge from (0, 0) to (96, 0) and the
        // point (120, 10), s is 1.25 and becomes 1, so the distance is taken to the corner: 24 x
        // 24 + 10 x 10 = 676.
        const double s = std::clamp(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
        const double px = ax + s * ex - x, py = ay + s * ey - y;
        best = std::min(best, px * px + py * py);
    }
    return best;
}

// Sorting the corners makes triangles equal whatever corner they start at and whichever way they
// wind. Coordinates must match exactly, and repeated triangles collapse into one.
std::set<std::array<float, 9>> TriSet(const Vec3* v, uint32_t count) {
    std::set<std::array<float, 9>> out;
    for (uint32_t i = 0; i + 2 < count; i += 3) {
        std::array<std::array<float, 3>, 3> p;
        for (int k = 0; k < 3; ++k)
            p[k] = {v[i + k].x, v[i + k].y, v[i + k].z};
        std::sort(p.begin(), p.end());
        out.insert({p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1], p[2][2]});
    }
    return out;
}

std::set<std::array<float, 9>> GeosetTriangles(HGrGeoset geo) {
    uint32_t vc = 0, fvf = 0;
    const void* vertices = nullptr;
    IGrGeosetGetVertexData(IGrGeosetGetId(IGrGeosetFromHandle(geo)), &vc, &vertices, &fvf);
    // The cast below holds only for vertices that are bare positions. The geoset is read without
    // indices, three vertices to a triangle.
    EXPECT_EQ(GR_FVF_POSITION, fvf);
    return TriSet((const Vec3*)vertices, vc);
}

TEST_F(InstalledTest, DecalTrianglesAreTheDisplayedOnesUnderTheCircle) {
    Build(1);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(3072.0f, 5 * 3072.0f), rad(1.0f, 900.0f);
    for (int i = 0; i < 60; ++i) {
        const TerrainCircle c = {pos(rng), pos(rng), rad(rng)};
        HGrGeoset geo = nullptr;
        uint32_t key = 0;
        bool changed = false;
        TerrainGeoBuildCircle(g.t, c, &geo, &key, &changed);
        ASSERT_TRUE(geo && changed) << i;
        std::set<std::array<float, 9>> expected, borderline;
        for (const Tri& t : tris) {
            const double d2 = Dist2ToTriangle(t, c.x, c.y);
            std::set<std::array<float, 9>> one = TriSet(t.p, 3);
            // Where the rim passes within 0.05 of a triangle, rounding may decide either way. Such
            // triangles are kept out of the expected set and erased from the result, so both
            // answers pass.
            if (fabs(sqrt(d2) - c.radius) < 0.05)
                borderline.insert(one.begin(), one.end());
            else if (d2 < (double)c.radius * c.radius)
                expected.insert(one.begin(), one.end());
        }
        std::set<std::array<float, 9>> got = GeosetTriangles(geo);
        for (const auto& b : borderline)
            got.erase(b);
        EXPECT_EQ(expected, got) << i;
        // The same shape again keeps the geometry.
        HGrGeoset same = geo;
        // Handle and key go back in as the last call left them, which is how an unchanged shape is
        // recognised.
        TerrainGeoBuildCircle(g.t, c, &geo, &key, &changed);
        EXPECT_FALSE(changed);
        EXPECT_EQ(same, geo);
        HandleClose(geo);
    }
}

TEST_F(QueryTest, DecalEdgeCases) {
    g.t = Make(4, 4, Hills);
    TerrainTexSetQuality(g.t, 1);
    // The window's chunks have records but are not built yet: full resolution.
    TerrainEnableUpdates(g.t, 0);
    TerrainSetCamera(g.t, {6144, 6144, -3000}, {}, 1);
    HGrGeoset geo = nullptr;
    uint32_t key = 5;
    bool changed = false;
    const float cx = 20 * D + 48, cy = g.H() - 20 * D - 48;  // a cell's centre
    TerrainGeoBuildCircle(g.t, {cx, cy, 100}, &geo, &key, &changed);
    ASSERT_TRUE(geo);
    EXPECT_TRUE(changed);
    // The cells around the centre one begin 48 units from the centre and end at 144, so a reach of
    // 100 touches one neighbour on each side. The far half of the upper left neighbour starts
    // about 136 units away, outside the disc, yet it is counted: here whole cells are taken from
    // the bounding square.
    EXPECT_EQ(9u * 2u * 3u, IGrGeosetGetVertexCount(IGrGeosetFromHandle(geo)));  // the square's 3 x 3 cells

    // Radius 0, off the map, a quad: empty results close the geometry.
    const uint32_t oldKey = key;
    TerrainGeoBuildCircle(g.t, {cx, cy, 0}, &geo, &key, &changed);
    EXPECT_EQ(nullptr, geo);
    EXPECT_EQ(0u, key);
    EXPECT_TRUE(changed);
    TerrainGeoBuildCircle(g.t, {-5000, cy, 200}, &geo, &key, &changed);
    EXPECT_EQ(nullptr, geo);
    const Vec2 quad[4] = {{cx - 100, cy + 100}, {cx + 100, cy + 100}, {cx + 100, cy - 100}, {cx - 100, cy - 100}};
    TerrainGeoBuildQuad(g.t, quad, &geo, &key, &changed);
    ASSERT_TRUE(geo);
    EXPECT_EQ(oldKey, key) << "the quad covers the circle's cells";
    EXPECT_TRUE(changed);
    HandleClose(geo);
    // The handle is closed, so it must not go back in as the previous geometry.
    geo = nullptr;
    const Vec2 far[4] = {{1e30f, 1e30f}, {NAN, 0}, {0, 0}, {5, 5}};
    TerrainGeoBuildQuad(g.t, far, &geo, &key, &changed);
    EXPECT_EQ(nullptr, geo);
    TerrainEnableUpdates(g.t, 1);

    // A huge circle stops below 16 x 1024 vertices.
    TerrainUpdateRun(g.t, 5000000);
    // The circle covers the whole map, which at full resolution would take 128 x 128 x 6 = 98,304
    // vertices.
    TerrainGeoBuildCircle(g.t, {6144, 6144, 20000}, &geo, &key, &changed);
    ASSERT_TRUE(geo);
    EXPECT_LT(IGrGeosetGetVertexCount(IGrGeosetFromHandle(geo)), 16u * 1024u);
    HandleClose(geo);
}

TEST_F(QueryTest, PolylinesDropPointsCloserThanATenth) {
    // A point is dropped when the next one is closer than a tenth. The first goes because the
    // second is 0.05 away, and the fourth because the last is about 0.087 away; the third stays,
    // 0.2 from its successor.
    const Vec3 pts[] = {{0, 0, 0}, {0.05f, 0, 0}, {5, 0, 0}, {5, 0, 0.2f}, {5.05f, 0.05f, 0.25f}};
    TArray<Vec3> out;
    TerrainAppendPolyline(pts, 2, &out);
    EXPECT_EQ(2u, out.Count());  // two points go in as they are
    out.Clear();
    TerrainAppendPolyline(pts, 5, &out);
    ASSERT_EQ(3u, out.Count());
    EXPECT_EQ(0.05f, out[0].x);
    EXPECT_EQ(0.0f, out[1].z);  // (5, 0, 0.2) is within a tenth of the last
    EXPECT_EQ(5.05f, out[2].x);  // the last always
}

}  // namespace terrain_query_test
