/*
 * Keeps a matrix stack for each transform and builds from the view and projection a snapshot, with
 * its view volume, that can be looked up by id. An operation passes Begin, which drops the
 * snapshot when projection or view is touched, then writes a slot through Modify or Load and makes
 * it current. Changes of the projection stack are mirrored on a shadow stack that holds the
 * inverse, so unprojecting needs no inversion. IGrTransformGetState builds the snapshot when it is
 * first asked for after a change, and released snapshots wait in a spare list for reuse.
 */
#include "engine/gr/grtrans.h"

#include "base/rtl/err.h"
#include "base/rtl/array.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"

#include <math.h>
#include <string.h>

#include <initializer_list>

// A snapshot of the view and projection taken by BuildState. The matrices, planes and points are
// not touched again while it is in use; only the occluders can be replaced later. It is
// reference-counted and goes back to the spare list on its last release.
class CIGrTransformState : public CIGrIdObject {
public:
    float           m_viewDepth = 0;
    GrMatrix        m_view;
    GrMatrix        m_projection;
    // Four side planes, then the far plane. In m_points entry 0 is the unprojected origin (the
    // eye, for a perspective) and entries 1 to 4 are the far corners.
    GrPlane         m_planes[5];
    GrVec3          m_points[5];
    TArray<GrPlane> m_occluders{16};
};

namespace {

constexpr uint32_t PUSH_COUNT = GR_TRANSFORM_PUSH_COUNT;
constexpr uint32_t MATRIX_COUNT = GR_TRANSFORM_MATRIX_COUNT;
// One past the last number a caller may pass: Begin refuses it, so only this file's own code
// reaches the shadow stack.
constexpr uint32_t INVERSE_PROJECTION = GR_TRANSFORMS;  // the projection's shadow

// The near plane as a fraction of the far distance: with a far distance of 1024 it lies at depth
// 1.
constexpr float NEAR_DEPTH = 1.0f / 1024;
// Device depth of w': k (w' - 1/1024) / w', 0 at the near plane, 1 at the far.
constexpr float DEVICE_DEPTH_SCALE = 1049601.0f / 1048576.0f;

// Levels share one pool of slots. Entering a level copies no matrix; it records the current slot,
// and the first change after that goes to a later slot, so the recorded one stays intact for the
// pop. Slot 0 is written only by start-up and Reset, because at level 0 push[0] is 0 and changes
// start at slot 1.
struct Stack {
    uint32_t push[PUSH_COUNT];  // entry i: the slot current when level i was entered
    uint32_t pushIndex;
    uint32_t matrixIndex;
    GrMatrix matrix[MATRIX_COUNT];

    GrMatrix& Current() { return matrix[matrixIndex]; }
    // Whether the current slot holds changes of this level only (it is not
    // the slot the level must return to).
    bool Private() const { return matrixIndex != push[pushIndex]; }

