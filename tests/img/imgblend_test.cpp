#include "vxtest.h"
#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgbltblend.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgpal.h"

#include <random>
#include <string.h>
#include <vector>

namespace imgblend_test {

// One blit of a single level, packed rows, through the registry.
unsigned Blit(GrFormat destFormat, void* dest, GrFormat sourceFormat, const void* source, Coord2u dims,
              uint32_t flags, const uint32_t* destPalette = nullptr, const uint32_t* sourcePalette = nullptr) {
    uint8_t* d[1] = { (uint8_t*)dest };
    const uint8_t* s[1] = { (const uint8_t*)source };
    unsigned passes = 0;
    ImgBltLevels(d, destPalette, destFormat, nullptr, s, sourcePalette, sourceFormat, nullptr, dims, 1, flags,
                 &passes);
    return passes;
}

uint32_t BlendOne(uint32_t source, uint32_t dest) {
    Blit(GR_FORMAT_ARGB8888, &dest, GR_FORMAT_ARGB8888, &source, { 1, 1 }, GR_BLT_BLEND);
    return dest;
}

std::vector<uint8_t> EncodeSolid(uint32_t argb, unsigned alphaEnc, unsigned colorMode) {
    uint32_t pixels[16], words[4];
    unsigned count = 0;
    for (uint32_t& p : pixels)
        p = argb;
    DxtEncodeBlock(words, &count, pixels, alphaEnc, colorMode);
    return { (uint8_t*)words, (uint8_t*)words + count * 4 };
}

std::vector<uint32_t> DecodeBlock(const uint8_t* block, unsigned alphaEnc, unsigned colorMode) {
    std::vector<uint32_t> pixels(16);
    DxtDecodeBlock(pixels.data(), block, alphaEnc, colorMode);
    return pixels;
}

uint8_t Bytes(GrFormat format) { return (uint8_t)(ImgFmtGetBitCount(format) / 8); }



TEST(ImgBlend, WeightsAndTheArgbRule) {
    // Alpha in 16 levels: 0 to 8 are weight 0, 9 is 1, 255 is 15.
    const uint32_t weights[][2] = { { 0, 0 }, { 8, 0 }, { 9, 1 }, { 128, 8 }, { 255, 15 } };
    for (const auto& w : weights)
        EXPECT_EQ(w[1], ImgBlendWeight(w[0])) << w[0];
    // Alpha 255 replaces the colour exactly, 0 and 8 keep it.
    EXPECT_EQ(0xFF123456u, BlendOne(0xFF123456, 0x80ABCDEF));
    EXPECT_EQ(0x80ABCDEFu, BlendOne(0x00123456, 0x80ABCDEF));
    EXPECT_EQ(0x80ABCDEFu, BlendOne(0x08123456, 0x80ABCDEF));
    // White at 0x80 over opaque black: weight 8, opaque result.
    uint32_t grey = g_alphaBlendTable[8][255];
    EXPECT_EQ(0xFF000000u | grey << 16 | grey << 8 | grey, BlendOne(0x80FFFFFF, 0xFF000000));
    EXPECT_EQ(0x88u, grey);
}

TEST(ImgBlend, UncompressedMembers) {
    // ARGB 1555 over itself: a clear alpha bit keeps the destination bit for bit.
    uint16_t d1555 = 0x7ABC, s1555 = 0x7FFF;
    Blit(GR_FORMAT_ARGB1555, &d1555, GR_FORMAT_ARGB1555, &s1555, { 1, 1 }, GR_BLT_BLEND);
    EXPECT_EQ(0x7ABC, d1555);
    s1555 = 0x8123;
    Blit(GR_FORMAT_ARGB1555, &d1555, GR_FORMAT_ARGB1555, &s1555, { 1, 1 }, GR_BLT_BLEND);
    EXPECT_EQ(0x8123, d1555);
    // A 8 keeps the larger alpha.
    uint8_t a8 = 0x40, a8s = 0x30;
    Blit(GR_FORMAT_A8, &a8, GR_FORMAT_A8, &a8s, { 1, 1 }, GR_BLT_BLEND);
    EXPECT_EQ(0x40, a8);
    // ARGB 4444 from ARGB 8888: the destination widened, blended, narrowed.
    uint16_t d4444 = 0x8F00;  // alpha 8, red 15
    uint32_t s8888 = 0xFF0000FF;
    Blit(GR_FORMAT_ARGB4444, &d4444, GR_FORMAT_ARGB8888, &s8888, { 1, 1 }, GR_BLT_BLEND);
    EXPECT_EQ(0xF00F, d4444);
    // AL 8 over itself: the byte is its own weight.
    uint8_t al8 = 100, al8s = 255;
    Blit(GR_FORMAT_AL8, &al8, GR_FORMAT_AL8, &al8s, { 1, 1 }, GR_BLT_BLEND);
    EXPECT_EQ(255, al8);

    // P 8 from ARGB 8888: a transparent source over an entry of alpha below
    // 128 writes the inverse palette's transparent index.
    std::vector<uint32_t> palette(256);
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | i * 0x010101;
    palette[7] = 0x10FF0000;
    uint8_t* inverse = ImgPalBuildInverse(palette.data());
    uint8_t transparentIndex = inverse[IMG_PAL_INVERSE_TRANSPARENT];
    ImgPalFreeInverse(inverse);
    uint8_t p8 = 7;
    uint32_t clear = 0;
    Blit(GR_FORMAT_P8, &p8, GR_FORMAT_ARGB8888, &clear, { 1, 1 }, GR_BLT_BLEND, palette.data());
    EXPECT_EQ(transparentIndex, p8);
    // An opaque entry of one P 8 image replaces the other's.
    std::vector<uint32_t> other(palette);
    other[3] = 0xFF000000;
    uint8_t source = 3;
    p8 = 200;
    Blit(GR_FORMAT_P8, &p8, GR_FORMAT_P8, &source, { 1, 1 }, GR_BLT_BLEND, palette.data(), other.data());
    EXPECT_EQ(0, p8);
}

// A direct blend equals the source and destination widened to ARGB 8888,
// blended there and narrowed back, for every uncompressed blending blitter.
TEST(ImgBlend, DirectBlendsEqualBlendingThroughArgb) {
    std::mt19937 rng(3);
    std::vector<uint32_t> palette(256);
    for (uint32_t& e : palette)
        e = rng() | 0x80000000;
    unsigned checked = 0;
    for (unsigned d = 0; d < GR_FORMAT_DXT1; ++d) {
        for (unsigned s : { (unsigned)GR_FORMAT_ARGB8888, d }) {
            GrFormat dest = (GrFormat)d, source = (GrFormat)s;
            if (!ImgBltFind(dest, source, GR_BLT_BLEND) || (s == d && s == GR_FORMAT_ARGB8888 && checked))
                continue;
            ++checked;
            SCOPED_TRACE(testing::Message() << "dest " << d << " source " << s);
            const uint32_t n = 64;
            std::vector<uint8_t> destPixels(n * Bytes(dest)), sourcePixels(n * Bytes(source));
            for (uint8_t& b : destPixels)
                b = (uint8_t)rng();
            for (uint8_t& b : sourcePixels)
                b = (uint8_t)rng();
            // RGB 555's top bit is not part of the pixel.
            for (size_t i = 1; dest == GR_FORMAT_RGB555 && i < destPixels.size(); i += 2)
                destPixels[i] &= 0x7F;
            for (size_t i = 1; source == GR_FORMAT_RGB555 && i < sourcePixels.size(); i += 2)
                sourcePixels[i] &= 0x7F;
            const uint32_t* destPal = dest == GR_FORMAT_P8 ? palette.data() : nullptr;
            const uint32_t* sourcePal = source == GR_FORMAT_P8 ? palette.data() : nullptr;
            // XRGB 8888's top byte acts as alpha in its blends but reads as
            // 255 when converted: it goes through as it is.
            GrFormat wide = dest == GR_FORMAT_XRGB8888 ? GR_FORMAT_XRGB8888 : GR_FORMAT_ARGB8888;
            std::vector<uint32_t> wideDest(n), wideSource(n);
            Blit(wide, wideDest.data(), dest, destPixels.data(), { n, 1 }, 0, nullptr, destPal);
            Blit(wide, wideSource.data(), source, sourcePixels.data(), { n, 1 }, 0, nullptr, sourcePal);
            for (uint32_t i = 0; i < n; ++i) {
                if (source == dest && (dest == GR_FORMAT_ARGB1555 || dest == GR_FORMAT_P8)) {
                    wideDest[i] = wideSource[i] >> 24 >= 128 ? wideSource[i] : wideDest[i];
                    continue;
                }
                if (dest == GR_FORMAT_AL8 && source == GR_FORMAT_AL8)
                    wideSource[i] = (wideSource[i] & 0xFF) << 24 | (wideSource[i] & 0xFFFFFF);
                if (dest == GR_FORMAT_AL8)
                    wideDest[i] = (wideDest[i] & 0xFF) << 24 | (wideDest[i] & 0xFFFFFF);
                wideDest[i] = ImgBlendPixel(wideSource[i], wideDest[i]);
            }
            std::vector<uint8_t> expected(destPixels.size());
            Blit(dest, expected.data(), wide, wideDest.data(), { n, 1 }, 0, destPal);
            EXPECT_EQ(1u, Blit(dest, destPixels.data(), source, sourcePixels.data(), { n, 1 }, GR_BLT_BLEND, destPal,
                               sourcePal));
            EXPECT_EQ(expected, destPixels);
        }
    }
    EXPECT_GE(checked, 20u);
}

// ---------------------------------------------------------------------------
// Block destinations

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = (uint8_t)rng();
    return v;
}

