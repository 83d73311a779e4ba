/*
 * Builds indexed triangle meshes, sweeps rays, cylinders and cones against them and appends them
 * to merged buffers. Creation checks counts, positions, indices and groups, then stores the result
 * in a counted CIGrGeosetData held by a CIGrGeoset, which callers reach by handle, pointer or id.
 * Copying a geoset or changing its indices builds a new data block, while new vertices overwrite
 * the old ones in place. A query moves the active vertices into a frame with the sweep along +z,
 * rejects triangles by outside codes and facing, and tests the rest for the smallest z. Queries
 * share scratch arrays, so they must not overlap.
 */
#include "engine/gr/grgeoset.h"

#include "base/rtl/mem.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtrans.h"

#include <math.h>
#include <string.h>

namespace {

// Stands for no hit. As the far limit in collect mode it also keeps OutCode from setting 0x20,
// since no z is greater.
constexpr float INFINITE_DIST = INFINITY;
// How far an exact test may place a hit before the triangle's nearest vertex
// (rounding of the plane and edge solutions).
constexpr float TOLERANCE = 0.1f;
constexpr uint64_t MAX_VERTEX_BYTES = 0x40000000;  // far beyond any mesh; keeps sizes in 32 bits

// Geometry shared by reference: a geoset swaps in a new one when its indices
// change, while a holder of the old one keeps reading it.
class CIGrGeosetData : public CHandleObject {
public:
    ~CIGrGeosetData() override {
        ASSERT(!RefCount());
        // Blocks passed with the take flags end here too, so they have to come from the allocator
        // that MemFree serves.
        MemFree(m_indices);
        MemFree(m_vertices);
    }

    // Creation and index changes require each index to be below m_activeVertexCount, so a query
    // can look up its scratch arrays without a range test.
    uint16_t*        m_indices = nullptr;
    uint32_t         m_indexCount = 0;
    // Groups in use, at least 1. GrGeosetSetIndices can lower it below the length of the group
    // tables, which keep their entries so that later groups can come back.
    uint32_t         m_groupCount = 1;
    // Vertices from the front that indices may name; at most m_vertexCount. The ones behind them
    // stay stored.
    uint32_t         m_activeVertexCount = 0;
    uint8_t*         m_vertices = nullptr;
    uint32_t         m_vertexCount = 0;
    uint32_t         m_fvf = 0;
    uint32_t         m_stride = 0;
    uint32_t         m_transformCount = 1;
    // Counted over the whole vertex array, not cut to the active count; readers clip it
    // themselves.
    TArray<uint32_t> m_groupVertexCount;
    TArray<uint32_t> m_groupTransformCount;
    TArray<uint32_t> m_transformIndex;

    // The position sits at offset 0 because its bit is the lowest of the format. Copying the bytes
    // out asks no alignment of the vertex block.
    GrVec3 Position(uint32_t vertex) const {
        GrVec3 p;
        memcpy(&p, m_vertices + (size_t)vertex * m_stride, sizeof(p));
        return p;
    }
};

}  // namespace

class CIGrGeoset : public CIGrIdObject {
public:
    CIGrGeoset() : CIGrIdObject(DDI_ID_GEOMETRY) {}
    ~CIGrGeoset() override {
        if (m_data)
            m_data->Release();
    }

    // Owns one reference. It is set before the object is handed out, and a refused update leaves
    // it alone, so the accessors below read it without a null test.
    CIGrGeosetData* m_data = nullptr;
};

namespace {

// Query scratch: grown to the largest active vertex count, never shrunk.
TArray<GrVec3>  s_points{256};
// Outside bits for the point of the same index in s_points. SweepQuery grows the two together and
// tests the count of the first alone.
TArray<uint8_t> s_codes{256};

bool Refuse(const char* why, uint32_t value) {
    LogMsg(LOG_WARNING, "Geoset refused: %s (%u).\n", why, value);
    return false;
}

// A block of `bytes` taken over or copied; null when a taken block is too
// small (it is freed) or the copy fails.
void* TakeOrCopy(const void* source, size_t bytes, bool take) {
    if (take) {
        void* block = const_cast<void*>(source);
        bool fits = !bytes || (block && MemSize(block) >= bytes);
        ASSERT_TEXT(fits, "m_alloc >= m_count");
        return block;
    }
    return bytes ? MEM_ALLOC_COPY(source, bytes, 0) : nullptr;
}

// A NaN or infinite coordinate would make the comparisons and divisions of the sweep tests
// meaningless, so one such vertex refuses the whole mesh.
bool PositionsFinite(const CIGrGeosetData& data) {
    for (uint32_t v = 0; v < data.m_vertexCount; ++v) {
        GrVec3 p = data.Position(v);
        if (!isfinite(p.x) || !isfinite(p.y) || !isfinite(p.z))
            return Refuse("a position that is not a finite number", v);
    }
    return true;
}

// The limit is exclusive: with 4 vertices, index 3 passes and 4 is refused. A count of zero passes
// without touching the pointer, which may then be null.
bool IndicesBelow(const uint16_t* indices, uint32_t count, uint32_t limit) {
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] >= limit)
            return Refuse("an index beyond the vertices", indices[i]);
    return true;
}

