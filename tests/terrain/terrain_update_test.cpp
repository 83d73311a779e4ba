// The terrain update: work budgets and urgency, the chunk window as the
// camera moves, the costs of the task steps, and a scripted flight over
// hilly ground checked frame by frame (spend within the allowance, chunks
// installed soon after they enter, installed meshes free of cracks, the same
// meshes on every run).
#include "base/rtl/hash.h"
#include "engine/gr/grgeoset.h"
#include "engine/map/terrain/terrainint.h"
#include "engine/map/terrain/trnquery.h"
#include "vxtest.h"

#include <algorithm>
#include <array>
#include <map>
#include <math.h>
#include <set>
#include <vector>

namespace terrain_update_test {

float Hill(uint32_t x, uint32_t y) {
    return sinf((float)x * 0.05f) * 400.0f + cosf((float)y * 0.037f) * 300.0f + sinf((float)(x + 2 * y) * 0.3f) * 30.0f;
}

// gx x gy chunks of hills (or flat ground), textured at `quality`.
Terrain* Land(uint32_t gx, uint32_t gy, uint32_t quality, bool hills = true) {
    Terrain* t = TerrainCreate({0.0f, 0.0f, (float)(gx * 3072), (float)(gy * 3072)}, 0);
    if (hills)
        for (uint32_t y = 0; y <= gy * 32; ++y)
            for (uint32_t x = 0; x <= gx * 32; ++x)
                TiledGridAt4(&t->mapMgr.heights, x, y) = Hill(x, y);
    TerrainMapUpdateRanges(&t->mapMgr, 0, 0, gx, gy);
    TerrainTexSetQuality(t, quality);
    return t;
}

// World position of the centre of chunk (cx, cy).
Vec3 Over(const Terrain* t, float cx, float cy, float z = -2000.0f) {
    return {t->mapRect.x0 + (cx + 0.5f) * 3072.0f, t->mapRect.y1 - (cy + 0.5f) * 3072.0f, z};
}

std::set<std::pair<uint32_t, uint32_t>> Records(const Terrain* t) {
    std::set<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t y = 0; y < t->chunkMgr.m_gridDims.y; ++y)
        for (uint32_t x = 0; x < t->chunkMgr.m_gridDims.x; ++x)
            if (ChunkGet(&t->chunkMgr, {x, y}))
                out.insert({x, y});
    return out;
}

class UpdateTest : public TestContextClock {
protected:
    void TearDown() override {
        if (m_t)
            TerrainDestroy(m_t);
        TerrainSetDetailScale(1);
        TestContextClock::TearDown();
    }
    Terrain* m_t = nullptr;
};

TEST_F(UpdateTest, BudgetsUrgencyAndTheJump) {
    m_t = Land(4, 4, 2, false);
    const Vec3 target = {};
    // The first camera is a jump from the far-off start position.
    TerrainSetCamera(m_t, Over(m_t, 1, 1), target, 1);
    EXPECT_EQ(5000000, m_t->update.lastAllowance);
    TerrainUpdateFlush(m_t);
    struct Step {
        int      budget;  // -1: leave the selection
        float    dx;      // camera move in x before the run
        int64_t  allowance;
    } steps[] = {
        {-1, 100.0f, 3000},        // the start budget is 3: urgency alone
        {-1, 0.0f, 3000},
        {1, 100.0f, 5000000},
        {0, 10.0f, 3000000},
        {-1, 2000.0f, 5000000},    // a jump of more than 1536
        {-1, 10.0f, 3000000},      // then the budget again
        // 5,000,000 thousand units do not fit 32 bits: the allowance is exact.
        {2, 10.0f, 5000000000LL},
    };
    Vec3 camera = Over(m_t, 1, 1);
    for (const Step& s : steps) {
        if (s.budget >= 0)
            TerrainSetBudget(m_t, (uint32_t)s.budget);
        camera.x += s.dx;
        TerrainSetCamera(m_t, camera, target, 1);
        EXPECT_EQ(s.allowance, m_t->update.lastAllowance) << "budget " << s.budget << " move " << s.dx;
    }
    // A jump with runNow 0 keeps its urgency for the run that follows.
    TerrainSetBudget(m_t, 0);
    camera.x += 3000.0f;
    TerrainSetCamera(m_t, camera, target, 0);
    camera.x += 10.0f;
    TerrainSetCamera(m_t, camera, target, 1);
    EXPECT_EQ(5000000, m_t->update.lastAllowance);
    // Paused updates spend nothing.
    EXPECT_EQ(TERRAIN_UPDATE_FLAG_PAUSED, TerrainEnableUpdates(m_t, 0) & TERRAIN_UPDATE_FLAG_PAUSED);
    m_t->update.lastAllowance = -1;
    TerrainUpdateRun(m_t, 1);
    EXPECT_EQ(-1, m_t->update.lastAllowance);
    EXPECT_EQ(0u, TerrainEnableUpdates(m_t, 1) & TERRAIN_UPDATE_FLAG_PAUSED);
}

