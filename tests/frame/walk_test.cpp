#include "vxtest.h"

#include "framewalk.h"

// Random operations with reacting procedures, the invariants checked after
// each one (see framewalk.h); the native build runs the same walk under the
// sanitizers (fuzz target framewalk).
TEST(FrameWalk, EveryInvariantHoldsOverTenThousandStepsPerSeed) {
    for (uint32_t seed : {1u, 2u, 3u, 20261215u, 0xBADC0DEu}) {
        FrameWalkSource source(seed);
        EXPECT_EQ(FrameWalkRun(source, 10000), "") << "seed " << seed;
    }
}
