/*
 * Simulates cloth as points held together by length constraints and writes the result out as
 * vertices. GrClothCreate checks its input and builds level 0; constraints, obstacles, a coarser
 * level and soft-lock weights are added to the handle afterwards. GrClothUpdate makes at most one
 * fixed step per call in the space of the model's transforms: Verlet motion, then passes of
 * constraints, obstacles and locked vertices, then bounds and normals. OutputVertices blends the
 * last two steps and carries them through the group matrices. The enable switch and the output
 * scratch arrays are shared by all cloths, so two outputs must not run at the same time.
 */
#include "engine/gr/grcloth.h"

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "engine/gr/grfvf.h"

#include <algorithm>
#include <math.h>
#include <string.h>

namespace {

// Square of a step of 1/30 second, the factor that turns acceleration into displacement. It has to
// agree with GR_CLOTH_STEP, which does the timing.
constexpr float STEP_SQUARED = 1.0f / 900;
constexpr float TELEPORT_SQUARED = 1600;  // a jump of more than 40 units
// Stands for nothing in several units: the shortest time, the smallest scale change, the shortest
// frame motion, and the mass used in place of an unusable one.
constexpr float TINY = 1e-8f;
// 16-bit indices reach 0 to 65535. A two-sided cloth stores its vertices twice and so may have
// half as many.
constexpr uint32_t INDEXABLE_VERTICES = 65536;
// Models give their rigidness, 1 to 31; more passes only cost time.
constexpr uint32_t MAX_ITERATIONS = 31;

// Wants two points of one level to be rest apart. The rest length already includes the model's
// scale; one that is zero or less is kept but has no effect.
struct Constraint {
    uint32_t first, second;
    float    rest;
};

// Simulation state of one level of detail. Locked vertices come first in every array. Until the
// first step current and previous are still in model space; that step moves them into simulation
// space.
struct ControlPoints {
    TArray<GrVec3>     current;
    TArray<GrVec3>     previous;
    TArray<Constraint> constraints;
    TArray<GrVec3>     lockedRest;   // model space
    TArray<GrVec3>     lockedWorld;  // simulation space
    uint32_t Count() const { return current.Count(); }
};

// A shape fixed to a node of the driving model: centre and axis are in the node's space and are
// transformed afresh for every collision pass. A plane ignores the radius and a sphere the axis.
struct Obstacle {
    uint32_t type;
    uint32_t node;
    GrVec3   centre;
    GrVec3   axis;
    float    radius;
};

// Rebuilds one vertex that only level 0 has, as a weighted sum of three level 1 positions.
struct LodRecord {
    float    weight[3];
    uint16_t source[3];
};

// Switches every cloth at once: while false, steps are skipped and the vertex and index counts
// read 0.
bool s_clothEnabled = true;

// Shared by every cloth's output; they only grow.
TArray<GrVec3> s_outPositions;
// Holds the locked vertices carried by their groups, or all vertices when soft lock is in use.
TArray<GrVec3> s_skinned;
TArray<GrVec3> s_outNormals;

const GrMatrix s_identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};

// One bit for each coordinate set from bit 8 up: 1 set adds 0x100, 2 sets add 0x300.
uint32_t FvfOfSets(uint32_t sets) {
    return GR_FVF_POSITION | GR_FVF_NORMAL | (((1u << sets) - 1) << 8);
}

GrVec3 Lerp(const GrVec3& a, const GrVec3& b, float f) { return IGrVecMad(a, GrVecSub(b, a), f); }

}  // namespace

// One cloth with up to two levels of detail. Vertices below m_numLockedVerts follow the model, the
// others are simulated. Only the level in m_lodLevel is stepped and drawn; the other is brought up
// to date when SetLod switches to it.
class CIGrCloth : public CIGrDynGeometry {
public:
    CIGrCloth(uint32_t groupCount, const uint32_t* groupTransformCounts, uint32_t transformIndexCount,
              const uint32_t* transformIndices)
        : CIGrDynGeometry(groupCount, groupTransformCounts, transformIndexCount, transformIndices) {}

    // Becomes true with the first step whose model has nonzero user data.
    bool     IsSpecial() const override { return m_drivingModel != 0; }
    uint32_t GetVertexFvf() const override { return m_fvf; }
    uint32_t GetIndexCount() const override { return s_clothEnabled ? m_ib[m_lodLevel].Count() : 0; }
    // The back side is a second copy of the vertices, placed after the front ones.
    uint32_t GetVertexCount() const override {
        return s_clothEnabled ? m_vertexCount[m_lodLevel] * (m_twoSided ? 2 : 1) : 0;
    }
    void     OutputVertices(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount,
                            uint16_t* indices, const GrMatrix* groupMatrices, const GrMatrix* view, bool* transformed,
                            uint32_t drawFlags) override;

    void BuildLevel(uint32_t level, uint32_t vertexCount, const float* source, uint32_t stride, uint32_t indexCount,
                    const uint16_t* indices);
    void ScaleRestLengths(float factor);
    void Update(float seconds, uint32_t iterations, CIGrIdObject* model, uint32_t submodel, GrVec3 acceleration,
                float mass);
    bool Collide(CIGrIdObject* model);
    void SetLod(uint32_t level);

