// Transform stacks, projections, screen queries and transform states.
#include "engine/gr/grtrans.h"
#include "grfixture.h"

#include <math.h>
#include <string.h>

#include <random>

namespace grtrans_test {

// Drives the transform stacks through their public calls and compares the results with
// hand-computed points, matrices and flags. Operations go onto the current matrix of a stack, and
// the helpers read it back either as a matrix copy or by mapping a point forwards or through the
// inverse. The stacks are global, so the fixture resets them around each test, and loops over
// cases reset them again. Tests that ask for a transform state create a device first, since
// without one the request asserts. A state captures view and projection, so its pointer and id are
// compared across changes to see when it is shared, replaced or recycled.
const float PI = 3.14159265f;

// Resets the global stacks after the base fixture is up and again before it goes down, so no test
// sees matrices or pushed levels left by another.
class GrTrans : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        IGrTransformReset();
    }
    void TearDown() override {
        IGrTransformReset();
        GrTest::TearDown();
    }
};

// Returns the matrix by value on purpose: the pointer from GrTransformGetMatrix refers to a live
// slot that later operations may rewrite in place.
GrMatrix Copy(uint32_t transform) { return *GrTransformGetMatrix(transform); }

// Compares bytes, flags included, so it is stricter than comparing floats: 0 and -0 count as
// different. It suits checks that a matrix was left untouched, not checks of computed results.
bool SameBits(const GrMatrix& a, const GrMatrix& b) { return memcmp(&a, &b, sizeof(a)) == 0; }

// The point comes in by value because GrTransformPoints overwrites its input; the caller's point
// stays as it was. With inverse set, the point is mapped back through the transform.
GrVec3 Point(uint32_t transform, bool inverse, GrVec3 p) {
    GrTransformPoints(transform, inverse, 1, &p);
    return p;
}

void ExpectNear(const GrVec3& a, const GrVec3& b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Plane equation at a point. The view volume test below relies on its sign: zero or negative
// counts as inside.
float Distance(const GrPlane& p, const GrVec3& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }

// A camera at `eye` looking at `target` with z up, and a perspective of a
// 90 degree vertical field of view, aspect 1.5, reaching 1000 out.
void Camera(const GrVec3& eye, const GrVec3& target) {
    // Both stacks go back to the identity first, because the look-at and the perspective multiply
    // onto what is there; a second call would otherwise pile one camera on another.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 0, 1});
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // Half of 90 degrees has a tangent of 1, so at the far distance of 1000 the view reaches 1000
    // up and 1.5 x 1000 = 1500 sideways. The screen query test uses these numbers.
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, PI / 2, 1000, 1.5f, GR_PERSPECTIVE_VERTICAL);
}

