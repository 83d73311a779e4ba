/*
 * Checks that ImgFlip mirrors images in place, horizontally, vertically or both, for plain pixels
 * and for DXT blocks. Small hand-made vectors pin the exact bytes; larger random chains are
 * compared with a mirror of their decoded pixels or flipped twice and compared with themselves.
 * Since the flip overwrites its input, the tests take their copy or work out the expected image
 * before calling it. The random generators have fixed seeds, so a failure repeats.
 */
#include "vxtest.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgflip.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/mem.h"

#include <random>
#include <string.h>
#include <vector>

namespace imgflip_test {

// Owns the levels from ImgMemAlloc and frees them through the one pointer bits. A copy would share
// that pointer and free it twice, so the helpers take a Chain by reference.
struct Chain {
    uint8_t** bits = nullptr;
    GrFormat  format;
    Coord2u   dims;
    uint32_t  levels;

    Chain(GrFormat f, Coord2u d, uint32_t n) : format(f), dims(d), levels(n) {
        bits = ImgMemAlloc(f, d, n, nullptr);
    }
    ~Chain() { MemFree(bits); }
    uint32_t Bytes(uint32_t level) const { return ImgCalcFormatLevelSize(format, dims, level); }
    // Halves once per level and stops at 1: 32 x 16 at level 5 is 1 x 1, although 16 >> 5 is 0.
    Coord2u Dims(uint32_t level) const {
        return { dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1 };
    }
    std::vector<uint8_t> Level(uint32_t level) const { return { bits[level], bits[level] + Bytes(level) }; }
};

// Any bit pattern is a valid DXT1 to DXT5 block, so random bytes also reach both orders of the
// endpoints, which select different decoding.
void Randomise(Chain& c, std::mt19937& rng) {
    for (uint32_t l = 0; l < c.levels; ++l)
        for (uint32_t i = 0; i < c.Bytes(l); ++i)
            c.bits[l][i] = (uint8_t)rng();
}

// Alpha and colour mode by format, indexed with format - GR_FORMAT_DXT1. The rows must keep the
// order of the formats from DXT1 to DXTL; DXTN has no row.
const unsigned s_modes[][2] = {
    { DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT },         { DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED },
    { DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT },     { DXT_ALPHA_INTERPOLATED, DXT_COLOR_PREMULTIPLIED },
    { DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT }, { DXT_ALPHA_INTERPOLATED, DXT_COLOR_NONE },
    { DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED },
};

// The level's pixels, decoded, row by row.
std::vector<uint32_t> Decode(const Chain& c, uint32_t level) {
    // For block formats from DXT1 to DXTL, since others would index outside s_modes. The block is
    // decoded again for each pixel, which is slow but keeps the lookup plain: in an 8-wide level,
    // pixel (5, 6) is in block 1 * 2 + 1 = 3, texel 2 * 4 + 1 = 9.
    Coord2u d = c.Dims(level);
    uint32_t blocksX = (d.x + 3) / 4, bytes = c.format == GR_FORMAT_DXT1 || c.format == GR_FORMAT_DXTA ? 8 : 16;
    const unsigned* mode = s_modes[c.format - GR_FORMAT_DXT1];
    std::vector<uint32_t> out(d.x * d.y);
    for (uint32_t y = 0; y < d.y; ++y)
        for (uint32_t x = 0; x < d.x; ++x) {
            uint32_t pixels[16];
            DxtDecodeBlock(pixels, c.bits[level] + ((y / 4) * blocksX + x / 4) * bytes, mode[0], mode[1]);
            out[y * d.x + x] = pixels[(y % 4) * 4 + x % 4];
        }
    return out;
}

// Pulls each pixel from its mirrored place, so it needs no swapping and treats a middle row or
// column like the others. With both directions set the whole array is reversed.
std::vector<uint32_t> Mirror(const std::vector<uint32_t>& p, Coord2u d, bool h, bool v) {
    std::vector<uint32_t> out(p.size());
    for (uint32_t y = 0; y < d.y; ++y)
        for (uint32_t x = 0; x < d.x; ++x)
            out[y * d.x + x] = p[(v ? d.y - 1 - y : y) * d.x + (h ? d.x - 1 - x : x)];
    return out;
}

const bool s_dirs[3][2] = { { true, false }, { false, true }, { true, true } };



TEST(ImgFlip, PixelVectors) {
    // The 24-bit and 16-bit cases use different bytes within a pixel, so they show that pixels
    // move as units and their bytes keep their order.
    struct Case {
        GrFormat format;
        Coord2u  dims;
        bool     h, v;
        std::vector<uint8_t> before, after;
    } cases[] = {
        { GR_FORMAT_ARGB8888, { 2, 2 }, true, false, { 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4 },
          { 2, 2, 2, 2, 1, 1, 1, 1, 4, 4, 4, 4, 3, 3, 3, 3 } },
        { GR_FORMAT_ARGB8888, { 2, 2 }, false, true, { 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4 },
          { 3, 3, 3, 3, 4, 4, 4, 4, 1, 1, 1, 1, 2, 2, 2, 2 } },
        { GR_FORMAT_ARGB8888, { 2, 2 }, true, true, { 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4 },
          { 4, 4, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1 } },
        { GR_FORMAT_L8, { 4, 1 }, true, true, { 'a', 'b', 'c', 'd' }, { 'd', 'c', 'b', 'a' } },
        // Three rows: the middle row is reversed too.
        { GR_FORMAT_L8, { 2, 3 }, true, true, { 1, 2, 3, 4, 5, 6 }, { 6, 5, 4, 3, 2, 1 } },
        { GR_FORMAT_RGB888, { 2, 1 }, true, false, { 1, 2, 3, 4, 5, 6 }, { 4, 5, 6, 1, 2, 3 } },
        { GR_FORMAT_RGB565, { 1, 3 }, false, true, { 1, 2, 3, 4, 5, 6 }, { 5, 6, 3, 4, 1, 2 } },
    };
    for (const Case& c : cases) {
        // The flip works in place and the cases are const, so it gets a copy.
        std::vector<uint8_t> level = c.before;
        uint8_t* bits[1] = { level.data() };
        ImgFlip(bits, c.format, c.dims.x, c.dims.y, 1, c.h, c.v);
        EXPECT_EQ(c.after, level) << c.format << " " << c.h << c.v;
    }
}

TEST(ImgFlip, BlockVectors) {
    // DXT1 8 x 4, horizontal: the blocks trade places, each index row 0 1 2 3
    // becomes 3 2 1 0, the colours stay.
    uint8_t dxt1[16] = { 1, 2, 3, 4, 0xE4, 0xE4, 0xE4, 0xE4, 5, 6, 7, 8, 0x1B, 0x00, 0xFF, 0x55 };
    uint8_t* bits[1] = { dxt1 };
    ImgFlip(bits, GR_FORMAT_DXT1, 8, 4, 1, true, false);
    const uint8_t dxt1After[16] = { 5, 6, 7, 8, 0xE4, 0x00, 0xFF, 0x55, 1, 2, 3, 4, 0x1B, 0x1B, 0x1B, 0x1B };
    EXPECT_EQ(0, memcmp(dxt1, dxt1After, 16));

    // DXT5 4 x 8, vertical: the blocks trade places, colour and alpha index
    // rows reverse, alpha0 and alpha1 stay.
    uint8_t dxt5[32];
    // Each block carries its number in alpha0, in the alpha indices and in its last colour row, so
    // the checks can tell where a block came from.
    for (unsigned b = 0; b < 2; ++b) {
        uint8_t* blk = dxt5 + 16 * b;
        blk[0] = (uint8_t)(200 + b), blk[1] = 10;
        uint64_t alpha = 0;
        for (unsigned k = 0; k < 16; ++k)
            alpha |= (uint64_t)((k / 4 + b * 4) & 7) << (3 * k);  // row r: index r (+4 in block 1)
        // The sixteen 3-bit indices fill 48 bits, the low 6 bytes of the value on a little-endian
        // machine.
        memcpy(blk + 2, &alpha, 6);
        blk[8] = 0x34, blk[9] = 0x12, blk[10] = 0x21, blk[11] = 0x43;
        blk[12] = 0, blk[13] = 0x55, blk[14] = 0xAA, blk[15] = (uint8_t)(0xFF - b);
    }
    bits[0] = dxt5;
    ImgFlip(bits, GR_FORMAT_DXT5, 4, 8, 1, false, true);
    for (unsigned b = 0; b < 2; ++b) {
        const uint8_t* blk = dxt5 + 16 * b;
        // With two blocks stacked, block b must now hold what was in the other one.
        unsigned from = 1 - b;
        SCOPED_TRACE(b);
        EXPECT_EQ(200 + from, blk[0]);
        EXPECT_EQ(10, blk[1]);
        uint64_t alpha = 0;
        memcpy(&alpha, blk + 2, 6);
        // For b = 0 the data comes from block 1, whose rows held 4, 5, 6, 7; the first row must
        // now read 3 + 4 = 7.
        for (unsigned k = 0; k < 16; ++k)
            EXPECT_EQ(((3 - k / 4) + from * 4) & 7, (alpha >> (3 * k)) & 7) << k;
        const uint8_t colourRows[4] = { (uint8_t)(0xFF - from), 0xAA, 0x55, 0 };
        EXPECT_EQ(0, memcmp(blk + 12, colourRows, 4));
        EXPECT_EQ(0x1234, blk[8] | blk[9] << 8);
    }

    // One 4 x 4 block keeps its place and mirrors its indices.
    uint8_t single[8] = { 1, 2, 3, 4, 0xE4, 0xE4, 0xE4, 0xE4 };
    bits[0] = single;
    ImgFlip(bits, GR_FORMAT_DXT1, 4, 4, 1, true, false);
    const uint8_t singleAfter[8] = { 1, 2, 3, 4, 0x1B, 0x1B, 0x1B, 0x1B };
    EXPECT_EQ(0, memcmp(single, singleAfter, 8));
}

// A full DXT5 16 x 16 chain: 16, 8 and 4 flip block-wise, 2 x 2 mirrors its
// corner of the block and 1 x 1 stays as it is.
TEST(ImgFlip, SmallLevelsMirrorTheirCorner) {
    std::mt19937 rng(5);
    Chain c(GR_FORMAT_DXT5, { 16, 16 }, 5);
    Randomise(c, rng);
    // Taken before the flip: the 1 x 1 level as bytes, and the 2 x 2 level both as pixels and as
    // its whole block, because the texels outside the image are checked as well.
    std::vector<uint8_t> tiny = c.Level(4);
    std::vector<uint32_t> two = Decode(c, 3);
    std::vector<uint8_t> twoBlock = c.Level(3);
    ImgFlip(c.bits, c.format, 16, 16, 5, true, false);
    EXPECT_EQ(tiny, c.Level(4));
    EXPECT_EQ(Mirror(two, { 2, 2 }, true, false), Decode(c, 3));
    // Texels outside the 2 x 2 corner keep their fields.
    uint32_t pixelsBefore[16], pixelsAfter[16];
    DxtDecodeBlock(pixelsBefore, twoBlock.data(), DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    DxtDecodeBlock(pixelsAfter, c.bits[3], DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    // The 2 x 2 corner is made of texels 0, 1, 4 and 5; these samples lie to its right and below
    // it.
    for (unsigned k : { 2u, 3u, 6u, 7u, 8u, 15u })
        EXPECT_EQ(pixelsBefore[k], pixelsAfter[k]) << k;
}

// Flipping twice gives back every bit, in every flippable format, direction
// and square chain from 1 to 64.
TEST(ImgFlip, TwiceIsIdentity) {
    std::mt19937 rng(7);
    for (unsigned f = 0; f < GR_FORMATS; ++f) {
        // ImgFlip asserts on this format, as the death test at the end shows.
        if (f == GR_FORMAT_DXTN)
            continue;
        for (uint32_t size = 1; size <= 64; size *= 2) {
            for (const auto& dir : s_dirs) {
                Chain c((GrFormat)f, { size, size }, ImgCalcLevelCount({ size, size }));
                ASSERT_TRUE(c.bits);
                Randomise(c, rng);
                std::vector<std::vector<uint8_t>> before;
                for (uint32_t l = 0; l < c.levels; ++l)
                    before.push_back(c.Level(l));
                ImgFlip(c.bits, c.format, size, size, c.levels, dir[0], dir[1]);
                ImgFlip(c.bits, c.format, size, size, c.levels, dir[0], dir[1]);
                // Compares stored bytes, not decoded pixels, so endpoints and unused texels must
                // come back too.
                for (uint32_t l = 0; l < c.levels; ++l)
                    ASSERT_EQ(before[l], c.Level(l)) << "format " << f << " size " << size << " level " << l
                                                     << " dir " << dir[0] << dir[1];
            }
        }
    }
}

// A block flip decodes to the pixel flip of the decoded image.
TEST(ImgFlip, BlockFlipsDecodeToThePixelFlip) {
    std::mt19937 rng(11);
    for (unsigned f = GR_FORMAT_DXT1; f <= GR_FORMAT_DXTL; ++f) {
        for (const auto& dir : s_dirs) {
            // The six levels go from 32 x 16 down to 1 x 1; the last three, 4 x 2, 2 x 1 and 1 x
            // 1, are smaller than a block, so the chain also covers mirroring inside one.
            Chain c((GrFormat)f, { 32, 16 }, 6);
            Randomise(c, rng);
            std::vector<std::vector<uint32_t>> expected;
            for (uint32_t l = 0; l < c.levels; ++l)
                expected.push_back(Mirror(Decode(c, l), c.Dims(l), dir[0], dir[1]));
            ImgFlip(c.bits, c.format, 32, 16, c.levels, dir[0], dir[1]);
            for (uint32_t l = 0; l < c.levels; ++l)
                ASSERT_EQ(expected[l], Decode(c, l)) << "format " << f << " level " << l << " dir " << dir[0] << dir[1];
        }
    }
}

// Levels that are neither whole blocks nor one block (DXT1 16 x 2, or 2 wide
// and flipped vertically) go through ARGB 8888 and come back mirrored.
TEST(ImgFlip, OtherLevelsGoThroughArgb) {
    // Two colours a block, exact in 5:6:5, so the encoder gives them back.
    const uint32_t top = 0xFFFF0000, bottom = 0xFF0000FF;
    struct Case {
        GrFormat format;
        Coord2u  dims;
    } cases[] = { { GR_FORMAT_DXT1, { 16, 2 } }, { GR_FORMAT_DXT5, { 2, 8 } } };
    for (const Case& k : cases) {
        Chain c(k.format, k.dims, 1);
        // 16 x 2 in DXT1 gives four blocks side by side, 2 x 8 in DXT5 two blocks on top of each
        // other.
        uint32_t blocks = c.Bytes(0) / (k.format == GR_FORMAT_DXT1 ? 8 : 16), blocksX = (k.dims.x + 3) / 4;
        for (uint32_t b = 0; b < blocks; ++b) {
            uint32_t pixels[16], words[4];
            unsigned count = 0;
            // The row in the image is the block row times 4 plus the row in the block. For 16 x 2
            // row 0 is red and the rest blue, including rows 2 and 3 outside the image; for 2 x 8
            // the upper block is red and the lower one blue.
            for (unsigned i = 0; i < 16; ++i)
                pixels[i] = (b / blocksX) * 4 + i / 4 < k.dims.y / 2 ? top : bottom;
            const unsigned* mode = s_modes[k.format - GR_FORMAT_DXT1];
            DxtEncodeBlock(words, &count, pixels, mode[0], mode[1]);
            // count comes back as the number of 32-bit words in a block, so count * 4 is both the
            // size copied and the step from block to block.
            memcpy(c.bits[0] + b * count * 4, words, count * 4);
        }
        // Starts from what the stored blocks decode to, so just the encoding done inside ImgFlip
        // has to be free of loss.
        std::vector<uint32_t> expected = Mirror(Decode(c, 0), k.dims, false, true);
        ImgFlip(c.bits, c.format, k.dims.x, k.dims.y, 1, false, true);
        EXPECT_EQ(expected, Decode(c, 0)) << k.format;
    }
}

TEST(ImgFlipDeathTest, DxtnHasNoFlip) {
    uint8_t block[16] = {};
    uint8_t* bits[1] = { block };
    EXPECT_ASSERTION(ImgFlip(bits, GR_FORMAT_DXTN, 4, 4, 1, true, false), "No valid case for switch variable 'format'");
}

}  // namespace imgflip_test
