/*
 * Stores vertices and indices that the program rewrites, and copies them out at a draw, converting
 * when the destination has another format. The program works through a handle: it creates a set,
 * locks, writes and unlocks, and unlocking the vertices also stores the bound. The draw works
 * through an id: the IGrDyn functions find the object and call its virtual methods, so other
 * classes derived from CIGrDynGeometry take the same path. Both sides share the set's arrays and
 * counts, and output does not look at the lock flags, so writing has to be finished before a draw.
 */
#include "engine/gr/grdynvtx.h"

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grtrans.h"

#include <string.h>

namespace {

constexpr float BOUND_LIMIT = 1000000.0f;
constexpr uint64_t MAX_LOCK_BYTES = 64u << 20;
constexpr uint32_t MAX_LOCK_INDICES = 16u << 20;

class CIGrDynaset : public CIGrDynGeometry {
public:
    // The vertex size is worked out once from the format. Lock sizes and the plain copy in
    // OutputVertices both depend on the two staying matched.
    CIGrDynaset(uint32_t fvf, uint32_t transformIndex)
        : CIGrDynGeometry(transformIndex), m_vertexFvf(fvf), m_vertexSize(GrFvfGetVertexSize(fvf)) {}

    uint32_t GetVertexFvf() const override { return m_vertexFvf; }
    uint32_t GetIndexCount() const override { return m_index.Count(); }
    uint32_t GetVertexCount() const override { return m_vertexCount; }
    void     OutputVertices(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount,
                            uint16_t* indices, const GrMatrix* groupMatrices, const GrMatrix* view, bool* transformed,
                            uint32_t drawFlags) override;

    bool             m_indicesLocked = false;
    bool             m_verticesLocked = false;
    TArray<uint16_t> m_index{128};
    TArray<uint8_t>  m_vertexBytes{256};
    // Kept apart from m_vertexBytes, whose own count is in bytes.
    uint32_t         m_vertexCount = 0;
    uint32_t         m_vertexFvf;
    uint32_t         m_vertexSize;
};

void CIGrDynaset::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount,
                                 uint16_t* indices, const GrMatrix* groupMatrices, const GrMatrix*, bool* transformed,
                                 uint32_t) {
    // The back end asks for the counts just before; should they differ, no
    // more than its destinations hold is written.
    if (vertexCount != m_vertexCount || indexCount != m_index.Count())
        LogMsg(LOG_WARNING, "Dynaset output for %u vertices and %u indices; it holds %u and %u.\n", vertexCount,
               indexCount, m_vertexCount, m_index.Count());
    // The smaller count wins on each side: asked for 100 vertices while holding 80, it writes 80
    // and leaves the rest of the destination untouched.
    uint32_t vertexOut = vertexCount < m_vertexCount ? vertexCount : m_vertexCount;
    uint32_t indexOut = indexCount < m_index.Count() ? indexCount : m_index.Count();
    // Equal formats go out byte for byte, group words included, so the vertices have not been
    // through any matrix and *transformed is false.
    if (fvf == m_vertexFvf) {
        // An empty set skips memcpy, which requires valid pointers even for zero bytes.
        if (vertexOut)
            memcpy(vertices, m_vertexBytes.Ptr(), (size_t)vertexOut * m_vertexSize);
        *transformed = false;
    } else {
        // GrFvfConvertEx resolves groups exactly when the source has a group word and the
        // destination does not. The value given to *transformed below repeats that condition, so
        // the two have to change together. When groupMatrices is given, it must hold
        // m_transformSlotCount matrices.
        GrFvfConvertEx(vertices, 0, fvf, m_vertexBytes.Ptr(), m_vertexFvf, vertexOut, groupMatrices,
                       groupMatrices ? m_transformSlotCount : 0, false);
        *transformed = (m_vertexFvf & GR_FVF_GROUP) && !(fvf & GR_FVF_GROUP);
    }
    if (indexOut)
        memcpy(indices, m_index.Ptr(), (size_t)indexOut * sizeof(uint16_t));
}

CIGrDynaset* DynasetFromHandle(HGrDynaset dynaset) {
    // Every dynamic geometry shares the key and the type: only a dynaset's
    // own handle may be locked.
    CIGrIdObject* object = IGrIdFromHandle(dynaset, GR_GEOMETRY_KEY, DDI_ID_DYN_GEOMETRY);
    auto* set = dynamic_cast<CIGrDynaset*>(object);
    // The assertion is for an object of another class; a handle that yielded no object passes it
    // and returns null.
    ASSERT_TEXT(set || !object, "Unexpected type on id object.");
    return set;
}

