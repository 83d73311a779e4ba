#include "base/rtl/math.h"
#include "base/rtl/err.h"

#include <math.h>

#include <bit>

static inline uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }
static inline float BitsFloat(uint32_t u) { return std::bit_cast<float>(u); }

// Adding 1.5 * 2^23 (unsigned) or 1.75 * 2^23 (signed, which keeps negative
// values above 1.5 * 2^23) leaves a float whose unit is 1, so the addition
// itself rounds to the nearest integer, ties to even, and the low 22 mantissa
// bits hold it (offset by 0x200000 for the signed form).  The addition is a
// single-precision SSE operation, so the x87 precision setting that the
// graphics device changes cannot reach it.
static inline int RoundSigned(float val) {
    float sum = val + 14680064.0f;  // 0xE00000
    return (int)(FloatBits(sum) & 0x3FFFFF) - 0x200000;
}

static inline unsigned RoundUnsigned(float val) {
    float sum = val + 12582912.0f;  // 0xC00000
    return FloatBits(sum) & 0x3FFFFF;
}

static inline void CheckSignedRange(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
}

static inline void CheckUnsignedRange(float val) {
    ASSERT(val >= -0.5f);
    ASSERT(val <= 0x003FFFFF);
}

// Corrects a rounded value that lies on the wrong side.
template <class T> static inline T CeilFrom(T rounded, float val) { return (float)rounded < val ? rounded + 1 : rounded; }
template <class T> static inline T FloorFrom(T rounded, float val) { return (float)rounded > val ? rounded - 1 : rounded; }

int MathRoundToInt(float val) {
    CheckSignedRange(val);
    return RoundSigned(val);
}

int MathCeilToInt(float val) {
    CheckSignedRange(val);
    return CeilFrom(RoundSigned(val), val);
}

int MathFloorToInt(float val) {
    CheckSignedRange(val);
    return FloorFrom(RoundSigned(val), val);
}

float MathRound(float val) { return (float)MathRoundToInt(val); }
float MathCeil(float val) { return (float)MathCeilToInt(val); }
float MathFloor(float val) { return (float)MathFloorToInt(val); }

unsigned MathRoundToUnsigned(float val) {
    CheckUnsignedRange(val);
    return RoundUnsigned(val);
}

unsigned MathCeilToUnsigned(float val) {
    CheckUnsignedRange(val);
    return CeilFrom(RoundUnsigned(val), val);
}

unsigned MathFloorToUnsigned(float val) {
    ASSERT(val >= 0);
    ASSERT(val <= 0x003FFFFF);
    return FloorFrom(RoundUnsigned(val), val);
}

unsigned MathLowBitPos(uint32_t value) {
    ASSERT(value);
    return (unsigned)std::countr_zero(value);
}

// One 256-entry table per approximation, each entry the function's value at
// the centre of its interval.  Roots are indexed by the lowest exponent bit
// and the top 7 mantissa bits: an argument 2 * (1 + m) * 2^b * 4^n has the
// root sqrt(2 * (1 + m) * 2^b) * 2^n, and the entries are stored with the
// exponent bias taken out so that adding the argument's exponent rebuilds it.
struct MathFastTables {
    uint32_t recip[256];
    uint32_t rsqrt[256];
    uint32_t sqrt[256];
};

static constexpr MathFastTables MathMakeFastTables() {
    MathFastTables t{};
    for (unsigned i = 0; i < 256; ++i) {
        t.recip[i] = std::bit_cast<uint32_t>((float)(2.0 / (1.0 + (i + 0.5) / 256.0))) & 0x7FFFFF;
        double centre = (1.0 + ((i & 127) + 0.5) / 128.0) * ((i & 128) ? 4.0 : 2.0);
        double root = __builtin_sqrt(centre);
        t.rsqrt[i] = std::bit_cast<uint32_t>((float)(1.0 / root)) - (125u << 23);
        t.sqrt[i] = std::bit_cast<uint32_t>((float)root) - (127u << 23);
    }
    return t;
}

static constexpr MathFastTables s_fastTables = MathMakeFastTables();

void MathFastRecip(float* val) {
    uint32_t bits = FloatBits(*val);
    *val = BitsFloat(s_fastTables.recip[(bits >> 15) & 0xFF] - (bits & 0xFF800000) - 0x817FFFFF);
}

