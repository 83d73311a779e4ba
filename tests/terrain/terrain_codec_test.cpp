// The terrain codecs: bit reader edges, refused Huffman tables, the height
// decoder on the writer's records, the shadow run-length vectors and the
// light block coder.
#include "../map/terrainwriter.h"
#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/trnmap.h"
#include "vxtest.h"

#include <vector>

namespace terrain_codec_test {

TEST(TerrainBits, ReaderStopsAtItsEnd) {
    const uint8_t data[3] = {0xA5, 0x0F, 0xFF};
    TerrainBitReader r;
    TerrainBitReaderInit(&r, data, 3);
    // Bits come most significant first: the three bytes fill the top 24 bits and the absent fourth
    // byte reads as 0.
    EXPECT_EQ(TerrainBitPeek(&r), 0xA50FFF00u) << "bits past the end read 0";
    EXPECT_EQ(TerrainBitRead(&r, 4), 0xAu);
    // Counts bytes that have been started: 4 bits read make 1 byte.
    EXPECT_EQ(TerrainBitConsumed(&r), 1u);
    // Skips the low half of the first byte, so the next read starts at 0x0F.
    TerrainBitAlign(&r);
    EXPECT_EQ(TerrainBitRead(&r, 8), 0x0Fu);
    // The first 8 of these bits are the last byte, the other 8 lie past the end. The position is
    // now beyond the data, yet the consumed count stays at 3.
    EXPECT_EQ(TerrainBitRead(&r, 16), 0xFF00u);
    EXPECT_FALSE(TerrainBitHasReal(&r));
    EXPECT_EQ(TerrainBitConsumed(&r), 3u) << "never more than the data";
    TerrainBitAlign(&r);
    EXPECT_EQ(TerrainBitRead(&r, 31), 0u);

    uint8_t out[5] = {};
    TerrainBitWriter w;
    // The writer is given 4 of the 5 bytes; the fifth is a guard that must stay 0.
    TerrainBitWriterInit(&w, out, 4);
    TerrainBitWrite(&w, 31, 0x7FFFFFFF);
    // 0x155 is 101010101 in nine bits. Its leading 1 completes the fourth byte, and the other
    // eight bits have no room and set the overflow mark.
    TerrainBitWrite(&w, 9, 0x155);
    EXPECT_EQ(TerrainBitFlush(&w), 4u);
    EXPECT_TRUE(w.overflow) << "nothing written past the end";
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[3], 0xFF) << "the 32nd bit is the second value's first";
    EXPECT_EQ(out[4], 0);
}

// A table stream: width - 1, counts of lengths 1 to 18, then the symbols.
std::vector<uint8_t> Table(uint32_t width, const std::vector<uint32_t>& counts, const std::vector<uint32_t>& symbols,
                           size_t pad = 8) {
    // The padding keeps a table from being refused merely for running out of bytes, so a refusal
    // comes from its counts. Cases that need the exact end pass a pad of 0.
    trnw::BitOut out;
    out.put(8, width - 1);
    for (uint32_t l = 0; l < 18; ++l)
        out.put(width, l < counts.size() ? counts[l] : 0);
    // Symbols take 10 bits each, so 1023 is the largest.
    for (uint32_t s : symbols)
        out.put(10, s);
    out.b.resize(out.b.size() + pad, 0);
    return out.b;
}