// Uniformly transparent source blocks leave the destination bit for bit,
// uniformly opaque ones replace it bit for bit.
TEST(ImgBlend, UniformSourceBlocksKeepOrReplaceWholeBlocks) {
    std::mt19937 rng(17);
    struct Case {
        GrFormat format;
        std::vector<uint8_t> source;
        bool replaces;
    } cases[] = {
        { GR_FORMAT_DXT5, { 0, 77, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8 }, false },
        { GR_FORMAT_DXT5, { 40, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 1, 2, 3, 4, 5, 6, 7, 8 }, false },
        { GR_FORMAT_DXT5, { 255, 3, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8 }, true },
        { GR_FORMAT_DXT5, { 9, 200, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8 }, true },
        { GR_FORMAT_DXT3, { 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8 }, false },
        { GR_FORMAT_DXT3, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8 }, true },
        { GR_FORMAT_DXT1, { 0x00, 0x10, 0x00, 0x20, 0xFF, 0xFF, 0xFF, 0xFF }, false },
        { GR_FORMAT_DXT1, { 0x00, 0x20, 0x00, 0x10, 0x1B, 0x00, 0xFF, 0x55 }, true },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dest = RandomBytes(rng, c.source.size()), before = dest;
        Blit(c.format, dest.data(), c.format, c.source.data(), { 4, 4 }, GR_BLT_BLEND);
        EXPECT_EQ(c.replaces ? c.source : before, dest) << c.format << " " << (int)c.source[0];
    }
}