// Random operations on the projection stack, from the identity; the
// shadowed inverse must undo the projection afterwards.
TEST_F(GrTrans, TheInverseProjectionFollowsEveryOperation) {
    // A fixed seed makes a failure repeat, and the sequence number in the message then finds it
    // again.
    std::mt19937 random(46);
    // Scales stay between 0.5 and 2, so no scale is zero and every matrix built here can be
    // inverted.
    std::uniform_real_distribution<float> unit(-1, 1), scale(0.5f, 2), shift(-10, 10), depth(10, 100);
    std::uniform_int_distribution<int> op(0, 12), length(1, 8);
    for (int sequence = 0; sequence < 10000; ++sequence) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        // Cases 7 and 8 share this counter, so a sequence gets at most one perspective or
        // orthographic projection; a later draw of either case does nothing. Popping a level does
        // not lower the count.
        unsigned levels = 0, projected = 0;  // one projection a sequence, as a frame builds it
        for (int n = length(random); n > 0; --n) {
            switch (op(random)) {
            case 0: GrTransformTranslate(0, shift(random), shift(random), shift(random)); break;
            case 1: {
                // Adding 2 keeps z between 1 and 3, so the axis has a length of at least 1 before
                // it is normalised.
                GrVec3 axis = GrVecNormalise({unit(random), unit(random), unit(random) + 2});
                GrTransformRotate(0, unit(random) * PI, axis);
                break;
            }
            case 2: GrTransformScale(0, scale(random), scale(random), scale(random)); break;
            case 3: GrTransformScaleUniform(0, scale(random)); break;
            case 4: GrTransformScaleOffset(0, {scale(random), scale(random), scale(random)},
                                           {shift(random), shift(random), shift(random)}); break;
            // The look direction has a z of -21 while the up vector has a z of 0, so the two can't
            // be parallel and the side axis is well defined.
            case 5: GrTransformLookAt(0, {shift(random), shift(random), 1}, {shift(random), shift(random), -20},
                                      GrVecNormalise({unit(random), 1, 0})); break;
            case 6: {
                // The three axes form a rotation about z, each with a random offset in its fourth
                // element, so the product stays invertible.
                float angle = unit(random) * PI, c = cosf(angle), s = sinf(angle);
                const float a[4] = {c, s, 0, shift(random)}, b[4] = {-s, c, 0, shift(random)};
                const float z[4] = {0, 0, 1, shift(random)};
                GrTransformMultiplyAxes(0, a, b, z);
                break;
            }
            case 7: {
                if (projected++)
                    break;
                // Width and height lie between 2.5 and 10, which keeps the window from being
                // empty.
                float w = scale(random) * 5, h = scale(random) * 5;
                float x0 = shift(random), y0 = shift(random);
                GrTransformPerspective(0, x0, y0, x0 + w, y0 + h, depth(random));
                break;
            }
            case 8:
                // The right edge falls between 3 and 12 and the left is fixed at -5, so the volume
                // is at least 8 wide.
                if (!projected++)
                    GrTransformOrtho(0, -5, -4, scale(random) * 6, 4, depth(random));
                break;
            case 9: GrTransformInvert(0); break;
            case 10:
                // The view stack serves as scratch here. It is rebuilt from the identity each time
                // so that its inverse, multiplied onto the projection, comes from a single
                // look-at.
                GrTransformIdentity(GR_TRANSFORM_VIEW);
                GrTransformLookAt(GR_TRANSFORM_VIEW, {shift(random), shift(random), shift(random)}, {0, 0, 0},
                                  {0, 0, 1});
                GrTransformMultiplyInverseView(0);
                break;
            case 11:
                // The cap keeps random pushes well inside the stack; pushing a full stack asserts.
                // The count also tells case 12 and the clean-up how many levels may be popped.
                if (levels < 5) {
                    GrTransformPush(0);
                    ++levels;
                }
                break;
            case 12:
                // Popping below the first level asserts, so a pop is drawn only against an earlier
                // push. It must bring back the saved projection together with its matching
                // inverse.
                if (levels) {
                    GrTransformPop(0, 1);
                    --levels;
                }
                break;
            }
        }
        // Inverse x projection, each entry against the size of the terms it sums.
        GrMatrix projection = Copy(0);
        GrTransformInvert(0);  // the shadow and the projection trade places
        GrMatrix inverse = Copy(0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) {
                // Both matrices are 3x4 with an implied last row of 0 0 0 1, so the offset column
                // also picks up the inverse's own offset. For a move by 5, the sum is 1 x 5 - 5 =
                // 0 while the size is 10. Doubles keep the check's own rounding out of the result.
                double sum = j == 3 ? inverse.m[i][3] : 0, size = fabs(sum);
                for (int k = 0; k < 3; ++k) {
                    sum += (double)inverse.m[i][k] * projection.m[k][j];
                    size += fabs((double)inverse.m[i][k] * projection.m[k][j]);
                }
                // The tolerance grows with the terms that cancel: a size of 10 allows 1e-3, and
                // sizes under 1 still allow 1e-4. An assert is used so that the first bad entry
                // ends the test instead of flooding it.
                ASSERT_NEAR(sum, i == j ? 1 : 0, 1e-4 * fmax(1, size))
                    << "sequence " << sequence << " entry " << i << j;
            }
        // Levels still pushed are removed, or they would add up over the 10000 sequences until a
        // push is refused.
        if (levels)
            GrTransformPop(0, levels);
    }
}

