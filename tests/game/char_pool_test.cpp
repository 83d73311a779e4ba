// Value pools: evaluation against the agent-world clock, changes, maxima.
#include "vxtest.h"

#include "vx/char/charpool.h"

#include "base/rtl/log.h"

#include <math.h>

namespace {

CharPool Pool(float current, float maximum, float rate, uint32_t time) { return CharPool{ current, maximum, rate, time }; }

}  // namespace

TEST(CharPool, EvaluationStopsAtZeroAndAtTheMaximum) {
    CharPool init;
    CharPoolInit(&init);
    EXPECT_EQ(init.current, 1.0f);
    EXPECT_EQ(init.maximum, 1.0f);
    EXPECT_EQ(init.rate, 0.0f);
    EXPECT_EQ(init.time, 0u);

    const struct {
        CharPool pool;
        uint32_t now;
        float    value;
    } cases[] = {
        { Pool(3, 100, -5, 1000), 3000, 0 },            // drains to 0, not -7
        { Pool(3, 100, -1, 1000), 2000, 2 },
        { Pool(-2, 100, -5, 1000), 9000, -2 },          // at or below 0 it does not drain further
        { Pool(-2, 100, 1, 1000), 2000, -1 },           // but it regenerates
        { Pool(90, 100, 4, 1000), 6000, 100 },          // stops at the maximum
        { Pool(10, 100, 2, 0xFFFFF000), 0x00000F40, 26 },  // 8 s across the wrap of the clock
        { Pool(50, 100, 0, 5000), 5000, 50 },
    };
    for (auto c : cases) {
        CharPool pool = c.pool;
        EXPECT_FLOAT_EQ(CharPoolGetValue(&pool, c.now), c.value) << c.pool.current << " rate " << c.pool.rate;
        EXPECT_EQ(pool.time, c.pool.time);  // a read changes nothing
        EXPECT_FLOAT_EQ(CharPoolUpdate(&pool, c.now), c.value);
        EXPECT_EQ(pool.time, c.now);
        EXPECT_FLOAT_EQ(pool.current, c.value);
    }
}

TEST(CharPool, ChangesMaximaAndRates) {
    // Change: bounded above always, below only with clampLow.
    const struct {
        float base, delta;
        bool  clampLow;
        float current;
    } changes[] = {
        { 50, 60, false, 100 }, { 10, -30, false, -20 }, { 10, -30, true, 0 }, { -5, -3, true, -5 }, { -5, 3, true, -2 },
    };
    for (auto c : changes) {
        CharPool pool = Pool(1, 100, 0, 0);
        EXPECT_FLOAT_EQ(CharPoolChange(&pool, 77, c.base, c.delta, c.clampLow), c.current) << c.base << c.delta;
        EXPECT_EQ(pool.time, 77u);
    }

    // Maximum with and without keeping the gap.
    const struct {
        float    current, maximum;
        uint32_t range;
        bool     keepGap;
        float    after;
    } maxima[] = {
        { 70, 80, 100, true, 90 }, { 90, 100, 80, true, 70 }, { 70, 80, 100, false, 70 },
        { 90, 100, 80, false, 90 },  // stays above until the next evaluation
        { 95, 100, 110, true, 105 }, { 5, 10, 100, true, 95 },
    };
    for (auto c : maxima) {
        CharPool pool = Pool(c.current, c.maximum, 0, 10);
        EXPECT_EQ(CharPoolSetMax(&pool, 20, c.range, c.keepGap), 1u);
        EXPECT_FLOAT_EQ(pool.current, c.after) << c.current << " " << c.maximum << " -> " << c.range;
        EXPECT_EQ(pool.maximum, (float)c.range);
        EXPECT_EQ(CharPoolSetMax(&pool, 30, c.range, c.keepGap), 0u);  // unchanged
    }

    // A new rate: the old one applies up to now.
    CharPool pool = Pool(10, 100, 2, 1000);
    EXPECT_EQ(CharPoolSetRate(&pool, 3000, 2), 0u);
    EXPECT_EQ(pool.current, 10.0f);
    EXPECT_EQ(CharPoolSetRate(&pool, 3000, -1), 1u);
    EXPECT_FLOAT_EQ(pool.current, 14);
    EXPECT_FLOAT_EQ(CharPoolGetValue(&pool, 7000), 10);

    CharPoolSetFraction(&pool, 8000, 0.25f);
    EXPECT_FLOAT_EQ(pool.current, 25);
    EXPECT_EQ(pool.time, 8000u);
    CharPoolSetValue(&pool, 9000, 500);
    EXPECT_FLOAT_EQ(pool.current, 100);
    EXPECT_EQ(pool.time, 9000u);
}

// Server numbers that would poison a pool are refused and leave it whole.
TEST(CharPool, HostileNumbersAreRefused) {
    LogQueueReader* log = LogQueueOpen(0);
    const CharPool start = Pool(40, 100, 1, 500);
    const float bad[] = { NAN, INFINITY, -INFINITY };
    for (float v : bad) {
        CharPool pool = start;
        CharPoolChange(&pool, 900, v, 1, true);
        CharPoolChange(&pool, 900, 1, v, false);
        CharPoolSetValue(&pool, 900, v);
        CharPoolSetFraction(&pool, 900, v);
        EXPECT_EQ(CharPoolSetRate(&pool, 900, v), 0u);
        EXPECT_EQ(memcmp(&pool, &start, sizeof(pool)), 0) << v;
    }
    CharPool pool = start;
    CharPoolSetFraction(&pool, 900, 1.5f);
    EXPECT_EQ(CharPoolSetMax(&pool, 900, 0, true), 0u);
    CharPoolChange(&pool, 900, 3e38f, 3e38f, false);  // the sum overflows
    EXPECT_EQ(memcmp(&pool, &start, sizeof(pool)), 0);
    std::string text = TestDrainLog(log);
    EXPECT_NE(text.find("fraction 1.5 above 1"), std::string::npos) << text;
    EXPECT_NE(text.find("maximum 0"), std::string::npos) << text;
    LogQueueClose(log);

    // A huge rate over a long time saturates instead of going astray.
    CharPool fast = Pool(1, 100, 3e38f, 0);
    EXPECT_EQ(CharPoolGetValue(&fast, 0x7FFF0000), 100.0f);
    fast.rate = -3e38f;
    EXPECT_EQ(CharPoolGetValue(&fast, 0x7FFF0000), 0.0f);
}
