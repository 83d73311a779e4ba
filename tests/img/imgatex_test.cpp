/*
 * Checks the ATEX coder from both ends: tests build DXT blocks in memory, encode them to file
 * bytes, look at record sizes, flags and stream bits, then run the header check and decode into a
 * fresh image for comparison. The offsets used throughout come from one layout: 12 header bytes,
 * then one record per level made of a 4-byte size that counts itself, 4 bytes of flags and the
 * data. Random content comes from fixed seeds, so a failure repeats. Comparisons are by bytes
 * where data is stored raw and by visible pixels where a mode may rebuild a block with other
 * bytes.
 */
#include "vxtest.h"
#include "engine/gr/img/imgatexlocal.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/mem.h"

#include <random>
#include <string.h>
#include <vector>

namespace imgatex_test {

typedef std::vector<uint8_t> Bytes;

// An image block of `levels` levels, freed at the end of the scope.
struct Image {
    // Table of level pointers. The destructor hands it to MemFree, so pass an Image by reference:
    // a copy would free the same block twice.
    uint8_t** bits;
    GrFormat format;
    Coord2u dims;
    uint32_t levels;
    Image(GrFormat f, Coord2u d, uint32_t l) : bits(ImgMemAlloc(f, d, l, nullptr)), format(f), dims(d), levels(l) {}
    ~Image() { MemFree(bits); }
    uint32_t LevelBytes(uint32_t l) const { return ImgCalcFormatLevelSize(format, dims, l); }
    uint32_t BlockBytes() const { return AtexGetFormatInfo(format)->blockBytes; }
    uint8_t* Block(uint32_t l, uint32_t i) const { return bits[l] + i * BlockBytes(); }
    // Counts whole 4 x 4 blocks, partly covered ones included: a 5 x 3 level has 2.
    uint32_t Blocks(uint32_t l) const { return LevelBytes(l) / BlockBytes(); }
};

// EXPECT does not stop the test, so after a failed encode the caller goes on with whatever bytes
// came out.
Bytes Encode(const Image& img, uint32_t magic = ATEX_MAGIC) {
    TArray<uint8_t> out;
    EXPECT_EQ(ImgAtexEncode(img.bits, img.format, img.dims, img.levels, magic, &out), 1u);
    return Bytes(out.begin(), out.end());
}

// Uses memcpy because file offsets need not be aligned for a 32-bit read. The value is in host
// order, while literals such as { 9, 0, 0, 0 } below are little-endian, so the tests expect a
// little-endian host.
uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void Store32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// The first level record's flags.
uint32_t Level0Flags(const Bytes& file) { return Load32(&file[16]); }

// Header check then decode into a fresh image, as the loader does.
struct Decoded {
    GrFormat format = GR_FORMATS;
    Coord2u dims = {};
    uint32_t levels = 0;
    uint8_t** bits = nullptr;
    explicit Decoded(const Bytes& file) {
        // When the header is refused, bits stays null; tests assert on dec.bits before they read a
        // level.
        if (!ImgAtexCheckHeader(file.data(), (uint32_t)file.size(), &format, &dims, &levels))
            return;
        // The level count passed is 0, not the file's count; the decode below still fills `levels`
        // levels in this block, so it has to hold at least those.
        bits = ImgMemAlloc(format, dims, 0, nullptr);
        ImgAtexDecode(file.data(), (uint32_t)file.size(), format, dims, levels, bits, nullptr);
    }
    ~Decoded() { MemFree(bits); }
};

// DXT1 has one alpha bit in its colour half, DXT2 and DXT3 store 4 bits per pixel, and the
// remaining formats, DXTA, DXTL and DXTN included, take the interpolated form.
uint32_t AlphaEnc(GrFormat f) {
    return f == GR_FORMAT_DXT1 ? DXT_ALPHA_1BIT : (f == GR_FORMAT_DXT2 || f == GR_FORMAT_DXT3) ? DXT_ALPHA_EXPLICIT
                                                                                            : DXT_ALPHA_INTERPOLATED;
}

// The pixels a block shows (colour unscaled), fully transparent DXT1 pixels as 0.
void Pixels(uint32_t* pixels, const uint8_t* block, GrFormat f) {
    DxtDecodeBlock(pixels, block, AlphaEnc(f), f == GR_FORMAT_DXTA ? DXT_COLOR_NONE : DXT_COLOR_STRAIGHT);
    // The colour behind a transparent pixel cannot be seen and the coder may replace it, so it is
    // cleared on both sides before comparing.
    if (f == GR_FORMAT_DXT1)
        for (unsigned i = 0; i < 16; ++i)
            if (!(pixels[i] >> 24))
                pixels[i] = 0;
}

// Blocks a level coder can take and blocks it cannot, mixed.
void FillBlock(uint8_t* block, GrFormat f, std::mt19937& rng, bool structured) {
    // Noise goes in first and the structured cases overwrite one half of it, so the other half
    // stays random and the alpha and colour modes are exercised independently.
    const AtexFormatInfo* info = AtexGetFormatInfo(f);
    for (uint32_t i = 0; i < info->blockBytes; ++i)
        block[i] = (uint8_t)rng();
    if (!structured)
        return;
    // The alpha half leads and the colour half is the last 8 bytes. In an 8-byte DXT1 block both
    // pointers are the same address, so the alpha writes below depend on the format having alpha
    // bits.
    uint8_t* alpha = block;
    uint8_t* color = block + info->blockBytes - 8;
    // Two draws in six, 4 and 5, reach the default and leave the block as noise, which keeps coded
    // and raw blocks mixed within one level.
    switch (rng() % 6) {
    case 0: {  // nothing to see
        memset(alpha, 0, info->alphaBits ? 8 : 0);
        uint16_t c0 = (uint16_t)rng(), c1 = (uint16_t)rng();
        if (f == GR_FORMAT_DXT1) {
            // The smaller endpoint goes into the low half, as colour 0: 0x9000 and 0x1000 are
            // stored as 0x90001000. Colour 0 <= colour 1 selects the three-colour palette, where
            // index 3 is transparent; the other order would show an opaque colour.
            Store32(color, c0 <= c1 ? (uint32_t)c0 | (uint32_t)c1 << 16 : (uint32_t)c1 | (uint32_t)c0 << 16);
            Store32(color + 4, 0xFFFFFFFF);
        }
        break;
    }
    case 1:  // one of a few uniform alphas
        if (info->alphaBits == 4) {
            // Repeats one nibble, 5, 6 or 7, over all 16 pixels. Few distinct values make one of
            // them common enough for a mode to pay.
            uint32_t v = (rng() % 3 + 5) * 0x11111111;
            Store32(alpha, v);
            Store32(alpha + 4, v);
        } else if (info->alphaBits == 8) {
            // Both alphas hold the value, so index 0 or 1 everywhere shows it.
            uint32_t half[2];
            // Gives 100, 140 or 180.
            DxtBuildAlphaBlock(half, 40 * (rng() % 3) + 100);
            memcpy(alpha, half, 8);
            if (rng() % 2)
                memcpy(alpha + 2, "\x49\x92\x24\x49\x92\x24", 6);  // every index 1
        }
        break;
    case 2:
    case 3: {  // one of a few solid colours
        static const uint32_t colors[] = { 0x204080, 0xFFFFFF, 0x000000, 0x7F3F10 };
        uint32_t half[2];
        DxtBuildColorBlock(half, colors[rng() % 4], f == GR_FORMAT_DXT1 && rng() % 2);
        // Formats without a colour half keep their bytes here, since the last 8 bytes of the block
        // are then not colour.
        if (info->colorHalf)
            memcpy(color, half, 8);
        break;
    }
    default:
        break;
    }
}

// Alpha must match exactly; red, green and blue may each differ by 3, so 0x80 against 0x83 passes
// and 0x84 fails.
bool NearlySame(const uint32_t* want, const uint32_t* got) {
    for (unsigned i = 0; i < 16; ++i) {
        if (want[i] >> 24 != got[i] >> 24)
            return false;
        for (unsigned shift = 0; shift < 24; shift += 8) {
            // Both channels become int before subtracting, because an unsigned difference would
            // wrap and a small negative one would look huge.
            int d = (int)(want[i] >> shift & 0xFF) - (int)(got[i] >> shift & 0xFF);
            if (d < -3 || d > 3)
                return false;
        }
    }
    return true;
}

// Every pixel of every level equal, transparent DXT1 pixels by their alpha
// only.  A solid colour half may come back as the nearest colour a solid
// block of its own can show.
void ExpectSamePixels(const Image& img, uint8_t* const* decoded, const char* what) {
    for (uint32_t l = 0; l < img.levels; ++l) {
        for (uint32_t b = 0; b < img.Blocks(l); ++b) {
            uint32_t want[16], got[16];
            Pixels(want, img.Block(l, b), img.format);
            Pixels(got, decoded[l] + b * img.BlockBytes(), img.format);
            if (!memcmp(want, got, sizeof(want)))
                continue;
            // The last word of a colour half holds sixteen 2-bit indices. The four values tested
            // are the ones where every index is equal, and only such blocks get the tolerance; any
            // other difference fails.
            uint32_t indices = Load32(img.Block(l, b) + img.BlockBytes() - 4);
            bool solid = indices == 0 || indices == 0x55555555 || indices == 0xAAAAAAAA || indices == 0xFFFFFFFF;
            // ASSERT returns from this helper alone, so the calling test carries on after a
            // mismatch.
            ASSERT_TRUE(solid && NearlySame(want, got))
                << what << " " << img.format << " " << img.dims.x << "x" << img.dims.y << " level " << l << " block "
                << b << std::hex << " pixel 0 " << want[0] << " became " << got[0];
        }
    }
}

const GrFormat kFormats[] = { GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4,
                              GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_FORMAT_DXTL, GR_FORMAT_DXTN };



TEST(ImgAtexStream, BitOrderAndRunCodes) {
    uint8_t out[8] = {};
    AtexBitWriter w(out, out + 8);
    // Fields fill a 32-bit word from its top bit: 1 and 0101 make 10101, padded to 0xA8000000.
    // Stored little-endian, the used byte comes last, and Flush returns the position after that
    // whole word.
    w.Write(1, 1);
    w.Write(5, 4);
    EXPECT_EQ(w.Flush(), out + 4);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{ 0x00, 0x00, 0x00, 0xA8 }));

    // Length 1 is "1" and length 18 is "01". Lengths 2 to 17 are "00" and four bits holding 17 -
    // length: 2 gives 15, 9 gives 8, 17 gives 0.
    struct Run {
        uint32_t length, code, bits;
    } runs[] = { { 1, 1, 1 }, { 18, 1, 2 }, { 2, 0x0F, 6 }, { 17, 0, 6 }, { 9, 8, 6 } };
    for (const Run& r : runs) {
        uint32_t code, bits;
        AtexRunCode(r.length, &code, &bits);
        EXPECT_EQ(code, r.code) << r.length;
        EXPECT_EQ(bits, r.bits) << r.length;
    }

    // Fields across word boundaries read back in order; past the end only zeros.
    uint8_t buf[12] = {};
    AtexBitWriter w2(buf, buf + 12);
    std::mt19937 rng(7);
    std::vector<std::pair<uint32_t, uint32_t>> fields;
    uint32_t total = 0;
    while (total < 90) {
        // Widths run from 1 to 31, so the mask shift below stays under 32. The loop ends with 90
        // to 120 bits written into a 96-bit buffer, so the last field may cross its end.
        uint32_t n = rng() % 31 + 1;
        uint32_t v = rng() & ((1u << n) - 1);
        fields.push_back({ v, n });
        w2.Write(v, n);
        total += n;
    }
    w2.Flush();
    AtexBitReader r(buf, buf + 12);
    uint32_t read = 0;
    for (auto& f : fields) {
        // A field that crosses the end keeps its upper bits and reads zeros for the rest. With 89
        // bits read and a 10-bit field, 99 - 96 = 3 low bits are cleared.
        uint32_t expect = read + f.second <= 96 ? f.first : f.first >> (read + f.second - 96) << (read + f.second - 96);
        EXPECT_EQ(r.Read(f.second), expect);
        read += f.second;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.Read(31), 0u);
    // Reading on past the data does not move the end position beyond the buffer.
    EXPECT_EQ(r.End(), buf + 12);
    // A store beyond the area is dropped.
    uint8_t area[12] = {};
    AtexBitWriter w3(area, area + 4);
    w3.Write(0x7FFFFFFF, 31);
    w3.Write(0x7FFFFFFF, 31);
    // Flush counts the dropped word too: 62 bits need two words, so it returns area + 8 although
    // the limit was area + 4. A result beyond the limit is how an overflow shows.
    EXPECT_EQ(w3.Flush(), area + 8);
    EXPECT_EQ(Load32(area), 0xFFFFFFFFu);
    EXPECT_EQ(Load32(area + 4), 0u);
}

