#include "vxtest.h"
#include "base/compress/cmphuff.h"

#include <random>
#include <vector>

// Reads back what a writer produced.
struct Stream {
    std::vector<uint8_t> bytes;
    CmpBitWriter writer;
    CmpBitReader reader;
    explicit Stream(size_t capacity = 1 << 16) : bytes(capacity) { writer.Init(bytes.data(), (uint32_t)capacity); }
    CmpBitReader* Read() {
        uint32_t words = writer.Flush();
        reader.Init(bytes.data(), words * 4);
        return &reader;
    }
};

static uint64_t KraftSum(const CmpHuffCode* codes, unsigned n) {
    uint64_t sum = 0;
    for (unsigned i = 0; i < n; ++i)
        if (codes[i].bitCount || codes[i].value)
            sum += 1ull << (32 - codes[i].bitCount);
    return sum;
}

TEST(CmpBits, WordsAreLittleEndianAndFilledFromTheTopBit) {
    uint8_t buffer[12];
    memset(buffer, 0xEE, sizeof(buffer));
    CmpBitWriter w;
    w.Init(buffer, 8);  // room for two words only
    w.Write(3, 5);      // 101
    w.Write(31, 0x40000001);
    w.Write(0, 0);
    w.Write(30, 0x3FFFFFFF);
    w.Write(20, 0xABCDE);
    EXPECT_EQ(w.Flush(), 3u);  // the third word was dropped, not written
    EXPECT_TRUE(w.Overflowed());
    // 101 1 + 28 zeros | 01 + 30 ones | (dropped)
    const uint8_t expected[12] = {0x00, 0x00, 0x00, 0xB0, 0xFF, 0xFF, 0xFF, 0x7F, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(0, memcmp(buffer, expected, 12));

    CmpBitReader r;
    r.Init(buffer, 11);  // the partial word at the end does not count
    EXPECT_EQ(r.Read(3), 5u);
    EXPECT_EQ(r.Read(31), 0x40000001u);
    EXPECT_EQ(r.Read(30), 0x3FFFFFFFu);
    EXPECT_FALSE(r.Overrun());
    EXPECT_EQ(r.Read(0), 0u);
    EXPECT_EQ(r.Read(20), 0u);  // past the end: zeros
    EXPECT_TRUE(r.Overrun());
}

TEST(CmpHuff, FixedPairCodeMatchesItsSampleCodesAndIsComplete) {
    const CmpHuffCode* pairs = CmpHuffPairCodes();
    struct { unsigned length, run, bits, value; } samples[] = {
        {8, 0, 3, 0b111}, {9, 0, 3, 0b110}, {10, 0, 3, 0b101}, {7, 0, 4, 0b1000}, {0, 0, 4, 0b1001}, {31, 7, 16, 0},
    };
    for (const auto& s : samples) {
        const CmpHuffCode& c = pairs[s.length + 32 * s.run];
        EXPECT_EQ(c.bitCount, s.bits) << s.length << "," << s.run;
        EXPECT_EQ(c.value, s.value) << s.length << "," << s.run;
    }
    EXPECT_EQ(KraftSum(pairs, CMP_HUFF_PAIR_SYMBOLS), 1ull << 32);
}

TEST(CmpHuff, CanonicalCodesFromFrequencies) {
    struct Case {
        std::vector<uint32_t> freq;
        std::vector<CmpHuffCode> codes;  // expected {value, bits} per symbol
    } cases[] = {
        {{2, 1, 1}, {{1, 1}, {0b01, 2}, {0b00, 2}}},             // lengths 1, 2, 2
        {{5, 3}, {{1, 1}, {0, 1}}},                              // two symbols: lower gets 1
        {{3, 5}, {{1, 1}, {0, 1}}},                              // ... whatever their weights
        {{0, 0, 7}, {{0, 0}, {0, 0}, {0, 0}}},                   // one symbol: an empty code
        {{0, 0, 0}, {{0, 0}, {0, 0}, {0, 0}}},                   // none used
        {{1, 1, 1, 1}, {{3, 2}, {2, 2}, {1, 2}, {0, 2}}},        // equal weights: by symbol
        {{0, 10, 0, 1, 1}, {{0, 0}, {1, 1}, {0, 0}, {1, 2}, {0, 2}}},
    };
    for (const Case& c : cases) {
        std::vector<CmpHuffCode> codes(c.freq.size());
        CmpHuffBuild((unsigned)c.freq.size(), c.freq.data(), codes.data(), nullptr);
        for (size_t i = 0; i < codes.size(); ++i) {
            EXPECT_EQ(codes[i].value, c.codes[i].value) << "symbol " << i << " of case " << &c - cases;
            EXPECT_EQ(codes[i].bitCount, c.codes[i].bitCount) << "symbol " << i << " of case " << &c - cases;
        }
    }
}

// The pairs that follow a table's count, decoded with the fixed code.
static std::vector<std::pair<unsigned, unsigned>> ReadPairs(CmpBitReader* r, unsigned* count) {
    *count = r->Read(16);
    CmpHuffDecodeTable* pairs = CmpHuffDecodeTableCreate(CMP_HUFF_PAIR_SYMBOLS);
    for (unsigned i = 0; i < CMP_HUFF_PAIR_SYMBOLS; ++i)
        pairs->lengths[i] = (uint8_t)CmpHuffPairCodes()[i].bitCount;
    EXPECT_TRUE(CmpHuffTableBuild(pairs, CMP_HUFF_PAIR_SYMBOLS));
    std::vector<std::pair<unsigned, unsigned>> out;
    for (int left = (int)*count; left > 0;) {
        uint32_t p = CmpHuffDecode(r, pairs);
        out.push_back({p & 31, p >> 5});
        left -= (int)(p >> 5) + 1;
    }
    CmpHuffDecodeTableDestroy(pairs);
    return out;
}

TEST(CmpHuff, TablesTravelAsRunsCutFromTheTop) {
    typedef std::vector<std::pair<unsigned, unsigned>> Pairs;
    {
        Stream s;  // 20 equal lengths: 8 + 8 + 4 symbols
        std::vector<uint8_t> lengths(20, 5);
        CmpHuffTableWrite(&s.writer, 20, lengths.data());
        unsigned n;
        EXPECT_EQ(ReadPairs(s.Read(), &n), (Pairs{{5, 7}, {5, 7}, {5, 3}}));
        EXPECT_EQ(n, 20u);
    }
    {
        Stream s;  // runs break on a change of length; symbols walk downwards
        const uint8_t lengths[] = {2, 2, 0, 3, 3, 3, 1};
        CmpHuffTableWrite(&s.writer, 7, lengths);
        unsigned n;
        EXPECT_EQ(ReadPairs(s.Read(), &n), (Pairs{{1, 0}, {3, 2}, {0, 0}, {2, 1}}));
    }
    {
        Stream s;  // nothing used: a 16-bit zero and nothing else
        const uint32_t freq[4] = {};
        CmpHuffCode codes[4];
        CmpHuffBuild(4, freq, codes, &s.writer);
        EXPECT_EQ(s.writer.m_freeBits, 16u);
        EXPECT_EQ(s.writer.Flush(), 1u);
        EXPECT_EQ(CmpLoadWord(s.bytes.data()), 0u);
    }
    {
        Stream s;  // one used symbol s: count s + 1, all lengths 0
        const uint32_t freq[6] = {0, 0, 0, 9, 0, 0};
        CmpHuffCode codes[6];
        CmpHuffBuild(6, freq, codes, &s.writer);
        unsigned n;
        EXPECT_EQ(ReadPairs(s.Read(), &n), (Pairs{{0, 3}}));
        EXPECT_EQ(n, 4u);
    }
}

TEST(CmpHuff, FibonacciWeightsAreLimitedTo31Bits) {
    std::vector<uint32_t> freq(45);
    freq[0] = freq[1] = 1;
    for (size_t i = 2; i < freq.size(); ++i)
        freq[i] = freq[i - 1] + freq[i - 2];
    std::vector<CmpHuffCode> codes(freq.size());
    CmpHuffBuild((unsigned)freq.size(), freq.data(), codes.data(), nullptr);
    unsigned longest = 0;
    for (const CmpHuffCode& c : codes) {
        EXPECT_GE(c.bitCount, 1u);
        longest = std::max(longest, (unsigned)c.bitCount);
    }
    EXPECT_EQ(longest, 31u);
    EXPECT_EQ(KraftSum(codes.data(), (unsigned)codes.size()), 1ull << 32);
    // The heaviest symbols keep the shortest codes.
    EXPECT_EQ(codes.back().bitCount, 1u);
    EXPECT_LE(codes[44].bitCount, codes[43].bitCount);
}

// Writes a table and a message in its code, reads both back.
static void RoundTrip(const std::vector<uint32_t>& freq, std::mt19937& rng) {
    unsigned n = (unsigned)freq.size();
    std::vector<CmpHuffCode> codes(n);
    Stream s(1 << 20);
    CmpHuffBuild(n, freq.data(), codes.data(), &s.writer);
    std::vector<unsigned> used, message;
    for (unsigned i = 0; i < n; ++i)
        if (freq[i])
            used.push_back(i);
    if (used.empty())
        return;
    for (unsigned i = 0; i < 2000; ++i)
        message.push_back(used[rng() % used.size()]);
    for (unsigned sym : message)
        CmpHuffWriteSymbol(&s.writer, codes.data(), sym);
    CmpBitReader* r = s.Read();
    CmpHuffDecodeTable* t = CmpHuffDecodeTableCreate(n);
    ASSERT_EQ(CmpHuffTableRead(r, t), CMP_HUFF_READ_OK);
    for (unsigned sym : message)
        ASSERT_EQ(CmpHuffDecode(r, t), sym);
    EXPECT_FALSE(r->Overrun());
    CmpHuffDecodeTableDestroy(t);
}

TEST(CmpHuff, RandomTablesRoundTripIncludingLongCodes) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        unsigned n = 1 + rng() % 320;
        std::vector<uint32_t> freq(n);
        for (uint32_t& f : freq) {
            switch (round % 4) {
            case 0: f = rng() % 3 ? rng() % 1000 : 0; break;
            case 1: f = 1u << (rng() % 24); break;           // steep: codes of 20 bits and more
            case 2: f = rng() % 2; break;
            default: f = (rng() % 50 == 0) ? 100000 : rng() % 3; break;
            }
        }
        RoundTrip(freq, rng);
    }
    std::vector<uint32_t> wide(CMP_HUFF_MAX_SYMBOLS);  // the largest alphabet, off the stack
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = 1 + (uint32_t)(i % 97);
    RoundTrip(wide, rng);
}

