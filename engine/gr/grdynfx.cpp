/*
 * Draws random vectors within given limits, bakes keyed colours and scales into tables, and
 * applies the 3x3 part of a matrix. Limits pass through IGrRangeSet once, which leaves a minimum
 * and a span that the drawing functions use without checking them again. Both bake functions share
 * WalkRamp and differ only in what they write per entry; IGrRampIndex later turns an age into an
 * entry, so it needs the rate and count the table was baked with. The state used between calls is
 * the C library's rand sequence, so the order of draws decides the results.
 */
#include "engine/gr/grdynfx.h"

#include "base/rtl/log.h"
#include "base/rtl/math.h"

#include <stdlib.h>

namespace {

// A rejection loop succeeds about one try in two; a range that is not a
// number never would.
constexpr unsigned RANDOM_VECTOR_TRIES = 64;
constexpr float RAND_SCALE = 32767.0f;

inline float Rand() { return (float)rand(); }

uint8_t Channel(uint32_t color, unsigned shift) { return (uint8_t)(color >> shift); }

// Blends the four bytes separately, so no channel carries into its neighbour. A channel going from
// 0 to 255 at f = 0.5 gives 127.5, which nearbyintf rounds to the even 128 in the default rounding
// mode.
uint32_t LerpColor(uint32_t a, uint32_t b, float f) {
    uint32_t result = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        float c0 = Channel(a, shift), c1 = Channel(b, shift);
        float c = c0 + (c1 - c0) * f;
        int value = (int)nearbyintf(c);
        value = value < 0 ? 0 : value > 255 ? 255 : value;
        result |= (uint32_t)value << shift;
    }
    return result;
}

// Walks the keys forward over the entries; calls out(entry, key, fraction)
// with fraction in [0, 1] between key and key + 1 (key the last: fraction 0).
template <class Out> void WalkRamp(uint32_t count, float rate, uint32_t keyCount, const float* keyTimes, Out out) {
    uint32_t key = 0;
    // A rate that is zero, negative or not a number gives step 0, so every entry is baked for age
    // 0.
    float step = rate > 0 ? 1.0f / rate : 0;
    float age = 0;
    for (uint32_t entry = 0; entry < count; ++entry, age += step) {
        // The key never moves back because age never falls. One step can pass several keys, hence
        // a loop: with key times 0, 1, 2 and rate 0.5, entry 1 has age 2 and goes from key 0
        // straight to key 2. At least one key is needed, since the callbacks read key 0 unchecked.
        while (key + 1 < keyCount && age >= keyTimes[key + 1])
            ++key;
        if (key + 1 >= keyCount || !(age > keyTimes[key])) {
            // Before the first key, at a key or after the last.
            out(entry, key, 0.0f);
            continue;
        }
        float span = keyTimes[key + 1] - keyTimes[key];
        float f = span > 0 ? (age - keyTimes[key]) / span : 1.0f;
        f = f >= 0 ? (f <= 1 ? f : 1) : 0;  // NaN gives 0
        out(entry, key, f);
    }
}

}  // namespace

bool IGrRangeSet(GrRange* range, const GrFloatRange& given) {
    range->min = 0;
    range->span = 0;
    // The difference is tested too: -3e38 and 3e38 are both finite, but their span overflows a
    // float.
    if (!IGrIsFinite(given.min) || !IGrIsFinite(given.max) || !IGrIsFinite(given.max - given.min)) {
        LogMsg(LOG_WARNING, "Range %g to %g refused: not a finite number.\n", given.min, given.max);
        return false;
    }
    if (given.min > given.max) {
        LogMsg(LOG_WARNING, "Range %g to %g refused: its minimum is above its maximum.\n", given.min, given.max);
        return false;
    }
    range->min = given.min;
    range->span = given.max - given.min;
    return true;
}

float IGrRangeDraw(const GrRange& range) {
    return range.span == 0 ? range.min : range.min + Rand() * range.span / RAND_SCALE;
}

