// The DXT colour fit: sixteen pixels to the colour half whose two colours
// and indices come closest, by a least-squares line through the pixels'
// luma and chroma refined a 5:6:5 step at a time.  Apart from the decoder
// (imgdxt.cpp): it reads only the sixteen pixel values, never a size or an
// offset, and the fuzz build compiles it without the sanitizers, which made
// it most of the terrain tile expansion's time.
#include "engine/gr/img/imgdxtlocal.h"

#include "base/rtl/err.h"

#include <emmintrin.h>

// ---------------------------------------------------------------------------
// Luma/chroma

// Each result lies in [0, 2^24): worked in unsigned words, whose wrap on the
// way is defined, so the fit's inner loops carry no overflow checks.
static inline void RgbToYcc(int32_t* ycc, uint32_t argb) {
    const uint32_t r = DxtRed(argb), g = DxtGreen(argb), b = DxtBlue(argb);
    ycc[0] = (int32_t)(13992 * r + 47053 * g + 4748 * b);
    ycc[1] = (int32_t)(32897 * b - 7540 * r - 25356 * g + 8388480);
    ycc[2] = (int32_t)(32897 * r - 29881 * g - 3015 * b + 8388480);
}

void DxtRgbToYcc(int32_t* ycc, uint32_t argb) { RgbToYcc(ycc, argb); }

static uint32_t ClampByte(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : (uint32_t)v; }

// Floor of v / 2^32 (an arithmetic shift floors).
static int64_t FloorShift32(int64_t v) { return v >> 32; }

uint32_t DxtYccToRgb(int64_t y, int64_t cb, int64_t cr) {
    int64_t r = FloorShift32(65536 * y + 103197 * cr - 0xC98E600000LL);
    int64_t g = FloorShift32(65536 * y - 12272 * cb - 30688 * cr + 0x53E8400000LL);
    int64_t b = FloorShift32(65536 * y + 121613 * cb - 0xED86500000LL);
    return DxtArgb(0, ClampByte(r), ClampByte(g), ClampByte(b));
}

// ---------------------------------------------------------------------------
// Colour half

namespace {

struct ColorBlock {
    uint32_t rgb[DXT_BLOCK_PIXELS];
    alignas(16) int32_t ycc[3][DXT_BLOCK_PIXELS];  // by channel: four pixels fill a vector
    alignas(16) int32_t opaqueLanes[DXT_BLOCK_PIXELS];  // all bits set for an opaque pixel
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

