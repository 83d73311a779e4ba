#include "engine/gr/img/imgdxt.h"

#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgprec.h"
#include "base/rtl/err.h"

#include <emmintrin.h>
#include <string.h>

static uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

static uint32_t Blue(uint32_t argb) { return argb & 0xFF; }
static uint32_t Green(uint32_t argb) { return argb >> 8 & 0xFF; }
static uint32_t Red(uint32_t argb) { return argb >> 16 & 0xFF; }
static uint32_t Alpha(uint32_t argb) { return argb >> 24; }
static uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// ---------------------------------------------------------------------------
// Luma/chroma

void DxtRgbToYcc(int32_t* ycc, uint32_t argb) {
    int32_t r = (int32_t)Red(argb), g = (int32_t)Green(argb), b = (int32_t)Blue(argb);
    ycc[0] = 13992 * r + 47053 * g + 4748 * b;
    ycc[1] = 32897 * b - 7540 * r - 25356 * g + 8388480;
    ycc[2] = 32897 * r - 29881 * g - 3015 * b + 8388480;
}

static uint32_t ClampByte(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : (uint32_t)v; }

// Floor of v / 2^32 (an arithmetic shift floors).
static int64_t FloorShift32(int64_t v) { return v >> 32; }

uint32_t DxtYccToRgb(int64_t y, int64_t cb, int64_t cr) {
    int64_t r = FloorShift32(65536 * y + 103197 * cr - 0xC98E600000LL);
    int64_t g = FloorShift32(65536 * y - 12272 * cb - 30688 * cr + 0x53E8400000LL);
    int64_t b = FloorShift32(65536 * y + 121613 * cb - 0xED86500000LL);
    return Argb(0, ClampByte(r), ClampByte(g), ClampByte(b));
}

// ---------------------------------------------------------------------------
// Palettes

static uint32_t Expand565(uint16_t c) {
    return Argb(0, g_imgPrecTable[IMG_PREC_5TO8 + (c >> 11)], g_imgPrecTable[IMG_PREC_6TO8 + (c >> 5 & 63)],
                g_imgPrecTable[IMG_PREC_5TO8 + (c & 31)]);
}

static uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t div) {
    uint32_t half = div / 2;
    return Argb(0, (wa * Red(a) + wb * Red(b) + half) / div, (wa * Green(a) + wb * Green(b) + half) / div,
                (wa * Blue(a) + wb * Blue(b) + half) / div);
}

void DxtBuildPalette(uint32_t* palette, uint16_t color0, uint16_t color1, bool oneBitAlpha) {
    uint32_t a = Expand565(color0), b = Expand565(color1);
    palette[0] = a;
    palette[1] = b;
    bool fourColors = color0 > color1;
    if (fourColors) {
        palette[2] = Mix(a, b, 2, 1, 3);
        palette[3] = Mix(a, b, 1, 2, 3);
    } else {
        palette[2] = palette[3] = Mix(a, b, 1, 1, 2);
    }
    if (oneBitAlpha) {
        for (unsigned i = 0; i < 4; ++i)
            palette[i] |= 0xFF000000;
        if (!fourColors)
            palette[3] &= 0x00FFFFFF;  // transparent, keeping the averaged colour
    }
}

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
    uint64_t bits = (uint64_t)Read32(half) | (uint64_t)Read32(half + 4) << 32;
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
        uint32_t a = Alpha(pixels[i]);
        if (!a)
            continue;
        uint32_t c[3] = { Red(pixels[i]), Green(pixels[i]), Blue(pixels[i]) };
        for (uint32_t& v : c) {
            v = (v * 255 + a / 2) / a;
            v = v > 255 ? 255 : v;
        }
        pixels[i] = Argb(a, c[0], c[1], c[2]);
    }
}