// Level ground keeps its grids' one shared tile through building, texturing
// and relighting its chunks: only a write to a sample copies them.
TEST_F(UpdateTest, LevelGroundStaysSharedThroughTheUpdate) {
    m_t = Land(8, 8, 2, false);
    TerrainSetCamera(m_t, Over(m_t, 4, 4), {}, 0);
    TerrainUpdateRun(m_t, 5000000);
    TerrainUpdateRequeue(m_t, {2, 2, 6, 6}, 2);
    TerrainUpdateRun(m_t, 5000000);
    EXPECT_EQ(0u, m_t->tasks.taskCount);
    EXPECT_TRUE(m_t->mapMgr.heights.shared);
    EXPECT_TRUE(m_t->mapMgr.tiles.shared);
    EXPECT_TRUE(m_t->mapMgr.intensity.shared);
    EXPECT_EQ(-100.0f, TrnHeightClamped(m_t, 100, 100));
    TiledGridAt4(&m_t->mapMgr.heights, 3, 3) = 50.0f;
    EXPECT_FALSE(m_t->mapMgr.heights.shared);
    EXPECT_TRUE(m_t->mapMgr.intensity.shared);
    EXPECT_EQ(-100.0f, TiledGridAt4((const TiledGrid*)&m_t->mapMgr.heights, 35, 3));
    TerrainUpdateFlush(m_t);
}

TEST_F(UpdateTest, BudgetOutOfRangeIsAnAssertion) {
    m_t = Land(1, 1, 2, false);
    EXPECT_ASSERTION(TerrainSetBudget(m_t, 3), "budget < MAP_TERRAIN_BUDGETS");
}