// The group tables of construction; false when the data is refused.
bool BuildGroups(CIGrGeosetData* data, uint32_t groupCount, const uint32_t* groupTransformCounts,
                 uint32_t transformIndexCount, const uint32_t* transformIndices) {
    // The caller's count table has the caller's group count of entries.
    if (!groupCount) {
        groupCount = 1;
        groupTransformCounts = nullptr;
    }
    data->m_groupCount = groupCount;
    data->m_groupVertexCount.SetCount(groupCount);
    memset(data->m_groupVertexCount.Ptr(), 0, groupCount * sizeof(uint32_t));
    if (data->m_fvf & GR_FVF_GROUP) {  // also without vertices: every group is empty
        const uint32_t offset = GrFvfGetOffset(data->m_fvf, GR_FVF_GROUP);
        // This counts vertices without looking at their order. SweepQuery and
        // IGrGeosetGetGroupBounds treat groups as consecutive runs, so vertices have to arrive
        // sorted by group: counts of 10 and 20 mean vertices 0 to 9, then 10 to 29.
        for (uint32_t v = 0; v < data->m_vertexCount; ++v) {
            uint32_t group;
            memcpy(&group, data->m_vertices + (size_t)v * data->m_stride + offset, 4);
            if (group >= groupCount)
                return Refuse("a vertex group at or beyond the group count", group);
            ++data->m_groupVertexCount[group];
        }
    } else {
        ASSERT(groupCount == 1);
        data->m_groupVertexCount[0] = data->m_vertexCount;
    }

    // Summed in 64 bits, so huge counts from the caller cannot wrap round and slip under the
    // length limit below.
    uint64_t transformSum = 0;
    data->m_groupTransformCount.SetCount(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g) {
        uint32_t count = groupTransformCounts ? groupTransformCounts[g] : 1;
        if (!count)
            return Refuse("a group following no transform", g);
        data->m_groupTransformCount[g] = count;
        transformSum += count;
    }

    // Long enough for every group's transforms, so readers walking the
    // groups stay inside it.
    uint32_t given = transformIndices ? transformIndexCount : 0;
    // The largest of three lengths wins. With 2 indices given and three groups following 2, 1 and
    // 1 transforms, the sum 4 is used; the two indices are copied and the last two entries stay 0.
    uint64_t length = transformIndexCount;
    if (length < groupCount)
        length = groupCount;
    if (length < transformSum)
        length = transformSum;
    if (length > 0x10000)
        return Refuse("too many transform indices", (uint32_t)(length > 0xFFFFFFFFu ? 0xFFFFFFFFu : length));
    data->m_transformIndex.SetCount((uint32_t)length);
    memset(data->m_transformIndex.Ptr(), 0, (size_t)length * sizeof(uint32_t));
    uint32_t largest = 0;
    for (uint32_t i = 0; i < given; ++i) {
        if (transformIndices[i] >= GR_FVF_MAX_MATRICES)
            return Refuse("a transform index above 255", transformIndices[i]);
        data->m_transformIndex[i] = transformIndices[i];
        if (transformIndices[i] > largest)
            largest = transformIndices[i];
    }
    // Indices 0, 5 and 2 give 6: this is the size a matrix array needs to cover the largest index,
    // not the number of different ones. With no indices it is 1.
    data->m_transformCount = largest + 1;
    return true;
}

// Returns data with one reference that the caller owns, or null. A block passed with a take flag
// belongs to this function from the call on, accepted or not.
CIGrGeosetData* CreateData(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices, uint32_t indexCount,
                           const uint16_t* indices, uint32_t groupCount, const uint32_t* groupTransformCounts,
                           uint32_t transformIndexCount, const uint32_t* transformIndices, uint32_t flags) {
    ASSERT((groupCount <= 1) || (vertexFvf & GR_FVF_GROUP));
    ASSERT(vertexFvf & GR_FVF_POSITION);
    bool takeIndices = flags & GR_GEOSET_TAKE_INDICES, takeVertices = flags & GR_GEOSET_TAKE_VERTICES;
    auto* data = new CIGrGeosetData;
    data->AddRef();
    data->m_fvf = vertexFvf;
    data->m_stride = GrFvfGetVertexSize(vertexFvf);
    data->m_vertexCount = data->m_activeVertexCount = vertexCount;
    data->m_indexCount = indexCount;

    // Formed in 64 bits and checked before it serves as a size. A stride of 32 allows 33,554,432
    // vertices.
    uint64_t vertexBytes = (uint64_t)vertexCount * data->m_stride;
    bool ok = true;
    if (vertexBytes > MAX_VERTEX_BYTES)
        ok = Refuse("too many vertices", vertexCount);
    else if ((vertexCount && !vertices) || (indexCount && !indices))
        ok = Refuse("missing data for a count", vertices ? indexCount : vertexCount);
    if (ok) {
        data->m_vertices = (uint8_t*)TakeOrCopy(vertices, (size_t)vertexBytes, takeVertices);
        data->m_indices = (uint16_t*)TakeOrCopy(indices, (size_t)indexCount * 2, takeIndices);
        // The checks read the blocks now held by the data, so from here on a refusal frees them
        // through the destructor when the sole reference is released.
        ok = PositionsFinite(*data) && IndicesBelow(data->m_indices, indexCount, vertexCount) &&
             BuildGroups(data, groupCount, groupTransformCounts, transformIndexCount, transformIndices);
    } else {
        // The blocks handed over are ours to free even when refused.
        if (takeVertices)
            MemFree(const_cast<void*>(vertices));
        if (takeIndices)
            MemFree(const_cast<uint16_t*>(indices));
    }
    if (!ok) {
        data->Release();
        return nullptr;
    }
    return data;
}

