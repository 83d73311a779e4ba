/*
 * Checks a growing hash set of 32-bit ids, once at the exact point where its table doubles and
 * once with random batches compared against a std::set.
 */
#include "vxtest.h"
#include "base/services/idcache.h"

#include <random>
#include <set>

TEST(IdCache, GrowsAtTheTwentySecondId) {
    IdCache cache = {};
    IdCacheInit(&cache, 10);
    EXPECT_EQ(cache.slots, 32u);
    // The table may be two thirds full: 21 * 3 = 63 stays below 32 * 2 = 64, while 22 * 3 = 66
    // passes it and doubles the slots.
    for (uint32_t id = 1; id <= 21; ++id) {
        EXPECT_EQ(IdCacheAdd(&cache, id * 7919u), 1);
        EXPECT_EQ(cache.slots, 32u) << id;
    }
    EXPECT_EQ(IdCacheAdd(&cache, 22 * 7919u), 1);
    EXPECT_EQ(cache.slots, 64u);
    EXPECT_EQ(cache.count, 22u);
    // A present id leaves the count alone.
    EXPECT_EQ(IdCacheAdd(&cache, 7919u), 0);
    EXPECT_EQ(cache.count, 22u);
    for (uint32_t id = 1; id <= 22; ++id)
        EXPECT_TRUE(IdCacheContains(&cache, id * 7919u));
    EXPECT_FALSE(IdCacheContains(&cache, 5));
    IdCacheClear(&cache);
    EXPECT_EQ(cache.count, 0u);
    EXPECT_EQ(cache.slots, 64u);
    EXPECT_FALSE(IdCacheContains(&cache, 7919u));
    IdCacheDestroy(&cache);
}

TEST(IdCache, BatchesAndDuplicatesAgainstASetModel) {
    std::mt19937 rng(5);
    IdCache cache = {};
    std::set<uint32_t> model;
    for (int round = 0; round < 300; ++round) {
        uint32_t batch[40];
        unsigned n = rng() % 40;
        for (unsigned i = 0; i < n; ++i) {
            batch[i] = rng() % 3000;  // repeats and 0 included
            if (batch[i])
                model.insert(batch[i]);
        }
        IdCacheAdd(&cache, n, batch);
        ASSERT_EQ(cache.count, model.size());
        // The + 3 leaves room for the id that crosses the limit, and keeps the check true for a
        // zero-filled cache after an empty first batch.
        ASSERT_LT(cache.count * 3, cache.slots * 2 + 3);
    }
    for (uint32_t id = 0; id < 3000; ++id)
        ASSERT_EQ(IdCacheContains(&cache, id), model.count(id) ? 1 : 0) << id;
    IdCacheDestroy(&cache);
}