TEST(ImgAtexStream, ReaderDecodesRunTable) {
    // 1, 01, 001111, 000000, then zeros: lengths 1, 18, 2, 17, and 17 again.
    uint8_t buf[4];
    Store32(buf, 0xA7800000u);
    // Six zero bits are a run of 17, so a reader that has run out of data still yields non-zero
    // run lengths.
    AtexBitReader r(buf, buf + 4);
    for (uint32_t length : { 1u, 18u, 2u, 17u, 17u })
        EXPECT_EQ(AtexReadRun(&r), length);
}

TEST(ImgAtexHeader, RefusesWhatItCannotAccountFor) {
    // A valid 8 x 8 DXT1 file of two levels with flags 0.
    Image img(GR_FORMAT_DXT1, { 8, 8 }, 2);
    memset(img.bits[0], 0x11, img.LevelBytes(0));
    memset(img.bits[1], 0x22, img.LevelBytes(1));
    // Level 0 has 4 blocks of 8 bytes, so its record takes 8 + 32 = 40 bytes and the second record
    // starts at 12 + 40 = 52, the offset some cases patch.
    Bytes good = Encode(img);
    GrFormat f;
    Coord2u d;
    uint32_t n;
    ASSERT_EQ(ImgAtexCheckHeader(good.data(), (uint32_t)good.size(), &f, &d, &n), 1u);
    EXPECT_EQ(f, GR_FORMAT_DXT1);
    EXPECT_EQ(d.x, 8u);
    EXPECT_EQ(n, 2u);

    // Each case edits its own copy of the valid file and states the expected result. Byte 2 is the
    // third letter of the magic, byte 7 the last of the FourCC, and bytes 8 and 10 are the low
    // bytes of width and height. A record needs at least one data byte, and flags above 31 are
    // refused. For the wrapping size, 12 + 0xFFFFFFF8 comes to 4 in 32 bits, so a plain sum would
    // seem to lie within the data.
    struct Case {
        const char* what;
        void (*edit)(Bytes&);
        uint32_t accepted;
    } cases[] = {
        { "19 bytes", [](Bytes& b) { b.resize(19); }, 0 },
        { "magic", [](Bytes& b) { b[2] = 'X'; }, 0 },
        { "ATTX magic", [](Bytes& b) { b[2] = 'T'; }, 1 },
        { "FourCC DXT6", [](Bytes& b) { b[7] = '6'; }, 0 },
        { "FourCC DXTN", [](Bytes& b) { b[7] = 'N'; }, 1 },
        { "zero width", [](Bytes& b) { b[8] = 0; }, 0 },
        { "zero both", [](Bytes& b) { b[8] = b[10] = 0; }, 0 },
        { "65535 x 65535 DXT5 cannot be held", [](Bytes& b) { b[7] = '5'; b[8] = b[9] = b[10] = b[11] = 0xFF; }, 0 },
        { "record of 8 bytes", [](Bytes& b) { Store32(&b[12], 8); }, 0 },
        { "flags 32", [](Bytes& b) { Store32(&b[16], 32); }, 0 },
        { "flags 31", [](Bytes& b) { Store32(&b[16], 31); }, 1 },
        { "last record beyond the data", [](Bytes& b) { Store32(&b[52], Load32(&b[52]) + 1); }, 0 },
        { "record size wraps", [](Bytes& b) { Store32(&b[12], 0xFFFFFFF8); }, 0 },
        { "cut inside a record", [](Bytes& b) { b.pop_back(); }, 0 },
        { "cut inside a record header", [](Bytes& b) { b.resize(12 + Load32(&b[12]) + 4); }, 0 },
        { "one level only", [](Bytes& b) { b.resize(12 + Load32(&b[12])); }, 1 },
        { "a record after the full chain is ignored",
          [](Bytes& b) {
              // The extra record has flags 99, which would be refused if it were examined. A 1 x 1
              // texture has one level, so the check stops after the first record.
              Bytes extra = { 9, 0, 0, 0, 99, 0, 0, 0, 1 };
              b[8] = b[10] = 1;
              b.resize(12 + Load32(&b[12]));
              b.insert(b.end(), extra.begin(), extra.end());
          },
          1 },
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.edit(b);
        EXPECT_EQ(ImgAtexCheckHeader(b.data(), (uint32_t)b.size(), &f, &d, &n), c.accepted) << c.what;
    }
    // A null pointer is refused even when the size claims there is data.
    EXPECT_EQ(ImgAtexCheckHeader(nullptr, 100, &f, &d, &n), 0u);
}