TEST(TerrainHuffman, TablesAreBuiltOrRefused) {
    TerrainHuffmanTable table;
    TerrainBitReader r;
    // Lengths 1, 2, 3, 3: symbols 7, 9, 1000, 1023 -> codes 0, 10, 110, 111.
    std::vector<uint8_t> good = Table(3, {1, 1, 2}, {7, 9, 1000, 1023}, 0);
    trnw::BitOut codes;
    codes.b = good;
    codes.bits = 0;
    codes.align();
    codes.put(3, 0x6);  // 110
    codes.put(1, 0);    // 0
    codes.put(3, 0x7);  // 111
    codes.put(2, 0x2);  // 10
    codes.b.resize(codes.b.size() + 4, 0);
    TerrainBitReaderInit(&r, codes.b.data(), (uint32_t)codes.b.size());
    ASSERT_TRUE(TerrainHuffmanRead(&table, &r));
    // The codes start at the next whole byte, not where the table ends: 8 + 18 x 3 + 4 x 10 = 102
    // bits fill 13 bytes, so decoding starts at bit 104.
    r.pos = good.size() * 8;
    EXPECT_EQ(TerrainHuffmanDecode(&table, &r), 1000u);
    EXPECT_EQ(TerrainHuffmanDecode(&table, &r), 7u);
    EXPECT_EQ(TerrainHuffmanDecode(&table, &r), 1023u);
    EXPECT_EQ(TerrainHuffmanDecode(&table, &r), 9u);

    // A long code takes the slow path: lengths 1 and 12.
    std::vector<uint8_t> deep = Table(2, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {5, 600}, 0);
    trnw::BitOut deepCodes;
    deepCodes.b = deep;
    deepCodes.align();
    // Codes of one length follow on from those of the shorter ones: after the code 0 of length 1
    // comes 1, doubled for each further bit, and 1 shifted by 11 is 0x800.
    deepCodes.put(12, 0x800);  // 1 followed by eleven zeros
    deepCodes.b.resize(deepCodes.b.size() + 4, 0);
    TerrainBitReaderInit(&r, deepCodes.b.data(), (uint32_t)deepCodes.b.size());
    ASSERT_TRUE(TerrainHuffmanRead(&table, &r));
    // This table ends exactly on a byte: 8 + 18 x 2 + 2 x 10 = 64 bits.
    r.pos = deep.size() * 8;
    EXPECT_EQ(TerrainHuffmanDecode(&table, &r), 600u);

    // Empty: every code falls through to symbol 0.
    std::vector<uint8_t> empty = Table(1, {}, {});
    TerrainBitReaderInit(&r, empty.data(), (uint32_t)empty.size());
    ASSERT_TRUE(TerrainHuffmanRead(&table, &r));
    EXPECT_EQ(TerrainHuffmanDecode(&table, &r), 0u);

    // Length 1 has room for two codes, not three. One code at each length from 1 to 17 leaves two
    // of length 18, not three. 1025 codes of length 11 would fit the code space, but there are
    // only 1024 different 10-bit symbols.
    struct Refused {
        const char*          what;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"over-subscribed", Table(2, {3}, {1, 2, 3})},
        {"over-subscribed deep", Table(4, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3}, std::vector<uint32_t>(20, 1))},
        {"over-full", Table(11, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1025}, {})},
        {"counts wider than a read", Table(32, {1}, {1})},
        {"cut after the counts", Table(2, {1}, {}, 0)},
    };
    for (const Refused& c : refused) {
        std::vector<uint8_t> bytes = c.bytes;
        // The width and the counts take 44 bits, cut here to 5 whole bytes, so the symbol that the
        // counts promise is not there.
        if (std::string(c.what) == "cut after the counts")
            bytes.resize((8 + 18 * 2) / 8);
        TerrainBitReaderInit(&r, bytes.data(), (uint32_t)bytes.size());
        EXPECT_FALSE(TerrainHuffmanRead(&table, &r)) << c.what;
    }
}

TEST(TerrainHeights, WriterRecordsDecodeExactly) {
    // All five functions give multiples of 16, and the decoded samples are compared exactly,
    // without a tolerance.
    struct Case {
        const char*                             what;
        std::function<int32_t(uint32_t, uint32_t)> height;
    } cases[] = {
        {"constant", [](uint32_t, uint32_t) { return 4800; }},
        {"negative constant", [](uint32_t, uint32_t) { return -1600; }},
        {"ramp", [](uint32_t x, uint32_t y) { return (int32_t)(x * 16) - (int32_t)(y * 32); }},
        {"escapes", [](uint32_t x, uint32_t y) { return ((x * 7 + y * 13) % 5) * 16 * 300 - 8000; }},
        {"noise", [](uint32_t x, uint32_t y) { return (int32_t)(((x * 2654435761u) ^ (y * 40503u)) % 97) * 16; }},
    };
    TerrainHuffmanTable table;
    for (const Case& c : cases) {
        trnw::Land land;
        land.height = c.height;
        trnw::BitOut bits;
        trnw::HeightChunk(land, 0, 0, &bits);
        TerrainBitReader r;
        TerrainBitReaderInit(&r, bits.b.data(), (uint32_t)bits.b.size());
        float out[TRN_CHUNK_SAMPLES];
        ASSERT_TRUE(TerrainHeightDecodeChunk(&r, &table, out)) << c.what;
        // The decoder must also end in the record's last byte, not just produce the right samples.
        EXPECT_EQ(TerrainBitConsumed(&r), bits.b.size()) << c.what;
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x)
                ASSERT_EQ(out[y * 32 + x], (float)c.height(x, y)) << c.what << " " << x << "," << y;
        // Cut anywhere, a record fails or decodes, never reads past.
        for (size_t cut = 0; cut < bits.b.size() * 3 / 4; cut += 1 + bits.b.size() / 16) {
            // The cuts stop at three quarters of the record. Bits past the end read as 0, so a
            // record that lost only its tail could still decode. Each cut gets a buffer of its own
            // size.
            std::vector<uint8_t> part(bits.b.begin(), bits.b.begin() + cut);
            TerrainBitReaderInit(&r, part.data(), (uint32_t)part.size());
            EXPECT_FALSE(TerrainHeightDecodeChunk(&r, &table, out)) << c.what << " cut at " << cut;
        }
    }
}

