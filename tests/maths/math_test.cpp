/*
 * Checks the rounding, bit, approximation, geometry and spring routines against hand-worked tables
 * and the C runtime. The rounding cases run inside a fixture that sets the x87 precision before
 * each case and restores it afterwards, since that setting outlives a single test. Range checks
 * are tested separately by passing values just outside the limits and matching the assertion text.
 * The spring tests carry value and velocity from one call to the next, so each step depends on the
 * ones before it.
 */
#include "vxtest.h"
#include "base/rtl/math.h"

#include <float.h>
#include <math.h>

#include <random>

// On i686 every rounding case is run under the x87 precision the program
// starts with and under the 24-bit precision the Direct3D device sets.  x86_64
// has no x87 precision control: the cases run once, in SSE arithmetic.
class MathPrecision : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
#if defined(__i386__)
        // A zero mask makes _control87 only read the control word. The old precision is saved
        // before the change, so TearDown can restore it even if the check below fails.
        m_saved = _control87(0, 0) & _MCW_PC;
        _control87(GetParam(), _MCW_PC);
        ASSERT_EQ(_control87(0, 0) & _MCW_PC, GetParam());
#endif
    }
    void TearDown() override {
#if defined(__i386__)
        _control87(m_saved, _MCW_PC);
#endif
    }
    unsigned m_saved = 0;
};

#if defined(__i386__)
INSTANTIATE_TEST_SUITE_P(X87, MathPrecision, ::testing::Values(_PC_53, _PC_24, _PC_64));
#else
// The single 0 only gives the suite one instance; SetUp does not read it in this build.
INSTANTIATE_TEST_SUITE_P(Sse, MathPrecision, ::testing::Values(0u));
#endif

TEST_P(MathPrecision, SignedRoundingTable) {
    struct Case { float val; int round, floor, ceil; };
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. 0.49999997f is
    // the largest float below 0.5; adding 0.5 in single precision and truncating would give 1
    // instead of 0. The last rows sit at the ends of the accepted range, plus or minus 0x1FFFFF.
    const Case cases[] = {
        {2.5f, 2, 2, 3},        {3.5f, 4, 3, 4},       {-2.5f, -2, -3, -2},  {-1.5f, -2, -2, -1},
        {0.5f, 0, 0, 1},        {-0.5f, 0, -1, 0},     {1.5f, 2, 1, 2},      {0.49999997f, 0, 0, 1},
        {-0.0f, 0, 0, 0},       {2.0f, 2, 2, 2},       {-7.0f, -7, -7, -7},  {1e-30f, 0, 0, 1},
        {-1e-30f, 0, -1, 0},    {1048575.5f, 1048576, 1048575, 1048576},
        {0x1FFFFF, 0x1FFFFF, 0x1FFFFF, 0x1FFFFF}, {-0x1FFFFF, -0x1FFFFF, -0x1FFFFF, -0x1FFFFF},
        {2097150.5f, 2097150, 2097150, 2097151}, {-2097150.5f, -2097150, -2097151, -2097150},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MathRoundToInt(c.val), c.round) << c.val;
        EXPECT_EQ(MathFloorToInt(c.val), c.floor) << c.val;
        EXPECT_EQ(MathCeilToInt(c.val), c.ceil) << c.val;
        // EXPECT_EQ holds -0.0f equal to 0.0f, so the sign of a zero result is left open, as when
        // -0.5 rounds to 0.
        EXPECT_EQ(MathRound(c.val), (float)c.round) << c.val;
        EXPECT_EQ(MathFloor(c.val), (float)c.floor) << c.val;
        EXPECT_EQ(MathCeil(c.val), (float)c.ceil) << c.val;
    }
}

TEST_P(MathPrecision, UnsignedRoundingTable) {
    struct Case { float val; unsigned round, floor, ceil; };
    const Case cases[] = {
        {0.0f, 0, 0, 0},      {0.5f, 0, 0, 1},     {1.5f, 2, 1, 2},   {2.5f, 2, 2, 3},
        {0.75f, 1, 0, 1},     {1e-30f, 0, 0, 1},   {0x3FFFFF, 0x3FFFFF, 0x3FFFFF, 0x3FFFFF},
        {4194302.5f, 0x3FFFFE, 0x3FFFFE, 0x3FFFFF}, {4194301.5f, 0x3FFFFE, 0x3FFFFD, 0x3FFFFE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MathRoundToUnsigned(c.val), c.round) << c.val;
        EXPECT_EQ(MathFloorToUnsigned(c.val), c.floor) << c.val;
        EXPECT_EQ(MathCeilToUnsigned(c.val), c.ceil) << c.val;
    }
    // Slightly negative input is accepted where the result is still 0: -0.5 is a tie that goes to
    // the even 0, and its ceiling is 0. Floor has no such case, as it would give -1.
    EXPECT_EQ(MathRoundToUnsigned(-0.5f), 0u);
    EXPECT_EQ(MathCeilToUnsigned(-0.5f), 0u);
    EXPECT_EQ(MathCeilToUnsigned(-0.25f), 0u);
}