void MathFastRsqrt(float* val) {
    uint32_t bits = FloatBits(*val);
    *val = BitsFloat(s_fastTables.rsqrt[(bits >> 16) & 0xFF] - ((bits >> 24) << 23) + 0x5E800000);
}

void MathFastSqrt(float* val) {
    uint32_t bits = FloatBits(*val);
    *val = BitsFloat(s_fastTables.sqrt[(bits >> 16) & 0xFF] + (((bits >> 24) + 63) << 23));
}

static inline Vec2 Sub(const Vec2& a, const Vec2& b) { return {a.x - b.x, a.y - b.y}; }
static inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
static inline float Dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
static inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static inline float Cross(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }
static inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Parameter of the point of segment a + t * ab nearest to ap, in [0, 1].
template <class V> static float SegmentParam(const V& ap, const V& ab) {
    float len2 = Dot(ab, ab);
    if (len2 <= 0)
        return 0;
    float t = Dot(ap, ab) / len2;
    return t < 0 ? 0 : t > 1 ? 1 : t;
}

Vec3 MathClosestPointOnSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
    Vec3 ab = Sub(b, a);
    float t = SegmentParam(Sub(p, a), ab);
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    return {a.x + ab.x * t, a.y + ab.y * t, a.z + ab.z * t};
}

float MathDistSqPointSegment(const Vec2& p, const Vec2& a, const Vec2& b, float* t) {
    Vec2 ab = Sub(b, a);
    float s = SegmentParam(Sub(p, a), ab);
    Vec2 q = s >= 1 ? b : Vec2{a.x + ab.x * s, a.y + ab.y * s};
    Vec2 d = Sub(p, q);
    if (t)
        *t = s;
    return Dot(d, d);
}

float MathDistSqPointSegment(const Vec2& p, const Vec2& a, const Vec2& b) {
    return MathDistSqPointSegment(p, a, b, nullptr);
}

int MathLineCircleIntersect(const Vec2& centre, float radius, const Vec2& point, const Vec2& dir, float* t1, float* t2) {
    ASSERT(t1 && t2);
    // |f + t * dir|^2 = radius^2 with f = point - centre.
    float a = Dot(dir, dir);
    if (a <= 0)
        return 0;
    Vec2 f = Sub(point, centre);
    float b = Dot(f, dir);
    float c = Dot(f, f) - radius * radius;
    float disc = b * b - a * c;
    if (!(disc >= 0))
        return 0;
    float root = sqrtf(disc);
    *t1 = (-b - root) / a;
    *t2 = (-b + root) / a;
    return 1;
}

int MathLineCircleIntersect(const Vec2& centre, float radius, const Vec2& point, const Vec2& dir) {
    float t1, t2;
    if (!MathLineCircleIntersect(centre, radius, point, dir, &t1, &t2))
        return 0;
    bool meets = (t1 >= 0 && t1 <= 1) || (t2 >= 0 && t2 <= 1);
    return meets || (t1 < 0 && t2 > 1);
}

int MathLineLineIntersect(const Vec2& p1, const Vec2& d1, const Vec2& p2, const Vec2& d2, float* t1, float* t2) {
    ASSERT(t1 && t2);
    float denom = Cross(d1, d2);
    if (denom == 0)
        return 0;
    Vec2 w = Sub(p2, p1);
    *t1 = Cross(w, d2) / denom;
    *t2 = Cross(w, d1) / denom;
    return 1;
}

// Side of c relative to the directed line a-b: -1, 0 or 1.
static int Orientation(const Vec2& a, const Vec2& b, const Vec2& c) {
    float v = Cross(Sub(b, a), Sub(c, a));
    return (v > 0) - (v < 0);
}

static bool RangesOverlap(float a0, float a1, float b0, float b1) {
    float aMin = a0 < a1 ? a0 : a1, aMax = a0 < a1 ? a1 : a0;
    float bMin = b0 < b1 ? b0 : b1, bMax = b0 < b1 ? b1 : b0;
    return aMin <= bMax && bMin <= aMax;
}