TEST(TerrainHeights, ConstantChunkIsItsDcAndFifteenZeros) {
    // DC 4800 with base 4800 (value 0 in 1 bit); one symbol 512 of length 1.
    trnw::Land land;
    land.height = [](uint32_t, uint32_t) { return 4800; };
    trnw::BitOut bits;
    trnw::HeightChunk(land, 0, 0, &bits);
    // Header: base 4800, width 1, escape base 0, width 1.
    ASSERT_GE(bits.b.size(), 5u);
    // 4800 is 0x12C0, stored with the high byte first.
    EXPECT_EQ(bits.b[0], 0x12);
    EXPECT_EQ(bits.b[1], 0xC0);
    EXPECT_EQ(bits.b[2], 0);
    EXPECT_EQ(bits.b[5], 0) << "count width 1";
    EXPECT_EQ(bits.b[6], 0x80) << "one code of length 1";
    // The 18 counts of one bit each start at byte 6 and end two bits into byte 8. The 10-bit
    // symbol follows, which leaves 4 bits of byte 9 to shift away.
    EXPECT_EQ(((bits.b[8] << 8 | bits.b[9]) >> 4) & 0x3FF, 512) << "the zero coefficient's symbol";
}

TEST(TerrainShadow, RunLengthVectors) {
    uint8_t zeros[TRN_SHADOW_ROW_BYTES] = {}, ones[TRN_SHADOW_ROW_BYTES];
    memset(ones, 0xFF, sizeof(ones));
    uint8_t out[8];
    ASSERT_EQ(TerrainShadowEncodeRow(zeros, out, 8), 2u);
    // A row has 272 pixels. The byte 255 stands for 254 of them and lets the same run go on, so
    // 255, 18 is one run of 254 + 18 = 272.
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 18);
    ASSERT_EQ(TerrainShadowEncodeRow(ones, out, 8), 3u);
    // Rows start with a run of zeros, so a row of ones opens with an empty one.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[2], 18);
    EXPECT_EQ(TerrainShadowEncodeRow(ones, out, 2), 0u) << "no room";

    // Whole bitmaps: the writer's rows decode to its bits.
    trnw::Land land;
    land.shadow = [](uint32_t, uint32_t, uint32_t x, uint32_t y) { return (x / 7 + y / 3) % 4 == 0; };
    mapw::Bytes runs;
    for (uint32_t y = 0; y < 272; ++y) {
        std::vector<bool> row(272);
        for (uint32_t x = 0; x < 272; ++x)
            row[x] = land.shadow(0, 0, x, y);
        trnw::ShadowRow(row, &runs);
    }
    std::vector<uint8_t> bitmap(TRN_SHADOW_BYTES);
    ASSERT_TRUE(TerrainShadowDecode(runs.b.data(), (uint32_t)runs.b.size(), bitmap.data()));
    // A bitmap row takes 272 / 8 = 34 bytes, with the leftmost pixel in the highest bit.
    for (uint32_t y = 0; y < 272; ++y)
        for (uint32_t x = 0; x < 272; ++x)
            ASSERT_EQ((bitmap[y * 34 + x / 8] >> (7 - x % 8)) & 1, land.shadow(0, 0, x, y) ? 1 : 0) << x << "," << y;

    struct Bad {
        const char*          what;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"a run past the row", {255, 19}},
        {"runs past the row", {255, 255}},
        {"a short last row", std::vector<uint8_t>(543, 0)},
        {"empty", {}},
    };
    // Replaces the bytes of the third case, found by its place in the table: 271 full rows, then a
    // lone 255 that leaves the last row at 254 pixels. The first case fails by one pixel, 254 + 19
    // = 273.
    bad[2].bytes.clear();
    for (int i = 0; i < 271; ++i)
        bad[2].bytes.insert(bad[2].bytes.end(), {255, 18});
    bad[2].bytes.push_back(255);
    for (const Bad& b : bad)
        EXPECT_FALSE(TerrainShadowDecode(b.bytes.data(), (uint32_t)b.bytes.size(), bitmap.data())) << b.what;
}

