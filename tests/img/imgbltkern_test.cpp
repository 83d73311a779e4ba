// The conversion kernels: copies, widening and narrowing, block decoders and
// encoders, and the direct conversions against their two-pass routes.
#include "vxtest.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"

#include <math.h>
#include <random>
#include <string.h>
#include <vector>

namespace imgbltkern_test {

typedef std::vector<uint8_t> Bytes;

bool IsBlock(GrFormat f) { return ImgFmtClassify(f) & IMG_FMT_COMPRESSED; }

// Packed pitch and the bytes of one level.
uint32_t Pitch(GrFormat f, uint32_t width) {
    uint32_t pitch;
    ImgBltCalcLevelPitches(f, width, 1, &pitch);
    return pitch;
}
size_t LevelBytes(GrFormat f, Coord2u dims) {
    return (size_t)Pitch(f, dims.x) * (IsBlock(f) ? (dims.y + 3) / 4 : dims.y);
}

// One level through ImgBltLevels.
Bytes Convert(GrFormat dest, GrFormat source, const Bytes& src, Coord2u dims, const uint32_t* destPalette = nullptr,
              const uint32_t* sourcePalette = nullptr, unsigned* passes = nullptr) {
    Bytes          out(LevelBytes(dest, dims), 0);
    uint8_t*       destBits[1] = { out.data() };
    const uint8_t* sourceBits[1] = { src.data() };
    ImgBltLevels(destBits, destPalette, dest, nullptr, sourceBits, sourcePalette, source, nullptr, dims, 1, 0, passes);
    return out;
}

// One registered blitter by itself.
Bytes Direct(GrFormat dest, GrFormat source, const Bytes& src, Coord2u dims, const uint32_t* sourcePalette = nullptr) {
    Bytes              out(LevelBytes(dest, dims), 0);
    const CImgBlitter* blt = ImgBltFind(dest, source, 0);
    EXPECT_TRUE(blt) << dest << " from " << source;
    if (blt)
        blt->Blt(out.data(), nullptr, nullptr, Pitch(dest, dims.x), src.data(), sourcePalette, Pitch(source, dims.x),
                 &dims);
    return out;
}

// The route through ARGB 8888 that the direct blitter stands in for.
Bytes TwoPass(GrFormat dest, GrFormat source, const Bytes& src, Coord2u dims, const uint32_t* sourcePalette = nullptr) {
    Bytes argb = Direct(GR_FORMAT_ARGB8888, source, src, dims, sourcePalette);
    return Direct(dest, GR_FORMAT_ARGB8888, argb, dims);
}

Bytes Word(uint32_t v, unsigned bytes) {
    Bytes b(bytes);
    for (unsigned i = 0; i < bytes; ++i)
        b[i] = (uint8_t)(v >> (8 * i));
    return b;
}
uint32_t Value(const Bytes& b, size_t at, unsigned bytes) {
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i)
        v |= (uint32_t)b[at + i] << (8 * i);
    return v;
}
uint32_t Float(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return v;
}
uint32_t ImgArgbOf(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }
unsigned PixelBytes(GrFormat f) { return ImgFmtGetBitCount(f) / 8; }

Bytes RandomBytes(std::mt19937& random, size_t count) {
    Bytes b(count);
    for (uint8_t& v : b)
        v = (uint8_t)random();
    return b;
}

// A DXT1 block from its two colours and one index for every pixel.
Bytes Dxt1Block(uint16_t c0, uint16_t c1, unsigned index) {
    Bytes b = Word(c0 | (uint32_t)c1 << 16, 4);
    Bytes i = Word(0x55555555u * index, 4);
    b.insert(b.end(), i.begin(), i.end());
    return b;
}