    void Reset() {
        pushIndex = 0;
        matrixIndex = 0;
        push[0] = 0;
        GrMatrixIdentity(&matrix[0]);
    }
};

// Constant-initialised: every stack is at level 0 with the identity in slot 0
// before any start-up initialiser runs, whatever the link order.
struct Stacks {
    Stack stack[GR_TRANSFORMS + 1];
    constexpr Stacks() : stack{} {
        for (Stack& s : stack)
            s.matrix[0] = GrMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    }
};

constinit Stacks s_stacks;
CIGrTransformState* s_current;
// Each spare has a reference count of 1, held by this list, and no registered id.
TArray<CIGrTransformState*> s_spares;
// The result buffer of IGrTransformGetDepthRows, reused from call to call.
TArray<float> s_depthRows;

Stack& StackOf(uint32_t transform) { return s_stacks.stack[transform]; }
Stack& Inverse() { return s_stacks.stack[INVERSE_PROJECTION]; }

void DropState() {
    // The pointer is cleared before the release, so s_current does not name a state that has
    // already been given up.
    if (CIGrTransformState* state = s_current) {
        s_current = nullptr;
        IGrTransformStateRelease(state);
    }
}

// Every operation checks the stack number; one on projection or view drops
// the current state.
bool Begin(uint32_t transform) {
    if (!ALWAYS(transform < GR_TRANSFORMS))
        return false;
    // The comparison relies on projection and view being the lowest stack numbers. The other
    // stacks are not part of a snapshot, so changing them keeps it.
    if (transform <= GR_TRANSFORM_VIEW)
        DropState();
    return true;
}

// The slot after the current one; null (reported) when the pool is used up,
// so nothing is ever written past it.
GrMatrix* NextSlot(Stack& s) {
    // With the last slot current, next equals MATRIX_COUNT and the operation that asked is
    // skipped, leaving the old matrix current.
    uint32_t next = s.matrixIndex + 1;
    ASSERT_TEXT(next != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
    return next < MATRIX_COUNT ? &s.matrix[next] : nullptr;
}

// The slot a change of the current matrix goes to: the current one when it
// is private to the level, else the next.
GrMatrix* Writable(Stack& s) { return s.Private() ? &s.Current() : NextSlot(s); }

void Commit(Stack& s, GrMatrix* slot) { s.matrixIndex = (uint32_t)(slot - s.matrix); }

// The targets of a change of the stack and, on the projection stack, of its
// shadow; false (nothing written) when either pool is used up.
bool Reserve(uint32_t transform, bool inPlace, GrMatrix** target, GrMatrix** inverseTarget) {
    // Both targets are found before anything is written or committed. That keeps the projection
    // and its shadow at the same level and slot index; if only one of them moved, the shadow would
    // no longer be the inverse.
    Stack& s = StackOf(transform);
    *target = inPlace ? Writable(s) : NextSlot(s);
    *inverseTarget = nullptr;
    if (!*target)
        return false;
    if (transform != GR_TRANSFORM_PROJECTION)
        return true;
    *inverseTarget = inPlace ? Writable(Inverse()) : NextSlot(Inverse());
    return *inverseTarget != nullptr;
}

void SetRows(GrMatrix* m, const float r0[4], const float r1[4], const float r2[4], uint32_t flags) {
    memcpy(m->m[0], r0, sizeof(m->m[0]));
    memcpy(m->m[1], r1, sizeof(m->m[1]));
    memcpy(m->m[2], r2, sizeof(m->m[2]));
    m->flags = flags;
}

// Runs change(current, target, shadow's current, shadow's target) on the
// slots a change goes to (the shadow's null off the projection stack), then
// makes them current.  Nothing is written when a pool is used up.
template <class Change> void Modify(uint32_t transform, bool inPlace, Change change) {
    // With inPlace the target may be the very slot that current refers to, so the change must cope
    // with reading and writing one matrix. Without it the target is a fresh slot, and the call
    // uses one up until a pop, revert or load gives it back.
    GrMatrix* target;
    GrMatrix* inverseTarget;
    if (!Reserve(transform, inPlace, &target, &inverseTarget))
        return;
    Stack& s = StackOf(transform);
    // The change runs before either Commit, because Current() must still give the old matrices
    // while the new ones are computed.
    change(s.Current(), target, inverseTarget ? &Inverse().Current() : nullptr, inverseTarget);
    Commit(s, target);
    if (inverseTarget)
        Commit(Inverse(), inverseTarget);
}

// current x op, and op⁻¹ x shadow on the projection stack.  The inverse is
// built only for the projection stack.
template <class BuildInverse> void Multiply(uint32_t transform, const GrMatrix& op, BuildInverse buildInverse) {
    // The new operation sits on the right, so points meet it before the older ones. After a
    // translation by (1, 0, 0), a scale by 2 takes (1, 0, 0) to (2, 0, 0) first and then to (3, 0,
    // 0).
    Modify(transform, false, [&](const GrMatrix& current, GrMatrix* target, auto* shadow, GrMatrix* shadowTarget) {
        GrMatrixMultiply(target, current, op);
        if (shadowTarget) {
            GrMatrix inverse;
            buildInverse(&inverse);
            GrMatrixMultiply(shadowTarget, inverse, *shadow);
        }
    });
}

// For an operation whose inverse is not written out by hand; the general inversion is paid for
// only on the projection stack.
void MultiplyGeneral(uint32_t transform, const GrMatrix& op) {
    Multiply(transform, op, [&](GrMatrix* inverse) {
        *inverse = op;
        GrMatrixInvert(inverse);
    });
}

bool PushStack(Stack& s) {
    ASSERT_TEXT(s.pushIndex + 1 != PUSH_COUNT, "m_pushIndex != PUSH_COUNT");
    if (s.pushIndex + 1 >= PUSH_COUNT)
        return false;
    // The new level starts on its parent's slot. Entering level 2 at slot 3 stores push[2] = 3; a
    // multiply then writes slot 4, and the pop returns to slot 3 unchanged.
    s.push[++s.pushIndex] = s.matrixIndex;
    return true;
}

// popCount must be between 1 and pushIndex, as CheckPop ensures. From level 3 a pop of 2 gives
// level 1 and the slot in push[2], the one that was current when level 2 was entered.
void PopStack(Stack& s, uint32_t popCount) {
    s.pushIndex -= popCount;
    s.matrixIndex = s.push[s.pushIndex + 1];
}

// Pop passes pushIndex, as level 0 cannot be left; Revert passes one more, as the level it ends on
// is only rewound. A count of 0 is refused in both.
bool CheckPop(uint32_t popCount, uint32_t levels) {
    ASSERT(popCount);
    ASSERT_TEXT(levels >= popCount, "m_pushIndex >= popCount");
    return popCount && levels >= popCount;
}

// The slot a reload of the level starts at: the one after the level's saved
// slot, so a long frame that keeps reloading never runs out.
GrMatrix* RestartSlot(Stack& s) {
    uint32_t slot = s.push[s.pushIndex] + 1;
    ASSERT_TEXT(slot != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
    return slot < MATRIX_COUNT ? &s.matrix[slot] : nullptr;
}

void Load(uint32_t transform, const GrMatrix* matrix) {
    Stack& s = StackOf(transform);
    GrMatrix* target = RestartSlot(s);
    // Both slots are found before the first write, so a full pool leaves the projection and its
    // shadow as they were.
    GrMatrix* inverseTarget = transform == GR_TRANSFORM_PROJECTION ? RestartSlot(Inverse()) : nullptr;
    if (!target || (transform == GR_TRANSFORM_PROJECTION && !inverseTarget))
        return;
    if (matrix)
        *target = *matrix;
    else
        GrMatrixIdentity(target);
    Commit(s, target);
    if (inverseTarget) {
        *inverseTarget = *target;
        // The identity is its own inverse, so only a given matrix needs inverting.
        if (matrix)
            GrMatrixInvert(inverseTarget);
        Commit(Inverse(), inverseTarget);
    }
}

// Rᵀ v (v - t for a point), over the squared scale of a uniformly scaled
// matrix: the inverse of a rigid or uniformly scaled matrix, applied.
GrVec3 ApplyRigidInverse(const GrMatrix& m, const GrVec3& v, bool point) {
    GrVec3 d = point ? GrVec3{v.x - m.m[0][3], v.y - m.m[1][3], v.z - m.m[2][3]} : v;
    GrVec3 r = {m.m[0][0] * d.x + m.m[1][0] * d.y + m.m[2][0] * d.z,
                m.m[0][1] * d.x + m.m[1][1] * d.y + m.m[2][1] * d.z,
                m.m[0][2] * d.x + m.m[1][2] * d.y + m.m[2][2] * d.z};
    // The transpose of a matrix scaled by s gives s² times the wanted vector. With a scale of 2, x
    // = 3 maps to 6, the transpose makes 12, and 1 / 4 brings back 3. The squared length of one
    // column serves for all three axes, hence the uniform scale it needs; a zero scale gives a
    // zero vector instead of a division by zero.
    if (m.flags & GR_MATRIX_SCALE) {
        ASSERT_TEXT(!(m.flags & GR_MATRIX_NON_UNIFORM_SCALE), "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
        float len2 = m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0] + m.m[2][0] * m.m[2][0];
        float inv = len2 > 0 ? 1.0f / len2 : 0.0f;
        r = {r.x * inv, r.y * inv, r.z * inv};
    }
    return r;
}

// Leaves out the fourth column, so an offset has no effect on a direction.
GrVec3 ApplyLinear(const GrMatrix& m, const GrVec3& v) {
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

void Apply(uint32_t transform, bool inverse, uint32_t count, GrVec3* v, bool points) {
    if (!ALWAYS(transform < GR_TRANSFORMS) || !count)
        return;
    ASSERT(v);
    // Only the projection has a stored inverse. The other stacks are undone through the transpose,
    // which needs a rotation with at most a uniform scale.
    if (inverse && transform != GR_TRANSFORM_PROJECTION) {
        const GrMatrix& m = StackOf(transform).Current();
        for (uint32_t i = 0; i < count; ++i)
            v[i] = ApplyRigidInverse(m, v[i], points);
        return;
    }
    const GrMatrix& m = inverse ? Inverse().Current() : StackOf(transform).Current();
    for (uint32_t i = 0; i < count; ++i)
        v[i] = points ? GrMatrixTransformPoint(m, v[i]) : ApplyLinear(m, v[i]);
}

void ReportBadType() { ErrAssertFail("No valid case for switch variable 'EGrPerspectiveType'", __FILE__, __LINE__); }

// The world point of a view-space point seen through a state's matrices.
GrVec3 ScreenToWorld(const GrMatrix& inverseProjection, const GrMatrix& view, const GrVec3& screen) {
    // Undoes the projection first, then the view. The input is not yet divided by depth: its z is
    // the depth fraction u and its x and y are the screen position times u.
    return ApplyRigidInverse(view, GrMatrixTransformPoint(inverseProjection, screen), true);
}

// With a normal of (0, 0, 1) through (0, 0, 5) d is -5, and a point at z = 7 then gives 2, its
// distance on the normal's side.
GrPlane PlaneFrom(const GrVec3& normal, const GrVec3& through) {
    return {normal.x, normal.y, normal.z, -GrVecDot(normal, through)};
}

// Reads the inverse from the shadow stack, not from the state, so it must run while the stacks
// still hold the matrices just copied into the state.
void BuildVolume(CIGrTransformState* state) {
    const GrMatrix& inverse = Inverse().Current();
    const GrMatrix& view = state->m_view;
    static const GrVec3 s_screen[5] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    GrVec3* p = state->m_points;
    for (int i = 0; i < 5; ++i)
        p[i] = ScreenToWorld(inverse, view, s_screen[i]);

    // An orthographic volume has no apex for its sides to meet in, so each side takes a near
    // corner q as its third point. q[k] lies on the same edge as p[k + 1].
    if (state->m_projection.flags & GR_MATRIX_ORTHOGRAPHIC) {
        static const GrVec3 s_near[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        GrVec3 q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = ScreenToWorld(inverse, view, s_near[i]);
        static const uint8_t s_sides[4][3] = {{1, 4, 3}, {2, 1, 0}, {3, 2, 1}, {4, 3, 2}};  // b, a, c
        for (int i = 0; i < 4; ++i) {
            const GrVec3& a = p[s_sides[i][1]];
            const GrVec3& b = p[s_sides[i][0]];
            GrVec3 n = GrVecNormalise(GrVecCross(GrVecSub(q[s_sides[i][2]], a), GrVecSub(b, a)));
            state->m_planes[i] = PlaneFrom(n, b);
        }
        GrPlaneFromPoints(&state->m_planes[4], p[3], p[4], p[1]);
    } else {
        // The order of the points turns the normals outward. With identity matrices the far plane
        // is the cross product of (0, 2, 0) and (-2, 0, 0), which is (0, 0, 4), away from the eye.
        static const uint8_t s_planes[5][3] = {{4, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 0}, {2, 1, 3}};  // a, b, c
        for (int i = 0; i < 5; ++i) {
            const GrVec3& a = p[s_planes[i][0]];
            const GrVec3& b = p[s_planes[i][1]];
            GrVec3 n = GrVecNormalise(GrVecCross(GrVecSub(p[s_planes[i][2]], a), GrVecSub(b, a)));
            state->m_planes[i] = PlaneFrom(n, b);
        }
    }

    // For a centred perspective with a far distance of 1024 the centres lie at depths 1 and 1024,
    // giving a view depth of 1023.
    GrVec3 nearCentre = ScreenToWorld(inverse, view, {0, 0, NEAR_DEPTH});
    GrVec3 farCentre = {(p[1].x + p[2].x + p[3].x + p[4].x) * 0.25f, (p[1].y + p[2].y + p[3].y + p[4].y) * 0.25f,
                        (p[1].z + p[2].z + p[3].z + p[4].z) * 0.25f};
    GrVec3 d = GrVecSub(farCentre, nearCentre);
    state->m_viewDepth = sqrtf(GrVecDot(d, d));
}

CIGrTransformState* BuildState() {
    CIGrTransformState* state;
    // A spare is taken from the end of the list together with the reference the list held, so its
    // count is 1 just as for a new state.
    if (s_spares.Count()) {
        state = s_spares[s_spares.Count() - 1];
        s_spares.SetCount(s_spares.Count() - 1);
    } else {
        state = new CIGrTransformState;
        state->AddRef();  // the module's reference
    }
    ASSERT_TEXT(state->RefCount() == 1, "m_current->GetRefCount() == 1");
    // Registered anew for each snapshot, since the release of a state gives up its id.
    state->IdRegister(DDI_ID_TRANSFORM);
    state->m_view = StackOf(GR_TRANSFORM_VIEW).Current();
    state->m_projection = StackOf(GR_TRANSFORM_PROJECTION).Current();
    BuildVolume(state);
    return state;
}

CIGrTransformState* StateFromId(DdiId id) { return static_cast<CIGrTransformState*>(IGrIdDeref(DDI_ID_TRANSFORM, id)); }

}  // namespace

// Stack handling.

void GrTransformPush(uint32_t transform) {
    if (!Begin(transform))
        return;
    // The shadow's room is tested before either push, so the two stacks enter the level together
    // or not at all.
    if (transform == GR_TRANSFORM_PROJECTION && Inverse().pushIndex + 1 >= PUSH_COUNT)
        return;
    if (PushStack(StackOf(transform)) && transform == GR_TRANSFORM_PROJECTION)
        PushStack(Inverse());
}

void GrTransformPop(uint32_t transform, uint32_t count) {
    if (!Begin(transform))
        return;
    Stack& s = StackOf(transform);
    if (!CheckPop(count, s.pushIndex))
        return;
    PopStack(s, count);
    if (transform == GR_TRANSFORM_PROJECTION)
        PopStack(Inverse(), count);
}

void GrTransformRevert(uint32_t transform, uint32_t count) {
    if (!Begin(transform))
        return;
    Stack& s = StackOf(transform);
    if (!CheckPop(count, s.pushIndex + 1))
        return;
    for (Stack* t : {&s, transform == GR_TRANSFORM_PROJECTION ? &Inverse() : nullptr}) {
        if (!t)
            continue;
        // From level 3 a count of 2 leaves level 2 on the slot in push[2]. A pop of 2 selects the
        // same slot but ends at level 1; a count of 1 undoes the changes of the present level
        // only.
        t->pushIndex -= count - 1;
        t->matrixIndex = t->push[t->pushIndex];
    }
}

void GrTransformIdentity(uint32_t transform) {
    if (Begin(transform))
        Load(transform, nullptr);
}

void GrTransformLoadMatrix(uint32_t transform, const GrMatrix& matrix) {
    if (Begin(transform))
        Load(transform, &matrix);
}

// The pointer leads into the stack itself. Later operations may overwrite that slot or make
// another one current, so copy the matrix if it must last.
const GrMatrix* GrTransformGetMatrix(uint32_t transform) {
    ASSERT(transform < GR_TRANSFORMS);
    return transform < GR_TRANSFORMS ? &StackOf(transform).Current() : nullptr;
}

// Multiplying.

void GrTransformTranslate(uint32_t transform, float x, float y, float z) {
    if (!Begin(transform))
        return;
    // A slot private to the level changes in place, without a product.
    Modify(transform, true, [&](const GrMatrix& current, GrMatrix* target, auto* shadow, GrMatrix* shadowTarget) {
        // The shadow takes the opposite offset on its other side, since the inverse of M T is T⁻¹
        // M⁻¹. Either target may be its own source here.
        GrMatrixPreTranslate(target, current, {x, y, z});
        if (shadowTarget)
            GrMatrixTranslate(shadowTarget, {-x, -y, -z}, *shadow);
    });
}

void GrTransformRotate(uint32_t transform, float angle, const GrVec3& axis) {
    float magSq = GrVecDot(axis, axis);
    ASSERT(fabs(magSq - 1.0f) < 0.02f);
    if (!Begin(transform))
        return;
    // The angle is in radians and the axis must already have unit length, as it is not normalised
    // here. The signs of the s terms fix the direction: 90 degrees about z takes (1, 0, 0) to (0,
    // -1, 0).
    float c = cosf(angle), s = sinf(angle), t = 1 - c;
    float x = axis.x, y = axis.y, z = axis.z;
    const float r0[4] = {c + t * x * x, t * x * y + s * z, t * x * z - s * y, 0};
    const float r1[4] = {t * x * y - s * z, c + t * y * y, t * y * z + s * x, 0};
    const float r2[4] = {t * x * z + s * y, t * y * z - s * x, c + t * z * z, 0};
    GrMatrix op;
    SetRows(&op, r0, r1, r2, GR_MATRIX_ROTATE);
    Multiply(transform, op, [&](GrMatrix* inverse) {
        // The inverse of a rotation is its transpose, so the rows are built from the columns of
        // r0, r1 and r2.
        const float i0[4] = {r0[0], r1[0], r2[0], 0}, i1[4] = {r0[1], r1[1], r2[1], 0};
        const float i2[4] = {r0[2], r1[2], r2[2], 0};
        SetRows(inverse, i0, i1, i2, GR_MATRIX_ROTATE);
    });
}

namespace {

uint32_t ScaleFlags(const GrVec3& scale) {
    // The tolerance is absolute: scales 1, 1, 1.005 give 0.000025 and count as uniform, while 1,
    // 1, 1.02 give 0.0004 and do not. The flag later decides which inverse may be used.
    float a = scale.x - scale.y, b = scale.y - scale.z;
    bool uniform = a * a + b * b < 0.0001f;
    return uniform ? (uint32_t)GR_MATRIX_SCALE : (uint32_t)(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
}

// A scale then an offset: rows (sx, 0, 0, ox), ...
void MultiplyScaleOffset(uint32_t transform, const GrVec3& scale, const GrVec3& offset, uint32_t flags) {
    const float r0[4] = {scale.x, 0, 0, offset.x}, r1[4] = {0, scale.y, 0, offset.y};
    const float r2[4] = {0, 0, scale.z, offset.z};
    GrMatrix op;
    SetRows(&op, r0, r1, r2, flags);
    Multiply(transform, op, [&](GrMatrix* inverse) {
        // Checked only here because only the inverse divides by the scale. With scale 2 and offset
        // 6, x = 2 maps to 10, and the inverse row gives 10 * 0.5 - 3 = 2.
        ASSERT(scale.x);
        ASSERT(scale.y);
        ASSERT(scale.z);
        float ix = 1 / scale.x, iy = 1 / scale.y, iz = 1 / scale.z;
        const float i0[4] = {ix, 0, 0, -offset.x * ix}, i1[4] = {0, iy, 0, -offset.y * iy};
        const float i2[4] = {0, 0, iz, -offset.z * iz};
        SetRows(inverse, i0, i1, i2, flags);
    });
}

void CheckScale(uint32_t transform, const GrVec3& scale, bool positive) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
    if (positive) {
        ASSERT(scale.x > 0);
        ASSERT(scale.y > 0);
        ASSERT(scale.z > 0);
    }
}

}  // namespace

void GrTransformScale(uint32_t transform, float sx, float sy, float sz) {
    GrVec3 scale = {sx, sy, sz};
    // A texture stack may be given a negative scale, which mirrors; the other stacks are expected
    // to have positive ones.
    CheckScale(transform, scale, transform != GR_TRANSFORM_TEXTURE0 && transform != GR_TRANSFORM_TEXTURE1);
    if (Begin(transform))
        MultiplyScaleOffset(transform, scale, {0, 0, 0}, ScaleFlags(scale));
}

void GrTransformScaleUniform(uint32_t transform, float scale) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
    if (transform != GR_TRANSFORM_TEXTURE0) {
        ASSERT(scale > 0);
        ASSERT(scale < 10000.0f);
    }
    if (Begin(transform))
        MultiplyScaleOffset(transform, {scale, scale, scale}, {0, 0, 0}, GR_MATRIX_SCALE);
}

void GrTransformScaleOffset(uint32_t transform, const GrVec3& scale, const GrVec3& offset) {
    CheckScale(transform, scale, transform != GR_TRANSFORM_TEXTURE0);
    if (Begin(transform))
        MultiplyScaleOffset(transform, scale, offset, ScaleFlags(scale));
}

void GrTransformMultiplyAxes(uint32_t transform, const float a[4], const float b[4], const float c[4]) {
    if (!Begin(transform))
        return;
    GrMatrix op;
    // a, b and c are rows whose fourth entry is the offset. The first three entries must form
    // unit, mutually perpendicular rows, because the matrix is flagged as a plain rotation and its
    // inverse is built as Rᵀ with the offset -Rᵀt.
    SetRows(&op, a, b, c, GR_MATRIX_ROTATE);
    Multiply(transform, op, [&](GrMatrix* inverse) {
        const float i0[4] = {a[0], b[0], c[0], -(a[0] * a[3] + b[0] * b[3] + c[0] * c[3])};
        const float i1[4] = {a[1], b[1], c[1], -(a[1] * a[3] + b[1] * b[3] + c[1] * c[3])};
        const float i2[4] = {a[2], b[2], c[2], -(a[2] * a[3] + b[2] * b[3] + c[2] * c[3])};
        SetRows(inverse, i0, i1, i2, GR_MATRIX_ROTATE);
    });
}

void GrTransformLookAt(uint32_t transform, const GrVec3& eye, const GrVec3& target, const GrVec3& up) {
    float upMag = sqrtf(GrVecDot(up, up));
    ASSERT(fabs(upMag - 1.0f) < 0.01f);
    if (!Begin(transform))
        return;
    // The view direction becomes +z. An eye at (0, 0, -5) looking at the origin with up (0, 1, 0)
    // gives axes s = x, u = y, f = z, and the target lands at z = 5. The eye must differ from the
    // target and up must not be parallel to the view direction, or a zero vector is normalised.
    GrVec3 f = GrVecNormalise(GrVecSub(target, eye));
    GrVec3 s = GrVecNormalise(GrVecCross(up, f));
    GrVec3 u = GrVecNormalise(GrVecCross(f, s));
    const float r0[4] = {s.x, s.y, s.z, -GrVecDot(s, eye)}, r1[4] = {u.x, u.y, u.z, -GrVecDot(u, eye)};
    const float r2[4] = {f.x, f.y, f.z, -GrVecDot(f, eye)};
    GrMatrix op;
    SetRows(&op, r0, r1, r2, GR_MATRIX_ROTATE);
    Multiply(transform, op, [&](GrMatrix* inverse) {
        // The transposed axes, with the eye as offset: the origin of view space goes back to the
        // eye.
        const float i0[4] = {s.x, u.x, f.x, eye.x}, i1[4] = {s.y, u.y, f.y, eye.y}, i2[4] = {s.z, u.z, f.z, eye.z};
        SetRows(inverse, i0, i1, i2, GR_MATRIX_ROTATE);
    });
}

void GrTransformInvert(uint32_t transform) {
    if (!Begin(transform))
        return;
    // Needs fresh slots: in place, writing target from the shadow would destroy current before it
    // is copied into the shadow.
    Modify(transform, false, [](const GrMatrix& current, GrMatrix* target, auto* shadow, GrMatrix* shadowTarget) {
        if (shadowTarget) {
            // The projection and its shadow trade places.
            *target = *shadow;
            *shadowTarget = current;
            return;
        }
        *target = current;
        // The rigid inverse does not hold for a non-uniform scale or a shear, so those flags
        // choose the general one.
        if (target->flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))
            GrMatrixInvert(target);
        else
            GrMatrixInvertRigid(target);
    });
}

void GrTransformMultiplyInverseView(uint32_t transform) {
    if (!Begin(transform))
        return;
    // The view must be rigid for this inverse. Its own copy then serves as the inverse of the
    // operation, so on the projection stack nothing more has to be inverted.
    GrMatrix view = StackOf(GR_TRANSFORM_VIEW).Current();
    GrMatrix inverseView = view;
    GrMatrixInvertRigid(&inverseView);
    Multiply(transform, inverseView, [&](GrMatrix* inverse) { *inverse = view; });
}

void GrTransformStrip(uint32_t transform, uint32_t parts) {
    if (!Begin(transform))
        return;
    Modify(transform, true, [&](const GrMatrix& current, GrMatrix* target, auto* shadow, GrMatrix* shadowTarget) {
        *target = current;
        // Works on the target alone after the copy, so it makes no difference whether target and
        // current are the same slot.
        GrMatrixDecompose(target, parts);
        if (shadowTarget) {
            *shadowTarget = *shadow;
            GrMatrixDecompose(shadowTarget, parts);
        }
    });
}

// Applying.

void GrTransformPoints(uint32_t transform, bool inverse, uint32_t count, GrVec3* points) {
    Apply(transform, inverse, count, points, true);
}

// The results are not normalised again: a scale in the matrix also changes the length of the
// directions.
void GrTransformNormals(uint32_t transform, bool inverse, uint32_t count, GrVec3* directions) {
    Apply(transform, inverse, count, directions, false);
}

// Projections.

void GrTransformPerspective(uint32_t transform, float x0, float y0, float x1, float y1, float farDist) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
    if (!Begin(transform))
        return;
    // The window is given at the far distance. For x0 = -1, x1 = 3 and d = 10, ox is -0.05, and
    // the point x = 3, z = 10 gives 1.5 - 0.5 = 1 with depth 1. At x = 1.5, z = 5 both values are
    // 0.5, so their quotient is again 1.
    float w = x1 - x0, h = y1 - y0, d = farDist;
    float ox = -(x1 + x0) / (w * d), oy = -(y1 + y0) / (h * d);
    const float r0[4] = {2 / w, 0, ox, 0}, r1[4] = {0, 2 / h, oy, 0}, r2[4] = {0, 0, 1 / d, 0};
    // Only an off-centre window puts terms in the third column, so a centred one is not marked as
    // sheared.
    uint32_t flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | (ox != 0 || oy != 0 ? GR_MATRIX_SHEAR : 0u);
    GrMatrix op;
    SetRows(&op, r0, r1, r2, flags);
    Multiply(transform, op, [&](GrMatrix* inverse) {
        const float i0[4] = {w / 2, 0, (x1 + x0) / 2, 0}, i1[4] = {0, h / 2, (y1 + y0) / 2, 0};
        const float i2[4] = {0, 0, d, 0};
        SetRows(inverse, i0, i1, i2, flags);
    });
}

void GrTransformOrtho(uint32_t transform, float x0, float y0, float x1, float y1, float depth) {
    if (!Begin(transform))
        return;
    float w = x1 - x0, h = y1 - y0, d = depth;
    // The centring terms stand in the fourth column, so depth does not shift x or y: a window from
    // 0 to 4 gives x / 2 - 1, which is -1 at 0 and 1 at 4.
    const float r0[4] = {2 / w, 0, 0, -(x1 + x0) / w}, r1[4] = {0, 2 / h, 0, -(y1 + y0) / h};
    const float r2[4] = {0, 0, 1 / d, 0};
    // The orthographic flag is what makes BuildVolume use near corners and keeps the device matrix
    // free of a divide by depth.
    const uint32_t flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_ORTHOGRAPHIC;
    GrMatrix op;
    SetRows(&op, r0, r1, r2, flags);
    Multiply(transform, op, [&](GrMatrix* inverse) {
        const float i0[4] = {w / 2, 0, 0, (x1 + x0) / 2}, i1[4] = {0, h / 2, 0, (y1 + y0) / 2};
        const float i2[4] = {0, 0, d, 0};
        SetRows(inverse, i0, i1, i2, flags);
    });
}

void GrTransformPerspectiveFov(uint32_t transform, float fov, float farDist, float aspect, uint32_t type) {
    float t = tanf(fov / 2), hx, hy;
    switch (type) {
    case GR_PERSPECTIVE_DIAGONAL: {
        // The angle spans the diagonal: with aspect 4/3 and farDist * t = 5, hy is 5 / (5/3) = 3
        // and hx is 4, a half-diagonal of 5. Beyond the largest aspect hy stops shrinking and only
        // the width goes on growing.
        float c = fminf(aspect, GR_PERSPECTIVE_MAX_ASPECT);
        hy = farDist * t / sqrtf(c * c + 1);
        hx = hy * aspect;
        break;
    }
    case GR_PERSPECTIVE_HORIZONTAL:
        hx = farDist * t;
        hy = hx / aspect;
        break;
    case GR_PERSPECTIVE_VERTICAL:
        hy = farDist * t;
        hx = hy * aspect;
        break;
    default:
        // Leaves before GrTransformPerspective, so the stack and the current state stay as they
        // were.
        ReportBadType();
        return;
    }
    GrTransformPerspective(transform, -hx, -hy, hx, hy, farDist);
}

void GrTransformPerspectiveDevice(uint32_t transform, float fov, float farDist, uint32_t type) {
    float aspect = 1;
    // GR_MODES stands for no usable mode here; without a device, or with a zero metric, the aspect
    // stays 1.
    uint32_t mode = GrDeviceIsCreated() ? GrDeviceGetMode(nullptr) : GR_MODES;
    if (mode < GR_MODES) {
        uint32_t cx = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_CX);
        uint32_t cy = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_CY);
        if (cx && cy)
            aspect = (float)cx / (float)cy;
    }
    GrTransformPerspectiveFov(transform, fov, farDist, aspect, type);
}