TEST_F(UpdateTest, TheWindowFollowsTheCamera) {
    m_t = Land(32, 32, 1, false);
    const Vec3 target = {};
    TerrainSetDetailScale(2);  // radius 8 x 2, limited to 12: 25 x 25
    TerrainSetCamera(m_t, Over(m_t, 20, 3), target, 0);
    const ChunkRect w = m_t->update.window;
    EXPECT_EQ(8u, w.x0);
    EXPECT_EQ(0u, w.y0);  // cut at the grid's top
    EXPECT_EQ(32u, w.x1);  // and its right edge
    EXPECT_EQ(16u, w.y1);
    EXPECT_EQ(24u * 16u, (uint32_t)Records(m_t).size());
    TerrainUpdateRun(m_t, 5000000);  // everything
    EXPECT_EQ(0u, m_t->tasks.taskCount);

    // Within one half-chunk cell: nothing queued, no new sequence.
    TerrainSetDetailScale(1);
    TerrainSetCamera(m_t, Over(m_t, 10, 10), target, 0);
    TerrainUpdateRun(m_t, 5000000);  // everything
    const int32_t seq = m_t->update.sequence;
    Vec3 camera = Over(m_t, 10, 10);
    camera.x -= 700.0f;  // the chunk centre is a cell corner: stay in the cell left of it
    TerrainSetCamera(m_t, camera, target, 0);
    const int32_t seqAfterCell = m_t->update.sequence;
    camera.x += 500.0f;
    camera.y -= 300.0f;
    TerrainSetCamera(m_t, camera, target, 0);
    EXPECT_EQ(seqAfterCell, m_t->update.sequence);
    EXPECT_EQ(0u, m_t->tasks.taskCount);
    EXPECT_GE(seqAfterCell, seq);

    // One chunk to the right: one column released, one added, the overlap
    // keeps its records.
    const auto before = Records(m_t);
    const TerrainChunk* kept = ChunkGet(&m_t->chunkMgr, {10, 10});
    TerrainSetCamera(m_t, Over(m_t, 11, 10), target, 0);
    const auto after = Records(m_t);
    EXPECT_EQ(kept, ChunkGet(&m_t->chunkMgr, {10, 10}));
    for (uint32_t y = 2; y <= 18; ++y) {
        EXPECT_TRUE(before.count({2, y}) && !after.count({2, y})) << y;
        EXPECT_TRUE(!before.count({19, y}) && after.count({19, y})) << y;
    }
    EXPECT_EQ(before.size(), after.size());
    // The new column's chunks are queued: build, pre-decimation, texture
    // each, and one decimation.
    EXPECT_EQ(17u * 3u + 1u, m_t->tasks.taskCount);

    // A window that shrinks on both sides releases both.
    TerrainUpdateRun(m_t, 5000000);  // everything
    TerrainSetDetailScale(2);
    TerrainSetCamera(m_t, Over(m_t, 12, 12), target, 0);
    TerrainUpdateRun(m_t, 5000000);  // everything
    TerrainSetDetailScale(1);
    TerrainSetCamera(m_t, Over(m_t, 13, 12), target, 0);
    const ChunkRect s = m_t->update.window;
    EXPECT_EQ(5u, s.x0);
    EXPECT_EQ(22u, s.x1);
    for (const auto& c : Records(m_t))
        EXPECT_TRUE(c.first >= s.x0 && c.first < s.x1 && c.second >= s.y0 && c.second < s.y1)
            << c.first << "," << c.second << " outside the window";
    EXPECT_EQ((s.x1 - s.x0) * (s.y1 - s.y0), (uint32_t)Records(m_t).size());
    TerrainUpdateFlush(m_t);
}

