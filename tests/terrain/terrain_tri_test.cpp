// Triangulation across chunks: random box decisions over a 4 x 4 grid,
// triangulated and stitched the way the update runs it, must give meshes
// that cover every chunk exactly once with no vertex inside another
// triangle's edge, within a chunk or across chunk borders.
#include "base/rtl/mem.h"
#include "engine/map/terrain/terrainint.h"
#include "vxtest.h"

#include <deque>
#include <random>
#include <vector>

namespace terrain_tri_test {

// Builds a small terrain and drives its chunk stitching without the terrain's own update. A test
// writes box decisions into the chunks' m_curBoxes and queues the chunks; Run then works the two
// queues until both are empty. Only after that may Mesh turn each chunk into triangles, since a
// pending send can still change a neighbour's border. The random test passes the joined triangles
// of all chunks to Check, while the second test compares triangle counts per chunk.
constexpr uint32_t GRID = 4;
// Samples along one side of the grid: 4 * 32 cells need 129 samples, as both outer borders count.
constexpr uint32_t SIDE = GRID * 32 + 1;

class TriTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_t = TerrainCreate({0.0f, 0.0f, GRID * 3072.0f, GRID * 3072.0f}, 0);
        for (uint32_t y = 0; y < GRID; ++y)
            for (uint32_t x = 0; x < GRID; ++x) {
                TerrainChunk* c = ChunkGetOrCreate(&m_t->chunkMgr, {x, y});
                ChunkSetPosition(c, {x, y}, m_t->mapRect);
                c->FlagSet(CHUNK_FLAG_BUILT);
            }
        // A second pass, because the links can only be looked up once every chunk has been
        // created. Chunks at the map border keep null links, which Run and the random test check
        // for.
        for (uint32_t y = 0; y < GRID; ++y)
            for (uint32_t x = 0; x < GRID; ++x) {
                TerrainChunk* c = At(x, y);
                c->m_neighbor[TRN_DIR_LEFT] = x ? At(x - 1, y) : nullptr;
                c->m_neighbor[TRN_DIR_RIGHT] = x + 1 < GRID ? At(x + 1, y) : nullptr;
                c->m_neighbor[TRN_DIR_UP] = y ? At(x, y - 1) : nullptr;
                c->m_neighbor[TRN_DIR_DOWN] = y + 1 < GRID ? At(x, y + 1) : nullptr;
            }
    }
    void TearDown() override {
        TerrainDestroy(m_t);
        TrnChunkLodRelease();
    }
    TerrainChunk* At(uint32_t x, uint32_t y) { return ChunkGet(&m_t->chunkMgr, {x, y}); }

    // The flag keeps a chunk from being queued twice, for instance when it changes and its
    // neighbour does too.
    void Queue(TerrainChunk* c) {
        if (!c->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            c->FlagSet(CHUNK_FLAG_AWAITING_TRIANGULATION);
            m_tri.Add(c->coord);
        }
    }
    // Triangulations first, then send tasks, until nothing is left.
    void Run() {
        // The step limit turns two chunks that keep requeueing each other into a failed assertion
        // instead of an endless loop.
        for (int guard = 0; guard < 10000 && (m_tri.Count() || m_send.Count()); ++guard) {
            if (m_tri.Count()) {
                // Copied, not referenced: the entry is removed next, and ChunkTriangulate is
                // handed the same array.
                const ChunkCoord at = m_tri[0];
                m_tri.RemoveAt(0);
                TerrainChunk* c = At(at.x, at.y);
                if (c->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
                    ChunkTriangulate(c, {GRID, GRID}, &m_tri, &m_send);
                    ChunkRequestSplits(c, &m_send);
                }
                continue;
            }
            const ChunkSendTask task = m_send[0];
            m_send.RemoveAt(0);
            TerrainChunk* sender = At(task.x, task.y);
            TerrainChunk* receiver = sender->m_neighbor[task.direction];
            if (receiver)
                ChunkSendSplits(sender, {GRID, GRID}, receiver, task.direction, &m_send);
            else
                sender->m_splitsToBeSent &= (uint8_t)~(1u << task.direction);
        }
        ASSERT_EQ(0u, m_tri.Count() + m_send.Count()) << "stitching does not settle";
    }

    Terrain*              m_t = nullptr;
    TArray<ChunkCoord>    m_tri;
    TArray<ChunkSendTask> m_send;
};

// Corners in samples of the whole grid, 0 to 128, so that a corner shared by two chunks has the
// same coordinates in both.
struct Tri {
    uint32_t x[3], y[3];
};