TEST(ImgAtexCode, LevelCountsAndRawOnlyLevels) {
    struct Dims {
        Coord2u dims;
        uint32_t blocks;
    } dims[] = { { { 1, 1 }, 1 }, { { 2, 2 }, 1 }, { { 5, 3 }, 2 }, { { 4, 8 }, 2 } };
    for (const Dims& c : dims) {
        Image img(GR_FORMAT_DXT5, c.dims, 1);
        std::mt19937 rng(c.dims.x);
        for (uint32_t i = 0; i < img.LevelBytes(0); ++i)
            img.bits[0][i] = (uint8_t)rng();
        Bytes file = Encode(img);
        EXPECT_EQ(Level0Flags(file), 0u);
        // Raw words start right after the record header: every alpha half, then the colour words.
        ASSERT_EQ(file.size(), 12 + 8 + 16 * c.blocks);
        // For two blocks the alpha halves sit at 20 to 35, the endpoint words at 36 to 43 and the
        // index words at 44 to 51. Grouping like parts means a block is not contiguous in the
        // file, hence three comparisons.
        for (uint32_t b = 0; b < c.blocks; ++b) {
            EXPECT_EQ(0, memcmp(&file[20 + 8 * b], img.Block(0, b), 8));
            EXPECT_EQ(0, memcmp(&file[20 + 8 * c.blocks + 4 * b], img.Block(0, b) + 8, 4));
            EXPECT_EQ(0, memcmp(&file[20 + 12 * c.blocks + 4 * b], img.Block(0, b) + 12, 4));
        }
    }
}

