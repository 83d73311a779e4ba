// The SSE variant of the synthesis windowing: four output samples at a
// time, each summed in the same order as the plain kernel.
#include "engine/sound/mp3/mp3int.h"

#include <emmintrin.h>

void Mp3WindowSse(const float* ring, unsigned pos, const float* window, int16_t* out, unsigned stride) {
    // pos is a multiple of 64, so four neighbours never straddle the ring's end.
    for (unsigned j = 0; j < 32; j += 4) {
        __m128 sum = _mm_setzero_ps();
        for (unsigned i = 0; i < 8; ++i) {
            const __m128 a = _mm_load_ps(ring + ((pos + 128 * i + j) & 1023));
            const __m128 b = _mm_load_ps(ring + ((pos + 128 * i + 96 + j) & 1023));
            sum = _mm_add_ps(sum, _mm_mul_ps(a, _mm_load_ps(window + 64 * i + j)));
            sum = _mm_add_ps(sum, _mm_mul_ps(b, _mm_load_ps(window + 64 * i + 32 + j)));
        }
        // Clamped first: a conversion out of range gives the most negative
        // integer, and a NaN goes to the low end as in the plain kernel.
        sum = _mm_min_ps(_mm_max_ps(sum, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
        const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(sum), _mm_setzero_si128());
        alignas(16) int16_t s[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(s), packed);
        for (unsigned k = 0; k < 4; ++k)
            out[(j + k) * stride] = s[k];
    }
}