// A copy of src with new indices and active count (flag 0x1 as at creation).
CIGrGeosetData* CopyData(const CIGrGeosetData& src, uint32_t indexCount, const uint16_t* indices,
                         uint32_t activeVertexCount, uint32_t flags) {
    bool take = flags & GR_GEOSET_TAKE_INDICES;
    // The checks come before the new object exists, so a refusal has just the handed-over indices
    // to free and src stays as it was. Indices are held to the new active count, not to the stored
    // vertex count.
    bool ok = true;
    if (activeVertexCount > src.m_vertexCount)
        ok = Refuse("more active vertices than vertices", activeVertexCount);
    else if (indexCount && !indices)
        ok = Refuse("missing data for a count", indexCount);
    else if (!IndicesBelow(indices, indexCount, activeVertexCount))
        ok = false;
    if (!ok) {
        if (take)
            MemFree(const_cast<uint16_t*>(indices));
        return nullptr;
    }
    auto* dst = new CIGrGeosetData;
    ASSERT(dst != &src);
    ASSERT(dst->RefCount() == 0);
    dst->AddRef();
    dst->m_fvf = src.m_fvf;
    dst->m_stride = src.m_stride;
    dst->m_vertexCount = src.m_vertexCount;
    // Inactive vertices are copied as well, so a later call can raise the active count again.
    dst->m_vertices = (uint8_t*)TakeOrCopy(src.m_vertices, (size_t)src.m_vertexCount * src.m_stride, false);
    dst->m_indices = (uint16_t*)TakeOrCopy(indices, (size_t)indexCount * 2, take);
    dst->m_indexCount = indexCount;
    dst->m_activeVertexCount = activeVertexCount;
    // Both callers adjust this afterwards to suit the active count they asked for.
    dst->m_groupCount = src.m_groupCount;
    dst->m_groupVertexCount = src.m_groupVertexCount;
    dst->m_groupTransformCount = src.m_groupTransformCount;
    dst->m_transformIndex = src.m_transformIndex;
    dst->m_transformCount = src.m_transformCount;
    return dst;
}

CIGrGeoset* CreateObject(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices, uint32_t indexCount,
                         const uint16_t* indices, uint32_t groupCount, const uint32_t* groupTransformCounts,
                         uint32_t transformIndexCount, const uint32_t* transformIndices, uint32_t flags) {
    ASSERT(PropIsInteractive());
    CIGrGeosetData* data = CreateData(vertexCount, vertexFvf, vertices, indexCount, indices, groupCount,
                                      groupTransformCounts, transformIndexCount, transformIndices, flags);
    if (!data)
        return nullptr;
    auto* geoset = new CIGrGeoset;
    // The reference taken in CreateData passes to the object, so no further AddRef is needed.
    geoset->m_data = data;
    return geoset;
}

HGrGeoset MakeHandle(CIGrGeoset* geoset) {
    return geoset ? (HGrGeoset)HandleCreate(geoset, "HGrGeoset", GR_GEOMETRY_KEY) : nullptr;
}

const CIGrGeosetData* DataFromId(DdiId id) {
    auto* geoset = static_cast<CIGrGeoset*>(IGrIdDeref(DDI_ID_GEOMETRY, id));
    return geoset ? geoset->m_data : nullptr;
}

// Sweep queries.  In the query frame the start is the origin and the sweep
// runs along +z, z being the distance along the direction.

enum SweepShape { SWEEP_RAY, SWEEP_CYLINDER, SWEEP_CONE };

// The shape decides which of r and s is read; a ray uses neither. At distance z a cone has radius
// s z, so slope 0.5 gives 2 at z = 4.
struct Sweep {
    SweepShape shape;
    float      r;      // cylinder radius
    float      s;      // cone slope
};

inline float CrossZ(const GrVec3& a, const GrVec3& b) { return a.x * b.y - a.y * b.x; }

// Whether (x, y) lies in the projected triangle (clockwise, edges included).
bool Inside(float x, float y, const GrVec3& v0, const GrVec3& v1, const GrVec3& v2) {
    // An inside point lies to the right of each clockwise edge, where the cross product is
    // negative; zero is on the edge. For the edge from (0, 0) to (0, 2), the point (1, 1) gives 0
    // * 1 - 2 * 1 = -2 and passes.
    const GrVec3* v[3] = {&v0, &v1, &v2};
    for (int i = 0; i < 3; ++i) {
        const GrVec3& a = *v[i];
        const GrVec3& b = *v[(i + 1) % 3];
        if (!((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) <= 0))
            return false;  // also when not a number
    }
    return true;
}

inline float Min3(float a, float b, float c) { return fminf(a, fminf(b, c)); }
inline float Max3(float a, float b, float c) { return fmaxf(a, fmaxf(b, c)); }

void RayTest(const GrVec3& v0, const GrVec3& v1, const GrVec3& v2, float* dist) {
    // The ray is the z axis, so it can meet the triangle only if the projection contains the
    // origin.
    if (!Inside(0, 0, v0, v1, v2))
        return;
    // Unit length is not needed for z (the scale cancels); a zero-area
    // triangle has no plane and counts as edge-on.
    GrVec3 n = GrVecNormalise(GrVecCross(GrVecSub(v2, v1), GrVecSub(v0, v1)));
    float lo = Min3(v0.z, v1.z, v2.z);
    float z = lo;
    if (n.z != 0) {
        // Where the plane n · p = n · v0 crosses x = y = 0. With n along (1, 0, -1) and v0 = (2,
        // 0, 7) this is -5 / -1 = 5.
        z = GrVecDot(n, v0) / n.z;
        if (isnan(z))
            return;
        // Close to edge-on, n.z is tiny and the quotient can land far off the triangle, so z is
        // held between its nearest and farthest vertices.
        z = fminf(fmaxf(z, lo), Max3(v0.z, v1.z, v2.z));
    }
    if (z < *dist)
        *dist = z;
}