TEST(ImgAtexCode, ModesTakeOnlyWhatPays) {
    std::mt19937 rng(3);
    // One uniform alpha half among many random ones: the runs cost more than it saves.
    {
        Image img(GR_FORMAT_DXT5, { 256, 64 }, 1);
        for (uint32_t i = 0; i < img.LevelBytes(0); ++i)
            img.bits[0][i] = (uint8_t)rng();
        // Taking block 500 saves 8 bytes, 64 bits. Stepping over 1024 blocks in runs of at most 18
        // needs at least 57 codes of 2 bits, 114 bits, before any class bits.
        memset(img.Block(0, 500), 0, 8);
        EXPECT_EQ(Level0Flags(Encode(img)), 0u);
    }
    // 18 equal blocks are one run "01"; 19 are "01" and "1".
    for (uint32_t count : { 18u, 19u }) {
        Image img(GR_FORMAT_DXT3, { 4 * count, 4 }, 1);
        for (uint32_t b = 0; b < count; ++b) {
            memset(img.Block(0, b), 0, 8);
            // Random colour halves keep the colour mode out, so the alpha flag is expected alone.
            for (uint32_t i = 8; i < 16; ++i)
                img.Block(0, b)[i] = (uint8_t)rng();
        }
        Bytes file = Encode(img);
        ASSERT_EQ(Level0Flags(file), (uint32_t)ATEX_LEVEL_ALPHA4);
        uint32_t stream = Load32(&file[20]);
        // bestAlpha 0 (4 bits), then run 01 + class zero 10, [then 1 + 10].
        uint32_t want = count == 18 ? 0x06000000u : 0x06C00000u;
        // Read from the top bit, 0000 01 10 is the byte 0x06; the nineteenth block appends 1 10,
        // which makes the next byte 0xC0.
        EXPECT_EQ(stream, want) << count;
    }
    // Alternating 0 and 15 is not uniform.
    {
        Image img(GR_FORMAT_DXT3, { 64, 64 }, 1);
        for (uint32_t b = 0; b < img.Blocks(0); ++b)
            memset(img.Block(0, b), 0xF0, 16);
        // Only the alpha flag is masked out for the check, because the same fill also went into
        // the colour halves and this test makes no claim about them.
        EXPECT_EQ(Level0Flags(Encode(img)) & ATEX_LEVEL_ALPHA4, 0u);
    }
    // A four-colour DXT1 block with every index 3 is not transparent; when its
    // entry 3 is the most frequent solid colour the colour mode takes it.
    {
        Image img(GR_FORMAT_DXT1, { 64, 64 }, 1);
        for (uint32_t b = 0; b < img.Blocks(0); ++b) {
            Store32(img.Block(0, b), 0x0000F800);  // red > black: four colours
            Store32(img.Block(0, b) + 4, 0xFFFFFFFF);
        }
        // Entry 3 of this palette is one third red and two thirds black, an opaque colour. Judging
        // by the indices alone would turn the whole level transparent.
        Bytes file = Encode(img);
        EXPECT_EQ(Level0Flags(file), (uint32_t)ATEX_LEVEL_COLOR);
        Decoded dec(file);
        ASSERT_TRUE(dec.bits);
        ExpectSamePixels(img, dec.bits, "entry 3");
    }
    // Transparent three-colour blocks go first and the colour mode never sees them.
    {
        Image img(GR_FORMAT_DXT1, { 64, 64 }, 1);
        for (uint32_t b = 0; b < img.Blocks(0); ++b) {
            uint32_t half[2];
            DxtBuildColorBlock(half, 0x336699, false);
            if (b % 3 == 0) {
                // Colour 0 is 0x4000 and colour 1 is 0x8000. Every third block gets this form,
                // starting with block 0.
                half[0] = 0x80004000;  // colour0 <= colour1: three colours
                half[1] = 0xFFFFFFFF;
            }
            memcpy(img.Block(0, b), half, 8);
        }
        Bytes file = Encode(img);
        EXPECT_EQ(Level0Flags(file), (uint32_t)(ATEX_LEVEL_TRANSPARENT | ATEX_LEVEL_COLOR));
        Decoded dec(file);
        ASSERT_TRUE(dec.bits);
        ExpectSamePixels(img, dec.bits, "transparent and solid");
        // Block 0 comes back with endpoints 0xFFFE and 0xFFFF instead of 0x4000 and 0x8000: still
        // colour 0 <= colour 1, so still transparent, but the original endpoints are lost.
        EXPECT_EQ(Load32(dec.bits[0]), 0xFFFFFFFEu);
    }
}

