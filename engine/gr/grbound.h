// Bounds and matrices: the value types every drawable thing carries.
//
// A bound is a sphere and an axis-aligned box around one centre; the zero
// bound is the bound of nothing.  A matrix is an affine 3 x 4 transform (row
// i: the coefficients of output coordinate i, then its translation) with
// classification flags.  All arithmetic is single precision.  Radii and
// normalisations take exact square roots: a table root may fall short of the
// true radius, and a bound that is too small culls what is visible.
#pragma once

#include <stdint.h>

struct GrVec3 {
    float x, y, z;
};

struct GrBound {
    GrVec3 centre;
    float  m_sphereRadius;
    GrVec3 m_boxExtent;  // half sizes
};

// Signed distance a x + b y + c z + d, positive outside.
struct GrPlane {
    float a, b, c, d;
};

enum : uint32_t {
    GR_MATRIX_ROTATE            = 0x1,
    GR_MATRIX_SCALE             = 0x2,
    GR_MATRIX_NON_UNIFORM_SCALE = 0x4,  // always with GR_MATRIX_SCALE
    GR_MATRIX_SHEAR             = 0x8,
    GR_MATRIX_ORTHOGRAPHIC      = 0x10,
};

struct GrMatrix {
    float    m[3][4];
    uint32_t flags;
};

// The five outward planes of a view pyramid (four sides, 0 facing 2 and 1
// facing 3, then the far plane) and its five points (the eye, then the four
// far corners), with the far distance.
struct GrViewPyramid {
    GrPlane planes[5];
    GrVec3  points[5];
    float   farDist;
};

constexpr float GR_BOUND_TOLERANCE = 1.0f;

// Vectors.
inline float  GrVecDot(const GrVec3& a, const GrVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline GrVec3 GrVecSub(const GrVec3& a, const GrVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline GrVec3 GrVecCross(const GrVec3& a, const GrVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Unit length; a zero vector stays zero.
GrVec3 GrVecNormalise(const GrVec3& v);

// Bounds.
void  GrBoundSetZero(GrBound* bound);
void  GrBoundFromBox(GrBound* bound, const GrVec3& minimum, const GrVec3& maximum);
// count positions read every `stride` bytes; 0 positions give the zero bound.
void  GrBoundFromPoints(GrBound* bound, uint32_t count, const void* first, uint32_t stride);
// Spheres of x, y, z, radius; count must not be 0.
void  GrBoundFromSpheres(GrBound* bound, uint32_t count, const float (*spheres)[4]);
float GrPlaneDistance(const GrBound& bound, const GrPlane& plane);
bool  GrBoxesOverlap(const GrBound& bound, const GrVec3& minimum, const GrVec3& maximum);
bool  GrBoundInCone(const GrBound& bound, const GrVec3& apex, const GrVec3& axis, float slope);
// Distance along a unit direction to where the line enters the sphere: 0
// from inside, +infinity on a miss.
float GrBoundRayDistance(const GrBound& bound, const GrVec3& origin, const GrVec3& direction);
// Whether the bound can be seen: the view pyramid's planes and far distance,
// then occluder volumes of five planes each (occluderPlanes counts planes).
// A visible bound gets a sort depth in (0, 1]: about 1/1024 at the eye and 1
// at the far plane.
bool  GrBoundTestView(const GrBound& bound, const GrPlane planes[5], float farDist, uint32_t occluderPlanes,
                      const GrPlane* occluders, float* depth);

// Matrices.  A result may be an operand only where noted.
void  GrMatrixIdentity(GrMatrix* matrix);
void  GrMatrixFromRows(GrMatrix* matrix, const float row0[4], const float row1[4], const float row2[4]);
void  GrMatrixFrom2d(GrMatrix* matrix, const float row0[3], const float row1[3]);
void  GrMatrixMultiply(GrMatrix* result, const GrMatrix& a, const GrMatrix& b);  // a x b: b applies first
void  GrMatrixMultiplyRows(GrMatrix* result, const float row0[4], const float row1[4], const float row2[4],
                           uint32_t flags, const GrMatrix& b);
void  GrMatrixMultiplyByRows(GrMatrix* result, const GrMatrix& a, const float row0[4], const float row1[4],
                             const float row2[4], uint32_t flags);
void  GrMatrixTranslate(GrMatrix* result, const GrVec3& offset, const GrMatrix& a);   // result may be a
void  GrMatrixPreTranslate(GrMatrix* result, const GrMatrix& a, const GrVec3& offset); // result may be a
// General inverse, in place.  A singular matrix (|determinant| <= 1e-8)
// becomes zero; a mirrored one (negative determinant) inverts like any other.
void  GrMatrixInvert(GrMatrix* matrix);
// Inverse of a matrix without non-uniform scale or shear, in place.
void  GrMatrixInvertRigid(GrMatrix* matrix);
float GrMatrixGetMaxScale(const GrMatrix& matrix);
// A matrix that must not place anything: a row whose squared length is not
// finite (an infinite or NaN coefficient) or a translation that is not
// finite or lies 1,000,000 or more out.
bool  GrMatrixIsBad(const GrMatrix& matrix);
void  GrMatrixDecompose(GrMatrix* matrix, uint32_t what);
void  GrMatrixLookAlong(GrMatrix* result, const GrVec3& eye, const GrVec3& direction, const GrVec3& up);
GrVec3 GrMatrixTransformPoint(const GrMatrix& matrix, const GrVec3& point);