float GrTransformConvertFov(float fov, float aspect, uint32_t fromType, uint32_t toType) {
    if (fromType > GR_PERSPECTIVE_VERTICAL || toType > GR_PERSPECTIVE_VERTICAL) {
        ReportBadType();
        return fov;
    }
    if (fromType == toType)
        return fov;
    // The extents along the from-axis and the to-axis of a frame of that aspect.
    const float extent[3] = {sqrtf(aspect * aspect + 1), aspect, 1};
    return 2 * atan2f(extent[toType], extent[fromType] / tanf(fov / 2));
}

void GrTransformRemapRect(uint32_t transform, const GrRect& a, const GrRect& b, float offsetX, float offsetY,
                          float scaleX, float scaleY, bool shear) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
    if (!Begin(transform))
        return;
    // The rectangle a must have a width and a height, as both are divisors. For a from -1 to 1 and
    // b from 0 to 1, with no extra offset or scale, sx is 0.5 and ox is 0.5, so -1 goes to 0 and 1
    // goes to 1.
    float sx = (b.x1 - b.x0) / (a.x1 - a.x0) * scaleX;
    float sy = (b.y1 - b.y0) / (a.y1 - a.y0) * scaleY;
    float ox = ((b.x1 + b.x0) - (a.x1 + a.x0)) / 2 + offsetX;
    float oy = ((b.y1 + b.y0) - (a.y1 + a.y0)) / 2 + offsetY;
    // With shear the offset is multiplied by z instead of being added, so after a divide by z the
    // shift is the same at every depth.
    const float r0[4] = {sx, 0, shear ? ox : 0, shear ? 0 : ox}, r1[4] = {0, sy, shear ? oy : 0, shear ? 0 : oy};
    const float r2[4] = {0, 0, 1, 0};
    uint32_t flags = 0;
    if (sx != 1 || sy != 1)
        flags = sx != sy ? GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE : (uint32_t)GR_MATRIX_SCALE;
    if (shear && (ox != 0 || oy != 0))
        flags |= GR_MATRIX_SHEAR;
    GrMatrix op;
    SetRows(&op, r0, r1, r2, flags);
    MultiplyGeneral(transform, op);
}

