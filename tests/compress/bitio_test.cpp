/*
 * Packs bit fields of 0 to 32 bits into a byte array and reads them back in the same order. The
 * stream holds no widths, so reader and writer must agree on them. Reading past the data gives
 * zero bits and sets the end flag.
 */
#include "vxtest.h"
#include "base/compress/bitio.h"

#include <random>
#include <vector>

TEST(BitIo, FieldsPackFromTheLowBitUp) {
    TArray<uint8_t> bytes;
    BitWriter w;
    BitWriterInit(&w, &bytes);
    BitWriterWrite(&w, 3, 5);
    BitWriterWrite(&w, 6, 33);
    BitWriterFlush(&w);
    // 5 takes bits 0 to 2 and 33 the six above, so the value is 5 + 33 * 8 = 0x10D, stored low
    // byte first. The flush fills the last 7 bits with zeros.
    ASSERT_EQ(bytes.Count(), 2u);
    EXPECT_EQ(bytes[0], 0x0D);
    EXPECT_EQ(bytes[1], 0x01);

    BitReader r;
    BitReaderInit(&r, bytes);
    EXPECT_EQ(BitReaderRead(&r, 0), 0u);
    EXPECT_FALSE(r.m_endFlag);  // no bits asked, so no end
    EXPECT_EQ(BitReaderRead(&r, 3), 5u);
    EXPECT_EQ(BitReaderRead(&r, 6), 33u);
    EXPECT_FALSE(r.m_endFlag);
    EXPECT_EQ(BitReaderBytesRead(&r), 2u);
    EXPECT_FALSE(BitReaderIsEnd(&r));  // the fill bits are still buffered
    // Seven fill bits are left, so asking for 8 runs one past the end.
    EXPECT_EQ(BitReaderRead(&r, 8), 0u);
    EXPECT_TRUE(r.m_endFlag);
    EXPECT_TRUE(BitReaderIsEnd(&r));
    EXPECT_EQ(BitReaderRead(&r, 0), 0u);
}

TEST(BitIo, WholeWordsAndEmptyReaders) {
    const uint8_t word[5] = {0x78, 0x56, 0x34, 0x12, 0xFF};
    BitReader r;
    BitReaderInit(&r, word, 5);
    EXPECT_EQ(BitReaderRead(&r, 32), 0x12345678u);
    EXPECT_EQ(BitReaderRead(&r, 4), 0xFu);
    EXPECT_EQ(BitReaderRead(&r, 32), 0xFu);  // 4 bits left, then zeros
    EXPECT_TRUE(r.m_endFlag);

    BitReaderInit(&r);
    EXPECT_TRUE(BitReaderIsEnd(&r));
    EXPECT_EQ(BitReaderRead(&r, 1), 0u);
    EXPECT_TRUE(r.m_endFlag);
}

TEST(BitIo, RandomFieldsRoundTrip) {
    std::mt19937 rng(9);
    std::vector<std::pair<unsigned, uint32_t>> fields;
    TArray<uint8_t> bytes;
    BitWriter w;
    BitWriterInit(&w, &bytes);
    unsigned bits = 0;
    for (int i = 0; i < 5000; ++i) {
        unsigned n = rng() % 33;
        // Width 32 is handled apart because shifting a 32-bit 1 by 32 is undefined; width 0 gives
        // mask 0.
        uint32_t v = n == 32 ? rng() : rng() & ((1u << n) - 1);
        fields.push_back({n, v});
        BitWriterWrite(&w, n, v);
        bits += n;
    }
    BitWriterFlush(&w);
    EXPECT_EQ(bytes.Count(), (bits + 7) / 8);
    BitReader r;
    BitReaderInit(&r, bytes);
    for (auto f : fields)
        ASSERT_EQ(BitReaderRead(&r, f.first), f.second);
    EXPECT_FALSE(r.m_endFlag);
}

TEST(BitIo, WriterMisuseIsAnAssertion) {
    TArray<uint8_t> bytes;
    BitWriter w;
    BitWriterInit(&w, &bytes);
    // The mask of a 3-bit field is 7, so 8 is the smallest value that does not fit.
    EXPECT_ASSERTION(BitWriterWrite(&w, 3, 8), "!(value & ~MathBitMaskCreate(bitCount))");
    BitWriterInit(&w);
    EXPECT_ASSERTION(BitWriterWrite(&w, 1, 1), "m_targetArray");
    EXPECT_ASSERTION(BitWriterFlush(&w), "m_targetArray");
}
