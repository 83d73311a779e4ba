#include "vxtest.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "base/rtl/mem.h"

#include <string.h>
#include <vector>

namespace imgmip_test {

// Halves one packed level of w x h pixels of `bytes` each into a fresh buffer.
std::vector<uint8_t> Shrink(GrFormat format, Coord2u dims, const std::vector<uint8_t>& level0) {
    uint32_t bytes = ImgFmtGetBitCount(format) / 8;
    Coord2u next = { dims.x > 1 ? dims.x / 2 : 1, dims.y > 1 ? dims.y / 2 : 1 };
    std::vector<uint8_t> src(level0), out((size_t)next.x * next.y * bytes, 0xCD);
    uint8_t* levels[2] = { src.data(), out.data() };
    ImgMipGenerate(levels, format, dims, nullptr, 1, 2);
    return out;
}

std::vector<uint8_t> Bytes32(std::initializer_list<uint32_t> pixels) {
    std::vector<uint8_t> v(pixels.size() * 4);
    memcpy(v.data(), pixels.begin(), v.size());
    return v;
}

std::vector<uint8_t> Bytes16(std::initializer_list<uint16_t> pixels) {
    std::vector<uint8_t> v(pixels.size() * 2);
    memcpy(v.data(), pixels.begin(), v.size());
    return v;
}

uint32_t Load32(const std::vector<uint8_t>& v, size_t i) {
    uint32_t p;
    memcpy(&p, v.data() + 4 * i, 4);
    return p;
}

uint16_t Load16(const std::vector<uint8_t>& v, size_t i) {
    uint16_t p;
    memcpy(&p, v.data() + 2 * i, 2);
    return p;
}



TEST(ImgMip, FilterVectors) {
    // Alpha-aware: mixed alphas weight the colours, equal alphas average them.
    EXPECT_EQ(0x7FFFFFFFu, Load32(Shrink(GR_FORMAT_ARGB8888, { 2, 2 },
                                         Bytes32({ 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, 0x00000000 })), 0));
    EXPECT_EQ(0x80020000u, Load32(Shrink(GR_FORMAT_ARGB8888, { 2, 2 },
                                         Bytes32({ 0x80010000, 0x80020000, 0x80020000, 0x80020000 })), 0));
    // The pair filters: alpha 255 and 0 in a row give alpha 127 and the opaque colour.
    EXPECT_EQ(0x7F123456u, Load32(Shrink(GR_FORMAT_ARGB8888, { 2, 1 }, Bytes32({ 0xFF123456, 0x00000000 })), 0));
    EXPECT_EQ(0x80112233u, Load32(Shrink(GR_FORMAT_XRGB8888, { 1, 2 }, Bytes32({ 0x80112233, 0x80112233 })), 0));

    // Opaque-aware ARGB 1555: one opaque pixel of four gives a transparent
    // pixel of its colour; two give an opaque average of the two.
    uint16_t red = 0x8000 | 20 << 10, blue = 0x8000 | 10, clear = 0x001F;
    EXPECT_EQ(20u << 10, Load16(Shrink(GR_FORMAT_ARGB1555, { 2, 2 }, Bytes16({ red, clear, clear, clear })), 0));
    EXPECT_EQ(0x8000u | 10 << 10 | 5, Load16(Shrink(GR_FORMAT_ARGB1555, { 2, 2 }, Bytes16({ red, clear, blue, clear })), 0));
    EXPECT_EQ((uint32_t)red, Load16(Shrink(GR_FORMAT_ARGB1555, { 2, 1 }, Bytes16({ clear, red })), 0));

    // Rounded averages of 5:6:5 fields and of bytes.
    EXPECT_EQ(2u << 11 | 3u << 5 | 1u, Load16(Shrink(GR_FORMAT_RGB565, { 2, 2 },
                                                     Bytes16({ 1 << 11 | 1 << 5, 2 << 11 | 4 << 5 | 1,
                                                               2 << 11 | 3 << 5 | 1, 2 << 11 | 3 << 5 })), 0));
    EXPECT_EQ(std::vector<uint8_t>({ 3, 8 }), Shrink(GR_FORMAT_L8, { 1, 4 }, { 2, 3, 7, 8 }));
    EXPECT_EQ(std::vector<uint8_t>({ 3, 8 }), Shrink(GR_FORMAT_A8, { 4, 1 }, { 2, 3, 7, 8 }));
    // AL 88 weights the luminance by alpha like ARGB.
    EXPECT_EQ(0x7FC8u, Load16(Shrink(GR_FORMAT_AL88, { 2, 1 }, Bytes16({ 0xFFC8, 0x0010 })), 0));
}

// A DXT1 4 x 16 level: block row r of the 2 x 8 level comes from source block
// rows 2r and 2r + 1, each level one block wide (packed pitch).
TEST(ImgMip, CompressedRowsComeFromTheirSourceBlocks) {
    const uint32_t colours[4] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF };
    std::vector<uint8_t> level0(4 * 8), level1(2 * 8, 0);
    for (unsigned b = 0; b < 4; ++b) {
        uint32_t pixels[16];
        for (uint32_t& p : pixels)
            p = colours[b];
        uint32_t words[4];
        unsigned count = 0;
        DxtEncodeBlock(words, &count, pixels, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
        memcpy(&level0[8 * b], words, 8);
    }
    uint8_t* levels[2] = { level0.data(), level1.data() };
    ImgMipGenerate(levels, GR_FORMAT_DXT1, { 4, 16 }, nullptr, 1, 2);
    for (unsigned r = 0; r < 2; ++r) {
        uint32_t pixels[16];
        DxtDecodeBlock(pixels, &level1[8 * r], DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
        SCOPED_TRACE(r);
        EXPECT_EQ(colours[2 * r], pixels[0]);
        EXPECT_EQ(colours[2 * r], pixels[5]);
        EXPECT_EQ(colours[2 * r + 1], pixels[8]);
        EXPECT_EQ(colours[2 * r + 1], pixels[13]);
    }
}

// Every format with a shrinker keeps a uniform chain uniform down to 1 x 1,
// through ShrinkXY, ShrinkX and ShrinkY (a 16 x 4 chain), in the memory
// layout of ImgMemAlloc.
TEST(ImgMip, UniformChainsStayUniformInEveryFormat) {
    const uint32_t argb = 0xFF31659C;  // exact in 5:6:5
    unsigned found = 0;
    for (unsigned f = 0; f < GR_FORMATS * 2; ++f) {
        Coord2u dims = f < GR_FORMATS ? Coord2u{ 16, 4 } : Coord2u{ 4, 16 };
        GrFormat format = (GrFormat)(f % GR_FORMATS);
        if (!ImgMipShrinkerFind(format))
            continue;
        found += f < GR_FORMATS;
        SCOPED_TRACE(f);
        uint8_t** chain = ImgMemAlloc(format, dims, 5, nullptr);
        ASSERT_TRUE(chain);
        bool compressed = ImgFmtClassify(format) & IMG_FMT_COMPRESSED;
        uint32_t levelBytes = ImgCalcFormatLevelSize(format, dims, 0);
        std::vector<uint8_t> unit;
        if (compressed) {
            uint32_t pixels[16], words[4];
            unsigned count = 0;
            for (uint32_t& p : pixels)
                p = argb;
            static const unsigned modes[][2] = {
                { DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT },         { DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED },
                { DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT },     { DXT_ALPHA_INTERPOLATED, DXT_COLOR_PREMULTIPLIED },
                { DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT }, { DXT_ALPHA_INTERPOLATED, DXT_COLOR_NONE },
                { DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT },
            };
            const unsigned* mode = modes[format - GR_FORMAT_DXT1];
            DxtEncodeBlock(words, &count, pixels, mode[0], mode[1]);
            unit.assign((uint8_t*)words, (uint8_t*)words + count * 4);
        } else {
            uint32_t p = ImgFmtConvertPixel(format, GR_FORMAT_ARGB8888, argb);
            unit.assign((uint8_t*)&p, (uint8_t*)&p + ImgFmtGetBitCount(format) / 8);
        }
        for (uint32_t i = 0; i < levelBytes; i += (uint32_t)unit.size())
            memcpy(chain[0] + i, unit.data(), unit.size());
        ImgMipGenerate(chain, format, dims, nullptr, 1, 5);
        for (uint32_t level = 1; level < 5; ++level) {
            uint32_t bytes = ImgCalcFormatLevelSize(format, dims, level);
            for (uint32_t i = 0; i < bytes; i += (uint32_t)unit.size())
                ASSERT_EQ(0, memcmp(chain[level] + i, unit.data(), unit.size())) << "level " << level;
        }
        MemFree(chain);
    }
    EXPECT_EQ(19u, found);
}

TEST(ImgMip, LevelLoopEdges) {
    // Nothing to do when every requested level is provided.
    std::vector<uint8_t> a(4, 9), b(1, 0xCD);
    uint8_t* levels[3] = { a.data(), b.data(), nullptr };
    ImgMipGenerate(levels, GR_FORMAT_L8, { 2, 2 }, nullptr, 2, 2);
    EXPECT_EQ(0xCD, b[0]);
    // Explicit pitches: a 2 x 2 level inside rows of 8 bytes.
    std::vector<uint8_t> wide(16, 0);
    wide[0] = 10, wide[1] = 20, wide[8] = 30, wide[9] = 40;
    uint8_t* strided[2] = { wide.data(), b.data() };
    const uint32_t pitches[2] = { 8, 0 };
    ImgMipGenerate(strided, GR_FORMAT_L8, { 2, 2 }, pitches, 1, 2);
    EXPECT_EQ(25, b[0]);
}

TEST(ImgMipDeathTest, MisuseIsAnAssertion) {
    std::vector<uint8_t> a(64), b(64), c(64), d(64);
    uint8_t* levels[4] = { a.data(), b.data(), c.data(), d.data() };
    EXPECT_ASSERTION(ImgMipGenerate(levels, GR_FORMAT_L8, { 1, 1 }, nullptr, 1, 2), "prevDims.y > nextDims.y");
    EXPECT_ASSERTION(ImgMipGenerate(levels, GR_FORMAT_L8, { 6, 6 }, nullptr, 1, 3),
                     "(prevDims.x == 1) || !(prevDims.x & 1)");
    EXPECT_ASSERTION(ImgMipGenerate(levels, GR_FORMAT_L8, { 4, 4 }, nullptr, 0, 2), "levelsProvided");
    EXPECT_ASSERTION(ImgMipGenerate(levels, GR_FORMAT_L8, { 4, 4 }, nullptr, 3, 2), "levelsProvided <= levelsRequested");
    EXPECT_ASSERTION(ImgMipGenerate(levels, GR_FORMAT_P8, { 4, 4 }, nullptr, 1, 2),
                     "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    EXPECT_ASSERTION(ImgMipGenerate(levels, GR_FORMAT_DXTN, { 4, 4 }, nullptr, 1, 2), "shrink");
}

}  // namespace imgmip_test
