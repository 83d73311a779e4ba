// Geosets: validation at creation, regrouping by new indices, the sweep
// queries (ray, cylinder, cone) against hand-worked cases and a brute-force
// ray reference, merged output and the device's view by id.
#include "grfixture.h"

#include "base/rtl/mem.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grtrans.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace grgeoset_test {

constexpr float NO_HIT = 1000;

class GrGeoset : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        IGrTransformReset();
    }
    void TearDown() override {
        for (HGrGeoset geoset : m_geosets)
            HandleClose(geoset);
        GrTest::TearDown();
    }
    // A position-only geoset of triangles given as corner triples.
    HGrGeoset Triangles(const std::vector<GrVec3>& corners) {
        std::vector<uint16_t> indices(corners.size());
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = (uint16_t)i;
        return Keep(GrGeosetCreate((uint32_t)corners.size(), GR_FVF_POSITION, corners.data(),
                                   (uint32_t)indices.size(), indices.data(), 0));
    }
    HGrGeoset Keep(HGrGeoset geoset) {
        if (geoset)
            m_geosets.push_back(geoset);
        return geoset;
    }

private:
    std::vector<HGrGeoset> m_geosets;
};

// Clockwise as seen from a start below it on the z axis, in the plane z = 0.
const std::vector<GrVec3> FACING = {{-1, -1, 0}, {0, 1, 0}, {1, -1, 0}};
const std::vector<GrVec3> AWAY = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};

TEST_F(GrGeoset, RaysHitFacingTrianglesWithinTheLimit) {
    HGrGeoset facing = Triangles(FACING), away = Triangles(AWAY);
    // Edge-on to the ray: its projection is a line through the start.
    HGrGeoset edgeOn = Triangles({{-1, -1, 2}, {1, 1, 3}, {2, 2, 7}});
    ASSERT_TRUE(facing && away && edgeOn);
    const GrVec3 start = {0, 0, -5}, up = {0, 0, 1};
    const struct {
        HGrGeoset geoset;
        float limit;
        float expected;  // NO_HIT: the limit stays
    } cases[] = {
        {facing, NO_HIT, 5}, {away, NO_HIT, NO_HIT}, {facing, 3, NO_HIT}, {facing, 5, NO_HIT},
        {edgeOn, NO_HIT, 7},  // smallest vertex z 2, from 5 below
    };
    for (const auto& c : cases) {
        float dist = c.limit;
        bool hit = GrGeosetIntersectCone(c.geoset, start, up, 0, &dist);
        EXPECT_EQ(hit, c.expected != NO_HIT) << c.limit;
        EXPECT_FLOAT_EQ(dist, c.expected == NO_HIT ? c.limit : c.expected);
        float again = c.limit;
        EXPECT_EQ(GrGeosetIntersectCylinder(c.geoset, start, up, 0, &again), hit);
        EXPECT_FLOAT_EQ(again, dist);
    }

    // The world matrix moves the geometry; per-group matrices replace it.
    GrTransformTranslate(GR_TRANSFORM_WORLD, 0, 0, 2);
    float dist = NO_HIT;
    EXPECT_TRUE(GrGeosetIntersectCone(facing, start, up, 0, &dist));
    EXPECT_FLOAT_EQ(dist, 7);
    GrMatrix lifted;
    GrMatrixIdentity(&lifted);
    lifted.m[2][3] = 10;
    dist = NO_HIT;
    EXPECT_TRUE(IGrGeosetIntersect(IGrGeosetFromHandle(facing), &lifted, start, up, 0, &dist));
    EXPECT_FLOAT_EQ(dist, 15);
    // Along another axis: the same triangle seen from +x.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    HGrGeoset side = Triangles({{0, -1, -1}, {0, -1, 1}, {0, 1, 0}});
    dist = NO_HIT;
    EXPECT_TRUE(GrGeosetIntersectCone(side, {-4, 0, 0}, {1, 0, 0}, 0, &dist));
    EXPECT_FLOAT_EQ(dist, 4);
}