// Texture-coordinate sets 0 to n - 1 and no others.
bool SetsWithoutGap(uint32_t fvf) {
    // A run of ones from bit 0 shares no bit with itself plus one. Format bits 0x300 give 3 & 4 =
    // 0 and pass, 0x500 gives 5 & 6 = 4 and fails, and no sets at all passes.
    uint32_t sets = (fvf & GR_FVF_TEXCOORD_MASK) >> 8;
    return (sets & (sets + 1)) == 0;
}

}  // namespace

// Matrices are looked up by index, so the slot count is the index plus one: transform 5 needs six
// slots although only one is used.
CIGrDynGeometry::CIGrDynGeometry(uint32_t transformIndex)
    : CIGrIdObject(DDI_ID_DYN_GEOMETRY), m_transformSlotCount(transformIndex + 1), m_groupCount(1) {
    ASSERT(transformIndex < GR_FVF_MAX_MATRICES);
    GrBoundSetZero(&m_bound);
    m_groupTransformCount.Add(1);
    m_transformIndex.Add(transformIndex);
}

CIGrDynGeometry::CIGrDynGeometry(uint32_t groupCount, const uint32_t* groupTransformCounts,
                                 uint32_t transformIndexCount, const uint32_t* transformIndices)
    : CIGrIdObject(DDI_ID_DYN_GEOMETRY), m_transformSlotCount(1), m_groupCount(groupCount ? groupCount : 1) {
    GrBoundSetZero(&m_bound);
    m_groupTransformCount.SetCount(m_groupCount);
    for (uint32_t group = 0; group < m_groupCount; ++group) {
        m_groupTransformCount[group] = groupTransformCounts ? groupTransformCounts[group] : 1;
        ASSERT(m_groupTransformCount[group]);
    }
    uint32_t given = transformIndices ? transformIndexCount : 0;
    // The table gets at least one entry per group, and entries not given stay at transform 0.
    // Three groups with the single index 7 give the table 7, 0, 0 and, from the largest index,
    // eight slots.
    uint32_t count = transformIndexCount > m_groupCount ? transformIndexCount : m_groupCount;
    m_transformIndex.SetCount(count);
    memset(m_transformIndex.Ptr(), 0, (size_t)count * sizeof(uint32_t));
    uint32_t largest = 0;
    for (uint32_t i = 0; i < given; ++i) {
        ASSERT(transformIndices[i] < GR_FVF_MAX_MATRICES);
        m_transformIndex[i] = transformIndices[i];
        if (transformIndices[i] > largest)
            largest = transformIndices[i];
    }
    m_transformSlotCount = largest + 1;
}

// Hands out pointers into the object's own arrays, so they are good only while the object lives
// and its tables keep their size.
void CIGrDynGeometry::GetGroupTables(const uint32_t** groupTransformCounts, const uint32_t** transformIndices) const {
    *groupTransformCounts = m_groupTransformCount.Ptr();
    *transformIndices = m_transformIndex.Ptr();
}

void CIGrDynGeometry::GetGroupBounds(GrBound* bounds) const {
    for (uint32_t group = 0; group < m_groupCount; ++group)
        bounds[group] = m_bound;
}

void CIGrDynGeometry::SetBoundFromBox(const GrVec3& minimum, const GrVec3& maximum) {
    // Written as what has to hold, so a NaN, which fails every comparison, leads to the zero
    // bound.
    bool inside = minimum.x >= -BOUND_LIMIT && minimum.y >= -BOUND_LIMIT && minimum.z >= -BOUND_LIMIT &&
                  maximum.x <= BOUND_LIMIT && maximum.y <= BOUND_LIMIT && maximum.z <= BOUND_LIMIT;
    if (inside)
        GrBoundFromBox(&m_bound, minimum, maximum);
    else
        GrBoundSetZero(&m_bound);
}

void CIGrDynGeometry::ResetBound() { GrBoundSetZero(&m_bound); }

CIGrDynGeometry* IGrDynFromId(DdiId geometry) {
    // The cast is not checked at run time; it relies on objects of this id type deriving from
    // CIGrDynGeometry.
    return static_cast<CIGrDynGeometry*>(IGrIdDeref(DDI_ID_DYN_GEOMETRY, geometry));
}

uint32_t IGrDynGetVertexFvf(DdiId geometry) {
    CIGrDynGeometry* object = IGrDynFromId(geometry);
    return object ? object->GetVertexFvf() : 0;
}

uint32_t IGrDynGetIndexCount(DdiId geometry) {
    CIGrDynGeometry* object = IGrDynFromId(geometry);
    return object ? object->GetIndexCount() : 0;
}

uint32_t IGrDynGetVertexCount(DdiId geometry) {
    CIGrDynGeometry* object = IGrDynFromId(geometry);
    return object ? object->GetVertexCount() : 0;
}