TEST(ImgAtexCode, ColourModeLeavesTransparentHalvesWithoutAnOpaqueCandidate) {
    // Transparent DXT1 halves of black endpoints read as colour 0, the colour
    // the mode falls back to when nothing opaque is solid: taking them would
    // rebuild them opaque black.
    Image img(GR_FORMAT_DXT1, { 64, 64 }, 1);
    for (uint32_t b = 0; b < img.Blocks(0); ++b) {
        Store32(img.Block(0, b), 0);
        Store32(img.Block(0, b) + 4, 0xFFFFFFFF);
    }
    // Two bit sets of 8 words each, enough for the 256 blocks of a 64 x 64 level at one bit per
    // block, both starting clear.
    uint32_t masks[2 * 8] = {};
    AtexLevelCtx level = { img.format, AtexGetFormatInfo(img.format), img.bits[0], img.Blocks(0), masks, masks + 8 };
    uint8_t out[1024];
    AtexBitWriter w(out, out + sizeof(out));
    // Calls the colour mode directly, since in a full encode the transparent mode would take these
    // blocks first. Declining means returning no flag and writing no bits, so Flush gives back the
    // start of the buffer.
    EXPECT_EQ(AtexEncodeColor(&level, &w), 0u);
    EXPECT_EQ(w.Flush(), out);
}

