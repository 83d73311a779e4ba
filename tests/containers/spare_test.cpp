/*
 * Checks a pool that hands out elements of one size from chunks of growing length. A pool goes
 * through SpareInit, then SpareAlloc and SpareFree in any mix, and SpareFreeAll gives back its
 * chunks and leaves it ready to start over. The growth test reads the pool's own fields to see
 * when a chunk is added, the reuse test pins the order in which freed elements return, and the
 * random test compares addresses and contents of live elements with a model.
 */
#include "vxtest.h"
#include "base/rtl/spare.h"

#include <map>
#include <random>
#include <set>
#include <string.h>
#include <vector>

// Allocates until the pool takes a new chunk; returns that chunk's element count.
static unsigned NextChunk(Spare* pool, size_t size, std::vector<void*>* got) {
    // A changed m_chunks is the sign of a new chunk. The call stops after taking one element from
    // it, so with size 20 the first call allocates once and the second 12 times: the 11 left over,
    // then one from the chunk of 24.
    void* chunks = pool->m_chunks;
    while (pool->m_chunks == chunks || !got->size())
        got->push_back(SpareAlloc(pool, size, "SpareTest"));
    return pool->m_nextCount;
}

TEST(Spare, ChunksGrowGeometricallyWithinTheirBounds) {
    Spare pool;
    SpareInit(&pool);
    std::vector<void*> got;
    std::vector<unsigned> counts;
    for (int i = 0; i < 10; ++i)
        counts.push_back(NextChunk(&pool, 20, &got));
    EXPECT_EQ(counts, (std::vector<unsigned>{12, 24, 48, 96, 192, 384, 768, 1536, 1638, 1638}));
    std::set<void*> distinct(got.begin(), got.end());
    EXPECT_EQ(distinct.size(), got.size());

    SpareFreeAll(&pool);
    EXPECT_EQ(pool.m_chunks, nullptr);
    got.clear();
    EXPECT_EQ(NextChunk(&pool, 20, &got), 12u);  // starts again at the smallest chunk
    SpareFreeAll(&pool);

    struct Case {
        size_t size;
        unsigned first, limit;
    } cases[] = {
#if defined(__i386__)
        {4, 64, 8192},  // the smallest element holds a 32-bit link
#endif
        {8, 32, 4096}, {1000, 1, 512}, {300, 1, 512}, {64, 4, 512}};
    // The expected counts fit a first chunk of 256 bytes but at least one element, and a limit of
    // 32768 bytes but at least 512 elements: size 64 gives 4 and 512.
    for (const Case& c : cases) {
        got.clear();
        unsigned first = NextChunk(&pool, c.size, &got), last = first;
        for (int i = 0; i < 14; ++i)
            last = NextChunk(&pool, c.size, &got);
        EXPECT_EQ(first, c.first) << c.size;
        EXPECT_EQ(last, c.limit) << c.size;
        SpareFreeAll(&pool);
    }
}

TEST(Spare, FreedElementsComeBackFirst) {
    Spare pool;
    SpareInit(&pool);
    void* a = SpareAlloc(&pool, 8, "SpareTest");
    void* b = SpareAlloc(&pool, 8, "SpareTest");
    EXPECT_NE(a, b);
    SpareFree(&pool, a);
    SpareFree(&pool, b);
    EXPECT_EQ(SpareAlloc(&pool, 8, "SpareTest"), b);
    EXPECT_EQ(SpareAlloc(&pool, 8, "SpareTest"), a);
    SpareFreeAll(&pool);
}

TEST(SpareModel, LiveElementsNeverOverlap) {
    std::mt19937 rng(17);
    Spare pool;
    SpareInit(&pool);
    const size_t size = 12;
    std::set<uint8_t*> addresses;
    std::vector<std::pair<uint8_t*, uint8_t>> live;  // element, the stamp written into it
    for (uint32_t op = 0; op < 100000; ++op) {
        if (live.empty() || rng() % 3) {
            uint8_t* e = (uint8_t*)SpareAlloc(&pool, size, "SpareTest");
            auto next = addresses.lower_bound(e);
            // Checking the two neighbours is enough, because the elements already in the set
            // passed the same check and do not overlap each other.
            ASSERT_TRUE(next == addresses.end() || *next >= e + size);
            ASSERT_TRUE(next == addresses.begin() || *std::prev(next) + size <= e);
            memset(e, (uint8_t)op, size);
            addresses.insert(e);
            live.push_back({e, (uint8_t)op});
        } else {
            size_t at = rng() % live.size();
            // The stamp must be read before the element is freed, since the pool may then use its
            // memory for a link.
            for (size_t i = 0; i < size; ++i)
                ASSERT_EQ(live[at].first[i], live[at].second);  // nobody else wrote into it
            SpareFree(&pool, live[at].first);
            addresses.erase(live[at].first);
            live[at] = live.back();
            live.pop_back();
        }
    }
    SpareFreeAll(&pool);
}