    ControlPoints     m_cps[2];
    uint32_t          m_drivingModel = 0;
    bool              m_twoSided = false;
    // Set until the first step has placed the points by the model's transforms.
    bool              m_resetPending = true;
    uint32_t          m_flags = 0;
    uint32_t          m_fvf = 0;
    TArray<uint16_t>  m_ib[2];
    // The reference frame, that is the transform of the first vertex's group, at the latest step
    // and at the one before. Output blends between the two.
    GrMatrix          m_transform = s_identity;
    GrMatrix          m_prevTransform = s_identity;
    // Scale that the rest lengths of both levels currently contain; 1 before the first step.
    float             m_scale = 1;
    uint32_t          m_lodLevel = 0;
    // Time left until the next step, kept from 0 to GR_CLOTH_STEP. Output derives its blend factor
    // from it.
    float             m_timeToStep = 0;
    // Sized for the current level, not doubled for two sides. Both arrays are swapped at every
    // step, like the positions.
    TArray<GrVec3>    m_normals;
    TArray<GrVec3>    m_normalsPrev;
    uint32_t          m_numLockedVerts = 0;
    uint32_t          m_numLodLevels = 1;
    TArray<Obstacle>  m_obstacles;
    uint32_t          m_vertexSize = 0;
    // Coordinates of level 0, all sets of a vertex together. Level 1 uses the front part, since
    // its vertices are the first ones of level 0.
    TArray<float>     m_texCoords;
    uint32_t          m_setCount = 1;
    // Record i belongs to level 0 vertex i plus the vertex count of level 1.
    TArray<LodRecord> m_lodMap;
    uint32_t          m_vertexCount[2] = {};
    // One group for each locked vertex, or for each vertex of a cloth created with soft lock. It
    // has at least one entry, as entry 0 selects the reference frame.
    TArray<uint32_t>  m_vertGroups;
    TArray<GrVec3>    m_restPositions;
    // One weight for each vertex that is not locked: 0 keeps the simulated position, 1 the skinned
    // one.
    TArray<float>     m_softLock;
};

// Fills one level from positions that lie stride floats apart. m_twoSided and m_numLockedVerts
// must be set beforehand, because they decide the index count and the size of the locked arrays.
void CIGrCloth::BuildLevel(uint32_t level, uint32_t vertexCount, const float* source, uint32_t stride,
                           uint32_t indexCount, const uint16_t* indices) {
    ControlPoints& cps = m_cps[level];
    m_vertexCount[level] = vertexCount;
    cps.current.SetCount(vertexCount);
    cps.previous.SetCount(vertexCount);
    m_ib[level].Assign(indices, indexCount);
    if (m_twoSided) {
        m_ib[level].SetCount(2 * indexCount);
        uint16_t* ib = m_ib[level].Ptr();
        for (uint32_t i = 0; i < indexCount; i += 3) {
            // The back triangle uses the second vertex copy in reverse order, so it faces the
            // other way: with 100 vertices, 0, 1, 2 gets the partner 102, 101, 100.
            ib[indexCount + i] = (uint16_t)(ib[i + 2] + vertexCount);
            ib[indexCount + i + 1] = (uint16_t)(ib[i + 1] + vertexCount);
            ib[indexCount + i + 2] = (uint16_t)(ib[i] + vertexCount);
        }
    }
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const float* p = source + (size_t)i * stride;
        cps.current[i] = {p[0], p[1], p[2]};
    }
    cps.lockedRest.Assign(cps.current.Ptr(), m_numLockedVerts);
    cps.lockedWorld.SetCount(m_numLockedVerts);
    cps.previous.Assign(cps.current.Ptr(), vertexCount);
}

// Covers both levels, so that changing level needs no rescaling.
void CIGrCloth::ScaleRestLengths(float factor) {
    for (ControlPoints& cps : m_cps)
        for (Constraint& c : cps.constraints)
            c.rest *= factor;
}

// Pushes the free vertices of the current level out of each obstacle in turn; where obstacles
// overlap, the one added last decides. Locked vertices are left out because the model places them.
// The result is true even if nothing was touched.
bool CIGrCloth::Collide(CIGrIdObject* model) {
    ControlPoints& cps = m_cps[m_lodLevel];
    GrVec3* p = cps.current.Ptr();
    uint32_t count = cps.Count();
    for (const Obstacle& obstacle : m_obstacles) {
        const GrMatrix* node = IGrDynModelGetNodeTransform(model, obstacle.node);
        if (!node)
            continue;  // a node the model does not have
        GrVec3 centre = GrMatrixTransformPoint(*node, obstacle.centre);
        GrVec3 axis = IGrMatrixTransformVector(*node, obstacle.axis);
        // The node may scale the axis, and the distances below are only right along a unit axis,
        // so its squared length is turned into the factor that normalises it.
        float axisScale = GrVecDot(axis, axis);
        MathFastRsqrt(&axisScale);
        axis = IGrVecScale(axis, axisScale);
        // Under uneven scale the largest factor counts, so the obstacle is rather too large than
        // too small.
        float radius = GrMatrixGetMaxScale(*node) * obstacle.radius;
        float radiusSq = radius * radius;
        for (uint32_t i = m_numLockedVerts; i < count; ++i) {
            switch (obstacle.type) {
            case GR_CLOTH_OBSTACLE_CYLINDER: {
                GrVec3 fromCentre = GrVecSub(p[i], centre);
                // Height above the centre along the axis. The cylinder begins at the centre and
                // has no far end, so just the vertices behind the centre are let go.
                float t = GrVecDot(fromCentre, axis);
                if (t < 0)
                    break;
                // The part of the offset at right angles to the axis. With radius 2 and an r of
                // length 0.5 the factor is 4, which puts the vertex at distance 2 at the same
                // height. A vertex exactly on the axis has no direction to go and stays.
                GrVec3 r = IGrVecMad(fromCentre, axis, -t);
                float rSq = GrVecDot(r, r);
                // Out to the surface: a length estimate would leave a vertex
                // deep inside short of it.
                if (rSq < radiusSq && rSq > 0)
                    p[i] = IGrVecMad(IGrVecMad(centre, axis, t), r, radius / sqrtf(rSq));
                break;
            }
            case GR_CLOTH_OBSTACLE_PLANE: {
                // Compares heights along the axis: with the plane at 5 and the vertex at 3, it
                // moves 2 along the axis.
                float h = GrVecDot(axis, centre);
                float d = GrVecDot(axis, p[i]);
                if (d < h)
                    p[i] = IGrVecMad(p[i], axis, h - d);
                break;
            }
            default: {  // sphere; other types are refused when added
                GrVec3 r = GrVecSub(p[i], centre);
                // At the very centre there is no outward direction, so such a vertex is left where
                // it is.
                float rSq = GrVecDot(r, r);
                if (rSq < radiusSq && rSq > 0)
                    p[i] = IGrVecMad(centre, r, radius / sqrtf(rSq));
                break;
            }
            }
        }
    }
    return true;
}

