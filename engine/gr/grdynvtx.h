// Dynamic geometry: geometry the program rewrites often (text quads,
// markers, trails, particles, cloth).  No device keeps a copy: at every draw
// the back end asks for the format and counts and has the geometry write its
// vertices and indices straight into its dynamic buffers (upcalls 10 to 13).
//
// CIGrDynGeometry is the base of every such geometry (device object type 2)
// with its group and transform tables and its bound; the dynamic vertex set
// (HGrDynaset) is the one the caller fills by locking.  Everything runs on
// the interactive context's thread; the upcalls run there during a flush.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grint.h"

#include <stdint.h>

HANDLE_DECLARE(HGrDynaset);

// Dynamic geometry flags.
constexpr uint32_t GR_DYN_TAKES_LIGHTS = 0x4;

class CIGrDynGeometry : public CIGrIdObject {
public:
    // One group of one transform at transformIndex (below 256).
    explicit CIGrDynGeometry(uint32_t transformIndex);
    // groupCount groups (0 is taken as 1), each following its count of
    // transforms (null: 1 each; none may be 0); transformIndices: the table
    // of at least groupCount entries (null or short: zeros).  Creators check
    // data from files before constructing.
    CIGrDynGeometry(uint32_t groupCount, const uint32_t* groupTransformCounts, uint32_t transformIndexCount,
                    const uint32_t* transformIndices);

    virtual bool     IsSpecial() const { return false; }  // a derived geometry's own meaning
    virtual uint32_t GetVertexFvf() const = 0;
    // Writes one draw's vertices and indices.  The counts are the room of the
    // destinations: never more is written.  *transformed tells that the
    // vertices came out through the group matrices (in world space).
    virtual void     OutputVertices(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount,
                                    uint16_t* indices, const GrMatrix* groupMatrices, const GrMatrix* view,
                                    bool* transformed, uint32_t drawFlags) = 0;
    virtual uint32_t GetIndexCount() const { return 0; }  // 0: not indexed
    virtual uint32_t GetVertexCount() const = 0;

    void GetGroupTables(const uint32_t** groupTransformCounts, const uint32_t** transformIndices) const;
    // The whole geometry's bound into each of the group count records.
    void GetGroupBounds(GrBound* bounds) const;
    // A box reaching beyond +-1,000,000 (or not a number) gives the zero bound.
    void SetBoundFromBox(const GrVec3& minimum, const GrVec3& maximum);
    void ResetBound();

    GrBound          m_bound;
    uint32_t         m_flags = 0;  // GR_DYN_*
    TArray<uint32_t> m_groupTransformCount;
    TArray<uint32_t> m_transformIndex;
    uint32_t         m_transformSlotCount;
    uint32_t         m_groupCount;
};

// Upcalls 10 to 13, by type-2 id.
uint32_t IGrDynGetVertexFvf(DdiId geometry);
uint32_t IGrDynGetIndexCount(DdiId geometry);
uint32_t IGrDynGetVertexCount(DdiId geometry);
void     IGrDynOutputVertices(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount,
                              uint16_t* indices, DdiId geometry, DdiId transformState,
                              const GrMatrix* groupMatrices, bool* transformed, uint32_t drawFlags);
CIGrDynGeometry* IGrDynFromId(DdiId geometry);

// Dynamic vertex sets.  The format is fixed at creation; one whose texture
// coordinate sets leave a gap (set 2 without set 1) or that has no position
// is refused (null): the back end sizes buffers by the vertex size, which
// counts only the sets present.  Closed with HandleClose.
HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex);
// Room for vertexCount vertices of the set's format (the previous contents
// up to the new size stay); null for a count beyond 64 MB of vertices.
void*      GrDynasetLockVertices(HGrDynaset dynaset, uint32_t vertexCount);
void       GrDynasetUnlockVertices(HGrDynaset dynaset, const GrVec3& minimum, const GrVec3& maximum);
uint16_t*  GrDynasetLockIndices(HGrDynaset dynaset, uint32_t indexCount);
void       GrDynasetUnlockIndices(HGrDynaset dynaset);
// Count 0 makes the set non-indexed.
void       GrDynasetSetIndices(HGrDynaset dynaset, uint32_t indexCount, const uint16_t* indices);
CIGrDynGeometry* IGrDynasetFromHandle(HGrDynaset dynaset);