    // Each other channel fitted as a line over the axis channel by least
    // squares.  The axis sums are shared by both channels; every sum is taken
    // in pixel order, as each channel's own pass would.
    int64_t low[3], high[3];
    low[axis] = lo[axis];
    high[axis] = hi[axis];
    const double n = blk.opaque;
    double sumX = 0, sumY[3] = { 0, 0, 0 };
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        if (blk.opaqueMask >> i & 1) {
            sumX += blk.ycc[axis][i];
            for (unsigned c = 0; c < 3; ++c)
                sumY[c] += blk.ycc[c][i];
        }
    }
    const double meanX = sumX / n;
    double sxx = 0, sxy[3] = { 0, 0, 0 };
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        if (blk.opaqueMask >> i & 1) {
            const double dx = blk.ycc[axis][i] - meanX;
            sxx += dx * dx;
            for (unsigned c = 0; c < 3; ++c)
                sxy[c] += dx * blk.ycc[c][i];
        }
    }
    for (unsigned c = 0; c < 3; ++c) {
        if (c == axis)
            continue;
        double slope = 0;
        if (sxx >= 1) {
            slope = sxy[c] / sxx;
            if (slope > 100 || slope < -100)
                slope = 0;
        }
        double intercept = (sumY[c] - slope * sumX) / n;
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
    uint16_t e0 = DxtPack565(CutDown(DxtRed(a), 31), CutDown(DxtGreen(a), 63), CutDown(DxtBlue(a), 31));
    uint16_t e1 = DxtPack565(CutUp(DxtRed(b), 31), CutUp(DxtGreen(b), 63), CutUp(DxtBlue(b), 31));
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

// The bits of a 16-bit word spread to the even bits of a 32-bit word.
static uint32_t SpreadBits(uint32_t v) {
    v = (v | v << 8) & 0x00FF00FF;
    v = (v | v << 4) & 0x0F0F0F0F;
    v = (v | v << 2) & 0x33333333;
    return (v | v << 1) & 0x55555555;
}

static uint32_t CountBits(uint32_t v) { return (uint32_t)__builtin_popcount(v); }

// Fills `out` for the pair; answers false, leaving `out` unfilled, when the
// error reaches `bound` (a candidate that cannot beat the best so far).
static bool Evaluate(const ColorBlock& blk, const uint16_t* endpoint, PairEval* out, uint64_t bound = UINT64_MAX) {
    if (endpoint[0] != endpoint[1])
        ASSERT_TEXT((endpoint[0] > endpoint[1]) == (!blk.transparent), "(endpoint[0] > endpoint[1]) == (!transparent)");
    uint32_t palette[4];
    DxtPaletteOf(palette, endpoint[0], endpoint[1], false);
    int32_t paletteYcc[4][3];
    for (unsigned k = 0; k < 4; ++k)
        RgbToYcc(paletteYcc[k], palette[k]);

    // The nearest entry of every pixel, four pixels a step: distance
    // 2 |dY| + |dCb| + |dCr| (under 2^27 for 8-bit channels), the first entry
    // kept on a tie.  A three-colour palette repeats its third entry in the
    // fourth, which a tie never picks, so all four are searched.  The opaque
    // pixels' distances are summed in the lanes (16 of them stay under 2^31).
    __m128i nearest[4], errorSum = _mm_setzero_si128();
    for (unsigned g = 0; g < 4; ++g) {
        const __m128i y = _mm_load_si128((const __m128i*)&blk.ycc[0][4 * g]);
        const __m128i cb = _mm_load_si128((const __m128i*)&blk.ycc[1][4 * g]);
        const __m128i cr = _mm_load_si128((const __m128i*)&blk.ycc[2][4 * g]);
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
        nearest[g] = best;
        errorSum = _mm_add_epi32(errorSum,
                                 _mm_and_si128(bestError, _mm_load_si128((const __m128i*)&blk.opaqueLanes[4 * g])));
    }
    errorSum = _mm_add_epi32(errorSum, _mm_shuffle_epi32(errorSum, _MM_SHUFFLE(1, 0, 3, 2)));
    errorSum = _mm_add_epi32(errorSum, _mm_shuffle_epi32(errorSum, _MM_SHUFFLE(2, 3, 0, 1)));
    // The distances are never negative: the whole sum reaches the bound
    // exactly when some partial sum would.
    const uint64_t error = (uint32_t)_mm_cvtsi128_si32(errorSum);
    if (error >= bound)
        return false;

    // One byte an index, then the indices' low and high bits as masks; a
    // transparent pixel takes index 3.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(nearest[0], nearest[1]),
                                           _mm_packs_epi32(nearest[2], nearest[3]));
    const uint32_t transparent = ~blk.opaqueMask & 0xFFFF;
    const uint32_t low = (uint32_t)_mm_movemask_epi8(_mm_slli_epi16(bytes, 7)) | transparent;
    const uint32_t high = (uint32_t)_mm_movemask_epi8(_mm_slli_epi16(bytes, 6)) | transparent;
    out->error = error;
    out->indices = SpreadBits(low) | SpreadBits(high) << 1;

    // The signed sums of pixel - entry are the pixels' sums less each
    // entry times the pixels it serves.
    const uint32_t opaque = blk.opaqueMask;
    const int32_t served[4] = {(int32_t)CountBits(~low & ~high & opaque), (int32_t)CountBits(low & ~high & opaque),
                               (int32_t)CountBits(~low & high & opaque), (int32_t)CountBits(low & high & opaque)};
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
        RgbToYcc(ycc, pixels[i]);
        for (unsigned c = 0; c < 3; ++c)
            blk.ycc[c][i] = ycc[c];
        blk.opaqueLanes[i] = 0;
        if (DxtAlpha(pixels[i]) >= threshold) {
            blk.opaqueLanes[i] = -1;
            blk.opaqueMask |= 1u << i;
            ++blk.opaque;
            for (unsigned c = 0; c < 3; ++c)
                blk.opaqueSum[c] += (int32_t)(pixels[i] >> (8 * c) & 0xFF);
        }
    }
    blk.transparent = blk.opaque < DXT_BLOCK_PIXELS;

    if (!blk.opaque) {
        uint32_t c = DxtPack565(g_imgPrecTable[IMG_PREC_8TO5 + DxtRed(pixels[0])],
                             g_imgPrecTable[IMG_PREC_8TO6 + DxtGreen(pixels[0])],
                             g_imgPrecTable[IMG_PREC_8TO5 + DxtBlue(pixels[0])]);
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
