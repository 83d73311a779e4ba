#include "vxtest.h"
#include "engine/gr/img/imgadjust.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/mem.h"

#include <math.h>
#include <algorithm>
#include <random>
#include <string.h>
#include <vector>

namespace imgadjust_test {

typedef std::vector<uint8_t> Bytes;

// One level of `format` (dims) as its own buffer.
Bytes AdjustOne(GrFormat format, Coord2u dims, Bytes level, const float* matrix) {
    uint8_t* bits[1] = { level.data() };
    ImgAdjust(bits, format, dims, 1, matrix);
    return level;
}

Bytes Pixel32(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return { (uint8_t)b, (uint8_t)g, (uint8_t)r, (uint8_t)a };
}

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

struct Matrix {
    float m[IMG_ADJUST_MATRIX_FLOATS];
    Matrix() { ImgAdjustMatrixInit(m); }
};



TEST(ImgAdjust, IdentityChangesNothing) {
    Matrix id;
    std::mt19937 rng(1);
    struct Packed {
        GrFormat format;
        uint32_t bytes;
        uint8_t clearedHigh;  // bits of the last byte the adjuster writes as 0
    } packed[] = {
        { GR_FORMAT_ARGB8888, 4, 0 }, { GR_FORMAT_XRGB8888, 4, 0 }, { GR_FORMAT_ARGB4444, 2, 0 },
        { GR_FORMAT_ARGB1555, 2, 0 }, { GR_FORMAT_RGB888, 3, 0 },   { GR_FORMAT_RGB565, 2, 0 },
        { GR_FORMAT_RGB555, 2, 0x80 }, { GR_FORMAT_AL88, 2, 0 },    { GR_FORMAT_AL44, 1, 0 },
        { GR_FORMAT_AL8, 1, 0 },      { GR_FORMAT_L8, 1, 0 },
    };
    for (const Packed& p : packed) {
        Bytes level(64 * p.bytes);
        for (uint8_t& b : level)
            b = (uint8_t)rng();
        Bytes want = level;
        for (size_t i = p.bytes - 1; i < want.size(); i += p.bytes)
            want[i] &= (uint8_t)~p.clearedHigh;
        EXPECT_EQ(AdjustOne(p.format, { 8, 8 }, level, id.m), want) << p.format;
    }

    // DXT1 blocks and ordered DXT2-DXT5 colour halves keep every bit; a
    // DXT2-DXT5 half with colour0 below colour1 is stored in four-colour order.
    Bytes dxt1 = { 0x00, 0xF8, 0x1F, 0x00, 0x1B, 0x2C, 0x3D, 0x4E,    // four colours
                   0x1F, 0x00, 0x00, 0xF8, 0xFF, 0x00, 0xE4, 0x1B };  // three colours
    EXPECT_EQ(AdjustOne(GR_FORMAT_DXT1, { 8, 4 }, dxt1, id.m), dxt1);
    for (GrFormat f : { GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4, GR_FORMAT_DXT5 }) {
        Bytes ordered = { 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 0xF8, 0x1F, 0x00, 0x1B, 0x2C, 0x3D, 0x4E };
        EXPECT_EQ(AdjustOne(f, { 4, 4 }, ordered, id.m), ordered) << f;
        Bytes reversed = { 1, 2, 3, 4, 5, 6, 7, 8, 0x1F, 0x00, 0x00, 0xF8, 0x1B, 0x2C, 0x3D, 0x4E };
        Bytes swapped = { 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 0xF8, 0x1F, 0x00, 0x1B ^ 0x55, 0x2C ^ 0x55, 0x3D ^ 0x55, 0x4E ^ 0x55 };
        EXPECT_EQ(AdjustOne(f, { 4, 4 }, reversed, id.m), swapped) << f;
    }
}

TEST(ImgAdjust, BrightnessContrastAndLuminanceVectors) {
    Matrix bright;
    ImgAdjustBrightnessContrast(0.5f, 1, bright.m);
    EXPECT_EQ(AdjustOne(GR_FORMAT_ARGB8888, { 1, 1 }, Pixel32(10, 100, 200, 250), bright.m), Pixel32(10, 228, 255, 255));

    Matrix flat;
    ImgAdjustBrightnessContrast(0, 0, flat.m);
    EXPECT_EQ(AdjustOne(GR_FORMAT_ARGB8888, { 2, 1 }, { 0, 77, 255, 9, 1, 2, 3, 4 }, flat.m),
              (Bytes{ 128, 128, 128, 9, 128, 128, 128, 4 }));

    Matrix quarter;
    ImgAdjustBrightnessContrast(0.25f, 1, quarter.m);
    EXPECT_EQ(AdjustOne(GR_FORMAT_L8, { 1, 1 }, { 100 }, quarter.m), Bytes{ 164 });
    // AL 44 keeps its alpha nibble; AL 88 its alpha byte.
    EXPECT_EQ(AdjustOne(GR_FORMAT_AL44, { 1, 1 }, { 0xA4 }, quarter.m), Bytes{ 0xA8 });
    EXPECT_EQ(AdjustOne(GR_FORMAT_AL88, { 1, 1 }, { 100, 33 }, quarter.m), (Bytes{ 164, 33 }));

    // Per-channel steps compose in order: scale, then brightness per channel.
    Matrix per;
    ImgAdjustScaleRgb(0.5f, 1, 2, per.m);
    ImgAdjustBrightnessContrastRgb(0, 0.125f, 0, 1, per.m);
    EXPECT_EQ(AdjustOne(GR_FORMAT_RGB888, { 1, 1 }, { 200, 50, 100 }, per.m), (Bytes{ 100, 82, 200 }));
    // Gains too large for 16.16 saturate instead of wrapping.
    Matrix huge;
    ImgAdjustScaleRgb(1e9f, -1e9f, 40000, huge.m);
    EXPECT_EQ(AdjustOne(GR_FORMAT_RGB888, { 1, 1 }, { 1, 1, 1 }, huge.m), (Bytes{ 255, 0, 255 }));
}

TEST(ImgAdjust, HueAndSaturation) {
    std::mt19937 rng(4);
    Bytes level(4 * 256);
    for (uint8_t& b : level)
        b = (uint8_t)rng();
    Matrix same;
    ImgAdjustHueSaturation(0, 1, 1, same.m);
    Bytes out = AdjustOne(GR_FORMAT_ARGB8888, { 16, 16 }, level, same.m);
    for (size_t i = 0; i < level.size(); ++i)
        ASSERT_NEAR(out[i], level[i], 1) << i;

    Matrix grey;
    ImgAdjustHueSaturation(1.0f, 0, 1, grey.m);
    out = AdjustOne(GR_FORMAT_ARGB8888, { 16, 16 }, level, grey.m);
    for (size_t i = 0; i < level.size(); i += 4) {
        double mean = (level[i] + level[i + 1] + level[i + 2]) / 3.0;
        for (unsigned c = 0; c < 3; ++c)
            ASSERT_LE(fabs(out[i + c] - mean), 1.0) << i;
        ASSERT_EQ(out[i + 3], level[i + 3]);
    }

    // A third of a turn carries red to green, green to blue and blue to red.
    Matrix turn;
    ImgAdjustHueSaturation(2.0943951f, 1, 1, turn.m);
    Bytes rotated = AdjustOne(GR_FORMAT_RGB888, { 1, 1 }, { 0, 0, 200 }, turn.m);
    EXPECT_NEAR(rotated[0], 0, 1);
    EXPECT_NEAR(rotated[1], 200, 1);
    EXPECT_NEAR(rotated[2], 0, 1);
}

TEST(ImgAdjust, CompressedBlocksChangeOnlyTheirEndpoints) {
    Matrix darker;
    ImgAdjustScaleRgb(0.5f, 0.5f, 0.5f, darker.m);
    // DXT5: the alpha half and the indices stay; the endpoints halve.
    Bytes dxt5 = { 9, 8, 7, 6, 5, 4, 3, 2, 0x00, 0xF8, 0xE0, 0x07, 0x1B, 0x2C, 0x3D, 0x4E };
    Bytes out = AdjustOne(GR_FORMAT_DXT5, { 4, 4 }, dxt5, darker.m);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Bytes(dxt5.begin(), dxt5.begin() + 8));
    EXPECT_EQ(Bytes(out.begin() + 12, out.end()), Bytes(dxt5.begin() + 12, dxt5.end()));
    uint32_t palette[4];
    DxtBuildPalette(palette, (uint16_t)Load32(&out[8]), (uint16_t)(Load32(&out[8]) >> 16), false);
    // 255 halves to 127, stored as 5 bits 16 (132) and 6 bits 32 (130).
    EXPECT_EQ(palette[0], 0x00840000u);
    EXPECT_EQ(palette[1], 0x00008200u);

