// The visibility grid over height fields of its own: random hills against a
// brute-force line-of-sight reference, the bit pyramid, what makes an update
// recast, and the water bits.
#include "engine/map/mapvisint.h"
#include "vxtest.h"

#include <float.h>
#include <math.h>

#include <random>
#include <vector>

namespace mapvis_test {

// A map of chunksX x chunksY terrain chunks with the rectangle
// (0, 0) - (chunksX * 3072, chunksY * 3072); samples row-major from the top.
struct Field {
    uint32_t           cols, rows;  // samples per side (chunks * 32 + 1)
    std::vector<float> z;
    MapRect            rect;

    // Neighbouring chunks share their edge samples, hence the single extra one per side: 27 chunks
    // give 27 * 32 + 1 = 865 samples, 3072 / 32 = 96 units apart.
    Field(uint32_t chunksX, uint32_t chunksY, float ground) {
        cols = chunksX * 32 + 1;
        rows = chunksY * 32 + 1;
        z.assign((size_t)cols * rows, ground);
        rect = {0, 0, chunksX * 3072.0f, chunksY * 3072.0f};
    }
    // Unchecked: callers must keep x below cols and y below rows.
    float At(uint32_t x, uint32_t y) const { return z[(size_t)y * cols + x]; }
    // Read callback: param is the Field passed by Source, and x0, y0 are sample indices, not chunk
    // numbers. A full 33 x 33 block must fit in the field from there, so x0 can be at most cols -
    // 33.
    static void Read(void* param, uint32_t x0, uint32_t y0, float out[33 * 33]) {
        const Field* f = (const Field*)param;
        for (uint32_t y = 0; y < 33; ++y)
            for (uint32_t x = 0; x < 33; ++x)
                out[y * 33 + x] = f->At(x0 + x, y0 + y);
    }
    // The result points at this Field and at the pyramid without owning either, so both must
    // outlive each update that uses it. A null pyramid leaves the view out of the update.
    MapVisSource Source(const GrViewPyramid* pyramid = nullptr) {
        return {rect, Read, this, nullptr, pyramid};
    }
};

bool Bit(const uint32_t* level, uint32_t levelIndex, uint32_t x, uint32_t y) {
    // Rows are padded to whole words: 400 cells take 13 words (416 bits) at level 0, and 25 cells
    // take one word at level 4. Cell x = 37 is bit 5 of word 1 in its row.
    const uint32_t words = ((400u >> levelIndex) + 31) / 32;
    return (level[y * words + (x >> 5)] >> (x & 31)) & 1;
}

GrVec3 Add(GrVec3 a, GrVec3 b, float k = 1) { return {a.x + k * b.x, a.y + k * b.y, a.z + k * b.z}; }
float  Dot(GrVec3 a, GrVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A camera's view pyramid: eye, unit forward, right and up, the tangents of
// the half angles and the far distance.
GrViewPyramid Pyramid(GrVec3 eye, GrVec3 forward, GrVec3 right, GrVec3 up, float tx, float ty, float farDist) {
    GrViewPyramid v;
    const GrVec3 centre = Add(eye, forward, farDist);
    const GrVec3 r = {right.x * farDist * tx, right.y * farDist * tx, right.z * farDist * tx};
    const GrVec3 u = {up.x * farDist * ty, up.y * farDist * ty, up.z * farDist * ty};
    // Point 0 is the apex. The far corners follow in a ring: left-up, right-up, right-down,
    // left-down as seen along forward.
    v.points[0] = eye;
    v.points[1] = Add(Add(centre, r, -1), u);
    v.points[2] = Add(Add(centre, r), u);
    v.points[3] = Add(Add(centre, r), u, -1);
    v.points[4] = Add(Add(centre, r, -1), u, -1);
    // Each pair names two adjacent far corners, which together with the eye span one side plane:
    // left, top, right, bottom.
    const int sides[4][2] = {{4, 1}, {1, 2}, {2, 3}, {3, 4}};
    for (int i = 0; i < 4; ++i) {
        const GrVec3 p = Add(v.points[sides[i][0]], eye, -1), q = Add(v.points[sides[i][1]], eye, -1);
        GrVec3 n = {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
        // The tangents and farDist must be non-zero, otherwise two edges coincide and this length
        // is zero.
        const float l = sqrtf(Dot(n, n));
        n = {n.x / l, n.y / l, n.z / l};
        // The sign of the cross product depends on the handedness of the axes passed in. Flipping
        // against the view axis makes the normal point outwards either way, so points inside the
        // pyramid give a negative plane value.
        if (Dot(n, Add(centre, eye, -1)) > 0)
            n = {-n.x, -n.y, -n.z};
        v.planes[i] = {n.x, n.y, n.z, -Dot(n, eye)};
    }
    // The far plane faces outwards too: the eye itself evaluates to -farDist.
    v.planes[4] = {forward.x, forward.y, forward.z, -Dot(forward, centre)};
    v.farDist = farDist;
    return v;
}

struct MapVis : ::testing::Test {
    // The grid is reached through free functions without a handle, so its state would otherwise
    // carry over from one test to the next.
    void SetUp() override { MapVisReset(); }
};

// Smooth hills (z grows downwards: a hill has negative z) on ground at 0.
void AddHills(Field* f, uint32_t seed, uint32_t count) {
    // A fixed seed makes the hills repeat from run to run. The distributions are
    // implementation-defined, though, so another standard library may place them differently.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> px(0, (float)f->cols), py(0, (float)f->rows);
    std::uniform_real_distribution<float> height(300, 2500), radius(12, 40);
    for (uint32_t i = 0; i < count; ++i) {
        const float cx = px(rng), cy = py(rng), h = height(rng), r = radius(rng);
        // Past 4 radii a hill adds less than a unit.
        const uint32_t x0 = (uint32_t)fmaxf(cx - 4 * r, 0), x1 = (uint32_t)fminf(cx + 4 * r, (float)f->cols);
        const uint32_t y0 = (uint32_t)fmaxf(cy - 4 * r, 0), y1 = (uint32_t)fminf(cy + 4 * r, (float)f->rows);
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = x0; x < x1; ++x) {
                const float d2 = ((float)x - cx) * ((float)x - cx) + ((float)y - cy) * ((float)y - cy);
                // Subtracting lets overlapping hills pile up, so a summit can rise above the 2500
                // units of a single hill.
                f->z[(size_t)y * f->cols + x] -= h * expf(-d2 / (r * r));
            }
        }
    }
}

// The sight line from the eye (the camera cell's centre at the cast height)
// to a cell's centre at its top: how far the line stays above the lowest
// point of every cell it crosses on the way (negative: the ground rises
// above it somewhere).  Ranges are computed from the samples afresh.
struct Reference {
    // Held by reference, so the Field must outlive this. The origin is the sample at the window's
    // cell (0, 0), and a cell spans two sample steps, or 192 units.
    const Field& f;
    int32_t      originColumn, originRow;
    float        offset;
    // Returns the cell's highest point (smallest z) raised by offset, and its lowest point through
    // maxOut. Samples from -500 to -300 give -500 - offset and -300. The 3 x 3 samples include the
    // edges shared with neighbouring cells, and all of them must lie in the field.
    float Min(int32_t gx, int32_t gy, float* maxOut) const {
        float lo = INFINITY, hi = -INFINITY;
        for (int32_t sy = 0; sy <= 2; ++sy) {
            for (int32_t sx = 0; sx <= 2; ++sx) {
                const int32_t x = originColumn + 2 * gx + sx, y = originRow + 2 * gy + sy;
                float h = f.At((uint32_t)x, (uint32_t)y);
                // Ground below z = 0 counts as lying at 0.
                h = h > 0 ? 0 : h;
                lo = fminf(lo, h);
                hi = fmaxf(hi, h);
            }
        }
        *maxOut = hi;
        return lo - offset;
    }
    // ex, ey and the target are in cell units, while eyeZ is a world height.
    float Clearance(float ex, float ey, float eyeZ, int32_t tx, int32_t ty) const {
        float unused;
        const float targetZ = Min(tx, ty, &unused);
        const float dx = (float)tx + 0.5f - ex, dy = (float)ty + 0.5f - ey;
        // About eight steps per cell of distance: a target 10 cells away gets 81. The extra one
        // keeps the divisor above zero when the target is the eye's own cell.
        const uint32_t steps = (uint32_t)(sqrtf(dx * dx + dy * dy) * 8) + 1;
        float clearance = INFINITY;
        for (uint32_t i = 1; i < steps; ++i) {
            const float t = (float)i / (float)steps;
            const int32_t cx = (int32_t)floorf(ex + t * dx), cy = (int32_t)floorf(ey + t * dy);
            // The end cells are left out, since the target's own ground would otherwise count as
            // an obstacle to seeing it.
            if ((cx == tx && cy == ty) || (cx == (int32_t)ex && cy == (int32_t)ey))
                continue;
            float bottom;
            Min(cx, cy, &bottom);
            // With z growing downwards, bottom minus line height is positive while the line is
            // above: ground at -200 under a line at -900 leaves 700.
            clearance = fminf(clearance, bottom - (eyeZ + t * (targetZ - eyeZ)));
        }
        // Stays INFINITY when nothing lies between the two cells, which the caller counts as seen.
        return clearance;
    }
};

TEST_F(MapVis, RandomHillsAgreeWithBruteForceLineOfSight) {
    for (uint32_t seed = 1; seed <= 2; ++seed) {
        // The window is 400 cells of two samples, or 25 chunks, wide. A map of 27 chunks with the
        // eye in the middle one therefore has room around it.
        Field f(27, 27, 0.0f);
        AddHills(&f, seed, 60);
        // SetUp runs once per test, not per seed, so the grid cast over the previous Field has to
        // be dropped here.
        MapVisReset();
        const float eyeX = 13.5f * 3072.0f + 700.0f * (float)seed, eyeY = 13.5f * 3072.0f - 500.0f;
        // Rows count from the top edge while y grows upwards, hence the subtraction from y1.
        const uint32_t col = (uint32_t)(eyeX / 96), row = (uint32_t)((f.rect.y1 - eyeY) / 96);
        const float eyeZ = f.At(col, row) - 400.0f;
        MapVisSource source = f.Source();
        uint32_t changed = 0, water = 0;
        // A water plane at 1.0e6 lies far below all ground, so the water result is expected to
        // stay 0.
        IMapVisUpdate(source, eyeX, eyeY, eyeZ, 1.0e6f, &changed, &water);
        EXPECT_EQ(1u, changed);
        EXPECT_EQ(0u, water);

        int32_t originColumn, originRow;
        IMapVisGetOrigin(&originColumn, &originRow);
        uint32_t bx, by;
        MapVisGetCameraBlock(&bx, &by);
        const Reference ref{f, originColumn, originRow, MAP_VIS_DEFAULT_TOP_OFFSET};
        const uint32_t* direct = MapVisGetLevel(MAP_VIS_DIRECT, 0, nullptr);
        // Cells whose clearance is within 150 units of zero are not judged, because there a small
        // difference in stepping can tip the answer.
        const float margin = 150.0f;
        uint32_t seen = 0, hidden = 0, wrong = 0;
        // Cells of the map only: the window's outer ring ends the lines.
        for (uint32_t y = 8; y < 392; y += 5) {
            for (uint32_t x = 8; x < 392; x += 5) {
                // Keeps the reference's sample reads inside the field. The map is convex, so a
                // line between two cells inside it stays inside as well.
                if (originColumn + 2 * (int32_t)x + 2 >= (int32_t)f.cols - 1 ||
                    originRow + 2 * (int32_t)y + 2 >= (int32_t)f.rows - 1 || originColumn + 2 * (int32_t)x < 0 ||
                    originRow + 2 * (int32_t)y < 0)
                    continue;
                // The cast starts 50 units above the camera, which is a smaller z.
                const float c = ref.Clearance((float)bx + 0.5f, (float)by + 0.5f, eyeZ - 50.0f, (int32_t)x,
                                              (int32_t)y);
                const bool bit = Bit(direct, 0, x, y);
                if (c > margin) {
                    ++seen;
                    wrong += !bit;
                } else if (c < -margin) {
                    ++hidden;
                    wrong += bit;
                }
            }
        }
        // Both answers occur in numbers, and the lines, which step over
        // cells rather than follow the exact line, agree almost everywhere.
        EXPECT_GT(seen, 500u) << "seed " << seed;
        EXPECT_GT(hidden, 500u) << "seed " << seed;
        // Fewer than one judged cell in 200 may disagree: of 4000 cells, 19 wrong pass and 20
        // fail.
        EXPECT_LT(wrong * 200, seen + hidden) << "seed " << seed << ": " << wrong << " of " << seen + hidden;
    }
}

TEST_F(MapVis, LevelsAreTheOrOfTheirFourCellsAndRowsEndClear) {
    Field f(30, 30, 0.0f);
    AddHills(&f, 7, 80);
    MapVisSource source = f.Source();
    uint32_t changed, water;
    IMapVisUpdate(source, 15.2f * 3072.0f, 14.6f * 3072.0f, -1500.0f, 1.0e6f, &changed, &water);
    for (uint32_t type = 0; type < MAP_VIS_TYPES; ++type) {
        for (uint32_t level = 0; level < MAP_VIS_LEVELS; ++level) {
            const uint32_t* end;
            const uint32_t* bits = MapVisGetLevel(type, level, &end);
            const uint32_t cells = 400u >> level, words = (cells + 31) / 32;
            ASSERT_EQ((ptrdiff_t)(cells * words), end - bits);
            // Padding bits past the last cell must be clear, for example columns 400 to 415 at
            // level 0.
            for (uint32_t y = 0; y < cells; ++y)
                for (uint32_t x = cells; x < words * 32; ++x)
                    ASSERT_FALSE(Bit(bits, level, x, y)) << level << " " << x << " " << y;
            if (!level)
                continue;
            const uint32_t* finer = MapVisGetLevel(type, level - 1, nullptr);
            for (uint32_t y = 0; y < cells; ++y)
                for (uint32_t x = 0; x < cells; ++x)
                    ASSERT_EQ(Bit(finer, level - 1, 2 * x, 2 * y) || Bit(finer, level - 1, 2 * x + 1, 2 * y) ||
                                  Bit(finer, level - 1, 2 * x, 2 * y + 1) ||
                                  Bit(finer, level - 1, 2 * x + 1, 2 * y + 1),
                              Bit(bits, level, x, y))
                        << "type " << type << " level " << level << " cell " << x << ", " << y;
        }
    }
    MapVisSetAllVisible();
    const uint32_t* end;
    // Whole words are compared, so here the padding is expected to be set as well: bits 25 to 31
    // of each level 4 row.
    const uint32_t* top = MapVisGetLevel(MAP_VIS_WATER, 4, &end);
    for (const uint32_t* w = top; w < end; ++w)
        EXPECT_EQ(~0u, *w);
}

TEST_F(MapVis, OnlyANewBlockARisingEyeOrANewWaterPlaneRecasts) {
    Field f(30, 30, 0.0f);
    AddHills(&f, 3, 40);
    MapVisSource source = f.Source();
    // 15 * 3072 is a multiple of the 192-unit cell size, so the eye starts 20 units past a cell
    // boundary. Adding 30 stays in the cell, while adding 200 or 230 lands in the next one.
    const float x = 15.0f * 3072.0f + 20.0f, y = 15.0f * 3072.0f + 20.0f;
    uint32_t changed = 0, water = 0;
    IMapVisUpdate(source, x, y, -1000.0f, 500.0f, &changed, &water);
    ASSERT_EQ(1u, changed);
    // The cases run in order on the state left by the ones before, so they can't be reordered.
    // Rise is measured from the height of the last cast: -1049 is 49 above the first cast at -1000
    // and recasts nothing, although the eye sank to -900 in between.
    struct Case {
        const char* what;
        float       dx, dy, z, water;
        uint32_t    changed;
    } cases[] = {
        {"same cell, sinking", 30.0f, 40.0f, -900.0f, 500.0f, 0},
        {"rising less than the margin", 0, 0, -1049.0f, 500.0f, 0},
        {"rising past the margin", 0, 0, -1051.5f, 500.0f, 1},
        {"new water plane", 0, 0, -1051.5f, 400.0f, 1},
        {"next cell", 200.0f, 0, -1051.5f, 400.0f, 1},
        {"back in that cell, lower", 230.0f, 10.0f, -1000.0f, 400.0f, 0},
    };
    for (const Case& c : cases) {
        IMapVisUpdate(source, x + c.dx, y + c.dy, c.z, c.water, &changed, &water);
        EXPECT_EQ(c.changed, changed) << c.what;
    }

    // Turning the view changes the published bits, never the cast: a view
    // along +y (the window's top) keeps nothing behind the eye.
    const uint32_t* direct = MapVisGetLevel(MAP_VIS_DIRECT, 0, nullptr);
    uint32_t bx, by;
    MapVisGetCameraBlock(&bx, &by);
    // A copy is needed because the next update rewrites the bits that direct points at. A row is
    // 13 words.
    std::vector<uint32_t> all(direct, direct + 400 * 13);
    // Same cell, height and water plane as the last case, so only the view differs.
    const GrVec3 eye = {x + 230.0f, y + 10.0f, -1000.0f};
    const GrViewPyramid view = Pyramid(eye, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, 0.6f, 0.4f, 40000.0f);
    MapVisSource culled = f.Source(&view);
    IMapVisUpdate(culled, eye.x, eye.y, eye.z, 400.0f, &changed, &water);
    EXPECT_EQ(0u, changed);
    uint32_t kept = 0;
    for (uint32_t row = 0; row < 400; ++row) {
        for (uint32_t col = 0; col < 400; ++col) {
            // Rows grow towards smaller y, so larger rows are behind a view along +y; two rows of
            // slack cover cells near the eye. Elsewhere culling may clear a bit but never set one.
            if (row > by + 2)
                ASSERT_FALSE(Bit(direct, 0, col, row)) << "behind the eye: " << col << ", " << row;
            else
                ASSERT_LE(Bit(direct, 0, col, row), Bit(all.data(), 0, col, row));
            kept += Bit(direct, 0, col, row);
        }
    }
    // Without this, a cull that cleared everything would pass the checks above.
    EXPECT_GT(kept, 1000u);
    EXPECT_TRUE(Bit(direct, 0, bx, by - 20) == Bit(all.data(), 0, bx, by - 20));
}

TEST_F(MapVis, WaterBitsMarkLinesThatReachTheWaterOrLeaveTheMap) {
    // Flat ground in the map's top-left corner: the window reaches past the
    // map's top and left edges.
    Field f(20, 20, 0.0f);
    MapVisSource source = f.Source();
    uint32_t changed = 0, water = 0;
    IMapVisUpdate(source, 1000.0f, f.rect.y1 - 1000.0f, -800.0f, 1000.0f, &changed, &water);
    int32_t originColumn, originRow;
    IMapVisGetOrigin(&originColumn, &originRow);
    // The eye is in chunk 0 on both axes and the window starts twelve chunks before it, at 32
    // samples per chunk.
    EXPECT_EQ(-12 * 32, originColumn);
    EXPECT_EQ(-12 * 32, originRow);
    // Column -384 + 2 * 100 = -184 is off the map. Such cells hold -FLT_MAX, while the window's
    // outer ring holds -INFINITY, which is why the loops below run from 1 to 398.
    EXPECT_EQ(-FLT_MAX, IMapVisGetCell(100, 300).min);
    EXPECT_EQ(-INFINITY, IMapVisGetCell(0, 300).max);

    const uint32_t* direct = MapVisGetLevel(MAP_VIS_DIRECT, 0, nullptr);
    const uint32_t* wet = MapVisGetLevel(MAP_VIS_WATER, 0, nullptr);
    uint32_t wetCount = 0;
    for (uint32_t y = 1; y < 399; ++y) {
        for (uint32_t x = 1; x < 399; ++x) {
            const bool inside = IMapVisGetCell(x, y).max != -FLT_MAX;
            // Flat ground: every cell of the map is seen, none outside it.
            ASSERT_EQ(inside, Bit(direct, 0, x, y)) << x << ", " << y;
            if (Bit(wet, 0, x, y)) {
                ++wetCount;
                ASSERT_FALSE(inside) << "no line reaches water below the ground: " << x << ", " << y;
            }
        }
    }
    EXPECT_GT(wetCount, 0u);
    EXPECT_EQ(1u, water);

    // Water above the ground: every line is at the plane from its start.
    IMapVisUpdate(source, 1000.0f, f.rect.y1 - 1000.0f, -800.0f, -100.0f, &changed, &water);
    EXPECT_EQ(1u, changed);
    for (uint32_t y = 1; y < 399; ++y) {
        for (uint32_t x = 1; x < 399; ++x) {
            if (Bit(direct, 0, x, y)) {
                ASSERT_TRUE(Bit(wet, 0, x, y)) << x << ", " << y;
            }
        }
    }
}

}  // namespace mapvis_test
