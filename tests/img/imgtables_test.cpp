/*
 * Verifies the stored precision and alpha tables against rules computed here, and then verifies
 * the checkers themselves. g_imgPrecTable is one flat array in which each IMG_PREC constant is the
 * offset of a conversion, so an entry is read as offset plus input value. The last test runs the
 * checks on the real tables and on copies with one damaged entry, which must raise the matching
 * assertion.
 */
#include "vxtest.h"
#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgprec.h"

#include <string.h>
#include <vector>

namespace imgtables_test {

// Independent forms of the two rules: widening by replication, narrowing by
// the fixed rounding, written per width as the formulas read.
static uint32_t Widen(unsigned from, unsigned to, uint32_t a) {
    uint32_t value = 0;
    // Copies of the input are laid down from the top bit until they fall off the bottom. From 5 to
    // 8 bits the shifts are 3 and -2, so 31 gives 248 | 7 = 255.
    for (int shift = (int)to - (int)from; shift > -(int)from; shift -= (int)from)
        value |= shift >= 0 ? a << shift : a >> -shift;
    return value & ((1u << to) - 1);
}

TEST(ImgPrec, WideningReplicatesTheHighBits) {
    struct Sub {
        unsigned first, from, to;
    } subs[] = {
        { IMG_PREC_4TO5, 4, 5 }, { IMG_PREC_4TO6, 4, 6 }, { IMG_PREC_4TO8, 4, 8 },
        { IMG_PREC_5TO6, 5, 6 }, { IMG_PREC_5TO8, 5, 8 }, { IMG_PREC_6TO8, 6, 8 },
    };
    for (const Sub& s : subs) {
        for (uint32_t a = 0; a < (1u << s.from); ++a)
            EXPECT_EQ(g_imgPrecTable[s.first + a], Widen(s.from, s.to, a)) << s.from << "->" << s.to << " " << a;
        // The largest input gives the largest output.
        EXPECT_EQ(g_imgPrecTable[s.first + (1u << s.from) - 1], (1u << s.to) - 1);
    }
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_4TO8 + 5], 85u);  // 17 a
}

TEST(ImgPrec, NarrowingUndoesWidening) {
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_8TO5 + 255], 31u);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_8TO6 + 255], 63u);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_8TO4 + 255], 15u);
    // The step from 0 to 1 lies at 4, although 4 * 31 / 255 is only 0.49. This rounding differs
    // from rounding to nearest, which is why the ratio test below allows a whole step.
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_8TO5 + 4], 1u);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_8TO5 + 3], 0u);
    struct Pair {
        unsigned up, down, bits;
    } pairs[] = {
        { IMG_PREC_4TO8, IMG_PREC_8TO4, 4 }, { IMG_PREC_5TO8, IMG_PREC_8TO5, 5 }, { IMG_PREC_6TO8, IMG_PREC_8TO6, 6 },
        { IMG_PREC_4TO5, IMG_PREC_5TO4, 4 }, { IMG_PREC_4TO6, IMG_PREC_6TO4, 4 }, { IMG_PREC_5TO6, IMG_PREC_6TO5, 5 },
    };
    // For example, 5 widens from 4 to 8 bits as 85, and 85 must narrow back to 5.
    for (const Pair& p : pairs)
        for (uint32_t a = 0; a < (1u << p.bits); ++a)
            EXPECT_EQ(g_imgPrecTable[p.down + g_imgPrecTable[p.up + a]], a) << p.bits << " bits, " << a;
    // Narrowing is monotonic and never more than one step from the rounded
    // ratio a * (2^to - 1) / (2^from - 1).
    for (uint32_t a = 0; a < 256; ++a) {
        double ratio = a * 31.0 / 255.0;
        EXPECT_NEAR(g_imgPrecTable[IMG_PREC_8TO5 + a], ratio, 1.0) << a;
        // Entry 0 has no predecessor in its own conversion; index a - 1 would read outside it.
        if (a) {
            EXPECT_GE(g_imgPrecTable[IMG_PREC_8TO5 + a], g_imgPrecTable[IMG_PREC_8TO5 + a - 1]);
        }
    }
}

TEST(ImgAlpha, BlendRowsSplitEveryValue) {
    for (uint32_t v = 0; v < 256; ++v) {
        EXPECT_EQ(g_alphaBlendTable[15][v], v);
        EXPECT_EQ(g_alphaBlendTable[0][v], 0u);
        for (uint32_t a = 0; a < 16; ++a)
            EXPECT_EQ(g_alphaBlendTable[a][v] + g_alphaBlendTable[15 - a][v], v) << a << " " << v;
    }
    // Rows a and 15 - a must add up to v, so rounding in one is paid for by the other: row 1 gives
    // 1 for 7, which leaves 6 for row 14.
    struct Entry {
        uint32_t a, v, expected;
    } entries[] = {
        { 7, 255, 119 }, { 8, 255, 136 }, { 1, 6, 0 }, { 1, 7, 1 },
        // The upper rows can be one below the rounded value.
        { 8, 1, 0 }, { 11, 2, 1 }, { 13, 4, 3 }, { 14, 7, 6 },
    };
    for (const Entry& e : entries)
        EXPECT_EQ(g_alphaBlendTable[e.a][e.v], e.expected) << e.a << " " << e.v;
    EXPECT_EQ(g_alphaExpandTable[15], 0xFF000000u);
    EXPECT_EQ(g_alphaExpandTable[8], 0x88000000u);
}

TEST(ImgTables, ChecksPassTheStoredTablesAndCatchAChangedEntry) {
    ImgPrecCheck();
    ImgAlphaCheck();

    std::vector<uint32_t> prec(g_imgPrecTable, g_imgPrecTable + IMG_PREC_ENTRIES);
    prec[IMG_PREC_8TO5 + 200] += 1;
    EXPECT_ASSERTION(ImgPrecCheckTable(prec.data()), "g_imgPrecTable[offset] == EQ_DN(5, 8, a)");

    // Static keeps these 16 KB off the stack. The damage goes into copies, so the shared tables
    // stay intact for other tests.
    static uint32_t blend[16][256];
    static uint32_t expand[16];
    memcpy(blend, g_alphaBlendTable, sizeof(blend));
    memcpy(expand, g_alphaExpandTable, sizeof(expand));
    // Row 12 must equal 77 minus row 3 at this value, so flipping the lowest bit breaks the pair.
    blend[12][77] ^= 1;
    EXPECT_ASSERTION(ImgAlphaCheckTables(blend, expand),
                     "g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]");
}

}  // namespace imgtables_test
