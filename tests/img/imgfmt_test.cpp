/*
 * Pins down the pixel format descriptions and the conversion of single pixels. A table of literals
 * says what the query functions must return for a format, so a changed entry in the engine fails
 * here. Further tests go from channel masks back to a format, convert chosen pixels, run whole
 * 16-bit ranges there and back, and check that unsuitable formats assert. The tests keep no state
 * between them.
 */
#include "vxtest.h"
#include "engine/gr/img/imgfmt.h"

#include <string>
#include <wchar.h>

namespace imgfmt_test {

// What the queries must report for one format. bits is per pixel, so 4 for DXT1, and block is the
// side of a square block, 1 or 4.
struct FormatRow {
    GrFormat       format;
    const wchar_t* name;
    uint32_t       flags;
    // alphaBits cannot be worked out from the masks: XRGB 8888 reports 8 with an alpha mask of 0,
    // and P 8 reports 1 with no masks at all.
    uint32_t       bits, alphaBits, block;
    // In the order blue, green, red, alpha. Luminance formats keep their value in the red mask,
    // and in AL 8 the red and alpha masks are the same byte.
    ImgFmtMasks    masks;
};

// The vocabulary as stored in texture files and shown in logs.
const FormatRow s_formats[] = {
    { GR_FORMAT_ARGB8888, L"ARGB 8888", 0x0B2, 32, 8, 1, { 0xFF, 0xFF00, 0xFF0000, 0xFF000000 } },
    { GR_FORMAT_XRGB8888, L"XRGB 8888", 0x012, 32, 8, 1, { 0xFF, 0xFF00, 0xFF0000, 0 } },
    { GR_FORMAT_ARGB4444, L"ARGB 4444", 0x0B2, 16, 4, 1, { 0xF, 0xF0, 0xF00, 0xF000 } },
    { GR_FORMAT_ARGB1555, L"ARGB 1555", 0x072, 16, 1, 1, { 0x1F, 0x3E0, 0x7C00, 0x8000 } },
    { GR_FORMAT_RGB888, L"RGB 888", 0x012, 24, 0, 1, { 0xFF, 0xFF00, 0xFF0000, 0 } },
    { GR_FORMAT_RGB565, L"RGB 565", 0x012, 16, 0, 1, { 0x1F, 0x7E0, 0xF800, 0 } },
    { GR_FORMAT_RGB555, L"RGB 555", 0x012, 16, 0, 1, { 0x1F, 0x3E0, 0x7C00, 0 } },
    { GR_FORMAT_R32F, L"R 32F", 0x100, 32, 0, 1, { 0, 0, 0, 0 } },
    { GR_FORMAT_AL88, L"AL 88", 0x1A4, 16, 8, 1, { 0, 0, 0xFF, 0xFF00 } },
    { GR_FORMAT_AL44, L"AL 44", 0x1A4, 8, 4, 1, { 0, 0, 0xF, 0xF0 } },
    { GR_FORMAT_AL8, L"AL 8", 0x1A4, 8, 8, 1, { 0, 0, 0xFF, 0xFF } },
    { GR_FORMAT_L8, L"L 8", 0x104, 8, 0, 1, { 0, 0, 0xFF, 0 } },
    { GR_FORMAT_A8, L"A 8", 0x0A2, 8, 8, 1, { 0, 0, 0, 0xFF } },
    { GR_FORMAT_P8, L"P 8", 0x078, 8, 1, 1, { 0, 0, 0, 0 } },
    { GR_FORMAT_VU88, L"VU 88", 0x400, 16, 0, 1, { 0, 0xFF00, 0xFF, 0 } },
    { GR_FORMAT_DXT1, L"DXT1", 0x071, 4, 1, 4, { 0, 0, 0, 0 } },
    { GR_FORMAT_DXT2, L"DXT2", 0x0B1, 8, 4, 4, { 0, 0, 0, 0 } },
    { GR_FORMAT_DXT3, L"DXT3", 0x0B1, 8, 4, 4, { 0, 0, 0, 0 } },
    { GR_FORMAT_DXT4, L"DXT4", 0x0B1, 8, 4, 4, { 0, 0, 0, 0 } },
    { GR_FORMAT_DXT5, L"DXT5", 0x0B1, 8, 4, 4, { 0, 0, 0, 0 } },
    { GR_FORMAT_DXTA, L"DXTA", 0x0A1, 4, 4, 4, { 0, 0, 0, 0 } },
    { GR_FORMAT_DXTL, L"DXTL", 0x011, 8, 0, 4, { 0, 0, 0, 0 } },
    { GR_FORMAT_DXTN, L"DXTN", 0x201, 8, 0, 4, { 0, 0, 0, 0 } },
};
// Counts rows but does not look at their formats: a format listed twice would hide one left out.
// Their order is free, as the test goes by row.format.
static_assert(sizeof(s_formats) / sizeof(s_formats[0]) == GR_FORMATS, "one row per format");


TEST(ImgFmt, EveryFormatIsDescribedByItsRow) {
    for (const FormatRow& row : s_formats) {
        SCOPED_TRACE(std::string(row.name, row.name + wcslen(row.name)));
        EXPECT_EQ(ImgFmtClassify(row.format), row.flags);
        EXPECT_EQ(ImgFmtGetBitCount(row.format), row.bits);
        EXPECT_EQ(ImgFmtGetAlphaBits(row.format), row.alphaBits);
        Coord2u block = ImgFmtGetBlockDims(row.format);
        EXPECT_EQ(block.x, row.block);
        EXPECT_EQ(block.y, row.block);
        EXPECT_STREQ(ImgFmtGetName(row.format), row.name);
        ImgFmtMasks m = ImgFmtGetMasks(row.format);
        EXPECT_EQ(m.blue, row.masks.blue);
        EXPECT_EQ(m.green, row.masks.green);
        EXPECT_EQ(m.red, row.masks.red);
        EXPECT_EQ(m.alpha, row.masks.alpha);
        // A block of 16 pixels is 8 or 16 bytes.
        if (row.block == 4) {
            // 4 bits a pixel give 8 bytes and 8 bits give 16.
            EXPECT_TRUE(row.bits * 16 / 8 == 8 || row.bits * 16 / 8 == 16);
        }
    }
}

TEST(ImgFmt, FromMasksFindsTheFirstFormatOfTheClass) {
    // GR_FORMATS as the expected value means that nothing was found. XRGB 8888 and RGB 888 have
    // the same masks and the first one wins, so a caller with 24-bit pixels cannot rely on the
    // masks alone. luminance selects the class to search: the A 8 masks are found among the
    // colours and not among the luminance formats.
    struct Case {
        ImgFmtMasks masks;
        bool        luminance;
        GrFormat    expected;
    } cases[] = {
        { { 0xFF, 0xFF00, 0xFF0000, 0 }, false, GR_FORMAT_XRGB8888 },  // never RGB 888
        { { 0xFF, 0xFF00, 0xFF0000, 0xFF000000 }, false, GR_FORMAT_ARGB8888 },
        { { 0x1F, 0x7E0, 0xF800, 0 }, false, GR_FORMAT_RGB565 },
        { { 0x1F, 0x3E0, 0x7C00, 0x8000 }, false, GR_FORMAT_ARGB1555 },
        { { 0x1F, 0x3E0, 0x7C00, 0 }, false, GR_FORMAT_RGB555 },
        { { 0xF, 0xF0, 0xF00, 0xF000 }, false, GR_FORMAT_ARGB4444 },
        { { 0, 0, 0, 0xFF }, false, GR_FORMAT_A8 },
        { { 0, 0, 0xFF, 0xFF }, true, GR_FORMAT_AL8 },
        { { 0, 0, 0xFF, 0 }, true, GR_FORMAT_L8 },
        { { 0, 0, 0xFF, 0xFF00 }, true, GR_FORMAT_AL88 },
        { { 0, 0, 0xF, 0xF0 }, true, GR_FORMAT_AL44 },
        // The class decides: luminance masks in the colour class and back.
        { { 0, 0, 0xFF, 0 }, false, GR_FORMATS },
        { { 0, 0, 0, 0xFF }, true, GR_FORMATS },
        // VU 88's masks belong to no packed class; zero masks to no format.
        { { 0, 0xFF00, 0xFF, 0 }, false, GR_FORMATS },
        { { 0, 0, 0, 0 }, false, GR_FORMATS },
        { { 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000 }, false, GR_FORMATS },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImgFmtFromMasks(c.masks, c.luminance), c.expected)
            << std::hex << c.masks.blue << " " << c.masks.green << " " << c.masks.red << " " << c.masks.alpha;
    }
}