// The segment s + u d, u in [0, 1], against the shape's surface.
void SegmentTest(const Sweep& sweep, const GrVec3& s, const GrVec3& d, float* dist) {
    // Coefficients of a u u + b u + c = 0, from putting the point at u into the equation of the
    // surface. With r = 1, s = (-2, 0, 4) and d = (4, 0, 2) they are 16, -16 and 3; the roots are
    // 0.25 and 0.75, and the hit is at z = 4 + 2 * 0.25 = 4.5.
    float a, b, c;
    if (sweep.shape == SWEEP_CYLINDER) {
        a = d.x * d.x + d.y * d.y;
        b = 2 * (s.x * d.x + s.y * d.y);
        c = s.x * s.x + s.y * s.y - sweep.r * sweep.r;
    } else {
        float s2 = sweep.s * sweep.s;
        a = d.x * d.x + d.y * d.y - s2 * d.z * d.z;
        b = 2 * (s.x * d.x + s.y * d.y - s2 * s.z * d.z);
        c = s.x * s.x + s.y * s.y - s2 * s.z * s.z;
    }
    float disc = b * b - 4 * a * c;
    // A negative value means the line does not meet the surface. The negated test drops NaN as
    // well.
    if (!(disc >= 0))
        return;
    float z;
    if (a == 0 && sweep.shape == SWEEP_CYLINDER) {
        // Parallel to the axis: the nearer end.
        z = d.z > 0 ? s.z : s.z + d.z;
    } else {
        float u1, u2;
        float root = sqrtf(disc);
        if (a == 0) {
            // With a zero the root is the size of b, so q equals -b and the quotient is -c / b. If
            // b is zero too, the result is infinite or NaN and fails both range tests below.
            float q = b > 0 ? -root : root;
            u1 = u2 = 2 * c / (q - b);
        } else {
            u1 = (-b - root) / (2 * a);
            u2 = (-b + root) / (2 * a);
            // An edge running close to the axis makes a negative for a cone, which reverses the
            // order of the roots.
            if (u1 > u2) {
                float t = u1;
                u1 = u2;
                u2 = t;
            }
        }
        bool in1 = u1 >= 0 && u1 <= 1, in2 = u2 >= 0 && u2 <= 1;
        // An edge wholly inside a cylinder needs no hit of its own. VolumeTest gets here with at
        // least one vertex outside, so the two edges meeting there cross the surface and report
        // their inside parts.
        if (!in1 && !in2)
            return;
        // For a cylinder the stretch between the crossings is inside, and its end with the smaller
        // z is the hit. With u1 alone in range the stretch runs on to the segment's end; with u2
        // alone it begins at the segment's start.
        if (in1 && in2)
            z = s.z + d.z * (d.z > 0 ? u1 : u2);
        else if (d.z < 0)
            z = in1 ? s.z + d.z : s.z + u2 * d.z;
        else
            z = in1 ? s.z + u1 * d.z : s.z;
    }
    if (z < *dist)
        *dist = z;
}

// A solution before the triangle's nearest vertex (beyond TOLERANCE) can
// only come from rounding or overflow far from the start: it is dropped.
inline void KeepIfPlausible(float minDist, float before, float* dist) {
    // With the nearest vertex at 50, a result of 49.95 stays, while 49.8 gives way to the earlier
    // distance. NaN is dropped the same way.
    if (!(minDist <= *dist + TOLERANCE))
        *dist = before;
}

void VolumeTest(const Sweep& sweep, const GrVec3& v0, const GrVec3& v1, const GrVec3& v2, float* dist) {
    float minDist = Min3(v0.z, v1.z, v2.z);
    // No point of a triangle is nearer than its nearest vertex. The outside codes used the
    // distance at entry, so this test is what profits from hits found since.
    if (!(minDist < *dist))
        return;
    const float before = *dist;
    auto inside = [&](const GrVec3& v) {
        float rr = sweep.shape == SWEEP_CYLINDER ? sweep.r * sweep.r : sweep.s * sweep.s * v.z * v.z;
        return v.x * v.x + v.y * v.y <= rr;
    };
    if (inside(v0) && inside(v1) && inside(v2)) {
        *dist = minDist;
        return;
    }
    GrVec3 n = GrVecNormalise(GrVecCross(GrVecSub(v2, v1), GrVecSub(v0, v1)));
    float d = -GrVecDot(n, v0);
    if (n.z != 0) {
        // (px, py) is where the shape's cross-section first touches the triangle's plane, at
        // distance t. Triangles facing away are already gone, so n.z is negative here and the
        // first touch is on the rim opposite to (n.x, n.y).
        float px = 0, py = 0, t;
        bool tilted = n.x != 0 || n.y != 0;
        float w = tilted ? sqrtf(n.x * n.x + n.y * n.y) : 0;
        if (sweep.shape == SWEEP_CYLINDER) {
            if (tilted) {
                // With r = 1, n = (0.6, 0, -0.8) and v0 = (0, 0, 5), d is 4. The axis meets the
                // plane at 5, but the rim point (-1, 0) meets it at -(-0.6 + 4) / -0.8 = 4.25.
                px = sweep.r * -n.x / w;
                py = sweep.r * -n.y / w;
                t = -(n.x * px + n.y * py + d) / n.z;
            } else {
                // A flat triangle has n.z = -1, so this equals -d / n.z. It relies on n having
                // unit length.
                t = -n.z * d;
            }
        } else {
            if (tilted) {
                // The cone's radius at the touch depends on the distance sought: t = t0 + a b and
                // b = s t, solved for b. For the plane n = (0.6, 0, -0.8), d = 4 and slope 0.5, t0
                // is 5, a is -0.75, b is 2.5 / 1.375 = 1.82 and t is 3.64.
                float t0 = -d / n.z, a = w / n.z;
                float b = t0 * sweep.s / (1 - a * sweep.s);
                t = t0 + a * b;
                px = -b * n.x / w;
                py = -b * n.y / w;
            } else {
                t = -n.z * d;
            }
        }
        // The shape does not reach the plane before t, so neither the face nor the edges could
        // improve on *dist.
        if (!(t < *dist))
            return;
        if (Inside(px, py, v0, v1, v2)) {
            *dist = t;
            KeepIfPlausible(minDist, before, dist);
            return;
        }
    }
    // The triangle is edge-on, or the plane is touched outside it, so first contact can only be on
    // an edge.
    SegmentTest(sweep, v0, GrVecSub(v1, v0), dist);
    SegmentTest(sweep, v1, GrVecSub(v2, v1), dist);
    SegmentTest(sweep, v2, GrVecSub(v0, v2), dist);
    KeepIfPlausible(minDist, before, dist);
}