TEST(ImgBltKernels, PixelsIntoAndOutOfArgb) {
    struct Case {
        GrFormat dest, source;
        uint32_t pixel, expected;
    } cases[] = {
        { GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, 0xF80F, 0xFF8800FF },
        { GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, 0x7FFF, 0x00FFFFFF },
        { GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, 0x8000, 0xFF000000 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0xFFFF, 0xFFFFFFFF },
        { GR_FORMAT_ARGB8888, GR_FORMAT_RGB555, 0xFC00, 0xFFFF0000 },  // bit 15 ignored
        { GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, 0x123456, 0xFF123456 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, 0x00123456, 0xFF123456 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_L8, 0x00, 0xFF000000 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_A8, 0x00, 0x00FFFFFF },
        { GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0x5A, 0x5A5A5A5A },
        { GR_FORMAT_ARGB8888, GR_FORMAT_AL88, 0x8040, 0x80404040 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_AL44, 0x8F, 0x88FFFFFF },
        { GR_FORMAT_ARGB8888, GR_FORMAT_VU88, 0x8000, 0xFF8000FF },
        { GR_FORMAT_ARGB8888, GR_FORMAT_VU88, 0x817F, 0xFFFF01FF },
        { GR_FORMAT_ARGB8888, GR_FORMAT_R32F, Float(0.5f), 0xFF7F7F7F },
        { GR_FORMAT_ARGB8888, GR_FORMAT_R32F, Float(1.5f), 0xFF7E7E7E },  // low 8 bits of 382
        // Stored floats are outside data: no assertion, a clamped grey.
        { GR_FORMAT_ARGB8888, GR_FORMAT_R32F, Float(-1.0f), 0xFF000000 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_R32F, Float(NAN), 0xFF000000 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_R32F, Float(1e30f), 0xFFFFFFFF },
        { GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, 0x12345678, 0x12345678 },
        { GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFFFFFFFF, 0xFFFF },
        { GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF808080, 0x8410 },
        { GR_FORMAT_RGB555, GR_FORMAT_ARGB8888, 0xFFFFFFFF, 0x7FFF },
        { GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7FFFFFFF, 0x7FFF },
        { GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80000000, 0x8000 },
        { GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0xFF8800FF, 0xF80F },
        { GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, 0x80123456, 0x123456 },
        { GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFFFFFFFF, 255 },
        { GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFF00FF00, 181 },
        { GR_FORMAT_AL8, GR_FORMAT_ARGB8888, 0x10FFFFFF, 255 },  // alpha dropped
        { GR_FORMAT_AL88, GR_FORMAT_ARGB8888, 0x80FF0000, 0x8038 },
        { GR_FORMAT_AL44, GR_FORMAT_ARGB8888, 0x80FFFFFF, 0x8F },
        { GR_FORMAT_A8, GR_FORMAT_ARGB8888, 0x7F123456, 0x7F },
        { GR_FORMAT_VU88, GR_FORMAT_ARGB8888, 0xFFC04000, 0xC040 },  // red 0xC0 green 0x40: U 0x40, V 0xC0
    };
    for (const Case& c : cases) {
        Bytes out = Convert(c.dest, c.source, Word(c.pixel, PixelBytes(c.source)), { 1, 1 });
        EXPECT_EQ(Value(out, 0, PixelBytes(c.dest)), c.expected)
            << std::hex << c.pixel << " from " << std::dec << c.source << " into " << c.dest;
    }
}

