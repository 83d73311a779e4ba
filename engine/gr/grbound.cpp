/*
 * Builds bounding volumes, tests them against planes, boxes, cones, rays and views, and does the
 * affine matrix arithmetic used beside them. A bound holds a box and a sphere around one shared
 * centre, so a test can reject cheaply with the sphere and refine with the box. Matrices are 3 x
 * 4, act on column vectors and keep the translation in the last column. Their flags record what
 * the 3 x 3 part may contain; products combine them by OR, and some routines trust them without
 * looking at the elements, so elements and flags must change together.
 */
#include "engine/gr/grbound.h"

#include "base/rtl/err.h"

#include <float.h>
#include <math.h>
#include <string.h>

namespace {

// A true distance only when the plane's normal (a, b, c) has unit length; the view test compares
// it with radii and treats positive values as outside.
inline float Distance(const GrPlane& plane, const GrVec3& p) {
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

void CheckInvariant(const GrBound& b) {
    ASSERT_TEXT((b.m_sphereRadius + GR_BOUND_TOLERANCE >= b.m_boxExtent.x) ||
                    (b.m_sphereRadius + GR_BOUND_TOLERANCE >= b.m_boxExtent.y) ||
                    (b.m_sphereRadius + GR_BOUND_TOLERANCE >= b.m_boxExtent.z),
                "(m_sphereRadius + TOLERANCE >= m_boxExtent.x) || (m_sphereRadius + TOLERANCE >= m_boxExtent.y) || "
                "(m_sphereRadius + TOLERANCE >= m_boxExtent.z)");
}

void SetBox(GrBound* bound, const GrVec3& lo, const GrVec3& hi) {
    bound->centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    bound->m_boxExtent = {(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
}

// Flags of a 3 x 3 part from its off-diagonal test and the rows' squared lengths.
uint32_t ScaleFlags(float l0, float l1, float l2) {
    uint32_t flags = 0;
    // The lengths are squared, so the tolerance of 0.01 allows about half a percent of scale. Rows
    // scaled by 2, 2 and 1 give 4, 4 and 1: the first test sets the scale flag, and |4 - 1| then
    // adds the non-uniform one.
    if (fabsf(l0 - 1) > 0.01f || fabsf(l1 - 1) > 0.01f || fabsf(l2 - 1) > 0.01f) {
        flags |= GR_MATRIX_SCALE;
        if (fabsf(l0 - l1) > 0.01f || fabsf(l0 - l2) > 0.01f)
            flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
    return flags;
}

inline float RowLength2(const float* row) { return row[0] * row[0] + row[1] * row[1] + row[2] * row[2]; }

// result = a x b for plain 3 x 4 arrays; result may not alias.
void Multiply(float r[3][4], const float a[3][4], const float b[3][4]) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        // The fourth row is taken as 0 0 0 1, so a's own translation is added once, unscaled.
        r[i][3] = a[i][0] * b[0][3] + a[i][1] * b[1][3] + a[i][2] * b[2][3] + a[i][3];
    }
}

}  // namespace

// Bounds.

void GrBoundSetZero(GrBound* bound) { memset(bound, 0, sizeof(*bound)); }

// The sphere reaches the box corners: its radius is the half diagonal, the length of the extent
// vector.
void GrBoundFromBox(GrBound* bound, const GrVec3& minimum, const GrVec3& maximum) {
    SetBox(bound, minimum, maximum);
    bound->m_sphereRadius = sqrtf(GrVecDot(bound->m_boxExtent, bound->m_boxExtent));
    CheckInvariant(*bound);
}

// Takes two passes, because the radius is measured from a centre known only once the box is
// complete. Each element must begin with three floats; stride is in bytes. No points give the zero
// bound.
void GrBoundFromPoints(GrBound* bound, uint32_t count, const void* first, uint32_t stride) {
    if (!count) {
        GrBoundSetZero(bound);
        return;
    }
    ASSERT(first);
    auto point = [&](uint32_t i) {
        GrVec3 p;
        // Copying the bytes keeps the read valid when the stride leaves positions unaligned for a
        // GrVec3.
        memcpy(&p, (const uint8_t*)first + (size_t)i * stride, sizeof(p));
        return p;
    };
    GrVec3 lo = point(0), hi = lo;
    for (uint32_t i = 1; i < count; ++i) {
        GrVec3 p = point(i);
        lo = {fminf(lo.x, p.x), fminf(lo.y, p.y), fminf(lo.z, p.z)};
        hi = {fmaxf(hi.x, p.x), fmaxf(hi.y, p.y), fmaxf(hi.z, p.z)};
    }
    SetBox(bound, lo, hi);
    // The farthest point gives a sphere no larger than the half diagonal would. For (1,0,0),
    // (-1,0,0), (0,1,0) and (0,-1,0) the radius is 1, while the half diagonal is about 1.41.
    float far2 = 0;
    for (uint32_t i = 0; i < count; ++i) {
        GrVec3 d = GrVecSub(point(i), bound->centre);
        far2 = fmaxf(far2, GrVecDot(d, d));
    }
    bound->m_sphereRadius = sqrtf(far2);
    CheckInvariant(*bound);
}

// Each sphere is x, y, z, radius and enters the box as its own enclosing cube. Unit spheres at x =
// -1 and x = 1 give extents (2, 1, 1) and a radius of sqrt(6), about 2.45.
void GrBoundFromSpheres(GrBound* bound, uint32_t count, const float (*spheres)[4]) {
    if (!ALWAYS(count) || !spheres) {
        GrBoundSetZero(bound);
        return;
    }
    GrVec3 lo = {spheres[0][0] - spheres[0][3], spheres[0][1] - spheres[0][3], spheres[0][2] - spheres[0][3]};
    GrVec3 hi = {spheres[0][0] + spheres[0][3], spheres[0][1] + spheres[0][3], spheres[0][2] + spheres[0][3]};
    for (uint32_t i = 1; i < count; ++i) {
        const float* s = spheres[i];
        lo = {fminf(lo.x, s[0] - s[3]), fminf(lo.y, s[1] - s[3]), fminf(lo.z, s[2] - s[3])};
        hi = {fmaxf(hi.x, s[0] + s[3]), fmaxf(hi.y, s[1] + s[3]), fmaxf(hi.z, s[2] + s[3])};
    }
    SetBox(bound, lo, hi);
    bound->m_sphereRadius = sqrtf(GrVecDot(bound->m_boxExtent, bound->m_boxExtent));
    // Only invalid input (a negative radius, NaN) can break the invariant.
    const GrVec3& e = bound->m_boxExtent;
    float r = bound->m_sphereRadius + GR_BOUND_TOLERANCE;
    // Comparisons with NaN are false, so a NaN radius fails all three and the bound is zeroed.
    if (!(r >= e.x || r >= e.y || r >= e.z))
        GrBoundSetZero(bound);
}

float GrPlaneDistance(const GrBound& bound, const GrPlane& plane) { return Distance(plane, bound.centre); }

// The comparisons are strict: boxes that only share a face do not overlap, and a bound with zero
// extent on some axis overlaps nothing.
bool GrBoxesOverlap(const GrBound& bound, const GrVec3& minimum, const GrVec3& maximum) {
    const GrVec3& c = bound.centre;
    const GrVec3& e = bound.m_boxExtent;
    return fmaxf(c.x - e.x, minimum.x) < fminf(c.x + e.x, maximum.x) &&
           fmaxf(c.y - e.y, minimum.y) < fminf(c.y + e.y, maximum.y) &&
           fmaxf(c.z - e.z, minimum.z) < fminf(c.z + e.z, maximum.z);
}

// The centre seen from a start along a unit direction: *along is how far
// ahead of the start it lies (0 when behind), the result its offset from
// that point.
static GrVec3 Approach(const GrBound& bound, const GrVec3& start, const GrVec3& direction, float* along) {
    GrVec3 d = GrVecSub(bound.centre, start);
    float g = GrVecDot(d, direction);
    if (g > 0)
        d = {d.x - g * direction.x, d.y - g * direction.y, d.z - g * direction.z};
    else
        g = 0;
    *along = g;
    return d;
}

// The cone's radius at depth g is g * slope, and the sphere's radius is added to it across the
// axis. With slope 0.5, a centre 10 ahead and 6 off the axis passes from radius 1 upwards. Behind
// the apex g is 0, so only a sphere reaching the apex passes. The axis must be a unit vector.
bool GrBoundInCone(const GrBound& bound, const GrVec3& apex, const GrVec3& axis, float slope) {
    float g;
    GrVec3 d = Approach(bound, apex, axis, &g);
    return g * slope + bound.m_sphereRadius >= sqrtf(GrVecDot(d, d));
}

// Distance to where the ray enters the sphere, INFINITY for a miss and 0 when the origin is
// inside. With g = 10, radius 5 and the centre 3 off the ray, the half chord is sqrt(25 - 9) = 4
// and the result 6.
float GrBoundRayDistance(const GrBound& bound, const GrVec3& origin, const GrVec3& direction) {
    float g;
    GrVec3 d = Approach(bound, origin, direction, &g);
    float r2 = bound.m_sphereRadius * bound.m_sphereRadius;
    float d2 = GrVecDot(d, d);
    if (r2 < d2)
        return INFINITY;
    return fmaxf(0.0f, g - sqrtf(r2 - d2));
}

// Returns false for a bound that is out of view or hidden; *depth is then 0. Planes face outwards
// and need unit normals: 0 to 3 are the sides, with 0 opposite 2 and 1 opposite 3, and 4 is the
// plane from which depth is measured. The sphere decides first, and only planes it leaves in doubt
// are marked for the box test.
bool GrBoundTestView(const GrBound& bound, const GrPlane planes[5], float farDist, uint32_t occluderPlanes,
                     const GrPlane* occluders, float* depth) {
    *depth = 0;
    const GrVec3& c = bound.centre;
    const GrVec3& e = bound.m_boxExtent;
    const float r = bound.m_sphereRadius;
    const float minBoxDist = fminf(e.x, fminf(e.y, e.z));
    ASSERT_TEXT(minBoxDist <= r, "minBoxDist <= m_sphereRadius");
    unsigned marked = 0;

    // v is negative in front of plane 4, so the sphere is rejected when wholly behind it or wholly
    // beyond farDist.
    float v = Distance(planes[4], c);
    if (v > r || v < -farDist - r)
        return false;
    // A box reaches at least its smallest extent along any unit normal, so a centre no farther out
    // than that has a box touching the plane, and the corner test could not reject it.
    if (v > minBoxDist)
        marked |= 1u << 4;

    for (int side = 0; side < 2; ++side) {
        float d = Distance(planes[side], c);
        if (d > r)
            return false;
        if (d < -r) {
            // Wholly inside this side: only the opposite one can cull.
            float opposite = Distance(planes[side + 2], c);
            if (opposite > r)
                return false;
            if (opposite > minBoxDist)
                marked |= 1u << (side + 2);
        } else if (d > minBoxDist) {
            marked |= 1u << side;
        }
    }

    for (int i = 0; i < 5; ++i) {
        if (!(marked >> i & 1))
            continue;
        const GrPlane& p = planes[i];
        // The corner lying deepest against the normal; if even that one is outside, so is the
        // whole box.
        GrVec3 corner = {p.a > 0 ? c.x - e.x : c.x + e.x, p.b > 0 ? c.y - e.y : c.y + e.y,
                         p.c > 0 ? c.z - e.z : c.z + e.z};
        if (Distance(p, corner) > 0)
            return false;
    }

    // Occluder planes come in groups of five, and a sphere wholly inside all five of a group is
    // hidden. A trailing incomplete group is ignored: 7 planes make one group.
    for (uint32_t group = 0; occluders && group + 5 <= occluderPlanes; group += 5) {
        bool inside = true;
        for (uint32_t i = 0; i < 5 && inside; ++i)
            inside = Distance(occluders[group + i], c) <= -r;
        if (inside)
            return false;
    }

    // Nearer bounds get larger values: v = r gives 1, and v = r - farDist gives 0.0009765625. With
    // farDist 100, r 10 and v -50 the result is about 0.4006. A farDist of 0 can produce 0 / 0,
    // and that NaN is replaced by the small constant.
    float sortDepth = ((v + farDist - r) * 0.9990234375f) / farDist + 0.0009765625f;
    *depth = isnan(sortDepth) ? 0.0009765625f : sortDepth;
    return true;
}

GrVec3 GrVecNormalise(const GrVec3& v) {
    float len2 = GrVecDot(v, v);
    // A zero vector, or one with NaN in it, comes back unchanged instead of being divided by its
    // length.
    if (!(len2 > 0))
        return v;
    float scale = 1.0f / sqrtf(len2);
    return {v.x * scale, v.y * scale, v.z * scale};
}

// Matrices.

void GrMatrixIdentity(GrMatrix* matrix) {
    memset(matrix, 0, sizeof(*matrix));
    matrix->m[0][0] = matrix->m[1][1] = matrix->m[2][2] = 1;
}

void GrMatrixFromRows(GrMatrix* matrix, const float row0[4], const float row1[4], const float row2[4]) {
    memcpy(matrix->m[0], row0, 4 * sizeof(float));
    memcpy(matrix->m[1], row1, 4 * sizeof(float));
    memcpy(matrix->m[2], row2, 4 * sizeof(float));
    const float(*m)[4] = matrix->m;
    // Any nonzero off-diagonal element counts as rotation, with no tolerance.
    uint32_t flags = (m[0][1] != 0 || m[0][2] != 0 || m[1][0] != 0 || m[1][2] != 0 || m[2][0] != 0 || m[2][1] != 0)
                         ? (uint32_t)GR_MATRIX_ROTATE
                         : 0u;
    matrix->flags = flags | ScaleFlags(RowLength2(m[0]), RowLength2(m[1]), RowLength2(m[2]));
}

// The third element of each row is its translation and moves to column 3; z passes through
// unchanged. Only the two given rows are compared for scale, so a factor of 2 in both counts as
// uniform.
void GrMatrixFrom2d(GrMatrix* matrix, const float row0[3], const float row1[3]) {
    const float r0[4] = {row0[0], row0[1], 0, row0[2]};
    const float r1[4] = {row1[0], row1[1], 0, row1[2]};
    const float r2[4] = {0, 0, 1, 0};
    memcpy(matrix->m[0], r0, sizeof(r0));
    memcpy(matrix->m[1], r1, sizeof(r1));
    memcpy(matrix->m[2], r2, sizeof(r2));
    float l0 = row0[0] * row0[0] + row0[1] * row0[1];
    float l1 = row1[0] * row1[0] + row1[1] * row1[1];
    uint32_t flags = row0[1] != 0 || row1[0] != 0 ? (uint32_t)GR_MATRIX_ROTATE : 0u;
    if (fabsf(l0 - 1) > 0.01f || fabsf(l1 - 1) > 0.01f) {
        flags |= GR_MATRIX_SCALE;
        if (fabsf(l0 - l1) > 0.01f)
            flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
    matrix->flags = flags;
}

// The product applies b to a point first, then a. It is built in a local, so result may be a or b.
// Flags only accumulate: scales of 2 and 0.5 multiply to 1 but keep the scale flag.
void GrMatrixMultiply(GrMatrix* result, const GrMatrix& a, const GrMatrix& b) {
    GrMatrix r;
    Multiply(r.m, a.m, b.m);
    r.flags = a.flags | b.flags;
    *result = r;
}

// The caller gives the rows' flags: none are derived from them.
void GrMatrixMultiplyRows(GrMatrix* result, const float row0[4], const float row1[4], const float row2[4],
                          uint32_t flags, const GrMatrix& b) {
    const float rows[3][4] = {{row0[0], row0[1], row0[2], row0[3]},
                              {row1[0], row1[1], row1[2], row1[3]},
                              {row2[0], row2[1], row2[2], row2[3]}};
    GrMatrix r;
    Multiply(r.m, rows, b.m);
    r.flags = flags | b.flags;
    *result = r;
}

// Here the rows stand on the right, so they act on a point before a does.
void GrMatrixMultiplyByRows(GrMatrix* result, const GrMatrix& a, const float row0[4], const float row1[4],
                            const float row2[4], uint32_t flags) {
    const float rows[3][4] = {{row0[0], row0[1], row0[2], row0[3]},
                              {row1[0], row1[1], row1[2], row1[3]},
                              {row2[0], row2[1], row2[2], row2[3]}};
    GrMatrix r;
    Multiply(r.m, a.m, rows);
    r.flags = flags | a.flags;
    *result = r;
}

// Moves after a, so the offset is not affected by a's rotation or scale.
void GrMatrixTranslate(GrMatrix* result, const GrVec3& offset, const GrMatrix& a) {
    *result = a;
    result->m[0][3] += offset.x;
    result->m[1][3] += offset.y;
    result->m[2][3] += offset.z;
}

// Moves before a, so the offset goes through a's 3 x 3 part: if a scales by 2, an offset of 1
// moves the result by 2.
void GrMatrixPreTranslate(GrMatrix* result, const GrMatrix& a, const GrVec3& offset) {
    GrMatrix r = a;
    for (int i = 0; i < 3; ++i)
        r.m[i][3] = a.m[i][0] * offset.x + a.m[i][1] * offset.y + a.m[i][2] * offset.z + a.m[i][3];
    *result = r;
}

// General inverse: the transposed cofactors over the determinant, then the translation as minus
// the inverse times the old one. A singular matrix becomes all zeros.
void GrMatrixInvert(GrMatrix* matrix) {
    float(*m)[4] = matrix->m;
    float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    // Mirrored transforms (negative determinant) are ordinary affine maps and
    // invert; only a (near) singular one has no inverse.
    if (!(fabsf(det) > 1e-8f)) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                m[i][j] = 0;
        return;
    }
    float inv = 1.0f / det;
    float r[3][3];
    r[0][0] = c00 * inv;
    r[1][0] = c01 * inv;
    r[2][0] = c02 * inv;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
    // Saved first, because the loop overwrites column 3 row by row while later rows still need the
    // whole old translation.
    float t[3] = {m[0][3], m[1][3], m[2][3]};
    for (int i = 0; i < 3; ++i) {
        m[i][0] = r[i][0];
        m[i][1] = r[i][1];
        m[i][2] = r[i][2];
        m[i][3] = -(r[i][0] * t[0] + r[i][1] * t[1] + r[i][2] * t[2]);
    }
}

// For rotation with uniform scale s the inverse is the transpose over s squared, and row 0 alone
// supplies that square. With scale 2, an element 2 becomes 2 / 4 = 0.5.
void GrMatrixInvertRigid(GrMatrix* matrix) {
    ASSERT(!(matrix->flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)));
    float(*m)[4] = matrix->m;
    float len2 = RowLength2(m[0]);
    float inv = len2 > 0 ? 1.0f / len2 : 0.0f;
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m[j][i] * inv;
    float t[3] = {m[0][3], m[1][3], m[2][3]};
    for (int i = 0; i < 3; ++i) {
        m[i][0] = r[i][0];
        m[i][1] = r[i][1];
        m[i][2] = r[i][2];
        m[i][3] = -(r[i][0] * t[0] + r[i][1] * t[1] + r[i][2] * t[2]);
    }
}

// Trusts the flags: without the scale flag the answer is 1 whatever the elements hold, and without
// the non-uniform flag row 0 speaks for all rows.
float GrMatrixGetMaxScale(const GrMatrix& matrix) {
    if (!(matrix.flags & GR_MATRIX_SCALE))
        return 1;
    float len2 = RowLength2(matrix.m[0]);
    if (matrix.flags & GR_MATRIX_NON_UNIFORM_SCALE)
        len2 = fmaxf(len2, fmaxf(RowLength2(matrix.m[1]), RowLength2(matrix.m[2])));
    return sqrtf(len2);
}

bool GrMatrixIsBad(const GrMatrix& matrix) {
    for (int i = 0; i < 3; ++i) {
        // Comparisons that NaN fails, so NaN counts as bad.
        if (!(RowLength2(matrix.m[i]) <= FLT_MAX) || !(fabsf(matrix.m[i][3]) < 1000000.0f))
            return true;
    }
    return false;
}

// Bits of what select the parts to remove: 1 translation, 2 rotation, 4 scale. Removing rotation
// alone leaves the row lengths on the diagonal, always non-negative, so mirroring is lost too; 2
// and 4 together leave an identity 3 x 3 part.
void GrMatrixDecompose(GrMatrix* matrix, uint32_t what) {
    float(*m)[4] = matrix->m;
    if (what & 2) {
        for (int i = 0; i < 3; ++i) {
            float len = what & 4 ? 1.0f : sqrtf(RowLength2(m[i]));
            m[i][0] = m[i][1] = m[i][2] = 0;
            m[i][i] = len;
        }
        matrix->flags &= ~GR_MATRIX_ROTATE;
    } else if (what & 4) {
        for (int i = 0; i < 3; ++i) {
            float len2 = RowLength2(m[i]);
            if (len2 > 0) {
                float scale = 1.0f / sqrtf(len2);
                m[i][0] *= scale;
                m[i][1] *= scale;
                m[i][2] *= scale;
            }
        }
    }
    if (what & 1)
        m[0][3] = m[1][3] = m[2][3] = 0;
    if (what & 4)
        matrix->flags &= ~(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
}

// The rows are the view's axes, and the last column sends eye to the origin. direction is used as
// given, so it must be a unit vector, and up must not be parallel to it: the cross product would
// be zero and leave rows 0 and 1 empty.
void GrMatrixLookAlong(GrMatrix* result, const GrVec3& eye, const GrVec3& direction, const GrVec3& up) {
    GrVec3 row0 = GrVecNormalise(GrVecCross(up, direction));
    GrVec3 row1 = GrVecNormalise(GrVecCross(direction, row0));
    const GrVec3 rows[3] = {row0, row1, direction};
    for (int i = 0; i < 3; ++i) {
        result->m[i][0] = rows[i].x;
        result->m[i][1] = rows[i].y;
        result->m[i][2] = rows[i].z;
        result->m[i][3] = -GrVecDot(rows[i], eye);
    }
    result->flags = GR_MATRIX_ROTATE;
}

GrVec3 GrMatrixTransformPoint(const GrMatrix& matrix, const GrVec3& p) {
    const float(*m)[4] = matrix.m;
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}
