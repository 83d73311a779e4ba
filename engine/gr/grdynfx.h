// Shared pieces of the effect geometries (clouds, lightning, streaks, cloth):
// the coloured, textured vertex they write, ranges of random values drawn
// from the C library's rand (0 to 32767, per-thread state, so a seeded thread
// replays its effects), baked colour ramps and the few matrix operations
// they need beyond the bound module's.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grdynvtx.h"
#include "engine/gr/grgeoset.h"

#include <math.h>

#include <stdint.h>

// Position, ARGB colour, one texture-coordinate set: 24 bytes.
struct CloudVertex {
    static constexpr uint32_t Fvf = 0x109;
    float    x, y, z;
    uint32_t color;
    float    u, v;
};
static_assert(sizeof(CloudVertex) == 24, "CloudVertex layout");

// What callers give: the smallest and the largest value.
struct GrFloatRange {
    float min, max;
};

// Kept as the minimum and the span.
struct GrRange {
    float min, span;
};

// False, with a log line, and a zero range for a minimum above the maximum
// or a value that is not a finite number.
bool  IGrRangeSet(GrRange* range, const GrFloatRange& given);
// The minimum when the span is 0, else minimum + rand() x span / 32767.
float IGrRangeDraw(const GrRange& range);
inline bool IGrRangeIsSet(const GrRange& range) { return range.min != 0 || range.span != 0; }

// A random vector of the range's length: with minimum 0, uniform in the ball
// of radius span; otherwise a random direction times a length drawn from the
// range.  The rejection loops give up after a bounded number of tries (the
// zero vector), so no value can hold the caller.
GrVec3 GrRandomVectorInRange(const GrRange& range);
// As above, turned to the side of the normal.
GrVec3 GrRandomVectorInHemisphere(const GrRange& range, const GrVec3& normal);

// Bakes count colours, entry j standing for the age j / rate, from keys of
// ascending time: the first colour before the first key, the last after the
// last, each channel interpolated linearly and rounded in between.
void IGrBakeColorRamp(uint32_t* table, uint32_t count, float rate, uint32_t keyCount, const float* keyTimes,
                      const uint32_t* keyColors);
void IGrBakeScaleRamp(float* table, uint32_t count, float rate, uint32_t keyCount, const float* keyTimes,
                      const float* keyScales);
// The entry of a table of count (>= 1) for an age at a rate.
uint32_t IGrRampIndex(float age, float rate, uint32_t count);

// Every channel halved (the draw's dimmed flag).
inline uint32_t IGrColorHalve(uint32_t color) { return (color >> 1) & 0x7F7F7F7F; }
constexpr uint32_t GR_DRAW_FLAG_DIM = 0x2000;

// The transposed 3x3 part applied (no translation).
GrVec3 IGrMatrixUntransformVector(const GrMatrix& matrix, const GrVec3& vector);
// The 3x3 part applied (no translation).
GrVec3 IGrMatrixTransformVector(const GrMatrix& matrix, const GrVec3& vector);

inline GrVec3 IGrVecAdd(const GrVec3& a, const GrVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline GrVec3 IGrVecScale(const GrVec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline GrVec3 IGrVecMad(const GrVec3& a, const GrVec3& b, float s) {
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}
inline bool IGrIsFinite(float value) { return isfinite(value); }
inline bool IGrVecIsFinite(const GrVec3& v) { return isfinite(v.x) && isfinite(v.y) && isfinite(v.z); }

// The draw's counts must be the geometry's own (the back end asks for them
// just before): otherwise one log line, and the output stays within them.
void IGrDynFxCountMismatch(const char* kind, uint32_t fvf, uint32_t vertexCount, uint32_t indexCount,
                           uint32_t ownFvf, uint32_t ownVertices, uint32_t ownIndices);

// The effect geometry behind a handle of key "grgm" and type 2, when it is of
// class T; null (after the module's report) otherwise.
template <class T> T* IGrDynFxFromHandle(const HandleRecord* handle) {
    CIGrIdObject* object = IGrIdFromHandle(handle, GR_GEOMETRY_KEY, DDI_ID_DYN_GEOMETRY);
    T* geometry = dynamic_cast<T*>(object);
    ASSERT_TEXT(geometry || !object, "Unexpected type on id object.");
    return geometry;
}