TEST_P(MathPrecision, AgreesWithTheRuntimeOverTheWholeRange) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> wide(-0x1FFFFF, 0x1FFFFF);
    std::uniform_real_distribution<float> small(-4.0f, 4.0f);
    // Halving these integers makes each odd one an exact tie, which random floats would seldom
    // hit. The largest, 0x3FFFFE, halves to 0x1FFFFF, the limit of the signed functions.
    std::uniform_int_distribution<int> halves(-0x3FFFFE, 0x3FFFFE);
    for (int i = 0; i < 30000; ++i) {
        float v = i % 3 == 0 ? wide(rng) : i % 3 == 1 ? small(rng) : halves(rng) * 0.5f;
        ASSERT_EQ(MathRoundToInt(v), (int)rintf(v)) << v;
        ASSERT_EQ(MathFloorToInt(v), (int)floorf(v)) << v;
        ASSERT_EQ(MathCeilToInt(v), (int)ceilf(v)) << v;
        // Doubling is exact and brings the largest value to 0x3FFFFE, inside the unsigned limit of
        // 0x3FFFFF.
        float u = fabsf(v) * 2;
        ASSERT_EQ(MathRoundToUnsigned(u), (unsigned)rintf(u)) << u;
        ASSERT_EQ(MathFloorToUnsigned(u), (unsigned)floorf(u)) << u;
        ASSERT_EQ(MathCeilToUnsigned(u), (unsigned)ceilf(u)) << u;
    }
}

TEST(MathDeath, RangesAreAsserted) {
    EXPECT_ASSERTION(MathRoundToInt(2097152.0f), "val <= 0x001FFFFF");
    EXPECT_ASSERTION(MathFloorToInt(-2097152.0f), "val >= -0x001FFFFF");
    // NAN fails every ordered comparison, so a check written as a condition that must hold catches
    // it. The lower bound is the one expected to report it.
    EXPECT_ASSERTION(MathCeilToInt(NAN), "val >= -0x001FFFFF");
    EXPECT_ASSERTION(MathRoundToUnsigned(-0.75f), "val >= -0.5f");
    EXPECT_ASSERTION(MathCeilToUnsigned(4194304.0f), "val <= 0x003FFFFF");
    EXPECT_ASSERTION(MathFloorToUnsigned(-0.25f), "val >= 0");
    EXPECT_ASSERTION(MathLowBitPos(0), "value");
}

TEST(Math, BitPositions) {
    struct Case { uint32_t value; unsigned high, low; };
    const Case cases[] = {
        {1, 0, 0}, {2, 1, 1}, {3, 1, 0}, {32, 5, 5}, {12, 3, 2}, {0x80000000, 31, 31}, {0xFFFFFFFF, 31, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MathHighBitPos(c.value), c.high) << c.value;
        EXPECT_EQ(MathLowBitPos(c.value), c.low) << c.value;
    }
    // Zero gives the same high position as 1, so a caller that must tell them apart has to test
    // for zero first. The low position of zero asserts instead.
    EXPECT_EQ(MathHighBitPos(0), 0u);
    EXPECT_EQ(MathBitMaskCreate(0), 0u);
    EXPECT_EQ(MathBitMaskCreate(5), 0x1Fu);
    // A full mask needs its own care: shifting a 32-bit value by 32 is undefined in C++, so (1u <<
    // n) - 1 does not cover this count.
    EXPECT_EQ(MathBitMaskCreate(32), 0xFFFFFFFFu);
    EXPECT_EQ(MathNextMultiplePow2(0, 512), 0u);
    EXPECT_EQ(MathNextMultiplePow2(1, 512), 512u);
    EXPECT_EQ(MathNextMultiplePow2(1024, 512), 1024u);
}