// Follows one stack by slot address as well as by content: a push must protect the saved slot, a
// pop must return to that very slot, and a level that is reloaded must not use up the pool.
TEST_F(GrTrans, PopReturnsTheSavedSlotAndReloadsReuseOneSlot) {
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.3f, {0, 0, 1});
    GrTransformTranslate(GR_TRANSFORM_WORLD, 1, 2, 3);  // in place: the slot is the level's own
    // The pointer identifies the slot and the copy below records its contents; the checks need
    // both, since a slot could keep its address and still be overwritten.
    const GrMatrix* saved = GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    GrMatrix before = *saved;

    GrTransformPush(GR_TRANSFORM_WORLD);
    // Right after a push the new level still shares the saved matrix, so the first change has to
    // go to another slot. Writing in place here would corrupt what the pop returns to.
    GrTransformTranslate(GR_TRANSFORM_WORLD, 5, 6, 7);
    EXPECT_NE(GrTransformGetMatrix(GR_TRANSFORM_WORLD), saved);
    EXPECT_TRUE(SameBits(*saved, before)) << "the saved slot was written";
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_EQ(GrTransformGetMatrix(GR_TRANSFORM_WORLD), saved);
    EXPECT_TRUE(SameBits(*GrTransformGetMatrix(GR_TRANSFORM_WORLD), before));

    // A long frame that keeps reloading one level never runs out of slots.
    GrTransformPush(GR_TRANSFORM_WORLD);
    for (int i = 0; i < 1000; ++i) {
        // Starting again from the identity is what lets the level use its slot once more. It also
        // stops the scale from compounding over the loop.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 2);
        GrTransformTranslate(GR_TRANSFORM_WORLD, 1, 0, 0);
    }
    // The move was added after the scale and so is scaled too: 2 x (0 + 1) = 2 on x.
    ExpectNear(Point(GR_TRANSFORM_WORLD, false, {0, 0, 0}), {2, 0, 0}, 1e-6f, "reloaded level");
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_TRUE(SameBits(*GrTransformGetMatrix(GR_TRANSFORM_WORLD), before));

    // Revert discards the changes of the current level and stays on it.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 3);
    GrTransformRevert(GR_TRANSFORM_WORLD, 1);
    EXPECT_TRUE(SameBits(*GrTransformGetMatrix(GR_TRANSFORM_WORLD), before));
    GrTransformPop(GR_TRANSFORM_WORLD, 1);  // still one level up: this pop is valid
    // With nothing pushed there is no saved matrix to return to, so a revert at the lowest level
    // gives the identity, with its flags at 0.
    GrTransformRevert(GR_TRANSFORM_WORLD, 1);
    EXPECT_EQ(Copy(GR_TRANSFORM_WORLD).flags, 0u);
    ExpectNear(Point(GR_TRANSFORM_WORLD, false, {1, 2, 3}), {1, 2, 3}, 0, "level 0 reverts to the identity");
}

// Every slot and level a stack has can be used without touching the other
// stacks; the next push or slot is refused.
TEST_F(GrTrans, FullStacksStayInsideTheirPools) {
    // Gives other stacks distinct contents, so that a write running over from the world stack
    // would show up as a difference.
    GrTransformTranslate(GR_TRANSFORM_PROJECTION, 1, 2, 3);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {1, 2, 3}, {4, 5, 6}, {0, 0, 1});
    GrTransformScale(GR_TRANSFORM_TEXTURE0, 2, 3, 4);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE1, 0.5f, 0.25f, 0);
    GrMatrix canary[GR_TRANSFORMS];
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
        canary[t] = Copy(t);
    // The shadowed inverse is not part of the matrix that Copy returns, so it is sampled
    // separately by mapping a point through it.
    GrVec3 inverse = Point(GR_TRANSFORM_PROJECTION, true, {7, 8, 9});

    // Both loops start at 1 because the stack begins with one level and one slot in use. The
    // pushes come first and take no slots; each rotation then takes a new one, which leaves both
    // limits exactly reached.
    auto fill = [] {
        for (uint32_t i = 1; i < GR_TRANSFORM_PUSH_COUNT; ++i)
            GrTransformPush(GR_TRANSFORM_WORLD);
        for (uint32_t i = 1; i < GR_TRANSFORM_MATRIX_COUNT; ++i)
            GrTransformRotate(GR_TRANSFORM_WORLD, 0.01f, {0, 0, 1});
    };
    fill();
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t) {
        if (t != GR_TRANSFORM_WORLD) {
            EXPECT_TRUE(SameBits(*GrTransformGetMatrix(t), canary[t])) << "stack " << t;
        }
    }
    ExpectNear(Point(GR_TRANSFORM_PROJECTION, true, {7, 8, 9}), inverse, 0, "inverse projection");
    // Successive rotations add up, so 0.95 stands for 95 steps of 0.01 and fits a
    // GR_TRANSFORM_MATRIX_COUNT of 96. Changing that constant means changing this expectation.
    ExpectNear(Point(GR_TRANSFORM_WORLD, false, {1, 0, 0}), {cosf(0.95f), -sinf(0.95f), 0}, 1e-4f, "world");

    // The stack is still full from above, so each body resets before filling. Without that, the
    // fill itself would assert, and in the second check on the push limit rather than the slot
    // limit.
    EXPECT_ASSERTION({ IGrTransformReset(); fill(); GrTransformPush(GR_TRANSFORM_WORLD); },
                     "m_pushIndex != PUSH_COUNT");
    EXPECT_ASSERTION({ IGrTransformReset(); fill(); GrTransformRotate(GR_TRANSFORM_WORLD, 0.01f, {0, 0, 1}); },
                     "m_matrixIndex != MATRIX_COUNT");
    // Nothing was pushed on the view stack, so popping even one level is refused.
    EXPECT_ASSERTION(GrTransformPop(GR_TRANSFORM_VIEW, 1), "m_pushIndex >= popCount");
    // GR_TRANSFORMS is the number of stacks, which makes it the first index out of range.
    EXPECT_ASSERTION(GrTransformTranslate(GR_TRANSFORMS, 1, 0, 0), "transform < GR_TRANSFORMS");
}

