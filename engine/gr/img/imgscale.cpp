#include "engine/gr/img/imgscale.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/math.h"

#include <emmintrin.h>
#include <math.h>

static float B0(float t, float a) { return -a * t * t * t + 2 * a * t * t - a * t; }
static float B1(float t, float a) { return (2 - a) * t * t * t + (a - 3) * t * t + 1; }
static float B2(float t, float a) { return (a - 2) * t * t * t + (3 - 2 * a) * t * t + a * t; }
static float B3(float t, float a) { return a * t * t * t - a * t * t; }

static uint32_t ScaleRound(float v) {
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return (uint32_t)(v + 0.5f);
}

namespace {

// Sums of one destination pixel's taps.
struct ScaleSums {
    // Lanes blue, green, red, alpha: straight, and premultiplied by the
    // tap's alpha (the alpha lane unused).  Each lane does the same single
    // precision multiplies and adds a channel at a time would.
    __m128 straight = _mm_setzero_ps(), premultiplied = _mm_setzero_ps();

    void Add(uint32_t pixel, float w) { AddTo(&straight, &premultiplied, Channels(pixel), _mm_set1_ps(w)); }

    // A tap whose pixel is already in lanes (Channels) and whose weight is in
    // every lane, added to the two sums.
    static void AddTo(__m128* straight, __m128* premultiplied, __m128 channels, __m128 w) {
        const __m128 weighted = _mm_mul_ps(w, channels);
        *straight = _mm_add_ps(*straight, weighted);
        // w x alpha, as the straight alpha lane took it.
        const __m128 wa = _mm_shuffle_ps(weighted, weighted, _MM_SHUFFLE(3, 3, 3, 3));
        *premultiplied = _mm_add_ps(*premultiplied, _mm_mul_ps(wa, channels));
    }

    static __m128 Channels(uint32_t pixel) {
        const __m128i zero = _mm_setzero_si128();
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128((int)pixel), zero), zero));
    }

    uint32_t Result() const {
        alignas(16) float s[4], p[4];
        _mm_store_ps(s, straight);
        _mm_store_ps(p, premultiplied);
        const float a = s[3];
        float alpha = a < 0 ? 0 : a > 255 ? 255 : a;
        uint32_t outAlpha = ScaleRound(alpha);
        if (outAlpha == 0 || outAlpha == 255)
            return outAlpha << 24 | ScaleRound(s[2]) << 16 | ScaleRound(s[1]) << 8 | ScaleRound(s[0]);
        return outAlpha << 24 | ScaleRound(p[2] / alpha) << 16 | ScaleRound(p[1] / alpha) << 8 | ScaleRound(p[0] / alpha);
    }
};

// The four taps of one destination row or column and their weights.
struct ScaleTaps {
    uint32_t index[4];
    float weight[4];
};

// Row or column taps with the sample position s; taps wrap with a signed
// modulo, so the tile has no seam whatever its size.
ScaleTaps ScaleTapsAt(float s, uint32_t size, float sharpness) {
    float base = floorf(s);
    float t = s - base;
    ScaleTaps taps;
    int64_t first = (int64_t)base - 1;
    for (uint32_t k = 0; k < 4; ++k) {
        int64_t i = (first + k) % (int64_t)size;
        taps.index[k] = (uint32_t)(i < 0 ? i + size : i);
    }
    taps.weight[0] = B0(t, sharpness);
    taps.weight[1] = B1(t, sharpness);
    taps.weight[2] = B2(t, sharpness);
    taps.weight[3] = B3(t, sharpness);
    return taps;
}

}  // namespace