TEST(ImgAtexCode, AlphaHalvesRebuildToTheSameValues) {
    // Halves whose every index shows alpha0 = 200: the common value rebuilds as C8 C8 and zero indices.
    Image img(GR_FORMAT_DXT5, { 64, 64 }, 1);
    std::mt19937 rng(9);
    for (uint32_t b = 0; b < img.Blocks(0); ++b) {
        uint8_t* a = img.Block(0, b);
        a[0] = 200;
        a[1] = 7;
        // With every index 0 the second alpha, 7, is never shown, so it need not survive the round
        // trip.
        memset(a + 2, 0, 6);
        for (uint32_t i = 8; i < 16; ++i)
            a[i] = (uint8_t)rng();
    }
    Bytes file = Encode(img);
    ASSERT_EQ(Level0Flags(file), (uint32_t)ATEX_LEVEL_ALPHA8);
    Decoded dec(file);
    ASSERT_TRUE(dec.bits);
    EXPECT_EQ(Bytes(dec.bits[0], dec.bits[0] + 8), (Bytes{ 0xC8, 0xC8, 0, 0, 0, 0, 0, 0 }));

    // The uniform value of every index, both palette modes.
    struct Uniform {
        // When a0 > a1 the palette has six blends between the two alphas; otherwise it has four,
        // and indices 6 and 7 mean 0 and 255. Blends round down: 1103 / 7 gives 157 and 257 / 5
        // gives 51.
        uint8_t a0, a1;
        uint32_t index, value;
    } uniforms[] = {
        { 200, 100, 4, 157 },  // (4 * 200 + 3 * 100 + 3) / 7
        { 0, 255, 2, 51 },     // (4 * 0 + 255 + 2) / 5
        { 0, 255, 6, 0 },     { 0, 255, 7, 255 }, { 10, 20, 0, 10 }, { 10, 20, 1, 20 },
    };
    for (const Uniform& u : uniforms) {
        uint8_t half[8] = { u.a0, u.a1 };
        uint64_t idx = 0;
        for (unsigned p = 0; p < 16; ++p)
            idx |= (uint64_t)u.index << (3 * p);
        // Sixteen 3-bit indices fill 48 bits, so the low 6 bytes of the 64-bit value are the whole
        // index area.
        memcpy(half + 2, &idx, 6);
        EXPECT_TRUE(AtexIsUniformAlpha8(half));
        EXPECT_EQ(AtexGetUniformAlpha(half), u.value) << (int)u.a0 << " " << (int)u.a1 << " " << u.index;
        // Flips the top bit of the last pixel's index, for example 4 to 0, so one pixel differs
        // from the other fifteen. This catches a check that skips the end of the block.
        half[7] ^= 0x80;
        EXPECT_FALSE(AtexIsUniformAlpha8(half));
    }
}