// The RGB 565 conversions take eight pixels at a time: rows of every
// 16-bit value (and of every value of each 8-bit channel, alpha mixed in)
// with a ragged end agree with the same pixels converted one by one.
TEST(ImgBltKernels, Rgb565RowsAgreeWithSinglePixels) {
    std::mt19937 random(565);
    const uint32_t width = 65536 + 5;
    Bytes wide(2 * width), argb(4 * width);
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t v = x & 0xFFFF;
        wide[2 * x] = (uint8_t)v;
        wide[2 * x + 1] = (uint8_t)(v >> 8);
        const uint32_t c = (random() & 0xFF000000u) | ImgArgbOf(x & 0xFF, (x >> 8) & 0xFF, (x * 7 + (x >> 8)) & 0xFF);
        memcpy(&argb[4 * x], &c, 4);
    }
    const Bytes widened = Direct(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, wide, { width, 1 });
    const Bytes narrowed = Direct(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, argb, { width, 1 });
    unsigned wrongWide = 0, wrongNarrow = 0;
    for (uint32_t x = 0; x < width; ++x) {
        const Bytes one = Direct(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, Bytes(&wide[2 * x], &wide[2 * x] + 2), { 1, 1 });
        wrongWide += Value(widened, 4 * x, 4) != Value(one, 0, 4);
        const Bytes back = Direct(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, Bytes(&argb[4 * x], &argb[4 * x] + 4), { 1, 1 });
        wrongNarrow += Value(narrowed, 2 * x, 2) != Value(back, 0, 2);
    }
    EXPECT_EQ(wrongWide, 0u);
    EXPECT_EQ(wrongNarrow, 0u);
    // Known values through the wide path too.
    EXPECT_EQ(Value(widened, 4 * 0xF81F, 4), 0xFFFF00FFu);
    EXPECT_EQ(Value(narrowed, 2 * 0x80, 2) & 0xF800u, (uint32_t)16 << 11);
}

TEST(ImgBltKernels, PalettedPixels) {
    uint32_t palette[256];
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | i << 16;  // reds
    palette[7] = 0x00123456;                 // the one transparent entry
    palette[9] = 0x80ABCDEF;
    Bytes indices = { 0, 7, 9, 255 };
    Bytes argb = Convert(GR_FORMAT_ARGB8888, GR_FORMAT_P8, indices, { 4, 1 }, nullptr, palette);
    EXPECT_EQ(Value(argb, 4, 4), 0x00123456u);
    EXPECT_EQ(Value(argb, 8, 4), 0x80ABCDEFu);
    // Three bytes of each entry; its alpha is ignored.
    Bytes rgb = Convert(GR_FORMAT_RGB888, GR_FORMAT_P8, indices, { 4, 1 }, nullptr, palette);
    EXPECT_EQ(rgb, (Bytes{ 0, 0, 0, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0, 0, 0xFF }));
    // Alpha below 128 takes the transparent entry whatever the colour.
    Bytes back = Convert(GR_FORMAT_P8, GR_FORMAT_ARGB8888, Bytes{ 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x00, 0xFF, 0xFF }, { 2, 1 },
                         palette);
    EXPECT_EQ(back, (Bytes{ 7, 255 }));
}

TEST(ImgBltKernels, CopiesKeepToTheAreaAndItsBlocks) {
    std::mt19937 random(5);
    // 4 x 4 ARGB 8888 into rows 32 bytes apart: the gaps stay.
    Bytes              source = RandomBytes(random, 64);
    Bytes              dest(128, 0xEE);
    Coord2u            dims = { 4, 4 };
    const CImgBlitter* copy = ImgBltFind(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0);
    copy->Blt(dest.data(), nullptr, nullptr, 32, source.data(), nullptr, 16, &dims);
    for (unsigned y = 0; y < 4; ++y) {
        EXPECT_EQ(Bytes(dest.begin() + 32 * y, dest.begin() + 32 * y + 16),
                  Bytes(source.begin() + 16 * y, source.begin() + 16 * y + 16));
        EXPECT_EQ(Bytes(dest.begin() + 32 * y + 16, dest.begin() + 32 * y + 32), Bytes(16, 0xEE));
    }

    struct Case {
        GrFormat format;
        Coord2u  dims;
        size_t   bytes;  // what the copy moves
    } cases[] = {
        { GR_FORMAT_DXT1, { 2, 2 }, 8 },
        { GR_FORMAT_DXT5, { 8, 4 }, 32 },
        { GR_FORMAT_DXTA, { 5, 5 }, 32 },
        { GR_FORMAT_RGB888, { 3, 2 }, 18 },
    };
    for (const Case& c : cases) {
        Bytes src = RandomBytes(random, 64);
        Bytes out(64, 0xEE);
        ImgBltFind(c.format, c.format, 0)->Blt(out.data(), nullptr, nullptr, Pitch(c.format, c.dims.x), src.data(),
                                               nullptr, Pitch(c.format, c.dims.x), &c.dims);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.bytes), Bytes(src.begin(), src.begin() + c.bytes)) << c.format;
        EXPECT_EQ(Bytes(out.begin() + c.bytes, out.end()), Bytes(64 - c.bytes, 0xEE)) << c.format;
    }
}

