/*
 * Checks the block compressor and decompressor in three ways: generated data must decode to
 * itself, blocks built symbol by symbol pin down the format, and damaged or made-up blocks must be
 * refused without touching memory outside their buffers. A block as long as its data is the data
 * itself; a shorter one starts with a mode, 0 for copies from earlier output, 1 for copies from an
 * old version as well. Compress and Decompress wrap the two calls with size and overrun checks,
 * and BlockWriter supplies the blocks a test needs bit for bit. The random input comes from fixed
 * seeds, so a failure repeats.
 */
#include "vxtest.h"
#include "base/compress/cmpapi.h"
#include "base/compress/cmpdict.h"
#include "base/compress/cmphuff.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"

#include "corpus.h"

#include <windows.h>

typedef CorpusGenerator Generator;
// The order matters: the hostile test picks index 1 + round % 3 to pass over RandomBytes, whose
// output is stored raw and has no structure to damage.
static const Generator s_generators[] = {RandomBytes, TextLike, BinaryLike, Repetitive};

// The output gets just as much room as the source, because data that does not shrink is stored raw
// at the same size. The length starts at 0xDEAD (57005), so for shorter sources the check below
// also fails if the call leaves it unset.
static Bytes Compress(const Bytes& src, const Bytes* old = nullptr) {
    Bytes out(src.size());
    unsigned bytes = 0xDEAD;
    CmpCompress(out.data(), &bytes, src.data(), (unsigned)src.size(), old ? old->data() : nullptr,
                old ? (unsigned)old->size() : 0, 0);
    EXPECT_LE(bytes, src.size());
    out.resize(bytes);
    return out;
}

// Returns the decoder's result, 1 for success and 0 for a damaged block. The decoder is told the
// size without the extra byte, so a changed 0xCC there means it wrote too far. The output is cut
// back to size in both cases.
static int Decompress(Bytes* out, size_t size, const Bytes& block, const Bytes* old = nullptr) {
    out->assign(size + 1, 0xCC);  // one byte more to see overruns
    int r = CmpDecompress(out->data(), (unsigned)size, block.data(), (unsigned)block.size(),
                          old ? old->data() : nullptr, old ? (unsigned)old->size() : 0);
    EXPECT_EQ((*out)[size], 0xCC);
    out->resize(size);
    return r;
}

// Fields fill 32-bit words from the top bit down and the words are stored low byte first, so the
// first field, the mode, is the high nibble of byte 3. 99 matches no mode and stands for a block
// shorter than one word. The result means nothing for a block stored raw.
static unsigned ModeOf(const Bytes& block) { return block.size() >= 4 ? block[3] >> 4 : 99; }

// ---------------------------------------------------------------------------
// Round trips

TEST(CmpBlock, EverySmallSizeRoundTrips) {
    std::mt19937 rng(1);
    for (Generator g : s_generators) {
        for (size_t n = 0; n <= 64; ++n) {
            Bytes src = g(rng, n);
            Bytes block = Compress(src), back;
            ASSERT_EQ(Decompress(&back, n, block), 1) << n;
            ASSERT_EQ(back, src) << n;
            // Mode 1 against an old version with one byte changed.
            Bytes old = src;
            // For the empty source n is 0, and rng() % n would divide by zero.
            if (!old.empty())
                old[rng() % n] ^= 0x40;
            block = Compress(src, &old);
            ASSERT_EQ(Decompress(&back, n, block, &old), 1) << n;
            ASSERT_EQ(back, src) << n;
        }
    }
}

