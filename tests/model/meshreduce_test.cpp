// Mesh reduction: welding, neighbours, and collapses by error and by count on
// small meshes whose right answer is known, and on random height fields with
// texture seams, where the output must stay a sound mesh.
#include "engine/gr/grfvf.h"
#include "engine/services/meshreduce/meshreduce.h"

#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <set>
#include <vector>

namespace meshreduce_test {

struct Vertex {
    float x, y, z, u, v;
};
constexpr uint32_t FVF_UV = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
constexpr uint32_t FVF_PLAIN = GR_FVF_POSITION;

struct Mesh {
    std::vector<Vertex>   vertices;
    std::vector<uint16_t> indices;
    uint32_t              fvf = FVF_UV;

    // Positions only, packed as the plain format wants.
    std::vector<float> Packed() const {
        std::vector<float> out;
        for (const Vertex& v : vertices) {
            out.insert(out.end(), {v.x, v.y, v.z});
            if (fvf == FVF_UV)
                out.insert(out.end(), {v.u, v.v});
        }
        return out;
    }
    uint32_t Stride() const { return GrFvfGetVertexSize(fvf); }
};

MeshAdjacency Adjacency(const Mesh& m, uint32_t* nonManifold = nullptr) {
    MeshAdjacency adjacency;
    std::vector<float> packed = m.Packed();
    uint32_t result = MeshReduceBuildAdjacency(m.Stride(), (uint32_t)m.vertices.size(), packed.data(),
                                               (uint32_t)m.indices.size(), m.indices.data(), 0.1f, &adjacency);
    if (nonManifold)
        *nonManifold = result;
    return adjacency;
}

std::vector<uint16_t> ByError(const Mesh& m, float maxError, const std::vector<uint16_t>& locks = {}) {
    MeshAdjacency adjacency = Adjacency(m);
    std::vector<float> packed = m.Packed();
    TArray<uint16_t> out;
    MeshReduceByError(m.fvf, (uint32_t)m.vertices.size(), packed.data(), (uint32_t)m.indices.size(),
                      m.indices.data(), (uint32_t)locks.size(), locks.data(), &adjacency, maxError, 100, 100, &out);
    return std::vector<uint16_t>(out.begin(), out.end());
}

std::vector<uint16_t> ByCount(const Mesh& m, uint32_t target) {
    MeshAdjacency adjacency = Adjacency(m);
    std::vector<float> packed = m.Packed();
    TArray<uint16_t> out;
    MeshReduceByCount(m.fvf, (uint32_t)m.vertices.size(), packed.data(), (uint32_t)m.indices.size(),
                      m.indices.data(), 0, nullptr, &adjacency, target, 100, 100, &out);
    return std::vector<uint16_t>(out.begin(), out.end());
}

// A height field of (cells + 1)^2 vertices over a square of the given size;
// with `seamColumn` the vertices of that column are doubled, the second copy
// with its u shifted by one (a texture seam the welding joins again).
Mesh Grid(unsigned cells, float size, const std::vector<float>& heights = {}, int seamColumn = -1) {
    Mesh m;
    unsigned side = cells + 1;
    auto at = [&](unsigned x, unsigned y) { return (uint16_t)(y * side + x); };
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x) {
            float h = heights.empty() ? 0 : heights[y * side + x];
            m.vertices.push_back({x * size / cells, y * size / cells, h, (float)x / cells, (float)y / cells});
        }
    std::vector<uint16_t> twin(side, 0);
    if (seamColumn >= 0)
        for (unsigned y = 0; y < side; ++y) {
            Vertex v = m.vertices[at(seamColumn, y)];
            v.u += 1;
            twin[y] = (uint16_t)m.vertices.size();
            m.vertices.push_back(v);
        }
    for (unsigned y = 0; y < cells; ++y)
        for (unsigned x = 0; x < cells; ++x) {
            // Cells right of the seam use the twins.
            auto pick = [&](unsigned px, unsigned py) {
                return seamColumn >= 0 && (int)px == seamColumn && (int)x >= seamColumn ? twin[py] : at(px, py);
            };
            uint16_t a = pick(x, y), b = pick(x + 1, y), c = pick(x + 1, y + 1), d = pick(x, y + 1);
            m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
        }
    return m;
}

