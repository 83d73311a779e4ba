// Glyph coding, glyph tables, histograms, band layouts and converters: the
// building blocks of the fonts, against hand-made streams, the font tool's
// encoder and worked layouts.
#include "vxtest.h"

#include "base/rtl/log.h"
#include "engine/gr/fnt/grglyph.h"

#include <gtest/gtest.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>

namespace grglyph_test {

// Checks the glyph code from coded nibbles up to texture pixels. Glyph streams, packed by hand or
// read from fixture files, go through the reader and the blit into a band of 8-bit coverage.
// Separate tests then cover the lookup table, the histogram helpers, the cutting of a line into
// bands and pages, and the conversion of bands through colour ramps. Expected values are worked
// out by hand, read from a pixel file or recomputed in the test. The ramp cache outlives a single
// lookup, so the test that counts its entries empties it first.
std::wstring FontFixture(const char* name) {
    std::string path = std::string(VX_FONT_FILES) + "/" + name;
    return std::wstring(path.begin(), path.end());
}

// Nibbles packed low first.
std::vector<uint8_t> Pack(std::initializer_list<uint8_t> nibbles) {
    // An odd count rounds up to a whole byte and leaves the last high nibble 0, which a reader
    // cannot tell from a coded 0.
    std::vector<uint8_t> bytes((nibbles.size() + 1) / 2);
    size_t i = 0;
    for (uint8_t n : nibbles) {
        bytes[i / 2] |= (i & 1) ? n << 4 : n;
        ++i;
    }
    return bytes;
}

// A small number holds three bits per nibble, lowest first, and 8 marks that another nibble
// follows: 9, 3 is 1 + 3 * 8 = 25. Width and height are stored less one, so a coded 0 means 1.
TEST(FontGlyphCoding, SmallNumbersRunLengthsAndGreyIndices) {
    // top 9,3 = 25; 1 x 1; type 1; grey index 7.
    std::vector<uint8_t> grey = Pack({9, 3, 0, 0, 1, 7});
    CFontGlyphReader reader;
    ASSERT_TRUE(reader.Open(grey.data(), (uint32_t)grey.size(), 0));
    EXPECT_EQ(25u, reader.Top());
    EXPECT_EQ(1u, reader.Width());
    EXPECT_EQ(1u, reader.Height());
    uint8_t value = 0;
    ASSERT_TRUE(reader.ReadPixel(&value));
    EXPECT_EQ(189, value);
    // Six nibbles were consumed, which is three whole bytes.
    EXPECT_EQ(3u, reader.EndOffset());

    // 33 x 1, type 0: one run 15, 15, 2 = 33 pixels of 0.
    std::vector<uint8_t> run = Pack({0, 8, 4, 0, 0, 15, 15, 2});
    ASSERT_TRUE(reader.Open(run.data(), (uint32_t)run.size(), 0));
    EXPECT_EQ(33u, reader.Width());
    uint32_t count = 0;
    ASSERT_TRUE(reader.ReadSpan(&value, &count));
    EXPECT_EQ(0, value);
    EXPECT_EQ(33u, count);
    EXPECT_EQ(0u, reader.Remaining());
    EXPECT_FALSE(reader.Failed());

    // A glyph ending on a low nibble still takes its whole byte: the next
    // starts at the following one.
    std::vector<uint8_t> two = Pack({0, 0, 0, 15, 0, 0, 0, 0, 0, 15, 0});
    FontGlyph glyph;
    bool bad = true;
    // The return value is the glyph's length in bytes, which a caller adds to its offset to reach
    // the next glyph; 0 means the glyph was refused.
    EXPECT_EQ(3u, FontGlyphRead(two.data(), (uint32_t)two.size(), 0, 0, 21, &glyph, &bad));
    EXPECT_FALSE(bad);
    ASSERT_TRUE(reader.Open(two.data(), (uint32_t)two.size(), 3));
    ASSERT_TRUE(reader.ReadPixel(&value));
    EXPECT_EQ(255, value);  // type 15 starts with full coverage
}

TEST(FontGlyphCoding, HostileStreamsFailTheReaderWithinTheData) {
    // The first case claims 33 pixels for a 1 x 1 glyph. The lone 9 is padded to 9, 0, so the top
    // reads as 1 and the data ends before the width. The pixel case declares 33 x 1 but carries a
    // single grey index. In the endless run every nibble after the type is 15, so the length never
    // closes before the data does.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"span longer than the pixels", Pack({0, 0, 0, 0, 15, 15, 2})},
        {"grey run past the glyph", Pack({0, 1, 0, 1, 0, 2})},
        {"unknown type", Pack({0, 0, 0, 3, 0, 0})},
        {"ends in the header", Pack({9})},
        {"ends in the pixels", Pack({0, 8, 4, 0, 1, 7})},
        {"endless run", std::vector<uint8_t>{0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        CFontGlyphReader reader;
        // Open may accept a stream whose pixels are bad, so Skip has to walk all of them before
        // the failure is certain to show.
        bool ok = reader.Open(c.bytes.data(), (uint32_t)c.bytes.size(), 0) && reader.Skip(FONT_SKIP_ALL);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(reader.Failed()) << c.what;
        FontGlyph glyph;
        bool bad;
        EXPECT_EQ(0u, FontGlyphRead(c.bytes.data(), (uint32_t)c.bytes.size(), 0, 0, 21, &glyph, &bad)) << c.what;
    }
    // Past the end of the data, and no data.
    CFontGlyphReader reader;
    uint8_t one = 0;
    // An offset equal to the size is already outside the data.
    EXPECT_FALSE(reader.Open(&one, 1, 1));
    EXPECT_FALSE(reader.Open(nullptr, 0, 0));
}

// The font tool's encoder against the reader: random glyphs with their pixels.
TEST(FontGlyphCoding, TheToolsGlyphsDecodeToTheirPixels) {
    const std::string data = TestReadFile(FontFixture("random.rng"));
    const std::string pixels = TestReadFile(FontFixture("random.pix"));
    ASSERT_FALSE(data.empty());
    ASSERT_FALSE(pixels.empty());
    const uint8_t* bytes = (const uint8_t*)data.data();
    size_t at = 0;
    uint32_t offset = 0, glyphs = 0;
    // Rows are 128 bytes apart and there are 256 of them, matching the cell height passed to the
    // reader below.
    std::vector<uint8_t> band(128 * 256);
    while (at < pixels.size()) {
        // Each record in the pixel file is top, width less one and height less one, a byte each,
        // followed by width * height coverage bytes. The casts to uint8_t keep values above 127
        // from turning negative where char is signed.
        const uint32_t top = (uint8_t)pixels[at], w = (uint8_t)pixels[at + 1] + 1u, h = (uint8_t)pixels[at + 2] + 1u;
        at += 3;
        FontGlyph glyph;
        bool bad;
        uint32_t length = FontGlyphRead(bytes, (uint32_t)data.size(), offset, 0, 256, &glyph, &bad);
        ASSERT_NE(0u, length) << "glyph " << glyphs;
        EXPECT_EQ(top, glyph.top);
        ASSERT_EQ(w, FontGlyphWidth(glyph));
        ASSERT_EQ(h, FontGlyphHeight(glyph));
        // Through the blit: the whole glyph at column 0.
        std::fill(band.begin(), band.end(), 0);
        FontGlyphBlit(bytes, (uint32_t)data.size(), glyph, 0, band.data(), 128, 128, 0, 256);
        for (uint32_t y = 0; y < h; ++y)
            ASSERT_EQ(0, memcmp(&band[(top + y) * 128], &pixels[at + y * w], w)) << "glyph " << glyphs << " row " << y;
        at += w * h;
        offset += length;
        ++glyphs;
    }
    // The coded lengths must add up to the whole file: a length wrong by one byte would shift
    // every later glyph.
    EXPECT_EQ(data.size(), offset);
    EXPECT_EQ(150u, glyphs);
}

TEST(FontGlyphBlit, ClipsToTheBandAndKeepsTheBrighterPixel) {
    // 3 x 2 grey glyph at top 1: rows 102 121 141 / 151 165 175.
    std::vector<uint8_t> g = Pack({1, 2, 1, 1, 1, 2, 3, 4, 5, 6});
    FontGlyph glyph;
    bool bad;
    ASSERT_NE(0u, FontGlyphRead(g.data(), (uint32_t)g.size(), 0, 0, 4, &glyph, &bad));
    uint8_t band[4 * 4];
    memset(band, 130, sizeof(band));
    // One column left of the band, rows [2, 4) of the cell: only row 2.
    FontGlyphBlit(g.data(), (uint32_t)g.size(), glyph, -1, band, 4, 2, 2, 4);
    // The glyph covers cell rows 1 and 2, and the window starts at row 2, so its second row lands
    // in band row 0. Column -1 cuts off 151, leaving 165 and 175, both brighter than the 130
    // beneath them. Everything else keeps its fill.
    const uint8_t want[16] = {165, 175, 130, 130, 130, 130, 130, 130, 130, 130, 130, 130, 130, 130, 130, 130};
    EXPECT_EQ(0, memcmp(want, band, 16));
}

TEST(FontGlyphTable, CollidingCharactersChainAndStayFindable) {
    CFontGlyphTable table;
    table.SetSize(3);  // 4 slots
    FontGlyph g = {};
    // With four slots, 1, 5 and 9 all fall into slot 1 and only 2 has a slot to itself. The
    // offset, ten times the character, tells which record a lookup returned.
    for (uint16_t ch : {1, 5, 9, 2}) {
        g.offset = ch * 10u;
        table.Insert(ch, g);
    }
    for (uint16_t ch : {1, 5, 9, 2})
        ASSERT_TRUE(table.Find(ch)) << ch;
    for (uint16_t ch : {1, 5, 9, 2})
        EXPECT_EQ(ch * 10u, table.Find(ch)->offset);
    // 13 also belongs to slot 1, so the search must walk the whole chain before it gives up; 0
    // falls on a slot that received nothing.
    EXPECT_FALSE(table.Find(13));
    EXPECT_FALSE(table.Find(0));
    EXPECT_EQ(4u + 2u, table.Records().Count());  // two moved out of slot 1
    table.Free();
    EXPECT_FALSE(table.Find(1));
}

TEST(FontHistogram, PercentilesAndTheMostFrequentValue) {
    uint32_t h[256] = {};
    EXPECT_EQ(7u, FontPercentile(h, 7, 200, 50));  // empty: the first index
    h[10] = 10;
    h[20] = 80;
    h[30] = 10;
    // The total is 100, so the percentage is the count to pass. The walk stops at the first index
    // whose running sum exceeds it: the sums are 10, 90 and 100, giving index 10 for 5, 20 for 50
    // and 30 for 95. At 100 no sum is greater, hence the last index.
    EXPECT_EQ(10u, FontPercentile(h, 0, 255, 5));
    EXPECT_EQ(20u, FontPercentile(h, 0, 255, 50));
    EXPECT_EQ(30u, FontPercentile(h, 0, 255, 95));
    EXPECT_EQ(255u, FontPercentile(h, 0, 255, 100));  // the walk runs out: the last index
    EXPECT_EQ(20u, FontMostFrequent(h, 0, 255));
    h[40] = 80;
    EXPECT_EQ(20u, FontMostFrequent(h, 0, 255));  // ties: the lowest
    // Large totals take the percentage of the hundredth without overflow.
    uint32_t big[256] = {};
    // The two counts add up to 0xFFFFFFFF, the largest 32-bit total, and multiplying that by 90
    // first would wrap. A hundredth is 42949672; 90 of them stay below the count at index 1, 99 of
    // them exceed it.
    big[1] = 0xF0000000u;
    big[2] = 0x0FFFFFFFu;
    EXPECT_EQ(1u, FontPercentile(big, 0, 255, 90));
    EXPECT_EQ(2u, FontPercentile(big, 0, 255, 99));
}

TEST(FontBandLayout, BandsAndPagesOfWorkedLines) {
    const GrFontRect wide = {-1e5f, -1e5f, 1e5f, 1e5f};
    // Expected band sizes leave a spare row or column on each side and round up to a power of two,
    // at least 4: 12 rows need 14 and get 16, 16 rows need 18 and get 32, 50 columns need 52 and
    // get 64. Y grows upwards while rows count down from the top, so a clip ending at 12 on a 16
    // high line drops rows 0 to 3. Three bands of 32 rows need 96 and get a page of 128.
    struct Case {
        const char* what;
        uint32_t textWidth, cellHeight;
        float x, y;
        GrFontRect clip;
        uint32_t col0, col1, row0, row1, bandWidth, bandHeight, bands, pageWidth, pageHeight;
    } cases[] = {
        {"600 x 16", 600, 16, 0, 0, wide, 0, 600, 0, 16, 256, 32, 3, 256, 128},
        {"empty", 0, 16, 0, 0, wide, 0, 0, 0, 0, 4, 4, 1, 4, 4},
        {"outside the clip", 100, 16, 0, 0, {500, 500, 600, 600}, 0, 0, 0, 0, 4, 4, 1, 4, 4},
        {"left half clipped", 100, 16, 0, 0, {50, -10, 1000, 1000}, 50, 100, 0, 16, 64, 32, 1, 64, 32},
        {"top rows clipped", 10, 16, 0, 0, {-10, -10, 1000, 12}, 0, 10, 4, 16, 16, 16, 1, 16, 16},
        {"two short bands", 300, 1, 0, 0, wide, 0, 300, 0, 1, 256, 4, 2, 256, 8},
        {"one band, wide: height doubled", 200, 2, 0, 0, wide, 0, 200, 0, 2, 256, 4, 1, 256, 32},
    };
    for (const Case& c : cases) {
        FontBandLayout l;
        // The height equals the cell height, so one unit is one pixel and clip edges translate
        // directly into columns and rows.
        FontBandLayoutInit(&l, (float)c.cellHeight, c.x, c.y, c.clip, c.textWidth, c.cellHeight);
        EXPECT_EQ(c.col0, l.col0) << c.what;
        EXPECT_EQ(c.col1, l.col1) << c.what;
        EXPECT_EQ(c.row0, l.row0) << c.what;
        EXPECT_EQ(c.row1, l.row1) << c.what;
        EXPECT_EQ(c.bandWidth, l.bandWidth) << c.what;
        EXPECT_EQ(c.bandHeight, l.bandHeight) << c.what;
        EXPECT_EQ(c.bands, l.bandCount) << c.what;
        EXPECT_EQ(1u, l.pageCount) << c.what;
        uint32_t w, h;
        FontPageDims(l, 0, &w, &h);
        EXPECT_EQ(c.pageWidth, w) << c.what;
        EXPECT_EQ(c.pageHeight, h) << c.what;
    }

    // 600 x 16: bands share a column; the last ends one past the text.
    FontBandLayout l;
    FontBandLayoutInit(&l, 16, 0, 0, wide, 600, 16);
    // Bands are 256 columns wide but advance by 255, starting at the spare column -1: 254 is the
    // second start, 509 the third. The last holds 601 - 509 = 92 columns and gets a width of 128.
    const int32_t want[3][3] = {{-1, 255, 256}, {254, 510, 256}, {509, 601, 128}};
    for (uint32_t i = 0; i < 3; ++i) {
        int32_t c0, c1;
        uint32_t width, page, px, py;
        ASSERT_TRUE(FontBandRect(l, i, &c0, &c1, &width));
        EXPECT_EQ(want[i][0], c0);
        EXPECT_EQ(want[i][1], c1);
        EXPECT_EQ((uint32_t)want[i][2], width);
        FontBandPlace(l, i, &page, &px, &py);
        EXPECT_EQ(0u, page);
        EXPECT_EQ(32 * i, py);
    }
    int32_t c0, c1;
    uint32_t width;
    // An index equal to the band count is refused.
    EXPECT_FALSE(FontBandRect(l, 3, &c0, &c1, &width));

    // 510 columns: the third band holds only the shared column and the one past the text.
    FontBandLayoutInit(&l, 16, 0, 0, wide, 510, 16);
    ASSERT_EQ(3u, l.bandCount);
    ASSERT_TRUE(FontBandRect(l, 1, &c0, &c1, &width));
    EXPECT_EQ(254, c0);
    EXPECT_EQ(510, c1);
    EXPECT_EQ(256u, width);
    ASSERT_TRUE(FontBandRect(l, 2, &c0, &c1, &width));
    EXPECT_EQ(509, c0);
    EXPECT_EQ(511, c1);
    EXPECT_EQ(4u, width);

    // Many bands: full pages of 256 x 256, then the rest.
    FontBandLayoutInit(&l, 50, 0, 0, wide, 255 * 5 - 1, 50);
    EXPECT_EQ(5u, l.bandCount);
    EXPECT_EQ(4u, l.bandsPerPage);
    EXPECT_EQ(2u, l.pageCount);
    uint32_t w, h;
    FontPageDims(l, 0, &w, &h);
    EXPECT_EQ(256u, h);
    FontPageDims(l, 1, &w, &h);
    EXPECT_EQ(256u, w);
    EXPECT_EQ(64u, h);
}

TEST(FontConverters, AMissingEffectCombinationLogsAndDrawsPlainly) {
    const uint8_t color[4] = {0x40, 0x80, 0xC0, 0xFF}, levels[4] = {0, 255, 255, 255};
    FontRamp ramp;
    FontRampBuild(&ramp, GR_FORMAT_ARGB4444, color, levels);
    for (uint32_t j = 0; j < 256; ++j)
        ASSERT_EQ(ramp.entry[FONT_RAMP_NORMAL][j], ramp.entry[FONT_RAMP_BLENDED_BLACK][j]) << j;
    uint8_t band[4 * 4];
    // Steps of 17 spread the sixteen pixels evenly over 0 to 255.
    for (uint32_t i = 0; i < 16; ++i)
        band[i] = (uint8_t)(i * 17);
    uint16_t plain[16], both[16];
    FontConvert((uint8_t*)plain, 4, band, 4, 4, 0, &ramp, 2);
    // Opened after the plain conversion, just ahead of the one expected to complain.
    LogQueueReader* log = LogQueueOpen(0);
    FontConvert((uint8_t*)both, 4, band, 4, 4, GR_FONT_OUTLINE | GR_FONT_SHADOW, &ramp, 2);
    std::wstring lines;
    unsigned severity;
    while (const wchar_t* line = LogQueueRead(log, &severity))
        lines += line;
    LogQueueClose(log);
    // The message prints the effect flags in hex; outline and shadow together are 0x18.
    EXPECT_NE(std::wstring::npos, lines.find(L"FontConvert(): No converter available for effects 0x18"));
    EXPECT_EQ(0, memcmp(plain, both, sizeof(plain)));
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ((uint16_t)ramp.entry[0][band[i]], plain[i]);
}

// Outline and glow pick a ramp row by the band's sum over the 3 x 3 and
// 5 x 5 squares around a pixel (outside the band reads 0): the converters
// give, pixel for pixel, what those taps give, over bands narrow, square,
// wide and wider than the converter's own buffer.
TEST(FontConverters, OutlineAndGlowFollowTheirSquareOfTaps) {
    const uint8_t color[4] = {0x20, 0xA0, 0x60, 0xFF}, levels[4] = {0, 90, 180, 255};
    FontRamp ramp;
    FontRampBuild(&ramp, GR_FORMAT_ARGB4444, color, levels);
    // Works out a pixel directly from the definition, summing each tap anew, as an independent
    // answer to compare with.
    auto expected = [&](const std::vector<uint8_t>& band, uint32_t w, uint32_t h, uint32_t x, uint32_t y,
                        int radius) -> uint16_t {
        uint32_t s = 0;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const int xx = (int)x + dx, yy = (int)y + dy;
                if (xx >= 0 && yy >= 0 && xx < (int)w && yy < (int)h)
                    s += band[yy * w + xx];
            }
        const uint8_t b = band[y * w + x];
        // Each 32 of the sum moves one row up: a sum of 64 takes row 3, 511 takes row 16, and
        // larger sums stay there. Sums of 0 and 1 use row 0.
        if (radius == 1)
            return (uint16_t)(s >= 512 ? ramp.entry[16][b] : s > 1 ? ramp.entry[s / 32 + 1][b] : ramp.entry[0][b]);
        // The same steps at 192 per row: a sum of 1200 gives 1200 / 192 + 1 = row 7. Below 12 it
        // is row 0, and from 3072 on it stays at row 16.
        return (uint16_t)(s / 12 >= 256 ? ramp.entry[16][b] : s / 12 ? ramp.entry[s / 192 + 1][b] : ramp.entry[0][b]);
    };
    const struct {
        uint32_t w, h;
    } sizes[] = {{1, 1}, {3, 2}, {2, 7}, {5, 5}, {37, 19}, {600, 4}};
    // A fixed seed makes every run use the same bands, so a failure can be repeated.
    uint32_t seed = 12345;
    for (const auto& size : sizes) {
        std::vector<uint8_t> band(size.w * size.h);
        for (uint8_t& v : band) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t r = seed >> 16;
            v = r % 3 == 0 ? 0 : r % 3 == 1 ? 255 : (uint8_t)(r >> 3);  // empty, solid and edge pixels
        }
        const uint32_t destWidth = size.w + 3;  // a page wider than the band
        for (int radius : {1, 2}) {
            // The fill value marks pixels the converter must leave alone; the three columns right
            // of the band are checked for it.
            std::vector<uint16_t> out(destWidth * size.h, 0xBEEF);
            FontConvert((uint8_t*)out.data(), destWidth, band.data(), size.w, size.h,
                        radius == 1 ? GR_FONT_OUTLINE : GR_FONT_GLOW, &ramp, 2);
            for (uint32_t y = 0; y < size.h; ++y) {
                for (uint32_t x = 0; x < size.w; ++x)
                    ASSERT_EQ(expected(band, size.w, size.h, x, y, radius), out[y * destWidth + x])
                        << size.w << "x" << size.h << " radius " << radius << " at " << x << "," << y;
                for (uint32_t x = size.w; x < destWidth; ++x)
                    ASSERT_EQ(0xBEEF, out[y * destWidth + x]) << "past the band";
            }
        }
    }
}