TEST(CmpBlock, CorpusRoundTripsAndShrinks) {
    std::mt19937 rng(2);
    // Sizes around the code-block and word boundaries, and a few large ones.
    const size_t sizes[] = {4095, 4096, 4097, 32767, 32768, 32769, 65536, 65537, 200003, 1 << 20};
    size_t total = 0, packed = 0;
    for (Generator g : s_generators) {
        for (size_t n : sizes) {
            Bytes src = g(rng, n);
            Bytes block = Compress(src), back;
            ASSERT_EQ(Decompress(&back, n, block), 1) << n;
            ASSERT_TRUE(back == src) << n;
            if (g == RandomBytes) {
                EXPECT_EQ(block, src) << "random data is stored raw";
            } else {
                EXPECT_EQ(ModeOf(block), 0u);
                EXPECT_LT(block.size(), n / 2) << n;
            }
            total += n;
            packed += block.size();
        }
    }
    // The ten sizes add up to 1490244 bytes, or 5960976 over the four generators. Cutting the
    // lists down much further makes this fail.
    EXPECT_GT(total, 4u << 20);
}

TEST(CmpBlock, DeltaAgainstEditedOldVersions) {
    std::mt19937 rng(3);
    for (Generator g : s_generators) {
        for (size_t n : {100u, 5000u, 70000u, 400000u}) {
            Bytes cur = g(rng, n);
            // The old version: the new one with bytes changed, runs inserted and cut.
            Bytes old = cur;
            for (int e = 0; e < 20; ++e) {
                size_t at = rng() % old.size();
                switch (e % 3) {
                case 0: old[at] ^= 0x5A; break;
                case 1: old.insert(old.begin() + at, 1 + rng() % 40, (uint8_t)rng()); break;
                // The end is clamped because a cut of up to 40 bytes can start close to the last
                // byte.
                default: old.erase(old.begin() + at, old.begin() + std::min(old.size(), at + 1 + rng() % 40)); break;
                }
            }
            Bytes block = Compress(cur, &old), back;
            ASSERT_EQ(Decompress(&back, n, block, &old), 1) << n;
            ASSERT_TRUE(back == cur) << n;
            // The seven inserts and six cuts move at most 13 * 40 = 520 bytes, which is little
            // beside 5000 but can be most of a 100-byte buffer. Random data has to pass here too:
            // it cannot shrink by itself, so its small block shows that the old version was used.
            if (n >= 5000) {
                EXPECT_EQ(ModeOf(block), 1u);
                EXPECT_LT(block.size(), n / 8) << "a patch carries little more than the edits";
            }
        }
    }
    // An old version of a very different size is not used.
    Bytes cur = TextLike(rng, 10000), small = TextLike(rng, 4000);
    EXPECT_EQ(ModeOf(Compress(cur, &small)), 0u);
}

TEST(CmpBlock, CallerMistakesAreAssertions) {
    uint8_t buffer[64] = {}, out[64];
    unsigned bytes;
    EXPECT_ASSERTION(CmpCompress(out, &bytes, buffer, 64, nullptr, 0, 1), "!flags");
    // The starts are 8 bytes apart, but source and output must be at least the 32 source bytes
    // apart to count as separate.
    EXPECT_ASSERTION(CmpCompress(buffer + 8, &bytes, buffer, 32, nullptr, 0, 0),
                     "((unsigned_ptr)outputData + sourceBytes <= (unsigned_ptr)sourceData) || "
                     "((unsigned_ptr)sourceData + sourceBytes <= (unsigned_ptr)outputData)");
    EXPECT_ASSERTION(CmpDecompress(out, 64, buffer, 8, nullptr, 5), "oldSourceData || !oldSourceBytes");
    CmpBitWriter w;
    w.Init(out, 64);
    EXPECT_ASSERTION(w.Write(3, 8), "!(value & ~((1 << bitCount) - 1))");
}

// ---------------------------------------------------------------------------
// Hand-made blocks