// Queries.

void GrTransformGetFovTangents(float tangents[2]) {
    const GrMatrix& p = StackOf(GR_TRANSFORM_PROJECTION).Current();
    // For a matrix built by GrTransformPerspective this is (1 / d) / (2 / w), half the window over
    // its distance: a width of 4 at distance 10 gives 0.2.
    tangents[0] = p.m[2][2] / p.m[0][0];
    tangents[1] = p.m[2][2] / p.m[1][1];
}

void GrTransformUnproject(GrVec3* point, float x, float y, bool farPlane) {
    // x and y are multiplied by the depth fraction to undo the divide by depth, which the stored
    // inverse expects not to have happened yet.
    float u = farPlane ? 1.0f : NEAR_DEPTH;
    *point = ScreenToWorld(Inverse().Current(), StackOf(GR_TRANSFORM_VIEW).Current(), {x * u, y * u, u});
}

void GrTransformScreenRay(GrVec3* direction, float x, float y) {
    // Depth 1 gives a vector towards the far plane. Both steps leave out the offsets, since a
    // direction has no position.
    GrVec3 v = ApplyLinear(Inverse().Current(), {x, y, 1});
    *direction = GrVecNormalise(ApplyRigidInverse(StackOf(GR_TRANSFORM_VIEW).Current(), v, false));
}