inline void ShapeTest(const Sweep& sweep, const GrVec3& v0, const GrVec3& v1, const GrVec3& v2, float* dist) {
    if (sweep.shape == SWEEP_RAY)
        RayTest(v0, v1, v2, dist);
    else
        VolumeTest(sweep, v0, v1, v2, dist);
}

// Bits 0x1 and 0x2 mark the two sides in x, 0x4 and 0x8 those in y, 0x10 behind the start and 0x20
// beyond the limit. A triangle whose three codes share a bit lies past one boundary and is skipped
// without an exact test.
uint8_t OutCode(const Sweep& sweep, const GrVec3& p, float limit) {
    uint8_t code = 0;
    switch (sweep.shape) {
    case SWEEP_RAY:
        // A ray has no width, so a point gets one bit in x and one in y; zero counts as the
        // positive side.
        code = (p.x < 0 ? 0x1 : 0x2) | (p.y < 0 ? 0x4 : 0x8);
        if (p.z < 0)
            code |= 0x10;
        break;
    case SWEEP_CYLINDER:
        code = (p.x < -sweep.r ? 0x1 : 0) | (p.x > sweep.r ? 0x2 : 0) | (p.y < -sweep.r ? 0x4 : 0) |
               (p.y > sweep.r ? 0x8 : 0) | (p.z < 0 ? 0x10 : 0);
        break;
    case SWEEP_CONE:
        if (p.z > 0) {
            // Slope 0.5 at z = 4 gives 2, so x = 3 sets 0x2 and x = 1 sets neither x bit.
            float r = sweep.s * p.z;
            code = (p.x < -r ? 0x1 : 0) | (p.x > r ? 0x2 : 0) | (p.y < -r ? 0x4 : 0) | (p.y > r ? 0x8 : 0);
        } else {
            // The cone has no width here, but the side bits still agree with those in front: for a
            // positive slope, x >= 0 at z <= 0 is on or beyond the plane x = s z.
            code = 0x10 | (p.x < 0 ? 0x1 : 0x2) | (p.y < 0 ? 0x4 : 0x8);
        }
        break;
    }
    if (p.z > limit)
        code |= 0x20;
    return code;
}

// The sweep against the geometry; matrices: one a group, or `single` for all.
// With `collect` every hit triangle's stored positions are appended and
// *dist is left alone.
bool SweepQuery(const CIGrGeosetData& g, const GrMatrix* groupMatrices, const GrMatrix& single, const GrVec3& start,
                const GrVec3& direction, const Sweep& sweep, float* dist, TArray<GrVec3>* collect) {
    // The result is whether *dist moved from this value. In collect mode it does not change, so
    // the function returns false there even after adding triangles.
    const float entry = *dist;
    const uint32_t active = g.m_activeVertexCount;
    if (!active)
        return false;
    GrMatrix frame;
    // The up vector must not be parallel to the sweep: direction (0, 1, 0) takes the x axis, while
    // (1, 0, 0) and (0, 0, 1) take the y axis.
    GrVec3 up = fabsf(direction.y) > fabsf(direction.x) ? GrVec3{1, 0, 0} : GrVec3{0, 1, 0};
    GrMatrixLookAlong(&frame, start, direction, up);

    if (s_points.Count() < active) {
        s_points.SetCount(active);
        s_codes.SetCount(active);
    }
    GrVec3* points = s_points.Ptr();
    uint8_t* codes = s_codes.Ptr();
    const float limit = collect ? INFINITE_DIST : *dist;
    // Keeps the bits common to the transformed vertices; any bit left at the end puts the whole
    // mesh past one boundary.
    uint8_t all = 0x3F;
    uint32_t v = 0;
    for (uint32_t group = 0; group < g.m_groupCount && v < active; ++group) {
        // A group's run may reach past the active vertices and is cut there: counts 10 and 20 with
        // 25 active give 0 to 9 and 10 to 24.
        uint32_t end = v + g.m_groupVertexCount[group];
        if (end > active)
            end = active;
        GrMatrix m;
        GrMatrixMultiply(&m, frame, groupMatrices ? groupMatrices[group] : single);
        for (; v < end; ++v) {
            GrVec3 p = GrMatrixTransformPoint(m, g.Position(v));
            points[v] = p;
            codes[v] = OutCode(sweep, p, limit);
            all &= codes[v];
        }
    }
    // Vertices of no group (none once the groups are counted) are never hit.
    for (; v < active; ++v) {
        points[v] = GrVec3{0, 0, -1};
        codes[v] = 0x10;
    }
    if (all)
        return false;

    const uint16_t* index = g.m_indices;
    // One or two indices after the last full triple are ignored; 8 indices make 2 triangles.
    for (uint32_t t = 0, triangles = g.m_indexCount / 3; t < triangles; ++t, index += 3) {
        uint32_t i0 = index[0], i1 = index[1], i2 = index[2];
        if (codes[i0] & codes[i1] & codes[i2] & 0x3F)
            continue;
        const GrVec3 &v0 = points[i0], &v1 = points[i1], &v2 = points[i2];
        // Triangles that face the start are clockwise in this projection. Zero, an edge-on
        // triangle, goes on to the exact test.
        if (CrossZ(GrVecSub(v2, v1), GrVecSub(v0, v1)) > 0)
            continue;  // facing away from the start
        if (collect) {
            // A fresh distance for each triangle, so a near hit does not hide those behind it.
            float d = INFINITE_DIST;
            ShapeTest(sweep, v0, v1, v2, &d);
            if (d < INFINITE_DIST) {
                collect->Add(g.Position(i0));
                collect->Add(g.Position(i1));
                collect->Add(g.Position(i2));
            }
        } else {
            ShapeTest(sweep, v0, v1, v2, dist);
        }
    }
    return *dist != entry;
}

