/*
 * Checks the clock and the two random generators. Tests that touch a thread's time or generator
 * state run on the ContextTest fixture, which puts a new property context in place for each test
 * and takes it away afterwards. The clock can answer from the OS or from that context, which must
 * first be given a start time and then moves only when it is advanced. The context generator is
 * compared with the recurrence worked out in the test, and the stand-alone RandomLcg with a list
 * of known values.
 */
#include "vxtest.h"
#include "base/rtl/prop.h"
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "base/rtl/exe/exetime.h"

#include <set>
#include <vector>

// Runs the test body on a fresh property context of its own.
class ContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = PropContextGet();
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
    }
    // The order matters: the clock goes back to the OS first, and the thread leaves the context
    // before that context is destroyed.
    void TearDown() override {
        TimeUseRealClock();
        PropContextSet(m_saved);
        PropContextDestroy(m_context);
    }
    // The context the thread had before the test; it is only put back, not owned.
    PropContext* m_saved;
    PropContext* m_context;
};

// FILETIME counts 100 ns units from 1601. From there to 2001 is one full Gregorian cycle of
// 146,097 days. Seconds counted from 2001 fit 32 bits, and the largest value must survive the trip
// through 64 bits.
TEST(Time, EpochConversions) {
    EXPECT_EQ(TIME_EPOCH_2001, 126227808000000000ull);
    EXPECT_EQ(TIME_EPOCH_2001, 146097ull * 86400 * 10000000);  // 400 years of days
    EXPECT_EQ(TimeSecondsToFileTime(0), TIME_EPOCH_2001);
    EXPECT_EQ(TimeFileTimeToSeconds(TIME_EPOCH_2001), 0u);
    EXPECT_EQ(TimeFileTimeToSeconds(TimeSecondsToFileTime(0xFFFFFFFF)), 0xFFFFFFFFu);
    EXPECT_EQ(TimeFileTimeToSeconds(TIME_EPOCH_2001 + 9999999), 0u);  // truncates
}

TEST(Time, SplitDuration) {
    struct Case { uint32_t seconds; unsigned unit; uint32_t count; };
    // Each pair of neighbours sits on both sides of a limit. A year is 31,556,926 seconds and a
    // twelfth of it is 2,629,743.8, so 2,629,743 seconds are still 4 weeks and one more second
    // makes a month. The largest input gives 136 years.
    const Case cases[] = {
        {0, TIME_UNIT_SECONDS, 0},        {59, TIME_UNIT_SECONDS, 59},   {60, TIME_UNIT_MINUTES, 1},
        {3599, TIME_UNIT_MINUTES, 59},    {3600, TIME_UNIT_HOURS, 1},    {86399, TIME_UNIT_HOURS, 23},
        {3 * 86400 + 5 * 3600, TIME_UNIT_DAYS, 3},                       {604799, TIME_UNIT_DAYS, 6},
        {604800, TIME_UNIT_WEEKS, 1},     {2629743, TIME_UNIT_WEEKS, 4}, {2629744, TIME_UNIT_MONTHS, 1},
        {31556925, TIME_UNIT_MONTHS, 11}, {31556926, TIME_UNIT_YEARS, 1}, {0xFFFFFFFF, TIME_UNIT_YEARS, 136},
    };
    for (const Case& c : cases) {
        // Preset to 99 so that an output left unwritten shows up.
        unsigned unit = 99;
        uint32_t count = 99;
        TimeSplitDuration(c.seconds, &unit, &count);
        EXPECT_EQ(unit, c.unit) << c.seconds;
        EXPECT_EQ(count, c.count) << c.seconds;
    }
}

