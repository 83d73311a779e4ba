// Float-to-integer conversions with asserted ranges, bit positions, table
// approximations and a few 2D/3D tests.
#pragma once

#include <stdint.h>

struct Vec2 {
    float x, y;
};

struct Vec3 {
    float x, y, z;
};

// Unit normal and distance: normal . p + d = 0 for the points p on the plane.
struct Plane {
    Vec3  normal;
    float d;
};

// Nearest (ties to even), ceiling and floor of values in -0x1FFFFF..0x1FFFFF,
// without the processor's slow conversion path; they hold under any x87
// precision setting.
int   MathRoundToInt(float val);
int   MathCeilToInt(float val);
int   MathFloorToInt(float val);
float MathRound(float val);
float MathCeil(float val);
float MathFloor(float val);
// The same for -0.5..0x3FFFFF (floor: 0..0x3FFFFF).
unsigned MathRoundToUnsigned(float val);
unsigned MathCeilToUnsigned(float val);
unsigned MathFloorToUnsigned(float val);

// Index of the highest set bit (0 for 0 and 1) and of the lowest (value != 0).
// The first is inline so that the natively built codecs can use it.
inline unsigned MathHighBitPos(uint32_t value) { return value ? 31 - (unsigned)__builtin_clz(value) : 0; }
unsigned MathLowBitPos(uint32_t value);

// One bit set, or 0.
inline bool MathIsPow2(uint32_t value) { return (value & (value - 1)) == 0; }

// A mask of the low `bits` bits (0 to 32).
inline uint32_t MathBitMaskCreate(unsigned bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }
// value rounded up to a multiple of pow2 (a power of two).
inline uint32_t MathNextMultiplePow2(uint32_t value, uint32_t pow2) { return (value + pow2 - 1) & ~(pow2 - 1); }

// Table approximations (about 8 bits) of 1/x, 1/sqrt(x) and sqrt(x), in place,
// for finite positive x.
void MathFastRecip(float* val);
void MathFastRsqrt(float* val);
void MathFastSqrt(float* val);

// The point of segment a-b nearest to p.
Vec3 MathClosestPointOnSegment(const Vec3& p, const Vec3& a, const Vec3& b);
// Squared distance from p to segment a-b; *t receives the segment parameter in [0, 1].
float MathDistSqPointSegment(const Vec2& p, const Vec2& a, const Vec2& b);
float MathDistSqPointSegment(const Vec2& p, const Vec2& a, const Vec2& b, float* t);
// Where the line point + t * dir meets the circle: 1 with t1 <= t2, or 0 when
// it misses or dir is zero.
int MathLineCircleIntersect(const Vec2& centre, float radius, const Vec2& point, const Vec2& dir, float* t1, float* t2);
// The segment point .. point + dir: 1 when it meets the circle's edge or lies
// wholly inside it.
int MathLineCircleIntersect(const Vec2& centre, float radius, const Vec2& point, const Vec2& dir);
// p1 + t1 * d1 == p2 + t2 * d2: 1 with both parameters, 0 for parallel lines.
int MathLineLineIntersect(const Vec2& p1, const Vec2& d1, const Vec2& p2, const Vec2& d2, float* t1, float* t2);
// Whether segments a1-a2 and b1-b2 meet, end points included.
bool MathSegmentsIntersect(const Vec2& a1, const Vec2& a2, const Vec2& b1, const Vec2& b2);
// Plane through a, b, c with normal normalize((c - b) x (a - b)).
void MathPlaneFromPoints(Plane* plane, const Vec3& a, const Vec3& b, const Vec3& c);
// Unit vectors; a zero vector stays zero.
void MathNormalize2(Vec2* dst, const Vec2& src);
void MathNormalize2(Vec2* v);
void MathNormalize3(Vec3* dst, const Vec3& src);
void MathNormalize3(Vec3* v);

// The curve through three points at t in 0..1: the middle point at 0, the
// newest at 1, the oldest bending the way in (weights h - t/2, 1 - 2h,
// h + t/2 with h = 0.75 t² - 0.25 t³).
Vec3 MathSplineBlend3(float t, const Vec3& oldest, const Vec3& middle, const Vec3& newest);

// One step of a critically damped spring from current towards target with
// time constant smoothTime (seconds, > 0) over dt seconds: the new value,
// and *velocity updated.  It never passes the target from rest.
float MathSmoothDamp(float current, float target, float* velocity, float smoothTime, float dt);
// The same for two components with one decay, so both arrive together.
Vec2 MathSmoothDamp2d(const Vec2& current, const Vec2& target, Vec2* velocity, float smoothTime, float dt);
