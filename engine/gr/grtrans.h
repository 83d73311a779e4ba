// Transforms: the five global matrix stacks every placement goes through,
// the projection builders, the queries between screen, view and world, and
// the transform state, a shared snapshot of view and projection with its
// view volume for culling and for the back end.
//
// Operations multiply the current matrix on the right (current x operation:
// the operation applies to points first).  Each stack keeps its matrices in
// a fixed pool: an operation writes its result into the slot after the
// current one, and the slot saved when a level was entered is never written
// while that level exists, so a pop returns exactly the saved matrix.  The
// projection stack is shadowed by a stack that always holds its inverse.
//
// Everything runs on the thread of the interactive context; the stacks are
// global and unlocked.
#pragma once

#include "engine/gr/ddi.h"
#include "engine/gr/grbound.h"

#include <stdint.h>

enum : uint32_t {
    GR_TRANSFORM_PROJECTION = 0,
    GR_TRANSFORM_VIEW       = 1,  // the camera: no scale, no projection
    GR_TRANSFORM_WORLD      = 2,
    GR_TRANSFORM_TEXTURE0   = 3,
    GR_TRANSFORM_TEXTURE1   = 4,
    GR_TRANSFORMS           = 5,
};

constexpr uint32_t GR_TRANSFORM_PUSH_COUNT   = 30;  // levels of a stack
constexpr uint32_t GR_TRANSFORM_MATRIX_COUNT = 96;  // matrix slots of a stack

// What the field of view of a perspective measures.
enum EGrPerspectiveType : uint32_t {
    GR_PERSPECTIVE_DIAGONAL   = 0,  // of a frame whose aspect is clamped to 16:9
    GR_PERSPECTIVE_HORIZONTAL = 1,
    GR_PERSPECTIVE_VERTICAL   = 2,
};

// The widest aspect the diagonal field of view takes into account.
constexpr float GR_PERSPECTIVE_MAX_ASPECT = 1.777778f;

// Parts GrTransformStrip removes.
enum : uint32_t {
    GR_STRIP_TRANSLATION = 0x1,
    GR_STRIP_ROTATION    = 0x2,  // the 3 x 3 part becomes the diagonal of its row lengths
    GR_STRIP_SCALE       = 0x4,  // rows normalised (with GR_STRIP_ROTATION: the identity)
};

struct GrRect {
    float x0, y0, x1, y1;
};

// Stack handling.
void            GrTransformPush(uint32_t transform);
void            GrTransformPop(uint32_t transform, uint32_t count);
// Back to the matrix the level count - 1 levels below the current one had
// when it was entered, staying on that level: with 1, every change since
// the current level was entered is discarded.
void            GrTransformRevert(uint32_t transform, uint32_t count);
void            GrTransformIdentity(uint32_t transform);
// On the projection stack the inverse follows (the general inverse).
void            GrTransformLoadMatrix(uint32_t transform, const GrMatrix& matrix);
// Valid until the next operation on that stack.
const GrMatrix* GrTransformGetMatrix(uint32_t transform);

// Multiplying.
void GrTransformTranslate(uint32_t transform, float x, float y, float z);
void GrTransformRotate(uint32_t transform, float angle, const GrVec3& axis);  // unit axis, radians
void GrTransformScale(uint32_t transform, float sx, float sy, float sz);
void GrTransformScaleUniform(uint32_t transform, float scale);
void GrTransformScaleOffset(uint32_t transform, const GrVec3& scale, const GrVec3& offset);
// By the matrix of three rows (three coefficients and a translation each),
// taken as orthonormal axes.
void GrTransformMultiplyAxes(uint32_t transform, const float a[4], const float b[4], const float c[4]);
void GrTransformLookAt(uint32_t transform, const GrVec3& eye, const GrVec3& target, const GrVec3& up);
void GrTransformInvert(uint32_t transform);
void GrTransformMultiplyInverseView(uint32_t transform);
void GrTransformStrip(uint32_t transform, uint32_t parts);

// Applying, in place.  With inverse set: the inverse of the current matrix
// (of a rigid or uniformly scaled one, except on the projection stack).
void GrTransformPoints(uint32_t transform, bool inverse, uint32_t count, GrVec3* points);
void GrTransformNormals(uint32_t transform, bool inverse, uint32_t count, GrVec3* directions);