// Writes a block symbol by symbol through the real tables.
class BlockWriter {
public:
    // The header is the mode and the minimum length of window copies, plus that of delta copies in
    // mode 1. Both lengths are stored less one: field 2 means 3 bytes and field 5 means 6. Modes
    // above 1 get the short header as well, which is enough for a decoder that stops at the mode.
    explicit BlockWriter(unsigned mode, unsigned windowMinField = 2, unsigned deltaMinField = 5) : m_bytes(1 << 16) {
        m_w.Init(m_bytes.data(), (uint32_t)m_bytes.size());
        m_mode = mode;
        m_w.Write(4, mode);
        m_w.Write(4, windowMinField);
        if (mode == 1)
            m_w.Write(4, deltaMinField);
    }
    // A code block; symbols: literal byte, or {length code k, extra, distance code, extra}.
    struct Sym {
        // A window copy starts v + 1 bytes back, v being the base of its code plus the extra bits.
        // A delta copy's distanceCode is twice the code plus a sign bit, 1 for negative: 26 with
        // extra 4 is code 13, base 96, so +100, while 33 with extra 4 is code 16, base 256, so
        // -260.
        unsigned literal;  // 0-255, or 256 + k (window) or 285 + k (delta)
        unsigned lengthExtra, distanceCode, distanceExtra;
        Sym(unsigned lit, unsigned le = 0, unsigned dc = 0, unsigned de = 0)
            : literal(lit), lengthExtra(le), distanceCode(dc), distanceExtra(de) {}
    };
    // Works in two passes: the first counts the symbols, the second writes them with the codes
    // built from those counts. Counting anything but the symbols written could leave one without a
    // code. Tables, count field and symbols must go out in this order, as the decoder takes them
    // in turn.
    void CodeBlock(const std::vector<Sym>& syms, unsigned countField = 0) {
        std::vector<uint32_t> lit(m_mode ? CMP_DELTA_SYMBOLS : CMP_WINDOW_SYMBOLS), dist(32), off(124);
        // The test for 285 has to come before the one for 256, since delta symbols satisfy both
        // and would be counted as window distances.
        for (const Sym& s : syms) {
            ++lit[s.literal];
            if (s.literal >= 285)
                ++off[s.distanceCode];
            else if (s.literal >= 256)
                ++dist[s.distanceCode];
        }
        std::vector<CmpHuffCode> lc(lit.size()), dc(32), oc(124);
        CmpHuffBuild((unsigned)lit.size(), lit.data(), lc.data(), &m_w);
        CmpHuffBuild(32, dist.data(), dc.data(), &m_w);
        if (m_mode)
            CmpHuffBuild(124, off.data(), oc.data(), &m_w);
        m_w.Write(4, countField);
        for (const Sym& s : syms) {
            CmpHuffWriteSymbol(&m_w, lc.data(), s.literal);
            if (s.literal < 256)
                continue;
            // k starts again from 0 for delta copies, so both kinds of copy share the same length
            // codes and extra bits.
            unsigned k = s.literal >= 285 ? s.literal - 285 : s.literal - 256;
            m_w.Write(LengthExtraBits(k), s.lengthExtra);
            if (s.literal >= 285) {
                CmpHuffWriteSymbol(&m_w, oc.data(), s.distanceCode);
                // The shift drops the sign bit, because the number of extra bits depends on the
                // code alone.
                m_w.Write(CmpDistanceExtraBits(s.distanceCode >> 1), s.distanceExtra);
            } else {
                CmpHuffWriteSymbol(&m_w, dc.data(), s.distanceCode);
                m_w.Write(CmpDistanceExtraBits(s.distanceCode), s.distanceExtra);
            }
        }
    }
    CmpBitWriter& Writer() { return m_w; }
    // Flush returns the number of 32-bit words written, so the block is a multiple of 4 bytes long
    // and the unused rest of the buffer is left out.
    Bytes Finish() {
        uint32_t words = m_w.Flush();
        return Bytes(m_bytes.begin(), m_bytes.begin() + words * 4);
    }
    // Above 7 the width grows by one bit every four codes: k = 22 has (22 - 4) / 4 = 4 bits. Code
    // 28 is the longest copy, 255 plus the minimum, and needs none.
    static unsigned LengthExtraBits(unsigned k) { return k < 8 || k == 28 ? 0 : (k - 4) / 4; }

private:
    // m_w writes straight into this memory, so the vector must not be resized, nor a BlockWriter
    // copied, while the writer is in use.
    Bytes m_bytes;
    CmpBitWriter m_w;
    unsigned m_mode;
};