// Makes one step when the countdown runs out and returns early otherwise. The order matters: the
// points are first placed or shifted with the reference frame, then moved, then corrected, and
// bounds and normals are taken from the final positions.
void CIGrCloth::Update(float seconds, uint32_t iterations, CIGrIdObject* model, uint32_t submodel,
                       GrVec3 acceleration, float mass) {
    if (!s_clothEnabled)
        return;
    // The negated test also stops a NaN time. A cloth still waiting for its placement goes on
    // regardless, so it can be placed with no time elapsed.
    if (!(seconds >= TINY) && !m_resetPending)
        return;
    if (!IGrIsFinite(seconds))
        seconds = 0;
    m_timeToStep -= seconds;
    if (m_timeToStep > 0)
        return;
    m_timeToStep += GR_CLOTH_STEP;
    // Time beyond one more step is dropped, not caught up. With a quarter step left and half a
    // step elapsed, the next step is due in three quarters; after three steps elapsed it is due at
    // once.
    if (m_timeToStep < 0)
        m_timeToStep = 0;
    // The mass is a divisor further down, so zero and non-finite values are replaced.
    if (mass == 0 || !IGrIsFinite(mass))
        mass = TINY;
    m_drivingModel = IGrDynModelGetUserData(model);

    uint32_t transformCount;
    const GrMatrix* transforms = IGrDynModelGetSubmodelTransforms(model, submodel, &transformCount);
    // All groups are checked before any point moves, so a submodel with too few transforms leaves
    // the positions as they were.
    for (uint32_t group : m_vertGroups)
        if (group >= transformCount) {
            LogMsg(LOG_WARNING, "Cloth group %u beyond the submodel's %u transforms: no step.\n", group,
                   transformCount);
            return;
        }
    // The group of vertex 0 supplies the frame the whole cloth is measured against.
    const GrMatrix& r = transforms[m_vertGroups[0]];
    ControlPoints& cps = m_cps[m_lodLevel];
    uint32_t count = cps.Count();
    GrVec3* cur = cps.current.Ptr();
    GrVec3* prev = cps.previous.Ptr();

    bool placement = false;
    // First step: moves the points from model to simulation space and brings the rest lengths from
    // scale 1 to the model's. This must happen once only, or the transform would be applied twice.
    if (m_resetPending) {
        m_transform = m_prevTransform = r;
        m_scale = GrMatrixGetMaxScale(r);
        if (m_scale != 1)
            ScaleRestLengths(m_scale);
        for (uint32_t i = 0; i < count; ++i)
            cur[i] = prev[i] = GrMatrixTransformPoint(r, prev[i]);
        m_resetPending = false;
        placement = true;
    }
    GrVec3 jump = {r.m[0][3] - m_transform.m[0][3], r.m[1][3] - m_transform.m[1][3], r.m[2][3] - m_transform.m[2][3]};
    // A jump this long is taken as a new placement. Both positions become the old previous one
    // plus the jump, which carries the cloth along without giving it a huge velocity. A move of
    // (30, 30, 0) has the square 1800 and counts as a jump.
    if (GrVecDot(jump, jump) > TELEPORT_SQUARED) {
        for (uint32_t i = 0; i < count; ++i)
            cur[i] = prev[i] = IGrVecAdd(prev[i], jump);
        placement = true;
    }
    // After a placement both frames are the same, so output does not sweep the cloth across the
    // gap.
    m_prevTransform = placement ? r : m_transform;
    m_transform = r;
    float scale = GrMatrixGetMaxScale(r);
    // Going from scale 1 to 2 doubles the rest lengths; m_scale has to follow, since it is the
    // divisor next time.
    if (fabsf(scale - m_scale) > TINY) {
        ScaleRestLengths(scale / m_scale);
        m_scale = scale;
    }
    // The frame's movement during this step is turned into an acceleration the other way, so the
    // cloth trails behind its model; doubling the mass halves the effect. A placement is not
    // movement and is left out.
    if (!placement) {
        GrVec3 v = {m_transform.m[0][3] - m_prevTransform.m[0][3], m_transform.m[1][3] - m_prevTransform.m[1][3],
                    m_transform.m[2][3] - m_prevTransform.m[2][3]};
        float length = GrVecDot(v, v);
        MathFastSqrt(&length);
        if (length > TINY)
            acceleration = IGrVecMad(acceleration, v, -(1 / GR_CLOTH_STEP) / mass);
    }

    // Verlet, without damping; the new positions become current.
    GrVec3 push = IGrVecScale(acceleration, STEP_SQUARED);
    // The new position is twice the current one minus the previous one plus the push: from 1 to 3
    // leads on to 5. It overwrites the oldest position, which is not needed any more.
    for (uint32_t i = 0; i < count; ++i)
        prev[i] = IGrVecAdd(GrVecSub(IGrVecScale(cur[i], 2), prev[i]), push);
    // The pointers must be fetched again after the swap, or cur would still mean the old
    // positions.
    std::swap(cps.current, cps.previous);
    cur = cps.current.Ptr();
    prev = cps.previous.Ptr();

    GrVec3* lockedWorld = cps.lockedWorld.Ptr();
    // The targets do not change during the passes, so they are worked out once. Each locked vertex
    // uses the transform of its own group.
    for (uint32_t i = 0; i < m_numLockedVerts; ++i)
        lockedWorld[i] = GrMatrixTransformPoint(transforms[m_vertGroups[i]], cps.lockedRest[i]);

    const Constraint* constraints = cps.constraints.Ptr();
    uint32_t constraintCount = cps.constraints.Count();
    // Each pass evens out the lengths a little more. Locked vertices are put back last, so
    // whatever constraints or obstacles did to them does not remain.
    for (uint32_t pass = 0; pass < iterations; ++pass) {
        for (uint32_t i = 0; i < constraintCount; ++i) {
            const Constraint& c = constraints[i];
            if (!(c.rest > 0))
                continue;  // holds nothing
            GrVec3& p0 = cur[c.first];
            GrVec3& p1 = cur[c.second];
            GrVec3 d = GrVecSub(p1, p0);
            // Estimates the distance without a square root as (rest² + distance²) / (2 rest),
            // which is exact when the distance equals the rest length. For rest 2 and distance 4,
            // f is 20, length 5, k 0.2 and s 0.3: each end moves 1.2, leaving 1.6, and later
            // passes bring it closer.
            float f = c.rest * c.rest + GrVecDot(d, d);
            float twoC = 2 * c.rest;
            float inv2c = twoC, invF = f;
            MathFastRecip(&inv2c);
            MathFastRecip(&invF);
            float length = f * inv2c;
            float k = twoC * invF;
            // k stands for one over the length and grows large for tiny constraints. Rest 0.5 and
            // distance 0.75 would give about 1.23; the limit keeps the correction from
            // overshooting.
            if (k > 1)
                k = 1;
            float s = k * (length - c.rest) * 0.5f;
            p0 = IGrVecMad(p0, d, s);
            p1 = IGrVecMad(p1, d, -s);
        }
        if (m_obstacles.Count())
            Collide(model);
        if (m_numLockedVerts)
            memcpy(cur, lockedWorld, m_numLockedVerts * sizeof(GrVec3));
    }
    // Makes the placed cloth start at rest: otherwise the corrections of the passes would count as
    // velocity in the next step.
    if (placement)
        memcpy(prev, cur, count * sizeof(GrVec3));

    // Bounds in the model's space: the box's corners through the inverse of
    // the reference frame.
    GrVec3 lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t i = 0; i < count; ++i) {
        lo = {fminf(lo.x, cur[i].x), fminf(lo.y, cur[i].y), fminf(lo.z, cur[i].z)};
        hi = {fmaxf(hi.x, cur[i].x), fmaxf(hi.y, cur[i].y), fmaxf(hi.z, cur[i].z)};
    }
    GrMatrix inverse = m_transform;
    GrMatrixInvert(&inverse);
    GrVec3 boxLo = {INFINITY, INFINITY, INFINITY}, boxHi = {-INFINITY, -INFINITY, -INFINITY};
    // The bits of corner choose the high side of x, y and z: corner 5 is high x, low y, high z.
    // All eight are needed, as a rotation can make any of them the outermost.
    for (uint32_t corner = 0; corner < 8; ++corner) {
        GrVec3 q = GrMatrixTransformPoint(inverse, {corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                                                    corner & 4 ? hi.z : lo.z});
        boxLo = {fminf(boxLo.x, q.x), fminf(boxLo.y, q.y), fminf(boxLo.z, q.z)};
        boxHi = {fmaxf(boxHi.x, q.x), fmaxf(boxHi.y, q.y), fmaxf(boxHi.z, q.z)};
    }
    SetBoundFromBox(boxLo, boxHi);

    // Normals: summed twice-areas of the adjacent triangles.
    std::swap(m_normals, m_normalsPrev);
    GrVec3* normals = m_normals.Ptr();
    // After the swap this array holds the older normals and must be cleared before summing; those
    // of the last step stay in m_normalsPrev for output.
    memset(normals, 0, m_normals.Count() * sizeof(GrVec3));
    const uint16_t* ib = m_ib[m_lodLevel].Ptr();
    // Only the front half of a two-sided index list counts. The back half refers to vertices
    // beyond the end of the normals.
    uint32_t triangleIndices = m_ib[m_lodLevel].Count() / (m_twoSided ? 2 : 1);
    for (uint32_t i = 0; i + 2 < triangleIndices; i += 3) {
        uint16_t a = ib[i], b = ib[i + 1], c = ib[i + 2];
        GrVec3 n = GrVecCross(GrVecSub(cur[b], cur[a]), GrVecSub(cur[c], cur[a]));
        normals[a] = IGrVecAdd(normals[a], n);
        normals[b] = IGrVecAdd(normals[b], n);
        normals[c] = IGrVecAdd(normals[c], n);
    }
    if (m_flags & GR_CLOTH_NORMALIZE) {
        for (uint32_t i = 0; i < m_normals.Count(); ++i) {
            // Approximates one over the square root of m: subtracting the float's bits and halving
            // gives a first guess, and one correction refines it. For m = 4 the guess is 0.5 and
            // stays 0.5. For m = 0 the guess is large but finite, so a zero normal stays zero. The
            // results are near unit length, not exact.
            float m = GrVecDot(normals[i], normals[i]);
            uint32_t bits;
            memcpy(&bits, &m, 4);
            bits = (0xBE800000u - bits) >> 1;
            float r;
            memcpy(&r, &bits, 4);
            r = r * (1.47f - 0.47f * m * r * r);
            normals[i] = IGrVecScale(normals[i], r);
        }
    }
}