static std::vector<Tri> Mesh(TerrainChunk* c) {
    const TrnTables& t = TrnTablesGet();
    c->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
    ChunkModel(c);
    std::vector<Tri> out;
    for (uint32_t i = 0; i + 2 < c->m_indexBuffer.count; i += 3) {
        Tri tri;
        for (int k = 0; k < 3; ++k) {
            const TrnPoint p = t.vertex[c->m_indexBuffer.indices[i + k]];
            // Sample 32 of chunk column 1 and sample 0 of column 2 both give x = 64.
            tri.x[k] = c->coord.x * 32 + p.x;
            tri.y[k] = c->coord.y * 32 + p.y;
        }
        out.push_back(tri);
    }
    // The index buffer is released here once its triangles are copied; the null pointer keeps the
    // chunk from holding on to freed memory.
    MemFree(c->m_indexBuffer.indices);
    c->m_indexBuffer.indices = nullptr;
    return out;
}

// Checks the whole grid; "" when sound.
static std::string Check(const std::vector<Tri>& all) {
    // One point in each of the four parts that the two diagonals cut a cell into. None lies on a
    // diagonal or a cell border, so an edge along either never passes through a point.
    static const double probe[4][2] = {{0.6, 0.15}, {0.1, 0.4}, {0.35, 0.8}, {0.85, 0.55}};
    // One counter per probe point, 4 for each of the 128 x 128 cells. Each must end at 1: 0 is a
    // hole, 2 an overlap.
    std::vector<int> cover(GRID * 32 * GRID * 32 * 4, 0);
    // Filled from all triangles before the edge pass reads it, since a vertex on an edge may
    // belong to another chunk.
    std::vector<bool> used(SIDE * SIDE, false);
    for (const Tri& tri : all) {
        for (int k = 0; k < 3; ++k)
            used[tri.y[k] * SIDE + tri.x[k]] = true;
        const int x0 = (int)std::min({tri.x[0], tri.x[1], tri.x[2]}), x1 = (int)std::max({tri.x[0], tri.x[1], tri.x[2]});
        const int y0 = (int)std::min({tri.y[0], tri.y[1], tri.y[2]}), y1 = (int)std::max({tri.y[0], tri.y[1], tri.y[2]});
        for (int cy = y0; cy < y1; ++cy)
            for (int cx = x0; cx < x1; ++cx)
                for (int q = 0; q < 4; ++q) {
                    const double qx = cx + probe[q][0], qy = cy + probe[q][1];
                    double s[3];
                    for (int k = 0; k < 3; ++k) {
                        const int n = (k + 1) % 3;
                        // Tells on which side of edge k the point lies. The three values add up to
                        // twice the signed area, so a triangle without area never has three of one
                        // sign and covers nothing.
                        s[k] = ((double)tri.x[n] - tri.x[k]) * (qy - tri.y[k]) -
                               ((double)tri.y[n] - tri.y[k]) * (qx - tri.x[k]);
                    }
                    // Either winding is accepted.
                    if ((s[0] > 0 && s[1] > 0 && s[2] > 0) || (s[0] < 0 && s[1] < 0 && s[2] < 0))
                        ++cover[((cy * GRID * 32) + cx) * 4 + q];
                }
    }
    for (size_t i = 0; i < cover.size(); ++i)
        if (cover[i] != 1)
            return "cell " + std::to_string(i / 4 % (GRID * 32)) + "," + std::to_string(i / 4 / (GRID * 32)) +
                   " covered " + std::to_string(cover[i]) + " times";
    // Walks the samples strictly between the ends of each edge. This relies on edges being level,
    // upright or diagonal: from (0, 32) to (32, 0) there are 32 steps of (+1, -1), and 31 samples
    // are looked up.
    for (const Tri& tri : all)
        for (int k = 0; k < 3; ++k) {
            const int n = (k + 1) % 3;
            const int dx = (int)tri.x[n] - (int)tri.x[k], dy = (int)tri.y[n] - (int)tri.y[k];
            const int steps = std::max(std::abs(dx), std::abs(dy));
            for (int i = 1; i < steps; ++i) {
                const int x = (int)tri.x[k] + dx / steps * i, y = (int)tri.y[k] + dy / steps * i;
                if (used[y * SIDE + x])
                    return "T-junction at " + std::to_string(x) + "," + std::to_string(y);
            }
        }
    return "";
}