static Bytes Str(const char* s) { return Bytes(s, s + strlen(s)); }
static Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CmpBlock, EmptyAndRawBlocks) {
    Bytes empty = Compress(Bytes()), back;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(Decompress(&back, 0, empty), 1);
    // Incompressible data is stored raw and copied back because the sizes match.
    std::mt19937 rng(4);
    Bytes noise = RandomBytes(rng, 1000);
    EXPECT_EQ(Compress(noise), noise);
    EXPECT_EQ(Decompress(&back, 1000, noise), 1);
    EXPECT_EQ(back, noise);
    // A block that saves fewer than 4 bytes is not worth it: 12 bytes of text.
    Bytes tiny = Str("abcabcabcabc");
    EXPECT_EQ(Compress(tiny), tiny);
}

TEST(CmpBlock, HundredEqualBytesAreOneLiteralAndOneCopy) {
    Bytes src(100, 'x');
    Bytes block = Compress(src);
    ASSERT_LT(block.size(), 100u);
    CmpBitReader r;
    r.Init(block.data(), (uint32_t)block.size());
    EXPECT_EQ(r.Read(4), 0u);  // mode 0
    EXPECT_EQ(r.Read(4), 2u);  // minimum length 3
    CmpHuffDecodeTable* lit = CmpHuffDecodeTableCreate(CMP_WINDOW_SYMBOLS);
    CmpHuffDecodeTable* dist = CmpHuffDecodeTableCreate(CMP_DISTANCE_CODES);
    ASSERT_EQ(CmpHuffTableRead(&r, lit), CMP_HUFF_READ_OK);
    ASSERT_EQ(CmpHuffTableRead(&r, dist), CMP_HUFF_READ_OK);
    EXPECT_EQ(r.Read(4), 0u);  // up to 4096 symbols
    EXPECT_EQ(CmpHuffDecode(&r, lit), (uint32_t)'x');
    EXPECT_EQ(CmpHuffDecode(&r, lit), 256u + 22);  // length 99 = base 96 + 0 + 3
    EXPECT_EQ(r.Read(4), 0u);
    // The copy of 99 bytes starts one byte back and so reads bytes it has just written itself;
    // with the literal that makes 1 + 99 = 100.
    EXPECT_EQ(CmpHuffDecode(&r, dist), 0u);  // distance value 0: the byte just written
    CmpHuffDecodeTableDestroy(lit);
    CmpHuffDecodeTableDestroy(dist);
}

TEST(CmpBlock, ReaderTakesTheMinimumLengthFromTheStream) {
    // Minimum field 1: copies of 2 to 257 bytes.
    BlockWriter b(0, 1);
    // Two literals give "ab". The first copy takes 2 bytes from 2 back, giving "abab", the second
    // 3 bytes from 1 back, and the last 255 + 2 = 257 more: 2 + 2 + 3 + 257 = 264.
    b.CodeBlock({{'a'}, {'b'}, {256 + 0, 0, 1, 0}, {256 + 1, 0, 0, 0}, {256 + 28, 0, 0, 0}});
    Bytes back;
    ASSERT_EQ(Decompress(&back, 264, b.Finish()), 1);
    EXPECT_EQ(back, Str("ababbbb") + Bytes(257, 'b'));
}

TEST(CmpBlock, SingleSymbolCodeBlockUsesNoBits) {
    BlockWriter b(0);
    b.CodeBlock({{'q'}});
    Bytes block = b.Finish(), back;
    // The only symbol has a code of zero bits, so nothing follows the count field and the output
    // size alone decides that it is repeated 100 times.
    ASSERT_EQ(Decompress(&back, 100, block), 1);
    EXPECT_EQ(back, Bytes(100, 'q'));
}