GrVec3 GrRandomVectorInRange(const GrRange& range) {
    float m = range.min, w = range.span;
    if (m == 0 && w == 0)
        return {0, 0, 0};
    // Points are drawn in the cube from -w to w and those outside the ball are thrown away, which
    // keeps the rest evenly spread.
    if (m == 0) {
        float scale = 2 * w / RAND_SCALE;
        for (unsigned i = 0; i < RANDOM_VECTOR_TRIES; ++i) {
            float x = Rand() * scale - w;
            float y = Rand() * scale - w;
            float z = Rand() * scale - w;
            float lengthSq = x * x + y * y + z * z;
            // For a very large w both sides overflow to infinity and compare as equal, so the
            // finite test is needed to reject that point.
            if (lengthSq <= w * w && isfinite(lengthSq))
                return {x, y, z};
        }
        return {0, 0, 0};
    }
    for (unsigned i = 0; i < RANDOM_VECTOR_TRIES; ++i) {
        float x = Rand() * (2 / RAND_SCALE) - 1;
        float y = Rand() * (2 / RAND_SCALE) - 1;
        float z = Rand() * (2 / RAND_SCALE) - 1;
        float lengthSq = x * x + y * y + z * z;
        // Keeping only points inside the unit ball stops the cube's corners from favouring
        // diagonal directions. Zero length is rejected because the scale divides by it.
        if (lengthSq > 0 && lengthSq <= 1) {
            float length = lengthSq;
            MathFastSqrt(&length);
            float scale = IGrRangeDraw(range) / length;
            GrVec3 v = {x * scale, y * scale, z * scale};
            return IGrVecIsFinite(v) ? v : GrVec3{0, 0, 0};
        }
    }
    return {0, 0, 0};
}

GrVec3 GrRandomVectorInHemisphere(const GrRange& range, const GrVec3& normal) {
    GrVec3 v = GrRandomVectorInRange(range);
    // Negating the whole vector keeps its length, so the range still holds and no second draw is
    // needed.
    return GrVecDot(v, normal) < 0 ? GrVec3{-v.x, -v.y, -v.z} : v;
}

void IGrBakeColorRamp(uint32_t* table, uint32_t count, float rate, uint32_t keyCount, const float* keyTimes,
                      const uint32_t* keyColors) {
    WalkRamp(count, rate, keyCount, keyTimes, [&](uint32_t entry, uint32_t key, float f) {
        table[entry] = f > 0 ? LerpColor(keyColors[key], keyColors[key + 1], f) : keyColors[key];
    });
}

void IGrBakeScaleRamp(float* table, uint32_t count, float rate, uint32_t keyCount, const float* keyTimes,
                      const float* keyScales) {
    WalkRamp(count, rate, keyCount, keyTimes, [&](uint32_t entry, uint32_t key, float f) {
        table[entry] = f > 0 ? keyScales[key] + (keyScales[key + 1] - keyScales[key]) * f : keyScales[key];
    });
}

uint32_t IGrRampIndex(float age, float rate, uint32_t count) {
    float x = age * rate;
    float last = (float)(count - 1);
    if (isnan(x) || x <= 0)
        return 0;
    // Testing against the last entry first keeps large ages out of the integer conversion. With
    // rate 10 and count 8, age 0.26 gives 2.6 and entry 3, while age 5 gives 50 and entry 7.
    return x >= last ? count - 1 : (uint32_t)nearbyintf(x);
}

// Reads the matrix by columns where IGrMatrixTransformVector reads rows, so it undoes that
// function for a pure rotation, but not for a matrix that scales.
GrVec3 IGrMatrixUntransformVector(const GrMatrix& m, const GrVec3& v) {
    return {m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
            m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
            m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
}

GrVec3 IGrMatrixTransformVector(const GrMatrix& m, const GrVec3& v) {
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

void IGrDynFxCountMismatch(const char* kind, uint32_t fvf, uint32_t vertexCount, uint32_t indexCount,
                           uint32_t ownFvf, uint32_t ownVertices, uint32_t ownIndices) {
    LogMsg(LOG_WARNING, "%s output for format 0x%X, %u vertices and %u indices; it has 0x%X, %u and %u.\n", kind, fvf,
           vertexCount, indexCount, ownFvf, ownVertices, ownIndices);
}
