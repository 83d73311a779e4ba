#include "vxtest.h"
#include "engine/gr/img/imgbltrect.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/mem.h"

#include <random>
#include <string.h>
#include <vector>

namespace imgbltrect_test {

struct Image {
    uint8_t** bits;
    GrFormat  format;
    Coord2u   dims;
    uint32_t  levels;

    Image(GrFormat f, Coord2u d, uint32_t n) : bits(ImgMemAlloc(f, d, n, nullptr)), format(f), dims(d), levels(n) {}
    ~Image() { MemFree(bits); }
    Coord2u Dims(uint32_t l) const { return { dims.x >> l ? dims.x >> l : 1, dims.y >> l ? dims.y >> l : 1 }; }
    uint32_t* Argb(uint32_t l, uint32_t x, uint32_t y) const { return (uint32_t*)bits[l] + y * Dims(l).x + x; }
    uint32_t Bytes(uint32_t l) const { return ImgCalcFormatLevelSize(format, dims, l); }
    std::vector<uint8_t> Level(uint32_t l) const { return { bits[l], bits[l] + Bytes(l) }; }
};

void Fill(Image& img, std::mt19937& rng) {
    for (uint32_t l = 0; l < img.levels; ++l)
        for (uint32_t i = 0; i < img.Bytes(l) / 4; ++i)
            ((uint32_t*)img.bits[l])[i] = rng() | 0xFF000000;
}

unsigned Blit(Image& dest, Coord2u pos, const Image& source, ImgBltRect rect, uint32_t levels, uint32_t flags = 0) {
    unsigned passes = 0;
    ImgBlt(dest.bits, nullptr, dest.format, pos, dest.dims, nullptr, source.bits, nullptr, source.format, rect,
           source.dims, nullptr, levels, flags, &passes);
    return passes;
}

// Whether level l of dest holds level l of source at pos >> l (square area
// of size >> l) and `before` everywhere else.
void ExpectPlaced(const Image& dest, const std::vector<uint8_t>& before, const Image& source, uint32_t l,
                  Coord2u pos, uint32_t size) {
    Coord2u d = dest.Dims(l);
    uint32_t px = pos.x >> l, py = pos.y >> l, n = size >> l;
    for (uint32_t y = 0; y < d.y; ++y)
        for (uint32_t x = 0; x < d.x; ++x) {
            uint32_t expected;
            if (x >= px && x < px + n && y >= py && y < py + n)
                expected = *source.Argb(l, x - px, y - py);
            else
                memcpy(&expected, &before[(y * d.x + x) * 4], 4);
            ASSERT_EQ(expected, *dest.Argb(l, x, y)) << "level " << l << " at " << x << "," << y;
        }
}

void FillDxt1(Image& img, uint32_t argb) {
    uint32_t pixels[16], words[4];
    unsigned count = 0;
    for (uint32_t& p : pixels)
        p = argb;
    DxtEncodeBlock(words, &count, pixels, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
    for (uint32_t l = 0; l < img.levels; ++l)
        for (uint32_t i = 0; i < img.Bytes(l); i += 8)
            memcpy(img.bits[l] + i, words, 8);
}

// Pixel (x, y) of a DXT1 level.
uint32_t Dxt1Pixel(const Image& img, uint32_t l, uint32_t x, uint32_t y) {
    uint32_t blocksX = (img.Dims(l).x + 3) / 4, pixels[16];
    DxtDecodeBlock(pixels, img.bits[l] + ((y / 4) * blocksX + x / 4) * 8, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
    return pixels[(y % 4) * 4 + x % 4];
}



// 64 x 64 into 256 x 256 at (64, 64), 7 levels: every level copied to its
// scaled place, nothing rebuilt.
TEST(ImgBltRect, AlignedLevelsAreCopied) {
    std::mt19937 rng(1);
    Image dest(GR_FORMAT_ARGB8888, { 256, 256 }, 7), source(GR_FORMAT_ARGB8888, { 64, 64 }, 7);
    Fill(dest, rng);
    Fill(source, rng);
    std::vector<std::vector<uint8_t>> before;
    for (uint32_t l = 0; l < 7; ++l)
        before.push_back(dest.Level(l));
    EXPECT_EQ(1u, Blit(dest, { 64, 64 }, source, { 0, 0, 64, 64 }, 7));
    for (uint32_t l = 0; l < 7; ++l)
        ExpectPlaced(dest, before[l], source, l, { 64, 64 }, 64);
}

// At (32, 16) levels 0 to 4 are copied; at level 5 the destination start is
// (1, 0.5) against the source's (0, 0), so levels 5 and 6 are rebuilt from
// the level above (opaque pixels: rounded 2 x 2 averages).
TEST(ImgBltRect, MisalignedLevelsAreRebuiltFromTheLevelAbove) {
    std::mt19937 rng(2);
    Image dest(GR_FORMAT_ARGB8888, { 256, 256 }, 7), source(GR_FORMAT_ARGB8888, { 64, 64 }, 7);
    Fill(dest, rng);
    Fill(source, rng);
    std::vector<std::vector<uint8_t>> before;
    for (uint32_t l = 0; l < 7; ++l)
        before.push_back(dest.Level(l));
    Blit(dest, { 32, 16 }, source, { 0, 0, 64, 64 }, 7);
    for (uint32_t l = 0; l < 5; ++l)
        ExpectPlaced(dest, before[l], source, l, { 32, 16 }, 64);
    // Level 5 rebuilds blocks x 1-2, y 0-2; level 6 x 0-1, y 0-1.
    const ImgBltRect rebuilt[2] = { { 1, 0, 3, 3 }, { 0, 0, 2, 2 } };
    for (uint32_t l = 5; l < 7; ++l) {
        const ImgBltRect& r = rebuilt[l - 5];
        Coord2u d = dest.Dims(l);
        for (uint32_t y = 0; y < d.y; ++y)
            for (uint32_t x = 0; x < d.x; ++x) {
                uint32_t expected;
                if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) {
                    expected = 0;
                    for (unsigned s = 0; s < 32; s += 8) {
                        uint32_t sum = 0;
                        for (unsigned k = 0; k < 4; ++k)
                            sum += *dest.Argb(l - 1, 2 * x + k % 2, 2 * y + k / 2) >> s & 0xFF;
                        expected |= ((sum + 2) / 4) << s;
                    }
                } else {
                    memcpy(&expected, &before[l][(y * d.x + x) * 4], 4);
                }
                ASSERT_EQ(expected, *dest.Argb(l, x, y)) << "level " << l << " at " << x << "," << y;
            }
    }
}

// 4 x 4 ARGB into DXT1 at (4, 0): level 0 writes one block; level 1 holds
// half a block of it, so it and the levels below are rebuilt.
TEST(ImgBltRect, HalfBlocksAreRebuilt) {
    const uint32_t black = 0xFF000000, white = 0xFFFFFFFF;
    Image dest(GR_FORMAT_DXT1, { 16, 16 }, 4), source(GR_FORMAT_ARGB8888, { 4, 4 }, 1);
    FillDxt1(dest, black);
    for (uint32_t i = 0; i < 16; ++i)
        ((uint32_t*)source.bits[0])[i] = white;
    EXPECT_EQ(1u, Blit(dest, { 4, 0 }, source, { 0, 0, 4, 4 }, 4));
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            ASSERT_EQ(x >= 4 && x < 8 && y < 4 ? white : black, Dxt1Pixel(dest, 0, x, y)) << x << "," << y;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            ASSERT_EQ(x >= 2 && x < 4 && y < 2 ? white : black, Dxt1Pixel(dest, 1, x, y)) << x << "," << y;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            ASSERT_EQ(x == 1 && y == 0 ? white : black, Dxt1Pixel(dest, 2, x, y)) << x << "," << y;
}

// 32 x 32 ARGB into DXT1 at (8, 0): at level 2 the destination starts half a
// block in, so its whole blocks start a block later and the source two pixels
// later; the half blocks on either side are rebuilt.
TEST(ImgBltRect, FinerSourceMovesWithTheRoundedDestination) {
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, black = 0xFF000000;
    Image dest(GR_FORMAT_DXT1, { 64, 64 }, 3), source(GR_FORMAT_ARGB8888, { 32, 32 }, 3);
    FillDxt1(dest, black);
    for (uint32_t l = 0; l < 3; ++l) {
        Coord2u d = source.Dims(l);
        for (uint32_t y = 0; y < d.y; ++y)
            for (uint32_t x = 0; x < d.x; ++x)
                *source.Argb(l, x, y) = x < d.x / 2 ? red : blue;
    }
    Blit(dest, { 8, 0 }, source, { 0, 0, 32, 32 }, 3);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 4; x < 8; ++x)
            ASSERT_EQ(*source.Argb(2, x - 2, y), Dxt1Pixel(dest, 2, x, y)) << x << "," << y;
    // The half blocks on either side come from level 1, where the copy spans
    // pixels 4 to 19: level 2's pixel 0 averages level 1's 0 and 1 (black),
    // pixel 2 its 4 and 5 (red), pixel 8 its 16 and 17 (blue).
    EXPECT_EQ(red, Dxt1Pixel(dest, 2, 2, 0));
    EXPECT_EQ(black, Dxt1Pixel(dest, 2, 0, 0));
    EXPECT_EQ(blue, Dxt1Pixel(dest, 2, 8, 0));
}

// A rectangle reaching past the destination's (or the source's) edge is cut
// there; nothing beyond is read or written.
TEST(ImgBltRect, RectanglesAreClipped) {
    std::mt19937 rng(3);
    Image dest(GR_FORMAT_ARGB8888, { 8, 8 }, 1), source(GR_FORMAT_ARGB8888, { 8, 8 }, 1);
    Fill(dest, rng);
    Fill(source, rng);
    std::vector<uint8_t> before = dest.Level(0);
    Blit(dest, { 4, 4 }, source, { 0, 0, 8, 8 }, 1);
    ExpectPlaced(dest, before, source, 0, { 4, 4 }, 4);

    Image wide(GR_FORMAT_ARGB8888, { 16, 8 }, 1);
    Fill(wide, rng);
    std::vector<uint8_t> wideBefore = wide.Level(0);
    Blit(wide, { 0, 0 }, source, { 4, 0, 12, 8 }, 1);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            uint32_t expected;
            if (x < 4)
                expected = *source.Argb(0, x + 4, y);
            else
                memcpy(&expected, &wideBefore[(y * 16 + x) * 4], 4);
            ASSERT_EQ(expected, *wide.Argb(0, x, y)) << x << "," << y;
        }
}