float Cross(const Mesh& m, const uint16_t* t, float* nz = nullptr) {
    const Vertex &a = m.vertices[t[0]], &b = m.vertices[t[1]], &c = m.vertices[t[2]];
    float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    float x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
    if (nz)
        *nz = z;
    return sqrtf(x * x + y * y + z * z);
}

TEST(MeshReduce, ASingleTriangleAtErrorZeroAndByCountAtItsCountIsUnchanged) {
    Mesh triangle;
    triangle.vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};
    triangle.indices = {0, 1, 2};
    EXPECT_EQ(ByError(triangle, 0), triangle.indices);

    Mesh grid = Grid(4, 4);
    EXPECT_EQ(ByCount(grid, 32), grid.indices);
    EXPECT_EQ(ByCount(grid, 40), grid.indices);
    // Four collapses of one or two triangles each.
    size_t reduced = ByCount(grid, 24).size();
    EXPECT_GE(reduced, 3u * 24);
    EXPECT_LE(reduced, 3u * 28);
}

TEST(MeshReduce, AFlatGridLosesItsInteriorAndKeepsItsOutline) {
    Mesh grid = Grid(4, 4);
    grid.fvf = FVF_PLAIN;
    std::vector<uint16_t> out = ByError(grid, 0.5f);
    ASSERT_LT(out.size(), grid.indices.size());
    std::set<uint16_t> used(out.begin(), out.end());
    float area = 0;
    for (size_t t = 0; t < out.size(); t += 3) {
        float nz;
        area += Cross(grid, &out[t], &nz) / 2;
        EXPECT_GT(nz, 0) << "triangle " << t / 3 << " turned over";
    }
    // The square is still covered once, corners and all.
    EXPECT_NEAR(area, 16.0f, 1e-3f);
    for (uint16_t corner : {0, 4, 20, 24})
        EXPECT_TRUE(used.count(corner)) << corner;
    for (uint16_t inner : {6, 7, 8, 11, 12, 13, 16, 17, 18})
        EXPECT_FALSE(used.count(inner)) << inner;
}

TEST(MeshReduce, WeldGroupsAndNeighbours) {
    // Two vertices whose coordinate sums fall in neighbouring weld cells
    // (0.99 and 1.01 against a cell of 1.0), the lower one first: welded.
    Mesh pair;
    pair.vertices = {{0.33f, 0.33f, 0.33f, 0, 0}, {0.3367f, 0.3367f, 0.3367f, 1, 0}, {5, 0, 0, 0, 0},
                     {0, 5, 0, 0, 0}};
    pair.indices = {0, 2, 3, 1, 3, 2};
    MeshAdjacency a = Adjacency(pair);
    ASSERT_EQ(a.weldGroups.Count(), 3u);
    EXPECT_EQ(a.weldGroups[0], 2u);
    EXPECT_EQ(std::set<uint16_t>({a.weldGroups[1], a.weldGroups[2]}), std::set<uint16_t>({0, 1}));
    // The two triangles meet across the welded pair's side by welded vertex
    // only, across the side 2-3 both ways.
    EXPECT_EQ(a.welded[0], 1);
    EXPECT_EQ(a.welded[5], 0);
    EXPECT_EQ(a.exact[0], -1);
    EXPECT_EQ(a.exact[1], 1);

    // A side shared in one direction by three triangles: not a two-manifold.
    Mesh fan;
    fan.vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, -1, 0, 0, 0}, {0, 0, 1, 0, 0}};
    fan.indices = {0, 1, 2, 0, 1, 3, 1, 0, 4};
    uint32_t nonManifold = 0;
    Adjacency(fan, &nonManifold);
    EXPECT_EQ(nonManifold, 1u);
    Adjacency(Grid(2, 2), &nonManifold);
    EXPECT_EQ(nonManifold, 0u);
}