const CIGrGeosetData* DataFromHandle(HGrGeoset geoset) {
    auto* object = static_cast<CIGrGeoset*>(IGrIdFromHandle(geoset, GR_GEOMETRY_KEY, DDI_ID_GEOMETRY));
    return object ? object->m_data : nullptr;
}

bool HandleSweep(HGrGeoset geoset, const GrVec3& start, const GrVec3& direction, const Sweep& sweep, float* dist) {
    const CIGrGeosetData* data = DataFromHandle(geoset);
    if (!data)
        return false;
    // The world transform is read at the time of the call and serves all groups alike.
    return SweepQuery(*data, nullptr, *GrTransformGetMatrix(GR_TRANSFORM_WORLD), start, direction, sweep, dist,
                      nullptr);
}

}  // namespace

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices, uint32_t indexCount,
                         const uint16_t* indices, uint32_t flags) {
    return MakeHandle(
        CreateObject(vertexCount, vertexFvf, vertices, indexCount, indices, 1, nullptr, 0, nullptr, flags));
}

HGrGeoset GrGeosetCreateEx(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices, uint32_t indexCount,
                           const uint16_t* indices, uint32_t groupCount, const uint32_t* groupTransformCounts,
                           uint32_t transformIndexCount, const uint32_t* transformIndices, uint32_t flags) {
    return MakeHandle(CreateObject(vertexCount, vertexFvf, vertices, indexCount, indices, groupCount,
                                   groupTransformCounts, transformIndexCount, transformIndices, flags));
}

CIGrGeoset* IGrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices, uint32_t indexCount,
                            const uint16_t* indices, uint32_t flags) {
    CIGrGeoset* geoset =
        CreateObject(vertexCount, vertexFvf, vertices, indexCount, indices, 1, nullptr, 0, nullptr, flags);
    // No handle is made. This reference belongs to the caller, who gives it back through
    // IGrGeosetRelease.
    if (geoset)
        geoset->AddRef();
    return geoset;
}

CIGrGeoset* IGrGeosetFromObject(CIGrIdObject* object) {
    // The type test has to come first, because static_cast checks nothing.
    return object && object->m_type == DDI_ID_GEOMETRY ? static_cast<CIGrGeoset*>(object) : nullptr;
}

CIGrIdObject* IGrGeosetObject(CIGrGeoset* geoset) { return geoset; }

void IGrGeosetAddRef(CIGrGeoset* geoset) {
    if (geoset)
        geoset->AddRef();
}

void IGrGeosetRelease(CIGrGeoset* geoset) {
    if (geoset)
        geoset->Release();
}

HGrGeoset GrGeosetCopy(HGrGeoset source, uint32_t indexCount, const uint16_t* indices, uint32_t flags) {
    ASSERT(PropIsInteractive());
    auto* object = static_cast<CIGrGeoset*>(IGrIdFromHandle(source, GR_GEOMETRY_KEY, DDI_ID_GEOMETRY, "sourcePtr"));
    if (!object)
        return nullptr;
    const CIGrGeosetData& src = *object->m_data;
    // Passing the stored vertex count makes every vertex active again, so the new indices may name
    // ones that GrGeosetSetIndices had left out.
    CIGrGeosetData* data = CopyData(src, indexCount, indices, src.m_vertexCount, flags);
    if (!data)
        return nullptr;
    // Every vertex is active again, so every group is.
    data->m_groupCount = src.m_groupVertexCount.Count();
    auto* geoset = new CIGrGeoset;
    geoset->m_data = data;
    return MakeHandle(geoset);
}

bool GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, const uint16_t* indices, uint32_t activeVertexCount,
                        uint32_t flags) {
    auto* object = static_cast<CIGrGeoset*>(IGrIdFromHandle(geoset, GR_GEOMETRY_KEY, DDI_ID_GEOMETRY));
    if (!object) {
        if (flags & GR_GEOSET_TAKE_INDICES)
            MemFree(const_cast<uint16_t*>(indices));
        return false;
    }
    // The replacement is complete before the old data is let go, so a refusal leaves the geoset
    // unchanged.
    CIGrGeosetData* data = CopyData(*object->m_data, indexCount, indices, activeVertexCount, flags);
    if (!data)
        return false;
    // The groups that start within the active vertices stay.
    uint32_t groups = 0, sum = 0;
    // Counts 10, 20 and 30 with 25 active: the sum goes 0, 10, 30 and stops, keeping two groups.
    // The table keeps its three entries, so a later call with more active vertices can bring the
    // third back.
    while (groups < data->m_groupVertexCount.Count() && sum <= activeVertexCount)
        sum += data->m_groupVertexCount[groups++];
    data->m_groupCount = groups ? groups : 1;
    object->m_data->Release();
    object->m_data = data;
    IGrIdRelease(DDI_ID_GEOMETRY, object->GetId());
    return true;
}