TEST_F(GrGeoset, CylinderAndConeSweeps) {
    // A big triangle facing the start in the plane z = 5 + x (tilted), or z = k.
    auto tilted = [](float base) {
        return std::vector<GrVec3>{{-10, -10, base - 10}, {0, 10, base}, {10, -10, base + 10}};
    };
    auto flat = [](float z) { return std::vector<GrVec3>{{-10, -10, z}, {0, 10, z}, {10, -10, z}}; };
    // To the side of the axis: its nearest edge is the line x = 1.5 (or 3).
    auto aside = [](float x, float z) { return std::vector<GrVec3>{{x, -20, z}, {x, 20, z}, {x + 9, 0, z}}; };
    const struct {
        const char* name;
        bool cone;
        float size;  // radius or slope
        std::vector<GrVec3> triangle;
        float expected;
    } cases[] = {
        {"cylinder around the whole triangle", false, 10, {{-1, -1, 3}, {0, 1, 2}, {1, -1, -2}}, -2},
        {"cylinder face on", false, 0.5f, flat(5), 5},
        {"cylinder onto a slope", false, 1, tilted(5), 4},  // the circle's lowest point, x = -1
        {"cylinder grazing an edge", false, 2, aside(1.5f, 5), 5},
        {"cylinder passing an edge", false, 1, aside(1.5f, 5), NO_HIT},
        {"cone face on", true, 0.5f, flat(10), 10},
        {"cone onto a slope", true, 0.5f, tilted(10), 10 / 1.5f},  // z = 10 + x, x >= -z / 2
        {"cone reaching an edge", true, 0.5f, aside(3, 10), 10},
        {"cone passing an edge", true, 0.25f, aside(3, 10), NO_HIT},
    };
    for (const auto& c : cases) {
        HGrGeoset geoset = Triangles(c.triangle);
        float dist = NO_HIT;
        bool hit = c.cone ? GrGeosetIntersectCone(geoset, {0, 0, 0}, {0, 0, 1}, c.size, &dist)
                          : GrGeosetIntersectCylinder(geoset, {0, 0, 0}, {0, 0, 1}, c.size, &dist);
        EXPECT_EQ(hit, c.expected != NO_HIT) << c.name;
        EXPECT_NEAR(dist, c.expected, 1e-4) << c.name;
        // A limit before the contact leaves the query without a hit.
        if (c.expected != NO_HIT && c.expected > 0) {
            float limit = c.expected - 0.5f;
            EXPECT_FALSE(c.cone ? GrGeosetIntersectCone(geoset, {0, 0, 0}, {0, 0, 1}, c.size, &limit)
                                : GrGeosetIntersectCylinder(geoset, {0, 0, 0}, {0, 0, 1}, c.size, &limit))
                << c.name;
        }
    }
}

// The Moller-Trumbore test in double precision, with how clear the answer
// is: the smallest barycentric weight and the facing (cosine to the ray).
struct Reference {
    double t, margin, facing;
    bool valid;
};

Reference MollerTrumbore(const GrVec3& o, const GrVec3& d, const GrVec3& a, const GrVec3& b, const GrVec3& c) {
    auto sub = [](const GrVec3& p, const GrVec3& q) { return std::array<double, 3>{(double)p.x - q.x, (double)p.y - q.y, (double)p.z - q.z}; };
    auto cross = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
        return std::array<double, 3>{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
    };
    auto dot = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
        return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    };
    std::array<double, 3> dir = {d.x, d.y, d.z};
    std::array<double, 3> e1 = sub(b, a), e2 = sub(c, a);
    // The core's facing: (c - b) x (a - b) points away from a start that sees it.
    std::array<double, 3> n = cross(sub(c, b), sub(a, b));
    double len = sqrt(dot(n, n));
    Reference r = {0, -1, len > 0 ? dot(n, dir) / len : 0, false};
    std::array<double, 3> p = cross(dir, e2);
    double det = dot(e1, p);
    if (fabs(det) < 1e-12)
        return r;
    std::array<double, 3> s = sub(o, a), q = cross(s, e1);
    double u = dot(s, p) / det, v = dot(dir, q) / det;
    r.t = dot(e2, q) / det;
    r.margin = std::min(u, std::min(v, 1 - u - v));
    r.valid = r.t >= 0;
    return r;
}