TEST(CmpBlock, CodeBlocksFollowEachOther) {
    // Two code blocks with tables of their own; the count field bounds the first.
    BlockWriter b(0);
    // Count field 0 allows 4096 symbols, so the first block has to be exactly full for the decoder
    // to go on to the second pair of tables.
    std::vector<BlockWriter::Sym> first(4096, BlockWriter::Sym{'1'});
    b.CodeBlock(first, 0);
    b.CodeBlock({{'2'}, {'3'}});
    Bytes back;
    ASSERT_EQ(Decompress(&back, 4098, b.Finish()), 1);
    Bytes expected(4096, '1');
    expected.push_back('2');
    expected.push_back('3');
    EXPECT_EQ(back, expected);
}

TEST(CmpBlock, DeltaCopiesFollowTheOldDataWhenNear) {
    Bytes old(4096);
    // i * 7 alone would repeat every 256 bytes; the second term shifts the pattern, so that a copy
    // from a wrong place shows up in the comparison.
    for (size_t i = 0; i < old.size(); ++i)
        old[i] = (uint8_t)(i * 7 + i / 251);
    // offset +100 (code 13, extra 4, sign 0: q = 26), then +0 (q = 1): near, so
    // P follows the copies; +2000 is far: P stays on the output's course.
    unsigned farCode = CmpDistanceCodeOf(2000);
    BlockWriter b(1);
    // Offsets count from P, a position in the old data that starts at 0. After a near copy P is
    // the end of the bytes copied: 0 + 100 + 6 = 106, then 112. The far copy reads from 112 + 2000
    // = 2112 but moves P by its own 6 bytes to 118, not to 2118. A literal moves P by one.
    b.CodeBlock({{285, 0, 26, 4}, {285, 0, 1, 0}, {285, 0, 2 * farCode, 2000 - CmpDistanceBase(farCode)}, {'!'},
                 {285, 0, 1, 0}, {285, 0, 3, 0}, {285 + 28, 0, 1, 0}});  // q = 3: offset -1
    Bytes back, expected;
    expected.insert(expected.end(), old.begin() + 100, old.begin() + 112);   // P = 112
    expected.insert(expected.end(), old.begin() + 2112, old.begin() + 2118); // far: P = 118
    expected.push_back('!');                                                 // P = 119
    expected.insert(expected.end(), old.begin() + 119, old.begin() + 125);   // P = 125
    expected.insert(expected.end(), old.begin() + 124, old.begin() + 130);   // -1: P = 130
    expected.insert(expected.end(), old.begin() + 130, old.begin() + 391);   // the longest copy
    Bytes block = b.Finish();
    ASSERT_EQ(Decompress(&back, expected.size(), block, &old), 1);
    EXPECT_EQ(back, expected);
    // Without the old data the first delta copy fails.
    EXPECT_EQ(Decompress(&back, expected.size(), block), 0);
}

// ---------------------------------------------------------------------------
// Damaged blocks

class CmpCorrupt : public TestContextClock {
protected:
    // Expects result 0 with the log line, and nothing written past the output.
    void ExpectCorrupt(const Bytes& block, size_t size, const Bytes* old, const char* what) {
        // The cases all log the same text, so without this step the line of a later case would be
        // dropped as a repeat and the read below would find nothing.
        TimeAdvance(LOG_REPEAT_MS);  // past the repeat filter
        LogQueueReader* reader = LogQueueOpen(0);
        Bytes back;
        EXPECT_EQ(Decompress(&back, size, block, old), 0) << what;
        unsigned severity;
        const wchar_t* line = LogQueueRead(reader, &severity);
        ASSERT_NE(line, nullptr) << what;
        EXPECT_STREQ(line, L"CmpDecompress(): corrupt data");
        EXPECT_EQ(severity, (unsigned)LOG_WARNING);
        LogQueueClose(reader);
    }
};