TEST_F(GrTrans, OperationsMapPointsAsBuilt) {
    struct Case {
        const char* name;
        // A plain function pointer suffices because the lambdas in the table capture nothing.
        void (*apply)();
        // The point pair fixes the order of composition. Scale then offset gives 2 x 1 + 1 = 3 on
        // x, as the offset is not scaled, whereas a translate after a scale gives 2 x (0 + 1) = 2.
        GrVec3 in, out;
        // The flags must match exactly. Factors of 2 and 2.005 differ by a quarter of a percent
        // and still count as uniform, while 2, 3, 4 set the non-uniform flag too.
        uint32_t flags;
    } cases[] = {
        {"rotate 90 about z", [] { GrTransformRotate(2, PI / 2, {0, 0, 1}); }, {1, 0, 0}, {0, -1, 0},
         GR_MATRIX_ROTATE},
        {"rotate 90 about x", [] { GrTransformRotate(2, PI / 2, {1, 0, 0}); }, {0, 1, 0}, {0, 0, -1},
         GR_MATRIX_ROTATE},
        {"scale", [] { GrTransformScale(2, 2, 3, 4); }, {1, 1, 1}, {2, 3, 4},
         GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
        {"scale nearly uniform", [] { GrTransformScale(2, 2, 2.005f, 2); }, {1, 0, 0}, {2, 0, 0}, GR_MATRIX_SCALE},
        {"scale then offset", [] { GrTransformScaleOffset(2, {2, 2, 2}, {1, 0, -1}); }, {1, 1, 1}, {3, 2, 1},
         GR_MATRIX_SCALE},
        {"translate after scale", [] { GrTransformScaleUniform(2, 2); GrTransformTranslate(2, 1, 0, 0); },
         {0, 0, 0}, {2, 0, 0}, GR_MATRIX_SCALE},
        {"look at from x", [] { GrTransformLookAt(2, {10, 0, 0}, {0, 0, 0}, {0, 0, 1}); }, {0, 0, 0}, {0, 0, 10},
         GR_MATRIX_ROTATE},
    };
    for (const Case& test : cases) {
        IGrTransformReset();
        test.apply();
        ExpectNear(Point(2, false, test.in), test.out, 1e-5f, test.name);
        EXPECT_EQ(Copy(2).flags, test.flags) << test.name;
        // The inverse mapping asserts on a non-uniform scale, so the way back is checked for the
        // other cases alone.
        if (!(test.flags & GR_MATRIX_NON_UNIFORM_SCALE))
            ExpectNear(Point(2, true, test.out), test.in, 1e-5f, test.name);
    }
    // Stripping the rotation of R x diag(2, 3, 1) leaves the diagonal of its
    // row lengths, sqrt(4 c² + 9 s²) and sqrt(4 s² + 9 c²), and the translation.
    IGrTransformReset();
    GrTransformRotate(2, 0.7f, {0, 0, 1});
    GrTransformScale(2, 2, 3, 1);
    GrTransformTranslate(2, 1, 1, 1);
    GrTransformStrip(2, GR_STRIP_ROTATION);
    const GrMatrix& m = *GrTransformGetMatrix(2);
    float c = cosf(0.7f), s = sinf(0.7f);
    // With an angle of 0.7, c² is about 0.585 and s² about 0.415, giving row lengths of about
    // 2.465 here and 2.632 below.
    EXPECT_NEAR(m.m[0][0], sqrtf(4 * c * c + 9 * s * s), 1e-5f);
    EXPECT_NEAR(m.m[1][1], sqrtf(4 * s * s + 9 * c * c), 1e-5f);
    EXPECT_EQ(m.m[0][1], 0.0f);
    EXPECT_EQ(m.flags & GR_MATRIX_ROTATE, 0u);
    // The offset has been through the rotation and the scale, so x holds 2c + 3s, about 3.46, not
    // the 1 that was passed in. Stripping the rotation must leave it in place.
    EXPECT_NE(m.m[0][3], 0.0f);
    GrTransformStrip(2, GR_STRIP_TRANSLATION | GR_STRIP_ROTATION | GR_STRIP_SCALE);
    ExpectNear(Point(2, false, {1, 2, 3}), {1, 2, 3}, 0, "everything stripped");

    IGrTransformReset();
    GrTransformScale(GR_TRANSFORM_WORLD, 1, 2, 1);
    EXPECT_ASSERTION(Point(GR_TRANSFORM_WORLD, true, {1, 1, 1}), "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
    // The view refuses scaling altogether: these factors are uniform and it still asserts.
    EXPECT_ASSERTION(GrTransformScale(GR_TRANSFORM_VIEW, 2, 2, 2), "transform != GR_TRANSFORM_VIEW");
}

TEST_F(GrTrans, LoadingAProjectionKeepsItsInverseAndDropsTheState) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    Camera({0, 0, 0}, {0, 10, 0});
    // Asking for the state does not hand over a reference, hence the separate AddRef. Unheld, this
    // state could be recycled and come back as the new one, and the pointer comparison below would
    // fail.
    CIGrTransformState* before = IGrTransformGetState();
    IGrTransformStateAddRef(before);  // held, as a queued model holds it
    GrMatrix ortho;
    // Rows of scale and offset: x = 30 becomes 0.01 x 30 - 0.5 = -0.2, and y = -40 becomes 0.02 x
    // -40 + 0.25 = -0.55. The round trip shows that loading derived the matching inverse.
    const float r0[4] = {0.01f, 0, 0, -0.5f}, r1[4] = {0, 0.02f, 0, 0.25f}, r2[4] = {0, 0, 0.001f, 0};
    GrMatrixFromRows(&ortho, r0, r1, r2);
    GrTransformLoadMatrix(GR_TRANSFORM_PROJECTION, ortho);
    ExpectNear(Point(0, true, Point(0, false, {30, -40, 500})), {30, -40, 500}, 1e-3f, "loaded projection");
    CIGrTransformState* after = IGrTransformGetState();
    EXPECT_NE(after, before);
    EXPECT_NE(IGrTransformStateGetId(after), IGrTransformStateGetId(before));
    EXPECT_TRUE(SameBits(*IGrTransformStateGetProjection(after), ortho));
    IGrTransformStateRelease(before);
}

TEST_F(GrTrans, FieldOfViewTypesMeasureTheirAxes) {
    // Expected values are tangents of half angles, the form in which the fields of view of
    // different axes relate by plain ratios.
    const float fov = 1.2f, t = tanf(fov / 2);
    struct Case {
        uint32_t type;
        // With height 1 and width equal to the aspect, the diagonal is sqrt(aspect² + 1). Aspect
        // 1.5 gives sqrt(3.25), so the vertical tangent is t / sqrt(3.25) and the horizontal one
        // 1.5 times that.
        float aspect, tanX, tanY;
    } cases[] = {
        {GR_PERSPECTIVE_HORIZONTAL, 2, t, t / 2},
        {GR_PERSPECTIVE_VERTICAL, 2, t * 2, t},
        {GR_PERSPECTIVE_DIAGONAL, 1, t / sqrtf(2), t / sqrtf(2)},
        {GR_PERSPECTIVE_DIAGONAL, 1.5f, t * 1.5f / sqrtf(3.25f), t / sqrtf(3.25f)},
        // Wider than 16:9: the vertical extent of the clamped frame, the width of the aspect.
        {GR_PERSPECTIVE_DIAGONAL, 2, t * 2 / sqrtf(1.777778f * 1.777778f + 1), t / sqrtf(1.777778f * 1.777778f + 1)},
    };
    for (const Case& test : cases) {
        IGrTransformReset();
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, fov, 500, test.aspect, test.type);
        float tangents[2];
        GrTransformGetFovTangents(tangents);
        EXPECT_NEAR(tangents[0], test.tanX, 1e-6f) << test.type << " " << test.aspect;
        EXPECT_NEAR(tangents[1], test.tanY, 1e-6f) << test.type << " " << test.aspect;
    }

    // Converting a field of view and building with it gives the same frustum.
    for (uint32_t from = 0; from < 3; ++from)
        for (uint32_t to = 0; to < 3; ++to) {
            // Types 0 to 2 are the valid ones, tried in each pairing, same to same included. The
            // aspect of 1.25 lies below 16:9, clear of the clamp on the diagonal type.
            float converted = GrTransformConvertFov(fov, 1.25f, from, to);
            EXPECT_NEAR(GrTransformConvertFov(converted, 1.25f, to, from), fov, 1e-6f) << from << "->" << to;
            float a[2], b[2];
            IGrTransformReset();
            GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, fov, 100, 1.25f, from);
            GrTransformGetFovTangents(a);
            IGrTransformReset();
            GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, converted, 100, 1.25f, to);
            GrTransformGetFovTangents(b);
            EXPECT_NEAR(a[0], b[0], 1e-6f) << from << "->" << to;
            EXPECT_NEAR(a[1], b[1], 1e-6f) << from << "->" << to;
        }
    EXPECT_ASSERTION(GrTransformPerspectiveFov(0, 1, 100, 1, 3),
                     "No valid case for switch variable 'EGrPerspectiveType'");
}