TEST(ImgBlend, PixelsBlendIntoBlocksAsDecodeBlendEncode) {
    std::mt19937 rng(19);
    // ARGB 8888 over a 2 x 2-block DXT5 area with a destination pitch of three blocks.
    std::vector<uint8_t> dest = RandomBytes(rng, 2 * 48), before = dest;
    std::vector<uint32_t> source(64);
    for (uint32_t& p : source)
        p = rng();
    uint8_t* d[1] = { dest.data() };
    const uint8_t* s[1] = { (const uint8_t*)source.data() };
    const uint32_t destPitch[1] = { 48 }, sourcePitch[1] = { 32 };
    ImgBltLevels(d, nullptr, GR_FORMAT_DXT5, destPitch, s, nullptr, GR_FORMAT_ARGB8888, sourcePitch, { 8, 8 }, 1,
                 GR_BLT_BLEND, nullptr);
    for (unsigned by = 0; by < 2; ++by) {
        for (unsigned bx = 0; bx < 3; ++bx) {
            const uint8_t* block = &before[by * 48 + bx * 16];
            std::vector<uint8_t> expected(block, block + 16);
            if (bx < 2) {
                std::vector<uint32_t> pixels = DecodeBlock(block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
                for (unsigned k = 0; k < 16; ++k)
                    pixels[k] = ImgBlendPixel(source[(by * 4 + k / 4) * 8 + bx * 4 + k % 4], pixels[k]);
                uint32_t words[4];
                unsigned count = 0;
                DxtEncodeBlock(words, &count, pixels.data(), DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
                memcpy(expected.data(), words, 16);
            }
            EXPECT_EQ(0, memcmp(expected.data(), &dest[by * 48 + bx * 16], 16)) << bx << "," << by;
        }
    }

    // A 2 x 2 area keeps the other 12 texels of its block (two colours the
    // encoder represents exactly).
    const uint32_t base = 0xFF0000FF, red = 0xFFFF0000;
    std::vector<uint8_t> block = EncodeSolid(base, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    const uint32_t reds[4] = { red, red, red, red };
    Blit(GR_FORMAT_DXT5, block.data(), GR_FORMAT_ARGB8888, reds, { 2, 2 }, GR_BLT_BLEND);
    std::vector<uint32_t> pixels = DecodeBlock(block.data(), DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    for (unsigned k = 0; k < 16; ++k)
        EXPECT_EQ(k % 4 < 2 && k / 4 < 2 ? red : base, pixels[k]) << k;
}

TEST(ImgBlend, MaskedWrites) {
    std::mt19937 rng(23);
    // Alpha only into DXT3: bytes 8 to 15 of every block stay.
    std::vector<uint8_t> dest = RandomBytes(rng, 4 * 16), before = dest;
    std::vector<uint32_t> source(64);
    for (uint32_t& p : source)
        p = rng();
    Blit(GR_FORMAT_DXT3, dest.data(), GR_FORMAT_ARGB8888, source.data(), { 8, 8 }, GR_BLT_PRESERVE_DEST_RGB);
    for (unsigned b = 0; b < 4; ++b) {
        EXPECT_EQ(0, memcmp(&before[16 * b + 8], &dest[16 * b + 8], 8)) << b;
        std::vector<uint32_t> pixels = DecodeBlock(&dest[16 * b], DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT);
        uint32_t first = source[(b / 2) * 32 + (b % 2) * 4];
        EXPECT_EQ(ImgBlendWeight(first >> 24) * 17, pixels[0] >> 24) << b;
    }
    // DXTA into DXT5: the alpha half is the DXTA block.
    std::vector<uint8_t> dxt5 = RandomBytes(rng, 16), dxta = RandomBytes(rng, 8);
    std::vector<uint8_t> colourHalf(dxt5.begin() + 8, dxt5.end());
    Blit(GR_FORMAT_DXT5, dxt5.data(), GR_FORMAT_DXTA, dxta.data(), { 4, 4 }, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(dxta, std::vector<uint8_t>(dxt5.begin(), dxt5.begin() + 8));
    EXPECT_EQ(colourHalf, std::vector<uint8_t>(dxt5.begin() + 8, dxt5.end()));
    // DXT1 from ARGB 8888, colour only: the destination's transparency stays.
    std::vector<uint8_t> dxt1 = { 0x00, 0x00, 0xFF, 0xFF, 0xC0, 0xC0, 0xC0, 0xC0 };  // column 3 transparent
    std::vector<uint32_t> blue(16, 0x000000FF);
    Blit(GR_FORMAT_DXT1, dxt1.data(), GR_FORMAT_ARGB8888, blue.data(), { 4, 4 }, GR_BLT_PRESERVE_DEST_ALPHA);
    std::vector<uint32_t> pixels = DecodeBlock(dxt1.data(), DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
    for (unsigned k = 0; k < 16; ++k)
        EXPECT_EQ(k % 4 == 3 ? 0u : 0xFF0000FFu, pixels[k] & (k % 4 == 3 ? 0xFF000000 : 0xFFFFFFFF)) << k;
}

// DXT1 onto DXT1, alpha only: the destination keeps its colours.
TEST(ImgBlend, Dxt1AlphaOntoDxt1KeepsTheDestinationColours) {
    // Source: three-colour, column 0 transparent (index 3), the rest index 0.
    const std::vector<uint8_t> source = { 0x00, 0x00, 0x1F, 0x00, 0x03, 0x03, 0x03, 0x03 };
    // Three-colour destination, each row indices 0 1 2 3: keeps 0 to 2 and
    // gets 3 where the source is transparent; its index 3 becomes 2 (the same colour).
    std::vector<uint8_t> three = { 0x00, 0x10, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4 };
    Blit(GR_FORMAT_DXT1, three.data(), GR_FORMAT_DXT1, source.data(), { 4, 4 }, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(std::vector<uint8_t>({ 0x00, 0x10, 0x00, 0xF8, 0xA7, 0xA7, 0xA7, 0xA7 }), three);

    // Four-colour destination using its two end colours: decoded, given the
    // source's transparency and encoded again, the colours unchanged.
    std::vector<uint8_t> four = { 0x00, 0xF8, 0x1F, 0x00, 0x44, 0x11, 0x44, 0x11 };
    std::vector<uint32_t> colours = DecodeBlock(four.data(), DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
    Blit(GR_FORMAT_DXT1, four.data(), GR_FORMAT_DXT1, source.data(), { 4, 4 }, GR_BLT_PRESERVE_DEST_RGB);
    std::vector<uint32_t> after = DecodeBlock(four.data(), DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
    for (unsigned k = 0; k < 16; ++k) {
        if (k % 4 == 0)
            EXPECT_EQ(0u, after[k] >> 24) << k;
        else
            EXPECT_EQ(colours[k], after[k]) << k;
    }

    // Both four-colour, or both wholly transparent: untouched.
    const std::vector<uint8_t> opaque = { 0x00, 0xF8, 0x1F, 0x00, 0x12, 0x34, 0x56, 0x78 };
    std::vector<uint8_t> dest = { 0x20, 0xF8, 0x1F, 0x00, 0x9A, 0xBC, 0xDE, 0xF0 }, keep = dest;
    Blit(GR_FORMAT_DXT1, dest.data(), GR_FORMAT_DXT1, opaque.data(), { 4, 4 }, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(keep, dest);
    const std::vector<uint8_t> clear = { 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF };
    dest = { 0x00, 0x10, 0x00, 0x20, 0xFF, 0xFF, 0xFF, 0xFF }, keep = dest;
    Blit(GR_FORMAT_DXT1, dest.data(), GR_FORMAT_DXT1, clear.data(), { 4, 4 }, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(keep, dest);
}

// An opaque DXT3 block whose colour half is a three-colour half must not
// become a DXT1 block with transparent texels.
TEST(ImgBlend, OpaqueThreeColourHalfStaysOpaqueInDxt1) {
    std::vector<uint8_t> source = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0x00, 0x10, 0x00, 0x20, 0xFF, 0xFF, 0xFF, 0xFF };
    std::vector<uint8_t> dest(8, 0);
    Blit(GR_FORMAT_DXT1, dest.data(), GR_FORMAT_DXT3, source.data(), { 4, 4 }, GR_BLT_BLEND);
    std::vector<uint32_t> expected = DecodeBlock(source.data(), DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT);
    std::vector<uint32_t> pixels = DecodeBlock(dest.data(), DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
    for (unsigned k = 0; k < 16; ++k)
        EXPECT_EQ(expected[k] >> 24, pixels[k] >> 24) << k;
}

// Every blending and masked registration of the block formats is there.
TEST(ImgBlend, BlockRegistrations) {
    const uint32_t triples[][3] = {
        { GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 2 }, { GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 4 },
        { GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, 4 }, { GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, 4 },
        { GR_FORMAT_DXT1, GR_FORMAT_DXT1, 4 },     { GR_FORMAT_DXT3, GR_FORMAT_DXT3, 4 },
        { GR_FORMAT_DXT5, GR_FORMAT_DXT5, 4 },     { GR_FORMAT_DXT3, GR_FORMAT_DXTA, 4 },
        { GR_FORMAT_DXT5, GR_FORMAT_DXTA, 4 },     { GR_FORMAT_DXT5, GR_FORMAT_DXT5, 5 },
        { GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, 1 }, { GR_FORMAT_DXT1, GR_FORMAT_DXT2, 1 },
        { GR_FORMAT_DXT3, GR_FORMAT_DXT2, 1 },     { GR_FORMAT_DXT3, GR_FORMAT_DXT2, 3 },
        { GR_FORMAT_DXT1, GR_FORMAT_DXT3, 1 },     { GR_FORMAT_DXT1, GR_FORMAT_DXT5, 3 },
        { GR_FORMAT_DXTA, GR_FORMAT_DXTA, 1 },     { GR_FORMAT_DXTL, GR_FORMAT_DXTL, 1 },
    };
    for (const auto& t : triples)
        EXPECT_TRUE(ImgBltFind((GrFormat)t[0], (GrFormat)t[1], t[2])) << t[0] << " " << t[1] << " " << t[2];
    for (unsigned f = GR_FORMAT_DXT1; f <= GR_FORMAT_DXTL; ++f) {
        EXPECT_TRUE(ImgBltFind((GrFormat)f, GR_FORMAT_ARGB8888, 1)) << f;
        EXPECT_TRUE(ImgBltFind((GrFormat)f, GR_FORMAT_ARGB8888, 3)) << f;
        if (f <= GR_FORMAT_DXT5) {
            EXPECT_TRUE(ImgBltFind((GrFormat)f, (GrFormat)f, 1)) << f;
            EXPECT_TRUE(ImgBltFind((GrFormat)f, (GrFormat)f, 3)) << f;
        }
    }
}

}  // namespace imgblend_test
