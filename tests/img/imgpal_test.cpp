#include "vxtest.h"
#include "engine/gr/img/imgpal.h"

#include <random>
#include <vector>

namespace imgpal_test {

typedef std::vector<uint32_t> Palette;

// The nearest entry of alpha 128 or more by plain search over all 256, the
// lowest index among equals; 0 when there is none.
static uint8_t BruteNearest(const Palette& pal, uint32_t c) {
    uint32_t r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
    int r = (int)(r5 << 3 | r5 >> 2), g = (int)(g6 << 2 | g6 >> 4), b = (int)(b5 << 3 | b5 >> 2);
    uint32_t best = UINT32_MAX;
    uint8_t index = 0;
    for (unsigned i = 0; i < 256; ++i) {
        if (pal[i] >> 24 < 128)
            continue;
        int dr = (int)(pal[i] >> 16 & 0xFF) - r, dg = (int)(pal[i] >> 8 & 0xFF) - g, db = (int)(pal[i] & 0xFF) - b;
        uint32_t d = (uint32_t)(dr * dr + dg * dg + db * db);
        if (d < best) {
            best = d;
            index = (uint8_t)i;
        }
    }
    return index;
}

static void ExpectMatchesBruteForce(const Palette& pal, const char* what) {
    uint8_t* inverse = ImgPalBuildInverse(pal.data());
    unsigned wrong = 0;
    for (uint32_t c = 0; c < 65536; ++c) {
        if (inverse[c] != BruteNearest(pal, c) && ++wrong <= 5)
            ADD_FAILURE() << what << ": colour " << std::hex << c << " gave " << (int)inverse[c] << ", nearest is "
                          << (int)BruteNearest(pal, c);
    }
    ImgPalFreeInverse(inverse);
}

TEST(ImgPal, InverseAgreesWithTheNearestEntryOfEveryColour) {
    std::mt19937 rng(39);
    auto random = [&](unsigned n) { return (uint32_t)(rng() % n); };
    for (unsigned round = 0; round < 6; ++round) {
        Palette pal(256);
        for (uint32_t& e : pal)
            e = 0xFF000000 | (rng() & 0xFFFFFF);
        ExpectMatchesBruteForce(pal, "random opaque");

        // Few distinct colours, many duplicates, half of them transparent.
        for (uint32_t& e : pal)
            e = ((random(2) ? 0xFFu : random(256)) << 24) | (random(4) * 0x55) << 16 | (random(4) * 0x55) << 8 |
                random(4) * 0x55;
        ExpectMatchesBruteForce(pal, "coarse, duplicates and transparency");

        // Clustered in one corner: most cells have no entry of their own.
        for (uint32_t& e : pal)
            e = 0xFF000000 | (200 + random(56)) << 16 | random(40) << 8 | (100 + random(20));
        ExpectMatchesBruteForce(pal, "clustered");

        // A handful of opaque entries among transparent ones.
        for (uint32_t& e : pal)
            e = random(20) ? random(128) << 24 | (rng() & 0xFFFFFF) : 0x80000000 | (rng() & 0xFFFFFF);
        ExpectMatchesBruteForce(pal, "sparse");
    }
}

TEST(ImgPal, SmallPalettesAndTransparency) {
    Palette pal(256, 0x00000000);  // all transparent black
    pal[9] = 0xFF336699;
    uint8_t* inverse = ImgPalBuildInverse(pal.data());
    for (uint32_t c = 0; c < 65536; ++c)
        ASSERT_EQ(inverse[c], 9) << c;
    EXPECT_EQ(inverse[IMG_PAL_INVERSE_TRANSPARENT], 0);  // the first of alpha 0
    ImgPalFreeInverse(inverse);

    // Entries 3 and 7 both pure red: the lower index wins.
    pal.assign(256, 0xFF000000);
    pal[3] = pal[7] = 0xFFFF0000;
    inverse = ImgPalBuildInverse(pal.data());
    EXPECT_EQ(inverse[0xF800], 3);
    EXPECT_EQ(inverse[0x0000], 0);
    ImgPalFreeInverse(inverse);

    // An entry of alpha 127 is never chosen, though it is the exact colour;
    // it is named for transparent pixels when its alpha is the lowest.
    pal.assign(256, 0xFF000000);
    pal[1] = 0xFFFFFFFF;
    pal[200] = 0x7F00FF00;
    pal[201] = 0x7F00FF00;
    inverse = ImgPalBuildInverse(pal.data());
    EXPECT_EQ(inverse[0x07E0], 0);  // pure green: black is nearer than white
    EXPECT_EQ(inverse[0xFFFF], 1);
    for (uint32_t c = 0; c < 65536; ++c)
        ASSERT_LT(inverse[c], 2) << c;
    EXPECT_EQ(inverse[IMG_PAL_INVERSE_TRANSPARENT], 200);
    ImgPalFreeInverse(inverse);

    // No entry of alpha 128 or more: every colour gives entry 0.
    pal.assign(256, 0x40FFFFFF);
    pal[17] = 0x10000000;
    inverse = ImgPalBuildInverse(pal.data());
    for (uint32_t c = 0; c < 65536; ++c)
        ASSERT_EQ(inverse[c], 0) << c;
    EXPECT_EQ(inverse[IMG_PAL_INVERSE_TRANSPARENT], 17);
    ImgPalFreeInverse(inverse);
}

TEST(ImgPal, HasAlpha) {
    Palette pal(256, 0xFF123456);
    EXPECT_FALSE(ImgPalHasAlpha(pal.data()));
    pal[255] = 0xFE123456;
    EXPECT_TRUE(ImgPalHasAlpha(pal.data()));
    pal[255] = 0xFF123456;
    pal[0] = 0x00000000;
    EXPECT_TRUE(ImgPalHasAlpha(pal.data()));
    EXPECT_ASSERTION(ImgPalFreeInverse(nullptr), "inverse");
}

}  // namespace imgpal_test