// A level beyond the last one becomes the last. Motion is carried over, because current and
// previous positions are both copied.
void CIGrCloth::SetLod(uint32_t level) {
    if (level > m_numLodLevels - 1)
        level = m_numLodLevels - 1;
    if (level == m_lodLevel)
        return;
    // Makes the next update step at once, and output until then shows the current positions
    // unblended.
    m_timeToStep = 0;
    m_normals.SetCount(m_vertexCount[level]);
    m_normalsPrev.SetCount(m_vertexCount[level]);
    // The old normals belong to the other level's triangles; these stay zero until the next step
    // sums new ones.
    memset(m_normals.Ptr(), 0, m_normals.Count() * sizeof(GrVec3));
    memset(m_normalsPrev.Ptr(), 0, m_normalsPrev.Count() * sizeof(GrVec3));
    ControlPoints& from = m_cps[m_lodLevel];
    ControlPoints& to = m_cps[level];
    // Level 1 consists of the first vertices of level 0, so the shared ones copy straight across;
    // going coarser, the remainder is simply left behind.
    uint32_t shared = std::min(from.Count(), to.Count());
    memcpy(to.current.Ptr(), from.current.Ptr(), shared * sizeof(GrVec3));
    memcpy(to.previous.Ptr(), from.previous.Ptr(), shared * sizeof(GrVec3));
    if (level == 0) {
        // Finer: the vertices level 1 lacks from their sources, at rest.
        const GrVec3* coarse = from.current.Ptr();
        for (uint32_t i = shared; i < to.Count(); ++i) {
            // Weights 0.5, 0.5, 0 put the vertex halfway between its first two sources.
            const LodRecord& map = m_lodMap[i - shared];
            GrVec3 p = {0, 0, 0};
            for (int k = 0; k < 3; ++k)
                p = IGrVecMad(p, coarse[map.source[k]], map.weight[k]);
            to.current[i] = to.previous[i] = p;
        }
    }
    m_lodLevel = level;
}

