// Chunk geometry and the level-of-detail decision: flat and sloped chunks,
// the apron's last column after an import, peaks against a brute-force
// minimum, the far-level vectors and the box decision with its queueing.
#include "../map/terrainwriter.h"
#include "engine/map/terrain/terrainint.h"
#include "vxtest.h"

#include "base/rtl/mem.h"

#include <algorithm>
#include <math.h>
#include <random>
#include <vector>

namespace terrain_lod_test {

// A created terrain of gx x gy chunks, level at -100.
Terrain* Created(uint32_t gx, uint32_t gy) {
    return TerrainCreate({0.0f, 0.0f, (float)(gx * 3072), (float)(gy * 3072)}, 0);
}
float& H(Terrain* t, uint32_t x, uint32_t y) { return TiledGridAt4(&t->mapMgr.heights, x, y); }

TEST(TerrainGeometry, FlatChunkAndTheCachedVertexGrid) {
    Terrain* t = Created(3, 2);
    const TrnTables& tab = TrnTablesGet();
    TerrainUpdateVertexGrid(t, {2, 1});
    for (uint32_t j = 0; j <= 32; ++j)
        for (uint32_t i = 0; i <= 32; ++i) {
            const TrnGridVertex& v = t->update.vertexGrid[tab.vertexAt[j][i]];
            ASSERT_EQ(v.x, 6144.0f + 96.0f * i);
            ASSERT_EQ(v.y, 6144.0f - 3072.0f - 96.0f * j);
            ASSERT_EQ(v.z, -100.0f);
            ASSERT_TRUE(v.nx == 0.0f && v.ny == 0.0f && v.nz == -2.0f) << i << "," << j;
            ASSERT_EQ(v.u, tab.texStep[i]);
            ASSERT_EQ(v.v, tab.texStep[j]);
        }
    // The same chunk again keeps the grid; another chunk rebuilds it.
    H(t, 64 + 5, 32 + 7) = 500.0f;
    TerrainUpdateVertexGrid(t, {2, 1});
    EXPECT_EQ(-100.0f, t->update.vertexGrid[tab.vertexAt[7][5]].z);
    TerrainUpdateVertexGrid(t, {0, 0});
    TerrainUpdateVertexGrid(t, {2, 1});
    EXPECT_EQ(500.0f, t->update.vertexGrid[tab.vertexAt[7][5]].z);
    const TrnGridVertex& left = t->update.vertexGrid[tab.vertexAt[7][6]];
    EXPECT_FLOAT_EQ(-600.0f / 96.0f, left.nx);  // the raised sample is its left neighbour
    TerrainDestroy(t);
}

TEST(TerrainGeometry, ImportedSlopeNormalsInsideAtTheEdgesAndOnTheApron) {
    trnw::Land land;
    land.gridX = 2;
    land.gridY = 1;
    land.height = [](uint32_t x, uint32_t y) { return (int32_t)(x * 32 + y * 16); };
    const trnw::Bytes stripped = trnw::Stripped(land);
    const mapw::Rect r = land.rect();
    const MapRect rect = {r.x0, r.y0, r.x1, r.y1};
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    TArray<uint8_t> bloated;
    ASSERT_EQ(1, TerrainBloat(rect, (uint32_t)stripped.b.size(), stripped.b.data(), &progress, &bloated));
    Terrain* t = TerrainImport(rect, 0, bloated.Count(), bloated.Ptr(), nullptr, &progress);
    ASSERT_TRUE(t);
    for (uint32_t y = 0; y <= 32; ++y) {
        const Vec3 last = TerrainSampleNormal(t, 64, y);
        EXPECT_EQ(0.0f, last.x) << y;
        EXPECT_FLOAT_EQ(64.0f / 96.0f, TerrainSampleNormal(t, 40, y).x);
    }
    // The slope is 32 a column and 16 a row.  Inside, a component is the
    // difference across two samples over 96; at the map's first row and
    // column the sample stands in for its missing neighbour, and the last
    // data row and column meet the apron's copy of themselves, so there the
    // difference spans one sample (half the slope); on the apron it is 0.
    const struct {
        uint32_t at;
        float    slope;  // in samples of difference
    } across[] = {{0, 1}, {1, 2}, {40, 2}, {62, 2}, {63, 1}, {64, 0}},
      down[] = {{0, 1}, {1, 2}, {16, 2}, {30, 2}, {31, 1}, {32, 0}};
    for (const auto& c : across)
        for (const auto& r : down) {
            const Vec3 n = TerrainSampleNormal(t, c.at, r.at);
            EXPECT_FLOAT_EQ(c.slope * 32.0f / 96.0f, n.x) << c.at << "," << r.at;
            EXPECT_FLOAT_EQ(-r.slope * 16.0f / 96.0f, n.y) << c.at << "," << r.at;
            EXPECT_EQ(-2.0f, n.z);
        }
    TerrainDestroy(t);
    MapProgressFree(&progress);
}

static uint32_t PeakOf(const TerrainChunk* c, uint32_t box) {
    return c->m_peakField[2 * box] | (uint32_t)c->m_peakField[2 * box + 1] << 8;
}

TEST(TerrainGeometry, PeaksAreEachBoxsLowestSampleFirstInRowOrder) {
    Terrain* t = Created(2, 2);
    const TrnTables& tab = TrnTablesGet();
    for (uint32_t y = 32; y <= 64; ++y)
        for (uint32_t x = 32; x <= 64; ++x)
            H(t, x, y) = (float)(((x * 37 + y * 91) % 23) * 10);
    // Box 85 (cells 0-1 of chunk (1, 1)): two equal lowest samples.
    for (uint32_t j = 0; j < 3; ++j)
        for (uint32_t i = 0; i < 3; ++i)
            H(t, 32 + i, 32 + j) = 50.0f;
    H(t, 32 + 2, 32 + 0) = -7.0f;
    H(t, 32 + 1, 32 + 2) = -7.0f;
    H(t, 40, 60) = 999.0f;
    TerrainChunk* c = ChunkGetOrCreate(&t->chunkMgr, {1, 1});
    ASSERT_EQ(c, TerrainComputePeaks(t, {1, 1}));
    EXPECT_EQ(tab.vertexAt[0][2], PeakOf(c, 85));
    EXPECT_EQ(999.0f, c->highest);
    EXPECT_EQ(-7.0f, c->lowest);
    for (uint32_t b = 0; b < BOX_SPLITTABLE_COUNT; ++b) {
        const TrnPoint o = tab.boxOrigin[b];
        const uint32_t size = tab.boxSize[b];
        float lowest = INFINITY;
        for (uint32_t j = 0; j <= size; ++j)
            for (uint32_t i = 0; i <= size; ++i)
                lowest = fminf(lowest, H(t, 32 + o.x + i, 32 + o.y + j));
        const TrnPoint p = tab.vertex[PeakOf(c, b)];
        ASSERT_TRUE(p.x >= o.x && p.x <= o.x + size && p.y >= o.y && p.y <= o.y + size) << b;
        ASSERT_EQ(lowest, H(t, 32 + p.x, 32 + p.y)) << b;
    }
    TerrainDestroy(t);
}

// ---- Far level ----
class LodTest : public ::testing::Test {
protected:
    void SetUp() override {
        TerrainSetLodFactor(nullptr, 1.0f);
        m_t = Created(4, 4);
    }
    void TearDown() override {
        TerrainDestroy(m_t);
        TerrainSetLodFactor(nullptr, 1.0f);
    }
    TerrainChunk* Chunk(uint32_t x, uint32_t y) {
        TerrainChunk* c = ChunkGetOrCreate(&m_t->chunkMgr, {x, y});
        ChunkSetPosition(c, {x, y}, m_t->mapRect);
        return c;
    }
    Terrain* m_t = nullptr;
};

TEST_F(LodTest, FarLevelVectors) {
    const uint32_t FD = CHUNK_FLAG_FULL_DETAIL, FM = CHUNK_FLAG_FULL_MESH, MD = CHUNK_FLAG_MESH_DIRTY;
    // Chunk (1, 1) covers x 3072..6144 and y 6144..9216 (rows run down in y).
    struct Case {
        uint32_t q;
        float    camX, camY;
        uint32_t flagsBefore;
        int32_t  levelBefore;
        int32_t  level;
        uint32_t flagsAfter, result;
    } cases[] = {
        {2, 4000.0f, 7000.0f, 0, -1, 0, FD | FM | MD, 1},             // inside
        {2, 3072.0f, 9216.0f, FD | FM, 0, 0, FD | FM, 0},             // on the corner, mesh already made
        {2, 4000.0f, 9216.0f + 3071.6929f, 0, -1, 0, FD | FM | MD, 1},  // exactly at the threshold
        {2, 4000.0f, 9216.0f + 3080.0f, FD | FM, 0, 1, 0, 1},          // leaves full detail
        {2, 4000.0f, 9216.0f + 3080.0f, 0, 1, 1, 0, 0},                // unchanged
        {2, 4000.0f, 9216.0f + 7000.0f, 0, 1, 2, 0, 2},
        {2, 1e9f, 1e9f, 0, 2, 3, 0, 2},
        {0, 6144.0f + 1535.6929f, 7000.0f, MD | FM, -1, 0, FD, 2},     // q below 2: never the mesh
        {0, 6144.0f + 1560.0f, 7000.0f, FD, 0, 1, 0, 2},
        {0, -1e30f, 7000.0f, 0, 3, 3, 0, 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& k = cases[i];
        TerrainChunk* c = Chunk(1, 1);
        m_t->tex.texQuality = k.q;
        c->flags = k.flagsBefore;
        c->m_farLevel = k.levelBefore;
        uint32_t result = 99;
        ChunkEvalFarLevel(c, m_t, k.camX, k.camY, &result);
        EXPECT_EQ(k.level, c->m_farLevel) << "case " << i;
        EXPECT_EQ(k.flagsAfter, c->flags & (FD | FM | MD)) << "case " << i;
        EXPECT_EQ(k.result, result) << "case " << i;
    }
}

TEST_F(LodTest, LodFactorScalesTheDistance) {
    TerrainChunk* c = Chunk(0, 0);
    m_t->tex.texQuality = 2;
    uint32_t result;
    struct {
        float factor, expectedScale;
    } cases[] = {{10.0f, 0.1f}, {0.0f, 10.0f}, {-3.0f, 10.0f}, {1.0f, 1.0f}};
    for (auto& k : cases) {
        TerrainSetLodFactor(m_t, k.factor);
        EXPECT_NEAR(k.expectedScale, TerrainGetLodScale(), k.expectedScale * 0.01f);
        EXPECT_TRUE(m_t->update.flags & TERRAIN_UPDATE_FLAG_REEVALUATE);
        m_t->update.flags = 0;
        ChunkEvalFarLevel(c, m_t, 3072.0f + 30720.0f, 0.0f, &result);
        EXPECT_NEAR(30720.0f * k.expectedScale, c->m_lodDistance, 30720.0f * k.expectedScale * 0.01f);
    }
    // With factor 10, ten chunk widths away is just one beyond the threshold.
    TerrainSetLodFactor(nullptr, 10.0f);
    ChunkEvalFarLevel(c, m_t, 3072.0f + 31000.0f, 0.0f, &result);
    EXPECT_EQ(1, c->m_farLevel);
}

// ---- Box decision ----
static std::vector<uint32_t> SplitBoxes(const TrnBoxMap* map) {
    std::vector<uint32_t> out;
    for (uint32_t b = 0; b < BOX_SPLITTABLE_COUNT; ++b)
        if (TrnBoxMapIsSplit(map, b))
            out.push_back(b);
    return out;
}

TEST_F(LodTest, RoughnessMergesSmoothBoxesAndSplitsRoughOnes) {
    TerrainChunk* c = Chunk(1, 1);
    TArray<ChunkCoord> queue;
    const Vec3 near = {4000.0f, 8000.0f, -500.0f}, far = {1e6f, 1e6f, -500.0f};
    // Smooth everywhere: drawn whole even near the camera.
    MemZero(c->m_errorField, BOX_SPLITTABLE_COUNT);
    ChunkLodUpdate(c, near, &queue);
    EXPECT_TRUE(SplitBoxes(&c->m_curBoxes).empty());
    EXPECT_EQ(0u, queue.Count());

    // Far away the metric wants the whole chunk; roughness 41 splits it once.
    c->m_errorField[0] = 41;
    ChunkLodUpdate(c, far, &queue);
    EXPECT_EQ(std::vector<uint32_t>{0}, SplitBoxes(&c->m_curBoxes));
    ASSERT_EQ(1u, queue.Count());
    EXPECT_EQ(1u, queue[0].x);
    EXPECT_TRUE(c->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION));
    EXPECT_EQ(&c->m_prevBoxes, c->m_readBoxes);
    c->m_errorField[0] = 40;
    c->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION);
    ChunkLodUpdate(c, far, &queue);
    EXPECT_TRUE(SplitBoxes(&c->m_curBoxes).empty());