void GrTransformProjectPoints(uint32_t count, float (*points)[4]) {
    GrMatrix projection = StackOf(GR_TRANSFORM_PROJECTION).Current();
    // Cleared in the local copy, so the w column is taken from the depth row for an orthographic
    // projection too.
    projection.flags &= ~GR_MATRIX_ORTHOGRAPHIC;
    float m[4][4];
    IGrTransformProjectionToDevice(projection, m);
    for (uint32_t i = 0; i < count; ++i) {
        float p[4];
        // Each point is copied first because the results overwrite it. They are left undivided by
        // w, and the view is not applied.
        memcpy(p, points[i], sizeof(p));
        for (int j = 0; j < 4; ++j)
            points[i][j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + p[3] * m[3][j];
    }
}

// The order sets the side the normal is on: (1, 0, 0), (0, 0, 0), (0, 1, 0) give the normal (0, 0,
// -1). The points must not lie on one line.
void GrPlaneFromPoints(GrPlane* plane, const GrVec3& p0, const GrVec3& p1, const GrVec3& p2) {
    *plane = PlaneFrom(GrVecNormalise(GrVecCross(GrVecSub(p2, p1), GrVecSub(p0, p1))), p0);
}

// Transposes into a 4x4 matrix for row vectors, so the offset m[0][3] ends up in out[3][0], and
// the last column becomes 0, 0, 0, 1.
void IGrTransformToDevice(const GrMatrix& matrix, float out[4][4]) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i][j] = matrix.m[j][i];
        out[i][3] = i == 3 ? 1.0f : 0.0f;
    }
}