// The camera looks along +y from a point off the origin, so a query that forgot the eye position
// or mixed up the axes would miss the expected points.
TEST_F(GrTrans, ScreenQueriesFollowTheCamera) {
    const GrVec3 eye = {100, -50, 20};
    Camera(eye, {100, 50, 20});  // looking along +y
    GrVec3 p;
    GrTransformUnproject(&p, 0, 0, true);
    // The far centre lies 1000 ahead of the eye, at y = -50 + 1000 = 950.
    ExpectNear(p, {100, 950, 20}, 1e-2f, "far centre");
    GrTransformUnproject(&p, 0, 0, false);
    // The near plane sits at 1/1024 of the far distance, here about 0.977 ahead of the eye.
    ExpectNear(p, {100, -50 + 1000.0f / 1024, 20}, 1e-4f, "near centre");
    GrTransformUnproject(&p, 1, 1, true);  // vertical field of 90 degrees: tan 1, aspect 1.5
    ExpectNear(p, {100 - 1500, 950, 20 + 1000}, 1e-1f, "far corner");  // screen x runs along -x here

    GrVec3 ray;
    GrTransformScreenRay(&ray, 0, 0);
    ExpectNear(ray, {0, 1, 0}, 1e-6f, "centre ray");
    GrTransformScreenRay(&ray, 1, 1);
    // p still holds the far corner from the unprojection above. A ray is the unit vector from the
    // eye toward that point, so both queries must agree.
    GrVec3 corner = GrVecNormalise(GrVecSub(p, eye));
    ExpectNear(ray, corner, 1e-6f, "corner ray");

    // The device projection puts the near plane at depth 0 and the far at 1.
    float points[2][4] = {{0, 0, 1000.0f / 1024, 1}, {3, -2, 1000, 1}};
    GrTransformProjectPoints(2, points);
    EXPECT_NEAR(points[0][2] / points[0][3], 0, 1e-6f);
    EXPECT_NEAR(points[1][2] / points[1][3], 1, 1e-6f);
    // At the far plane half the width is 1500, so x = 3 lands at 3 / 1500 = 0.002 of the half
    // screen.
    EXPECT_NEAR(points[1][0] / points[1][3], 3 / 1500.0f, 1e-6f);
}