TEST_F(ContextTest, ContextClockAdvancesAndRealClockIgnoresIt) {
    // The extra 5 units check that whole seconds are cut off, not rounded. Sixteen milliseconds
    // are 160,000 units of 100 ns.
    const uint64_t start = TimeSecondsToFileTime(3600 * 24 * 365) + 5;
    TimeSetContext(start, 1000);
    TimeUseContextClock();
    EXPECT_EQ(TimeGetMs(), 1000u);
    EXPECT_EQ(TimeGetFileTime(), start);
    EXPECT_EQ(TimeAdvance(16), 1016u);
    EXPECT_EQ(TimeGetMs(), 1016u);
    EXPECT_EQ(TimeGetFileTime(), start + 160000);
    EXPECT_EQ(TimeGetSeconds(), 3600u * 24 * 365);
    EXPECT_EQ(TimeGetMinutes(), 60u * 24 * 365);

    // The real-time reads never look at the context.
    uint32_t real = TimeGetRealMs();
    // Adding 1000 before the unsigned comparison accepts a difference of up to a second either
    // way, even when the millisecond counter wraps between the two reads.
    EXPECT_LT((uint32_t)(real - ExeTimeGetMs() + 1000), 2000u);

    TimeUseRealClock();
    EXPECT_NE(TimeGetMs(), 1016u);
    EXPECT_LT((uint32_t)(TimeGetMs() - ExeTimeGetMs() + 1000), 2000u);
    EXPECT_NE(TimeGetFileTime(), start + 160000);
    EXPECT_GT(TimeGetSeconds(), 20u * 365 * 86400);  // the OS clock is well past 2021

    // Advancing goes on while the OS clock answers, and wraps the counter.
    EXPECT_EQ(TimeAdvance(0xFFFFFFFF), 1015u);
}

TEST_F(ContextTest, ThreadWithoutTimeContextReadsTheOsClock) {
    TimeUseContextClock();
    PropContext* bare = PropContextCreate(PROP_FLAG_NO_SLOTS);
    PropContextSet(bare);
    EXPECT_LT((uint32_t)(TimeGetMs() - ExeTimeGetMs() + 1000), 2000u);
    PropContextSet(nullptr);  // the default context has no time context either
    EXPECT_LT((uint32_t)(TimeGetMs() - ExeTimeGetMs() + 1000), 2000u);
    // The fixture's context must be current again before the bare one is destroyed.
    PropContextSet(m_context);
    PropContextDestroy(bare);
}

// A start time of 0 means not set. Hence 0 is refused as a start time, reading or advancing needs
// a start time first, and a context takes one only once.
TEST_F(ContextTest, TimeContextAssertions) {
    EXPECT_ASSERTION(TimeSetContext(0, 1), "realTime");
    EXPECT_ASSERTION(TimeAdvance(1), "context->realTime");
    EXPECT_ASSERTION({
        TimeUseContextClock();
        TimeGetMs();
    }, "context->realTime");
    EXPECT_ASSERTION({
        TimeSetContext(TIME_EPOCH_2001, 0);
        TimeSetContext(TIME_EPOCH_2001, 0);
    }, "!context->realTime");
}

// Takes values from the current context's generator, so two calls in a row return different
// stretches of the sequence.
static std::vector<uint32_t> Draw(unsigned n) {
    std::vector<uint32_t> v;
    for (unsigned i = 0; i < n; ++i)
        v.push_back(RandomGet());
    return v;
}

TEST_F(ContextTest, RandomFollowsTheMultiplyWithCarryPair) {
    RandomSeed(7, 11);
    uint32_t w = 7, z = 11;
    // With seeds 7 and 11 the first step gives w = 126000 and z = 406659, so the first value is (z
    // << 16) + w = 0x3484EC30 in 32 bits.
    for (int i = 0; i < 1000; ++i) {
        z = 36969 * (z & 0xFFFF) + (z >> 16);
        w = 18000 * (w & 0xFFFF) + (w >> 16);
        ASSERT_EQ(RandomGet(), (z << 16) + w) << i;
    }
    const RandomContext* context = (const RandomContext*)PropContextGetSlot(PROP_SLOT_RANDOM);
    // The context keeps the seeds beside the running state; a thousand draws leave them alone.
    EXPECT_EQ(context->wSeed, 7u);
    EXPECT_EQ(context->zSeed, 11u);
}

TEST_F(ContextTest, ReseedingReproducesAFreshContext) {
    std::vector<uint32_t> fresh = Draw(64);
    // Seeds of 0 stand for the defaults a new context starts with.
    RandomSeed(0, 0);
    EXPECT_EQ(Draw(64), fresh);

    // Each property context has its own generator.
    PropContext* other = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(other);
    EXPECT_EQ(Draw(64), fresh);
    PropContextSet(m_context);
    PropContextDestroy(other);
    RandomSeed(0, 0);
    Draw(64);
    EXPECT_NE(Draw(64), fresh);

    // A zero seed takes the default of that word only.
    RandomSeed(5, 0);
    std::vector<uint32_t> half = Draw(8);
    RandomSeed(5, 1);
    EXPECT_NE(Draw(8), half);
}