    // Near, a parent 7 above its children stops the merge at that level; a
    // child above its parent counts as far rougher.
    MemZero(c->m_errorField, BOX_SPLITTABLE_COUNT);
    c->m_errorField[0] = 7;
    ChunkLodUpdate(c, near, &queue);
    EXPECT_EQ(std::vector<uint32_t>{0}, SplitBoxes(&c->m_curBoxes));
    c->m_errorField[0] = 6;
    ChunkLodUpdate(c, near, &queue);
    EXPECT_TRUE(SplitBoxes(&c->m_curBoxes).empty());
    c->m_errorField[0] = 0;
    c->m_errorField[2] = 1;
    ChunkLodUpdate(c, near, &queue);
    EXPECT_EQ(std::vector<uint32_t>{0}, SplitBoxes(&c->m_curBoxes));
    c->m_errorField[2] = 0;
    ChunkLodUpdate(c, near, &queue);
    EXPECT_TRUE(SplitBoxes(&c->m_curBoxes).empty());
}

TEST_F(LodTest, DecisionsQueueTheChunkAndTheNeighboursOfChangedEdges) {
    TerrainChunk* c = Chunk(0, 1);  // on the left border
    TerrainChunk* right = Chunk(1, 1);
    TerrainChunk* up = Chunk(0, 0);
    c->m_neighbor[TRN_DIR_RIGHT] = right;
    c->m_neighbor[TRN_DIR_UP] = up;
    right->FlagSet(CHUNK_FLAG_BUILT);
    up->FlagSet(CHUNK_FLAG_BUILT);
    c->FlagClear(CHUNK_FLAG_TRIANGULATING);
    for (uint32_t b = 0; b < BOX_SPLITTABLE_COUNT; ++b)
        c->m_errorField[b] = (uint8_t)(b < 85 ? 60 : 0);  // boxes down to size 4 split
    TArray<ChunkCoord> queue;
    const Vec3 far = {1e6f, 1e6f, 0.0f};
    ChunkLodUpdate(c, far, &queue);
    EXPECT_EQ(85u, SplitBoxes(&c->m_curBoxes).size());
    // The chunk, then its right and upper neighbours; the map border sends nothing.
    ASSERT_EQ(3u, queue.Count());
    EXPECT_TRUE(queue[0].x == 0 && queue[0].y == 1);
    EXPECT_TRUE(queue[1].x == 1 && queue[1].y == 1);
    EXPECT_TRUE(queue[2].x == 0 && queue[2].y == 0);

    // Triangulated since: the same decision queues nothing and keeps the leaves.
    queue.Clear();
    c->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION);
    right->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION);
    up->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION);
    ASSERT_TRUE(TrnBoxMapBuildLeaves(&c->m_curBoxes));
    c->m_readBoxes = &c->m_curBoxes;
    ChunkLodUpdate(c, far, &queue);
    EXPECT_EQ(0u, queue.Count());
    EXPECT_EQ(256u, c->m_curBoxes.m_leaves.m_count);
    EXPECT_EQ(&c->m_curBoxes, c->m_readBoxes);

    // Only the boxes along the top edge coarsen: the upper neighbour alone follows.
    for (uint32_t b = 21; b < 85; ++b)
        if (TrnTablesGet().boxOrigin[b].y == 0 && TrnTablesGet().boxOrigin[b].x + 4 < 32)
            c->m_errorField[b] = 0;
    ChunkLodUpdate(c, far, &queue);
    ASSERT_EQ(2u, queue.Count());
    EXPECT_TRUE(queue[1].x == 0 && queue[1].y == 0);

    // Forced or full detail: queued again, and every built neighbour with it.
    queue.Clear();
    c->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION);
    up->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION);
    c->FlagSet(CHUNK_FLAG_FULL_DETAIL);
    ChunkLodUpdate(c, far, &queue);
    EXPECT_EQ(3u, queue.Count());
    EXPECT_EQ(0xFFFFFFFFu, c->m_curBoxes.m_checksum);
    queue.Clear();
    c->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION);
    ChunkLodUpdate(c, far, &queue);
    EXPECT_EQ(0u, queue.Count());
    c->FlagSet(CHUNK_FLAG_FORCE_TRIANGULATION);
    ChunkLodUpdate(c, far, &queue);
    EXPECT_EQ(1u, queue.Count());
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_FORCE_TRIANGULATION));
}