// Reads the state the way a back end does, by id through the upcall table, and multiplies the
// returned matrices out by hand to pin down their layout.
TEST_F(GrTrans, TheBackEndReadsAStateThroughItsUpcall) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    Camera({1, 2, 3}, {1, 12, 3});
    CIGrTransformState* state = IGrTransformGetState();
    const DdiUpcallTable* upcalls = IGrDeviceGetUpcalls();
    float view[4][4], projection[4][4], eye[3];
    upcalls->transformGetMatrices(IGrTransformStateGetId(state), view, projection, eye);
    EXPECT_NEAR(eye[0], 1, 1e-6f);
    EXPECT_NEAR(eye[1], 2, 1e-6f);
    EXPECT_NEAR(eye[2], 3, 1e-6f);
    // Row vectors: a world point times view, then times projection.
    const float world[4] = {1, 1002, 3, 1};  // on the far plane, straight ahead
    float v[4] = {}, c[4] = {};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            v[j] += world[i] * view[i][j];
    EXPECT_NEAR(v[2], 1000, 1e-3f);
    EXPECT_EQ(view[3][3], 1.0f);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            c[j] += v[i] * projection[i][j];
    EXPECT_NEAR(c[2] / c[3], 1, 1e-6f);

    // An orthographic projection keeps its plain form: depth 0 to 1 over its depth.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, 0, 0, 800, 600, 10);
    // The projection changed, so the state and its id are fetched again; the earlier one describes
    // the perspective.
    state = IGrTransformGetState();
    upcalls->transformGetMatrices(IGrTransformStateGetId(state), view, projection, eye);
    // A depth of 10 gives a scale of 1 / 10. The left edge x = 0 must land at -1, which is the
    // offset in the last row, and w stays 1 because nothing is divided.
    EXPECT_NEAR(projection[2][2], 0.1f, 1e-7f);
    EXPECT_NEAR(projection[3][0], -1, 1e-6f);
    EXPECT_EQ(projection[3][3], 1.0f);
}

