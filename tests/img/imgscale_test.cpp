/*
 * Checks the image scaler by comparing its results with one another, with hand-computed pixels and
 * with a stored Pillow result. Scale gives the scalers one calling form and returns a fresh image,
 * so a test can run two paths or two sources and compare whole buffers. Several tests alter or
 * shift the source and look at which output pixels change, which shows the filter's reach and its
 * wrapping at the edges. Random sources use fixed seeds, so a failure repeats.
 */
#include "vxtest.h"
#include "engine/gr/img/imgscale.h"

#include "scalefixture.h"

#include <random>
#include <vector>

namespace imgscale_test {

typedef std::vector<uint32_t> Pixels;

Pixels Random(Coord2u dims, uint32_t seed, bool opaque) {
    std::mt19937 rng(seed);
    Pixels p((size_t)dims.x * dims.y);
    for (uint32_t& v : p)
        v = opaque ? rng() | 0xFF000000 : rng();
    return p;
}

// The buffer is sized from destDims and prefilled, so a pixel the scaler leaves unwritten keeps
// 0xDEADBEEF instead of a plausible zero.
Pixels Scale(void (*scale)(uint32_t*, Coord2u, const uint32_t*, Coord2u, float), const Pixels& src, Coord2u srcDims,
             Coord2u destDims, float sharpness) {
    Pixels out((size_t)destDims.x * destDims.y, 0xDEADBEEF);
    scale(out.data(), destDims, src.data(), srcDims, sharpness);
    return out;
}

// Adapts ImgScaleHalf to the signature Scale expects. The destination size is dropped, so the
// caller must pass exactly half of srcDims for the buffer to fit.
void Half(uint32_t* dest, Coord2u, const uint32_t* src, Coord2u srcDims, float sharpness) {
    ImgScaleHalf(dest, src, srcDims, sharpness);
}

int Channel(uint32_t p, unsigned shift) { return (int)(p >> shift & 0xFF); }



TEST(ImgScale, HalvingPowersOfTwoTakesTheFastPath) {
    // The fast path needs both sides to be powers of two and both to be halved. 256 x 256 to 128 x
    // 64 quarters the height, 96 is not a power of two, and 64 to 64 does not shrink, so these
    // three must equal the cubic path exactly.
    struct Case {
        Coord2u src, dest;
        bool half;
    } cases[] = {
        { { 256, 256 }, { 128, 128 }, true }, { { 8, 2 }, { 4, 1 }, true }, { { 256, 256 }, { 128, 64 }, false },
        { { 96, 96 }, { 48, 48 }, false },   { { 64, 64 }, { 64, 64 }, false },
    };
    for (const Case& c : cases) {
        Pixels src = Random(c.src, c.src.x + c.dest.y, false);
        Pixels got = Scale(ImgScale, src, c.src, c.dest, 0.5f);
        Pixels want = Scale(c.half ? Half : ImgScaleCubic, src, c.src, c.dest, 0.5f);
        EXPECT_EQ(got, want) << c.src.x << "x" << c.src.y << " to " << c.dest.x << "x" << c.dest.y;
    }
    // Both paths filter alike where both apply.
    Pixels src = Random({ 32, 16 }, 5, false);
    Pixels half = Scale(Half, src, { 32, 16 }, { 16, 8 }, 0.75f);
    Pixels cubic = Scale(ImgScaleCubic, src, { 32, 16 }, { 16, 8 }, 0.75f);
    for (size_t i = 0; i < half.size(); ++i)
        for (unsigned s = 0; s < 32; s += 8)
            ASSERT_NEAR(Channel(half[i], s), Channel(cubic[i], s), 1) << i;
}

// Per channel, blue is (0x10 + 0x40) / 4 = 0x14, green (0x20 + 0x40) / 4 = 0x18 and red (0x30 +
// 0x40) / 4 = 0x1C. The result holds for each tested sharpness because the weights change but
// still add up to a quarter per pixel.
TEST(ImgScale, TwoByTwoHalvesToTheMeanOfAllFour) {
    // Wrapped, every tap lands on one of the four pixels with weight 1/4 in all.
    Pixels src = { 0xFF000010, 0xFF002000, 0xFF300000, 0xFF404040 };
    for (float sharpness : { 0.5f, 1.0f, 0.0f })
        EXPECT_EQ(Scale(ImgScale, src, { 2, 2 }, { 1, 1 }, sharpness), Pixels{ 0xFF1C1814 }) << sharpness;
}

TEST(ImgScale, AlphaWeightsTheColourOnlyWherePartlyTransparent) {
    // Opaque images stay opaque and are filtered straight.
    Pixels opaque = Random({ 24, 20 }, 9, true);
    for (uint32_t p : Scale(ImgScale, opaque, { 24, 20 }, { 37, 13 }, 1.0f))
        EXPECT_EQ(p >> 24, 0xFFu);

    // Transparent red beside opaque blue: pixels that come out partly
    // transparent carry no red, because the red taps have no alpha.
    Pixels src(8 * 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            src[y * 8 + x] = x < 4 ? 0x00FF0000 : 0xFF0000FF;
    Pixels out = Scale(ImgScale, src, { 8, 8 }, { 12, 12 }, 0.5f);
    unsigned partial = 0;
    for (uint32_t p : out) {
        uint32_t a = p >> 24;
        // The colour rule under test concerns partial alpha, so fully transparent and fully opaque
        // results are left out.
        if (a == 0 || a == 255)
            continue;
        ++partial;
        // Weighted by alpha, the red taps count for nothing and the blue ones average to 255 after
        // division by the alpha.
        EXPECT_EQ(p & 0x00FFFF00, 0u) << std::hex << p;
        EXPECT_EQ(p & 0xFF, 0xFFu) << std::hex << p;
    }
    // Without a partly transparent pixel the loop above would pass without having checked
    // anything.
    EXPECT_GT(partial, 0u);
}

TEST(ImgScale, TheImageIsATileOfAnySize) {
    // Shifting the source by one pixel shifts a doubled image by two, also
    // across the top and left edges of sizes that are not powers of two.
    for (Coord2u dims : { Coord2u{ 5, 3 }, Coord2u{ 7, 6 }, Coord2u{ 4, 4 } }) {
        Pixels src = Random(dims, dims.x * 10 + dims.y, false);
        Pixels shifted(src.size());
        // Pixel (x, y) moves to (x + 1, y + 1) with wrapping: in a 5 x 3 image, (4, 2) goes to (0,
        // 0). The doubled image is 10 x 6, where output (9, 5) must reappear at (1, 1).
        for (uint32_t y = 0; y < dims.y; ++y)
            for (uint32_t x = 0; x < dims.x; ++x)
                shifted[((y + 1) % dims.y) * dims.x + (x + 1) % dims.x] = src[y * dims.x + x];
        Coord2u dest = { 2 * dims.x, 2 * dims.y };
        Pixels a = Scale(ImgScaleCubic, src, dims, dest, 0.5f);
        Pixels b = Scale(ImgScaleCubic, shifted, dims, dest, 0.5f);
        for (uint32_t y = 0; y < dest.y; ++y)
            for (uint32_t x = 0; x < dest.x; ++x)
                ASSERT_EQ(a[y * dest.x + x], b[((y + 2) % dest.y) * dest.x + (x + 2) % dest.x])
                    << dims.x << "x" << dims.y << " at " << x << "," << y;
    }
}

TEST(ImgScale, SharpnessZeroBlendsOnlyTheTwoNearestSamples) {
    Pixels src = Random({ 16, 1 }, 3, true);
    Pixels a = Scale(ImgScaleCubic, src, { 16, 1 }, { 40, 1 }, 0.0f);
    // Output x samples between source columns floor(s) and floor(s) + 1 only.
    for (uint32_t x = 0; x < 40; ++x) {
        // Pixel centres are mapped, so x = 0 gives s = 0.5 * 0.4 - 0.5 = -0.3 and base = -1. The
        // outer taps are then columns -2 and 1, and adding 16 before the modulo turns -2 into 14.
        float s = (x + 0.5f) * 16 / 40 - 0.5f;
        int base = (int)floorf(s);
        Pixels changed = src;
        // Inverts the colour of the two outer taps and leaves alpha at 255. At sharpness 0 the
        // output must not notice; at 0.5 it must.
        for (int k : { base - 1, base + 2 })
            changed[(k + 16) % 16] ^= 0x00FFFFFF;
        Pixels b = Scale(ImgScaleCubic, changed, { 16, 1 }, { 40, 1 }, 0.0f);
        EXPECT_EQ(a[x], b[x]) << x;
        Pixels c = Scale(ImgScaleCubic, changed, { 16, 1 }, { 40, 1 }, 0.5f);
        Pixels d = Scale(ImgScaleCubic, src, { 16, 1 }, { 40, 1 }, 0.5f);
        // At a whole source position the outer taps have weight 0 even in the sharper filter, so a
        // difference is expected only between samples.
        if (s - base > 0.01f) {
            EXPECT_NE(c[x], d[x]) << x;
        }
    }
}

TEST(ImgScale, CatmullRomMatchesPillowsBicubicInside) {
    const uint32_t n = SCALE_FIXTURE_SOURCE;
    Pixels src((size_t)n * n);
    // The pattern has to be the image the stored Pillow result was made from. Channels are ORed in
    // without a mask, so each value must stay below 256; at x = 1, y = 0 the lowest channel is 40
    // + 5 + 8 = 53.
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
            uint32_t p = 0xFF000000;
            for (uint32_t c = 0; c < 3; ++c)
                p |= (40 + x * 5 + y * 3 + c * 20 + ((x ^ y) & 3) * 8) << (8 * c);
            src[y * n + x] = p;
        }
    }
    Coord2u dest = { SCALE_FIXTURE_WIDTH, SCALE_FIXTURE_HEIGHT };
    Pixels out = Scale(ImgScale, src, { n, n }, dest, 0.5f);
    // Pillow clamps at the edges where we wrap: compare pixels whose taps all lie inside.
    auto inside = [n](uint32_t i, uint32_t size) {
        // The four taps run from base - 1 to base + 2, so both ends must fall within 0 to n - 1.
        float s = (i + 0.5f) * n / size - 0.5f;
        int base = (int)floorf(s);
        return base >= 1 && base + 2 <= (int)n - 1;
    };
    unsigned compared = 0;
    for (uint32_t y = 0; y < dest.y; ++y) {
        for (uint32_t x = 0; x < dest.x; ++x) {
            if (!inside(x, dest.x) || !inside(y, dest.y))
                continue;
            ++compared;
            uint32_t want = s_scaleFixturePillow[y * dest.x + x], got = out[y * dest.x + x];
            for (unsigned s = 0; s < 32; s += 8)
                ASSERT_NEAR(Channel(got, s), Channel(want, s), 1) << x << "," << y;
        }
    }
    // Guards against an inside test so strict that hardly a pixel is compared.
    EXPECT_GT(compared, 900u);
}

}  // namespace imgscale_test
