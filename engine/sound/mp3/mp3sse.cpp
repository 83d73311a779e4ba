// The SSE variants of the synthesis: the windowing, and the DCT of four time
// slots at once, each value summed in the same order as the plain kernels.
#include "engine/sound/mp3/mp3int.h"

#include <emmintrin.h>

void Mp3WindowSse(const float* ring, unsigned pos, const float* window, int16_t* out, unsigned stride) {
    // pos is a multiple of 64, so four neighbours never straddle the ring's
    // end.  Sixteen outputs at a time: four chains of sums in flight, each
    // output still summed in the plain kernel's order.
    for (unsigned j = 0; j < 32; j += 16) {
        __m128 sum[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        for (unsigned i = 0; i < 8; ++i) {
            const float* a = ring + ((pos + 128 * i + j) & 1023);
            const float* b = ring + ((pos + 128 * i + 96 + j) & 1023);
            const float* w = window + 64 * i + j;
            for (unsigned k = 0; k < 4; ++k)
                sum[k] = _mm_add_ps(sum[k], _mm_mul_ps(_mm_load_ps(a + 4 * k), _mm_load_ps(w + 4 * k)));
            for (unsigned k = 0; k < 4; ++k)
                sum[k] = _mm_add_ps(sum[k], _mm_mul_ps(_mm_load_ps(b + 4 * k), _mm_load_ps(w + 32 + 4 * k)));
        }
        for (unsigned k = 0; k < 4; ++k) {
            // Clamped first: a conversion out of range gives the most
            // negative integer, and a NaN goes to the low end as in the plain
            // kernel.
            const __m128 clamped = _mm_min_ps(_mm_max_ps(sum[k], _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
            const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(clamped), _mm_setzero_si128());
            alignas(16) int16_t s[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(s), packed);
            for (unsigned n = 0; n < 4; ++n)
                out[(j + 4 * k + n) * stride] = s[n];
        }
    }
}

namespace {

// The plain transform's halving, four slots a lane each: every lane sees the
// same additions and products in the same order.
template <unsigned N> inline void DctQuad(__m128* v, __m128* tmp, const float* factor) {
    constexpr unsigned half = N / 2;
    for (unsigned i = 0; i < half; ++i) {
        const __m128 x = v[i], y = v[N - 1 - i];
        tmp[i] = _mm_add_ps(x, y);
        tmp[i + half] = _mm_mul_ps(_mm_sub_ps(x, y), _mm_set1_ps(factor[i]));
    }
    DctQuad<half>(tmp, v, factor + half);
    DctQuad<half>(tmp + half, v, factor + half);
    for (unsigned i = 0; i + 1 < half; ++i) {
        v[2 * i] = tmp[i];
        v[2 * i + 1] = _mm_add_ps(tmp[i + half], tmp[i + half + 1]);
    }
    v[N - 2] = tmp[half - 1];
    v[N - 1] = tmp[N - 1];
}
template <> inline void DctQuad<1>(__m128*, __m128*, const float*) {}

}  // namespace

void Mp3DctSse(float slots[4][32], const float* factor) {
    __m128 v[32], tmp[32];
    for (unsigned i = 0; i < 32; i += 4) {
        __m128 a = _mm_loadu_ps(slots[0] + i), b = _mm_loadu_ps(slots[1] + i);
        __m128 c = _mm_loadu_ps(slots[2] + i), d = _mm_loadu_ps(slots[3] + i);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        v[i] = a;
        v[i + 1] = b;
        v[i + 2] = c;
        v[i + 3] = d;
    }
    DctQuad<32>(v, tmp, factor);
    for (unsigned i = 0; i < 32; i += 4) {
        __m128 a = v[i], b = v[i + 1], c = v[i + 2], d = v[i + 3];
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_storeu_ps(slots[0] + i, a);
        _mm_storeu_ps(slots[1] + i, b);
        _mm_storeu_ps(slots[2] + i, c);
        _mm_storeu_ps(slots[3] + i, d);
    }
}
