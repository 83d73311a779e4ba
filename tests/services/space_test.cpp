#include "vxtest.h"
#include "base/services/space.h"
#include "base/rtl/mem.h"

#include <stdlib.h>
#include <string.h>

// One pool per process: each test returns every block it takes.

TEST(Space, SmallerRequestReusesTheFreedBlock) {
    void* a = SpaceAlloc(100, 0);
    SpaceFree(a);
    void* b = SpaceAlloc(50, 0);
    EXPECT_EQ(a, b);
    SpaceFree(b);
}

TEST(Space, LargestFreeBlockGrowsAndTheSmallOneStaysFree) {
    void* big = SpaceAlloc(1000, 0);
    void* small = SpaceAlloc(10, 0);
    SpaceFree(small);
    SpaceFree(big);
    void* grown = SpaceAlloc(2000, SPACE_FLAG_ZERO);
    EXPECT_GE(MemSize(grown), 2000u);
    const unsigned char* p = (const unsigned char*)grown;
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(p[i], 0);
    // The 10-byte block is still free and serves the next small request.
    void* again = SpaceAlloc(8, 0);
    EXPECT_EQ(again, small);
    SpaceFree(again);
    SpaceFree(grown);
}

TEST(Space, LargeBlocksAreNeverPooled) {
    void* pooled = SpaceAlloc(SPACE_POOL_MAX_BYTES, 0);
    SpaceFree(pooled);
    void* large = SpaceAlloc(SPACE_POOL_MAX_BYTES + 1, 0);
    EXPECT_NE(large, pooled);
    memset(large, 0x5A, SPACE_POOL_MAX_BYTES + 1);
    SpaceFree(large);  // freed, not kept
    void* next = SpaceAlloc(16, 0);
    EXPECT_EQ(next, pooled);  // the 64 KiB block is the largest free one
    SpaceFree(next);
}

TEST(SpaceDeath, ForeignPointerAsserts) {
    EXPECT_ASSERTION(
        {
            int local = 0;
            SpaceFree(&local);
        },
        "Assertion: space");
}

// A large block still lent at exit is reported like a small one.  The exit
// runs the program's exit handlers: only a process of its own may take it.
TEST(SpaceDeath, BlockStillLentAtExitAsserts) {
    EXPECT_ASSERTION_EXIT(
        {
            SpaceAlloc(SPACE_POOL_MAX_BYTES + 1, 0);
            exit(0);
        },
        "Assertion: spaceReleased");
}