TEST_F(GrGeoset, RandomRaysAgreeWithABruteForceReference) {
    std::mt19937 random(47);
    std::uniform_real_distribution<float> place(-50, 50), corner(-6, 6), unit(-1, 1), aim(-90, 90);
    constexpr uint32_t TRIANGLES = 5000, RAYS = 10000;
    std::vector<GrVec3> corners;
    for (uint32_t t = 0; t < TRIANGLES; ++t) {
        GrVec3 centre = {place(random), place(random), place(random)};
        for (int k = 0; k < 3; ++k)
            corners.push_back({centre.x + corner(random), centre.y + corner(random), centre.z + corner(random)});
    }
    HGrGeoset mesh = Triangles(corners);
    ASSERT_TRUE(mesh);
    // Each triangle's bounding sphere about its centroid.  A point of its
    // plane within the margin below lies within 1.001 radii of the centroid,
    // so a ray whose line passes farther off cannot count for the triangle
    // and the reference skips it unasked.
    struct Sphere {
        double x, y, z, reach2;
    };
    std::vector<Sphere> spheres(TRIANGLES);
    for (uint32_t t = 0; t < TRIANGLES; ++t) {
        const GrVec3* v = &corners[3 * t];
        Sphere& b = spheres[t];
        b.x = ((double)v[0].x + v[1].x + v[2].x) / 3;
        b.y = ((double)v[0].y + v[1].y + v[2].y) / 3;
        b.z = ((double)v[0].z + v[1].z + v[2].z) / 3;
        double r2 = 0;
        for (int k = 0; k < 3; ++k)
            r2 = std::max(r2, (v[k].x - b.x) * (v[k].x - b.x) + (v[k].y - b.y) * (v[k].y - b.y) +
                                  (v[k].z - b.z) * (v[k].z - b.z));
        const double reach = 1.001 * sqrt(r2) + 0.01;
        b.reach2 = reach * reach;
    }

    // Within these margins float and double may disagree on an edge or on
    // the facing; such rays are counted, not judged.
    constexpr double EDGE = 1e-4, FACE = 1e-4;
    unsigned hits = 0, unclear = 0;
    for (uint32_t ray = 0; ray < RAYS; ++ray) {
        GrVec3 start = GrVecNormalise({unit(random), unit(random), unit(random)});
        start = {start.x * 200, start.y * 200, start.z * 200};
        GrVec3 direction = GrVecNormalise(GrVecSub({aim(random), aim(random), aim(random)}, start));
        double sure = INFINITY, possible = INFINITY;
        const double dd = (double)direction.x * direction.x + (double)direction.y * direction.y +
                          (double)direction.z * direction.z;
        for (uint32_t t = 0; t < TRIANGLES; ++t) {
            const Sphere& b = spheres[t];
            const double vx = b.x - start.x, vy = b.y - start.y, vz = b.z - start.z;
            const double along = vx * direction.x + vy * direction.y + vz * direction.z;
            if (vx * vx + vy * vy + vz * vz - along * along / dd > b.reach2)
                continue;
            Reference r = MollerTrumbore(start, direction, corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]);
            if (!r.valid || r.margin < -EDGE || r.facing > FACE)
                continue;
            possible = std::min(possible, r.t);
            if (r.margin > EDGE && r.facing < -FACE)
                sure = std::min(sure, r.t);
        }
        if (sure != possible) {
            ++unclear;
            continue;
        }
        float dist = NO_HIT;
        bool hit = GrGeosetIntersectCone(mesh, start, direction, 0, &dist);
        ASSERT_EQ(hit, sure != INFINITY) << "ray " << ray;
        if (hit) {
            ++hits;
            ASSERT_NEAR(dist, sure, 0.01 + 1e-4 * sure) << "ray " << ray;
        }
    }
    EXPECT_LT(unclear, RAYS / 50);
    EXPECT_GT(hits, RAYS / 4);  // enough hits and misses to mean something
    EXPECT_LT(hits, RAYS - RAYS / 10);
}

