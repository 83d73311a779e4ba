// The converter registries, the blitter lookup with its two-pass fallback,
// level pitches and whole-chain conversion.
#include "vxtest.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "imgconverters.h"

#include <set>
#include <tuple>
#include <vector>

namespace imgbltreg_test {

// Follows NextEntry from null until it returns null again and collects what the callers unpack as
// destination, source and flags. A set drops repeats, so a triple registered twice leaves it
// smaller than the registry's own count.
std::set<std::tuple<unsigned, unsigned, unsigned>> RegisteredTriples() {
    std::set<std::tuple<unsigned, unsigned, unsigned>> triples;
    for (auto* e = CImgBlitter::NextEntry(nullptr); e; e = CImgBlitter::NextEntry(e))
        triples.insert({ e->Param(0), e->Param(1), e->Param(2) });
    return triples;
}



TEST(ImgBltRegistry, EveryKindHoldsItsRegistrationsOnceEachAndFindsThem) {
    // The loop below indexes the table by kind, so a kind added without its expected count stops
    // the build instead of reading past the end.
    static_assert(sizeof(IMG_EXPECTED_CONVERTERS) / sizeof(IMG_EXPECTED_CONVERTERS[0]) == IMG_CONVERTER_KINDS);
    for (unsigned kind = 0; kind < IMG_CONVERTER_KINDS; ++kind)
        EXPECT_EQ(ImgConverterCount((ImgConverterKind)kind), IMG_EXPECTED_CONVERTERS[kind])
            << ImgConverterKindName((ImgConverterKind)kind);

    // No triple twice, and each found as itself through its key.
    auto triples = RegisteredTriples();
    EXPECT_EQ(triples.size(), ImgConverterCount(IMG_CONVERTER_BLITTER));
    for (auto [dest, source, flags] : triples) {
        // The assertion on the next line ends the test on a null result, because the checks after
        // it dereference the pointer.
        const CImgBlitter* found = ImgBltFind((GrFormat)dest, (GrFormat)source, flags);
        ASSERT_TRUE(found) << dest << " " << source << " " << flags;
        EXPECT_EQ(found->DestFormat(), dest);
        EXPECT_EQ(found->SourceFormat(), source);
        EXPECT_EQ(found->Flags(), flags);
    }
}

TEST(ImgBltRegistry, LookupsCompareEveryParameterAfterTheKey) {
    // AL 88 from ARGB 8888 and ARGB 8888 from XRGB 8888 share key 64.
    ASSERT_EQ(CImgBlitter::Key(GR_FORMAT_AL88, GR_FORMAT_ARGB8888, 0),
              CImgBlitter::Key(GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, 0));
    const CImgBlitter* toAl88 = ImgBltFind(GR_FORMAT_AL88, GR_FORMAT_ARGB8888, 0);
    const CImgBlitter* fromXrgb = ImgBltFind(GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, 0);
    ASSERT_TRUE(toAl88 && fromXrgb);
    // A lookup that stopped at the first entry with a matching key would return one blitter for
    // both requests.
    EXPECT_NE(toAl88, fromXrgb);
    EXPECT_EQ(toAl88->DestFormat(), GR_FORMAT_AL88);
    EXPECT_EQ(fromXrgb->SourceFormat(), GR_FORMAT_XRGB8888);

    EXPECT_TRUE(ImgBltFind(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0));
    // ImgBltFind answers with direct blitters only. This pair still converts, but through
    // ImgBltFindBlitters, which the next test expects to need two passes for it.
    EXPECT_FALSE(ImgBltFind(GR_FORMAT_RGB565, GR_FORMAT_ARGB4444, 0));
    // Flags are part of the match: the same formats are found with flags 0 two lines up.
    EXPECT_FALSE(ImgBltFind(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, GR_BLT_PRESERVE_DEST_RGB));
    // Nothing converts into R 32F but its own copy.
    for (auto [dest, source, flags] : RegisteredTriples()) {
        // This is why the format sweep in the next test skips R 32F as a destination for every
        // source but itself.
        if (dest == GR_FORMAT_R32F) {
            EXPECT_TRUE(source == GR_FORMAT_R32F && flags == 0) << source << " " << flags;
        }
    }

    // Kinds without registrations answer null rather than fail.
    EXPECT_FALSE(ImgAdjustFind(GR_FORMAT_A8));
    EXPECT_FALSE(ImgUnpackFind(GR_FORMAT_A8, 1));
    EXPECT_FALSE(ImgMipShrinkerFind(GR_FORMAT_P8));
    // The expected keys are spelled out as their XOR terms, 135 here and 9 on the next line, so a
    // change in how the key mixes its arguments shows up here.
    EXPECT_EQ(CImgFlipper::Key(32, 1, 1), (2u ^ 128u ^ 5u));
    EXPECT_EQ(CImgFlipper::Key(2, 1, 0), (1u ^ 8u));
}

TEST(ImgBltRegistry, PassesOfAConversion) {
    struct Case {
        GrFormat dest, source;
        uint32_t flags;
        // The two P8 rows differ only in this. Indexes mean the same colours under one palette and
        // can be copied; under two palettes they have to go through ARGB 8888.
        bool     samePalette;
        unsigned passes;
    } cases[] = {
        { GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0, true, 1 },
        { GR_FORMAT_P8, GR_FORMAT_P8, 0, false, 2 },  // different palettes
        { GR_FORMAT_P8, GR_FORMAT_P8, 0, true, 1 },
        { GR_FORMAT_RGB565, GR_FORMAT_ARGB4444, 0, false, 2 },
        { GR_FORMAT_RGB565, GR_FORMAT_DXT1, 0, false, 1 },
        { GR_FORMAT_DXT1, GR_FORMAT_DXT5, 0, false, 2 },
        { GR_FORMAT_DXTN, GR_FORMAT_VU88, 0, false, 2 },
    };
    for (const Case& c : cases) {
        // The second pointer comes back null when one blitter is enough, so it doubles as the pass
        // count.
        const CImgBlitter *one, *two;
        ASSERT_TRUE(ImgBltFindBlitters(c.dest, c.source, c.flags, c.samePalette, &one, &two));
        EXPECT_EQ(two ? 2u : 1u, c.passes) << c.dest << " from " << c.source;
        // The two passes meet at ARGB 8888: the first must write exactly the format the second
        // reads. The first carries no flags.
        if (two) {
            EXPECT_EQ(one->DestFormat(), GR_FORMAT_ARGB8888);
            EXPECT_EQ(one->Flags(), 0u);
            EXPECT_EQ(two->SourceFormat(), GR_FORMAT_ARGB8888);
        }
    }
    // Every format reaches every other but R 32F, in one pass or two.
    for (unsigned d = 0; d < GR_FORMATS; ++d)
        for (unsigned s = 0; s < GR_FORMATS; ++s) {
            if (d == GR_FORMAT_R32F && s != d)
                continue;
            const CImgBlitter *one, *two;
            EXPECT_TRUE(ImgBltFindBlitters((GrFormat)d, (GrFormat)s, 0, true, &one, &two)) << d << " " << s;
        }
}

// The expected text names the second pass because that is the last thing tried. Without a direct
// blitter, a conversion needs one from ARGB 8888 to the destination with the requested flags, and
// neither request here has one.
TEST(ImgBltRegistry, AConversionWithoutBlittersIsAnAssertion) {
    const CImgBlitter *one, *two;
    EXPECT_ASSERTION(ImgBltFindBlitters(GR_FORMAT_R32F, GR_FORMAT_RGB565, 0, false, &one, &two), "*passTwo");
    // No preserve-flag blitter writes packed pixels.
    EXPECT_ASSERTION(
        ImgBltFindBlitters(GR_FORMAT_RGB565, GR_FORMAT_RGB565, GR_BLT_PRESERVE_DEST_ALPHA, false, &one, &two),
        "*passTwo");
}

// A pitch is the level's width, halved per level but never below 1, times the pixel size, with no
// padding: RGB 888 at width 5 has 5, 2 and 1 pixels, so 15, 6 and 3 bytes. DXT formats count
// blocks of four pixels, rounded up: DXT1 at width 8 has 2, 1, 1 and 1 blocks of 8 bytes. The DXTA
// row, 16384 blocks of 8 bytes, gives a pitch that does not fit in 16 bits.
TEST(ImgBltLevels, PitchesPerLevel) {
    struct Case {
        GrFormat              format;
        uint32_t              width;
        std::vector<uint32_t> pitches;
    } cases[] = {
        { GR_FORMAT_RGB888, 5, { 15, 6, 3 } },
        { GR_FORMAT_ARGB8888, 8, { 32, 16, 8, 4, 4 } },
        { GR_FORMAT_DXT1, 8, { 16, 8, 8, 8 } },
        { GR_FORMAT_DXT5, 8, { 32, 16, 16, 16 } },
        { GR_FORMAT_DXTA, 65536, { 131072, 65536 } },
    };
    for (const Case& c : cases) {
        // The number of expected pitches also sets how many levels are requested.
        std::vector<uint32_t> got(c.pitches.size());
        ImgBltCalcLevelPitches(c.format, c.width, (unsigned)got.size(), got.data());
        EXPECT_EQ(got, c.pitches) << c.format;
    }
}

TEST(ImgBltLevels, EachLevelIsConvertedAtItsOwnSizeAndNoFurther) {
    // 8 x 2 in four levels: 8 x 2, 4 x 1, 2 x 1, 1 x 1, each in a block of its
    // exact size followed by guard bytes.
    const Coord2u sizes[] = { { 8, 2 }, { 4, 1 }, { 2, 1 }, { 1, 1 } };
    std::vector<std::vector<uint32_t>> source;
    std::vector<std::vector<uint16_t>> dest;
    for (const Coord2u& s : sizes) {
        source.emplace_back(s.x * s.y, 0xFF00FF00u);  // opaque green
        // Four extra entries follow each level's pixels. Converting level 1 at level 0's size
        // would write 16 pixels into its 8 entries, so a wrong size shows up as a changed guard
        // value.
        dest.emplace_back(s.x * s.y + 4, 0xABCD);
    }
    uint8_t*       destBits[4];
    const uint8_t* sourceBits[4];
    for (unsigned i = 0; i < 4; ++i) {
        destBits[i] = (uint8_t*)dest[i].data();
        sourceBits[i] = (const uint8_t*)source[i].data();
    }
    unsigned passes = 0;
    ImgBltLevels(destBits, nullptr, GR_FORMAT_RGB565, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB8888, nullptr,
                 { 8, 2 }, 4, 0, &passes);
    EXPECT_EQ(passes, 1u);
    for (unsigned i = 0; i < 4; ++i) {
        size_t pixels = sizes[i].x * sizes[i].y;
        // Walks the guard entries as well as the pixels. Opaque green in RGB 565 has just its six
        // green bits set, which is 0x07E0.
        for (size_t p = 0; p < dest[i].size(); ++p)
            EXPECT_EQ(dest[i][p], p < pixels ? 0x07E0 : 0xABCD) << "level " << i << " pixel " << p;
    }

    // The two-pass route walks the same sizes through its one buffer.
    for (auto& level : dest)
        std::fill(level.begin(), level.end(), 0xABCD);
    // ARGB 4444 has a direct blitter from ARGB 8888, so this call still takes one pass. The RGB
    // 565 source further down is the one that goes through the intermediate buffer.
    ImgBltLevels(destBits, nullptr, GR_FORMAT_ARGB4444, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB8888, nullptr,
                 { 8, 2 }, 4, 0, &passes);
    EXPECT_EQ(passes, 1u);
    const uint8_t* fromArgb[4];
    std::vector<std::vector<uint16_t>> rgb;
    for (unsigned i = 0; i < 4; ++i) {
        rgb.emplace_back(sizes[i].x * sizes[i].y, 0x07E0);
        fromArgb[i] = (const uint8_t*)rgb[i].data();
    }
    ImgBltLevels(destBits, nullptr, GR_FORMAT_ARGB4444, nullptr, fromArgb, nullptr, GR_FORMAT_RGB565, nullptr, { 8, 2 },
                 4, 0, &passes);
    EXPECT_EQ(passes, 2u);
    for (unsigned i = 0; i < 4; ++i) {
        size_t pixels = sizes[i].x * sizes[i].y;
        // 0xF0F0 is ARGB 4444 with alpha 15, red 0, green 15 and blue 0.
        for (size_t p = 0; p < dest[i].size(); ++p)
            EXPECT_EQ(dest[i][p], p < pixels ? 0xF0F0 : 0xABCD) << "level " << i << " pixel " << p;
    }
}

TEST(ImgBltLevels, PalettesDecideTheRoute) {
    // Four exact 5:6:5 colours, in reverse order in the second palette; the
    // other entries are a grey far from all four.
    const uint32_t colors[4] = { 0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF0000FF };
    uint32_t       paletteA[256], paletteB[256];
    for (unsigned i = 0; i < 256; ++i)
        paletteA[i] = paletteB[i] = 0xFF808080;
    for (unsigned i = 0; i < 4; ++i) {
        paletteA[i] = colors[i];
        // Index i in the first palette is index 3 - i in the second, so black is 0 in one and 3 in
        // the other.
        paletteB[3 - i] = colors[i];
    }
    uint8_t        source[4] = { 0, 1, 2, 3 }, dest[4] = {};
    uint8_t*       destBits[1] = { dest };
    const uint8_t* sourceBits[1] = { source };
    unsigned       passes = 0;
    // Both sides get the same palette, so the indexes are copied without looking up any colour.
    ImgBltLevels(destBits, paletteA, GR_FORMAT_P8, nullptr, sourceBits, paletteA, GR_FORMAT_P8, nullptr, { 4, 1 }, 1, 0,
                 &passes);
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(std::vector<uint8_t>(dest, dest + 4), std::vector<uint8_t>(source, source + 4));
    // Through the colours into the other palette.
    ImgBltLevels(destBits, paletteB, GR_FORMAT_P8, nullptr, sourceBits, paletteA, GR_FORMAT_P8, nullptr, { 4, 1 }, 1, 0,
                 &passes);
    EXPECT_EQ(passes, 2u);
    // Source index 1 is white in the first palette, and white is index 2 in the second, so 0, 1,
    // 2, 3 becomes 3, 2, 1, 0. The destination still held 0 to 3 from the first call, so a call
    // that wrote nothing would fail here.
    EXPECT_EQ(std::vector<uint8_t>(dest, dest + 4), (std::vector<uint8_t>{ 3, 2, 1, 0 }));
}

TEST(ImgBltLevels, BadRequestsAreAssertions) {
    uint32_t       pixel = 0;
    uint8_t*       destBits[13] = {};
    const uint8_t* sourceBits[13] = {};
    // All thirteen levels share one pixel, which is enough because a 1 x 1 level stays 1 x 1 all
    // the way down. With every pointer set, the level count is the only thing wrong in the
    // thirteen-level request.
    for (unsigned i = 0; i < 13; ++i) {
        destBits[i] = (uint8_t*)&pixel;
        sourceBits[i] = (const uint8_t*)&pixel;
    }
    // Starts at a value no conversion reports, so the 1 expected below must have been written by
    // the call.
    unsigned passes = 9;
    // Twelve 1 x 1 levels are accepted.
    ImgBltLevels(destBits, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB8888, nullptr,
                 { 1, 1 }, 12, 0, &passes);
    EXPECT_EQ(passes, 1u);
    EXPECT_ASSERTION(ImgBltLevels(destBits, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceBits, nullptr,
                                  GR_FORMAT_ARGB8888, nullptr, { 1, 1 }, 13, 0, nullptr),
                     "levels < MAX_LEVEL_COUNT");
    // A P8 destination needs its palette to turn colours into indexes, and the P8 source in the
    // next check needs one to turn indexes into colours.
    EXPECT_ASSERTION(ImgBltLevels(destBits, nullptr, GR_FORMAT_P8, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB8888,
                                  nullptr, { 1, 1 }, 1, 0, nullptr),
                     "destPalette");
    EXPECT_ASSERTION(ImgBltLevels(destBits, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceBits, nullptr, GR_FORMAT_P8,
                                  nullptr, { 1, 1 }, 1, 0, nullptr),
                     "sourcePalette");
    // Cleared last, because the twelve-level call above needs every pointer set.
    destBits[1] = nullptr;
    EXPECT_ASSERTION(ImgBltLevels(destBits, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceBits, nullptr,
                                  GR_FORMAT_ARGB8888, nullptr, { 2, 2 }, 2, 0, nullptr),
                     "destBits[level]");
}

}  // namespace imgbltreg_test