// ---- Index lists ----
// How many of the chunk's triangles hold each probe point: four per cell, one
// in each quarter the cell's diagonals make, none on a line x, y or x +- y
// integral where triangle edges lie.  A mesh that covers its square exactly
// once gives 1 everywhere.
static std::vector<int> Cover(const TerrainChunk* c) {
    const TrnTables& t = TrnTablesGet();
    static const double probe[4][2] = {{0.6, 0.15}, {0.1, 0.4}, {0.35, 0.8}, {0.85, 0.55}};
    std::vector<int> cover(32 * 32 * 4, 0);
    for (uint32_t i = 0; i + 2 < c->m_indexBuffer.count; i += 3) {
        double px[3], py[3];
        for (int k = 0; k < 3; ++k) {
            px[k] = t.vertex[c->m_indexBuffer.indices[i + k]].x;
            py[k] = t.vertex[c->m_indexBuffer.indices[i + k]].y;
        }
        for (int p = 0; p < 32 * 32 * 4; ++p) {
            const double qx = p / 4 % 32 + probe[p % 4][0], qy = p / 128 + probe[p % 4][1];
            double s[3];
            for (int k = 0; k < 3; ++k) {
                const int n = (k + 1) % 3;
                s[k] = (px[n] - px[k]) * (qy - py[k]) - (py[n] - py[k]) * (qx - px[k]);
            }
            if ((s[0] > 0 && s[1] > 0 && s[2] > 0) || (s[0] < 0 && s[1] < 0 && s[2] < 0))
                ++cover[p];
        }
    }
    return cover;
}