TEST_F(CmpCorrupt, EachKindOfDamageIsReportedNotFatal) {
    typedef BlockWriter::Sym S;
    // The delta cases below are worked out for exactly 1000 old bytes; another length changes
    // which of them leave the old data.
    Bytes old(1000, 'o');
    struct Case {
        const char* what;
        Bytes block;
        size_t size;
        bool withOld;
    };
    std::vector<Case> cases;
    for (unsigned mode = 2; mode < 16; ++mode) {
        BlockWriter b(mode);
        // The 28 bits bring the block to 36 with the header, two words or 8 bytes, so it stays
        // below the output size of 20.
        b.Writer().Write(28, 0);
        cases.push_back({"mode nibble", b.Finish(), 20, false});
    }
    auto add = [&](const char* what, BlockWriter& b, size_t size, bool withOld = false) {
        cases.push_back({what, b.Finish(), size, withOld});
    };
    // 259 good bytes first, so that the block stays smaller than its data.
    auto prefixed = [](std::vector<S> tail) {
        // One literal and the longest copy from one byte back make 1 + 255 + 3 = 259 bytes.
        std::vector<S> syms = {{'a'}, {256 + 28, 0, 0, 0}};
        syms.insert(syms.end(), tail.begin(), tail.end());
        return syms;
    };
    // Several tails miss their limit by a single byte. After 259 bytes a copy of 3 reaches 262 in
    // an output of 261, distance value 259 means 260 bytes back, and offset -260 from P = 259
    // lands at -1.
    struct SymCase {
        const char* what;
        unsigned mode;
        std::vector<S> tail;
        size_t size;
    } symCases[] = {
        {"copy past the end of the output", 0, {{256, 0, 0, 0}}, 261},
        {"distance before the start", 0, {{256, 0, 16, 3}}, 300},   // v = 259
        {"distance code 30", 0, {{256, 0, 30, 0}}, 300},
        {"distance code 31", 0, {{256, 0, 31, 0}}, 300},
        // P = 259 after the prefix.
        {"delta copy past the end of the output", 1, {{285 + 1, 0, 1, 0}}, 265},  // 7 bytes at offset 0
        {"delta copy before the old data", 1, {{285, 0, 33, 4}}, 300},            // offset -260
        {"delta copy past the old data", 1, {{285, 0, 36, 228}}, 300},            // offset +740: 999 + 6 > 1000
        {"delta offset far out", 1, {{285, 0, 123, (1u << 29) - 1}}, 300},        // the largest negative one
    };
    for (const SymCase& c : symCases) {
        BlockWriter b(c.mode);
        b.CodeBlock(prefixed(c.tail));
        // Mode 1 cases get the old data, so that they fail on the offset or length and not because
        // there is nothing to copy from.
        add(c.what, b, c.size, c.mode == 1);
    }
    {
        BlockWriter b(0);
        // A table begins with its symbol count in 16 bits. Mode 0 has 256 literals and 29 length
        // codes, 285 in all, so 286 is one too many.
        b.Writer().Write(16, 286);  // 286 literal/length symbols in mode 0
        b.Writer().Write(28, 0);
        add("literal table too large", b, 20);
    }
    {
        BlockWriter b(0);
        std::vector<uint8_t> lengths(1, 0);
        // This fills the place of the literal table, so that the 33 after it is read as the symbol
        // count of the distance table, one more than its 32 codes.
        CmpHuffTableWrite(&b.Writer(), 1, lengths.data());
        b.Writer().Write(16, 33);
        add("distance table too large", b, 20);
    }
    {
        BlockWriter b(1);
        std::vector<uint8_t> lengths(1, 0);
        // Two tables come first here because the offset table is the third; it holds 124 symbols,
        // a pair of signs for each of 62 codes.
        CmpHuffTableWrite(&b.Writer(), 1, lengths.data());
        CmpHuffTableWrite(&b.Writer(), 1, lengths.data());
        b.Writer().Write(16, 125);
        add("offset table too large", b, 20, true);
    }
    {
        BlockWriter b(0);
        // One bit tells two symbols apart, so three codes of length 1 cannot exist together.
        const uint8_t lengths[3] = {1, 1, 1};
        CmpHuffTableWrite(&b.Writer(), 3, lengths);
        CmpHuffTableWrite(&b.Writer(), 0, lengths);
        b.Writer().Write(4, 0);
        b.Writer().Write(8, 0xFF);
        add("over-subscribed table", b, 100);
    }
    {
        BlockWriter b(0);
        CmpHuffTableWrite(&b.Writer(), 0, nullptr);
        CmpHuffTableWrite(&b.Writer(), 0, nullptr);
        b.Writer().Write(4, 0);
        add("empty table", b, 100);
    }
    {
        // A good block cut short: the input runs out before the output is full.
        std::mt19937 rng(5);
        Bytes text = TextLike(rng, 3000);
        Bytes block = Compress(text);
        // Cutting 8 bytes takes off two whole words, so the size stays a multiple of 4 and the
        // missing input is the only damage.
        block.resize(block.size() - 8);
        cases.push_back({"input runs out", block, 3000, false});
    }
    cases.push_back({"no words at all", Bytes(3, 0), 40, false});
    for (const Case& c : cases) {
        // A block of the same size as its output would be copied as raw data and accepted, and a
        // larger one refused for its size alone. Being smaller is what brings a case to the check
        // it is meant for.
        EXPECT_LT(c.block.size(), c.size) << c.what;
        ExpectCorrupt(c.block, c.size, c.withOld ? &old : nullptr, c.what);
    }
    // A block larger than its data is damaged too, not a programming error.
    ExpectCorrupt(Bytes(50, 0), 40, nullptr, "block larger than its data");
}