void IGrTransformProjectionToDevice(const GrMatrix& projection, float out[4][4]) {
    IGrTransformToDevice(projection, out);
    if (projection.flags & GR_MATRIX_ORTHOGRAPHIC)
        return;
    const float(*m)[4] = projection.m;
    for (int i = 0; i < 4; ++i) {
        out[i][3] = m[2][i];
        // The scale is 1 + 1/1024 + 1/1024², close to 1 / (1 - 1/1024). At w' = 1 the depth is
        // therefore 1 - 1/1024³, which is 1 to float precision.
        out[i][2] = (i == 3 ? m[2][3] - NEAR_DEPTH : m[2][i]) * DEVICE_DEPTH_SCALE;
    }
    // Dividing the whole matrix leaves x / w, y / w and z / w alone and makes w the view depth
    // itself. With a far distance of 100 the entry is 0.01, so the other entries grow a
    // hundredfold.
    if (out[2][3] != 1) {
        float w = out[2][3];
        if (ALWAYS_TEXT(w != 0, "m[2][3]"))
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    out[i][j] /= w;
    }
    ASSERT_TEXT(out[0][3] == 0, "m[0][3] == 0");
    ASSERT_TEXT(out[1][3] == 0, "m[1][3] == 0");
    ASSERT_TEXT(out[2][3] == 1, "m[2][3] == 1");
    ASSERT_TEXT(out[3][3] == 0, "m[3][3] == 0");
}