TEST(CmpHuff, ZeroBitCodeConsumesNothing) {
    Stream s;
    const uint32_t freq[3] = {0, 0, 4};
    CmpHuffCode codes[3];
    CmpHuffBuild(3, freq, codes, &s.writer);
    s.writer.Write(8, 0xA5);
    CmpBitReader* r = s.Read();
    CmpHuffDecodeTable* t = CmpHuffDecodeTableCreate(3);
    ASSERT_EQ(CmpHuffTableRead(r, t), CMP_HUFF_READ_OK);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(CmpHuffDecode(r, t), 2u);
    EXPECT_EQ(r->Read(8), 0xA5u);
    CmpHuffDecodeTableDestroy(t);
}

// Hand-made tables: a count and (length, run - 1) pairs as given.
static ECmpHuffRead ReadCrafted(unsigned count, std::vector<std::pair<unsigned, unsigned>> pairs, unsigned capacity,
                                std::vector<uint32_t> windows, std::vector<uint32_t> expected) {
    Stream s;
    s.writer.Write(16, count);
    for (auto p : pairs)
        CmpHuffWriteSymbol(&s.writer, CmpHuffPairCodes(), p.first + 32 * p.second);
    CmpBitReader* r = s.Read();
    CmpHuffDecodeTable* t = CmpHuffDecodeTableCreate(capacity);
    ECmpHuffRead result = CmpHuffTableRead(r, t);
    for (size_t i = 0; i < windows.size(); ++i) {
        uint8_t word[4];
        CmpStoreWord(word, windows[i]);
        CmpBitReader w;
        w.Init(word, 4);
        EXPECT_EQ(CmpHuffDecode(&w, t), expected[i]) << "window " << std::hex << windows[i];
    }
    CmpHuffDecodeTableDestroy(t);
    return result;
}