TEST_F(GrGeoset, CollectionKeepsTheStoredPositionsOfHitTriangles) {
    std::vector<GrVec3> corners = FACING;
    corners.insert(corners.end(), AWAY.begin(), AWAY.end());
    corners.insert(corners.end(), {{5, 5, 1}, {6, 7, 1}, {7, 5, 1}});  // facing, beside the ray
    HGrGeoset geoset = Triangles(corners);
    GrTransformTranslate(GR_TRANSFORM_WORLD, 0, 0, 100);
    TArray<GrVec3> points;
    GrGeosetCollectTriangles(geoset, {0, 0, -5}, {0, 0, 1}, 0, &points);
    ASSERT_EQ(points.Count(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(memcmp(&points[i], &FACING[i], sizeof(GrVec3)), 0) << i;
    // A cylinder wide enough reaches the third triangle too.
    GrGeosetCollectTriangles(geoset, {0, 0, -5}, {0, 0, 1}, 8, &points);
    EXPECT_EQ(points.Count(), 9u);
}

// Vertices of position and group: `groups[i]` is vertex i's group.
std::vector<uint8_t> GroupedVertices(const std::vector<uint32_t>& groups) {
    std::vector<uint8_t> bytes(groups.size() * 16);
    for (size_t i = 0; i < groups.size(); ++i) {
        float p[3] = {(float)i, 0, 1};
        memcpy(&bytes[i * 16], p, 12);
        memcpy(&bytes[i * 16 + 12], &groups[i], 4);
    }
    return bytes;
}

TEST_F(GrGeoset, MalformedGeometryIsRefused) {
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_GROUP;
    std::vector<uint8_t> vertices = GroupedVertices({0, 1, 1, 2});
    const uint16_t good[] = {0, 1, 2, 1, 3, 2}, beyond[] = {0, 1, 4};
    const uint32_t counts[] = {1, 2, 1}, zeroCount[] = {1, 0, 1};
    const uint32_t transforms[] = {0, 3, 255, 7}, tooFar[] = {0, 256, 1, 2};
    std::vector<uint8_t> badGroup = GroupedVertices({0, 1, 3, 2});
    std::vector<uint8_t> notANumber = vertices;
    const float nan = NAN;
    memcpy(&notANumber[2 * 16 + 4], &nan, 4);
    const struct {
        const char* name;
        const void* vertices;
        const uint16_t* indices;
        uint32_t indexCount;
        const uint32_t* groupTransformCounts;
        const uint32_t* transformIndices;
        bool accepted;
    } cases[] = {
        {"well formed", vertices.data(), good, 6, counts, transforms, true},
        {"a group at the group count", badGroup.data(), good, 6, counts, transforms, false},
        {"a position that is not a number", notANumber.data(), good, 6, counts, transforms, false},
        {"an index at the vertex count", vertices.data(), beyond, 3, counts, transforms, false},
        {"a transform index of 256", vertices.data(), good, 6, counts, tooFar, false},
        {"a group of no transform", vertices.data(), good, 6, zeroCount, transforms, false},
        {"indices missing", vertices.data(), nullptr, 6, counts, transforms, false},
        {"vertices missing", nullptr, good, 6, counts, transforms, false},
    };
    for (const auto& c : cases) {
        HGrGeoset geoset = Keep(
            GrGeosetCreateEx(4, fvf, c.vertices, c.indexCount, c.indices, 3, c.groupTransformCounts, 4,
                             c.transformIndices, 0));
        EXPECT_EQ(geoset != nullptr, c.accepted) << c.name;
    }

    // What was accepted: groups counted, transform table long enough for
    // every group's transforms (4 given, 1 + 2 + 1 needed), count from the
    // largest index.
    CIGrGeoset* object =
        IGrGeosetFromHandle(Keep(GrGeosetCreateEx(4, fvf, vertices.data(), 6, good, 3, counts, 2, transforms, 0)));
    ASSERT_TRUE(object);
    EXPECT_EQ(IGrGeosetGetGroupCount(object), 3u);
    EXPECT_EQ(IGrGeosetGetTransformCount(object), 4u);  // 1 + index 3 among the two given
    const uint32_t *groupCounts, *indices;
    IGrGeosetGetGroupTransforms(object, &groupCounts, &indices);
    EXPECT_EQ(std::vector<uint32_t>(indices, indices + 4), (std::vector<uint32_t>{0, 3, 0, 0}));
    GrBound bounds[3];
    IGrGeosetGetGroupBounds(object, bounds);
    EXPECT_FLOAT_EQ(bounds[1].centre.x, 1.5f);  // vertices 1 and 2

    // A block handed over that is refused is freed, not leaked or kept.
    auto* taken = (uint16_t*)MEM_ALLOC_COPY(beyond, sizeof(beyond), 0);
    EXPECT_FALSE(GrGeosetCreate(4, fvf, vertices.data(), 3, taken, GR_GEOSET_TAKE_INDICES));

    EXPECT_ASSERTION(GrGeosetCreateEx(4, GR_FVF_POSITION, vertices.data(), 0, nullptr, 3, nullptr, 0, nullptr, 0),
                     "(groupCount <= 1) || (vertexFvf & GR_FVF_GROUP)");
}

TEST_F(GrGeoset, NewIndicesRegroupAndDropDeviceCopies) {
    std::vector<uint32_t> groupOf(30);
    for (uint32_t i = 0; i < 30; ++i)
        groupOf[i] = i / 10;
    std::vector<uint8_t> vertices = GroupedVertices(groupOf);
    const uint16_t all[] = {0, 10, 29};
    HGrGeoset geoset = Keep(GrGeosetCreateEx(30, GR_FVF_POSITION | GR_FVF_GROUP, vertices.data(), 3, all, 3,
                                             nullptr, 0, nullptr, 0));
    ASSERT_TRUE(geoset);
    CIGrGeoset* object = IGrGeosetFromHandle(geoset);
    const uint16_t few[] = {0, 1, 2};
    const uint32_t cases[][2] = {{15, 2}, {20, 3}, {0, 1}, {30, 3}, {9, 1}, {10, 2}};
    for (const auto& c : cases) {
        ASSERT_TRUE(GrGeosetSetIndices(geoset, c[0] >= 3 ? 3 : 0, few, c[0], 0)) << c[0];
        EXPECT_EQ(IGrGeosetGetGroupCount(object), c[1]) << c[0];
        EXPECT_EQ(IGrGeosetGetVertexCount(object), c[0]);
    }
    // Indices must lie below the active vertices, which lie within the vertices.
    const uint16_t past[] = {0, 1, 12};
    EXPECT_FALSE(GrGeosetSetIndices(geoset, 3, past, 12, 0));
    EXPECT_FALSE(GrGeosetSetIndices(geoset, 3, few, 31, 0));
    EXPECT_EQ(IGrGeosetGetVertexCount(object), 10u);  // the last that was accepted

    // Without active vertices nothing is hit.
    HGrGeoset facing = Triangles(FACING);
    ASSERT_TRUE(GrGeosetSetIndices(facing, 0, nullptr, 0, 0));
    float dist = NO_HIT;
    EXPECT_FALSE(GrGeosetIntersectCone(facing, {0, 0, -5}, {0, 0, 1}, 0, &dist));

    // A device that drew the geoset drops its copy when the indices change,
    // under the same id, and reads the new ones.
    HGrDevice device = Create();
    DdiId id = IGrGeosetGetId(object);
    auto draw = [&] {
        TestQueueDraw(IdOf(device), DDI_CMD_BATCH_DRAW_STATIC, id, DDI_INVALID_ID);
        GrDeviceFlush(device);
    };
    draw();
    ASSERT_EQ(recorder->drawn.size(), 1u);
    EXPECT_EQ(recorder->drawn[0].vertexCount, 10u);
    recorder->TakeDump();
    ASSERT_TRUE(GrGeosetSetIndices(geoset, 3, all, 30, 0));
    EXPECT_EQ(IGrGeosetGetId(object), id);
    draw();
    EXPECT_NE(recorder->TakeDump().find("q0 RELEASE type=4 id=geo1"), std::string::npos);
    ASSERT_EQ(recorder->drawn.size(), 2u);
    EXPECT_EQ(recorder->drawn[1].indices, (std::vector<uint16_t>{0, 10, 29}));
    EXPECT_EQ(recorder->drawn[1].vertices, vertices);
    // A copy starts with every vertex and group active again.
    HGrGeoset copy = Keep(GrGeosetCopy(facing, 3, few, 0));
    ASSERT_TRUE(copy);
    EXPECT_EQ(IGrGeosetGetVertexCount(IGrGeosetFromHandle(copy)), 3u);
    dist = NO_HIT;
    EXPECT_TRUE(GrGeosetIntersectCone(copy, {0, 0, -5}, {0, 0, 1}, 0, &dist));
}

TEST_F(GrGeoset, MergedOutputStaysWithinItsBufferAndSixteenBits) {
    // Position, normal and one texture set.
    struct Vertex {
        float p[3], n[3], uv[2];
    };
    const Vertex source[] = {{{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 0, 1}, {1, 0}},
                             {{0, 1, 0}, {0, 0, 1}, {0, 1}}};
    const uint16_t tri[] = {0, 1, 2};
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;
    CIGrGeoset* geoset = IGrGeosetCreate(3, fvf, source, 3, tri, 0);
    ASSERT_TRUE(geoset);

    GrMatrix move, texture;
    GrMatrixIdentity(&move);
    move.m[0][3] = 10;
    move.flags = 0;
    GrMatrixIdentity(&texture);
    texture.flags = 0;
    texture.m[0][3] = 0.5f;  // u shifted
    std::vector<Vertex> dest(6 + 1);
    std::vector<uint16_t> indices(6 + 1, 0xEEEE);
    memset(dest.data(), 0xEE, dest.size() * sizeof(Vertex));
    uint32_t base = 0, at = 0;
    ASSERT_TRUE(IGrGeosetOutput(geoset, dest.data(), 6, fvf, indices.data(), 6, &base, &at, nullptr, texture));
    ASSERT_TRUE(IGrGeosetOutput(geoset, dest.data(), 6, fvf, indices.data(), 6, &base, &at, &move, texture));
    EXPECT_EQ(base, 6u);
    EXPECT_EQ(at, 6u);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_FLOAT_EQ(dest[4].p[0], 11);
    EXPECT_FLOAT_EQ(dest[4].uv[0], 1.5f);
    EXPECT_FLOAT_EQ(dest[1].p[0], 1);
    // Full: nothing more is written.
    EXPECT_FALSE(IGrGeosetOutput(geoset, dest.data(), 6, fvf, indices.data(), 6, &base, &at, nullptr, texture));
    EXPECT_EQ(indices[6], 0xEEEE);
    EXPECT_EQ(base, 6u);
    // Past 65,536 merged vertices the indices would wrap: refused.
    base = 65534;
    at = 0;
    EXPECT_FALSE(
        IGrGeosetOutput(geoset, dest.data(), 70000, fvf, indices.data(), 6, &base, &at, nullptr, texture));
    base = 65533;
    std::vector<Vertex> big(65536);
    EXPECT_TRUE(IGrGeosetOutput(geoset, big.data(), 65536, fvf, indices.data(), 6, &base, &at, nullptr, texture));
    EXPECT_EQ(indices[2], 65535);

    // Texture coordinates the geoset lacks are filled in, the ones it has kept.
    const uint32_t twoSets = fvf | 0x200;
    std::vector<uint8_t> wide(3 * GrFvfGetVertexSize(twoSets));
    const float uv[2] = {0.25f, 0.75f};
    IGrGeosetFillTexCoords(geoset, wide.data(), twoSets, GrFvfGetVertexSize(twoSets), uv, 1);
    float got[2];
    memcpy(got, &wide[2 * GrFvfGetVertexSize(twoSets) + 32], 8);
    EXPECT_EQ(got[1], 0.75f);
    IGrGeosetClearTexCoords(geoset, wide.data(), twoSets, GrFvfGetVertexSize(twoSets), 1);
    memcpy(got, &wide[2 * GrFvfGetVertexSize(twoSets) + 32], 8);
    EXPECT_EQ(got[1], 0.0f);
    memset(wide.data(), 0x11, wide.size());
    IGrGeosetFillTexCoords(geoset, wide.data(), twoSets, GrFvfGetVertexSize(twoSets), uv, 0);
    EXPECT_EQ(wide[24], 0x11);  // set 0 is the geoset's own
    IGrGeosetRelease(geoset);
}

}  // namespace grgeoset_test