void DxtDecodeBlock(uint32_t* pixels, const uint8_t* block, unsigned alphaEnc, unsigned colorMode) {
    if (alphaEnc < DXT_ALPHA_1BIT || alphaEnc > DXT_ALPHA_INTERPOLATED)
        ErrAssertFail("No valid case for switch variable 'alphaEnc'", __FILE__, __LINE__);
    uint32_t palette[4] = { 0, 0, 0, 0 };
    uint32_t indices = 0;
    if (colorMode != DXT_COLOR_NONE) {
        const uint8_t* colorHalf = alphaEnc == DXT_ALPHA_1BIT ? block : block + 8;
        uint32_t colors = Read32(colorHalf);
        DxtBuildPalette(palette, (uint16_t)colors, (uint16_t)(colors >> 16), alphaEnc == DXT_ALPHA_1BIT);
        indices = Read32(colorHalf + 4);
    }
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
        pixels[i] = palette[indices >> (2 * i) & 3];
    if (alphaEnc == DXT_ALPHA_EXPLICIT)
        DxtDecodeExplicitAlpha(pixels, block);
    else if (alphaEnc == DXT_ALPHA_INTERPOLATED)
        DxtDecodeInterpolatedAlpha(pixels, block);

    if (colorMode == DXT_COLOR_PREMULTIPLIED) {
        Unpremultiply(pixels);
    } else if (colorMode == DXT_COLOR_SCALED) {
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            uint32_t a = Alpha(pixels[i]);
            pixels[i] = Argb(255, (Red(pixels[i]) * a + 128) / 255, (Green(pixels[i]) * a + 128) / 255,
                             (Blue(pixels[i]) * a + 128) / 255);
        }
    }
}

// ---------------------------------------------------------------------------
// Alpha halves

void DxtEncodeExplicitAlpha(uint32_t* half, const uint32_t* pixels) {
    uint64_t bits = 0;
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
        bits |= (uint64_t)((Alpha(pixels[i]) * 15 + 128) / 255) << (4 * i);
    half[0] = (uint32_t)bits;
    half[1] = (uint32_t)(bits >> 32);
}

void DxtEncodeInterpolatedAlpha(uint32_t* half, const uint32_t* pixels) {
    uint32_t lo = 255, min = 255, hi = 0, max = 0;
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        uint32_t a = Alpha(pixels[i]);
        if (a && a < lo)
            lo = a;
        if (a < 255 && a > hi)
            hi = a;
        min = a < min ? a : min;
        max = a > max ? a : max;
    }
    uint32_t alpha0, alpha1;
    uint64_t bits = 0;
    if (lo < hi && 5 * (max - min) <= 7 * (hi - lo)) {
        static const uint32_t remapTable[] = { 1, 7, 6, 5, 4, 3, 2, 0 };
        alpha0 = max;
        alpha1 = min;
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            uint32_t index = ((Alpha(pixels[i]) - min + (max - min) / 14) * 7) / (max - min);
            ASSERT(index < sizeof(remapTable) / sizeof(remapTable[0]));
            bits |= (uint64_t)remapTable[index & 7] << (3 * i);
        }
    } else {
        static const uint32_t remapTable[] = { 0, 2, 3, 4, 5, 1, 6, 7 };
        uint32_t e = lo < 254 ? lo : 254;
        uint32_t f = hi > e + 1 ? hi : e + 1;
        alpha0 = e;
        alpha1 = f;
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            uint32_t a = Alpha(pixels[i]);
            uint32_t code;
            if (a == 0) {
                code = 6;
            } else if (a == 255) {
                code = 7;
            } else {
                uint32_t index = ((a - e + (f - e) / 10) * 5) / (f - e);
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
// Colour half

namespace {

struct ColorBlock {
    uint32_t rgb[DXT_BLOCK_PIXELS];
    alignas(16) int32_t ycc[3][DXT_BLOCK_PIXELS];  // by channel: four pixels fill a vector
    uint32_t opaqueMask;
    uint32_t opaque;       // count
    int32_t  opaqueSum[3]; // the opaque pixels' blue, green and red, summed
    bool     transparent;  // some pixel is not opaque: three-colour blocks
};

struct PairEval {
    uint64_t error;
    int32_t  sum[3];  // signed (pixel - entry) over the opaque pixels: blue, green, red
    uint32_t indices;
};

}  // namespace

// An 8-bit channel cut to `bits` bits: down (floor) or up (ceiling).
static uint32_t CutDown(uint32_t v, uint32_t max) { return v * max / 255; }
static uint32_t CutUp(uint32_t v, uint32_t max) { return (v * max + 254) / 255; }

static uint16_t Pack565(uint32_t r, uint32_t g, uint32_t b) { return (uint16_t)(r << 11 | g << 5 | b); }

static void ChooseEndpoints(const ColorBlock& blk, uint16_t* endpoint) {
    int32_t lo[3], hi[3];
    for (unsigned c = 0; c < 3; ++c) {
        lo[c] = 0x7FFFFFFF;
        hi[c] = -1;
    }
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        if (!(blk.opaqueMask >> i & 1))
            continue;
        for (unsigned c = 0; c < 3; ++c) {
            lo[c] = blk.ycc[c][i] < lo[c] ? blk.ycc[c][i] : lo[c];
            hi[c] = blk.ycc[c][i] > hi[c] ? blk.ycc[c][i] : hi[c];
        }
    }
    int32_t range[3] = { hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2] };
    unsigned axis = 2 * (int64_t)range[0] >= range[1] ? 0 : 1;
    int32_t larger = range[0] > range[1] ? range[0] : range[1];
    if (range[2] > larger)
        axis = 2;

    int64_t low[3], high[3];
    low[axis] = lo[axis];
    high[axis] = hi[axis];
    double n = blk.opaque;
    for (unsigned c = 0; c < 3; ++c) {
        if (c == axis)
            continue;
        double sumX = 0, sumY = 0;
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            if (blk.opaqueMask >> i & 1) {
                sumX += blk.ycc[axis][i];
                sumY += blk.ycc[c][i];
            }
        }
        double meanX = sumX / n;
        double sxx = 0, sxy = 0;
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            if (blk.opaqueMask >> i & 1) {
                double dx = blk.ycc[axis][i] - meanX;
                sxx += dx * dx;
                sxy += dx * blk.ycc[c][i];
            }
        }
        double slope = 0;
        if (sxx >= 1) {
            slope = sxy / sxx;
            if (slope > 100 || slope < -100)
                slope = 0;
        }
        double intercept = (sumY - slope * sumX) / n;
        double ends[2] = { slope * lo[axis] + intercept, slope * hi[axis] + intercept };
        int64_t cut[2];
        for (unsigned k = 0; k < 2; ++k) {
            double v = ends[k] < 0 ? 0 : ends[k] > 4294967295.0 ? 4294967295.0 : ends[k];
            cut[k] = (int64_t)v;
        }
        low[c] = cut[0];
        high[c] = cut[1];
    }

    uint32_t a = DxtYccToRgb(low[0], low[1], low[2]);
    uint32_t b = DxtYccToRgb(high[0], high[1], high[2]);
    uint16_t e0 = Pack565(CutDown(Red(a), 31), CutDown(Green(a), 63), CutDown(Blue(a), 31));
    uint16_t e1 = Pack565(CutUp(Red(b), 31), CutUp(Green(b), 63), CutUp(Blue(b), 31));
    if (e0 == e1) {
        if ((e1 & 0x1F) == 31)
            --e0;
        else
            ++e1;
    }
    // All opaque: the first colour above the second; else the smaller first.
    if ((e0 > e1) == blk.transparent) {
        uint16_t t = e0;
        e0 = e1;
        e1 = t;
    }
    endpoint[0] = e0;
    endpoint[1] = e1;
}