// Writes the current level already transformed. The caller has to pass the very format and counts
// that the getters report.
void CIGrCloth::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount, uint16_t* indices,
                               const GrMatrix* groupMatrices, const GrMatrix*, bool* transformed, uint32_t) {
    *transformed = true;
    // On a mismatch nothing is written, since the buffers may be too small for this cloth.
    if (fvf != m_fvf || indexCount != m_ib[m_lodLevel].Count() || vertexCount != GetVertexCount()) {
        IGrDynFxCountMismatch("Cloth", fvf, vertexCount, indexCount, m_fvf, GetVertexCount(), GetIndexCount());
        return;
    }
    if (!s_clothEnabled)
        return;
    const GrMatrix* g = groupMatrices ? groupMatrices : &s_identity;
    uint32_t verts = m_vertexCount[m_lodLevel];
    const ControlPoints& cps = m_cps[m_lodLevel];

    // Progress since the last step: 0 just after it, 0.75 with a quarter of the time left, 1 when
    // the next is due. What is drawn thus trails the simulation by up to one step.
    float f = 1 - m_timeToStep / GR_CLOTH_STEP;
    GrMatrix frame;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            frame.m[row][col] = m_prevTransform.m[row][col] +
                                f * (m_transform.m[row][col] - m_prevTransform.m[row][col]);
    // Blended coefficients may contain what either frame had, so the flags of both are joined for
    // the code that reads them.
    frame.flags = m_prevTransform.flags | m_transform.flags;
    GrMatrixInvert(&frame);
    GrMatrix m;
    // The inverse applies first and takes simulation space back to model space; the first group
    // matrix then takes it to the output's space.
    GrMatrixMultiply(&m, g[0], frame);

    s_outPositions.SetCount(std::max(s_outPositions.Count(), verts));
    s_skinned.SetCount(std::max(s_skinned.Count(), verts));
    s_outNormals.SetCount(std::max(s_outNormals.Count(), verts));
    GrVec3* out = s_outPositions.Ptr();
    GrVec3* skinned = s_skinned.Ptr();
    GrVec3* outNormals = s_outNormals.Ptr();
    const GrVec3* rest = m_restPositions.Ptr();
    const uint32_t* groups = m_vertGroups.Ptr();
    // Soft lock needs its weights (a cloth may be created with the flag and
    // never given them).
    bool soft = (m_flags & GR_CLOTH_SOFT_LOCK) && m_softLock.Count() == m_vertexCount[0] - m_numLockedVerts &&
                m_vertGroups.Count() >= verts;
    // Without soft lock only the locked vertices are skinned: the others need not have a group
    // entry.
    uint32_t skinnedCount = soft ? verts : m_numLockedVerts;
    for (uint32_t i = 0; i < skinnedCount; ++i)
        skinned[i] = GrMatrixTransformPoint(g[groups[i]], rest[i]);
    // Locked vertices bypass the simulated positions, so they stay exactly on the model even
    // between steps.
    for (uint32_t i = 0; i < m_numLockedVerts; ++i)
        out[i] = skinned[i];
    const GrVec3* cur = cps.current.Ptr();
    const GrVec3* prev = cps.previous.Ptr();
    const GrVec3* normals = m_normals.Ptr();
    const GrVec3* normalsPrev = m_normalsPrev.Ptr();
    for (uint32_t i = m_numLockedVerts; i < verts; ++i) {
        GrVec3 sim = GrMatrixTransformPoint(m, Lerp(prev[i], cur[i], f));
        // A weight of 0.25 moves the vertex a quarter of the way from its simulated to its skinned
        // position.
        out[i] = soft ? Lerp(sim, skinned[i], m_softLock[i - m_numLockedVerts]) : sim;
    }
    for (uint32_t i = 0; i < verts; ++i) {
        // Level 0 blends the normals of two steps, level 1 uses the latest alone. Nothing here
        // brings them back to unit length.
        GrVec3 n = m_lodLevel == 0 ? Lerp(normalsPrev[i], normals[i], f) : normals[i];
        outNormals[i] = IGrMatrixTransformVector(m, n);
    }
    // Relies on GrVec3 being three floats without padding.
    auto positions = reinterpret_cast<const float(*)[3]>(out);
    auto directions = reinterpret_cast<const float(*)[3]>(outNormals);
    GrVertexAssembleProc front = GrVertexAssemblerFind(m_setCount, false);
    if (!ALWAYS_TEXT(front, "output"))
        return;
    front(vertices, positions, directions, m_texCoords.Ptr(), verts);
    if (m_twoSided) {
        // The back copy goes right after the front vertices, where the offset indices of
        // BuildLevel expect it.
        GrVertexAssembleProc back = GrVertexAssemblerFind(m_setCount, true);
        if (ALWAYS_TEXT(back, "output"))
            back((uint8_t*)vertices + (size_t)verts * m_vertexSize, positions, directions, m_texCoords.Ptr(), verts);
    }
    if (indexCount)
        memcpy(indices, m_ib[m_lodLevel].Ptr(), indexCount * sizeof(uint16_t));
}