TEST_F(LodTest, IndexListsOfRootLeavesAndFullDetail) {
    TerrainChunk* c = Chunk(2, 2);
    std::mt19937 rng(125);
    for (int round = 0; round < 40; ++round) {
        TrnBoxMap* map = &c->m_curBoxes;
        TrnBoxMapClear(map);
        const bool full = round == 1;
        if (full) {
            TrnBoxMapSetAll(map);
        } else if (round > 1) {
            for (uint32_t b = 0; b < BOX_SPLITTABLE_COUNT; ++b)
                if (TrnBoxMapIsPresent(map, b) && (b == 0 || TrnBoxMapIsSplit(map, TrnBoxParent(b))) && rng() % 3)
                    TrnBoxMapSplit(map, b);
        }
        ASSERT_TRUE(TrnBoxMapBuildLeaves(map));
        uint32_t leaves = 0;
        if (!full) {
            TrnChainIter it;
            TrnChainIterBegin(&it, &map->m_leaves);
            uint16_t box;
            while (TrnChainIterNext(&it, &box)) {
                TrnBoxMapTriClearBox(map, box);
                TrnBoxMapTriSet(map, box, 0);
                TrnBoxMapTriSet(map, box, 1);
                ++leaves;
            }
        }
        c->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
        ChunkModel(c);
        EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_AWAITING_MODELING));
        ASSERT_EQ(full ? 2048u * 3 : leaves * 6, c->m_indexBuffer.count) << round;
        if (round == 0) {
            EXPECT_EQ(6u, c->m_indexBuffer.count);
        }
        const std::vector<int> cover = Cover(c);
        for (size_t i = 0; i < cover.size(); ++i)
            ASSERT_EQ(1, cover[i]) << "round " << round << " point " << i;
        uint32_t highest = 0;
        for (uint32_t i = 0; i < c->m_indexBuffer.count; ++i)
            highest = std::max<uint32_t>(highest, c->m_indexBuffer.indices[i]);
        EXPECT_EQ(highest + 1, c->m_indexBuffer.vertexCount);
        MemFree(c->m_indexBuffer.indices);
        c->m_indexBuffer.indices = nullptr;
    }
    // A full-mesh chunk only records its count.
    c->FlagSet(CHUNK_FLAG_AWAITING_MODELING | CHUNK_FLAG_FULL_MESH);
    ChunkModel(c);
    EXPECT_EQ(4096u, c->m_indexBuffer.count);
    EXPECT_EQ(nullptr, c->m_indexBuffer.indices);
}

}  // namespace terrain_lod_test