bool IGrGeosetSetVertices(CIGrGeoset* geoset, uint32_t vertexCount, const void* vertices) {
    // The write goes into the shared data itself, so anyone else holding it sees the new vertices.
    // The required count is the stored one, inactive vertices included.
    CIGrGeosetData& data = *geoset->m_data;
    if (vertexCount != data.m_vertexCount)
        return Refuse("a vertex count other than the geoset's", vertexCount);
    if (vertexCount && !vertices)
        return Refuse("missing data for a count", vertexCount);
    const auto* in = (const uint8_t*)vertices;
    const uint32_t groupOffset = (data.m_fvf & GR_FVF_GROUP) ? GrFvfGetOffset(data.m_fvf, GR_FVF_GROUP) : 0;
    // The whole input is checked before a byte is written, so a refusal leaves the old vertices
    // intact.
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const uint8_t* vertex = in + (size_t)v * data.m_stride;
        GrVec3 p;
        memcpy(&p, vertex, sizeof(p));
        if (!isfinite(p.x) || !isfinite(p.y) || !isfinite(p.z))
            return Refuse("a position that is not a finite number", v);
        // The group tables were counted from the groups at creation.
        if ((data.m_fvf & GR_FVF_GROUP) &&
            memcmp(vertex + groupOffset, data.m_vertices + (size_t)v * data.m_stride + groupOffset, 4))
            return Refuse("a vertex moved to another group", v);
    }
    if (vertexCount)
        memcpy(data.m_vertices, vertices, (size_t)vertexCount * data.m_stride);
    IGrIdRelease(DDI_ID_GEOMETRY, geoset->GetId());
    return true;
}

bool GrGeosetSetVertices(HGrGeoset geoset, uint32_t vertexCount, const void* vertices) {
    auto* object = static_cast<CIGrGeoset*>(IGrIdFromHandle(geoset, GR_GEOMETRY_KEY, DDI_ID_GEOMETRY));
    return object && IGrGeosetSetVertices(object, vertexCount, vertices);
}

bool GrGeosetIntersectCone(HGrGeoset geoset, const GrVec3& start, const GrVec3& direction, float slope,
                           float* dist) {
    // With slope zero the cone shrinks to a line. On entry *dist is the farthest hit wanted; on
    // success it holds the nearest one.
    Sweep sweep = {slope == 0 ? SWEEP_RAY : SWEEP_CONE, 0, slope};
    return HandleSweep(geoset, start, direction, sweep, dist);
}

bool GrGeosetIntersectCylinder(HGrGeoset geoset, const GrVec3& start, const GrVec3& direction, float radius,
                               float* dist) {
    Sweep sweep = {radius == 0 ? SWEEP_RAY : SWEEP_CYLINDER, radius, 0};
    return HandleSweep(geoset, start, direction, sweep, dist);
}

bool IGrGeosetIntersect(const CIGrGeoset* geoset, const GrMatrix* groupMatrices, const GrVec3& start,
                        const GrVec3& direction, float slope, float* dist) {
    if (!ALWAYS(geoset) || !ALWAYS(groupMatrices))
        return false;
    Sweep sweep = {slope == 0 ? SWEEP_RAY : SWEEP_CONE, 0, slope};
    // The array needs an entry for each group in use. As it is not null, the single matrix passed
    // after it goes unread.
    return SweepQuery(*geoset->m_data, groupMatrices, groupMatrices[0], start, direction, sweep, dist, nullptr);
}

void GrGeosetCollectTriangles(HGrGeoset geoset, const GrVec3& start, const GrVec3& direction, float radius,
                              TArray<GrVec3>* points) {
    ASSERT(points);
    const CIGrGeosetData* data = DataFromHandle(geoset);
    if (!data || !points)
        return;
    Sweep sweep = {radius == 0 ? SWEEP_RAY : SWEEP_CYLINDER, radius, 0};
    float dist = INFINITE_DIST;
    // Points are appended after what the array already holds, three to a triangle, in the mesh's
    // own space rather than the world's.
    SweepQuery(*data, nullptr, *GrTransformGetMatrix(GR_TRANSFORM_WORLD), start, direction, sweep, &dist, points);
}

CIGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset) {
    return static_cast<CIGrGeoset*>(IGrIdFromHandle(geoset, GR_GEOMETRY_KEY, DDI_ID_GEOMETRY));
}

uint32_t IGrGeosetGetGroupCount(const CIGrGeoset* geoset) { return geoset->m_data->m_groupCount; }
uint32_t IGrGeosetGetIndexCount(const CIGrGeoset* geoset) { return geoset->m_data->m_indexCount; }
uint32_t IGrGeosetGetTransformCount(const CIGrGeoset* geoset) { return geoset->m_data->m_transformCount; }
// The active count; IGrGeosetGetVertexData reports the stored count instead.
uint32_t IGrGeosetGetVertexCount(const CIGrGeoset* geoset) { return geoset->m_data->m_activeVertexCount; }
uint32_t IGrGeosetGetVertexFvf(const CIGrGeoset* geoset) { return geoset->m_data->m_fvf; }
DdiId    IGrGeosetGetId(const CIGrGeoset* geoset) { return geoset->GetId(); }

// The pointers lead into the geoset's own tables. GrGeosetSetIndices can free those with the old
// data, so fetch them again after it.
void IGrGeosetGetGroupTransforms(const CIGrGeoset* geoset, const uint32_t** groupTransformCounts,
                                 const uint32_t** transformIndices) {
    *groupTransformCounts = geoset->m_data->m_groupTransformCount.Ptr();
    *transformIndices = geoset->m_data->m_transformIndex.Ptr();
}