TEST(ImgBltRect, PassCounts) {
    Image a8888(GR_FORMAT_ARGB8888, { 4, 4 }, 1), b8888(GR_FORMAT_ARGB8888, { 4, 4 }, 1);
    Image rgb565(GR_FORMAT_RGB565, { 4, 4 }, 1), argb4444(GR_FORMAT_ARGB4444, { 4, 4 }, 1);
    memset(a8888.bits[0], 0, 64);
    memset(rgb565.bits[0], 0, 32);
    EXPECT_EQ(1u, Blit(b8888, { 0, 0 }, a8888, { 0, 0, 4, 4 }, 1));
    EXPECT_EQ(2u, Blit(argb4444, { 0, 0 }, rgb565, { 0, 0, 4, 4 }, 1));
    EXPECT_EQ(1u, Blit(b8888, { 0, 0 }, a8888, { 0, 0, 4, 4 }, 1, GR_BLT_BLEND));
}

TEST(ImgBltRectDeathTest, MisuseIsAnAssertion) {
    Image dest(GR_FORMAT_ARGB8888, { 8, 8 }, 1), source(GR_FORMAT_ARGB8888, { 8, 8 }, 1);
    Image a8(GR_FORMAT_A8, { 8, 8 }, 1);
    EXPECT_ASSERTION(Blit(dest, { 0, 0 }, source, { 0, 0, 8, 8 }, 1, GR_BLT_PRESERVE_DEST_RGB | GR_BLT_PRESERVE_DEST_ALPHA),
                     "!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA)");
    EXPECT_ASSERTION(Blit(a8, { 0, 0 }, source, { 0, 0, 8, 8 }, 1, GR_BLT_PRESERVE_DEST_RGB),
                     "!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR)");
    EXPECT_ASSERTION(Blit(dest, { 8, 0 }, source, { 0, 0, 8, 8 }, 1), "level");
    EXPECT_ASSERTION(Blit(dest, { 0, 0 }, source, { 0, 0, 8, 8 }, 13), "levels < MAX_LEVEL_COUNT");
    Image dxt(GR_FORMAT_DXT1, { 8, 8 }, 1);
    EXPECT_ASSERTION(Blit(dxt, { 2, 0 }, source, { 0, 0, 4, 4 }, 1), "!(destRect.x0 & destBlockMaskX)");
}

}  // namespace imgbltrect_test
