// Cloth: a piece of a model's mesh (a cape, a banner) simulated instead of
// skinned.  Position-based: fixed steps of 1/30 s, Verlet integration,
// distance constraints relaxed a given number of times a step, collision
// with spheres, half-infinite cylinders and planes on the model's nodes, and
// locked vertices that follow the model's skinning.  The device sees
// dynamic geometry (handle key "grgm", device object type 2) interpolated
// between the last two steps, written by the vertex assemblers of the
// vertex-format module.
//
// Cloth comes from model files, so creation checks the data whole (triangle
// indices, vertex counts within 16-bit indices, locked count, vertex
// groups, group tables, finite positions) and refuses a bad cloth (null,
// with a log line); constraints, levels of detail and obstacles are checked
// the same way when given.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grdynfx.h"
#include "engine/gr/grdynmodel.h"

#include <stdint.h>

HANDLE_DECLARE(HGrCloth);

enum : uint32_t {
    GR_CLOTH_TWO_SIDED = 0x1,
    GR_CLOTH_NORMALIZE = 0x2,  // unit vertex normals
    GR_CLOTH_SOFT_LOCK = 0x4,  // groups for every vertex; output blends toward the skinned rest pose
};

enum : uint32_t {
    GR_CLOTH_OBSTACLE_CYLINDER = 0,  // half-infinite, from the centre along the axis
    GR_CLOTH_OBSTACLE_PLANE    = 1,  // through the centre, the axis its normal
    GR_CLOTH_OBSTACLE_SPHERE   = 2,
};

constexpr float GR_CLOTH_STEP = 1.0f / 30;
constexpr uint32_t GR_CLOTH_MAX_SETS = 4;

// vertices: x, y, z then setCount (u, v) pairs each; indices: three a
// triangle; vertexGroups: one a locked vertex (a vertex with
// GR_CLOTH_SOFT_LOCK), null for group 0.  The group tables go to the dynamic
// geometry's groups.
HGrCloth GrClothCreate(uint32_t setCount, uint32_t vertexCount, const float* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockedCount, const uint32_t* vertexGroups,
                       uint32_t groupCount, const uint32_t* groupTransformCounts, uint32_t transformIndexCount,
                       const uint32_t* transformIndices, uint32_t flags);
// Replaces a level's constraints; false (nothing changed) for an index not
// below the level's vertex count.  Rest lengths of 0 hold nothing.
bool GrClothSetConstraints(HGrCloth cloth, uint32_t level, uint32_t count, const uint16_t (*pairs)[2],
                           const float* restLengths);
bool GrClothAddObstacle(HGrCloth cloth, uint32_t type, uint32_t node, const GrVec3& centre, const GrVec3& axis,
                        float radius);
// Level 1 keeps the first vertexCount vertices; each further level-0 vertex
// is three weights and three level-1 sources.
bool GrClothAddLod(HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                   const float (*weights)[3], const uint16_t (*sources)[3]);
void GrClothSetLod(HGrCloth cloth, uint32_t level);
bool GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float* weights);
// At most one step a call.  iterations: constraint passes (the model's
// rigidness); the mass divides the motion drag (0 is taken as 1e-8).
void GrClothUpdate(HGrCloth cloth, float seconds, uint32_t iterations, HGrModel model, uint32_t submodel,
                   const GrVec3& acceleration, float mass);
void GrClothEnable(bool enabled);

// Inspection (tests, tools).
class CIGrCloth;
CIGrCloth*    IGrClothFromHandle(HGrCloth cloth);
uint32_t      IGrClothGetLevel(const CIGrCloth* cloth);
uint32_t      IGrClothGetPositionCount(const CIGrCloth* cloth, uint32_t level);
const GrVec3* IGrClothGetPositions(const CIGrCloth* cloth, uint32_t level);
const GrVec3* IGrClothGetPrevPositions(const CIGrCloth* cloth, uint32_t level);
uint32_t      IGrClothGetConstraintCount(const CIGrCloth* cloth, uint32_t level);
// The first and second index and the rest length of a constraint.
void          IGrClothGetConstraint(const CIGrCloth* cloth, uint32_t level, uint32_t index, uint32_t* first,
                                    uint32_t* second, float* rest);
float         IGrClothGetTimeToStep(const CIGrCloth* cloth);
const GrVec3* IGrClothGetNormals(const CIGrCloth* cloth);