TEST_F(ContextTest, RandomRanges) {
    // The upper bound is excluded, so equal bounds span nothing; the lower bound comes back.
    EXPECT_EQ(RandomRange(5, 5), 5u);  // no division by zero
    std::set<uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        uint32_t v = RandomRange(10, 16);
        ASSERT_GE(v, 10u);
        ASSERT_LT(v, 16u);
        seen.insert(v);
        float f = RandomFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        float g = RandomRangeFloat(-2.0f, 2.0f);
        ASSERT_GE(g, -2.0f);
        ASSERT_LT(g, 2.0f);
    }
    EXPECT_EQ(seen.size(), 6u);
}

TEST(Random, DefaultContextServesThreadsWithoutTheirOwn) {
    PropContext* saved = PropContextGet();
    // With no context set, the default one answers. Unlike the clock's slot, its random slot is
    // filled.
    PropContextSet(nullptr);
    EXPECT_NE(PropContextGetSlot(PROP_SLOT_RANDOM), nullptr);
    RandomGet();
    PropContextSet(saved);
}

// A bare context does not fall back on the default one: its empty slot asserts.
TEST(RandomDeath, MissingContextAsserts) {
    PropContext* bare = PropContextCreate(PROP_FLAG_NO_SLOTS);
    EXPECT_ASSERTION({
        PropContextSet(bare);
        RandomGet();
    }, "context");
    PropContextDestroy(bare);
}

TEST(RandomLcg, ParkMillerSequence) {
    RandomLcg lcg;
    RandomLcgSeed(&lcg, 1);
    // The fifth and eighth steps take the negative branch, which adds 2^31
    // and so lands one above the textbook value.
    const uint32_t expected[] = {48271, 182605794, 1291394886, 1914720637, 2078669042, 407403954, 1288507955, 2146111392};
    for (uint32_t e : expected)
        EXPECT_EQ(RandomLcgNext(&lcg), e);
    // Drawing changes only the state; the seed stays readable.
    EXPECT_EQ(lcg.seed, 1u);

    RandomLcg a, b;
    // A seed of 0 is replaced by another value and that value is stored, so the run can be
    // repeated from a.seed.
    RandomLcgSeed(&a, 0);
    EXPECT_NE(a.seed, 0u);
    RandomLcgSeed(&b, a.seed);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(RandomLcgNext(&a), RandomLcgNext(&b));

    lcg.state = 0x7FFFFFFF;  // 48271 * m mod m is 0: the state must not stick at 0
    EXPECT_NE(RandomLcgNext(&lcg), 0u);
    EXPECT_NE(RandomLcgNext(&lcg), 0u);
}

TEST(RandomLcg, RangesAndFloats) {
    RandomLcg lcg;
    RandomLcgSeed(&lcg, 42);
    std::set<uint32_t> seen;
    for (int i = 0; i < 600; ++i) {
        // Both bounds are included here, as with a die, while RandomRange leaves out the upper
        // one.
        uint32_t v = RandomLcgRange(&lcg, 1, 6);
        ASSERT_GE(v, 1u);
        ASSERT_LE(v, 6u);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 6u);
    // The span 0xFFFFFFFF - 0 + 1 wraps to 0 in 32 bits and would be a division by zero.
    RandomLcgRange(&lcg, 0, 0xFFFFFFFF);  // the full range has no modulus
    EXPECT_EQ(RandomLcgRange(&lcg, 9, 9), 9u);

    // States from 2^31 - 64 up round to exactly 1.0.
    lcg.state = 818180103;  // next: 2^31 - 64
    EXPECT_EQ(RandomLcgFloat(&lcg), 1.0f);
    lcg.state = 1065845191;  // next: 2^31 - 65
    EXPECT_LT(RandomLcgFloat(&lcg), 1.0f);
    lcg.state = 0;
    EXPECT_GT(RandomLcgFloat(&lcg), 0.0f);
}
