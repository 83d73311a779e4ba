/*
 * Converts 4 x 4 pixel blocks to and from DXT form, leaving the general colour fit to
 * DxtEncodeColorBlock. Decoding writes the colours first, lets the alpha half replace the alpha
 * bytes, and only then undoes the colour mode, which needs the decoded alpha. Encoding codes alpha
 * first, decodes it again where the colour mode depends on it, and prepares the colours against
 * that result. A separate builder finds the half for a single solid colour.
 */
#include "engine/gr/img/imgdxtlocal.h"

#include "engine/gr/img/imgalpha.h"
#include "base/rtl/err.h"

// ---------------------------------------------------------------------------
// Palettes

void DxtBuildPalette(uint32_t* palette, uint16_t color0, uint16_t color1, bool oneBitAlpha) {
    DxtPaletteOf(palette, color0, color1, oneBitAlpha);
}

// The order of the two alphas picks the mode. With alpha0 above alpha1 there are six steps between
// them: 255 and 0 give (6 * 255 + 3) / 7 = 219 for index 2. Otherwise, equal values included,
// there are four steps and fixed entries for 0 and 255.
static void BuildAlphaPalette(uint32_t* palette, uint32_t alpha0, uint32_t alpha1) {
    palette[0] = alpha0;
    palette[1] = alpha1;
    if (alpha0 > alpha1) {
        for (uint32_t k = 2; k < 8; ++k)
            palette[k] = ((8 - k) * alpha0 + (k - 1) * alpha1 + 3) / 7;
    } else {
        for (uint32_t k = 2; k < 6; ++k)
            palette[k] = ((6 - k) * alpha0 + (k - 1) * alpha1 + 2) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
}

// ---------------------------------------------------------------------------
// Decoding

void DxtDecodeExplicitAlpha(uint32_t* pixels, const uint8_t* half) {
    uint64_t bits = (uint64_t)DxtRead32(half) | (uint64_t)DxtRead32(half + 4) << 32;
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFF) | g_alphaExpandTable[bits >> (4 * i) & 0xF];
}

void DxtDecodeInterpolatedAlpha(uint32_t* pixels, const uint8_t* half) {
    uint32_t palette[8];
    BuildAlphaPalette(palette, half[0], half[1]);
    uint64_t bits = 0;
    for (unsigned k = 0; k < 6; ++k)
        bits |= (uint64_t)half[2 + k] << (8 * k);
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFF) | palette[bits >> (3 * i) & 7] << 24;
}

void DxtDecodeAlphaBlock(uint32_t* pixels, const uint8_t* half) { DxtDecodeInterpolatedAlpha(pixels, half); }

static void Unpremultiply(uint32_t* pixels) {
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        uint32_t a = DxtAlpha(pixels[i]);
        if (!a)
            continue;
        uint32_t c[3] = { DxtRed(pixels[i]), DxtGreen(pixels[i]), DxtBlue(pixels[i]) };
        for (uint32_t& v : c) {
            v = (v * 255 + a / 2) / a;
            // Quantised colour may exceed quantised alpha: 200 at alpha 100 gives 510, cut to 255.
            v = v > 255 ? 255 : v;
        }
        pixels[i] = DxtArgb(a, c[0], c[1], c[2]);
    }
}

