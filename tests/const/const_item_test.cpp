// Items, dyes and item colours.
#include "consttest.h"
#include "vx/const/constitem.h"

#include <math.h>
#include <random>

using ConstItem = ConstChecks;

// Tests how item colour values become an ItemColorShift, and checks the item tables.
// ConstItemColorToShift reads a 16-bit value as packed bit fields, while ConstItemColorUnpack
// reads a value as dye nibbles, mixes up to four of them for a material and gives the identity
// shift when no nibble names a dye. Results of two unpacks are compared bit for bit with Same, and
// computed expectations with ExpectNear and its tolerance. The closing tests walk whole tables and
// probe indices past their ends.
static ItemColorShift Shift(float b, float c, float h, float s, float l) { return {b, c, h, s, l}; }

static void ExpectNear(const ItemColorShift& got, const ItemColorShift& want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.brightness, want.brightness, tolerance);
    EXPECT_NEAR(got.contrast, want.contrast, tolerance);
    EXPECT_NEAR(got.hue, want.hue, tolerance);
    EXPECT_NEAR(got.saturation, want.saturation, tolerance);
    EXPECT_NEAR(got.lightness, want.lightness, tolerance);
}

// The fields start at -9, so one that the unpack leaves unwritten shows up as -9 and not as a
// random or plausible number.
static ItemColorShift Unpack(uint32_t value, unsigned material) {
    ItemColorShift shift = {-9, -9, -9, -9, -9};
    ConstItemColorUnpack(value, material, &shift);
    return shift;
}

// Compares bytes, so 0.0f and -0.0f count as different. Use it for results of the same
// calculation, not for decimals worked out by hand.
static bool Same(const ItemColorShift& a, const ItemColorShift& b) { return !memcmp(&a, &b, sizeof(a)); }

static const ItemColorShift IDENTITY = {0.0f, 1.0f, 0.0f, 1.0f, 1.0f};

TEST_F(ConstItem, PlainColours) {
    EXPECT_TRUE(ConstItemColorIsPlain(57400, 0));
    EXPECT_TRUE(ConstItemColorIsPlain(0, ITEM_FLAG_DYE_CODED));
    EXPECT_FALSE(ConstItemColorIsPlain(57400, ITEM_FLAG_DYE_CODED));
    EXPECT_FALSE(ConstItemColorIsPlain(0, 0));
    ItemColorShift shift;
    // 57400 is 0xE038. From the top, brightness 3 of 3 gives 0, contrast 2 gives 0.5 + 2 * 0.25 =
    // 1, hue is 0, saturation 14 of 31 gives 0.99987 and lightness 0 gives 1: as near the identity
    // as these fields can get.
    ConstItemColorToShift(57400, 0, 0, &shift);
    ExpectNear(shift, Shift(0, 1, 0, 2.214f * 14 / 31, 1));
}

TEST_F(ConstItem, BitFieldCoding) {
    // Each field at its minimum and maximum.
    ItemColorShift shift;
    ConstItemColorToShift(0, 0, 0, &shift);
    ExpectNear(shift, Shift(-0.25f, 0.5f, 0, 0, 1.0f));
    ConstItemColorToShift(0xFFFF, 0, 0, &shift);
    ExpectNear(shift, Shift(0, 1.25f, 6.2831855f, 2.214f, 1.3f));
    // Three of the low bits are set, each in a different field: bit 14 is brightness 1 of 3, bit 7
    // is hue 1 of 31, and the lowest two bits hold lightness 2, which gives 1.2.
    ConstItemColorToShift(0xFFFF0000u | (1 << 14) | (1 << 7) | 2, 0, 0, &shift);  // only the low 16 bits count
    ExpectNear(shift, Shift(-0.25f + 0.25f / 3, 0.5f, 6.2831855f / 31, 0, 1.2f));
}