    // A DXT1 four-colour block whose endpoints meet becomes one colour.
    Matrix flat;
    ImgAdjustBrightnessContrast(0, 0, flat.m);
    Bytes four = { 0x00, 0xF8, 0x1F, 0x00, 0x1B, 0x2C, 0x3D, 0x4E };
    out = AdjustOne(GR_FORMAT_DXT1, { 4, 4 }, four, flat.m);
    EXPECT_EQ(Load32(&out[4]), 0u);
    EXPECT_EQ(Load32(&out[0]) & 0xFFFF, Load32(&out[0]) >> 16);

    // A three-colour block stays three-colour whatever the matrix does:
    // its transparent texels stay transparent.
    Matrix invert;
    ImgAdjustScaleRgb(-1, -1, -1, invert.m);
    ImgAdjustBrightnessContrast(0.9999f, 1, invert.m);
    Bytes three = { 0x1F, 0x00, 0x00, 0xF8, 0x4E, 0x3D, 0x2C, 0xFF };
    uint32_t before[16], after[16];
    DxtDecodeBlock(before, three.data(), DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
    out = AdjustOne(GR_FORMAT_DXT1, { 4, 4 }, three, invert.m);
    DxtDecodeBlock(after, out.data(), DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
    EXPECT_LE(Load32(&out[0]) & 0xFFFF, Load32(&out[0]) >> 16);
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(after[i] >> 24, before[i] >> 24) << i;
        if (before[i] >> 24) {
            // The same texel, inverted.
            EXPECT_NEAR((int)(after[i] & 0xFF), 255 - (int)(before[i] & 0xFF), 8) << i;
            EXPECT_NEAR((int)(after[i] >> 16 & 0xFF), 255 - (int)(before[i] >> 16 & 0xFF), 8) << i;
        }
    }

    // DXTL is decoded, adjusted and encoded again.
    uint32_t px[16], block[4];
    for (unsigned i = 0; i < 16; ++i)
        px[i] = i < 8 ? 0xFFC86432 : 0xFF285078;
    unsigned words;
    DxtEncodeBlock(block, &words, px, DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED);
    Bytes dxtl((uint8_t*)block, (uint8_t*)block + 16);
    out = AdjustOne(GR_FORMAT_DXTL, { 4, 4 }, dxtl, darker.m);
    DxtDecodeBlock(before, dxtl.data(), DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED);
    DxtDecodeBlock(after, out.data(), DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED);
    for (unsigned i = 0; i < 16; ++i)
        for (unsigned s = 0; s < 24; s += 8)
            EXPECT_NEAR((int)(after[i] >> s & 0xFF), (int)(before[i] >> s & 0xFF) / 2, 6) << i;
}

TEST(ImgAdjust, EveryLevelWithItsOwnDims) {
    // Levels of an 8 x 2 image in buffers of their exact size plus a guard:
    // the adjuster must see 8 x 2, 4 x 1 and 2 x 1.
    Matrix flat;
    ImgAdjustBrightnessContrast(0, 0, flat.m);
    const uint32_t pixels[3] = { 16, 4, 2 };
    Bytes levels[3];
    uint8_t* bits[3];
    for (unsigned l = 0; l < 3; ++l) {
        levels[l].assign(4 * pixels[l] + 8, 7);
        bits[l] = levels[l].data();
    }
    ImgAdjust(bits, GR_FORMAT_ARGB8888, { 8, 2 }, 3, flat.m);
    for (unsigned l = 0; l < 3; ++l) {
        for (uint32_t i = 0; i < 4 * pixels[l]; ++i)
            EXPECT_EQ(levels[l][i], i % 4 == 3 ? 7 : 128) << l << " " << i;
        for (uint32_t i = 4 * pixels[l]; i < levels[l].size(); ++i)
            EXPECT_EQ(levels[l][i], 7) << l << " " << i;
    }
}

// A large level's endpoints go through a table made from the matrix, a
// lone block's through the matrix itself: a 1024 x 512 DXT1 level holding
// every 16-bit endpoint value once (half the blocks in each order, so
// both block modes), and a
// DXT5 level of random blocks, come out as each of their blocks adjusted
// alone, for gains that stay in range, saturate or go negative.
TEST(ImgAdjust, LargeLevelsMatchTheirBlocksAlone) {
    std::vector<Matrix> matrices(4);
    ImgAdjustScaleRgb(0.5f, 0.75f, 0.25f, matrices[1].m);
    ImgAdjustBrightnessContrast(0.6f, 1.0f, matrices[2].m);
    ImgAdjustHueSaturation(0.0f, 0.0f, 1.0f, matrices[2].m);  // the guild colour 15 at its brightest
    ImgAdjustBrightnessContrastRgb(-0.3f, 0.2f, 0.9f, -3.0f, matrices[3].m);
    std::mt19937 random(41);
    const Coord2u dxt1Dims = { 1024, 512 }, dxt5Dims = { 64, 64 };
    Bytes dxt1(8 * 256 * 128), dxt5(16 * 16 * 16);
    for (uint32_t b = 0; b < 256 * 128; ++b) {
        const uint32_t low = b, high = b + 0x8000, first = b & 1 ? high : low, second = b & 1 ? low : high;
        const uint32_t words[2] = { first | second << 16, (uint32_t)random() };
        memcpy(&dxt1[8 * b], words, 8);
    }
    for (uint8_t& byte : dxt5)
        byte = (uint8_t)random();
    for (size_t m = 0; m < matrices.size(); ++m) {
        SCOPED_TRACE(m);
        const struct {
            GrFormat format;
            Coord2u  dims;
            const Bytes& level;
            size_t   block;
        } cases[] = { { GR_FORMAT_DXT1, dxt1Dims, dxt1, 8 }, { GR_FORMAT_DXT5, dxt5Dims, dxt5, 16 } };
        for (const auto& c : cases) {
            const Bytes whole = AdjustOne(c.format, c.dims, c.level, matrices[m].m);
            size_t differ = 0;
            for (size_t at = 0; at < c.level.size(); at += c.block) {
                const Bytes alone = AdjustOne(c.format, { 4, 4 }, Bytes(c.level.begin() + at, c.level.begin() + at + c.block),
                                              matrices[m].m);
                differ += !std::equal(alone.begin(), alone.end(), whole.begin() + at);
            }
            EXPECT_EQ(differ, 0u) << c.format;
        }
    }
}

TEST(ImgAdjust, FormatsWithoutColourAreRefused) {
    Matrix id;
    uint8_t pixel[4] = {};
    uint8_t* bits[1] = { pixel };
    EXPECT_ASSERTION(ImgAdjust(bits, GR_FORMAT_A8, { 1, 1 }, 1, id.m),
                     "ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)");
    EXPECT_ASSERTION(ImgAdjust(bits, GR_FORMAT_P8, { 1, 1 }, 1, id.m), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    EXPECT_ASSERTION(ImgAdjust(bits, GR_FORMAT_R32F, { 1, 1 }, 1, id.m), "adj");
}

}  // namespace imgadjust_test
