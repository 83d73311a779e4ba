// Bounds and matrices.
#include "engine/gr/grbound.h"
#include "vxtest.h"

#include <math.h>
#include <random>

namespace grbound_test {

// Checks the matrix and bound functions against results worked out by hand and against properties
// that must hold for random input. Matrices come from tables of rows through Rows, or from
// RandomAffine; bounds come from the builders or are filled in directly, and are then probed by
// ray, cone, box and view queries. Points are treated as columns with the translation in the
// fourth column, so the right-hand factor of a product acts first. Whole-number cases are mostly
// compared exactly, while tolerances absorb the rounding of sines, roots and inverses.
const float PI = 3.14159265f;

// Takes the twelve values row by row, three rows of four. The list must hold at least twelve,
// because they are read by position without a check on its size.
void Rows(GrMatrix* m, std::initializer_list<float> values) {
    auto v = values.begin();
    const float r0[4] = {v[0], v[1], v[2], v[3]}, r1[4] = {v[4], v[5], v[6], v[7]}, r2[4] = {v[8], v[9], v[10], v[11]};
    GrMatrixFromRows(m, r0, r1, r2);
}

TEST(GrMatrix, FlagsClassifyRotationAndScale) {
    // The cosine of this PI / 2 is a tiny non-zero number, so the rotation case also needs the
    // classification to tolerate rounding.
    const float c = cosf(PI / 2), s = sinf(PI / 2);
    struct Case {
        const char* name;
        std::initializer_list<float> rows;
        uint32_t flags;
    } cases[] = {
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 0},
        {"translation", {1, 0, 0, 5, 0, 1, 0, -2, 0, 0, 1, 7}, 0},
        {"rotation z 90", {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0}, GR_MATRIX_ROTATE},
        {"uniform scale 2", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0}, GR_MATRIX_SCALE},
        {"scale 1 2 1", {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0}, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
        {"within tolerance", {1.004f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.998f, 0}, 0},
    };
    for (const Case& test : cases) {
        GrMatrix m;
        Rows(&m, test.rows);
        EXPECT_EQ(m.flags, test.flags) << test.name;
    }
    // The third component of each 2D row lands in the translation column, and the third row
    // becomes that of the identity. The axes have lengths 1 and 3, hence both scale flags.
    const float u[3] = {1, 0, 4}, v[3] = {0, 3, 5};
    GrMatrix m;
    GrMatrixFrom2d(&m, u, v);
    EXPECT_EQ(m.flags, (uint32_t)(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE));
    EXPECT_EQ(m.m[1][3], 5.0f);
    EXPECT_EQ(m.m[2][2], 1.0f);
}

// Returns rotation times shape, so a point is scaled and sheared first, then turned, and shifted
// last by an offset the shape does not scale. The shape is triangular: its determinant is the
// product of three scales of at least 0.2, so its size is at least about 0.008 and the result can
// be inverted. Mirroring negates one scale and with it the determinant.
GrMatrix RandomAffine(std::mt19937& random, bool mirror) {
    std::uniform_real_distribution<float> unit(-1, 1), scale(0.2f, 5), angle(-PI, PI), shift(-1000, 1000);
    // Rotation about a random axis, then scale and shear, then translation.
    float ax = unit(random), ay = unit(random), az = unit(random);
    // The small addend keeps the division defined even if all three components come out as zero.
    float len = sqrtf(ax * ax + ay * ay + az * az) + 1e-6f;
    ax /= len, ay /= len, az /= len;
    float a = angle(random), c = cosf(a), s = sinf(a), t = 1 - c;
    GrMatrix rotation;
    // The elements of a braced list are evaluated from left to right, so the random draws inside
    // it happen in a fixed order.
    Rows(&rotation, {t * ax * ax + c, t * ax * ay - s * az, t * ax * az + s * ay, shift(random),
                     t * ax * ay + s * az, t * ay * ay + c, t * ay * az - s * ax, shift(random),
                     t * ax * az - s * ay, t * ay * az + s * ax, t * az * az + c, shift(random)});
    GrMatrix shape;
    Rows(&shape, {scale(random) * (mirror ? -1 : 1), unit(random) * 0.5f, 0, 0, 0, scale(random),
                  unit(random) * 0.5f, 0, 0, 0, scale(random), 0});
    GrMatrix result;
    GrMatrixMultiply(&result, rotation, shape);
    return result;
}