void DxtDecodeBlock(uint32_t* pixels, const uint8_t* block, unsigned alphaEnc, unsigned colorMode) {
    if (alphaEnc < DXT_ALPHA_1BIT || alphaEnc > DXT_ALPHA_INTERPOLATED)
        ErrAssertFail("No valid case for switch variable 'alphaEnc'", __FILE__, __LINE__);
    // Zeroed palette and indices make an alpha-only block decode to black under its alpha.
    uint32_t palette[4] = { 0, 0, 0, 0 };
    uint32_t indices = 0;
    if (colorMode != DXT_COLOR_NONE) {
        const uint8_t* colorHalf = alphaEnc == DXT_ALPHA_1BIT ? block : block + 8;
        uint32_t colors = DxtRead32(colorHalf);
        DxtBuildPalette(palette, (uint16_t)colors, (uint16_t)(colors >> 16), alphaEnc == DXT_ALPHA_1BIT);
        indices = DxtRead32(colorHalf + 4);
    }
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
        pixels[i] = palette[indices >> (2 * i) & 3];
    // Must follow the colour loop, which overwrites whole pixels, alpha included.
    if (alphaEnc == DXT_ALPHA_EXPLICIT)
        DxtDecodeExplicitAlpha(pixels, block);
    else if (alphaEnc == DXT_ALPHA_INTERPOLATED)
        DxtDecodeInterpolatedAlpha(pixels, block);

    if (colorMode == DXT_COLOR_PREMULTIPLIED) {
        Unpremultiply(pixels);
    } else if (colorMode == DXT_COLOR_SCALED) {
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            uint32_t a = DxtAlpha(pixels[i]);
            pixels[i] = DxtArgb(255, (DxtRed(pixels[i]) * a + 128) / 255, (DxtGreen(pixels[i]) * a + 128) / 255,
                             (DxtBlue(pixels[i]) * a + 128) / 255);
        }
    }
}

// ---------------------------------------------------------------------------
// Alpha halves

void DxtEncodeExplicitAlpha(uint32_t* half, const uint32_t* pixels) {
    uint64_t bits = 0;
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
        bits |= (uint64_t)((DxtAlpha(pixels[i]) * 15 + 128) / 255) << (4 * i);
    half[0] = (uint32_t)bits;
    half[1] = (uint32_t)(bits >> 32);
}

// n / d for n below 2048 and d from 1 to 255 as a multiply and shift: the
// alpha encoder divides every pixel by its block's range.  Exact in that
// range (checked for every pair when this was written).
static uint32_t Reciprocal(uint32_t d) { return ((1u << 20) + d - 1) / d; }
// With n below 2^11 and a reciprocal of at most 2^20, the product stays below 2^31 and fits 32
// bits.
static uint32_t Divide(uint32_t n, uint32_t reciprocal) { return n * reciprocal >> 20; }

void DxtEncodeInterpolatedAlpha(uint32_t* half, const uint32_t* pixels) {
    uint32_t lo = 255, min = 255, hi = 0, max = 0;
    // lo skips alpha 0 and hi skips 255, because the mode with fixed entries codes those two
    // exactly.
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        uint32_t a = DxtAlpha(pixels[i]);
        if (a && a < lo)
            lo = a;
        if (a < 255 && a > hi)
            hi = a;
        min = a < min ? a : min;
        max = a > max ? a : max;
    }
    uint32_t alpha0, alpha1;
    uint64_t bits = 0;
    // Takes the eight-step palette when its step, (max - min) / 7, is no coarser than (hi - lo) /
    // 5. Alphas 100 to 200 pass, as 500 <= 700; the set 0, 100, 120, 255 does not, as 1275 > 140.
    // lo < hi also ensures max > min, so the divisor is not zero and alpha0 stays above alpha1.
    if (lo < hi && 5 * (max - min) <= 7 * (hi - lo)) {
        static const uint32_t remapTable[] = { 1, 7, 6, 5, 4, 3, 2, 0 };
        alpha0 = max;
        alpha1 = min;
        const uint32_t reciprocal = Reciprocal(max - min);
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            // Adding half a step rounds to the nearest of eight positions counted up from min,
            // which the table turns into palette codes. For 100 to 200, alpha 160 gives (60 + 7) *
            // 7 / 100 = 4, code 4, which decodes to 157.
            uint32_t index = Divide((DxtAlpha(pixels[i]) - min + (max - min) / 14) * 7, reciprocal);
            ASSERT(index < sizeof(remapTable) / sizeof(remapTable[0]));
            bits |= (uint64_t)remapTable[index & 7] << (3 * i);
        }
    } else {
        static const uint32_t remapTable[] = { 0, 2, 3, 4, 5, 1, 6, 7 };
        // Keeps e below f even for a flat block, so that alpha0 < alpha1 selects the mode with
        // fixed entries: all 100 gives 100 and 101, all 255 gives 254 and 255.
        uint32_t e = lo < 254 ? lo : 254;
        uint32_t f = hi > e + 1 ? hi : e + 1;
        alpha0 = e;
        alpha1 = f;
        const uint32_t reciprocal = Reciprocal(f - e);
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            uint32_t a = DxtAlpha(pixels[i]);
            uint32_t code;
            if (a == 0) {
                code = 6;
            } else if (a == 255) {
                code = 7;
            } else {
                uint32_t index = Divide((a - e + (f - e) / 10) * 5, reciprocal);
                ASSERT(index <= 5);
                code = remapTable[index <= 5 ? index : 5];
            }
            bits |= (uint64_t)code << (3 * i);
        }
    }
    half[0] = alpha0 | alpha1 << 8 | (uint32_t)(bits & 0xFFFF) << 16;
    half[1] = (uint32_t)(bits >> 16);
}