TEST_F(ConstItem, SingleDyesAndMixes) {
    for (unsigned material : {0u, 1u, 49u}) {
        // Values up to 15 are one dye, unmixed.
        ItemColorShift direct;
        ConstDyeToShift(*ConstItemGetDyeColor(3, material), &direct);
        EXPECT_TRUE(Same(Unpack(3, material), direct));
        // A mix does not depend on the order of the nibbles; empty nibbles (0, 14, 15) add nothing.
        EXPECT_TRUE(Same(Unpack(0x21, material), Unpack(0x12, material)));
        // 0xE1 is above 15 and so takes the mixing path with a single dye, which is why it is
        // compared with 0x11 and not with the unmixed value 1.
        EXPECT_TRUE(Same(Unpack(0xE1, material), Unpack(0x11, material)));
        EXPECT_TRUE(Same(Unpack(0xE1, material), Unpack(0xF0E01, material)));
        EXPECT_FALSE(Same(Unpack(0x21, material), Unpack(0x11, material)));
        // Only the first four dyes count.
        EXPECT_TRUE(Same(Unpack(0x54321, material), Unpack(0x4321, material)));
        // Nibbles are taken from the lowest up: the four 1s fill the mix, and the D nibbles above
        // them are dropped.
        EXPECT_TRUE(Same(Unpack(0xDDDD1111u, material), Unpack(0x1111, material)));
    }
    // Against a reference mix (HSL by Python's colorsys), one code step of slack.
    ItemColorShift want;
    ConstDyeToShift({125, 76, 128, 70, 66}, &want);
    // The hue byte has the coarsest step, 2 pi / 256 = 0.0245, so 0.026 allows one step of it but
    // not two.
    ExpectNear(Unpack(0x21, 1), want, 0.026f);
    ConstDyeToShift({130, 78, 167, 70, 126}, &want);
    ExpectNear(Unpack(0xE1, 1), want, 0.026f);
    // A material past the table reads as material 1.
    EXPECT_TRUE(Same(Unpack(0x21, 60), Unpack(0x21, 1)));
    EXPECT_TRUE(Same(Unpack(5, 50), Unpack(5, 1)));
}

TEST_F(ConstItem, EmptyValuesGiveTheIdentity) {
    for (uint32_t value : {14u, 15u, 0xEEu, 0xF0u, 0xFFFFFFFFu, 0xE0E0E0E0u})
        EXPECT_TRUE(Same(Unpack(value, 4), IDENTITY)) << value;
    ItemColorShift shift;
    EXPECT_CHECKS(shift = Unpack(ITEM_COLOR_IDENTITY, 4), "packed != ITEM_COLOR_IDENTITY");
    EXPECT_TRUE(Same(shift, IDENTITY));
    EXPECT_CHECKS(ConstItemColorUnpack(0x21, 0, nullptr), "shift");
}

TEST_F(ConstItem, EveryValueUnpacksSafely) {
    auto check = [](uint32_t value) {
        for (unsigned material : {0u, 33u, 200u}) {
            ItemColorShift shift = Unpack(value, material);
            for (float f : {shift.brightness, shift.contrast, shift.hue, shift.saturation, shift.lightness})
                ASSERT_TRUE(isfinite(f)) << value;
            // The limits follow from a field being one byte: contrast reaches at most 255 / 64 =
            // 3.98, and hue 255 / 256 of a turn, about 6.26.
            ASSERT_TRUE(shift.contrast >= 0 && shift.contrast < 4.01f) << value;
            ASSERT_TRUE(shift.hue >= 0 && shift.hue < 6.3f) << value;
        }
    };
    for (uint32_t value = 1; value <= 0xFFFF; ++value)
        check(value);
    // The fixed seed gives the same values in each run, and the | 1 below keeps 0 out, just as the
    // loop above starts from 1.
    std::mt19937 rng(123);
    for (unsigned i = 0; i < 100000; ++i)
        check(rng() | 1);
}

TEST_F(ConstItem, DyeConversions) {
    ItemColorShift shift;
    ConstDyeToShift({128, 64, 0, 64, 128}, &shift);
    ExpectNear(shift, IDENTITY);
    ConstDyeToShift({255, 128, 64, 32, 255}, &shift);
    ExpectNear(shift, Shift(127.0f / 255, 2.0f, 3.14159265f / 2, 0.5f, 255.0f / 128));
    uint8_t bgr[3];
    // The output order is blue, green, red. Lightness bytes 0 and 255 stand for 0.25 and 0.75, so
    // pure red at 0.75 has red 255 and the other two at 127.5, rounded to 128.
    ConstDyeToRgb({0, 0, 0, 64, 255}, bgr);  // red at lightness 0.75
    EXPECT_EQ(bgr[2], 255);
    EXPECT_EQ(bgr[1], 128);
    EXPECT_EQ(bgr[0], 128);
    ConstDyeToRgb({0, 0, 85, 0, 0}, bgr);  // no saturation: grey of lightness 0.25
    EXPECT_EQ(bgr[0], 64);
    EXPECT_EQ(bgr[1], 64);
    EXPECT_EQ(bgr[2], 64);

    float h, s, l;
    ConstColorGetHueShift(19, 0, -10, &h, &s, &l);
    EXPECT_NEAR(h, 19 * 2 * 3.14159265f / 100, 1e-5f);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(l, 0.9f);
    ConstColorGetHueShift(-2, 120, 120, &h, &s, &l);
    EXPECT_NEAR(h, 98 * 2 * 3.14159265f / 100, 1e-5f);
    EXPECT_FLOAT_EQ(s, 2.2f);
    // Hue counts hundredths of a turn, and a negative one has 100 added once: -2 became 98 above,
    // but -120 becomes -20 and stays negative.
    ConstColorGetHueShift(-120, -120, -120, &h, &s, &l);
    EXPECT_NEAR(h, -20 * 2 * 3.14159265f / 100, 1e-5f);
    EXPECT_FLOAT_EQ(l, -0.2f);
}

