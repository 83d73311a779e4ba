/*
 * Exercises ImgSample and ImgUnpack on tiny hand-built images, so that expected alphas can be
 * worked out on paper. SetAlpha writes the alpha half of a DXT5 block, and the sampling tests
 * place one distinctive texel and look it up by position. The unpack tests run ImgUnpack in place
 * on ARGB8888 pixels and on random DXT5 blocks, then compare the result with the alphas decoded
 * beforehand.
 */
#include "vxtest.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgsample.h"

#include <random>
#include <string.h>
#include <vector>

namespace imgsample_test {

typedef std::vector<uint8_t> Bytes;

// A DXT5 block whose alpha half is (a0, a1) with index `index` at texel k
// and 0 elsewhere.
void SetAlpha(uint8_t* block, uint8_t a0, uint8_t a1, unsigned k, unsigned index) {
    // The alpha half is two endpoint bytes followed by 48 bits of 3-bit indices, texel 0 in the
    // lowest bits. Copying six bytes into a zeroed 64-bit value relies on little-endian order.
    // Texel 12, for example, takes bits 36 to 38.
    block[0] = a0;
    block[1] = a1;
    uint64_t bits = 0;
    memcpy(&bits, block + 2, 6);
    bits &= ~((uint64_t)7 << (3 * k));
    bits |= (uint64_t)index << (3 * k);
    memcpy(block + 2, &bits, 6);
}



TEST(ImgSample, ReadsTheTexelAtOrBelowThePosition) {
    // An 8 x 8 level reading 255 everywhere but at one marked texel.
    struct Case {
        // The expected texels follow uv * (size - 1) rounded down: 0.5 * 7 = 3.5 gives 3, 0.58 * 7
        // = 4.06 gives 4, and 0.99 * 7 = 6.93 gives 6.
        Vec2 uv;
        unsigned x, y;
    } cases[] = { { { 0, 0 }, 0, 0 },       { { 1, 1 }, 7, 7 },         { { 0.5f, 0.5f }, 3, 3 },
                  { { 0.58f, 0.5f }, 4, 3 }, { { 0.14f, 0.99f }, 0, 6 } };
    for (const Case& c : cases) {
        Bytes level(4 * 16, 0);
        for (unsigned b = 0; b < 4; ++b)
            level[16 * b] = 255;
        // The level is two blocks wide. Texel (4, 3) therefore lies in block 1 at index 4 * 3 + 0
        // = 12, and index 1 there selects the second endpoint, 99.
        SetAlpha(&level[16 * ((c.y / 4) * 2 + c.x / 4)], 255, 99, 4 * (c.y % 4) + c.x % 4, 1);
        EXPECT_EQ(ImgSample(level.data(), GR_FORMAT_DXT5, { 8, 8 }, c.uv), 99u) << c.uv.x << "," << c.uv.y;
    }

    // 2 x 8: (0, 1) is texel (0, 7) in block row 1.
    Bytes tall(2 * 16, 0);
    SetAlpha(&tall[16], 77, 0, 12, 0);
    EXPECT_EQ(ImgSample(tall.data(), GR_FORMAT_DXT5, { 2, 8 }, { 0, 1 }), 77u);
}

TEST(ImgSample, PaletteOfTheInterpolatedAlpha) {
    // With a0 > a1, six values lie between the endpoints: index 4 of 200 and 100 is (4 * 200 + 3 *
    // 100) / 7 = 157. Otherwise four do, and indices 6 and 7 mean 0 and 255: index 2 of 0 and 255
    // is 255 / 5 = 51.
    struct Case {
        uint8_t a0, a1;
        unsigned index;
        uint32_t alpha;
    } cases[] = {
        { 200, 100, 4, 157 }, { 200, 100, 0, 200 }, { 200, 100, 1, 100 }, { 200, 100, 7, 114 },
        { 0, 255, 6, 0 },     { 0, 255, 7, 255 },   { 0, 255, 2, 51 },    { 10, 60, 5, 50 },
    };
    for (const Case& c : cases) {
        uint8_t block[16] = {};
        SetAlpha(block, c.a0, c.a1, 0, c.index);
        EXPECT_EQ(ImgSample(block, GR_FORMAT_DXT5, { 4, 4 }, { 0, 0 }), c.alpha) << c.index;
    }
}

TEST(ImgSample, UnacceptableArgumentsRaiseTheirAssertion) {
    uint8_t block[16] = {};
    EXPECT_ASSERTION(ImgSample(block, GR_FORMAT_DXT1, { 4, 4 }, { 0, 0 }), "format == GR_FORMAT_DXT5");
    EXPECT_ASSERTION(ImgSample(nullptr, GR_FORMAT_DXT5, { 4, 4 }, { 0, 0 }), "bits");
    EXPECT_ASSERTION(ImgSample(block, GR_FORMAT_DXT5, { 0, 4 }, { 0, 0 }), "dims.x && dims.y");
    for (Vec2 uv : { Vec2{ -0.1f, 0 }, Vec2{ 0, 1.5f } })
        EXPECT_ASSERTION(ImgSample(block, GR_FORMAT_DXT5, { 4, 4 }, uv),
                         "uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1");
}

TEST(ImgUnpack, StretchesOneHalfOfTheAlphaRange) {
    // Selector 1 doubles the lower half and saturates, so 127 gives 254 and 128 gives 255.
    // Selector 0 doubles what exceeds 128, so 192 gives 128 and everything up to 128 gives 0.
    struct Case {
        uint32_t selector, alpha, result;
    } cases[] = { { 1, 64, 128 }, { 1, 127, 254 }, { 1, 128, 255 }, { 1, 0, 0 },   { 0, 128, 0 },
                  { 0, 192, 128 }, { 0, 255, 254 }, { 0, 127, 0 },   { 0, 3, 0 } };
    for (const Case& c : cases) {
        uint8_t pixels[8] = { 1, 2, 3, (uint8_t)c.alpha, 4, 5, 6, (uint8_t)c.alpha };
        uint8_t* bits[1] = { pixels };
        ImgUnpack(bits, GR_FORMAT_ARGB8888, { 2, 1 }, 1, c.selector);
        EXPECT_EQ(pixels[3], c.result) << c.selector << " " << c.alpha;
        EXPECT_EQ(pixels[7], c.result);
        EXPECT_EQ(pixels[0] + pixels[1] + pixels[2], 6);
    }

    // DXT5: halves with alpha0 0 stay; the others are re-encoded from their
    // mapped values; colour halves are never touched.
    std::mt19937 rng(2);
    for (uint32_t selector : { 0u, 1u }) {
        Bytes level(16 * 4);
        for (uint8_t& b : level)
            b = (uint8_t)rng();
        level[0] = 0;
        Bytes before = level;
        uint8_t* bits[1] = { level.data() };
        ImgUnpack(bits, GR_FORMAT_DXT5, { 8, 8 }, 1, selector);
        EXPECT_EQ(Bytes(level.begin(), level.begin() + 16), Bytes(before.begin(), before.begin() + 16));
        for (unsigned b = 1; b < 4; ++b) {
            EXPECT_EQ(0, memcmp(&level[16 * b + 8], &before[16 * b + 8], 8));
            uint32_t want[16], got[16];
            DxtDecodeAlphaBlock(want, &before[16 * b]);
            DxtDecodeAlphaBlock(got, &level[16 * b]);
            // Eight values spread over 0 to 255 lie about 36 apart, so the nearest one can miss a
            // mapped alpha by about 18, hence the tolerance.
            for (unsigned i = 0; i < 16; ++i)
                EXPECT_NEAR((int)(got[i] >> 24), (int)ImgUnpackAlpha(want[i] >> 24, selector), 18) << b << " " << i;
        }
    }
}

TEST(ImgUnpack, OtherFormatsHaveNoUnpacker) {
    uint8_t pixels[4] = {};
    uint8_t* bits[1] = { pixels };
    EXPECT_ASSERTION(ImgUnpack(bits, GR_FORMAT_DXT3, { 4, 4 }, 1, 1), "unpack");
}

}  // namespace imgsample_test