// |v| of each lane (SSE2 has no absolute value).
static __m128i Abs32(__m128i v) {
    const __m128i sign = _mm_srai_epi32(v, 31);
    return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
}

// Fills `out` for the pair; stops early, returning false, once the error
// reaches `bound` (a candidate that cannot beat the best so far).
static bool Evaluate(const ColorBlock& blk, const uint16_t* endpoint, PairEval* out, uint64_t bound = UINT64_MAX) {
    if (endpoint[0] != endpoint[1])
        ASSERT_TEXT((endpoint[0] > endpoint[1]) == (!blk.transparent), "(endpoint[0] > endpoint[1]) == (!transparent)");
    uint32_t palette[4];
    DxtBuildPalette(palette, endpoint[0], endpoint[1], false);
    int32_t paletteYcc[4][3];
    for (unsigned k = 0; k < 4; ++k)
        DxtRgbToYcc(paletteYcc[k], palette[k]);

    // The nearest entry of every pixel, four pixels a step: distance
    // 2 |dY| + |dCb| + |dCr| (under 2^31 for 8-bit channels), the first entry
    // kept on a tie.  A three-colour palette repeats its third entry in the
    // fourth, which a tie never picks, so all four are searched.
    alignas(16) uint32_t nearest[DXT_BLOCK_PIXELS], error[DXT_BLOCK_PIXELS];
    for (unsigned g = 0; g < DXT_BLOCK_PIXELS; g += 4) {
        const __m128i y = _mm_load_si128((const __m128i*)&blk.ycc[0][g]);
        const __m128i cb = _mm_load_si128((const __m128i*)&blk.ycc[1][g]);
        const __m128i cr = _mm_load_si128((const __m128i*)&blk.ycc[2][g]);
        __m128i best = _mm_setzero_si128(), bestError = _mm_setzero_si128();
        for (unsigned k = 0; k < 4; ++k) {
            const __m128i dy = Abs32(_mm_sub_epi32(y, _mm_set1_epi32(paletteYcc[k][0])));
            const __m128i d = _mm_add_epi32(
                _mm_add_epi32(dy, dy),
                _mm_add_epi32(Abs32(_mm_sub_epi32(cb, _mm_set1_epi32(paletteYcc[k][1]))),
                              Abs32(_mm_sub_epi32(cr, _mm_set1_epi32(paletteYcc[k][2])))));
            if (!k) {
                bestError = d;
                continue;
            }
            const __m128i closer = _mm_cmplt_epi32(d, bestError);
            bestError = _mm_or_si128(_mm_and_si128(closer, d), _mm_andnot_si128(closer, bestError));
            best = _mm_or_si128(_mm_and_si128(closer, _mm_set1_epi32((int)k)), _mm_andnot_si128(closer, best));
        }
        _mm_store_si128((__m128i*)&nearest[g], best);
        _mm_store_si128((__m128i*)&error[g], bestError);
    }

    // The signed sums of pixel - entry are the pixels' sums less each
    // entry times the pixels it serves.
    int32_t served[4] = {0, 0, 0, 0};
    out->error = 0;
    out->indices = 0;
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        if (!(blk.opaqueMask >> i & 1)) {
            out->indices |= 3u << (2 * i);
            continue;
        }
        const unsigned best = nearest[i];
        out->error += error[i];
        if (out->error >= bound)
            return false;
        out->indices |= best << (2 * i);
        ++served[best];
    }
    for (unsigned c = 0; c < 3; ++c) {
        out->sum[c] = blk.opaqueSum[c];
        for (unsigned k = 0; k < 4; ++k)
            out->sum[c] -= served[k] * (int32_t)(palette[k] >> (8 * c) & 0xFF);
    }
    return true;
}