// *transformed is cleared before the lookups, so the caller reads a defined value even when the
// geometry or the view is missing and nothing is written.
void IGrDynOutputVertices(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount, uint16_t* indices,
                          DdiId geometry, DdiId transformState, const GrMatrix* groupMatrices, bool* transformed,
                          uint32_t drawFlags) {
    *transformed = false;
    CIGrDynGeometry* object = IGrDynFromId(geometry);
    const GrMatrix* view = IGrTransformStateGetViewById(transformState);
    if (!object || !view)
        return;
    object->OutputVertices(vertexCount, vertices, fvf, indexCount, indices, groupMatrices, view, transformed,
                           drawFlags);
}

HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex) {
    ASSERT(PropIsInteractive());
    // Tested before construction because the base constructor only asserts the transform index,
    // while here a bad value is logged and answered with null.
    if (!(vertexFvf & GR_FVF_POSITION) || !SetsWithoutGap(vertexFvf) || transformIndex >= GR_FVF_MAX_MATRICES) {
        LogMsg(LOG_WARNING, "Dynaset refused: format 0x%X, transform %u.\n", vertexFvf, transformIndex);
        return nullptr;
    }
    auto* dynaset = new CIGrDynaset(vertexFvf, transformIndex);
    return (HGrDynaset)HandleCreate(dynaset, "HGrDynaset", GR_GEOMETRY_KEY);
}

void* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t vertexCount) {
    CIGrDynaset* set = DynasetFromHandle(dynaset);
    if (!set)
        return nullptr;
    ASSERT_TEXT(!set->m_verticesLocked, "!m_verticesLocked");
    // Multiplied in 64 bits: 200,000,000 vertices of 24 bytes are 4,800,000,000 bytes, which would
    // wrap in 32 bits and pass the limit. Below the limit the later cast to uint32_t loses
    // nothing.
    uint64_t bytes = (uint64_t)vertexCount * set->m_vertexSize;
    if (bytes > MAX_LOCK_BYTES) {
        LogMsg(LOG_WARNING, "Dynaset lock of %u vertices refused.\n", vertexCount);
        return nullptr;
    }
    set->m_verticesLocked = true;
    // The new count holds from the lock on, not from the unlock. A refused lock returns earlier
    // and leaves the count, the contents and the flag as they were.
    set->m_vertexCount = vertexCount;
    set->m_vertexBytes.SetCount((uint32_t)bytes);
    return set->m_vertexBytes.Ptr();
}

// The box is taken from the caller and not computed from the vertices, so it has to enclose what
// was written.
void GrDynasetUnlockVertices(HGrDynaset dynaset, const GrVec3& minimum, const GrVec3& maximum) {
    CIGrDynaset* set = DynasetFromHandle(dynaset);
    if (!set)
        return;
    ASSERT_TEXT(set->m_verticesLocked, "m_verticesLocked");
    set->m_verticesLocked = false;
    set->SetBoundFromBox(minimum, maximum);
}

// Works like the vertex lock but with its own flag, so both can be held at once and released in
// either order.
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t indexCount) {
    CIGrDynaset* set = DynasetFromHandle(dynaset);
    if (!set)
        return nullptr;
    ASSERT_TEXT(!set->m_indicesLocked, "!m_indicesLocked");
    if (indexCount > MAX_LOCK_INDICES) {
        LogMsg(LOG_WARNING, "Dynaset lock of %u indices refused.\n", indexCount);
        return nullptr;
    }
    set->m_indicesLocked = true;
    set->m_index.SetCount(indexCount);
    return set->m_index.Ptr();
}

void GrDynasetUnlockIndices(HGrDynaset dynaset) {
    CIGrDynaset* set = DynasetFromHandle(dynaset);
    if (!set)
        return;
    ASSERT_TEXT(set->m_indicesLocked, "m_indicesLocked");
    set->m_indicesLocked = false;
}

void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t indexCount, const uint16_t* indices) {
    CIGrDynaset* set = DynasetFromHandle(dynaset);
    if (!set)
        return;
    // Freeing the array makes GetIndexCount return 0, which is how a draw learns that the geometry
    // has no indices.
    if (!indexCount) {
        set->m_index.Free();
        return;
    }
    // A refusal leaves the earlier indices in place.
    if (!indices || indexCount > MAX_LOCK_INDICES) {
        LogMsg(LOG_WARNING, "Dynaset indices refused (%u).\n", indexCount);
        return;
    }
    // Copies the caller's indices, so their memory can be reused at once. No lock is taken or
    // looked at here.
    set->m_index.SetCount(indexCount);
    memcpy(set->m_index.Ptr(), indices, (size_t)indexCount * sizeof(uint16_t));
}

CIGrDynGeometry* IGrDynasetFromHandle(HGrDynaset dynaset) { return DynasetFromHandle(dynaset); }