// A cube of 24 vertices, four a face, each face its own texture square: every
// corner is a weld group of three.  Reduced hard, members of a group are used
// together or not at all.
TEST(MeshReduce, ACubeWithTextureSeamsKeepsItsWeldGroupsTogether) {
    Mesh cube;
    const int faces[6][4][3] = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}},
                                {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}},
                                {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int f = 0; f < 6; ++f) {
        uint16_t base = (uint16_t)cube.vertices.size();
        for (int c = 0; c < 4; ++c)
            cube.vertices.push_back({10.0f * faces[f][c][0], 10.0f * faces[f][c][1], 10.0f * faces[f][c][2],
                                     uv[c][0] + f, uv[c][1]});
        cube.indices.insert(cube.indices.end(), {base, (uint16_t)(base + 2), (uint16_t)(base + 1), base,
                                                 (uint16_t)(base + 3), (uint16_t)(base + 2)});
    }
    MeshAdjacency a = Adjacency(cube);
    std::vector<std::vector<uint16_t>> groups;
    for (unsigned at = 0; at < a.weldGroups.Count(); at += a.weldGroups[at] + 1)
        groups.emplace_back(&a.weldGroups[at + 1], &a.weldGroups[at + 1] + a.weldGroups[at]);
    ASSERT_EQ(groups.size(), 8u);
    for (float error : {1.0f, 100.0f, 1e6f}) {
        std::vector<uint16_t> out = ByError(cube, error);
        std::set<uint16_t> used(out.begin(), out.end());
        for (const auto& group : groups) {
            size_t count = 0;
            for (uint16_t v : group)
                count += used.count(v);
            EXPECT_TRUE(count == 0 || count == group.size()) << "error " << error << ", group of " << group[0];
        }
    }
}

TEST(MeshReduce, LockedVerticesStayWhenEverythingElseCouldGo) {
    Mesh grid = Grid(4, 4);
    grid.fvf = FVF_PLAIN;
    std::vector<uint16_t> locks = {12, 6};  // the centre and one more inside
    std::vector<uint16_t> out = ByError(grid, 0.5f, locks);
    std::set<uint16_t> used(out.begin(), out.end());
    for (uint16_t v : locks)
        EXPECT_TRUE(used.count(v)) << v;
    // Every vertex locked: the first cheapest edge costs infinitely much.
    std::vector<uint16_t> all;
    for (uint16_t v = 0; v < 25; ++v)
        all.push_back(v);
    EXPECT_EQ(ByError(grid, 1e30f, all), grid.indices);
}

TEST(MeshReduce, RandomHeightFieldsStaySound) {
    std::mt19937 random(70);
    for (int round = 0; round < 200; ++round) {
        unsigned cells = 3 + random() % 6;
        std::vector<float> heights;
        std::uniform_real_distribution<float> bump(-0.3f, 0.3f);
        for (unsigned i = 0; i < (cells + 1) * (cells + 1); ++i)
            heights.push_back(bump(random));
        int seam = (int)(random() % (cells + 1)) - 1;
        Mesh m = Grid(cells, 10, heights, seam);
        std::vector<uint16_t> locks;
        for (uint16_t v = 0; v < m.vertices.size(); ++v)
            if (random() % 7 == 0)
                locks.push_back(v);
        std::uniform_real_distribution<float> errors(0.01f, 50.0f);
        std::vector<uint16_t> out = ByError(m, errors(random), locks);
        ASSERT_EQ(out.size() % 3, 0u);
        for (size_t t = 0; t < out.size(); t += 3) {
            const uint16_t* tri = &out[t];
            ASSERT_TRUE(tri[0] != tri[1] && tri[1] != tri[2] && tri[0] != tri[2]) << "round " << round;
            float nz;
            float length = Cross(m, tri, &nz);
            EXPECT_GE(length, 1e-3f) << "round " << round << ": degenerate";
            EXPECT_GT(nz, 0) << "round " << round << ": turned over";
        }
        std::set<uint16_t> used(out.begin(), out.end()), input(m.indices.begin(), m.indices.end());
        for (uint16_t v : locks)
            EXPECT_TRUE(used.count(v) || !input.count(v)) << "round " << round << ": locked vertex " << v << " removed";
    }
}

}  // namespace meshreduce_test