TEST_F(GrTrans, StatesAreSharedUntilViewOrProjectionChange) {
    // With no device open there is nothing to register a state with, and the call asserts.
    EXPECT_ASSERTION(IGrTransformGetState(), "IGrDeviceGetCount()");
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    Camera({0, 0, 0}, {0, 1, 0});
    CIGrTransformState* first = IGrTransformGetState();
    DdiId id = IGrTransformStateGetId(first);
    EXPECT_NE(id, DDI_INVALID_ID);
    GrTransformTranslate(GR_TRANSFORM_WORLD, 5, 0, 0);
    EXPECT_EQ(IGrTransformGetState(), first) << "the world stack is not part of a state";

    IGrTransformStateAddRef(first);  // a queued model keeps it
    // A change to the view makes the next request build another state. The reference taken above
    // is what keeps the first one alive with its id.
    GrTransformTranslate(GR_TRANSFORM_VIEW, 0, 0, 1);
    CIGrTransformState* second = IGrTransformGetState();
    EXPECT_NE(second, first);
    EXPECT_NE(IGrTransformStateGetId(second), id);
    EXPECT_EQ(IGrTransformStateGetId(first), id) << "a kept state keeps its id";
    EXPECT_TRUE(SameBits(*IGrTransformStateGetView(second), Copy(GR_TRANSFORM_VIEW)));

    IGrTransformStateRelease(first);  // the last reference: recycled, id given back
    EXPECT_EQ(IGrTransformGetSpareCount(), 1u);
    // A push on the projection is enough to drop the current state, even though the matrix is the
    // same. Nobody holds the second state, so it joins the first among the spares and is taken out
    // again at once, which leaves one spare.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    CIGrTransformState* third = IGrTransformGetState();
    EXPECT_EQ(third, second) << "the state dropped last is reused first";
    EXPECT_EQ(IGrTransformGetSpareCount(), 1u);

    // Closing the device also frees the spare states, so the count falls to 0.
    Close(device);
    EXPECT_EQ(IGrTransformGetSpareCount(), 0u);
}