TEST(ImgFmt, ConvertPixelThroughArgb) {
    // The destination comes before the source, as in the call. Widening a 5-bit 10000 repeats its
    // top bits to 10000100, 0x84. Narrowing rounds: 4 to 5 bits is (4 - 0 + 4) >> 3 = 1, while 3
    // gives 0. For AL 8, where one byte serves as both, the luminance is kept: AL 88 0x10EE gives
    // 0xEE.
    struct Case {
        GrFormat dest, source;
        uint32_t pixel, expected;
    } cases[] = {
        { GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFF102030, 0x20 },  // (0x10 + 0x20 + 0x30) / 3
        { GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFF0000FF, 0x55 },  // floor
        { GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFF000001, 0x00 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_L8, 0x40, 0xFF404040 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_A8, 0x7F, 0x7FFFFFFF },
        { GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, 0x00123456, 0xFF123456 },
        { GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80FFFFFF, 0xFFFF },
        { GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7FFFFFFF, 0x7FFF },
        { GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0x5A, 0x5A5A5A5A },
        { GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFFFFFFFF, 0xFFFF },
        { GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0x00000000, 0x0000 },
        // Widening replicates the high bits.
        { GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0x8410, 0xFF848284 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, 0x1234, 0x11223344 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_RGB555, 0x7FFF, 0xFFFFFFFF },
        { GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, 0x0001, 0x000008 },
        // Narrowing: (v - v/32 + 4) >> 3 etc.
        { GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF040404, 0x0821 },
        { GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF030303, 0x0020 },
        { GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0x88776655, 0x8765 },
        // Luminance to luminance keeps the value; alpha follows its own width.
        { GR_FORMAT_AL44, GR_FORMAT_AL88, 0x80F0, 0x8E },
        { GR_FORMAT_AL88, GR_FORMAT_AL44, 0x3C, 0x33CC },
        { GR_FORMAT_AL8, GR_FORMAT_AL88, 0x10EE, 0xEE },
        { GR_FORMAT_L8, GR_FORMAT_A8, 0x00, 0xFF },  // A 8 reads as white
        { GR_FORMAT_A8, GR_FORMAT_RGB565, 0x1234, 0xFF },
        // 24-bit pixels; bits above the destination's size stay clear.
        { GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, 0x80ABCDEF, 0xABCDEF },
        { GR_FORMAT_L8, GR_FORMAT_RGB888, 0xFFFFFFFF, 0xFF },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImgFmtConvertPixel(c.dest, c.source, c.pixel), c.expected)
            << std::hex << c.pixel << " from " << c.source << " to " << c.dest;
    }
}