TEST(TerrainShadow, DefaultShadowIsOneShared544ByteCode) {
    TerrainMap map;
    ASSERT_TRUE(TerrainMapStorageInit(&map, {64, 96}));
    TerrainMapInitShadow(&map);
    // The code is 272 rows of two bytes. All six chunks refer to it, so the pool does not grow
    // with the map.
    EXPECT_EQ(map.shadow.m_shadowData.Count(), 544u);
    // Filled with a value other than 0, so counting zero bytes proves that the decoder wrote the
    // whole bitmap.
    std::vector<uint8_t> bitmap(TRN_SHADOW_BYTES, 0xAA);
    for (uint32_t cy = 0; cy < 3; ++cy)
        for (uint32_t cx = 0; cx < 2; ++cx) {
            EXPECT_EQ(map.shadow.chunks[cy * 2 + cx].bytes, 544u);
            ASSERT_TRUE(TerrainMapGetShadow(&map, cx, cy, bitmap.data()));
            EXPECT_EQ(std::count(bitmap.begin(), bitmap.end(), 0), (long)TRN_SHADOW_BYTES);
        }
    TerrainMapStorageFree(&map);
}

TEST(TerrainLight, BlockCoder) {
    // Both images have rows 8 bytes apart: the coder reads a 4 x 4 block and writes a 2 x 2 one at
    // half size.
    uint8_t src[4 * 8], half[2 * 8], block[16];
    memset(src, 200, sizeof(src));
    TerrainLightBlockEncode(src, 8, 0x12345678, block, half);
    // Brightness is stored inverted: 255 - 200 = 55 at both ends of the block's range.
    EXPECT_EQ(block[0], 55);
    EXPECT_EQ(block[1], 55);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(block[i], 0) << "all indices 0";
    // The caller's 32-bit value is stored behind the indices with its low byte first.
    EXPECT_EQ(block[8], 0x78);
    EXPECT_EQ(block[11], 0x12);
    EXPECT_EQ(half[0], 200);
    EXPECT_EQ(half[9], 200);

    // A ramp: the darkest pixel gets index 0, the brightest index 1.
    for (int k = 0; k < 16; ++k)
        src[(k / 4) * 8 + k % 4] = (uint8_t)(10 + k * 10);
    TerrainLightBlockEncode(src, 8, 0, block, half);
    // The first end belongs to the darkest pixel, 255 - 10 = 245, the second to the brightest, 10
    // + 15 x 10 = 160.
    EXPECT_EQ(block[0], 245);
    EXPECT_EQ(block[1], 255 - 160);
    uint64_t idx = 0;
    // Joins the six index bytes, low byte first, into one 48-bit number with 3 bits a pixel. Pixel
    // 0 sits in bits 0 to 2 and pixel 15 in bits 45 to 47.
    for (int i = 0; i < 6; ++i)
        idx |= (uint64_t)block[2 + i] << (8 * i);
    EXPECT_EQ(idx & 7, 0u);
    EXPECT_EQ((idx >> 45) & 7, 1u);
    // The average of the top left 2 x 2 pixels, whose k is 0, 1, 4 and 5: 140 / 4 = 35.
    EXPECT_EQ(half[0], (10 + 20 + 50 + 60) / 4);
}

}  // namespace terrain_codec_test