void DxtEncodeColorBlock(uint32_t* colors, uint32_t* indices, const uint32_t* pixels, unsigned threshold) {
    ColorBlock blk;
    blk.opaqueMask = 0;
    blk.opaque = 0;
    blk.opaqueSum[0] = blk.opaqueSum[1] = blk.opaqueSum[2] = 0;
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        blk.rgb[i] = pixels[i] & 0x00FFFFFF;
        int32_t ycc[3];
        DxtRgbToYcc(ycc, pixels[i]);
        for (unsigned c = 0; c < 3; ++c)
            blk.ycc[c][i] = ycc[c];
        if (Alpha(pixels[i]) >= threshold) {
            blk.opaqueMask |= 1u << i;
            ++blk.opaque;
            for (unsigned c = 0; c < 3; ++c)
                blk.opaqueSum[c] += (int32_t)(pixels[i] >> (8 * c) & 0xFF);
        }
    }
    blk.transparent = blk.opaque < DXT_BLOCK_PIXELS;

    if (!blk.opaque) {
        uint32_t c = Pack565(g_imgPrecTable[IMG_PREC_8TO5 + Red(pixels[0])],
                             g_imgPrecTable[IMG_PREC_8TO6 + Green(pixels[0])],
                             g_imgPrecTable[IMG_PREC_8TO5 + Blue(pixels[0])]);
        *colors = c ? (c - 1) | c << 16 : 0x00010000;
        *indices = 0xFFFFFFFF;
        return;
    }

    // One opaque colour everywhere: the solid-colour builder gives the
    // nearest pair, exact for colours 5:6:5 can hold (the fit below stops
    // once the error is small and may settle a few units off).
    if (!blk.transparent) {
        bool solid = true;
        for (unsigned i = 1; i < DXT_BLOCK_PIXELS && solid; ++i)
            solid = blk.rgb[i] == blk.rgb[0];
        if (solid) {
            uint32_t half[2];
            DxtBuildColorBlock(half, blk.rgb[0], false);
            *colors = half[0];
            *indices = half[1];
            return;
        }
    }

    uint16_t best[2];
    ChooseEndpoints(blk, best);
    PairEval bestEval;
    Evaluate(blk, best, &bestEval);

    // Greedy refinement by single 5:6:5 steps: (channel, colour) moves in
    // order, a move repeated while it lowers the error.
    static const uint16_t s_step[3] = { 1, 32, 2048 };
    static const uint16_t s_mask[3] = { 0x001F, 0x07E0, 0xF800 };
    const uint64_t goodEnough = (uint64_t)blk.opaque << 19;
    unsigned move = 0;
    while (move < 6 && bestEval.error >= goodEnough) {
        unsigned channel = move / 2, which = move % 2;
        uint16_t candidate[2] = { best[0], best[1] };
        uint16_t field = candidate[which] & s_mask[channel];
        field = (uint16_t)((bestEval.sum[channel] > 0 ? field + s_step[channel] : field - s_step[channel]) &
                           s_mask[channel]);
        candidate[which] = (uint16_t)((candidate[which] & ~s_mask[channel]) | field);
        if (candidate[0] != candidate[1] && (candidate[0] > candidate[1]) == blk.transparent) {
            uint16_t t = candidate[0];
            candidate[0] = candidate[1];
            candidate[1] = t;
        }
        PairEval eval;
        if (Evaluate(blk, candidate, &eval, bestEval.error)) {
            best[0] = candidate[0];
            best[1] = candidate[1];
            bestEval = eval;
        } else {
            ++move;
        }
    }
    *colors = (uint32_t)best[0] | (uint32_t)best[1] << 16;
    *indices = bestEval.indices;
}