// Mirrored transforms invert like any other: only a singular one gives zero.
TEST(GrMatrix, RandomAffineTimesItsInverseIsTheIdentity) {
    std::mt19937 random(45);
    for (int i = 0; i < 2000; ++i) {
        // Odd rounds are mirrored. The inverse starts as a copy because GrMatrixInvert works in
        // place and the original is still needed for the product.
        GrMatrix m = RandomAffine(random, i % 2 == 1), inverse = m, product;
        GrMatrixInvert(&inverse);
        GrMatrixMultiply(&product, m, inverse);
        // The translation column gets ten times the tolerance, since offsets of up to 1000 magnify
        // the rounding errors of the inverted coefficients.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, c == 3 ? 5e-2f : 5e-3f) << i;
        EXPECT_EQ(inverse.flags, m.flags);
    }
    GrMatrix mirror;
    // This maps x to 3 - x, which is its own inverse, so x = 1 must come back as 2 while y stays
    // the same.
    Rows(&mirror, {-1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 0});
    GrMatrixInvert(&mirror);
    GrVec3 back = GrMatrixTransformPoint(mirror, {1, 2, 3});
    EXPECT_EQ(back.x, 2.0f);
    EXPECT_EQ(back.y, 2.0f);

    GrMatrix flat;
    // The third column is zero, so depth is lost and no inverse exists. All twelve elements must
    // become zero, yet the flags keep the value they had before the call.
    Rows(&flat, {1, 0, 0, 3, 0, 1, 0, 4, 0, 0, 0, 5});
    uint32_t flags = flat.flags;
    GrMatrixInvert(&flat);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(flat.m[r][c], 0.0f);
    EXPECT_EQ(flat.flags, flags);
}

TEST(GrMatrix, ProductsTranslationsAndRigidInverse) {
    GrMatrix turn, move, both;
    Rows(&turn, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
    Rows(&move, {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0});
    // The point (1, 0, 0) moves to (11, 0, 0) and the quarter turn takes it to (0, 11, 0). The
    // opposite order would give (10, 1, 0).
    GrMatrixMultiply(&both, turn, move);  // move first, then turn
    GrVec3 p = GrMatrixTransformPoint(both, {1, 0, 0});
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 11.0f);
    // The offset is applied before the turn, so a step along x shows up as a translation along y.
    GrMatrixPreTranslate(&both, turn, {1, 0, 0});
    EXPECT_EQ(both.m[1][3], 1.0f);
    GrMatrixTranslate(&both, {0, 0, 2}, turn);
    EXPECT_EQ(both.m[2][3], 2.0f);

    GrMatrix scaled;
    // A quarter turn with uniform scale 2. The rigid inverse must agree with the general one here,
    // so it has to allow for a uniform scale and not merely transpose the rotation.
    Rows(&scaled, {0, -2, 0, 4, 2, 0, 0, 6, 0, 0, 2, 8});
    GrMatrix rigid = scaled, general = scaled;
    GrMatrixInvertRigid(&rigid);
    GrMatrixInvert(&general);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(rigid.m[r][c], general.m[r][c], 1e-5f);
    EXPECT_EQ(GrMatrixGetMaxScale(scaled), 2.0f);

    GrMatrix look;
    // The eye must map to the origin. One unit ahead gives z = 2 because the direction passed in
    // has length 2, and the flags still report only a rotation.
    GrMatrixLookAlong(&look, {5, 5, 5}, {0, 2, 0}, {0, 0, 1});
    GrVec3 eye = GrMatrixTransformPoint(look, {5, 5, 5});
    GrVec3 ahead = GrMatrixTransformPoint(look, {5, 6, 5});
    EXPECT_EQ(eye.x + eye.y + eye.z, 0.0f);
    EXPECT_EQ(ahead.z, 2.0f);  // the direction row is not normalised
    EXPECT_EQ(look.flags, (uint32_t)GR_MATRIX_ROTATE);
}

