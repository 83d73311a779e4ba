// Box maps and their pooled leaf chains: random split maps whose leaves must
// tile the chunk exactly once along the curve, a pool that stops growing
// once warm, and a pool that runs out.
#include "base/rtl/mem.h"
#include "engine/map/terrain/trnchunkbox.h"
#include "vxtest.h"

#include <random>
#include <set>
#include <vector>

namespace terrain_boxmap_test {

class BoxMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        TrnChainPoolInit(&m_pool);
        for (TrnBoxMap& map : m_maps) {
            TrnBoxMapInit(&map);
            TrnBoxMapBind(&map, &m_pool);
        }
    }
    void TearDown() override {
        for (TrnBoxMap& map : m_maps)
            TrnBoxMapDestroy(&map);
        TrnChainPoolFree(&m_pool);
    }
    static std::vector<uint16_t> Leaves(const TrnBoxMap& map) {
        std::vector<uint16_t> out;
        TrnChainIter it;
        TrnChainIterBegin(&it, &map.m_leaves);
        uint16_t v;
        while (TrnChainIterNext(&it, &v))
            out.push_back(v);
        return out;
    }
    // Splits present boxes at random: each level's present boxes split with
    // probability p.
    static void RandomSplits(TrnBoxMap* map, std::mt19937* rng, double p) {
        TrnBoxMapClear(map);
        std::bernoulli_distribution split(p);
        for (uint32_t b = 0; b < BOX_SPLITTABLE_COUNT; ++b)
            if (TrnBoxMapIsPresent(map, b) && (b == 0 || TrnBoxMapIsSplit(map, TrnBoxParent(b))) && split(*rng))
                TrnBoxMapSplit(map, b);
    }

    TrnChainPool m_pool;
    TrnBoxMap    m_maps[2];
};

TEST_F(BoxMapTest, RandomSplitMapsTileTheChunkOnceAlongTheCurve) {
    const TrnTables& t = TrnTablesGet();
    std::mt19937 rng(77);
    TrnBoxMap& map = m_maps[0];
    for (int round = 0; round < 1000; ++round) {
        RandomSplits(&map, &rng, 0.3 + 0.6 * (round % 10) / 10.0);
        ASSERT_TRUE(TrnBoxMapBuildLeaves(&map));
        const std::vector<uint16_t> leaves = Leaves(map);
        ASSERT_EQ(leaves.size(), map.m_leaves.m_count);
        uint8_t cover[32][32] = {};
        for (uint16_t leaf : leaves) {
            ASSERT_FALSE(TrnBoxMapIsSplit(&map, leaf));
            ASSERT_TRUE(TrnBoxMapIsPresent(&map, leaf));
            ASSERT_EQ(TrnBoxMapLeafOf(&map, leaf), leaf);
            const TrnPoint o = t.boxOrigin[leaf];
            for (uint32_t y = 0; y < t.boxSize[leaf]; ++y)
                for (uint32_t x = 0; x < t.boxSize[leaf]; ++x)
                    ++cover[o.y + y][o.x + x];
        }
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x)
                ASSERT_EQ(cover[y][x], 1) << "round " << round << " cell " << x << "," << y;
        // Consecutive leaves touch along an edge (their squares share more
        // than a corner).
        for (size_t i = 1; i < leaves.size(); ++i) {
            const TrnPoint a = t.boxOrigin[leaves[i - 1]], b = t.boxOrigin[leaves[i]];
            const int32_t as = (int32_t)t.boxSize[leaves[i - 1]], bs = (int32_t)t.boxSize[leaves[i]];
            const int32_t ox = std::min((int32_t)a.x + as, (int32_t)b.x + bs) - std::max((int32_t)a.x, (int32_t)b.x);
            const int32_t oy = std::min((int32_t)a.y + as, (int32_t)b.y + bs) - std::max((int32_t)a.y, (int32_t)b.y);
            ASSERT_TRUE((ox == 0 && oy > 0) || (oy == 0 && ox > 0)) << "round " << round << " leaf " << i;
        }
    }
}

TEST_F(BoxMapTest, ReDecidingNeverGrowsTheWarmPool) {
    std::mt19937 rng(78);
    // Warm up: both maps fully split hold the most buffers a chunk needs.
    for (TrnBoxMap& map : m_maps) {
        TrnBoxMapClear(&map);
        for (uint32_t b = 0; b < BOX_SPLITTABLE_COUNT; ++b)
            TrnBoxMapSplit(&map, b);
        ASSERT_TRUE(TrnBoxMapBuildLeaves(&map));
    }
    const uint32_t warm = m_pool.buffers.Count();
    EXPECT_EQ(warm, 1u + 2 * 64);
    for (int round = 0; round < 10000; ++round) {
        // The decision: a new map is built in the previous slot, then
        // becomes current and the old one is kept as previous.
        TrnBoxMap& next = m_maps[round & 1];
        RandomSplits(&next, &rng, (round % 7) / 6.0);
        ASSERT_TRUE(TrnBoxMapBuildLeaves(&next));
        TrnBoxMapCopy(&m_maps[(round + 1) & 1], &next);
        TrnBoxMapTakeLeaves(&next, &m_maps[(round + 1) & 1]);
    }
    EXPECT_EQ(m_pool.buffers.Count(), warm);
}