void DxtEncodeAlphaBlock(uint32_t* half, const uint32_t* pixels) { DxtEncodeInterpolatedAlpha(half, pixels); }

void DxtBuildAlphaBlock(uint32_t* half, uint32_t alpha) {
    ASSERT(alpha <= 0xff);
    half[0] = (alpha & 0xFF) * 0x101;
    half[1] = 0;
}

// ---------------------------------------------------------------------------
// Solid colours

void DxtBuildColorBlock(uint32_t* half, uint32_t color, bool threeColor) {
    // Per channel (red, green, blue): the 5:6:5 values around it and where it
    // lies between them, in twelfths.
    const uint32_t value[3] = { DxtRed(color), DxtGreen(color), DxtBlue(color) };
    const unsigned bits[3] = { 5, 6, 5 };
    uint32_t first[3], second[3];
    uint32_t sum = 0, w = 0;
    for (unsigned c = 0; c < 3; ++c) {
        uint32_t v = value[c];
        uint32_t max = (1u << bits[c]) - 1;
        // The largest 5- or 6-bit value whose expansion to 8 bits is not above v. In red, 32 gives
        // 3, since 4 expands to 33.
        uint32_t lo = bits[c] == 5 ? (v - (v >> 5)) >> 3 : (v - (v >> 6)) >> 2;
        unsigned up = bits[c] == 5 ? IMG_PREC_5TO8 : IMG_PREC_6TO8;
        uint32_t frac = 0;
        if (lo < max)
            frac = (v - g_imgPrecTable[up + lo]) * 12 / (g_imgPrecTable[up + lo + 1] - g_imgPrecTable[up + lo]);
        uint32_t next = lo < max ? lo + 1 : lo;
        // Channels close to a step use one value. The others are turned to lie at most halfway
        // from first to second, which lets one index serve all three: 4 with lo first and 8 with
        // next first are both 4 twelfths along.
        if (frac <= 1) {
            first[c] = second[c] = lo;
        } else if (frac <= 5) {
            first[c] = lo;
            second[c] = next;
        } else if (frac <= 9) {
            first[c] = next;
            second[c] = lo;
        } else {
            first[c] = second[c] = next;
        }
        if (first[c] != second[c]) {
            sum += first[c] == lo ? frac : 12 - frac;
            ++w;
        }
    }
    uint16_t a = DxtPack565(first[0], first[1], first[2]);
    uint16_t b = DxtPack565(second[0], second[1], second[2]);
    uint32_t v = w ? (sum + w / 2) / w : 0;
    bool three = threeColor && (v == 5 || v == 6 || w == 0);
    // Four-colour mode needs unequal colours, so an exact match gets a neighbour as its partner,
    // and v points at the untouched one. 0xFFFF cannot be raised, so there the other colour steps
    // down.
    if (!three && w == 0) {
        if (b == 0xFFFF) {
            --a;
            v = 12;
        } else {
            ++b;
            v = 0;
        }
    }
    // The order of the colours tells a decoder the mode, so a swap may be needed; v is then
    // measured from the other end.
    if (three ? a > b : a <= b) {
        uint16_t t = a;
        a = b;
        b = t;
        v = 12 - v;
    }
    uint32_t index = three ? 2 : v <= 1 ? 0 : v <= 5 ? 2 : v <= 9 ? 3 : 1;
    half[0] = (uint32_t)a | (uint32_t)b << 16;
    // The multiplication repeats the index for all sixteen pixels: 2 gives 0xAAAAAAAA.
    half[1] = index * 0x55555555u;
}