// ---------------------------------------------------------------------------
// Solid colours

void DxtBuildColorBlock(uint32_t* half, uint32_t color, bool threeColor) {
    // Per channel (red, green, blue): the 5:6:5 values around it and where it
    // lies between them, in twelfths.
    const uint32_t value[3] = { Red(color), Green(color), Blue(color) };
    const unsigned bits[3] = { 5, 6, 5 };
    uint32_t first[3], second[3];
    uint32_t sum = 0, w = 0;
    for (unsigned c = 0; c < 3; ++c) {
        uint32_t v = value[c];
        uint32_t max = (1u << bits[c]) - 1;
        uint32_t lo = bits[c] == 5 ? (v - (v >> 5)) >> 3 : (v - (v >> 6)) >> 2;
        unsigned up = bits[c] == 5 ? IMG_PREC_5TO8 : IMG_PREC_6TO8;
        uint32_t frac = 0;
        if (lo < max)
            frac = (v - g_imgPrecTable[up + lo]) * 12 / (g_imgPrecTable[up + lo + 1] - g_imgPrecTable[up + lo]);
        uint32_t next = lo < max ? lo + 1 : lo;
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
    uint16_t a = Pack565(first[0], first[1], first[2]);
    uint16_t b = Pack565(second[0], second[1], second[2]);
    uint32_t v = w ? (sum + w / 2) / w : 0;
    bool three = threeColor && (v == 5 || v == 6 || w == 0);
    if (!three && w == 0) {
        if (b == 0xFFFF) {
            --a;
            v = 12;
        } else {
            ++b;
            v = 0;
        }
    }
    if (three ? a > b : a <= b) {
        uint16_t t = a;
        a = b;
        b = t;
        v = 12 - v;
    }
    uint32_t index = three ? 2 : v <= 1 ? 0 : v <= 5 ? 2 : v <= 9 ? 3 : 1;
    half[0] = (uint32_t)a | (uint32_t)b << 16;
    half[1] = index * 0x55555555u;
}

// ---------------------------------------------------------------------------
// Whole blocks

void DxtEncodeBlock(uint32_t* block, unsigned* wordCount, uint32_t* pixels, unsigned alphaEnc, unsigned colorMode) {
    if (alphaEnc > DXT_ALPHA_INTERPOLATED)
        ErrAssertFail("No valid case for switch variable 'alphaEnc'", __FILE__, __LINE__);
    if (colorMode == DXT_COLOR_SCALED) {
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
            uint32_t r = Red(pixels[i]), g = Green(pixels[i]), b = Blue(pixels[i]);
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
            uint32_t a = Alpha(pixels[i]);
            uint32_t c[3] = { Red(pixels[i]), Green(pixels[i]), Blue(pixels[i]) };
            for (uint32_t& x : c) {
                if (colorMode == DXT_COLOR_PREMULTIPLIED) {
                    x = (x * a + 128) / 255;
                } else {
                    x = a ? (x * 255 + a / 2) / a : 0;
                    x = x > 255 ? 255 : x;
                }
            }
            pixels[i] = Argb(a, c[0], c[1], c[2]);
        }
    }
    DxtEncodeColorBlock(&block[words], &block[words + 1], pixels,
                        alphaEnc == DXT_ALPHA_1BIT ? 128 : 0);
    *wordCount = words + 2;
}