// Spends of consecutive runs of 1,000 units on one fresh chunk, until its
// tasks are done.
TEST_F(UpdateTest, StepCosts) {
    auto repeat = [](int64_t spend, size_t n) { return std::vector<int64_t>(n, spend); };
    auto join = [](std::initializer_list<std::vector<int64_t>> parts) {
        std::vector<int64_t> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        const char*          name;
        uint32_t             quality;
        float                cameraChunkX;  // 3.5: far off, the root box stays a leaf
        std::vector<int64_t> spends;
    } cases[] = {
        // build 120 | 970 (heights changed) | pre-decimation 45, triangulation
        // (1433 + 204800) / 1024 = 201, modeling 1 + 100, shadow 300, then the
        // level-3 light map (125 + 38) | level-3 blend 1000 | mips 265 and the
        // colour and light textures 50
        {"far", 1, 3.5f, {120, 970, 45 + 201 + 101 + 300 + 125 + 38, 1000, 265 + 50, 0}},
        // full detail: box sequence 1024, triangulation and modeling 1000 each;
        // level 0: light map 2 x 1000 and its coding 1000, the blend 32 + 8 +
        // 2 + 1 passes, mips 265, and the textures 1300 once 1000 are left
        {"near", 1, 0.0f,
         join({{120, 970, 45, 1000, 1000, 300}, repeat(1000, 3), repeat(1000, 43), {265, 1300, 0}})},
        // the full mesh: its second build phase costs 1000; the atlas chunk
        // has no colour texture, its light texture costs 500
        {"full mesh", 2, 0.0f, join({{120, 1000, 45, 1000, 1000, 300}, repeat(1000, 3), {500, 0}})},
    };
    TerrainSetLodFactor(nullptr, 1.0f);  // the far levels, and so the texture costs, follow it
    for (const Case& c : cases) {
        Terrain* t = Land(1, 1, c.quality, false);
        TerrainSetCamera(t, Over(t, c.cameraChunkX, 0), {}, 0);
        std::vector<int64_t> spends;
        for (size_t i = 0; i < c.spends.size(); ++i) {
            TerrainUpdateRun(t, 1);
            spends.push_back(t->update.lastSpent);
        }
        EXPECT_EQ(c.spends, spends) << c.name;
        TerrainChunk* chunk = ChunkGet(&t->chunkMgr, {0, 0});
        EXPECT_TRUE(chunk->model) << c.name;
        EXPECT_EQ(c.quality == 2, chunk->FlagTest(CHUNK_FLAG_MODEL_DETAILED)) << c.name;
        EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL | CHUNK_FLAG_MESH_DIRTY)) << c.name;

        // A requeue with changed heights rebuilds: the full mesh now costs
        // 1000 from the first phase on.
        TerrainUpdateRequeue(t, {0, 0, 1, 1}, 1);
        TerrainUpdateRun(t, 1);
        const int64_t first = t->update.lastSpent;
        TerrainUpdateRun(t, 1);
        EXPECT_EQ(c.quality == 2 ? 1000 : 120, first) << c.name;
        EXPECT_EQ(c.quality == 2 ? 1000 : 970, t->update.lastSpent) << c.name;
        TerrainDestroy(t);
    }
}

// ---- The flight ----
struct Snapshot {
    std::map<std::pair<uint32_t, uint32_t>, std::vector<std::array<uint32_t, 6>>> meshes;
};

// The installed triangles of every drawn chunk in map samples (x, y pairs).
void Installed(const Terrain* t, Snapshot* out) {
    const TrnTables& tab = TrnTablesGet();
    out->meshes.clear();
    for (uint32_t cy = 0; cy < t->chunkMgr.m_gridDims.y; ++cy)
        for (uint32_t cx = 0; cx < t->chunkMgr.m_gridDims.x; ++cx) {
            const TerrainChunk* c = ChunkGet(&t->chunkMgr, {cx, cy});
            if (!c || !c->model || !c->geometry)
                continue;
            auto& tris = out->meshes[{cx, cy}];
            const uint32_t bx = cx * 32, by = cy * 32;
            if (c->FlagTest(CHUNK_FLAG_MODEL_DETAILED)) {
                for (uint32_t y = 0; y < 32; ++y)
                    for (uint32_t x = 0; x < 32; ++x) {
                        tris.push_back({bx + x, by + y, bx + x + 1, by + y, bx + x, by + y + 1});
                        tris.push_back({bx + x, by + y + 1, bx + x + 1, by + y, bx + x + 1, by + y + 1});
                    }
                continue;
            }
            uint32_t count = 0, vertexCount = 0;
            const uint16_t* indices = nullptr;
            ASSERT_TRUE(IGrGeosetGetIndexData(IGrGeosetGetId(IGrGeosetFromHandle(c->geometry)), &count, &indices,
                                              &vertexCount));
            for (uint32_t i = 0; i + 2 < count; i += 3) {
                std::array<uint32_t, 6> tri;
                for (uint32_t k = 0; k < 3; ++k) {
                    const TrnPoint p = tab.vertex[indices[i + k]];
                    tri[2 * k] = bx + p.x;
                    tri[2 * k + 1] = by + p.y;
                }
                tris.push_back(tri);
            }
        }
}

