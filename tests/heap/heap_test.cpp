#include "vxtest.h"
#include "base/rtl/mem.h"

#include <windows.h>
#include <string.h>

static bool AllZero(const void* p, size_t n) {
    const unsigned char* b = (const unsigned char*)p;
    for (size_t i = 0; i < n; ++i)
        if (b[i])
            return false;
    return true;
}

TEST(Heap, ZeroFillOnAllocAndOnReallocWithoutBlock) {
    for (size_t n : {1u, 17u, 4096u, 1u << 20}) {
        void* a = MEM_ALLOC(n, MEM_FLAG_ZERO);
        EXPECT_TRUE(AllZero(a, n)) << n;
        void* b = MEM_REALLOC(nullptr, n, MEM_FLAG_ZERO);
        EXPECT_TRUE(AllZero(b, n)) << n;
        EXPECT_GE(MemSize(a), n);
        MemFree(a);
        MemFree(b);
    }
}

TEST(Heap, ZeroBytesGivesUniqueBlocks) {
    void* a = MEM_ALLOC(0, 0);
    void* b = MEM_ALLOC(0, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    MemFree(a);
    MemFree(b);
    MemFree(nullptr);
}

TEST(Heap, InPlaceReallocKeepsBlockOrRefusesIntact) {
    // Fill the heap around the block so growth in place is sometimes refused.
    for (size_t grow : {8u, 64u, 4096u, 1u << 20}) {
        unsigned char* block = (unsigned char*)MEM_ALLOC(64, 0);
        void* neighbour = MEM_ALLOC(64, 0);
        memset(block, 0xA5, 64);
        void* r = MEM_REALLOC(block, 64 + grow, MEM_FLAG_IN_PLACE);
        if (r) {
            EXPECT_EQ(r, block);
            EXPECT_GE(MemSize(block), 64 + grow);
        }
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(block[i], 0xA5);
        MemFree(block);
        MemFree(neighbour);
    }
}

TEST(Heap, MovingReallocKeepsContents) {
    unsigned char* p = (unsigned char*)MEM_ALLOC(100, 0);
    for (int i = 0; i < 100; ++i)
        p[i] = (unsigned char)i;
    p = (unsigned char*)MEM_REALLOC(p, 1 << 20, 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], i);
    MemFree(p);
}

// 2 GiB less a byte is more than a 32-bit process can have; a 64-bit one may
// well get it, so these run on i686 only.
#if defined(__i386__)
#define VX_SKIP_UNLESS_32BIT_ADDRESS_SPACE()
#else
#define VX_SKIP_UNLESS_32BIT_ADDRESS_SPACE() GTEST_SKIP() << "needs the 2 GiB address space of a 32-bit process"
#endif

TEST(Heap, RequestsThatMayFailReturnNull) {
    VX_SKIP_UNLESS_32BIT_ADDRESS_SPACE();
    // Sizes from outside data: more than a 32-bit process can have is null, not fatal.
    EXPECT_EQ(MEM_ALLOC(0x7FFFFFFE, MEM_FLAG_MAY_FAIL), nullptr);
    EXPECT_EQ(MEM_REALLOC(nullptr, 0x7FFFFFFE, MEM_FLAG_MAY_FAIL), nullptr);
    unsigned char* block = (unsigned char*)MEM_ALLOC(16, MEM_FLAG_MAY_FAIL);
    ASSERT_NE(block, nullptr);
    memset(block, 0x3C, 16);
    EXPECT_EQ(MEM_REALLOC(block, 0x7FFFFFFE, MEM_FLAG_MAY_FAIL), nullptr);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(block[i], 0x3C);  // the block is intact and still the caller's
    MemFree(block);
}

TEST(Heap, AllocCopy) {
    const char text[] = "copied";
    char* p = (char*)MEM_ALLOC_COPY(text, sizeof(text), 0);
    EXPECT_STREQ(p, text);
    MemFree(p);
}

TEST(Heap, StatusInMegabytes) {
    MemStatus s;
    MemGetStatus(&s);
    EXPECT_GT(s.totalPhysMb, 0u);
    EXPECT_LE(s.availPhysMb, s.totalPhysMb);
    EXPECT_LE(s.memoryLoad, 100u);
}

TEST(HeapDeath, SizeLimit) {
    // Reads the crash log.
    EXPECT_ASSERTION_EXIT(MEM_ALLOC(0x7FFFFFFF, 0), "Assertion: bytes < MAX_ALLOC");
    std::string log = TestReadCrashLog();
    EXPECT_NE(log.find("Assertion: bytes < MAX_ALLOC\r\nbase/os/win32/exe/exeheap.cpp("), std::string::npos) << log;
}

TEST(HeapDeath, TypedCountWhoseBytesOverflowIsRefused) {
    // 0x20000001 * 8 wraps to 8 bytes in a 32-bit size.
    EXPECT_ASSERTION(MEM_NEW_ZERO(uint64_t, 0x20000001), "Assertion: bytes < MAX_ALLOC");
}

TEST(HeapDeath, OutOfMemoryNamesTheCaller) {
    VX_SKIP_UNLESS_32BIT_ADDRESS_SPACE();
    // 0x7FFFFFFE bytes are accepted but cannot be had in a 32-bit process.
    // Reads the crash log.
    EXPECT_ASSERTION_EXIT(MemAlloc(0x7FFFFFFE, 0, "caller.cpp", 42), "Assertion: Out of memory");
    EXPECT_NE(TestReadCrashLog().find("Assertion: Out of memory\r\ncaller.cpp(42)"), std::string::npos);
}