// Eight probe points against the view volume of a perspective and of an
// orthographic projection, seen from a turned camera.
TEST_F(GrTrans, TheViewVolumeHoldsWhatTheCameraSees) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    struct Probe {
        float x, y, depth;  // screen point and distance ahead
        bool inside;
    } probes[] = {
        {0, 0, 500, true},     {0.9f, 0.9f, 900, true}, {-0.9f, 0.5f, 20, true},    {0, -0.99f, 999, true},
        {1.1f, 0, 500, false}, {0, -1.1f, 100, false},  {0, 0, 1001, false},        {-1.2f, 1.2f, 300, false},
    };
    // The target is 100 straight along -x from the eye, which makes forward the unit vector used
    // to place the orthographic probes.
    const GrVec3 eye = {10, 20, 30}, forward = {-1, 0, 0};
    for (bool ortho : {false, true}) {
        IGrTransformReset();
        Camera(eye, {-90, 20, 30});
        if (ortho) {
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformOrtho(GR_TRANSFORM_PROJECTION, -300, -200, 300, 200, 1000);
        }
        const GrPlane* planes;
        const GrVec3* points;
        IGrTransformStateGetVolume(IGrTransformGetState(), &planes, &points);
        GrTransformCullInfo info;
        IGrTransformStateGetCullInfo(IGrTransformGetState(), &info);
        // Near to far is 1000 - 1000 / 1024, about 999.02, and the same holds for both kinds of
        // projection.
        EXPECT_NEAR(info.viewDepth, 1000 * 1023 / 1024.0f, 1e-2f);
        ExpectNear(points[0], eye, 1e-4f, "eye");
        for (const Probe& probe : probes) {
            GrVec3 farPoint, at;
            GrTransformUnproject(&farPoint, probe.x, probe.y, true);
            if (ortho) {
                // Orthographic lines run parallel to the view direction, so a probe is stepped
                // back from its far point: depth 500 gives -500 along forward, and depth 1001 goes
                // 1 past the far plane.
                float back = probe.depth - 1000;
                at = {farPoint.x + forward.x * back, farPoint.y + forward.y * back, farPoint.z + forward.z * back};
            } else {
                // Perspective lines meet in the eye, so the probe is the matching fraction of the
                // way to its far point: depth 500 is half way.
                float k = probe.depth / 1000;
                at = {eye.x + (farPoint.x - eye.x) * k, eye.y + (farPoint.y - eye.y) * k, eye.z + (farPoint.z - eye.z) * k};
            }
            // The volume is convex: a point is inside when it is on the inner side of all five
            // planes, and one positive distance puts it outside.
            bool inside = true;
            for (int i = 0; i < 5; ++i)
                inside = inside && Distance(planes[i], at) <= 0;
            EXPECT_EQ(inside, probe.inside) << (ortho ? "ortho " : "perspective ") << probe.x << ", " << probe.y
                                            << ", " << probe.depth;
        }
    }
}

TEST_F(GrTrans, OccludersReplaceEarlierOnesAndHideWhatLiesBehind) {
    HGrDevice device = Create();
    ASSERT_TRUE(device);
    Camera({0, 0, 0}, {0, 1, 0});
    // A wall 20 wide at y = 100, in both windings, and a small far one.
    const GrVec3 wall[2][4] = {
        {{-10, 100, -10}, {10, 100, -10}, {10, 100, 10}, {-10, 100, 10}},
        {{-10, 100, 10}, {10, 100, 10}, {10, 100, -10}, {-10, 100, -10}},
    };
    const GrVec3 other[1][4] = {{{200, 500, -1}, {201, 500, -1}, {201, 500, 1}, {200, 500, 1}}};
    // Seen from the origin, the wall's half width of 10 at distance 100 grows to 30 at distance
    // 300. The first bound fits behind it, the one at x = 40 reaches in to 35 and stays visible,
    // and the last stands in front of the wall.
    GrBound behind = {{0, 300, 0}, 5, {3, 3, 3}}, beside = {{40, 300, 0}, 5, {3, 3, 3}},
            before = {{0, 50, 0}, 5, {3, 3, 3}};
    for (int winding = 0; winding < 2; ++winding) {
        GrTransformAddOccluders(2, wall);
        // Adding again replaces the earlier set rather than extending it. One wall makes 5 planes;
        // keeping the two from the line above as well would make 15.
        GrTransformAddOccluders(1, &wall[winding]);
        GrTransformCullInfo info;
        IGrTransformStateGetCullInfo(IGrTransformGetState(), &info);
        EXPECT_EQ(info.occluderPlanes, 5u);
        float depth;
        EXPECT_FALSE(GrBoundTestView(behind, info.planes, info.viewDepth, info.occluderPlanes, info.occluders, &depth))
            << "winding " << winding;
        EXPECT_TRUE(GrBoundTestView(beside, info.planes, info.viewDepth, info.occluderPlanes, info.occluders, &depth));
        EXPECT_TRUE(GrBoundTestView(before, info.planes, info.viewDepth, info.occluderPlanes, info.occluders, &depth));
    }
    GrTransformAddOccluders(1, other);
    GrTransformCullInfo info;
    IGrTransformStateGetCullInfo(IGrTransformGetState(), &info);
    float depth;
    EXPECT_TRUE(GrBoundTestView(behind, info.planes, info.viewDepth, info.occluderPlanes, info.occluders, &depth))
        << "the wall was replaced";
    // Moving by zero leaves the view as it was but still counts as a change, so the next request
    // yields a new state, and occluders belong to the state they were added to.
    GrTransformTranslate(GR_TRANSFORM_VIEW, 0, 0, 0);
    IGrTransformStateGetCullInfo(IGrTransformGetState(), &info);
    EXPECT_EQ(info.occluderPlanes, 0u) << "a new state starts without occluders";
}

}  // namespace grtrans_test