// Each drawn chunk covered once; no drawn vertex inside a drawn edge.
std::string Cracks(const Snapshot& s) {
    static const double probe[3][2] = {{0.6, 0.15}, {0.1, 0.4}, {0.85, 0.55}};
    std::set<std::pair<uint32_t, uint32_t>> used;
    for (const auto& [chunk, tris] : s.meshes)
        for (const auto& t : tris)
            for (int k = 0; k < 3; ++k)
                used.insert({t[2 * k], t[2 * k + 1]});
    for (const auto& [chunk, tris] : s.meshes) {
        std::vector<int> cover(32 * 32 * 3, 0);
        for (const auto& t : tris) {
            const uint32_t x0 = std::min({t[0], t[2], t[4]}), x1 = std::max({t[0], t[2], t[4]});
            const uint32_t y0 = std::min({t[1], t[3], t[5]}), y1 = std::max({t[1], t[3], t[5]});
            for (uint32_t cy = y0; cy < y1; ++cy)
                for (uint32_t cx = x0; cx < x1; ++cx)
                    for (int q = 0; q < 3; ++q) {
                        const double px = cx + probe[q][0], py = cy + probe[q][1];
                        double d[3];
                        for (int k = 0; k < 3; ++k) {
                            const int n = (k + 1) % 3;
                            d[k] = ((double)t[2 * n] - t[2 * k]) * (py - t[2 * k + 1]) -
                                   ((double)t[2 * n + 1] - t[2 * k + 1]) * (px - t[2 * k]);
                        }
                        if ((d[0] > 0 && d[1] > 0 && d[2] > 0) || (d[0] < 0 && d[1] < 0 && d[2] < 0))
                            ++cover[((cy - chunk.second * 32) * 32 + (cx - chunk.first * 32)) * 3 + q];
                    }
        }
        for (size_t i = 0; i < cover.size(); ++i)
            if (cover[i] != 1)
                return "chunk " + std::to_string(chunk.first) + "," + std::to_string(chunk.second) + " cell " +
                       std::to_string(i / 3) + " covered " + std::to_string(cover[i]) + " times";
        for (const auto& t : tris)
            for (int k = 0; k < 3; ++k) {
                const int n = (k + 1) % 3;
                const int dx = (int)t[2 * n] - (int)t[2 * k], dy = (int)t[2 * n + 1] - (int)t[2 * k + 1];
                const int steps = std::max(std::abs(dx), std::abs(dy));
                for (int i = 1; i < steps; ++i)
                    if (used.count({(uint32_t)((int)t[2 * k] + dx / steps * i), (uint32_t)((int)t[2 * k + 1] + dy / steps * i)}))
                        return "T-junction in chunk " + std::to_string(chunk.first) + "," + std::to_string(chunk.second);
            }
    }
    return "";
}