TEST(FontRamps, CachedByKeyAndFreedAfter6001FramesUnused) {
    // The counts below are absolute, so ramps cached earlier in the process have to go first.
    FontRampFreeAll();
    const uint8_t color[4] = {1, 2, 3, 255}, other[4] = {1, 2, 3, 128}, levels[4] = {0, 40, 200, 250};
    const FontRamp* ramp = FontRampLookup(GR_FORMAT_ARGB4444, color, levels);
    // The same key must return the very same ramp, so pointers are compared. The next two lookups
    // differ only in alpha and only in format, and each makes an entry of its own.
    EXPECT_EQ(ramp, FontRampLookup(GR_FORMAT_ARGB4444, color, levels));
    EXPECT_NE(ramp, FontRampLookup(GR_FORMAT_ARGB4444, other, levels));
    EXPECT_NE(ramp, FontRampLookup(GR_FORMAT_ARGB8888, color, levels));
    EXPECT_EQ(3u, FontRampGetCount());
    for (int frame = 0; frame < 6000; ++frame) {
        FontRampAge();
        // The lookup comes after 3000 agings, so at the end of the loop this ramp's age is 3000
        // while the other two are at 6000, the last age that is kept.
        if (frame == 2999)
            FontRampLookup(GR_FORMAT_ARGB4444, color, levels);  // used: young again
    }
    EXPECT_EQ(3u, FontRampGetCount());
    FontRampAge();  // the 6001st frame without a lookup
    EXPECT_EQ(1u, FontRampGetCount());
    // The remaining ramp stood at 3001 after the previous check; 3000 more bring it to 6001, and
    // it goes too.
    for (int frame = 0; frame < 3000; ++frame)
        FontRampAge();
    EXPECT_EQ(0u, FontRampGetCount());

    // Levels in the middle: dark below level 1, the colour at level 2,
    // lighter up to level 3; alpha ramps from level 0 to level 1.
    FontRamp built;
    // Colour bytes run blue, green, red, alpha, so this base reads 0xFF906030 as a 32-bit entry.
    const uint8_t base[4] = {0x30, 0x60, 0x90, 0xFF};
    FontRampBuild(&built, GR_FORMAT_ARGB8888, base, levels);
    EXPECT_EQ(0x00000000u, built.entry[0][0] & 0xFF000000u);
    EXPECT_EQ(0xFF000000u, built.entry[0][40] & 0xFF000000u);
    EXPECT_EQ(0xFF906030u, built.entry[0][200]);
    // Between black and the full colour at level 200, coverage 40 gives red 144 * 40 / 200 = 28.
    EXPECT_EQ(0xFF000000u | (0x90 * 40 / 200) << 16, built.entry[0][40] & 0xFFFF0000u);  // dark red
    const uint32_t light = built.entry[0][255];
    EXPECT_EQ(0xFFu, light >> 24);
    // Red works out as (96 + 5 * 144) / 3 = 272 and is held at 255.
    EXPECT_EQ((uint32_t)std::min(255, (std::max(0x60, 0x30) + 5 * 0x90) / 3), light >> 16 & 0xFF);
}

}  // namespace grglyph_test