// Projections.  A projection maps a view point to (x', y', w') with w' the
// depth over the far distance d; the screen point is (x' / w', y' / w') and
// the near plane lies at d / 1024.
void  GrTransformPerspective(uint32_t transform, float x0, float y0, float x1, float y1, float farDist);
void  GrTransformOrtho(uint32_t transform, float x0, float y0, float x1, float y1, float depth);
void  GrTransformPerspectiveFov(uint32_t transform, float fov, float farDist, float aspect, uint32_t type);
// The aspect of the current device's current mode (1 while it has none).
void  GrTransformPerspectiveDevice(uint32_t transform, float fov, float farDist, uint32_t type);
float GrTransformConvertFov(float fov, float aspect, uint32_t fromType, uint32_t toType);
void  GrTransformRemapRect(uint32_t transform, const GrRect& source, const GrRect& target, float offsetX,
                           float offsetY, float scaleX, float scaleY, bool shear);

// Queries on the current matrices.
void GrTransformGetFovTangents(float tangents[2]);
// The world point seen at screen point (x, y) (each -1 to 1) on the far or
// the near plane.
void GrTransformUnproject(GrVec3* point, float x, float y, bool farPlane);
void GrTransformScreenRay(GrVec3* direction, float x, float y);
// Row vectors (x, y, z, w) times the device form of the projection.
void GrTransformProjectPoints(uint32_t count, float (*points)[4]);
void GrPlaneFromPoints(GrPlane* plane, const GrVec3& p0, const GrVec3& p1, const GrVec3& p2);

// The device form of a matrix: a 4 x 4 row-vector matrix whose first three
// columns are the record's rows.
void IGrTransformToDevice(const GrMatrix& matrix, float out[4][4]);
// The device form of a projection, mapping the near plane to depth 0 and
// the far plane to depth 1.
void IGrTransformProjectionToDevice(const GrMatrix& projection, float out[4][4]);

// Transform states (DDI id type 3).  A state is built on demand from the
// current view and projection and dropped by any change of either stack;
// dropped states are recycled while a device exists.
class CIGrTransformState;

struct GrTransformCullInfo {
    DdiId          id;
    const GrPlane* planes;         // the five view-volume planes
    float          viewDepth;
    uint32_t       occluderPlanes;
    const GrPlane* occluders;      // five planes an occluder
};

// The module keeps one reference; a caller that keeps the state adds its own
// (AddRef) and gives it up with IGrTransformStateRelease.
CIGrTransformState* IGrTransformGetState();
CIGrTransformState* IGrTransformGetCurrentState();
void                IGrTransformStateAddRef(CIGrTransformState* state);
void                IGrTransformStateRelease(CIGrTransformState* state);
DdiId               IGrTransformStateGetId(const CIGrTransformState* state);
const GrMatrix*     IGrTransformStateGetView(const CIGrTransformState* state);
const GrMatrix*     IGrTransformStateGetProjection(const CIGrTransformState* state);
// Planes: four sides (0 facing 2, 1 facing 3), then the far plane, normals
// outward.  Points: the eye (for an orthographic projection the centre of the
// near rectangle), then the far corners at (-1, -1), (1, -1), (1, 1), (-1, 1).
void                IGrTransformStateGetVolume(const CIGrTransformState* state, const GrPlane** planes,
                                               const GrVec3** points);
void                IGrTransformStateGetCullInfo(const CIGrTransformState* state, GrTransformCullInfo* info);
// Sets the current state's occluders (four corners each), replacing any
// earlier ones.
void                GrTransformAddOccluders(uint32_t count, const GrVec3 (*occluders)[4]);
// Drops the current state and deletes the spare ones (the last device is gone).
void                IGrTransformFreeStates();
uint32_t            IGrTransformGetSpareCount();

// The view matrix of a state by id; null, with the dereference report, when
// the id names no state.
const GrMatrix* IGrTransformStateGetViewById(DdiId state);
// Upcall 38: the view, the device projection and the eye of a state.
void IGrTransformGetDeviceMatrices(DdiId state, float view[4][4], float projection[4][4], float eye[3]);
// The depth rows of upcall 39: for each transform B, the third row of
// projection x view x B, four floats each, in an array of the module's valid
// until the next call.
const float* IGrTransformGetDepthRows(DdiId state, uint32_t count, const GrMatrix* transforms);

// Every stack back to its start (level 0, the identity) and the current
// state dropped: a new device session and the tests start here.
void IGrTransformReset();