TEST(CmpHuff, BadTablesDecodeNothing) {
    const uint32_t X = CMP_HUFF_INVALID;
    // Over-subscribed: three one-bit codes.
    EXPECT_EQ(ReadCrafted(3, {{1, 2}}, 8, {0x80000000, 0}, {X, X}), CMP_HUFF_READ_BAD);
    // A run reaching below symbol 0.
    EXPECT_EQ(ReadCrafted(2, {{1, 3}}, 8, {0x80000000}, {X}), CMP_HUFF_READ_BAD);
    // More symbols than the alphabet holds: nothing further is read.
    EXPECT_EQ(ReadCrafted(9, {{4, 7}, {4, 0}}, 8, {0xFFFFFFFF}, {X}), CMP_HUFF_READ_TOO_MANY);
    // Incomplete codes are accepted, but their gaps decode nothing.
    EXPECT_EQ(ReadCrafted(2, {{0, 0}, {1, 0}}, 8, {0x80000000, 0x7FFFFFFF}, {0, X}), CMP_HUFF_READ_OK);
    EXPECT_EQ(ReadCrafted(3, {{20, 0}, {0, 1}}, 8, {0xFFFFF000, 0xFFFFE000}, {2, X}), CMP_HUFF_READ_OK);
    // An empty table decodes nothing.
    EXPECT_EQ(ReadCrafted(0, {}, 8, {0, 0xFFFFFFFF}, {X, X}), CMP_HUFF_READ_OK);
    // A count of 1 records its zero length: a one-symbol table.
    EXPECT_EQ(ReadCrafted(1, {{0, 0}}, 8, {0x12345678}, {0}), CMP_HUFF_READ_OK);
}

TEST(CmpHuff, CodeCutByTheEndOfInputReadsZeros) {
    // Codes 1, 01, 00: the stream ends after "0", the missing bit reads as 0.
    Stream s;
    const uint32_t freq[3] = {2, 1, 1};
    CmpHuffCode codes[3];
    CmpHuffBuild(3, freq, codes, &s.writer);
    unsigned used = 32 - s.writer.m_freeBits;
    s.writer.Write(32 - used, 0);  // fill the word: the next code starts in a new one
    s.writer.Write(1, 0);
    uint32_t words = s.writer.Flush();
    CmpBitReader r;
    r.Init(s.bytes.data(), (words - 1) * 4);
    CmpHuffDecodeTable* t = CmpHuffDecodeTableCreate(3);
    ASSERT_EQ(CmpHuffTableRead(&r, t), CMP_HUFF_READ_OK);
    r.Consume(32 - used);
    EXPECT_FALSE(r.Overrun());
    EXPECT_EQ(CmpHuffDecode(&r, t), 2u);
    EXPECT_TRUE(r.Overrun());
    CmpHuffDecodeTableDestroy(t);
}