// ---------------------------------------------------------------------------
// Hostile input: many damaged and made-up blocks decoded into buffers that
// end at an inaccessible page.

class Guarded {
public:
    explicit Guarded(size_t maxBytes) {
        // Rounds up to whole pages, as protection works by page: 70000 bytes become 18 pages, or
        // 73728 bytes. The two added pages are the guards on either side.
        m_pages = (maxBytes + 4095) / 4096 * 4096;
        m_base = (uint8_t*)VirtualAlloc(nullptr, m_pages + 2 * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD was;
        VirtualProtect(m_base, 4096, PAGE_NOACCESS, &was);
        VirtualProtect(m_base + 4096 + m_pages, 4096, PAGE_NOACCESS, &was);
    }
    ~Guarded() { VirtualFree(m_base, 0, MEM_RELEASE); }
    // A buffer of n bytes that touches the guard page behind it, or the one
    // before it: any access outside it faults.
    uint8_t* Place(const uint8_t* data, size_t n, bool atStart = false) {
        // A buffer shorter than the area touches just one guard page, and an overrun on its other
        // side can go unnoticed, so callers need to try both placements. n must not exceed the
        // area, and a later call reuses the same memory. Null data leaves the old contents in
        // place.
        uint8_t* p = atStart ? m_base + 4096 : m_base + 4096 + m_pages - n;
        if (data && n)
            memcpy(p, data, n);
        return p;
    }

private:
    uint8_t* m_base;
    size_t m_pages;
};

TEST(CmpHostile, MutatedAndMadeUpBlocksNeverCrash) {
    std::mt19937 rng(6);
    const size_t maxData = 70000;
    Guarded outArea(maxData), inArea(maxData), oldArea(maxData);
    unsigned decoded = 0, ok = 0;
    // Every kind of damage on every generator and both placements; the long
    // run of the same is the compress fuzz target.
    for (int round = 0; round < 240; ++round) {
        size_t n = round % 10 == 0 ? 20000 + rng() % 40000 : 16 + rng() % 4000;
        Bytes src = s_generators[1 + round % 3](rng, n);
        Bytes old;
        bool delta = round % 2 == 1;
        if (delta) {
            old = src;
            for (int e = 0; e < 8; ++e)
                old[rng() % old.size()] ^= 0x11;
            // Dropping the last eighth makes the old data shorter than the new, so that damaged
            // offsets near the end can point beyond it.
            old.resize(old.size() - old.size() / 8);
        }
        Bytes good = Compress(src, delta ? &old : nullptr);
        // The old data is placed once a round, as all 250 blocks share it; delta rounds alternate
        // between the two ends of the area. Without a delta the pointer is null and the size 0, a
        // pair that the decoder accepts.
        uint8_t* oldData = delta ? oldArea.Place(old.data(), old.size(), round % 4 == 1) : nullptr;
        for (int m = 0; m < 250; ++m) {
            Bytes bad = good;
            size_t size = n;
            switch (m % 5) {
            case 0:  // bit flips
                for (int k = 1 + rng() % 3; k > 0; --k)
                    bad[rng() % bad.size()] ^= (uint8_t)(1 << (rng() % 8));
                break;
            case 1:  // a stretch of random bytes
                for (size_t at = rng() % bad.size(), k = 1 + rng() % 16; k && at < bad.size(); --k, ++at)
                    bad[at] = (uint8_t)rng();
                break;
            case 2:  // cut short, or an output size that differs
                if (rng() % 2)
                    bad.resize(rng() % bad.size());
                else
                    size = size + rng() % 64 - 32;
                break;
            case 3:  // made up: a mode nibble and random bits
                bad = RandomBytes(rng, 4 + rng() % 600);
                // The mode is kept to 0 or 1, since any other would be refused at once and the
                // random bits behind it would go unread. The block has at least 4 bytes, so byte 3
                // exists.
                bad[3] = (uint8_t)((rng() % 2) << 4 | (bad[3] & 15));
                break;
            default:  // a word duplicated, or dropped
                if (bad.size() >= 8) {
                    size_t at = (rng() % (bad.size() / 4)) * 4;
                    if (rng() % 2)
                        bad.insert(bad.begin() + at, bad.begin() + at, bad.begin() + at + 4);
                    else
                        bad.erase(bad.begin() + at, bad.begin() + at + 4);
                }
                break;
            }
            // n can be as low as 16, and taking up to 32 from it wraps size round to a huge
            // number; such sizes are dropped here before anything is placed.
            if (bad.size() > maxData || size > maxData)
                continue;
            // Kinds of damage repeat every 5 blocks and placements every 2, so in 10 blocks each
            // kind meets both guard pages.
            bool atStart = m % 2;
            uint8_t* in = inArea.Place(bad.data(), bad.size(), atStart);
            uint8_t* out = outArea.Place(nullptr, size, atStart);
            int r = CmpDecompress(out, (unsigned)size, in, (unsigned)bad.size(), oldData, (unsigned)old.size());
            ++decoded;
            ASSERT_TRUE(r == 0 || r == 1);
            // Equal sizes mean a plain copy of the input, which is accepted without decoding and
            // so proves nothing here.
            if (r == 1 && bad.size() != size) {
                // Whatever decoded must survive its own round trip.
                ++ok;
                Bytes got(out, out + size), back;
                Bytes again = Compress(got, delta ? &old : nullptr);
                ASSERT_EQ(Decompress(&back, size, again, delta ? &old : nullptr), 1);
                ASSERT_TRUE(back == got);
            }
        }
    }
    // 240 rounds of 250 make 60000 tries, so at most 10000 may be skipped for their size before
    // the test counts as too thin.
    EXPECT_GE(decoded, 50000u);
    printf("%u blocks decoded, %u accepted\n", decoded, ok);
}