TEST(Math, FastApproximationsStayClose) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
    // The exponents keep x, its reciprocal and its roots well inside the normal float range, so
    // only the approximation error is measured.
    std::uniform_int_distribution<int> exponent(-60, 60);
    for (int i = 0; i < 20000; ++i) {
        float x = ldexpf(mantissa(rng), exponent(rng));
        float r = x, q = x, s = x;
        MathFastRecip(&r);
        MathFastRsqrt(&q);
        MathFastSqrt(&s);
        // Multiplying by x turns the check into a relative error of 0.3 percent; an absolute
        // tolerance on r would mean nothing across 120 powers of two.
        ASSERT_NEAR(r * x, 1.0f, 0.003f) << x;
        ASSERT_NEAR(q * sqrtf(x), 1.0f, 0.003f) << x;
        ASSERT_NEAR(s / sqrtf(x), 1.0f, 0.003f) << x;
        float n = -x;
        MathFastRecip(&n);
        ASSERT_NEAR(n * x, -1.0f, 0.003f) << x;
    }
    float v = 4.0f;
    MathFastSqrt(&v);
    EXPECT_NEAR(v, 2.0f, 0.005f);
    v = 4.0f;
    MathFastRsqrt(&v);
    EXPECT_NEAR(v, 0.5f, 0.002f);
}

static void ExpectVec(const Vec2& v, float x, float y) {
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
}

TEST(Math, PointsAndSegments) {
    const Vec3 a{1, 1, 1}, b{3, 1, 1};
    Vec3 beyond = MathClosestPointOnSegment({7.3f, 2, -4}, a, b);
    // The bytes must match, so a clamped result has to be the end point itself and not a + (b - a)
    // with its rounding error.
    EXPECT_EQ(memcmp(&beyond, &b, sizeof(b)), 0);  // exactly b
    Vec3 before = MathClosestPointOnSegment({-5, 0, 0}, a, b);
    EXPECT_EQ(memcmp(&before, &a, sizeof(a)), 0);
    Vec3 mid = MathClosestPointOnSegment({2.5f, 9, 1}, a, b);
    EXPECT_FLOAT_EQ(mid.x, 2.5f);
    EXPECT_FLOAT_EQ(mid.y, 1);
    // With both ends equal the squared length is 0, so projecting onto the segment would divide by
    // zero.
    Vec3 point = MathClosestPointOnSegment({2, 2, 2}, a, a);  // degenerate segment
    EXPECT_EQ(point.x, 1);

    float t = -1;
    EXPECT_FLOAT_EQ(MathDistSqPointSegment({1, 1}, {0, 0}, {2, 0}, &t), 1.0f);
    EXPECT_FLOAT_EQ(t, 0.5f);
    // The projection falls at 2.5 / 1 along x, past the end, so t clamps to 1 and the nearest
    // point is (2, 0): 3 * 3 + 4 * 4 = 25.
    EXPECT_FLOAT_EQ(MathDistSqPointSegment({5, 4}, {0, 0}, {2, 0}, &t), 25.0f);
    EXPECT_FLOAT_EQ(t, 1.0f);
    EXPECT_FLOAT_EQ(MathDistSqPointSegment({-1, 0}, {0, 0}, {2, 0}), 1.0f);
}

TEST(Math, LineCircle) {
    const Vec2 centre{0, 0};
    float t1, t2;
    ASSERT_EQ(MathLineCircleIntersect(centre, 1, {-2, 0}, {1, 0}, &t1, &t2), 1);
    EXPECT_FLOAT_EQ(t1, 1);
    EXPECT_FLOAT_EQ(t2, 3);
    // The parameters count in lengths of the direction vector: the line touches at (0, 1), a
    // distance of 2 away, which is t = 1 for a direction of length 2.
    ASSERT_EQ(MathLineCircleIntersect(centre, 1, {-2, 1}, {2, 0}, &t1, &t2), 1);  // tangent
    EXPECT_FLOAT_EQ(t1, 1);
    EXPECT_FLOAT_EQ(t2, 1);
    EXPECT_EQ(MathLineCircleIntersect(centre, 1, {-2, 2}, {1, 0}, &t1, &t2), 0);
    EXPECT_EQ(MathLineCircleIntersect(centre, 1, {0, 0}, {0, 0}, &t1, &t2), 0);  // zero direction

    struct Case { Vec2 point, dir; int meets; };
    // Without the t outputs the call tests the segment from point to point + dir against the
    // filled circle. The inside case crosses the edge at t = -1.5 and 2.5, so it meets although
    // neither value lies in 0..1.
    const Case segments[] = {
        {{-2, 0}, {1, 0}, 1},       // reaches the edge at its end
        {{-2, 0}, {0.5f, 0}, 0},    // stops short
        {{-0.25f, 0}, {0.5f, 0}, 1}, // wholly inside
        {{2, 0}, {1, 0}, 0},        // line meets the circle behind the segment
        {{0, 0}, {0, 0}, 0},
    };
    for (const Case& c : segments)
        EXPECT_EQ(MathLineCircleIntersect(centre, 1, c.point, c.dir), c.meets) << c.point.x << " " << c.dir.x;
}