TEST_F(BoxMapTest, ChainSizesAndLeafLookups) {
    TrnBoxMap& map = m_maps[0];
    ASSERT_TRUE(TrnBoxMapBuildLeaves(&map));
    EXPECT_EQ(Leaves(map), std::vector<uint16_t>{0}) << "no split: box 0 inline";
    EXPECT_EQ(map.m_leaves.m_head, 0);

    TrnBoxMapSplit(&map, 0);
    TrnBoxMapSplit(&map, 1);  // 3 + 4 = 7 leaves
    ASSERT_TRUE(TrnBoxMapBuildLeaves(&map));
    EXPECT_EQ(map.m_leaves.m_count, 7);
    EXPECT_NE(map.m_leaves.m_head, 0);
    EXPECT_EQ(m_pool.buffers[map.m_leaves.m_head].next, 0) << "one buffer";
    EXPECT_EQ(TrnBoxMapLeafOf(&map, 5), 5u) << "present box";
    EXPECT_EQ(TrnBoxMapLeafOf(&map, 4 * 5 + 1), 5u) << "below the unsplit box 5";
    EXPECT_EQ(TrnBoxMapLeafOf(&map, 4 * 9 + 1), 2u) << "box 9 is not present: its parent 2 is the leaf";
    EXPECT_EQ(TrnBoxMapLeafOf(&map, 0), 0u);
    EXPECT_EQ(map.m_sequence, 1u + 2 * 3);

    TrnBoxMapSetAll(&map);
    EXPECT_EQ(map.m_sequence, 1024u);
    EXPECT_EQ(map.m_checksum, 0xFFFFFFFFu);
    ASSERT_TRUE(TrnBoxMapBuildLeaves(&map));
    EXPECT_EQ(map.m_leaves.m_count, 1024);
    uint32_t buffers = 0;
    for (uint16_t b = map.m_leaves.m_head; b; b = m_pool.buffers[b].next)
        ++buffers;
    EXPECT_EQ(buffers, 64u);

    // Two maps are equal for change detection by sequence and checksum.
    TrnBoxMap& other = m_maps[1];
    TrnBoxMapClear(&map);
    TrnBoxMapClear(&other);
    TrnBoxMapSplit(&map, 0);
    TrnBoxMapSplit(&other, 0);
    EXPECT_TRUE(TrnBoxMapEqual(&map, &other));
    TrnBoxMapSplit(&map, 2);
    TrnBoxMapSplit(&other, 3);
    EXPECT_FALSE(TrnBoxMapEqual(&map, &other));
}

TEST_F(BoxMapTest, AFullPoolCollapsesTheMapInsteadOfLosingLeaves) {
    m_pool.maxBuffers = 1 + 10;  // room for 160 leaves beyond the inline four
    TrnBoxMap& map = m_maps[0];
    TrnBoxMapSetAll(&map);
    EXPECT_FALSE(TrnBoxMapBuildLeaves(&map));
    EXPECT_EQ(Leaves(map), std::vector<uint16_t>{0});
    EXPECT_FALSE(TrnBoxMapIsSplit(&map, 0));
    EXPECT_EQ(m_pool.buffers.Count(), 11u);
    // The buffers taken before it ran out went back to the free list.
    TrnBoxMapClear(&map);
    for (uint32_t b = 0; b < 5; ++b)
        TrnBoxMapSplit(&map, b);  // 16 leaves
    EXPECT_TRUE(TrnBoxMapBuildLeaves(&map));
    EXPECT_EQ(m_pool.buffers.Count(), 11u);
}

TEST_F(BoxMapTest, TriangleBitsOfABoxAreClearedAlone) {
    TrnBoxMap& map = m_maps[0];
    MemSet(map.m_triBits, 0xFF, 512);
    // A one-cell box at a half-byte offset clears only its own nibble.
    uint32_t cell = 341;
    while (TrnTablesGet().bitOffset[cell] % 8 != 4)
        ++cell;
    TrnBoxMapTriClearBox(&map, cell);
    const uint32_t o = TrnTablesGet().bitOffset[cell];
    EXPECT_EQ(map.m_triBits[o / 8], 0x0F);
    EXPECT_FALSE(TrnBoxMapTriPresent(&map, cell, 0));
    EXPECT_TRUE(TrnBoxMapTriPresent(&map, cell - 1, 0));
    // A box of 2 cells: 14 bits, the byte's two bits above them stay.
    TrnBoxMapTriClearBox(&map, 85);
    const uint32_t o85 = TrnTablesGet().bitOffset[85];
    EXPECT_EQ(map.m_triBits[o85 / 8], 0);
    EXPECT_EQ(map.m_triBits[o85 / 8 + 1], 0xC0);
    EXPECT_FALSE(TrnBoxMapIsTriSplit(&map, 85, 0));
    TrnBoxMapTriSet(&map, 85, 3);
    EXPECT_TRUE(TrnBoxMapIsTriSplit(&map, 85, 0)) << "node 0's second child";
    EXPECT_FALSE(TrnBoxMapIsTriSplit(&map, 85, 6)) << "last-level nodes never split";
}

}  // namespace terrain_boxmap_test