void ImgScaleCubic(uint32_t* destBits, Coord2u destDims, const uint32_t* sourceBits, Coord2u sourceDims,
                   float sharpness) {
    if (!destDims.x || !destDims.y || !sourceDims.x || !sourceDims.y)
        return;
    ScaleTaps* columns = MEM_NEW_ZERO(ScaleTaps, destDims.x);
    float stepX = 1.0f / (float)destDims.x, stepY = 1.0f / (float)destDims.y;
    for (uint32_t x = 0; x < destDims.x; ++x)
        columns[x] = ScaleTapsAt(((float)x + 0.5f) * (float)sourceDims.x * stepX - 0.5f, sourceDims.x, sharpness);
    for (uint32_t y = 0; y < destDims.y; ++y) {
        ScaleTaps rows = ScaleTapsAt(stepY * (((float)y + 0.5f) * (float)sourceDims.y) - 0.5f, sourceDims.y, sharpness);
        const uint32_t* row[4];
        for (uint32_t k = 0; k < 4; ++k)
            row[k] = sourceBits + (size_t)rows.index[k] * sourceDims.x;
        uint32_t* out = destBits + (size_t)y * destDims.x;
        for (uint32_t x = 0; x < destDims.x; ++x) {
            const ScaleTaps& col = columns[x];
            ScaleSums sums;
            for (uint32_t j = 0; j < 4; ++j)
                for (uint32_t i = 0; i < 4; ++i)
                    sums.Add(row[j][col.index[i]], rows.weight[j] * col.weight[i]);
            out[x] = sums.Result();
        }
    }
    MemFree(columns);
}

void ImgScaleHalf(uint32_t* destBits, const uint32_t* sourceBits, Coord2u sourceDims, float sharpness) {
    float b03 = B0(0.5f, sharpness), b12 = B1(0.5f, sharpness);
    // Equal up to the rounding of the polynomials.
    ASSERT_TEXT(fabsf(b12 - B2(0.5f, sharpness)) <= 1e-6f * (1 + fabsf(b12)), "b12 == B2(0.5f, sharpness)");
    ASSERT_TEXT(fabsf(b03 - B3(0.5f, sharpness)) <= 1e-6f * (1 + fabsf(b03)), "b03 == B3(0.5f, sharpness)");
    const float weight[4] = { b03, b12, b12, b03 };
    // Every tap's weight, the same product the taps would each form.
    __m128 tapWeight[4][4];
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 4; ++i)
            tapWeight[j][i] = _mm_set1_ps(weight[j] * weight[i]);
    Coord2u destDims = { sourceDims.x / 2, sourceDims.y / 2 };
    uint32_t maskX = sourceDims.x - 1, maskY = sourceDims.y - 1;
    // Four source rows in lanes, each converted once: a destination row
    // reads rows 2y - 1 to 2y + 2 (wrapped), the next one two of them again.
    // Slot k % 4 holds source row k.
    float* lanes = MEM_NEW_ZERO(float, 4 * 4 * (size_t)sourceDims.x);
    uint32_t held[4] = { UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX };
    for (uint32_t y = 0; y < destDims.y; ++y) {
        const float* row[4];
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t source = (2 * y + k - 1) & maskY;
            float* slot = lanes + (size_t)(source & 3) * 4 * sourceDims.x;
            if (held[source & 3] != source) {
                const uint32_t* from = sourceBits + (size_t)source * sourceDims.x;
                for (uint32_t x = 0; x < sourceDims.x; ++x)
                    _mm_storeu_ps(slot + 4 * x, ScaleSums::Channels(from[x]));
                held[source & 3] = source;
            }
            row[k] = slot;
        }
        uint32_t* out = destBits + (size_t)y * destDims.x;
        for (uint32_t x = 0; x < destDims.x; ++x) {
            // The sums in registers (a ScaleSums on the stack cost a store a tap).
            __m128 straight = _mm_setzero_ps(), premultiplied = _mm_setzero_ps();
            for (uint32_t j = 0; j < 4; ++j)
                for (uint32_t i = 0; i < 4; ++i)
                    ScaleSums::AddTo(&straight, &premultiplied, _mm_loadu_ps(row[j] + 4 * ((2 * x + i - 1) & maskX)),
                                     tapWeight[j][i]);
            ScaleSums sums;
            sums.straight = straight;
            sums.premultiplied = premultiplied;
            out[x] = sums.Result();
        }
    }
    MemFree(lanes);
}

void ImgScale(uint32_t* destBits, Coord2u destDims, const uint32_t* sourceBits, Coord2u sourceDims, float sharpness) {
    if (!destDims.x || !destDims.y || !sourceDims.x || !sourceDims.y)
        return;
    if (MathIsPow2(destDims.x) && MathIsPow2(destDims.y) && sourceDims.x == 2 * destDims.x &&
        sourceDims.y == 2 * destDims.y)
        ImgScaleHalf(destBits, sourceBits, sourceDims, sharpness);
    else
        ImgScaleCubic(destBits, destDims, sourceBits, sourceDims, sharpness);
}
