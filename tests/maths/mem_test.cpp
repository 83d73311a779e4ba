/*
 * Checks the comparing, copying and filling routines on small buffers whose results can be read by
 * eye. The cases concentrate on byte order, unaligned addresses, overlapping ranges and bytes next
 * to the written range.
 */
#include "vxtest.h"
#include "base/rtl/mem.h"

#include <stdint.h>

TEST(Mem, CompareIsBytewiseUnsigned) {
    struct Case { const char* a; const char* b; size_t bytes; int result; };
    const Case cases[] = {
        {"", "", 0, 0},
        {"abcdefgh", "abcdefgh", 8, 0},
        {"abcdefgX", "abcdefgY", 7, 0},          // difference beyond the count
        {"abcdefgX", "abcdefgY", 8, -1},
        {"\x01\x00\x00\x02", "\x02\x00\x00\x01", 4, -1},  // a little-endian word compare would say 1
        {"abcd\x01" "zzz", "abcd\x02" "aaa", 8, -1},
        {"\x80", "\x7F", 1, 1},                  // unsigned: 0x80 above 0x7F
        {"abcde\xFF", "abcde\x00", 6, 1},
        {"ab", "ac", 2, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MemCmp(c.a, c.b, c.bytes), c.result) << c.a;
        // Swapping the operands must exactly negate the result, which is held to -1, 0 or 1.
        EXPECT_EQ(MemCmp(c.b, c.a, c.bytes), -c.result) << c.a;
    }
    // Unaligned starts.
    char x[16] = "_0123456789abcd", y[16] = "0123456789abce";
    EXPECT_EQ(MemCmp(x + 1, y, 13), 0);
    EXPECT_EQ(MemCmp(x + 1, y, 14), -1);
}

TEST(Mem, CopiesAndFills) {
    uint32_t words[6] = {1, 2, 3, 4, 5, 6};
    // The count is in words. Each copied word is read again as the next source, so the 1 spreads,
    // and words[5] is untouched.
    MemCopyWords(words + 1, words, 4);  // forward: the first word repeats
    const uint32_t repeated[6] = {1, 1, 1, 1, 1, 6};
    EXPECT_EQ(MemCmp(words, repeated, sizeof(words)), 0);

    unsigned char bytes[13];
    const uint32_t source[3] = {0x11223344, 0x55667788, 0x99AABBCC};
    MemZero(bytes, sizeof(bytes));
    MemCopyWords(bytes + 1, source, 3);  // unaligned destination
    EXPECT_EQ(MemCmp(bytes + 1, source, 12), 0);
    EXPECT_EQ(bytes[0], 0);

    char text[8] = "abcdefg";
    // The ranges overlap as above, but here the source must arrive as it was before the call.
    MemMove(text + 1, text, 5);
    EXPECT_STREQ(text, "aabcdeg");
    MemSet(text, 'z', 3);
    EXPECT_STREQ(text, "zzzcdeg");
    MemCopy(text, "12", 2);
    EXPECT_STREQ(text, "12zcdeg");
}