TEST(ImgAtexCode, EveryFormatAndSizeSurvivesEncodeAndDecode) {
    std::mt19937 rng(42);
    for (GrFormat f : kFormats) {
        for (uint32_t size = 1; size <= 300; ++size) {
            // Width grows while height shrinks, which brings in every remainder modulo 4 and very
            // narrow shapes in both directions.
            Coord2u dims = { size, 301 - size };
            // A full chain as far as the reader counts it: until both dimensions halve to 0.
            uint32_t levels = 1;
            // Every third size gets a chain. For 3 x 298, 298 >> 8 is 1 and 298 >> 9 is 0, so the
            // count ends at 9. Structured content follows odd sizes, so chains occur with both
            // kinds of content.
            if (size % 3 == 0)
                while ((dims.x >> levels || dims.y >> levels) && levels < IMG_MAX_LEVELS)
                    ++levels;
            Image img(f, dims, levels);
            bool structured = size % 2;
            for (uint32_t l = 0; l < levels; ++l)
                for (uint32_t b = 0; b < img.Blocks(l); ++b)
                    FillBlock(img.Block(l, b), f, rng, structured);
            Bytes file = Encode(img);
            // No record is larger than its level stored raw.
            size_t offset = 12;
            for (uint32_t l = 0; l < levels; ++l) {
                ASSERT_LE(Load32(&file[offset]), 8 + img.LevelBytes(l));
                offset += Load32(&file[offset]);
            }
            // The record sizes must lead exactly to the end of the file, with no gap and no
            // trailing bytes.
            ASSERT_EQ(offset, file.size());
            Decoded dec(file);
            ASSERT_TRUE(dec.bits) << size;
            ASSERT_EQ(dec.levels, levels);
            ExpectSamePixels(img, dec.bits, "round trip");
        }
    }
}

TEST(ImgAtexCode, EncoderRefusesWhatTheFileCannotHold) {
    Image img(GR_FORMAT_DXT1, { 4, 4 }, 1);
    TArray<uint8_t> out;
    // A marker element: a refused encode must leave the caller's array as it was, so the count is
    // still 1 at the end.
    out.Add(7);
    EXPECT_EQ(ImgAtexEncode(img.bits, GR_FORMAT_ARGB8888, { 4, 4 }, 1, ATEX_MAGIC, &out), 0u);
    // Width and height are 16-bit fields in the header, so 65535 is the largest value they can
    // hold.
    EXPECT_EQ(ImgAtexEncode(img.bits, GR_FORMAT_DXT1, { 65536, 4 }, 1, ATEX_MAGIC, &out), 0u);
    EXPECT_EQ(ImgAtexEncode(img.bits, GR_FORMAT_DXT1, { 4, 4 }, 0, ATEX_MAGIC, &out), 0u);
    EXPECT_EQ(out.Count(), 1u);
}

