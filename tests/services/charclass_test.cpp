/*
 * Checks lookups that sort 16-bit characters into ranges and classes, and conversions between
 * colour forms. The range lookup is swept over every 16-bit value against a plain table, with
 * hand-picked cases at the range edges. The colour tests convert there and back or compare with
 * sums worked out in place.
 */
#include "vxtest.h"
#include "base/services/charclass.h"
#include "base/services/color.h"

TEST(CharClass, RangeIndexSweepMatchesTheRangeTable) {
    static const struct { unsigned first, last; } ranges[] = {
        {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F}, {0x2010, 0x20B5}, {0x2100, 0x266A},
        {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129}, {0x3131, 0x318E}, {0x4E00, 0x9FA5},
        {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64}, {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
    };
    // The counter is wider than 16 bits; a wchar_t on Windows would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (unsigned ch = 0; ch <= 0xFFFF; ++ch) {
        int expected = -1;
        // The ranges do not overlap, so at most one index matches. A character in a gap, such as
        // 0x7F, keeps -1.
        for (int i = 0; i < 17; ++i)
            if (ch >= ranges[i].first && ch <= ranges[i].last)
                expected = i;
        ASSERT_EQ(CharRangeIndex((wchar_t)ch), expected) << std::hex << ch;
    }
}

TEST(CharClass, Cases) {
    struct { wchar_t ch; int range; int alpha; } cases[] = {
        {0x20, 1, 0},   {0x7E, 1, 0},   {0x7F, -1, 0},  {0xA1, 2, 0},   {0xFFE6, 16, 0}, {0xFFFF, -1, 0},
        {0xD7, 2, 1},   {0xF7, 2, 1},   {0x30, 1, 0},   {0x3000, 6, 0}, {0xFF21, 14, 1}, {0xFF20, 14, 0},
        {L'A', 1, 1},   {L'z', 1, 1},   {0x40, 1, 0},   {0x5B, 1, 0},   {0x4E00, 11, 1}, {0xD7A3, 12, 1},
        {0xFF5A, 14, 1}, {0xFF5B, 14, 0}, {0x390, -1, 0}, {0x391, 3, 1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(CharRangeIndex(c.ch), c.range) << std::hex << (unsigned)c.ch;
        EXPECT_EQ(CharIsAlpha(c.ch), c.alpha) << std::hex << (unsigned)c.ch;
    }
    // Only ASCII letters change case; accented ones come back as they are.
    EXPECT_EQ(CharToLowerAscii(0xC0), 0xC0);
    EXPECT_EQ(CharToLowerAscii(L'Q'), L'q');
    EXPECT_EQ(CharToUpperAscii(L'q'), L'Q');
    EXPECT_EQ(CharToUpperAscii(0xE0), 0xE0);
}

TEST(CharClass, CjkClassTable) {
    EXPECT_EQ(CharCjkClass(0x4DFF), 0);
    EXPECT_EQ(CharCjkClass(0x9FA6), 0);
    // The top field is never 0, and no field is 3.
    for (unsigned ch = 0x4E00; ch <= 0x9FA5; ++ch) {
        // The byte packs four two-bit fields, read at shifts 0, 2, 4 and 6. The value 0x55
        // expected below is 01 01 01 01, so each field is 1.
        uint8_t c = CharCjkClass((wchar_t)ch);
        ASSERT_NE(c >> 6, 0) << std::hex << ch;
        for (int f = 0; f < 8; f += 2)
            ASSERT_NE((c >> f) & 3, 3) << std::hex << ch;
    }
    // U+4E00 (one) is basic in all four sets; U+4E2A (simplified "ge") is GB only;
    // U+500B (its traditional form) is Big5 and JIS but not GB 2312.
    EXPECT_EQ(CharCjkClass(0x4E00), 0x55);
    EXPECT_TRUE(CharCjkClass(0x4E2A) & CHAR_CJK_CHS);
    EXPECT_FALSE(CharCjkClass(0x4E2A) & CHAR_CJK_CHT);
    EXPECT_FALSE(CharCjkClass(0x500B) & CHAR_CJK_CHS);
    EXPECT_TRUE(CharCjkClass(0x500B) & CHAR_CJK_CHT);
    EXPECT_TRUE(CharCjkClass(0x500B) & CHAR_CJK_JPN);
}

TEST(Color, HslRoundTrips) {
    float h, s, l, r, g, b;
    ColorRgbToHsl(1, 0, 0, &h, &s, &l);
    EXPECT_FLOAT_EQ(h, 0);
    EXPECT_FLOAT_EQ(s, 1);
    EXPECT_FLOAT_EQ(l, 0.5f);
    ColorHslToRgb(h, s, l, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 1);
    EXPECT_FLOAT_EQ(g, 0);
    EXPECT_FLOAT_EQ(b, 0);

    const float colours[][3] = {{0, 1, 0}, {0, 0, 1}, {0.2f, 0.4f, 0.6f}, {0.9f, 0.1f, 0.5f}, {0.5f, 0.5f, 0.5f},
                                {1, 1, 0}, {0.25f, 0.75f, 0.1f}};
    for (auto& c : colours) {
        ColorRgbToHsl(c[0], c[1], c[2], &h, &s, &l);
        ColorHslToRgb(h, s, l, &r, &g, &b);
        // The formulas use 0.333333, not a third: a few millionths of drift.
        EXPECT_NEAR(r, c[0], 1e-5);
        EXPECT_NEAR(g, c[1], 1e-5);
        EXPECT_NEAR(b, c[2], 1e-5);
    }
    // With zero saturation the hue has no effect and the channels equal the lightness exactly, so
    // no tolerance is needed.
    ColorHslToRgb(0.3f, 0, 0.4f, &r, &g, &b);
    EXPECT_EQ(r, 0.4f);
    EXPECT_EQ(b, 0.4f);
}

TEST(Color, AverageInverted) {
    const uint8_t triples[] = {255, 0, 10, 0, 0, 20, 255, 255, 31};
    uint8_t out[3];
    ColorAverageInverted(3, triples, out);
    // Each channel is inverted first and then averaged with integer division, and the result is
    // inverted back. For the last channel 245 + 235 + 224 = 704, 704 / 3 = 234 and 255 - 234 = 21,
    // whereas averaging 10, 20 and 31 directly would give 20.
    EXPECT_EQ(out[0], 255 - (0 + 255 + 0) / 3);
    EXPECT_EQ(out[1], 255 - (255 + 255 + 0) / 3);
    EXPECT_EQ(out[2], 255 - (245 + 235 + 224) / 3);
}