TEST(ImgFmt, ConvertPixelRoundTripsEveryNarrowPixel) {
    // Widening to ARGB 8888 and narrowing back returns the pixel: the
    // precision table's two halves undo each other.
    const GrFormat formats[] = { GR_FORMAT_RGB565, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB555 };
    for (GrFormat f : formats) {
        // Bit 15 of RGB 555 belongs to no channel and could not come back, so its range ends at
        // 0x7FFF.
        uint32_t mask = (f == GR_FORMAT_RGB555) ? 0x7FFF : 0xFFFF;
        // p must be wider than 16 bits, or p <= 0xFFFF would hold forever.
        for (uint32_t p = 0; p <= mask; ++p) {
            uint32_t wide = ImgFmtConvertPixel(GR_FORMAT_ARGB8888, f, p);
            // For RGB 565, 0x8410 widens to 0xFF848284; 0x84 narrows to (132 - 4 + 4) >> 3 = 16
            // and 0x82 to (130 - 2 + 2) >> 2 = 32, which is 0x8410 again. The ASSERT stops at the
            // first bad pixel instead of reporting thousands.
            ASSERT_EQ(ImgFmtConvertPixel(f, GR_FORMAT_ARGB8888, wide), p) << f << " " << p;
        }
    }
}

// Conversion takes packed colour or luminance formats at both ends, so a block format is refused
// as destination and a float format as source. The expected texts are the asserted expressions
// themselves: renaming s_flags or a parameter there means changing them here.
TEST(ImgFmt, OutOfRangeFormatsAreAsserted) {
    EXPECT_ASSERTION(ImgFmtGetName(GR_FORMATS), "format < GR_FORMATS");
    EXPECT_ASSERTION(ImgFmtConvertPixel(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 0),
                     "s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
    EXPECT_ASSERTION(ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0),
                     "s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
}

}  // namespace imgfmt_test