TEST(ImgAtexFile, DamagedLevelDataDecodesInsideItsRecord) {
    // Every mode flag on a record of one data byte: the stream and the raw
    // words read zeros past the record, and the next record is untouched.
    for (GrFormat f : kFormats) {
        Image img(f, { 64, 64 }, 2);
        std::mt19937 rng(f);
        for (uint32_t l = 0; l < 2; ++l)
            for (uint32_t i = 0; i < img.LevelBytes(l); ++i)
                img.bits[l][i] = (uint8_t)rng();
        Bytes file = Encode(img);
        // The first record's size tells where the second begins. That one is kept intact and moved
        // up behind the 9-byte replacement, so the file still passes the header check.
        uint32_t first = Load32(&file[12]);
        Bytes second(file.begin() + 12 + first, file.end());
        Bytes cut(file.begin(), file.begin() + 12);
        Bytes record = { 9, 0, 0, 0, 0x0F, 0, 0, 0, 0xFF };
        cut.insert(cut.end(), record.begin(), record.end());
        cut.insert(cut.end(), second.begin(), second.end());
        Decoded dec(cut);
        ASSERT_TRUE(dec.bits);
        ASSERT_EQ(dec.levels, 2u);
        // Level 1 is random and therefore stored raw, which allows a byte comparison. The content
        // of level 0 is left unchecked, since its data is gone.
        EXPECT_EQ(0, memcmp(dec.bits[1], img.bits[1], img.LevelBytes(1))) << f;
    }
}

TEST(ImgAtexFile, TerrainBordersAreMirrorsOfTheirInnerNeighbours) {
    Image img(GR_FORMAT_DXT3, { 256, 256 }, 2);
    std::mt19937 rng(11);
    for (uint32_t l = 0; l < 2; ++l)
        for (uint32_t i = 0; i < img.LevelBytes(l); ++i)
            img.bits[l][i] = (uint8_t)rng();
    Bytes atex = Encode(img, ATEX_MAGIC);
    EXPECT_EQ(Level0Flags(atex) & ATEX_LEVEL_TERRAIN, 0u);
    Bytes attx = Encode(img, ATTX_MAGIC);
    EXPECT_EQ(Level0Flags(attx), (uint32_t)ATEX_LEVEL_TERRAIN);
    // Border blocks are left out of the terrain record, which makes the file smaller.
    EXPECT_LT(attx.size(), atex.size());
    Decoded dec(attx);
    ASSERT_TRUE(dec.bits);
    // Level 1 is 128 x 128 and outside the terrain treatment, so it returns unchanged.
    EXPECT_EQ(0, memcmp(dec.bits[1], img.bits[1], img.LevelBytes(1)));

    // A 256-pixel row is 64 blocks of 16 bytes; the lambda decodes one block and returns one of
    // its pixels.
    auto pixel = [&](uint32_t bx, uint32_t by, uint32_t px, uint32_t py) {
        uint32_t p[16];
        DxtDecodeBlock(p, dec.bits[0] + 16 * (by * 64 + bx), DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT);
        return p[4 * py + px];
    };
    // x, y is a border block and sx, sy its source, reflected within tiles of 32 blocks: 0 takes 3
    // and 33 takes 34 at a low edge, 31 takes 28 and 63 takes 60 at a high one. The flags h and v
    // say along which axes the pixels inside the block are flipped as well.
    struct Mirror {
        uint32_t x, y, sx, sy;
        bool h, v;
    } mirrors[] = { { 0, 0, 3, 3, true, true }, { 31, 5, 28, 5, true, false }, { 33, 40, 34, 40, true, false },
                    { 40, 63, 40, 60, false, true } };
    for (const Mirror& m : mirrors)
        for (uint32_t py = 0; py < 4; ++py)
            for (uint32_t px = 0; px < 4; ++px)
                EXPECT_EQ(pixel(m.x, m.y, px, py), pixel(m.sx, m.sy, m.h ? 3 - px : px, m.v ? 3 - py : py))
                    << m.x << "," << m.y;
    // Inner blocks come back as written; borders from inner ones only.
    for (uint32_t by = 0; by < 64; ++by)
        for (uint32_t bx = 0; bx < 64; ++bx) {
            if (!AtexIsTerrainBorder(bx, by)) {
                ASSERT_EQ(0, memcmp(dec.bits[0] + 16 * (by * 64 + bx), img.bits[0] + 16 * (by * 64 + bx), 16));
            }
        }

    // ATTX of any other size or format is ATEX with another magic.
    for (auto c : { std::make_pair(GR_FORMAT_DXT3, Coord2u{ 128, 128 }),
                    std::make_pair(GR_FORMAT_DXT5, Coord2u{ 256, 256 }) }) {
        Image other(c.first, c.second, 1);
        for (uint32_t i = 0; i < other.LevelBytes(0); ++i)
            other.bits[0][i] = (uint8_t)rng();
        Bytes a = Encode(other, ATEX_MAGIC), t = Encode(other, ATTX_MAGIC);
        // Byte 2 is where the two magics differ, so after this change the files must match in
        // full.
        t[2] = 'E';
        EXPECT_EQ(a, t);
    }
}

}  // namespace imgatex_test