TEST(ImgBltKernels, BlockDecodersWriteOnlyTheArea) {
    std::mt19937 random(7);
    // A 2 x 2 level inside a destination 4 pixels wide: 12 texels unwritten.
    for (GrFormat f : { GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_FORMAT_DXTN }) {
        Bytes    block = RandomBytes(random, 16);
        uint32_t pixels[16];
        DxtDecodeBlock(pixels, block.data(), f == GR_FORMAT_DXT1 ? DXT_ALPHA_1BIT : f == GR_FORMAT_DXT3 ? DXT_ALPHA_EXPLICIT : DXT_ALPHA_INTERPOLATED,
                       DXT_COLOR_STRAIGHT);
        Bytes   dest(64, 0xEE);
        Coord2u dims = { 2, 2 };
        ImgBltFind(GR_FORMAT_ARGB8888, f, 0)->Blt(dest.data(), nullptr, nullptr, 16, block.data(), nullptr, 16, &dims);
        for (unsigned t = 0; t < 16; ++t) {
            uint32_t got = Value(dest, 4 * t, 4);
            if (t % 4 >= 2 || t / 4 >= 2) {
                EXPECT_EQ(got, 0xEEEEEEEEu) << f << " texel " << t;
                continue;
            }
            uint32_t want = pixels[t];
            if (f == GR_FORMAT_DXTA)
                want = (want & 0xFF000000u) | 0xFFFFFF;  // white with the alpha
            else if (f == GR_FORMAT_DXTN)
                want = 0xFF000000u | (want >> 24) << 16 | (want & 0xFFFF);  // red from the alpha half
            EXPECT_EQ(got, want) << f << " texel " << t;
        }
    }
}