TEST(Math, LinesAndSegments) {
    float t1, t2;
    EXPECT_EQ(MathLineLineIntersect({0, 0}, {1, 1}, {0, 1}, {2, 2}, &t1, &t2), 0);  // parallel
    // The second and fourth arguments are directions, not end points: t1 = 1 and t2 = 0.5 both
    // reach (1, 0).
    ASSERT_EQ(MathLineLineIntersect({0, 0}, {1, 0}, {1, -1}, {0, 2}, &t1, &t2), 1);
    EXPECT_FLOAT_EQ(t1, 1);
    EXPECT_FLOAT_EQ(t2, 0.5f);

    struct Case { Vec2 a1, a2, b1, b2; bool meet; };
    const Case cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true},   // crossing
        {{0, 0}, {1, 0}, {1, 0}, {2, 5}, true},   // shared end point
        {{0, 0}, {2, 0}, {1, 0}, {1, 3}, true},   // T: an end on the other segment
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false},  // parallel
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, true},   // collinear overlap
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, false},  // collinear apart
        {{0, 0}, {1, 1}, {1, 1}, {2, 2}, true},   // collinear, touching
        {{0, 0}, {2, 0}, {1, 1}, {1, 3}, false},  // would meet if extended
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MathSegmentsIntersect(c.a1, c.a2, c.b1, c.b2), c.meet) << c.b1.x << "," << c.b1.y;
        // Swapping the segments and reversing one of them must not change the answer.
        EXPECT_EQ(MathSegmentsIntersect(c.b2, c.b1, c.a1, c.a2), c.meet) << c.b1.x << "," << c.b1.y;
    }
}

TEST(Math, PlanesAndNormals) {
    Plane p;
    // The order of the points sets the side the normal faces, here +z. The plane satisfies
    // dot(normal, q) + d = 0, so z = 5 gives d = -5.
    MathPlaneFromPoints(&p, {0, 0, 5}, {1, 0, 5}, {0, 1, 5});
    EXPECT_FLOAT_EQ(p.normal.x, 0);
    EXPECT_FLOAT_EQ(p.normal.y, 0);
    EXPECT_FLOAT_EQ(p.normal.z, 1);
    EXPECT_FLOAT_EQ(p.d, -5);
    MathPlaneFromPoints(&p, {1, 2, 3}, {4, -1, 0}, {2, 2, 7});
    for (const Vec3& q : {Vec3{1, 2, 3}, Vec3{4, -1, 0}, Vec3{2, 2, 7}})
        EXPECT_NEAR(p.normal.x * q.x + p.normal.y * q.y + p.normal.z * q.z + p.d, 0, 1e-5f);

    Vec2 v;
    MathNormalize2(&v, {3, 4});
    ExpectVec(v, 0.6f, 0.8f);
    v = {0, -2};
    MathNormalize2(&v);
    ExpectVec(v, 0, -1);
    // A nonzero start proves that a zero input writes zeros instead of leaving the output alone.
    v = {1, 1};
    MathNormalize2(&v, {0, 0});
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    MathNormalize2(&v, {-0.0f, 0});  // no division by zero
    EXPECT_FALSE(isnan(v.x) || isnan(v.y));
    Vec3 w{0, 0, 0};
    MathNormalize3(&w);
    EXPECT_EQ(w.x + w.y + w.z, 0);
    MathNormalize3(&w, {2, 3, 6});
    EXPECT_NEAR(w.x, 2.0f / 7, 1e-6f);
    EXPECT_NEAR(w.z, 6.0f / 7, 1e-6f);
}