// Matrices that must not place anything; NaN fails every comparison and
// must still count as bad.
TEST(GrMatrix, BadMatricesAreRecognised) {
    const float inf = INFINITY, nan = NAN;
    struct Case {
        const char* name;
        int row, column;
        float value;
        bool bad;
    } cases[] = {
        {"identity", 0, 0, 1, false},
        {"far but inside", 1, 3, 999999, false},
        {"translation at the limit", 1, 3, -1000000, true},
        {"infinite coefficient", 2, 1, inf, true},
        {"NaN coefficient", 0, 2, nan, true},
        {"NaN translation", 2, 3, nan, true},
        {"infinite translation", 0, 3, -inf, true},
        {"row length overflows", 1, 1, 3e19f, true},
    };
    for (const Case& test : cases) {
        GrMatrix m;
        GrMatrixIdentity(&m);
        m.m[test.row][test.column] = test.value;
        EXPECT_EQ(GrMatrixIsBad(m), test.bad) << test.name;
    }
}

TEST(GrBound, BuildersKeepEveryPointInside) {
    GrBound b;
    const GrVec3 one = {3, 4, 5};
    GrBoundFromPoints(&b, 1, &one, sizeof(one));
    EXPECT_EQ(b.centre.x + b.centre.y + b.centre.z, 12.0f);
    EXPECT_EQ(b.m_sphereRadius, 0.0f);
    EXPECT_EQ(b.m_boxExtent.x + b.m_boxExtent.y + b.m_boxExtent.z, 0.0f);
    // A count of zero is accepted with a null pointer and gives a zero radius.
    GrBoundFromPoints(&b, 0, nullptr, 12);
    EXPECT_EQ(b.m_sphereRadius, 0.0f);

    // Points read at a stride, with other data between them.
    struct Vertex {
        GrVec3 p;
        uint32_t color;
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coord(-50, 50);
    std::vector<Vertex> vertices(500);
    // The cloud is ten times flatter in y than in x and z, so the three extents differ clearly.
    for (auto& v : vertices)
        v.p = {coord(random), coord(random) * 0.1f, coord(random)};
    GrBoundFromPoints(&b, (uint32_t)vertices.size(), vertices.data(), sizeof(Vertex));
    float boxRadius = sqrtf(b.m_boxExtent.x * b.m_boxExtent.x + b.m_boxExtent.y * b.m_boxExtent.y +
                            b.m_boxExtent.z * b.m_boxExtent.z);
    // The radius must be strictly below the half diagonal of the box, so a builder that simply
    // wrapped a sphere around the box corners would fail.
    EXPECT_LT(b.m_sphereRadius, boxRadius);
    for (auto& v : vertices) {
        float dx = v.p.x - b.centre.x, dy = v.p.y - b.centre.y, dz = v.p.z - b.centre.z;
        // There is no tolerance on purpose: a point left outside by rounding could be culled while
        // it is still visible.
        EXPECT_LE(sqrtf(dx * dx + dy * dy + dz * dz), b.m_sphereRadius);
        EXPECT_LE(fabsf(dx), b.m_boxExtent.x);
    }

    const float spheres[2][4] = {{0, 0, 0, 1}, {10, 0, 0, 2}};
    // Along x the spheres cover -1 to 12, which gives centre 5.5 and half size 6.5. A NaN radius
    // further down must collapse to a zero bound instead of spreading.
    GrBoundFromSpheres(&b, 2, spheres);
    EXPECT_EQ(b.centre.x, 5.5f);
    EXPECT_EQ(b.m_boxExtent.x, 6.5f);
    const float broken[1][4] = {{0, 0, 0, NAN}};
    GrBoundFromSpheres(&b, 1, broken);
    EXPECT_EQ(b.m_sphereRadius, 0.0f);
    EXPECT_EQ(b.m_boxExtent.x, 0.0f);
}

TEST(GrBound, RaysConesAndBoxes) {
    GrBound b;
    GrBoundFromBox(&b, {-1, -1, -1}, {1, 1, 1});  // radius sqrt(3)
    // The ray meets the bounding sphere, not the box: 10 - 1.732 is about 8.27, where the box face
    // would give 9. A start inside the sphere gives 0 and a miss gives infinity.
    EXPECT_NEAR(GrBoundRayDistance(b, {0, -10, 0}, {0, 1, 0}), 10 - sqrtf(3), 1e-5f);
    EXPECT_EQ(GrBoundRayDistance(b, {0, 0, 0}, {0, 1, 0}), 0.0f);
    EXPECT_TRUE(isinf(GrBoundRayDistance(b, {0, -10, 5}, {0, 1, 0})));
    EXPECT_TRUE(isinf(GrBoundRayDistance(b, {0, 10, 0}, {0, 1, 0})));  // behind the start: measured at 0
    // After 10 units the cone is about 2 wide to each side, and the sphere adds 1.73. An offset of
    // 3 is therefore within reach and one of 5 is not.
    EXPECT_TRUE(GrBoundInCone(b, {0, -10, 3}, {0, 1, 0}, 0.2f));
    EXPECT_FALSE(GrBoundInCone(b, {0, -10, 5}, {0, 1, 0}, 0.2f));
    EXPECT_TRUE(GrBoxesOverlap(b, {0.5f, 0.5f, 0.5f}, {3, 3, 3}));
    EXPECT_FALSE(GrBoxesOverlap(b, {1, 0, 0}, {3, 3, 3}));  // touching faces do not overlap
}

// A box-shaped view: sides at x = +-10 and z = +-10, the eye at y = 0, the
// far plane at y = 100.
const GrPlane VIEW[5] = {{1, 0, 0, -10}, {0, 0, 1, -10}, {-1, 0, 0, -10}, {0, 0, -1, -10}, {0, 1, 0, -100}};

// Radius and extent are given separately, so a case can make the sphere and the box disagree and
// show which of the two decides.
GrBound Bound(GrVec3 centre, float radius, float extent) { return {centre, radius, {extent, extent, extent}}; }

// Plane normals point outwards, so a positive distance is outside. A bound is rejected when either
// its sphere or its box lies beyond a view plane: at x = 12 a radius of 2 touches the side at 10,
// but an extent of 1 stops at 11. An occluder hides a bound only if the whole sphere fits inside,
// so radius 6 stays visible between sides at 5.
TEST(GrBound, TestView) {
    const GrPlane occluder[5] = {{1, 0, 0, -5}, {-1, 0, 0, -5}, {0, 0, 1, -5}, {0, 0, -1, -5}, {0, 1, 0, -60}};
    struct Case {
        const char* name;
        GrBound bound;
        float farDist;
        bool visible;
        float depth;
    } cases[] = {
        {"a touching sphere whose box is outside", Bound({12, 50, 0}, 2, 1), 100, false, 0},
        {"a touching sphere whose box touches", Bound({12, 50, 0}, 2, 2), 100, true,
         48 * 0.9990234375f / 100 + 0.0009765625f},
        {"a zero bound inside", Bound({8, 50, 0}, 0, 0), 100, true, 50 * 0.9990234375f / 100 + 0.0009765625f},
        {"beyond the far plane", Bound({0, 103, 0}, 2, 1), 100, false, 0},
        {"behind the eye", Bound({0, -103, 0}, 2, 1), 100, false, 0},
        {"inside plane 0, outside plane 2", Bound({-13, 50, 0}, 2, 1), 100, false, 0},
        {"inside an occluder", Bound({0, 50, 0}, 1, 1), 100, false, 0},
        {"larger than the occluder", Bound({0, 50, 0}, 6, 1), 100, true, 44 * 0.9990234375f / 100 + 0.0009765625f},
        {"no far distance", Bound({0, 100, 0}, 0, 0), 0, true, 0.0009765625f},
    };
    for (const Case& test : cases) {
        // Starts at a value no case expects, so a call that leaves the depth unwritten is noticed
        // even when the bound is hidden.
        float depth = -1;
        EXPECT_EQ(GrBoundTestView(test.bound, VIEW, test.farDist, 5, occluder, &depth), test.visible) << test.name;
        EXPECT_FLOAT_EQ(depth, test.depth) << test.name;
    }
}

TEST(GrBound, ARadiusBelowTheBoxIsReported) {
    // A box reaching 2 from the centre cannot lie within a sphere of radius 1. The quoted text has
    // to match the asserted expression.
    float depth;
    EXPECT_ASSERTION(GrBoundTestView(Bound({0, 50, 0}, 1, 2), VIEW, 100, 0, nullptr, &depth),
                     "minBoxDist <= m_sphereRadius");
}

}  // namespace grbound_test