bool MathSegmentsIntersect(const Vec2& a1, const Vec2& a2, const Vec2& b1, const Vec2& b2) {
    int o1 = Orientation(a1, a2, b1), o2 = Orientation(a1, a2, b2);
    int o3 = Orientation(b1, b2, a1), o4 = Orientation(b1, b2, a2);
    if (o1 * o2 > 0 || o3 * o4 > 0)
        return false;
    if (o1 || o2 || o3 || o4)
        return true;
    // All four on one line: they meet when their extents overlap.
    return RangesOverlap(a1.x, a2.x, b1.x, b2.x) && RangesOverlap(a1.y, a2.y, b1.y, b2.y);
}

void MathPlaneFromPoints(Plane* plane, const Vec3& a, const Vec3& b, const Vec3& c) {
    ASSERT(plane);
    MathNormalize3(&plane->normal, Cross(Sub(c, b), Sub(a, b)));
    plane->d = -Dot(plane->normal, a);
}

static inline Vec2 Scale(const Vec2& v, float s) { return {v.x * s, v.y * s}; }
static inline Vec3 Scale(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

// A vector of zero length (of +0.0 or -0.0 components alike) is copied as it
// is rather than divided by zero.
template <class V> static void Normalize(V* dst, const V& src) {
    ASSERT(dst);
    float len2 = Dot(src, src);
    *dst = len2 == 0 ? src : Scale(src, 1.0f / sqrtf(len2));
}

void MathNormalize2(Vec2* dst, const Vec2& src) { Normalize(dst, src); }
void MathNormalize2(Vec2* v) { Normalize(v, *v); }
void MathNormalize3(Vec3* dst, const Vec3& src) { Normalize(dst, src); }
void MathNormalize3(Vec3* v) { Normalize(v, *v); }

Vec3 MathSplineBlend3(float t, const Vec3& oldest, const Vec3& middle, const Vec3& newest) {
    const float h = 0.75f * t * t - 0.25f * t * t * t;
    const float a = h - 0.5f * t, b = 1.0f - 2.0f * h, c = h + 0.5f * t;
    return {a * oldest.x + b * middle.x + c * newest.x, a * oldest.y + b * middle.y + c * newest.y,
            a * oldest.z + b * middle.z + c * newest.z};
}

// The decay of one step: 1 / (1 + x + x^2/2 + x^3/6) with x = w dt.
static float SmoothDampDecay(float w, float dt) {
    const float x = w * dt;
    return 1 / (1 + x + x * x / 2 + x * x * x / 6);
}

// An offset and a speed this small have arrived: decaying further they turn
// into denormal floats, whose arithmetic costs a hundred times more, on every
// pass of every damped value at rest.
constexpr float SMOOTH_DAMP_SETTLED = 1e-20f;
static bool SmoothDampSettled(float offset, float velocity) {
    return fabsf(offset) < SMOOTH_DAMP_SETTLED && fabsf(velocity) < SMOOTH_DAMP_SETTLED;
}

float MathSmoothDamp(float current, float target, float* velocity, float smoothTime, float dt) {
    ASSERT(velocity && smoothTime > 0);
    if (!velocity || !(smoothTime > 0))
        return current;
    const float c = current - target;
    if (SmoothDampSettled(c, *velocity)) {
        *velocity = 0;
        return target;
    }
    const float w = 2 / smoothTime;
    const float e = SmoothDampDecay(w, dt);
    const float t = (*velocity + w * c) * dt;
    *velocity = (*velocity - w * t) * e;
    return target + (c + t) * e;
}

Vec2 MathSmoothDamp2d(const Vec2& current, const Vec2& target, Vec2* velocity, float smoothTime, float dt) {
    ASSERT(velocity && smoothTime > 0);
    if (!velocity || !(smoothTime > 0))
        return current;
    const Vec2 c = {current.x - target.x, current.y - target.y};
    if (SmoothDampSettled(c.x, velocity->x) && SmoothDampSettled(c.y, velocity->y)) {
        *velocity = {0, 0};
        return target;
    }
    const float w = 2 / smoothTime;
    const float e = SmoothDampDecay(w, dt);
    const Vec2  t = {(velocity->x + w * c.x) * dt, (velocity->y + w * c.y) * dt};
    *velocity = {(velocity->x - w * t.x) * e, (velocity->y - w * t.y) * e};
    return {target.x + (c.x + t.x) * e, target.y + (c.y + t.y) * e};
}