// Flies a fixed path at budget 0 (the terrain's own selection) and returns a hash of every frame's
// installed meshes and spends.
uint32_t Fly(uint32_t quality, bool check) {
    Terrain* t = Land(16, 16, quality);
    // 30,000 units a frame: a level-0 chunk's textures alone cost about
    // 50,000, and the smallest budget (3,000) would leave the window's new
    // chunks waiting behind them for hundreds of frames.
    t->update.budget = 30;
    const Vec3 target = {};
    std::map<std::pair<uint32_t, uint32_t>, int> entered;
    uint32_t hash = HASH_BYTES_SEED;
    Snapshot snap, lastSnap;
    int lateFrames = 0;
    uint32_t lastMeshes = 0, meshes = 0;
    const int frames = 700;
    for (int f = 0; f < frames; ++f) {
        // Along the diagonal, then a turn north: 100 units a frame.
        const float s = (float)f * 100.0f;
        Vec3 camera = f < 400 ? Vec3{2000.0f + s * 0.8f, 47000.0f - s * 0.6f, -1500.0f}
                              : Vec3{2000.0f + 32000.0f, 47000.0f - 24000.0f + (s - 40000.0f), -1500.0f};
        TerrainSetCamera(t, camera, target, 1);
        if (check && f > 0) {
            // A colour texture of level 0 starts with 1000 units left and costs 1300.
            EXPECT_LE(t->update.lastSpent, t->update.lastAllowance + 300) << "frame " << f;
        }
        hash = HashBytesContinue(hash, &t->update.lastSpent, sizeof(int64_t));
        Installed(t, &snap);
        // Most frames install the meshes of the frame before: comparing them
        // costs a fraction of hashing them again byte by byte.
        if (f == 0 || snap.meshes != lastSnap.meshes) {
            meshes = HASH_BYTES_SEED;
            for (const auto& [chunk, tris] : snap.meshes) {
                meshes = HashBytesContinue(meshes, &chunk, sizeof(chunk));
                meshes = HashBytesContinue(meshes, tris.data(), tris.size() * sizeof(tris[0]));
            }
            lastSnap.meshes.swap(snap.meshes);
        }
        const Snapshot& now = lastSnap;  // this frame's meshes either way
        hash = HashBytesContinue(hash, &meshes, sizeof(meshes));
        if (!check)
            continue;
        // Meshes change at pass boundaries only: check each new set.
        if (meshes != lastMeshes) {
            lastMeshes = meshes;
            const std::string fault = Cracks(now);
            EXPECT_EQ("", fault) << "frame " << f;
            if (!fault.empty())
                break;
        }
        // Chunks of the window are drawn soon after they enter it.
        const ChunkRect& w = t->update.window;
        for (auto it = entered.begin(); it != entered.end();)
            it = it->first.first < w.x0 || it->first.first >= w.x1 || it->first.second < w.y0 ||
                         it->first.second >= w.y1
                     ? entered.erase(it)
                     : std::next(it);
        for (uint32_t y = w.y0; y < w.y1; ++y)
            for (uint32_t x = w.x0; x < w.x1; ++x) {
                const int since = entered.emplace(std::make_pair(x, y), f).first->second;
                if (!ChunkGet(&t->chunkMgr, {x, y})->model && f - since > 90)
                    ++lateFrames;
            }
    }
    EXPECT_EQ(0, lateFrames);
    if (check) {
        // The flight ends 3,700 units beyond the map's top edge: the window
        // keeps its 7 rows on the map.
        EXPECT_EQ(7u * 13u, lastSnap.meshes.size()) << "the window is drawn";
    }
    TerrainDestroy(t);
    return hash;
}

TEST_F(UpdateTest, FlightAtBudgetZeroIsCrackFreeAndInstallsPromptly) {
    for (uint32_t quality : {1u, 2u}) {
        SCOPED_TRACE(quality);
        const uint32_t first = Fly(quality, true);
        EXPECT_EQ(first, Fly(quality, false)) << "a second flight installs other meshes";
    }
}

TEST_F(UpdateTest, ModelsOfVisibleBuiltChunksAndDebugBorders) {
    m_t = Land(8, 8, 1);
    TerrainSetCamera(m_t, Over(m_t, 4, 4), {}, 0);
    TerrainUpdateRun(m_t, 5000000);  // everything
    TArray<HGrModel> models;
    TerrainGetModels(m_t, nullptr, &models);
    const ChunkRect w = m_t->update.window;
    EXPECT_EQ((w.x1 - w.x0) * (w.y1 - w.y0), models.Count());
    // Only chunk (5, 4) visible: bit (5 - 4 + 12) of row (4 - 4 + 12).
    uint32_t rows[25] = {};
    rows[12] = 1u << 13;
    models.Clear();
    TerrainSetDebugBorders(m_t, true);
    TerrainGetModels(m_t, rows, &models);
    const TerrainChunk* c = ChunkGet(&m_t->chunkMgr, {5, 4});
    ASSERT_EQ(2u, models.Count());
    EXPECT_EQ(c->model, models[0]);
    EXPECT_EQ(c->borderModel, models[1]);
    TerrainSetDebugBorders(m_t, false);
    models.Clear();
    TerrainGetModels(m_t, rows, &models);
    EXPECT_EQ(1u, models.Count());
    EXPECT_FALSE(c->borderModel);
}

}  // namespace terrain_update_test