CIGrCloth* IGrClothFromHandle(HGrCloth cloth) { return IGrDynFxFromHandle<CIGrCloth>(cloth); }

// Vertices are interleaved floats: position, then two for each coordinate set. All checks come
// before the object is made, so a refusal leaves nothing to clean up, and the first fault found is
// the one logged.
HGrCloth GrClothCreate(uint32_t setCount, uint32_t vertexCount, const float* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockedCount, const uint32_t* vertexGroups,
                       uint32_t groupCount, const uint32_t* groupTransformCounts, uint32_t transformIndexCount,
                       const uint32_t* transformIndices, uint32_t flags) {
    bool twoSided = (flags & GR_CLOTH_TWO_SIDED) != 0;
    uint32_t maxVertices = twoSided ? INDEXABLE_VERTICES / 2 : INDEXABLE_VERTICES;
    uint32_t groups = groupCount ? groupCount : 1;
    const char* fault = nullptr;
    if (setCount < 1 || setCount > GR_CLOTH_MAX_SETS)
        fault = "texture-coordinate set count";
    else if (!vertexCount || vertexCount > maxVertices || !vertices)
        fault = "vertex count";
    else if (indexCount % 3 || (indexCount && !indices) || indexCount > 3 * INDEXABLE_VERTICES)
        fault = "index count";
    else if (lockedCount > vertexCount)
        fault = "locked count";
    else if (groups > GR_FVF_MAX_MATRICES)
        fault = "group count";
    // The contents are scanned only once counts and pointers have passed, because the loops rely
    // on both.
    if (!fault) {
        uint32_t stride = 3 + 2 * setCount;
        for (uint32_t i = 0; i < vertexCount && !fault; ++i)
            if (!IGrVecIsFinite({vertices[i * stride], vertices[i * stride + 1], vertices[i * stride + 2]}))
                fault = "position";
        for (uint32_t i = 0; i < indexCount && !fault; ++i)
            if (indices[i] >= vertexCount)
                fault = "triangle index";
        // Soft lock skins every vertex, so every group is then checked; otherwise just the groups
        // of locked vertices are read.
        uint32_t grouped = (flags & GR_CLOTH_SOFT_LOCK) ? vertexCount : lockedCount;
        for (uint32_t i = 0; vertexGroups && i < grouped && !fault; ++i)
            if (vertexGroups[i] >= groups)
                fault = "vertex group";
        for (uint32_t i = 0; groupTransformCounts && i < groupCount && !fault; ++i)
            if (!groupTransformCounts[i])
                fault = "group transform count";
        for (uint32_t i = 0; transformIndices && i < transformIndexCount && !fault; ++i)
            if (transformIndices[i] >= GR_FVF_MAX_MATRICES)
                fault = "transform index";
    }
    if (fault) {
        LogMsg(LOG_WARNING, "Cloth refused: bad %s (%u vertices, %u indices, %u locked).\n", fault, vertexCount,
               indexCount, lockedCount);
        return nullptr;
    }
    ASSERT(PropIsInteractive());
    // A group count of 0 is one group; the caller's table then has no entry.
    auto* cloth = new CIGrCloth(groupCount, groupCount ? groupTransformCounts : nullptr, transformIndexCount,
                                transformIndices);
    cloth->m_twoSided = twoSided;
    // Other bits of the caller's flags are dropped.
    cloth->m_flags = flags & (GR_CLOTH_TWO_SIDED | GR_CLOTH_NORMALIZE | GR_CLOTH_SOFT_LOCK);
    cloth->m_setCount = setCount;
    cloth->m_fvf = FvfOfSets(setCount);
    cloth->m_vertexSize = GrFvfGetVertexSize(cloth->m_fvf);
    cloth->m_numLockedVerts = lockedCount;
    uint32_t stride = 3 + 2 * setCount;
    cloth->m_restPositions.SetCount(vertexCount);
    cloth->m_texCoords.SetCount(2 * setCount * vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const float* v = vertices + (size_t)i * stride;
        cloth->m_restPositions[i] = {v[0], v[1], v[2]};
        // Takes the floats behind the position, 2 for one set and 4 for two.
        memcpy(cloth->m_texCoords.Ptr() + (size_t)2 * setCount * i, v + 3, 2 * setCount * sizeof(float));
    }
    // At least one entry: entry 0 names the reference frame, group 0 when
    // nothing is locked.
    uint32_t grouped = (flags & GR_CLOTH_SOFT_LOCK) ? vertexCount : lockedCount;
    cloth->m_vertGroups.SetCount(grouped ? grouped : 1);
    memset(cloth->m_vertGroups.Ptr(), 0, cloth->m_vertGroups.Count() * sizeof(uint32_t));
    if (vertexGroups)
        memcpy(cloth->m_vertGroups.Ptr(), vertexGroups, grouped * sizeof(uint32_t));
    cloth->m_normals.SetCount(vertexCount);
    cloth->m_normalsPrev.SetCount(vertexCount);
    memset(cloth->m_normals.Ptr(), 0, vertexCount * sizeof(GrVec3));
    memset(cloth->m_normalsPrev.Ptr(), 0, vertexCount * sizeof(GrVec3));
    // Must follow the field settings above, which BuildLevel reads.
    cloth->BuildLevel(0, vertexCount, vertices, stride, indexCount, indices);
    return (HGrCloth)HandleCreate(cloth, "HGrCloth", GR_GEOMETRY_KEY);
}