void IGrGeosetGetGroupBounds(const CIGrGeoset* geoset, GrBound* bounds) {
    const CIGrGeosetData& g = *geoset->m_data;
    uint32_t first = 0;
    for (uint32_t group = 0; group < g.m_groupCount; ++group) {
        // Clipped to the active vertices: counts 10 and 20 with 25 active give 10 and 15 points,
        // and a group starting at or past the active count gives none. The caller's array needs
        // room for each group in use.
        uint32_t count = g.m_groupVertexCount[group];
        if (first >= g.m_activeVertexCount)
            count = 0;
        else if (count > g.m_activeVertexCount - first)
            count = g.m_activeVertexCount - first;
        GrBoundFromPoints(&bounds[group], count, g.m_vertices + (size_t)first * g.m_stride, g.m_stride);
        first += g.m_groupVertexCount[group];
    }
}

bool IGrGeosetGetIndexData(DdiId id, uint32_t* indexCount, const uint16_t** indices, uint32_t* vertexCount) {
    // An id that finds nothing clears the outputs, so the caller sees an empty mesh. The indices
    // are all below the vertex count given here, which is the active one.
    const CIGrGeosetData* data = DataFromId(id);
    *indexCount = data ? data->m_indexCount : 0;
    *indices = data ? data->m_indices : nullptr;
    *vertexCount = data ? data->m_activeVertexCount : 0;
    return data != nullptr;
}

bool IGrGeosetGetVertexData(DdiId id, uint32_t* vertexCount, const void** vertices, uint32_t* fvf) {
    const CIGrGeosetData* data = DataFromId(id);
    *vertexCount = data ? data->m_vertexCount : 0;
    *vertices = data ? data->m_vertices : nullptr;
    *fvf = data ? data->m_fvf : 0;
    return data != nullptr;
}

bool IGrGeosetOutput(const CIGrGeoset* geoset, void* destVertices, uint32_t destVertexCapacity, uint32_t destFvf,
                     uint16_t* destIndices, uint32_t destIndexCapacity, uint32_t* baseVertex,
                     uint32_t* indexPosition, const GrMatrix* transform, const GrMatrix& textureTransform) {
    const CIGrGeosetData& g = *geoset->m_data;
    // Added in 64 bits so that a large base cannot wrap round and pass the capacity tests. These
    // tests precede the first write, so a refusal leaves the buffers and both positions untouched.
    const uint64_t vertexEnd = (uint64_t)*baseVertex + g.m_activeVertexCount;
    const uint64_t indexEnd = (uint64_t)*indexPosition + g.m_indexCount;
    // Merged indices have 16 bits, so the last vertex may be number 65535.
    if (vertexEnd > 65536) {
        LogMsg(LOG_WARNING, "Merged geometry refused: %u vertices after %u pass 65536.\n", g.m_activeVertexCount,
               *baseVertex);
        return false;
    }
    if (vertexEnd > destVertexCapacity || indexEnd > destIndexCapacity) {
        LogMsg(LOG_WARNING, "Merged geometry refused: %u vertices and %u indices do not fit.\n",
               g.m_activeVertexCount, g.m_indexCount);
        return false;
    }
    GrFvfConvertEx(destVertices, *baseVertex, destFvf, g.m_vertices, g.m_fvf, g.m_activeVertexCount, transform,
                   transform ? 1 : 0, transform != nullptr);
    // Works in place on the converted vertices, so it has to follow the conversion. Set 0 alone is
    // transformed.
    if ((destFvf & GR_FVF_TEXCOORD0) && g.m_activeVertexCount)
        GrFvfTransformTexCoords(destVertices, *baseVertex, destFvf, 0, g.m_activeVertexCount, textureTransform);
    // Indices move up by the base: 5 with base 1000 becomes 1005, and the 65536 test keeps the sum
    // within 16 bits. Both positions then advance, so the next call appends behind this mesh.
    for (uint32_t i = 0; i < g.m_indexCount; ++i)
        destIndices[*indexPosition + i] = (uint16_t)(g.m_indices[i] + *baseVertex);
    *baseVertex += g.m_activeVertexCount;
    *indexPosition += g.m_indexCount;
    return true;
}

namespace {

void WriteTexCoords(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint32_t destStride,
                    const float uv[2], uint32_t texCoord) {
    const CIGrGeosetData& g = *geoset->m_data;
    const uint32_t texCount = GR_FVF_TEXCOORD_COUNT(destFvf);
    ASSERT(texCoord < texCount);
    const uint32_t bit = GR_FVF_TEXCOORD0 << texCoord;
    // Writes a set that the destination has and the source lacks; one that the source has is left
    // as it is.
    if (texCoord >= texCount || !(destFvf & bit) || (g.m_fvf & bit))
        return;
    // In format 0x305, set 1 follows the position, the normal and set 0, so it starts at 24 + 8 =
    // 32. Writing begins at the first vertex of destVertices, so a caller filling part of a larger
    // buffer passes the address of that part.
    uint8_t* at = (uint8_t*)destVertices + GrFvfGetOffset(destFvf, bit);
    for (uint32_t v = 0; v < g.m_activeVertexCount; ++v, at += destStride)
        memcpy(at, uv, 8);
}

}  // namespace

void IGrGeosetFillTexCoords(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint32_t destStride,
                            const float uv[2], uint32_t texCoord) {
    WriteTexCoords(geoset, destVertices, destFvf, destStride, uv, texCoord);
}

void IGrGeosetClearTexCoords(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint32_t destStride,
                             uint32_t texCoord) {
    static const float s_zero[2] = {0, 0};
    WriteTexCoords(geoset, destVertices, destFvf, destStride, s_zero, texCoord);
}