// ---------------------------------------------------------------------------
// Whole blocks

void DxtEncodeBlock(uint32_t* block, unsigned* wordCount, uint32_t* pixels, unsigned alphaEnc, unsigned colorMode) {
    if (alphaEnc > DXT_ALPHA_INTERPOLATED)
        ErrAssertFail("No valid case for switch variable 'alphaEnc'", __FILE__, __LINE__);
    if (colorMode == DXT_COLOR_SCALED) {
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            uint32_t r = DxtRed(pixels[i]), g = DxtGreen(pixels[i]), b = DxtBlue(pixels[i]);
            // The brightest channel becomes alpha, so dividing by it later stretches the colour to
            // full range: (100, 50, 0) has alpha 100 and, if the alpha half keeps that value,
            // becomes (255, 128, 0).
            uint32_t m = r > g ? r : g;
            m = m > b ? m : b;
            pixels[i] = (pixels[i] & 0x00FFFFFF) | m << 24;
        }
    }
    unsigned words = 0;
    if (alphaEnc == DXT_ALPHA_EXPLICIT) {
        DxtEncodeExplicitAlpha(block, pixels);
        words = 2;
    } else if (alphaEnc == DXT_ALPHA_INTERPOLATED) {
        DxtEncodeInterpolatedAlpha(block, pixels);
        words = 2;
    }
    if (colorMode == DXT_COLOR_NONE) {
        *wordCount = words;
        return;
    }
    if (colorMode == DXT_COLOR_PREMULTIPLIED || colorMode == DXT_COLOR_SCALED) {
        // The colour is prepared against the alpha the block will decode to.
        if (alphaEnc == DXT_ALPHA_EXPLICIT)
            DxtDecodeExplicitAlpha(pixels, (const uint8_t*)block);
        else if (alphaEnc == DXT_ALPHA_INTERPOLATED)
            DxtDecodeInterpolatedAlpha(pixels, (const uint8_t*)block);
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            uint32_t a = DxtAlpha(pixels[i]);
            uint32_t c[3] = { DxtRed(pixels[i]), DxtGreen(pixels[i]), DxtBlue(pixels[i]) };
            for (uint32_t& x : c) {
                if (colorMode == DXT_COLOR_PREMULTIPLIED) {
                    x = (x * a + 128) / 255;
                } else {
                    // Decoded alpha can be 0 or fall below the brightest channel, hence the zero
                    // case and the cut to 255.
                    x = a ? (x * 255 + a / 2) / a : 0;
                    x = x > 255 ? 255 : x;
                }
            }
            pixels[i] = DxtArgb(a, c[0], c[1], c[2]);
        }
    }
    // Threshold 0 counts every pixel as opaque; only one-bit alpha makes those below 128
    // transparent.
    DxtEncodeColorBlock(&block[words], &block[words + 1], pixels,
                        alphaEnc == DXT_ALPHA_1BIT ? 128 : 0);
    *wordCount = words + 2;
}