// Boxes are visited in rising index order, which relies on a parent coming before its children:
// its split is settled when they are reached. The chance p is drawn anew for each map, so maps
// range from nearly unsplit to nearly full.
static void RandomDecision(TrnBoxMap* map, std::mt19937* rng) {
    TrnBoxMapClear(map);
    const double p = std::uniform_real_distribution<double>(0.0, 1.0)(*rng);
    std::bernoulli_distribution split(p);
    for (uint32_t b = 0; b < BOX_SPLITTABLE_COUNT; ++b)
        if (TrnBoxMapIsPresent(map, b) && (b == 0 || TrnBoxMapIsSplit(map, TrnBoxParent(b))) && split(*rng))
            TrnBoxMapSplit(map, b);
}

TEST_F(TriTest, RandomDecisionsGiveCrackFreeMeshes) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(124);
    for (int round = 0; round < 500; ++round) {
        // A few chunks decide anew; they and their neighbours are triangulated.
        const uint32_t changes = round == 0 ? GRID * GRID : 1 + rng() % 4;
        // Round 0 gives each of the 16 chunks a decision, i = 6 being chunk (2, 1). Later rounds
        // may pick a chunk twice; the last decision then counts. Chunks are not reset between
        // rounds, so new stitching has to replace the old.
        for (uint32_t i = 0; i < changes; ++i) {
            TerrainChunk* c = round == 0 ? At(i % GRID, i / GRID) : At(rng() % GRID, rng() % GRID);
            const bool full = rng() % 10 == 0;
            c->FlagSetTo(CHUNK_FLAG_FULL_DETAIL, full);
            if (full)
                TrnBoxMapSetAll(&c->m_curBoxes);
            else
                RandomDecision(&c->m_curBoxes, &rng);
            Queue(c);
            for (TerrainChunk* n : c->m_neighbor)
                if (n)
                    Queue(n);
        }
        Run();
        // Unchanged chunks are meshed too, as Check expects the whole grid to be covered.
        std::vector<Tri> all;
        for (uint32_t y = 0; y < GRID; ++y)
            for (uint32_t x = 0; x < GRID; ++x) {
                const std::vector<Tri> mesh = Mesh(At(x, y));
                all.insert(all.end(), mesh.begin(), mesh.end());
            }
        const std::string fault = Check(all);
        ASSERT_EQ("", fault) << "round " << round;
        // Nothing is sent across the map border.
        for (uint32_t i = 0; i < GRID; ++i) {
            ASSERT_EQ(0u, At(0, i)->m_sentSplits[TRN_DIR_LEFT].count);
            ASSERT_EQ(0u, At(GRID - 1, i)->m_sentSplits[TRN_DIR_RIGHT].count);
            ASSERT_EQ(0u, At(i, 0)->m_sentSplits[TRN_DIR_UP].count);
            ASSERT_EQ(0u, At(i, GRID - 1)->m_sentSplits[TRN_DIR_DOWN].count);
        }
    }
}

TEST_F(TriTest, TriangleCountsOfSmallCases) {
    // Root leaves everywhere but chunk (1, 0), split once; chunk (3, 3) at full detail.
    TrnBoxMapSplit(&At(1, 0)->m_curBoxes, 0);
    // Full detail takes both the flag and a box map with everything set, as in the random test.
    At(3, 3)->FlagSet(CHUNK_FLAG_FULL_DETAIL);
    TrnBoxMapSetAll(&At(3, 3)->m_curBoxes);
    for (uint32_t y = 0; y < GRID; ++y)
        for (uint32_t x = 0; x < GRID; ++x)
            Queue(At(x, y));
    Run();
    const struct {
        // A root leaf is 2 triangles. One extra vertex on its border gives 5, the count of a fan
        // around the centre with four corners and a midpoint. Full detail is 32 x 32 cells of 2,
        // so 2048.
        uint32_t x, y, triangles;
    } cases[] = {
        {0, 0, 5},     // the finer neighbour's edge midpoint becomes a vertex
        {2, 0, 5},
        {1, 1, 5},
        {1, 0, 8},     // four leaves of two, nothing finer around
        {0, 1, 2},     // root leaves among equals
        {0, 2, 2},
        {3, 3, 2048},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.triangles, (uint32_t)Mesh(At(k.x, k.y)).size()) << k.x << "," << k.y;
    // Full detail sends nothing: its neighbours stitch to it.
    for (uint32_t d = 0; d < DIRECTIONS; ++d)
        EXPECT_EQ(0u, At(3, 3)->m_sentSplits[d].count);
    // Chunk (3, 2) lies directly above the full-detail chunk; as a root leaf among equals it would
    // have just 2 triangles.
    EXPECT_GT(Mesh(At(3, 2)).size(), 2u);
}

}  // namespace terrain_tri_test