TEST(ImgBltKernels, EncodersRepeatTheLastPixelOutsideTheArea) {
    // 2 x 1 into DXT5: the block holds (p0, p1, p1, p1) and three rows of p1.
    uint32_t p0 = 0x80FF2000, p1 = 0xFF0030C0;
    Bytes    source = Word(p0, 4);
    Bytes    second = Word(p1, 4);
    source.insert(source.end(), second.begin(), second.end());
    uint32_t pixels[16];
    for (unsigned i = 0; i < 16; ++i)
        pixels[i] = i ? p1 : p0;
    uint32_t expected[4];
    unsigned words;
    DxtEncodeBlock(expected, &words, pixels, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    Bytes out = Convert(GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, source, { 2, 1 });
    EXPECT_EQ(out, Bytes((uint8_t*)expected, (uint8_t*)expected + 16));

    // 1 x 1 from ARGB 4444: one widened pixel in all sixteen places.
    for (unsigned i = 0; i < 16; ++i)
        pixels[i] = 0x88FF2200;
    DxtEncodeBlock(expected, &words, pixels, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    EXPECT_EQ(Convert(GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, Word(0x8F20, 2), { 1, 1 }),
              Bytes((uint8_t*)expected, (uint8_t*)expected + 16));
}

TEST(ImgBltKernels, Dxt1IntoPackedPixels) {
    // Three-colour block (colour 0 not above colour 1), every pixel index 3:
    // transparent, with the average of the two colours.
    Bytes three = Dxt1Block(0x001F, 0xF800, 3);
    EXPECT_EQ(Direct(GR_FORMAT_A8, GR_FORMAT_DXT1, three, { 4, 4 }), Bytes(16, 0));
    Bytes a1555 = Direct(GR_FORMAT_ARGB1555, GR_FORMAT_DXT1, three, { 4, 4 });
    Bytes r565 = Direct(GR_FORMAT_RGB565, GR_FORMAT_DXT1, three, { 4, 4 });
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(Value(a1555, 2 * i, 2), 0x4010u);  // (128, 0, 128) without the alpha bit
        EXPECT_EQ(Value(r565, 2 * i, 2), 0x8010u);
    }
    // A four-colour block is opaque at every index, 3 included.
    EXPECT_EQ(Direct(GR_FORMAT_A8, GR_FORMAT_DXT1, Dxt1Block(0xFFFF, 0x0000, 3), { 4, 4 }), Bytes(16, 255));
    EXPECT_EQ(Direct(GR_FORMAT_L8, GR_FORMAT_DXT1, Dxt1Block(0xFFFF, 0x0000, 0), { 4, 4 }), Bytes(16, 255));

    // A 2 x 2 area writes four pixels.
    Bytes              dest(32, 0xEE);
    Coord2u            dims = { 2, 2 };
    Bytes              white = Dxt1Block(0xFFFF, 0x0000, 0);
    ImgBltFind(GR_FORMAT_RGB565, GR_FORMAT_DXT1, 0)->Blt(dest.data(), nullptr, nullptr, 8, white.data(), nullptr, 8,
                                                          &dims);
    for (unsigned t = 0; t < 16; ++t)
        EXPECT_EQ(Value(dest, 2 * t, 2), t % 4 < 2 && t / 4 < 2 ? 0xFFFFu : 0xEEEEu) << t;

    // DXTA into ARGB 4444: white with the alpha narrowed to 4 bits.
    Bytes alpha = { 0x88, 0x88, 0, 0, 0, 0, 0, 0 };
    Bytes a4444 = Direct(GR_FORMAT_ARGB4444, GR_FORMAT_DXTA, alpha, { 4, 4 });
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(Value(a4444, 2 * i, 2), 0x8FFFu);
}

TEST(ImgBltKernels, MovesBetweenBlockFormats) {
    // DXT1 into DXT3: the colour half kept; alpha 0 exactly where index 3 of a
    // three-colour block is.
    Bytes three = Dxt1Block(0x001F, 0xF800, 3);
    Bytes dxt3 = Direct(GR_FORMAT_DXT3, GR_FORMAT_DXT1, three, { 4, 4 });
    EXPECT_EQ(Bytes(dxt3.begin(), dxt3.begin() + 8), Bytes(8, 0));
    EXPECT_EQ(Bytes(dxt3.begin() + 8, dxt3.end()), three);
    Bytes four = Dxt1Block(0xFFFF, 0x0000, 3);
    dxt3 = Direct(GR_FORMAT_DXT3, GR_FORMAT_DXT1, four, { 4, 4 });
    EXPECT_EQ(Bytes(dxt3.begin(), dxt3.begin() + 8), Bytes(8, 0xFF));
    Bytes dxt5 = Direct(GR_FORMAT_DXT5, GR_FORMAT_DXT1, four, { 4, 4 });
    EXPECT_EQ(Bytes(dxt5.begin(), dxt5.begin() + 8), Bytes(8, 0xFF));

    // DXT3 into DXT1: opaque keeps the colour half, transparent becomes
    // colour 0 twice with every index 3.
    Bytes opaque(8, 0xFF);
    opaque.insert(opaque.end(), four.begin(), four.end());
    EXPECT_EQ(Direct(GR_FORMAT_DXT1, GR_FORMAT_DXT3, opaque, { 4, 4 }), four);
    Bytes clear(8, 0);
    Bytes colour = Dxt1Block(0x1234, 0x0042, 1);
    clear.insert(clear.end(), colour.begin(), colour.end());
    EXPECT_EQ(Direct(GR_FORMAT_DXT1, GR_FORMAT_DXT3, clear, { 4, 4 }), (Bytes{ 0x34, 0x12, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF }));
    // An opaque three-colour half whose index 3 DXT1 would read as
    // transparent is encoded again instead of copied.
    Bytes opaqueThree(8, 0xFF);
    opaqueThree.insert(opaqueThree.end(), three.begin(), three.end());
    Bytes dxt1 = Direct(GR_FORMAT_DXT1, GR_FORMAT_DXT3, opaqueThree, { 4, 4 });
    EXPECT_EQ(Direct(GR_FORMAT_A8, GR_FORMAT_DXT1, dxt1, { 4, 4 }), Bytes(16, 255));

    // DXTA into DXT5: white colour, the alpha half unchanged.
    Bytes alpha = { 0xF0, 0x10, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC };
    dxt5 = Direct(GR_FORMAT_DXT5, GR_FORMAT_DXTA, alpha, { 4, 4 });
    EXPECT_EQ(Bytes(dxt5.begin(), dxt5.begin() + 8), alpha);
    EXPECT_EQ(Bytes(dxt5.begin() + 8, dxt5.end()), (Bytes{ 0xFF, 0xFF, 0xFE, 0xFF, 0, 0, 0, 0 }));

    // DXTL into DXT1: uniformly opaque keeps the colour half, transparent is
    // opaque black.
    Bytes dxtl = { 0xFF, 0, 0, 0, 0, 0, 0, 0 };
    dxtl.insert(dxtl.end(), four.begin(), four.end());
    EXPECT_EQ(Direct(GR_FORMAT_DXT1, GR_FORMAT_DXTL, dxtl, { 4, 4 }), four);
    dxtl[0] = 0;
    EXPECT_EQ(Direct(GR_FORMAT_DXT1, GR_FORMAT_DXTL, dxtl, { 4, 4 }), (Bytes{ 1, 0, 0, 0, 0x55, 0x55, 0x55, 0x55 }));
}

// Each direct blitter matches the route through ARGB 8888: packed results bit
// for bit, block results in what they decode to.
TEST(ImgBltKernels, DirectBlittersMatchTheirTwoPassRoutes) {
    std::mt19937 random(11);
    uint32_t     palette[256];
    for (uint32_t& e : palette)
        e = (uint32_t)random();
    struct Case {
        GrFormat dest, source;
    } packed[] = {
        { GR_FORMAT_ARGB1555, GR_FORMAT_DXT1 }, { GR_FORMAT_RGB565, GR_FORMAT_DXT1 },  { GR_FORMAT_L8, GR_FORMAT_DXT1 },
        { GR_FORMAT_A8, GR_FORMAT_DXT1 },       { GR_FORMAT_ARGB4444, GR_FORMAT_DXT2 }, { GR_FORMAT_ARGB4444, GR_FORMAT_DXT3 },
        { GR_FORMAT_ARGB4444, GR_FORMAT_DXT4 }, { GR_FORMAT_ARGB4444, GR_FORMAT_DXT5 }, { GR_FORMAT_ARGB4444, GR_FORMAT_DXTA },
        { GR_FORMAT_RGB565, GR_FORMAT_DXTL },   { GR_FORMAT_RGB565, GR_FORMAT_L8 },     { GR_FORMAT_ARGB4444, GR_FORMAT_A8 },
        { GR_FORMAT_RGB888, GR_FORMAT_P8 },
    };
    const Coord2u sizes[] = { { 13, 7 }, { 4, 4 }, { 1, 1 }, { 6, 2 } };
    for (const Case& c : packed) {
        for (Coord2u dims : sizes) {
            Bytes src = RandomBytes(random, LevelBytes(c.source, dims));
            EXPECT_EQ(Direct(c.dest, c.source, src, dims, palette), TwoPass(c.dest, c.source, src, dims, palette))
                << c.dest << " from " << c.source << " " << dims.x << "x" << dims.y;
        }
    }

    // Moves between block formats that lose nothing: decoded, the direct
    // result equals the source (DXT5 to DXT3 with the alpha in 4 bits).
    Case blocks[] = {
        { GR_FORMAT_DXT3, GR_FORMAT_DXT1 },
        { GR_FORMAT_DXT5, GR_FORMAT_DXT1 },
        { GR_FORMAT_DXT5, GR_FORMAT_DXTA },
        { GR_FORMAT_DXT3, GR_FORMAT_DXT5 },
    };
    for (const Case& c : blocks) {
        for (Coord2u dims : sizes) {
            Bytes src = RandomBytes(random, LevelBytes(c.source, dims));
            Bytes want = Direct(GR_FORMAT_ARGB8888, c.source, src, dims);
            if (c.dest == GR_FORMAT_DXT3)
                for (size_t p = 3; p < want.size(); p += 4)
                    want[p] = (uint8_t)((want[p] * 15 + 128) / 255 * 17);
            EXPECT_EQ(Direct(GR_FORMAT_ARGB8888, c.dest, Direct(c.dest, c.source, src, dims), dims), want)
                << c.dest << " from " << c.source;
        }
    }
    // Where the block-to-DXT1 moves re-encode whole blocks, the result is the
    // encoder's.
    for (Coord2u dims : { Coord2u{ 4, 4 }, Coord2u{ 8, 12 } }) {
        Bytes src = RandomBytes(random, LevelBytes(GR_FORMAT_DXT3, dims));
        for (size_t b = 0; b < src.size(); b += 16)
            memset(&src[b], b % 32 ? 0x3C : 0x5A, 8);  // neither opaque nor transparent
        EXPECT_EQ(Direct(GR_FORMAT_DXT1, GR_FORMAT_DXT3, src, dims), TwoPass(GR_FORMAT_DXT1, GR_FORMAT_DXT3, src, dims));
    }
}

// Converting into a format and back twice ends where the first trip ended
// (for the block formats: near it).
TEST(ImgBltKernels, ASecondTripThroughAFormatChangesNothing) {
    std::mt19937 random(13);
    // Colours far apart, so each entry is the one nearest to itself.
    uint32_t palette[256];
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = (i % 50 ? 0xFF000000u : 0) | ImgArgbOf((i & 7) * 36, (i >> 3 & 7) * 36, (i >> 6) * 80);
    const Coord2u dims = { 9, 6 };
    for (unsigned f = 0; f < GR_FORMATS; ++f) {
        GrFormat format = (GrFormat)f;
        if (format == GR_FORMAT_R32F)
            continue;  // nothing converts into it
        const uint32_t* pal = format == GR_FORMAT_P8 ? palette : nullptr;
        // Noise for the pixel formats; a smooth picture with an alpha ramp for
        // the block formats, whose coder is made for such content.
        Bytes argb = RandomBytes(random, LevelBytes(GR_FORMAT_ARGB8888, dims));
        if (IsBlock(format))
            for (uint32_t y = 0; y < dims.y; ++y)
                for (uint32_t x = 0; x < dims.x; ++x) {
                    uint32_t c = (255 - 25 * x) << 24 | (20 * x + 3 * y) << 16 | (200 - 30 * y) << 8 | (60 + 9 * x * y);
                    memcpy(&argb[4 * (y * dims.x + x)], &c, 4);
                }
        Bytes first = Convert(GR_FORMAT_ARGB8888, format, Convert(format, GR_FORMAT_ARGB8888, argb, dims, pal), dims,
                              nullptr, pal);
        Bytes second = Convert(GR_FORMAT_ARGB8888, format, Convert(format, GR_FORMAT_ARGB8888, first, dims, pal), dims,
                               nullptr, pal);
        if (!IsBlock(format)) {
            EXPECT_EQ(first, second) << "format " << f;
            continue;
        }
        // Blocks are encoded again on every trip and the block coder does not
        // give back its own blocks: what the pixels show (colour weighted by
        // alpha) stays close.
        int worst = 0;
        for (size_t p = 0; p < first.size(); p += 4)
            for (unsigned c = 0; c < 4; ++c) {
                int a = c == 3 ? 255 : first[p + 3], b = c == 3 ? 255 : second[p + 3];
                worst = std::max(worst, abs(first[p + c] * a / 255 - second[p + c] * b / 255));
            }
        // DXTL clamps colours whose scale the alpha half under-states.
        EXPECT_LE(worst, format == GR_FORMAT_DXTL ? 40 : format == GR_FORMAT_DXTA ? 0 : 10) << "format " << f;
    }
}

}  // namespace imgbltkern_test