// Transform states.

CIGrTransformState* IGrTransformGetState() {
    // The result carries no added reference. A caller that keeps it past the next projection or
    // view operation must add one, because Begin gives up the reference held by s_current.
    if (!ALWAYS(IGrDeviceGetCount()))
        return nullptr;
    if (!s_current)
        s_current = BuildState();
    return s_current;
}

CIGrTransformState* IGrTransformGetCurrentState() { return IGrTransformGetState(); }

void IGrTransformStateAddRef(CIGrTransformState* state) {
    if (ALWAYS(state))
        state->AddRef();
}

void IGrTransformStateRelease(CIGrTransformState* state) {
    if (!ALWAYS(state))
        return;
    // Other holders remain, so only the count goes down; whoever releases last takes the path
    // below.
    if (state->RefCount() != 1) {
        state->Release();
        return;
    }
    // The last reference: devices drop their copies and the state waits for
    // reuse, or goes when no device is left to reuse it.
    if (state->GetId() != DDI_INVALID_ID)
        state->IdUnregister();
    // Emptied here because BuildState does not touch the occluders, and the next user of this
    // state would inherit them.
    state->m_occluders.SetCount(0);
    if (IGrDeviceGetCount())
        s_spares.Add(state);
    else
        state->Release();
}

DdiId IGrTransformStateGetId(const CIGrTransformState* state) { return IGrIdObjectGetId(state); }