// The critically damped spring against an independent evaluation of its
// step (period 0.5, 60 steps a second, from rest at 1 towards 0), and its
// settling from rest without passing the target, whatever the step.
TEST(Math, SmoothDampSettlesWithoutOvershoot) {
    float value = 1, velocity = 0;
    // The first row can be worked by hand: with w = 2 / 0.5 = 4 and x = w / 60 = 0.0667, the decay
    // factor is about 0.9355, the value (1 + x) * 0.9355 = 0.9979 and the velocity -w * x * 0.9355
    // = -0.2495.
    const float values[3] = {0.9978749f, 0.9918646f, 0.9824792f};
    const float velocities[3] = {-0.2494687f, -0.4667598f, -0.6549861f};
    for (int i = 0; i < 3; ++i) {
        value = MathSmoothDamp(value, 0, &velocity, 0.5f, 1.0f / 60);
        EXPECT_NEAR(value, values[i], 1e-6) << i;
        EXPECT_NEAR(velocity, velocities[i], 1e-6) << i;
    }
    // The largest step is twenty periods long, where a plain explicit integration would overshoot
    // and diverge.
    for (float dt : {0.001f, 0.1f, 1.0f, 10.0f}) {
        float v = 5, vel = 0;
        for (int i = 0; i < 200; ++i) {
            const float next = MathSmoothDamp(v, 2, &vel, 0.5f, dt);
            ASSERT_GE(next, 2) << dt << " step " << i;
            ASSERT_LE(next, v) << dt << " step " << i;
            v = next;
        }
    }
}

// A spring at rest towards 0 arrives exactly, never decaying through the
// denormal floats (each step on them costs a hundred normal ones): from 1,
// ten simulated seconds at 60 steps leave value and speed exactly 0, in one
// and two dimensions.
TEST(Math, SmoothDampArrivesWithoutDenormals) {
    float value = 1, velocity = 0;
    Vec2  value2 = {1, -1}, velocity2 = {0, 0};
    for (int i = 0; i < 600; ++i) {
        value = MathSmoothDamp(value, 0, &velocity, 0.125f, 1.0f / 60);
        value2 = MathSmoothDamp2d(value2, {0, 0}, &velocity2, 0.125f, 1.0f / 60);
        // FLT_MIN is the smallest normal float, so anything nonzero below it is denormal. Ten
        // seconds at this period decay by roughly e^-160, far below it, so the run does pass
        // through that region.
        for (float f : {value, velocity, value2.x, value2.y, velocity2.x, velocity2.y})
            ASSERT_TRUE(f == 0 || fabsf(f) >= FLT_MIN) << "step " << i << ": " << f;
    }
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(velocity, 0.0f);
    EXPECT_EQ(value2.x, 0.0f);
    EXPECT_EQ(velocity2.y, 0.0f);
}

// Both components step as the one-component spring does (the same table of
// values), so a look offset eases like the other springs of a camera.
TEST(Math, SmoothDamp2dStepsEachComponentLikeTheSpring) {
    // The y component starts on its target at rest, so it must stay there exactly while x moves.
    Vec2 value = {1, -3}, velocity = {0, 0};
    const float values[3] = {0.9978749f, 0.9918646f, 0.9824792f};
    for (int i = 0; i < 3; ++i) {
        value = MathSmoothDamp2d(value, {0, -3}, &velocity, 0.5f, 1.0f / 60);
        EXPECT_NEAR(value.x, values[i], 1e-6) << i;
        EXPECT_EQ(value.y, -3) << i;
        EXPECT_EQ(velocity.y, 0) << i;
    }
    Vec2 a = {5, -7}, va = {0.5f, -2};
    float x = 5, vx = 0.5f, y = -7, vy = -2;
    for (int i = 0; i < 40; ++i) {
        // The step cycles from 0.05 to 0.35, and both components start with some speed, so
        // agreement is not limited to a fixed step or a start from rest.
        a = MathSmoothDamp2d(a, {2, 4}, &va, 1.0f, 0.05f * (i % 7 + 1));
        x = MathSmoothDamp(x, 2, &vx, 1.0f, 0.05f * (i % 7 + 1));
        y = MathSmoothDamp(y, 4, &vy, 1.0f, 0.05f * (i % 7 + 1));
        ASSERT_NEAR(a.x, x, 1e-6) << i;
        ASSERT_NEAR(a.y, y, 1e-6) << i;
    }
}