TEST_F(ConstItem, Tables) {
    EXPECT_EQ(ConstItemGetColor(0), 2156u);
    EXPECT_EQ(ConstItemGetColor(13), 92318u);
    const uint32_t choices[] = {9, 2, 3, 4, 5, 6, 7, 8, 0, 0};
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(ConstItemColorGetCreateChoice(i), choices[i]);
    for (unsigned m = 0; m < ITEM_MATERIALS; ++m) {
        ItemColorShift shift;
        ConstDyeToShift(*ConstItemGetDyeColor(0, m), &shift);
        ExpectNear(shift, IDENTITY);  // colour 0 is no dye
    }
    for (unsigned f = 0; f < ITEM_FORMULAS; ++f) {
        const ItemFormula* formula = ConstItemGetFormula(f);
        ASSERT_TRUE(formula->requirement == 0 || formula->requirement == 1 || formula->requirement == 15);
        ASSERT_TRUE(formula->ingredientCount == 0 || formula->ingredients);
    }
    for (unsigned b = 0; b < ITEM_BOOKS; ++b) {
        const ItemBook* row = ConstItemGetBook(b);
        ASSERT_LE(row->first, row->end);
        ASSERT_LE(row->end - row->first, (ptrdiff_t)ITEM_BOOK_PAGES_MAX);  // a page mask holds them
        ASSERT_LE(row->type, ITEM_BOOK_TYPES);
    }
    for (unsigned i = 0; i < ITEM_PVP_UNLOCK_COUNT; ++i) {
        uint32_t categories = ConstItemPvpGetUnlock(i)->categories;
        ASSERT_TRUE(categories == ITEM_PVP_CATEGORY_A || categories == ITEM_PVP_CATEGORY_B ||
                    categories == ITEM_PVP_CATEGORY_C);
    }
    EXPECT_NE(ConstItemPvpGetItem(339), nullptr);

    uint32_t second = 77;
    uint32_t item = ConstItemGetStarter(5, 10, 5, &second);
    // Either both starter items are present or neither is; with no first item, the seeded 77 must
    // have been replaced by 0.
    EXPECT_TRUE(item ? second != 0 : second == 0);
    EXPECT_EQ(ConstItemGetStarter(1, 0, 0, nullptr), 0u);  // no profession, no starter items
}

TEST_F(ConstItem, BoundChecks) {
    EXPECT_CHECKS(EXPECT_EQ(ConstItemGetDyeColor(14, 0), nullptr), "color < ITEM_COLORS");
    EXPECT_CHECKS(EXPECT_EQ(ConstItemGetDyeColor(0, 50), nullptr), "material < ITEM_MATERIALS");
    EXPECT_CHECKS(EXPECT_EQ(ConstItemGetColor(14), CONST_TEXT_NONE), "color < ITEM_COLORS");
    EXPECT_CHECKS(EXPECT_EQ(ConstItemGetAttribute(549), CONST_TEXT_NONE), "attribute < ITEM_ATTRIBUTES");
    EXPECT_CHECKS(EXPECT_EQ(ConstItemGetDescription(355), CONST_TEXT_NONE), "description < ITEM_DESCRIPTIONS");
    EXPECT_CHECKS(EXPECT_EQ(ConstItemGetElement(41), nullptr), "element < ITEM_ELEMENTS");
    EXPECT_CHECKS(EXPECT_EQ(ConstItemGetBook(33), nullptr), "book < ITEM_BOOKS");
    EXPECT_CHECKS(EXPECT_EQ(ConstItemGetFormula(1498), nullptr), "formula < ITEM_FORMULAS");
    EXPECT_CHECKS(EXPECT_EQ(ConstItemPvpGetItem(340), nullptr), "index < ITEM_PVP_ITEM_COUNT");
    EXPECT_CHECKS(EXPECT_EQ(ConstItemPvpGetUnlock(390), nullptr), "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    uint32_t second = 5;
    // Chapters count from 1 here, so 0 is refused by a condition of its own; 5 is accepted in the
    // test above and 6 is past the end.
    EXPECT_CHECKS(EXPECT_EQ(ConstItemGetStarter(0, 1, 0, &second), 0u), "chapter");
    EXPECT_EQ(second, 0u);
    EXPECT_CHECKS(ConstItemGetStarter(6, 1, 0, &second), "chapter <= MISSION_CHAPTER_COUNT");
    EXPECT_CHECKS(ConstItemGetStarter(1, 11, 0, &second), "profession < CHAR_PROFESSIONS");
    EXPECT_CHECKS(ConstItemGetStarter(1, 1, 6, &second), "type < ITEM_STARTER_TYPES");
}