// Replaces the whole list of one level. Everything is checked first, so a refused call leaves the
// old constraints in place.
bool GrClothSetConstraints(HGrCloth handle, uint32_t level, uint32_t count, const uint16_t (*pairs)[2],
                           const float* restLengths) {
    CIGrCloth* cloth = IGrClothFromHandle(handle);
    if (!cloth)
        return false;
    if (level >= cloth->m_numLodLevels || (count && (!pairs || !restLengths))) {
        LogMsg(LOG_WARNING, "Cloth constraints of level %u refused.\n", level);
        return false;
    }
    ControlPoints& cps = cloth->m_cps[level];
    for (uint32_t i = 0; i < count; ++i)
        if (pairs[i][0] >= cps.Count() || pairs[i][1] >= cps.Count() || !IGrIsFinite(restLengths[i])) {
            LogMsg(LOG_WARNING, "Cloth constraint %u (%u, %u) refused: the level has %u vertices.\n", i,
                   pairs[i][0], pairs[i][1], cps.Count());
            return false;
        }
    cps.constraints.SetCount(count);
    // A cloth that has already been stepped holds scaled rest lengths, so new ones get the same
    // factor; before that it is 1.
    for (uint32_t i = 0; i < count; ++i)
        cps.constraints[i] = {pairs[i][0], pairs[i][1], restLengths[i] * cloth->m_scale};
    // Each constraint works on positions the earlier ones have moved, so order affects the result.
    // Sorting makes it independent of the order in which distinct pairs were passed.
    std::sort(cps.constraints.begin(), cps.constraints.end(), [](const Constraint& a, const Constraint& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    return true;
}

// Adds to the existing obstacles. The node number is not checked here: Collide passes over nodes
// the model lacks. Refusing higher types is what lets Collide treat its default case as a sphere.
bool GrClothAddObstacle(HGrCloth handle, uint32_t type, uint32_t node, const GrVec3& centre, const GrVec3& axis,
                        float radius) {
    CIGrCloth* cloth = IGrClothFromHandle(handle);
    if (!cloth)
        return false;
    if (type > GR_CLOTH_OBSTACLE_SPHERE || !IGrVecIsFinite(centre) || !IGrVecIsFinite(axis) ||
        !IGrIsFinite(radius)) {
        LogMsg(LOG_WARNING, "Cloth obstacle of type %u refused.\n", type);
        return false;
    }
    cloth->m_obstacles.Add({type, node, centre, axis, radius});
    return true;
}

// Adds the one coarser level. It must keep at least the locked vertices, and its vertices are the
// first ones of level 0. With 100 fine and 60 coarse vertices the map has 40 entries, entry 0
// describing vertex 60. Constraints for it can be set only afterwards.
bool GrClothAddLod(HGrCloth handle, uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                   const float (*weights)[3], const uint16_t (*sources)[3]) {
    CIGrCloth* cloth = IGrClothFromHandle(handle);
    if (!cloth)
        return false;
    uint32_t fine = cloth->m_vertexCount[0];
    const char* fault = nullptr;
    if (cloth->m_numLodLevels != 1)
        fault = "a second level";
    else if (vertexCount < cloth->m_numLockedVerts || vertexCount > fine || !vertexCount)
        fault = "vertex count";
    else if (indexCount % 3 || (indexCount && !indices) || indexCount > 3 * INDEXABLE_VERTICES)
        fault = "index count";
    else if (vertexCount < fine && (!weights || !sources))
        fault = "map";
    for (uint32_t i = 0; i < indexCount && !fault; ++i)
        if (indices[i] >= vertexCount)
            fault = "triangle index";
    // With too many vertices the unsigned difference would wrap round, but then a fault is already
    // set and the loop does not run.
    for (uint32_t i = 0; i < fine - vertexCount && !fault; ++i)
        for (int k = 0; k < 3; ++k)
            if (sources[i][k] >= vertexCount || !IGrIsFinite(weights[i][k]))
                fault = "source";
    if (fault) {
        LogMsg(LOG_WARNING, "Cloth level of detail refused: bad %s (%u vertices, %u indices).\n", fault,
               vertexCount, indexCount);
        return false;
    }
    cloth->m_lodMap.SetCount(fine - vertexCount);
    for (uint32_t i = 0; i < fine - vertexCount; ++i)
        for (int k = 0; k < 3; ++k) {
            cloth->m_lodMap[i].weight[k] = weights[i][k];
            cloth->m_lodMap[i].source[k] = sources[i][k];
        }
    // Starts from the model-space rest positions even if the cloth is already moving: the locked
    // vertices need those, and SetLod overwrites the moving points.
    cloth->BuildLevel(1, vertexCount, &cloth->m_restPositions[0].x, 3, indexCount, indices);
    cloth->m_numLodLevels = 2;
    return true;
}

void GrClothSetLod(HGrCloth handle, uint32_t level) {
    if (CIGrCloth* cloth = IGrClothFromHandle(handle))
        cloth->SetLod(level);
}

// Takes one weight for each free vertex. Turning soft lock on later works only if the cloth has
// groups for all its vertices, as one created with the flag does.
bool GrClothSetSoftLock(HGrCloth handle, uint32_t count, const float* weights) {
    CIGrCloth* cloth = IGrClothFromHandle(handle);
    if (!cloth)
        return false;
    uint32_t free = cloth->m_vertexCount[0] - cloth->m_numLockedVerts;
    // Soft lock skins every vertex: each needs its group.
    if (count != free || (count && !weights) || cloth->m_vertGroups.Count() < cloth->m_vertexCount[0]) {
        LogMsg(LOG_WARNING, "Cloth soft lock of %u weights refused.\n", count);
        return false;
    }
    cloth->m_softLock.Assign(weights, count);
    cloth->m_flags |= GR_CLOTH_SOFT_LOCK;
    return true;
}

// Does nothing if either handle fails to resolve.
void GrClothUpdate(HGrCloth handle, float seconds, uint32_t iterations, HGrModel model, uint32_t submodel,
                   const GrVec3& acceleration, float mass) {
    CIGrCloth* cloth = IGrClothFromHandle(handle);
    CIGrIdObject* modelPtr = IGrDynModelFromHandle(model);
    if (!cloth || !modelPtr)
        return;
    cloth->Update(seconds, iterations < MAX_ITERATIONS ? iterations : MAX_ITERATIONS, modelPtr, submodel, acceleration, mass);
}

void GrClothEnable(bool enabled) { s_clothEnabled = enabled; }

uint32_t IGrClothGetLevel(const CIGrCloth* cloth) { return cloth->m_lodLevel; }
uint32_t IGrClothGetPositionCount(const CIGrCloth* cloth, uint32_t level) { return cloth->m_cps[level].Count(); }
// Fetch the pointer again after each step, as Update swaps the current and previous arrays.
const GrVec3* IGrClothGetPositions(const CIGrCloth* cloth, uint32_t level) {
    return cloth->m_cps[level].current.Ptr();
}
const GrVec3* IGrClothGetPrevPositions(const CIGrCloth* cloth, uint32_t level) {
    return cloth->m_cps[level].previous.Ptr();
}
uint32_t IGrClothGetConstraintCount(const CIGrCloth* cloth, uint32_t level) {
    return cloth->m_cps[level].constraints.Count();
}
// The rest length is returned as stored, with the model's scale in it, and index follows the
// sorted order.
void IGrClothGetConstraint(const CIGrCloth* cloth, uint32_t level, uint32_t index, uint32_t* first,
                           uint32_t* second, float* rest) {
    const Constraint& c = cloth->m_cps[level].constraints[index];
    *first = c.first;
    *second = c.second;
    *rest = c.rest;
}
float IGrClothGetTimeToStep(const CIGrCloth* cloth) { return cloth->m_timeToStep; }
// As many entries as the current level has vertices; zero vectors until a step has run on that
// level.
const GrVec3* IGrClothGetNormals(const CIGrCloth* cloth) { return cloth->m_normals.Ptr(); }
