/*
 * Checks the DXT block functions in three ways: decoding hand-made 4 x 4 blocks, encoding pixels
 * and comparing the bytes, and sending pixels through the encoder and back through the decoder.
 * ColorHalf, InterpolatedHalf and WithAlpha assemble raw blocks for DxtDecodeBlock; Encode wraps
 * DxtEncodeBlock, and Color and Indices take its output apart again. Expected values are exact
 * where the block layout fixes them and limits elsewhere, over pseudo-random input with fixed
 * seeds. The tests change no shared state, so their order does not matter.
 */
#include "vxtest.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgprec.h"

#include "dxtgolden.h"

#include <random>
#include <string.h>

namespace imgdxt_test {

typedef std::vector<uint8_t> Bytes;

// Arguments must lie in 0..255: nothing is masked, so a larger value would spill into the channel
// above.
static uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// A block from its colours, index word and (16-byte formats) alpha half.
static Bytes ColorHalf(uint16_t c0, uint16_t c1, uint32_t indices) {
    // The index word holds pixel i's two-bit index at bit 2 * i. The copies use host byte order,
    // which on a little-endian machine gives the low-byte-first layout that Color reads.
    Bytes b(8);
    memcpy(&b[0], &c0, 2);
    memcpy(&b[2], &c1, 2);
    memcpy(&b[4], &indices, 4);
    return b;
}

// Alpha goes first, so the colour half starts at byte 8, where the DXT5 test below cuts it out
// again.
static Bytes WithAlpha(const Bytes& alphaHalf, const Bytes& colorHalf) {
    Bytes b(alphaHalf);
    b.insert(b.end(), colorHalf.begin(), colorHalf.end());
    return b;
}

// Two end values, then 48 index bits, three per pixel with pixel 0 lowest, written low byte first.
// Bits 48 and up of the argument are dropped.
static Bytes InterpolatedHalf(uint8_t a0, uint8_t a1, uint64_t indices) {
    Bytes b{ a0, a1 };
    for (unsigned k = 0; k < 6; ++k)
        b.push_back((uint8_t)(indices >> (8 * k)));
    return b;
}

// Repeats one three-bit code for 16 pixels. The cast comes before the shift because the last code
// lands at bit 45, beyond 32 bits; code 7 gives 0xFFFFFFFFFFFF.
static uint64_t AllIndices3(unsigned code) {
    uint64_t v = 0;
    for (unsigned i = 0; i < 16; ++i)
        v |= (uint64_t)code << (3 * i);
    return v;
}

TEST(ImgDxt, DecodeVectors) {
    uint32_t px[16];
    // Four-colour DXT1: entry 2 of white and black.
    DxtDecodeBlock(px, ColorHalf(0xFFFF, 0x0000, 0xAAAAAAAA).data(), DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
    // 0xA is binary 1010, so each pixel has index 2, which is two parts colour0 to one part
    // colour1: (2 * 255 + 0) / 3 = 170.
    EXPECT_EQ(px[0], Argb(255, 170, 170, 170));
    EXPECT_EQ(px[15], Argb(255, 170, 170, 170));
    // Three-colour DXT1: index 3 is a transparent grey, not transparent black.
    DxtDecodeBlock(px, ColorHalf(0x0000, 0xFFFF, 0xFFFFFFFF).data(), DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
    // colour0 <= colour1 selects the three-colour palette. Entry 3 has the midpoint's colour,
    // 127.5 rounded up to 128, with alpha 0.
    EXPECT_EQ(px[7], Argb(0, 128, 128, 128));
    // Equal colours in a 16-byte format: entries 2 and 3 are that colour.
    Bytes opaque(8, 0xFF);
    // The index word gives the rows indices 0, 1, 2 and 3 from its low byte up, so one block
    // covers the whole palette. 0x7BEF holds fields 15, 31 and 15; they widen by repeating their
    // top bits: 15 << 3 | 15 >> 2 = 123, and 31 << 2 | 31 >> 4 = 125.
    DxtDecodeBlock(px, WithAlpha(opaque, ColorHalf(0x7BEF, 0x7BEF, 0xFFAA5500)).data(), DXT_ALPHA_EXPLICIT,
                   DXT_COLOR_STRAIGHT);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(px[i], Argb(255, 123, 125, 123)) << i;
    // Foreign DXT5 blocks with colour0 <= colour1 decode three-colour too.
    DxtDecodeBlock(px, WithAlpha(InterpolatedHalf(255, 255, 0), ColorHalf(0x0000, 0xFFFF, 0xFFFFFFFF)).data(),
                   DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    // The colour is the same grey as in DXT1, but alpha comes from the alpha half, so index 3 is
    // opaque here.
    EXPECT_EQ(px[3], Argb(255, 128, 128, 128));

    // a0 > a1 gives eight values in sevenths: index 2 of 255 and 0 is 6 * 255 / 7 = 219 rounded.
    // Otherwise there are six values in fifths, with 6 and 7 fixed at 0 and 255: index 5 of 100
    // and 200 is (100 + 4 * 200) / 5 = 180.
    struct AlphaCase {
        uint8_t  a0, a1;
        unsigned index, expected;
    } alphas[] = { { 255, 0, 2, 219 }, { 255, 0, 7, 36 }, { 0, 255, 2, 51 }, { 0, 255, 6, 0 }, { 0, 255, 7, 255 },
                   { 200, 100, 1, 100 }, { 100, 200, 5, 180 } };
    for (const AlphaCase& c : alphas) {
        DxtDecodeBlock(px, InterpolatedHalf(c.a0, c.a1, AllIndices3(c.index)).data(), DXT_ALPHA_INTERPOLATED,
                       DXT_COLOR_NONE);
        // The whole pixel is compared, so this also requires the colour bits to be 0 when there is
        // no colour half.
        EXPECT_EQ(px[9], c.expected << 24) << (int)c.a0 << " " << (int)c.a1 << " index " << c.index;
    }

    // Premultiplied: colour 255 at alpha 128 stays 255, 64 becomes 128
    // (green of entry 2 of 6-bit 15 and 18); alpha 0 keeps its colour.
    DxtDecodeBlock(px, WithAlpha(InterpolatedHalf(128, 128, 0), ColorHalf(0xFFFF, 0x0000, 0)).data(),
                   DXT_ALPHA_INTERPOLATED, DXT_COLOR_PREMULTIPLIED);
    // Decoding divides by alpha: 255 * 255 / 128 is about 508, so the result has to be clamped to
    // 255.
    EXPECT_EQ(px[0], Argb(128, 255, 255, 255));
    DxtDecodeBlock(px, WithAlpha(InterpolatedHalf(128, 128, 0), ColorHalf(0x09E0, 0x0240, 0xAAAAAAAA)).data(),
                   DXT_ALPHA_INTERPOLATED, DXT_COLOR_PREMULTIPLIED);
    // Green is (2 * 60 + 73) / 3 = 64, then 64 * 255 / 128 = 127.5, rounded to 128. Red is 5 * 255
    // / 128 = 9.96, rounded to 10.
    EXPECT_EQ(px[0], Argb(128, 10, 128, 0));  // entry 2: (5, 64, 0)
    DxtDecodeBlock(px, WithAlpha(Bytes(8, 0), ColorHalf(0x4208, 0x0000, 0)).data(), DXT_ALPHA_EXPLICIT,
                   DXT_COLOR_PREMULTIPLIED);
    // With alpha 0 there is nothing to divide by, so the palette colour passes through: fields 8,
    // 16 and 8 widen to 66, 65 and 66.
    EXPECT_EQ(px[0], Argb(0, 66, 65, 66));

    // DXTL: colour (255, 128, 0) at alpha 128 gives opaque (128, 64, 0).
    DxtDecodeBlock(px, WithAlpha(InterpolatedHalf(128, 128, 0), ColorHalf(0xFC00, 0xFBE0, 0xAAAAAAAA)).data(),
                   DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED);
    // Here alpha is a brightness and not an opacity: 255 * 128 / 255 = 128 and 128 * 128 / 255 =
    // 64, with the output alpha set to 255.
    EXPECT_EQ(px[0], Argb(255, 128, 64, 0));
}

// Hands the encoder a copy, so the caller can still compare with its source pixels afterwards. The
// result is as long as the encoder reports in words: 8 bytes for DXT1 or alpha alone, 16 with both
// halves.
static Bytes Encode(const uint32_t* source, unsigned alphaEnc, unsigned colorMode) {
    uint32_t pixels[16], block[4] = {};
    memcpy(pixels, source, sizeof(pixels));
    unsigned words = 0;
    DxtEncodeBlock(block, &words, pixels, alphaEnc, colorMode);
    Bytes out(words * 4);
    memcpy(out.data(), block, out.size());
    return out;
}

// Puts the bytes together low first; k is 0 or 1. For a 16-byte block the caller must pass the
// colour half, not the whole block.
static uint16_t Color(const Bytes& colorHalf, unsigned k) { return (uint16_t)(colorHalf[2 * k] | colorHalf[2 * k + 1] << 8); }
static uint32_t Indices(const Bytes& colorHalf) {
    uint32_t v;
    memcpy(&v, &colorHalf[4], 4);
    return v;
}

TEST(ImgDxt, EncoderCases) {
    uint32_t px[16];
    // Nothing opaque in DXT1: pixel 0's colour c as c - 1 and c, every index 3.
    for (unsigned i = 0; i < 16; ++i)
        px[i] = Argb(i * 8, 255 - i, i * 16, 3 * i);
    Bytes b = Encode(px, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
    uint16_t c = (uint16_t)(g_imgPrecTable[IMG_PREC_8TO5 + 255] << 11 | g_imgPrecTable[IMG_PREC_8TO5 + 0]);
    // colour0 < colour1 keeps the block in three-colour mode, without which index 3 would be an
    // opaque colour. Pixel 0 has green 0, so c above is built from red and blue alone.
    EXPECT_EQ(Color(b, 0), c - 1);
    EXPECT_EQ(Color(b, 1), c);
    EXPECT_EQ(Indices(b), 0xFFFFFFFFu);
    for (unsigned i = 0; i < 16; ++i)
        px[i] = 0x10000000;
    b = Encode(px, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
    // Black is the exception: c - 1 would wrap below 0 and reverse the order, so the pair becomes
    // 0 and 1.
    EXPECT_EQ(Color(b, 0), 0);
    EXPECT_EQ(Color(b, 1), 1);

    // Explicit alpha of 255 everywhere: all 0xFF.
    for (unsigned i = 0; i < 16; ++i)
        px[i] = Argb(255, i, 2 * i, 3 * i);
    b = Encode(px, DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), Bytes(8, 0xFF));

    // Interpolated alpha of 0 and 255 only: six-value mode 254, 255 with indices 6 and 7.
    for (unsigned i = 0; i < 16; ++i)
        px[i] = Argb(i % 3 ? 255 : 0, 10, 20, 30);
    b = Encode(px, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    // 254 <= 255 selects six-value mode, where indices 6 and 7 mean exactly 0 and 255. The end
    // values themselves are not used by a pixel.
    EXPECT_EQ(b[0], 254);
    EXPECT_EQ(b[1], 255);
    uint64_t bits = 0;
    for (unsigned k = 0; k < 6; ++k)
        bits |= (uint64_t)b[2 + k] << (8 * k);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(bits >> (3 * i) & 7, i % 3 ? 7u : 6u) << i;
    // One alpha value v: v, v + 1 and every index 0.
    for (unsigned v : { 1u, 77u, 254u }) {
        for (unsigned i = 0; i < 16; ++i)
            px[i] = Argb(v, i, i, i);
        b = Encode(px, DXT_ALPHA_INTERPOLATED, DXT_COLOR_NONE);
        // Index 0 is the first end value, so v decodes exactly. 254 is the largest v whose v + 1
        // still fits a byte.
        EXPECT_EQ(b, (Bytes{ (uint8_t)v, (uint8_t)(v + 1), 0, 0, 0, 0, 0, 0 })) << v;
    }

    uint32_t half[2];
    DxtBuildAlphaBlock(half, 200);
    // 200 is 0xC8, stored as both end values. The 16 bits above them and the second word are the
    // index bits, all 0.
    EXPECT_EQ(half[0], 0xC8C8u);
    EXPECT_EQ(half[1], 0u);
}

TEST(ImgDxt, SolidColoursComeBackExactly) {
    // Every 5:6:5 colour, from a solid block through the encoder and through
    // the solid-colour builder (three-colour mode: two equal colours, index 2).
    for (uint32_t c = 0; c < 65536; c += 7) {
        // Entry 0 is c widened to 8 bits per channel, so the test compares with the decoder's own
        // widening. The step of 7 samples the colours while the low bits of the fields keep
        // changing.
        uint32_t palette[4];
        DxtBuildPalette(palette, (uint16_t)c, 0, false);
        uint32_t exact = palette[0] | 0xFF000000;
        uint32_t px[16];
        for (uint32_t& p : px)
            p = exact;
        uint32_t decoded[16];
        DxtDecodeBlock(decoded, Encode(px, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT).data(), DXT_ALPHA_1BIT,
                       DXT_COLOR_STRAIGHT);
        ASSERT_EQ(decoded[5], exact) << c;
        DxtDecodeBlock(decoded, Encode(px, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT).data(),
                       DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
        // Alpha is masked out; this line is about the colour half.
        ASSERT_EQ(decoded[5] | 0xFF000000, exact) << c;

        uint32_t half[2];
        DxtBuildColorBlock(half, exact, true);
        ASSERT_EQ(half[0], c | c << 16) << c;
        ASSERT_EQ(half[1], 0xAAAAAAAAu) << c;
        DxtBuildColorBlock(half, exact, false);
        DxtDecodeBlock(decoded, (const uint8_t*)half, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
        ASSERT_EQ(decoded[0], exact) << c;
        // The four-colour form needs colour0 strictly above colour1, even for c = 0, where colour0
        // therefore cannot be black itself.
        ASSERT_GT(half[0] & 0xFFFF, half[0] >> 16) << c;
    }
}

// The step moves red by 1, green by 3 and blue by 7, giving about 250 samples. Rounding to the
// nearest 5-bit value can miss by 4, as those lie 8 or 9 apart, so the limit of 3 asks for a mix
// of two end colours.
TEST(ImgDxt, SolidColourBuilderStaysCloseToAnyColour) {
    for (uint32_t c = 0; c < 0x1000000; c += 0x010307) {
        for (bool three : { false, true }) {
            uint32_t half[2], decoded[16];
            DxtBuildColorBlock(half, c, three);
            DxtDecodeBlock(decoded, (const uint8_t*)half, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
            ASSERT_EQ(decoded[0] >> 24, 255u) << std::hex << c;  // never the transparent entry
            for (unsigned s = 0; s < 24; s += 8) {
                int d = (int)(decoded[0] >> s & 0xFF) - (int)(c >> s & 0xFF);
                ASSERT_LE(d < 0 ? -d : d, 3) << std::hex << c << " three " << three;
            }
        }
    }
}

TEST(ImgDxt, EncoderPropertiesOverManyBlocks) {
    std::mt19937 rng(40);
    uint64_t err5 = 0;
    // The seed is fixed, so the block number n in a failure message leads back to the same block
    // on the next run.
    for (unsigned n = 0; n < 100000; ++n) {
        uint32_t px[16];
        unsigned kind = n % 6;
        uint32_t a = rng(), b = rng();
        for (unsigned i = 0; i < 16; ++i) {
            switch (kind) {
            case 0: px[i] = rng(); break;
            case 1: px[i] = (i & 5) ? a : b; break;
            case 2: px[i] = (a & 0x00FFFFFF) | (rng() % 128) << 24; break;   // all transparent in DXT1
            case 3: px[i] = (rng() & 0x00FFFFFF) | (rng() & 1 ? 0xFF000000 : 0); break;
            // Noise of 0..15 on a base of at most 0xE0 reaches 0xEF at most, so no channel carries
            // into the next.
            case 4: px[i] = (rng() & 0x000F0F0F) + (a & 0x00E0E0E0) + 0xFF000000; break;
            default: px[i] = (a & 0x00FFFFFF) | (b >> 24) << 24; break;   // one alpha value
            }
        }
        Bytes dxt1 = Encode(px, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
        uint32_t decoded[16];
        DxtDecodeBlock(decoded, dxt1.data(), DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
        bool opaque = true;
        for (unsigned i = 0; i < 16; ++i) {
            opaque &= px[i] >> 24 >= 128;
            // Transparency survives exactly.
            ASSERT_EQ(decoded[i] >> 24, px[i] >> 24 >= 128 ? 255u : 0u) << n << " " << i;
        }
        // Opaque blocks may have equal colours, for a solid block; blocks with a transparent pixel
        // need colour0 <= colour1, since index 3 is transparent in that mode alone.
        if (opaque) {
            ASSERT_GE(Color(dxt1, 0), Color(dxt1, 1)) << n;
        } else {
            ASSERT_LE(Color(dxt1, 0), Color(dxt1, 1)) << n;
        }

        Bytes dxt5 = Encode(px, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
        DxtDecodeBlock(decoded, dxt5.data(), DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
        Bytes colorHalf(dxt5.begin() + 8, dxt5.end());
        ASSERT_GE(Color(colorHalf, 0), Color(colorHalf, 1)) << n;
        if (Color(colorHalf, 0) == Color(colorHalf, 1)) {
            // Index 0 is colour0 in both palette modes, so a block with equal colours reads the
            // same whichever mode a decoder picks.
            ASSERT_EQ(Indices(colorHalf), 0u) << n;
        }
        for (unsigned i = 0; i < 16; ++i) {
            unsigned alpha = px[i] >> 24;
            int d = (int)(decoded[i] >> 24) - (int)alpha;
            if (kind == 3 || kind == 5)
                ASSERT_EQ(d, 0) << n << " " << i;   // 0/255 and one value are exact
            else
                ASSERT_LE(d < 0 ? -d : d, 32) << n << " " << i;
            for (unsigned s = 0; (kind == 4 || kind == 1) && s < 24; s += 8) {
                int e = (int)(decoded[i] >> s & 0xFF) - (int)(px[i] >> s & 0xFF);
                // The sum is 64-bit because squares of up to 65025 over some 1.6 million channels
                // can pass 32 bits.
                err5 += (uint64_t)(e * e);
            }
        }
    }
    // Two-colour blocks and small noise on a base colour stay close.
    double mse = err5 / (100000.0 / 3 * 16 * 3);
    // Two of the six kinds feed err5, hence a third of the blocks, times 16 pixels and 3 channels.
    // A mean square of 20 is an error of about 4.5 per channel.
    EXPECT_LT(mse, 20.0);
}

TEST(ImgDxt, ScaledAndPremultipliedRoundTrips) {
    std::mt19937 rng(7);
    for (unsigned n = 0; n < 2000; ++n) {
        uint32_t base = rng() & 0x00FFFFFF, px[16], decoded[16];
        for (unsigned i = 0; i < 16; ++i)
            px[i] = base | 0xFF000000;
        // DXTL decodes opaque, near the colour.
        DxtDecodeBlock(decoded, Encode(px, DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED).data(), DXT_ALPHA_INTERPOLATED,
                       DXT_COLOR_SCALED);
        for (unsigned s = 0; s < 24; s += 8) {
            int d = (int)(decoded[3] >> s & 0xFF) - (int)(base >> s & 0xFF);
            // The limit is wider than for straight colour because the stored colour and the stored
            // scale are both rounded before they are multiplied.
            ASSERT_LE(d < 0 ? -d : d, 8) << std::hex << base;
        }
        ASSERT_EQ(decoded[3] >> 24, 255u);
        // Premultiplied with alpha 0 decodes alpha 0.
        for (unsigned i = 0; i < 16; ++i)
            px[i] = base;
        DxtDecodeBlock(decoded, Encode(px, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED).data(), DXT_ALPHA_EXPLICIT,
                       DXT_COLOR_PREMULTIPLIED);
        // Only alpha is compared: the colour under alpha 0 may change.
        ASSERT_EQ(decoded[0] >> 24, 0u);
    }
}

TEST(ImgDxt, EncodingsAreTheSameOnEveryBuild) {
    // The native build checks the same hash in its fuzz target.
    EXPECT_EQ(DxtGoldenHash(), DXT_GOLDEN_HASH);
}

TEST(ImgDxt, MisuseIsAsserted) {
    uint32_t px[16] = {}, half[2];
    // The expected text names the parameter and the condition, so renaming either in the block
    // code means changing it here.
    EXPECT_ASSERTION(DxtDecodeBlock(px, (const uint8_t*)px, 0, DXT_COLOR_STRAIGHT),
                     "No valid case for switch variable 'alphaEnc'");
    EXPECT_ASSERTION(DxtBuildAlphaBlock(half, 256), "alpha <= 0xff");
}

}  // namespace imgdxt_test