const GrMatrix* IGrTransformStateGetView(const CIGrTransformState* state) { return &state->m_view; }

const GrMatrix* IGrTransformStateGetViewById(DdiId state) {
    CIGrTransformState* object = StateFromId(state);
    return object ? &object->m_view : nullptr;
}

const GrMatrix* IGrTransformStateGetProjection(const CIGrTransformState* state) { return &state->m_projection; }

void IGrTransformStateGetVolume(const CIGrTransformState* state, const GrPlane** planes, const GrVec3** points) {
    *planes = state->m_planes;
    *points = state->m_points;
}

void IGrTransformStateGetCullInfo(const CIGrTransformState* state, GrTransformCullInfo* info) {
    // The planes and occluders are pointers into the state; they hold only while the state is
    // referenced and its occluders are not replaced.
    info->id = state->GetId();
    info->planes = state->m_planes;
    info->viewDepth = state->m_viewDepth;
    info->occluderPlanes = state->m_occluders.Count();
    info->occluders = state->m_occluders.Ptr();
}

void GrTransformAddOccluders(uint32_t count, const GrVec3 (*occluders)[4]) {
    CIGrTransformState* state = IGrTransformGetState();
    if (!state)
        return;
    ASSERT(occluders || !count);
    if (!occluders)
        count = 0;
    // Sets the whole list anew, with five planes for each quad, so a second call on the same state
    // replaces the first. The list belongs to the current state, so the projection and view must
    // be set before this.
    state->m_occluders.SetCount(5 * count);
    GrPlane* out = state->m_occluders.Ptr();
    GrVec3 eye = ApplyRigidInverse(state->m_view, {0, 0, 0}, true);
    for (uint32_t i = 0; i < count; ++i, out += 5) {
        const GrVec3* v = occluders[i];
        GrPlaneFromPoints(&out[0], v[0], v[1], v[2]);
        GrVec3 n = {out[0].a, out[0].b, out[0].c};
        // One sign serves all five planes because their directions all follow the quad's winding.
        // For a quad at z = 1 seen from the origin, the quad's plane becomes (0, 0, -1, 1), and a
        // point hidden behind it is on the negative side of all five.
        float sign = GrVecDot(GrVecSub(eye, v[0]), n) < 0 ? -1.0f : 1.0f;
        for (int k = 0; k < 4; ++k) {
            const GrVec3& a = v[k];
            const GrVec3& b = v[(k + 1) % 4];
            out[1 + k] = PlaneFrom(GrVecNormalise(GrVecCross(GrVecSub(b, a), GrVecSub(eye, a))), eye);
        }
        for (int k = 0; k < 5; ++k)
            out[k] = {out[k].a * sign, out[k].b * sign, out[k].c * sign, out[k].d * sign};
    }
}

void IGrTransformFreeStates() {
    // Comes before the loop because it may put the current state on the spare list, which is then
    // released with the others.
    DropState();
    for (unsigned i = 0; i < s_spares.Count(); ++i) {
        CIGrTransformState* spare = s_spares[i];
        ASSERT_TEXT(spare->GetId() == DDI_INVALID_ID, "curr->GetId() == DDI_INVALID_ID");
        ASSERT_TEXT(spare->GetType() == DDI_IDS, "curr->GetType() == DDI_IDS");
        ASSERT_TEXT(spare->RefCount() == 1, "curr->GetRefCount() == 1");
        spare->Release();
    }
    s_spares.SetCount(0);
}

uint32_t IGrTransformGetSpareCount() { return s_spares.Count(); }

void IGrTransformGetDeviceMatrices(DdiId stateId, float view[4][4], float projection[4][4], float eye[3]) {
    CIGrTransformState* state = StateFromId(stateId);
    // An id that names no state gives all zeros, so the outputs are written in either case.
    if (!state) {
        memset(view, 0, 16 * sizeof(float));
        memset(projection, 0, 16 * sizeof(float));
        memset(eye, 0, 3 * sizeof(float));
        return;
    }
    IGrTransformToDevice(state->m_view, view);
    IGrTransformProjectionToDevice(state->m_projection, projection);
    // The origin of view space taken back through the view, which is the eye's position in the
    // world.
    GrVec3 e = ApplyRigidInverse(state->m_view, {0, 0, 0}, true);
    eye[0] = e.x;
    eye[1] = e.y;
    eye[2] = e.z;
}

const float* IGrTransformGetDepthRows(DdiId stateId, uint32_t count, const GrMatrix* transforms) {
    CIGrTransformState* state = StateFromId(stateId);
    if (!state || !count)
        return nullptr;
    GrMatrix pv;
    GrMatrixMultiply(&pv, state->m_projection, state->m_view);
    // Only the depth row of the product is needed: its dot product with (x, y, z, 1) is the depth
    // fraction of a point in the space of that transform.
    const float* r = pv.m[2];
    s_depthRows.SetCount(4 * count);
    float* out = s_depthRows.Ptr();
    for (uint32_t i = 0; i < count; ++i, out += 4) {
        const float(*b)[4] = transforms[i].m;
        for (int j = 0; j < 4; ++j)
            out[j] = r[0] * b[0][j] + r[1] * b[1][j] + r[2] * b[2][j];
        // The transforms have an implied last row of 0, 0, 0, 1, so r[3] adds to the offset alone.
        out[3] += r[3];
    }
    // The rows stay good until the next successful call, which fills the same buffer.
    return s_depthRows.Ptr();
}

void IGrTransformReset() {
    DropState();
    // Covers the shadow stack too. Slots above 0 keep old contents, which do no harm as a slot is
    // written before it becomes current.
    for (Stack& s : s_stacks.stack)
        s.Reset();
}
