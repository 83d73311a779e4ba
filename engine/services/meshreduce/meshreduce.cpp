/*
 * Simplifies a triangle mesh by collapsing edges, one vertex onto another, and returns indices
 * into the unchanged vertex array. MeshReduceBuildAdjacency is the step before: it finds each
 * triangle side's neighbour by exact vertex and by welded position, and the groups of vertices
 * that share a position. The two reduce functions feed that result to a MeshReduce, whose
 * constructor gathers error sums per vertex and whose Run takes the cheapest edge from a heap
 * until an error limit or a number of collapses is reached. Vertices of a weld group are handled
 * together, so that seams stay closed where the checks allow the moves.
 */
#include "engine/services/meshreduce/meshreduce.h"

#include "base/rtl/err.h"
#include "engine/gr/grfvf.h"

#include <math.h>
#include <string.h>

namespace {

// Marks the end of the index-linked lists, a vertex without a group and an edge outside the heap;
// as a budget it means reduction by error.
constexpr uint32_t NONE = 0xFFFFFFFFu;
// The cost of a collapse that must not be made. Run stops when it reaches the top of the heap.
const float        INF = HUGE_VALF;

// ---- small helpers ----

struct V3 {
    // Filled by copying 12 bytes from a vertex, so it must stay three floats without padding.
    float x, y, z;
};
inline V3 Sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The position must be the first thing in a vertex. Copying it works for any stride, aligned or
// not.
inline V3 ReadPos(const uint8_t* vertices, uint32_t stride, uint32_t index) {
    V3 p;
    memcpy(&p, vertices + (size_t)index * stride, 12);
    return p;
}

// Roots of sums that rounding can leave just below zero.
inline float Root(float value) { return value > 0 ? sqrtf(value) : 0; }

// The key keeps the direction: side 1 to 2 and side 2 to 1 are different entries, which is how a
// side is told from its neighbour's.
inline uint64_t PairKey(uint32_t a, uint32_t b) { return ((uint64_t)a << 32) | b; }

// Insert-only map from 64-bit keys (never all ones) to 32-bit values.
class PairMap {
public:
    // The table has at least twice as many slots as entries, and a power of two so that a mask can
    // wrap it: 100 entries give 256 slots. It does not grow, so no more than the stated entries
    // may be added, or a search might find no empty slot to stop at.
    void Init(uint32_t entries) {
        uint32_t size = 8;
        while (size < entries * 2u && size < 0x40000000u)
            size <<= 1;
        m_keys.SetCount(size);
        m_values.SetCount(size);
        for (uint64_t& key : m_keys)
            key = EMPTY;
        m_mask = size - 1;
    }
    // Searches slot after slot from the hashed one. The first empty slot proves the key absent,
    // which holds because entries are not removed. The returned pointer lets the caller change the
    // value in place, as the weld does with its cell heads.
    int32_t* Find(uint64_t key) {
        for (uint32_t slot = Slot(key);; slot = (slot + 1) & m_mask) {
            if (m_keys[slot] == key)
                return &m_values[slot];
            if (m_keys[slot] == EMPTY)
                return nullptr;
        }
    }
    // False when the key is present already (its value stays).
    bool Add(uint64_t key, int32_t value) {
        uint32_t slot = Slot(key);
        for (; m_keys[slot] != EMPTY; slot = (slot + 1) & m_mask)
            if (m_keys[slot] == key)
                return false;
        m_keys[slot] = key;
        m_values[slot] = value;
        return true;
    }

private:
    static constexpr uint64_t EMPTY = ~0ull;
    // The low bits of a product depend on the low bits of the key alone, so higher ones are taken;
    // otherwise the first vertex of a pair would hardly influence the slot.
    uint32_t Slot(uint64_t key) const { return (uint32_t)((key * 0x9E3779B97F4A7C15ull) >> 29) & m_mask; }
    TArray<uint64_t> m_keys;
    TArray<int32_t>  m_values;
    uint32_t         m_mask = 0;
};

// The weld cell of a position: the sum of its coordinates over the cell size,
// cut toward zero and kept within 32 bits.
int32_t WeldCell(const V3& p, float cellSize) {
    // The sum is taken in double so that large coordinates do not swallow small ones. The position
    // 1, 2, 3 with a cell size of 0.5 falls in cell 12.
    double q = ((double)p.x + p.y + p.z) / cellSize;
    // Written as a negation so that NaN comes in here as well; it ends up in cell 0. The limit
    // leaves room within 32 bits for the neighbouring cells a search visits.
    if (!(q > -2e9 && q < 2e9))
        return q > 0 ? 2000000000 : q < 0 ? -2000000000 : 0;
    return (int32_t)q;
}

bool IndicesFit(const uint16_t* tri, uint32_t vertexCount) {
    bool fit = tri[0] < vertexCount && tri[1] < vertexCount && tri[2] < vertexCount;
    ASSERT_TEXT(fit, "index < m_count");
    return fit;
}

}  // namespace

// Entry 3 * t + e of both result lists belongs to the side from corner e to the next corner of
// triangle t, and holds the neighbouring triangle or -1. Returns 1 when two triangles run the same
// welded side in the same direction, and 0 otherwise or when the input is refused.
uint32_t MeshReduceBuildAdjacency(uint32_t vertexSize, uint32_t vertexCount, const void* vertices,
                                  uint32_t indexCount, const uint16_t* indices, float weldDistance,
                                  MeshAdjacency* result) {
    ASSERT_TEXT(vertexSize >= 12, "vertexSize >= sizeof(Coord3f)");
    ASSERT_TEXT(indexCount % 3 == 0, "indexCount % 3 == 0");
    ASSERT_TEXT(vertexCount && vertices, "vertexCount && vertex");
    ASSERT_TEXT(indexCount && indices, "indexCount && index");
    if (!ALWAYS_TEXT(result, "result"))
        return 0;
    result->exact.SetCount(indexCount);
    result->welded.SetCount(indexCount);
    // The lists are sized and set to no neighbour before the input is checked, so a refused mesh
    // still leaves a well-formed result.
    for (uint32_t i = 0; i < indexCount; ++i)
        result->exact[i] = result->welded[i] = -1;
    result->weldGroups.Clear();
    if (vertexSize < 12 || !vertexCount || !vertices || !indices || vertexCount > 0x10000)
        return 0;
    const uint8_t* bytes = (const uint8_t*)vertices;

    // Weld.  A welded vertex is filed under its own cell and looked for in the
    // cells either side, so two positions within the distance (whose sums
    // differ by less than a cell) always meet whichever comes first.
    float d = weldDistance > 0 ? weldDistance : 0;
    // Two positions within d of each other have sums that differ by at most about 1.73 d, well
    // under a cell of 10 d. With a distance of 0 the cell size is 1, and only equal positions are
    // joined.
    float cellSize = d > 0 ? 10 * d : 1;
    float dSq = d * d;
    // A welded vertex keeps the position of its first member. Later ones are compared with that
    // and not with each other: with a distance of 1, the points 0, 0.9 and 1.8 on a line give two
    // welded vertices, as 1.8 is too far from 0.
    struct Welded {
        V3       pos;
        uint32_t nextInCell, firstMember, count;
    };
    TArray<Welded>   welded;
    TArray<uint32_t> weldOf, nextMember;
    weldOf.SetCount(vertexCount);
    nextMember.SetCount(vertexCount);
    PairMap cells;
    cells.Init(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        V3 p = ReadPos(bytes, vertexSize, v);
        int32_t cell = WeldCell(p, cellSize);
        uint32_t found = NONE;
        for (int64_t k = (int64_t)cell - 1; k <= (int64_t)cell + 1 && found == NONE; ++k) {
            // The cell goes through uint32_t, so that a negative one fills the low half of the key
            // alone; cell -1 widened directly would be all ones, which marks an empty slot.
            int32_t* head = cells.Find((uint32_t)(int32_t)k);
            for (uint32_t w = head ? (uint32_t)*head : NONE; w != NONE; w = welded[w].nextInCell) {
                V3 e = Sub(p, welded[w].pos);
                if (Dot(e, e) <= dSq) {
                    found = w;
                    break;
                }
            }
        }
        if (found == NONE) {
            found = welded.Count();
            int32_t* head = cells.Find((uint32_t)cell);
            // The new entry goes to the front of its cell's chain. The head is then changed in
            // place, because adding a key that is present keeps the old value.
            welded.Add({p, head ? (uint32_t)*head : NONE, NONE, 0});
            if (head)
                *head = (int32_t)found;
            else
                cells.Add((uint32_t)cell, (int32_t)found);
        }
        weldOf[v] = found;
        nextMember[v] = welded[found].firstMember;
        // Members are linked newest first, which is also the order in which they are written to
        // weldGroups.
        welded[found].firstMember = v;
        ++welded[found].count;
    }

    // Sides by welded and by exact vertex; the first triangle keeps a side.
    uint32_t triCount = indexCount / 3, nonManifold = 0;
    // Each index starts one side, so indexCount entries are enough for either map.
    PairMap weldedSides, exactSides;
    weldedSides.Init(indexCount);
    exactSides.Init(indexCount);
    TArray<uint8_t> usable;
    usable.SetCount(triCount);
    for (uint32_t t = 0; t < triCount; ++t) {
        const uint16_t* tri = indices + 3 * t;
        usable[t] = IndicesFit(tri, vertexCount);
        if (!usable[t])
            continue;
        for (unsigned e = 0; e < 3; ++e) {
            uint32_t a = tri[e], b = tri[(e + 1) % 3];
            // A second triangle with the same directed side cannot be a neighbour: triangles 0 1 2
            // and 0 1 3 both run from 0 to 1. The mesh is then reported as non-manifold, and the
            // first triangle keeps the side.
            if (!weldedSides.Add(PairKey(weldOf[a], weldOf[b]), (int32_t)t))
                nonManifold = 1;
            exactSides.Add(PairKey(a, b), (int32_t)t);
        }
    }
    for (uint32_t t = 0; t < triCount; ++t) {
        if (!usable[t])
            continue;
        const uint16_t* tri = indices + 3 * t;
        for (unsigned e = 0; e < 3; ++e) {
            uint32_t a = tri[e], b = tri[(e + 1) % 3];
            // A neighbour runs the shared side the other way. For triangles 0 1 2 and 2 1 3, side
            // 1 to 2 of the first, entry 1, finds side 2 to 1 of the second, so entry 1 becomes 1
            // and entry 3 becomes 0.
            if (int32_t* n = weldedSides.Find(PairKey(weldOf[b], weldOf[a])))
                result->welded[3 * t + e] = *n;
            if (int32_t* n = exactSides.Find(PairKey(b, a)))
                result->exact[3 * t + e] = *n;
        }
    }
    for (const Welded& w : welded) {
        if (w.count < 2)
            continue;
        // A group is written as its count followed by its members, and vertices standing alone are
        // left out: if 4 and 7 are welded, the list reads 2, 7, 4.
        result->weldGroups.Add((uint16_t)w.count);
        for (uint32_t v = w.firstMember; v != NONE; v = nextMember[v])
            result->weldGroups.Add((uint16_t)v);
    }
    return nonManifold;
}

namespace {

enum : uint8_t {
    EDGE_OPEN = 2,
    EDGE_SEAM = 4,
};

// A vertex with the error sums of everything merged into it so far. Sums of two vertices can
// simply be added, which is what makes the cost of a collapse cheap to estimate.
struct RVertex {
    V3       pos;
    float    uv[2];
    float    q[10];  // a00 a01 a02 a03 a11 a12 a13 a22 a23 a33
    float    w;
    float    tq[4];  // w, w u, w v, w (u u + v v)
    uint32_t group;  // index into the group table, or NONE
    // Head of the list of triangle corners at this vertex, linked through m_cornerNext. Corners of
    // dead triangles may still be in it, so walks test m_triAlive.
    uint32_t firstCorner;
    // Equals m_stamp once RecomputeAround has visited the vertex in its current round.
    uint32_t stamp;
    uint32_t triangles;  // alive triangles using it
    bool     noRemove;  // locked, or welded to a locked vertex
    bool     alive;
};

// An edge between two vertices, whatever the direction. It exists as long as a live triangle has
// it as a side; its slot is then recycled, so an edge index must not be kept across a Move.
struct REdge {
    uint32_t a, b;  // in the direction of its first use
    uint32_t uses;
    uint32_t next;  // hash chain, or the free list
    uint32_t heapPos;
    uint32_t collapse;  // the end removed when the edge collapses
    float    cost;
    bool     alive;
};

// The member list is fixed after construction and still names vertices that have been removed, so
// users of it test alive.
struct Group {
    uint32_t first, count;  // members in MeshReduce::m_members
};

struct Removal {
    uint32_t a, b;   // the edge's ends
    uint32_t remove;  // a or b
};

// Move checks: a texture stretched too far costs more, a move that folds a
// triangle over or flattens it is never made.
enum { MOVE_OK, MOVE_STRETCHES, MOVE_FOLDS };

// Everything is linked by index, since the edge array can be reallocated when it grows. Corner 3 *
// t + c is corner c of triangle t: corner 7 is corner 1 of triangle 2. The heap has the cheapest
// edge at position 0, and each queued edge knows its position.
class MeshReduce {
public:
    MeshReduce(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
               const uint16_t* indices, uint32_t lockCount, const uint16_t* lockList, const MeshAdjacency* adjacency,
               float openWeight, float seamWeight);
    // budget NONE: by error.
    void Run(float maxError, uint32_t budget);
    void Output(TArray<uint16_t>* out) const;

private:
    uint32_t FindEdge(uint32_t a, uint32_t b) const;
    void     AddUse(uint32_t a, uint32_t b);
    void     DropUse(uint32_t a, uint32_t b);
    // The ends are sorted first, so that both directions reach the same chain. Packing them into
    // one word relies on vertex numbers fitting 16 bits.
    uint32_t Bucket(uint32_t a, uint32_t b) const {
        uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
        return (((lo << 16) | hi) * 0x9E3779B1u >> 7) & m_bucketMask;
    }

    void HeapPush(uint32_t edge);
    void HeapRemove(uint32_t edge);
    void HeapUp(uint32_t pos);
    void HeapDown(uint32_t pos);
    // Every write to an existing heap slot goes through here, so that the edge's heapPos stays in
    // step with the array.
    void HeapSet(uint32_t pos, uint32_t edge) {
        m_heap[pos] = edge;
        m_edges[edge].heapPos = pos;
    }

    float RemovalCost(uint32_t remove, uint32_t keep) const;
    int   CheckMove(uint32_t v, uint32_t w);
    uint32_t CountShared(uint32_t z, uint32_t v, uint32_t w) const;
    float CheckedCost(uint32_t remove, uint32_t keep);
    void  ComputeCost(uint32_t edge, bool checked);
    void  RecomputeAround(uint32_t w);
    void  Move(uint32_t v, uint32_t w);
    void  AbsorbQuadrics(uint32_t v, uint32_t w);
    void  RemoveTriangle(uint32_t t);
    void  GroupRemovals(uint32_t edge, TArray<Removal>* out) const;
    uint32_t Other(const Removal& r) const { return r.remove == r.a ? r.b : r.a; }

    const uint8_t*   m_bytes;
    uint32_t         m_stride;
    bool             m_tex = false;
    uint32_t         m_triCount;
    TArray<RVertex>  m_verts;
    // For each corner, the vertex it uses now and the next corner of the same vertex. Collapses
    // rewrite these while the caller's indices stay untouched.
    TArray<uint32_t> m_cornerVertex, m_cornerNext;
    TArray<uint8_t>  m_triAlive;
    TArray<V3>       m_triNormal;  // unit normal of the input triangle
    TArray<Group>    m_groups;
    TArray<uint32_t> m_members;
    TArray<REdge>    m_edges;
    TArray<uint32_t> m_buckets;
    uint32_t         m_bucketMask = 0;
    // Head of the free edge slots, linked through the same next field that serves the hash chains.
    uint32_t         m_freeEdge = NONE;
    TArray<uint32_t> m_heap;
    uint32_t         m_stamp = 0;
    TArray<Removal>  m_removals;
};

// The order of the steps matters: the groups must be known and the planes summed before the group
// members share their sums, and locks spread over groups last. Edges are made here but given no
// cost; Run does that.
MeshReduce::MeshReduce(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockCount, const uint16_t* lockList,
                       const MeshAdjacency* adjacency, float openWeight, float seamWeight) {
    m_bytes = (const uint8_t*)vertices;
    m_stride = GrFvfGetVertexSize(vertexFormat);
    ASSERT_TEXT(m_stride >= 12 && (vertexFormat & GR_FVF_POSITION), "vertexSize >= sizeof(Coord3f)");
    uint32_t texOffset = GrFvfGetOffset(vertexFormat, GR_FVF_TEXCOORD0);
    // Texture terms need both coordinates within the vertex; without them m_tex stays false and
    // the cost is geometric alone.
    m_tex = (vertexFormat & GR_FVF_TEXCOORD0) && texOffset + 8 <= m_stride;
    if (vertexCount > 0x10000)
        vertexCount = 0x10000;
    m_triCount = indexCount / 3;
    // Adjacency lists that are too short are not read, and the mesh is then reduced without the
    // planes for open edges and seams.
    bool adjacencyFits = adjacency && adjacency->exact.Count() >= 3 * m_triCount &&
                         adjacency->welded.Count() >= 3 * m_triCount;
    ASSERT_TEXT(adjacencyFits, "currAdj < termAdj");

    m_verts.SetCount(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        RVertex& r = m_verts[v];
        memset(&r, 0, sizeof(r));
        r.pos = ReadPos(m_bytes, m_stride, v);
        if (m_tex)
            memcpy(r.uv, m_bytes + (size_t)v * m_stride + texOffset, 8);
        r.group = r.firstCorner = NONE;
        r.alive = true;
    }

    // Weld groups; a vertex belongs to one at most.
    if (adjacency) {
        const TArray<uint16_t>& list = adjacency->weldGroups;
        for (uint32_t at = 0; at < list.Count();) {
            uint32_t n = list[at++];
            if (!ALWAYS_TEXT(at + n <= list.Count(), "currShared < termShared"))
                break;
            uint32_t group = m_groups.Count(), first = m_members.Count();
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t v = list[at + i];
                // Members beyond the vertex count or already in a group are skipped, so a group
                // can end up shorter than its stated count.
                if (v >= vertexCount)
                    continue;
                if (!ALWAYS_TEXT(m_verts[v].group == NONE, "v0->shared == NULL"))
                    continue;
                m_verts[v].group = group;
                m_members.Add(v);
            }
            at += n;
            m_groups.Add({first, m_members.Count() - first});
        }
    }

    uint32_t buckets = 8;
    while (buckets < indexCount && buckets < 0x40000000u)
        buckets <<= 1;
    m_buckets.SetCount(buckets);
    for (uint32_t& b : m_buckets)
        b = NONE;
    m_bucketMask = buckets - 1;
    m_edges.SetAlloc(indexCount + 16, 0);
    m_heap.SetAlloc(indexCount + 16, 0);

    // Triangles, their corner lists and edges.
    m_cornerVertex.SetCount(3 * m_triCount);
    m_cornerNext.SetCount(3 * m_triCount);
    m_triAlive.SetCount(m_triCount);
    m_triNormal.SetCount(m_triCount);
    for (uint32_t t = 0; t < m_triCount; ++t) {
        const uint16_t* tri = indices + 3 * t;
        bool ok = tri[0] < vertexCount && tri[1] < vertexCount && tri[2] < vertexCount;
        ASSERT_TEXT(ok, "index < m_count");
        // A triangle with a repeated corner has no area to keep.
        ok = ok && tri[0] != tri[1] && tri[1] != tri[2] && tri[2] != tri[0];
        // A refused triangle stays in the arrays as dead, with no corners linked and no edges, so
        // triangle numbers still match the input and the adjacency.
        m_triAlive[t] = ok;
        for (unsigned c = 0; c < 3; ++c) {
            m_cornerVertex[3 * t + c] = tri[c];
            m_cornerNext[3 * t + c] = NONE;
        }
        if (!ok)
            continue;
        for (unsigned c = 0; c < 3; ++c) {
            RVertex& v = m_verts[tri[c]];
            m_cornerNext[3 * t + c] = v.firstCorner;
            v.firstCorner = 3 * t + c;
            ++v.triangles;
            // Each side adds a use to its edge, so an edge inside the mesh starts with two and an
            // open one with one.
            AddUse(tri[c], tri[(c + 1) % 3]);
        }
    }

    // Plane quadrics weighted by area, then the planes that hold open edges
    // and seams, standing on the edge across the triangle.
    auto addPlane = [](RVertex& v, const V3& n, float d, float scale, float weight) {
        // Adds the products of the plane's four numbers, upper half of the matrix only as it is
        // symmetric. Evaluated at a point this gives scale times the squared distance from the
        // plane: for the plane z = 0 with scale 2, a point at z = 3 gives 18.
        float k[4] = {n.x, n.y, n.z, d};
        float* q = v.q;
        int i = 0;
        for (int r = 0; r < 4; ++r)
            for (int c = r; c < 4; ++c)
                q[i++] += k[r] * k[c] * scale;
        v.w += weight;
    };
    for (uint32_t t = 0; t < m_triCount; ++t) {
        if (!m_triAlive[t])
            continue;
        // A triangle without a usable area keeps this zero normal and adds no plane. CheckMove
        // then refuses each move after which that triangle would remain.
        m_triNormal[t] = {0, 0, 0};
        const uint32_t* corner = &m_cornerVertex[3 * t];
        V3 p[3] = {m_verts[corner[0]].pos, m_verts[corner[1]].pos, m_verts[corner[2]].pos};
        V3 cross = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
        float length = sqrtf(Dot(cross, cross));
        if (!(length > 0) || !(length < INF))
            continue;
        float area = length / 2;
        V3 n = {cross.x / length, cross.y / length, cross.z / length};
        m_triNormal[t] = n;
        for (unsigned c = 0; c < 3; ++c)
            addPlane(m_verts[corner[c]], n, -Dot(n, p[0]), area, area);
        if (!adjacencyFits)
            continue;
        for (unsigned e = 0; e < 3; ++e) {
            int32_t welded = adjacency->welded[3 * t + e], exact = adjacency->exact[3 * t + e];
            // A side without a welded neighbour is open. A side whose exact neighbour differs from
            // the welded one is a seam, such as exact -1 and welded 5: the positions meet but the
            // vertices do not.
            float scale = (welded == -1 ? openWeight : 0) + (exact != welded ? seamWeight : 0);
            if (welded != -1 && exact == welded)
                continue;
            const V3& a = p[e];
            V3 dir = Sub(p[(e + 1) % 3], a);
            // This plane contains the edge and stands upright on the triangle. Sliding a vertex
            // along the edge costs nothing, while pulling it off the edge is charged.
            V3 side = Cross(n, dir);
            float sideLength = sqrtf(Dot(side, side));
            if (!(sideLength > 0))
                continue;
            V3 m = {side.x / sideLength, side.y / sideLength, side.z / sideLength};
            // The plane is scaled by the weight, but w grows by the plain area. If both were
            // scaled, the division by w in RemovalCost would cancel much of the weight again.
            addPlane(m_verts[corner[e]], m, -Dot(m, a), area * scale, area);
            addPlane(m_verts[corner[(e + 1) % 3]], m, -Dot(m, a), area * scale, area);
        }
    }
    if (m_tex)
        for (RVertex& v : m_verts) {
            float u = v.uv[0], t = v.uv[1];
            // These sums are enough to find the weighted squared distance of the merged texture
            // coordinates from any new point, without keeping the coordinates themselves.
            v.tq[0] = v.w;
            v.tq[1] = v.w * u;
            v.tq[2] = v.w * t;
            v.tq[3] = v.w * (u * u + t * t);
        }
    // Members of a weld group share their sums.
    for (const Group& g : m_groups) {
        // Welded vertices are one point of the surface, so each must feel the planes on all sides
        // of the seam and not just those of its own triangles. The sums are complete before they
        // are written back.
        float q[10] = {}, w = 0, tq[4] = {};
        for (uint32_t i = 0; i < g.count; ++i) {
            const RVertex& v = m_verts[m_members[g.first + i]];
            for (int k = 0; k < 10; ++k)
                q[k] += v.q[k];
            for (int k = 0; k < 4; ++k)
                tq[k] += v.tq[k];
            w += v.w;
        }
        for (uint32_t i = 0; i < g.count; ++i) {
            RVertex& v = m_verts[m_members[g.first + i]];
            memcpy(v.q, q, sizeof(q));
            memcpy(v.tq, tq, sizeof(tq));
            v.w = w;
        }
    }
    for (uint32_t i = 0; i < lockCount && lockList; ++i)
        if (lockList[i] < vertexCount)
            m_verts[lockList[i]].noRemove = true;
    // Removing a vertex removes its whole group: a locked member locks it.
    for (const Group& g : m_groups) {
        bool locked = false;
        for (uint32_t i = 0; i < g.count; ++i)
            locked = locked || m_verts[m_members[g.first + i]].noRemove;
        for (uint32_t i = 0; i < g.count && locked; ++i)
            m_verts[m_members[g.first + i]].noRemove = true;
    }
}

// Finds the edge for either order of its ends, or NONE.
uint32_t MeshReduce::FindEdge(uint32_t a, uint32_t b) const {
    for (uint32_t e = m_buckets[Bucket(a, b)]; e != NONE; e = m_edges[e].next) {
        const REdge& r = m_edges[e];
        if ((r.a == a && r.b == b) || (r.a == b && r.b == a))
            return e;
    }
    return NONE;
}

// Counts one more triangle side on an edge and creates the edge if needed. A new edge has an
// infinite cost and is not in the heap until Run or RecomputeAround prices it.
void MeshReduce::AddUse(uint32_t a, uint32_t b) {
    uint32_t e = FindEdge(a, b);
    if (e == NONE) {
        if (m_freeEdge != NONE) {
            e = m_freeEdge;
            m_freeEdge = m_edges[e].next;
        } else {
            e = m_edges.Add(REdge());
        }
        REdge& r = m_edges[e];
        r.a = a;
        r.b = b;
        r.uses = 0;
        r.heapPos = NONE;
        r.collapse = b;
        r.cost = INF;
        r.alive = true;
        uint32_t bucket = Bucket(a, b);
        r.next = m_buckets[bucket];
        m_buckets[bucket] = e;
    }
    ++m_edges[e].uses;
}

// Takes one triangle side off an edge. With the last one the edge leaves the heap and its hash
// chain, and its slot joins the free list.
void MeshReduce::DropUse(uint32_t a, uint32_t b) {
    uint32_t e = FindEdge(a, b);
    if (e == NONE || --m_edges[e].uses)
        return;
    if (m_edges[e].heapPos != NONE)
        HeapRemove(e);
    // The slot must be out of its chain before next is reused for the free list, or the walk
    // through this bucket would stray into free slots.
    uint32_t* link = &m_buckets[Bucket(a, b)];
    while (*link != e)
        link = &m_edges[*link].next;
    *link = m_edges[e].next;
    m_edges[e].alive = false;
    m_edges[e].next = m_freeEdge;
    m_freeEdge = e;
}

// The edge's cost must be set before this call, since it decides where the edge ends up.
void MeshReduce::HeapPush(uint32_t edge) {
    uint32_t pos = m_heap.Add(edge);
    m_edges[edge].heapPos = pos;
    HeapUp(pos);
}

// The last edge fills the gap. It may be cheaper than the parent there or dearer than a child, so
// both directions are tried, and at most one of them moves it.
void MeshReduce::HeapRemove(uint32_t edge) {
    uint32_t pos = m_edges[edge].heapPos;
    m_edges[edge].heapPos = NONE;
    uint32_t last = m_heap.Last();
    m_heap.SetCount(m_heap.Count() - 1);
    if (pos == m_heap.Count())
        return;
    HeapSet(pos, last);
    HeapUp(pos);
    // HeapUp may have moved the edge, so its position is read again.
    HeapDown(m_edges[last].heapPos);
}

// Parents slide down into the gap until the edge fits, and the edge is written once at the end.
// The comparisons rely on costs not being NaN, which RemovalCost ensures.
void MeshReduce::HeapUp(uint32_t pos) {
    uint32_t edge = m_heap[pos];
    float cost = m_edges[edge].cost;
    while (pos) {
        uint32_t parent = (pos - 1) / 2;
        if (!(cost < m_edges[m_heap[parent]].cost))
            break;
        HeapSet(pos, m_heap[parent]);
        pos = parent;
    }
    HeapSet(pos, edge);
}

void MeshReduce::HeapDown(uint32_t pos) {
    uint32_t edge = m_heap[pos], count = m_heap.Count();
    float cost = m_edges[edge].cost;
    for (;;) {
        // The children of position p are 2p + 1 and 2p + 2. The cheaper one moves up, so that it
        // stays below neither its sibling nor the edge sinking past it.
        uint32_t child = 2 * pos + 1;
        if (child >= count)
            break;
        if (child + 1 < count && m_edges[m_heap[child + 1]].cost < m_edges[m_heap[child]].cost)
            ++child;
        if (!(m_edges[m_heap[child]].cost < cost))
            break;
        HeapSet(pos, m_heap[child]);
        pos = child;
    }
    HeapSet(pos, edge);
}

// The cost of moving `remove` onto `keep` before the move is checked.
float MeshReduce::RemovalCost(uint32_t remove, uint32_t keep) const {
    const RVertex& r = m_verts[remove];
    const RVertex& k = m_verts[keep];
    // A locked vertex can still be kept and have others moved onto it; only its own removal is
    // ruled out.
    if (r.noRemove)
        return INF;
    float q[10];
    for (int i = 0; i < 10; ++i)
        q[i] = r.q[i] + k.q[i];
    float w = r.w + k.w;
    const V3& p = k.pos;
    // The summed matrix applied to the kept position: the area-weighted squared distance from the
    // planes of both vertices. Off-diagonal terms count twice because half of the matrix is
    // stored.
    float pqp = q[0] * p.x * p.x + 2 * q[1] * p.x * p.y + 2 * q[2] * p.x * p.z + 2 * q[3] * p.x +
                q[4] * p.y * p.y + 2 * q[5] * p.y * p.z + 2 * q[6] * p.y + q[7] * p.z * p.z + 2 * q[8] * p.z + q[9];
    // The square root of the mean squared distance. A sum of 16 with a weight of 4 gives an error
    // of 2, and without texture coordinates 2 is also the result. The absolute value covers sums
    // that rounding pushes below zero.
    float error = w > 0 ? Root(fabsf(pqp) / w) : 0;
    float cost = w * error, tw = 0;
    if (m_tex) {
        float t[4];
        for (int i = 0; i < 4; ++i)
            t[i] = r.tq[i] + k.tq[i];
        tw = t[0];
        if (tw > 0) {
            float u = k.uv[0], v = k.uv[1];
            // The weighted mean of the squared texture distance from the kept vertex. With weight
            // 2 at (0, 0) and 2 at (1, 0), keeping (0, 0) gives sums 4, 2, 0, 2 and a mean of 0.5.
            float inner = (tw * (u * u + v * v) - 2 * (u * t[1] + v * t[2]) + t[3]) / tw;
            float spread = tw * Root(inner) * 1.4142135f / 6.2831855f;
            cost += tw * Root(spread);
        }
    }
    float total = tw + w;
    // Dividing by both weights makes the result an average of the geometric and the texture term
    // and not their sum.
    float result = total > 0 ? cost / total : 0;
    // The comparison fails for NaN, which becomes a forbidden move; a NaN in the heap would break
    // its order.
    return result == result ? result : INF;
}

// A move that turns a triangle over or flattens it folds the mesh.  Beside
// the turn of this move, the turn against the input triangle counts too:
// turns that are harmless one by one add up.  A locked vertex left without
// a triangle is as good as removed.
int MeshReduce::CheckMove(uint32_t v, uint32_t w) {
    float oldArea = 0, oldTex = 0, newTex = 0;
    // Triangles that hold both vertices are counted in the totals of both. After the move w has
    // the two totals less twice this number: with 1, 1 and 1 shared nothing is left, and a locked
    // w then refuses the move.
    uint32_t shared = 0;
    auto texArea = [&](uint32_t a, uint32_t b, uint32_t c) {
        const float* t0 = m_verts[a].uv;
        const float* t1 = m_verts[b].uv;
        const float* t2 = m_verts[c].uv;
        return fabsf((t2[0] - t0[0]) * (t1[1] - t0[1]) - (t2[1] - t0[1]) * (t1[0] - t0[0])) / 2;
    };
    for (uint32_t corner = m_verts[v].firstCorner; corner != NONE; corner = m_cornerNext[corner]) {
        uint32_t t = corner / 3;
        if (!m_triAlive[t])
            continue;
        uint32_t c[3] = {m_cornerVertex[3 * t], m_cornerVertex[3 * t + 1], m_cornerVertex[3 * t + 2]};
        V3 p0 = m_verts[c[0]].pos, p1 = m_verts[c[1]].pos, p2 = m_verts[c[2]].pos;
        V3 oldCross = Cross(Sub(p1, p0), Sub(p2, p0));
        oldArea += Root(Dot(oldCross, oldCross));
        if (m_tex)
            oldTex += texArea(c[0], c[1], c[2]);
        // Such a triangle collapses to a line and disappears, so it has no new shape to check,
        // though its old texture area stays in the total.
        if (c[0] == w || c[1] == w || c[2] == w) {
            // This triangle goes: its third corner must keep another.
            ++shared;
            for (uint32_t z : c)
                if (z != v && z != w && m_verts[z].noRemove && m_verts[z].triangles <= CountShared(z, v, w))
                    return MOVE_FOLDS;
            continue;
        }
        // The replacement happens in a local copy; the check leaves the mesh as it is.
        for (uint32_t& k : c)
            if (k == v)
                k = w;
        p0 = m_verts[c[0]].pos;
        p1 = m_verts[c[1]].pos;
        p2 = m_verts[c[2]].pos;
        V3 newCross = Cross(Sub(p1, p0), Sub(p2, p0));
        float newLengthSq = Dot(newCross, newCross);
        if (newLengthSq < 1e-6f && oldArea >= 0.001f)
            return MOVE_FOLDS;
        // Old and new normal must point to the same side. The negated form also refuses NaN.
        if (!(Dot(oldCross, newCross) >= 0.001f))
            return MOVE_FOLDS;
        // The new normal must lie within 60 degrees of the input triangle's, since the dot product
        // is the new length times the cosine: 50 degrees, with 0.64, passes and 70 degrees, with
        // 0.34, does not.
        if (!(Dot(newCross, m_triNormal[t]) > 0.5f * sqrtf(newLengthSq)))
            return MOVE_FOLDS;
        if (m_tex)
            newTex += texArea(c[0], c[1], c[2]);
    }
    // The kept vertex keeps a triangle when it is locked.
    if (m_verts[w].noRemove && m_verts[w].triangles + m_verts[v].triangles <= 2 * shared)
        return MOVE_FOLDS;
    // The texture area of the fan may shrink to 60 percent before the move is charged extra: from
    // 10 down to 5 counts as stretched, down to 7 does not. Without texture coordinates both are 0
    // and the move is fine.
    return 0.6f * oldTex > newTex ? MOVE_STRETCHES : MOVE_OK;
}

// The alive triangles of z that hold both v and w.
uint32_t MeshReduce::CountShared(uint32_t z, uint32_t v, uint32_t w) const {
    // CheckMove compares this with z's triangle count to see whether a move would take the last
    // triangle of a locked vertex.
    uint32_t count = 0;
    for (uint32_t corner = m_verts[z].firstCorner; corner != NONE; corner = m_cornerNext[corner]) {
        uint32_t t = corner / 3;
        if (!m_triAlive[t])
            continue;
        const uint32_t* c = &m_cornerVertex[3 * t];
        bool hasV = c[0] == v || c[1] == v || c[2] == v, hasW = c[0] == w || c[1] == w || c[2] == w;
        count += hasV && hasW;
    }
    return count;
}

// The cost of a move with its checks: the removed vertex's whole weld group
// goes to the kept one.  A stretched texture costs four times as much; a
// fold is never taken.
float MeshReduce::CheckedCost(uint32_t remove, uint32_t keep) {
    float cost = RemovalCost(remove, keep);
    // A move that is already forbidden is spared the walks through the fans.
    if (cost == INF)
        return INF;
    int check = CheckMove(remove, keep);
    uint32_t group = m_verts[remove].group;
    if (group != NONE && group != m_verts[keep].group)
        for (uint32_t i = 0; i < m_groups[group].count && check != MOVE_FOLDS; ++i) {
            uint32_t m = m_members[m_groups[group].first + i];
            if (m != remove && m_verts[m].alive) {
                int other = CheckMove(m, keep);
                // The worst result among the members counts for the whole group. This relies on
                // the order of the constants, with MOVE_FOLDS the highest.
                check = other > check ? other : check;
            }
        }
    return check == MOVE_FOLDS ? INF : check == MOVE_STRETCHES ? 4 * cost : cost;
}

// Queued edges carry the cost of their quadrics alone, which the checks of
// a move only raise: an edge is checked when it comes to the top.
void MeshReduce::ComputeCost(uint32_t edge, bool checked) {
    REdge& e = m_edges[edge];
    // Both directions are priced and the cheaper one is taken; on a tie b is removed.
    float removeA = RemovalCost(e.a, e.b), removeB = RemovalCost(e.b, e.a);
    uint32_t remove = removeA < removeB ? e.a : e.b;
    uint32_t keep = remove == e.a ? e.b : e.a;
    float cost = removeA < removeB ? removeA : removeB;
    if (checked) {
        cost = CheckedCost(remove, keep);
        // The other way round when this way folds.
        if (cost == INF && (remove == e.a ? removeB : removeA) < INF) {
            uint32_t swap = remove;
            remove = keep;
            keep = swap;
            cost = CheckedCost(remove, keep);
        }
    }
    REdge& again = m_edges[edge];
    // The direction is stored with the cost, because GroupRemovals and Run read it from the edge.
    again.collapse = remove;
    again.cost = cost;
}

// Prices the edges from w to its neighbours again after its sums or its fan have changed, and
// queues those a move has just created.
void MeshReduce::RecomputeAround(uint32_t w) {
    ++m_stamp;
    // Neighbours inside the mesh turn up in two triangles; the stamp makes each count once and
    // keeps w from being paired with itself.
    m_verts[w].stamp = m_stamp;
    for (uint32_t corner = m_verts[w].firstCorner; corner != NONE; corner = m_cornerNext[corner]) {
        uint32_t t = corner / 3;
        if (!m_triAlive[t])
            continue;
        for (unsigned c = 0; c < 3; ++c) {
            uint32_t x = m_cornerVertex[3 * t + c];
            if (m_verts[x].stamp == m_stamp)
                continue;
            m_verts[x].stamp = m_stamp;
            uint32_t edge = FindEdge(w, x);
            if (edge == NONE)
                continue;
            ComputeCost(edge, false);
            if (m_edges[edge].heapPos == NONE) {
                HeapPush(edge);
            } else {
                // The new cost may be lower or higher than the old, so the edge is tried in both
                // directions.
                HeapUp(m_edges[edge].heapPos);
                HeapDown(m_edges[edge].heapPos);
            }
        }
    }
}

// The corners stay in their vertices' lists, marked dead by the flag alone. The edges are dropped
// while the corner entries still name the old vertices.
void MeshReduce::RemoveTriangle(uint32_t t) {
    m_triAlive[t] = 0;
    for (unsigned c = 0; c < 3; ++c)
        --m_verts[m_cornerVertex[3 * t + c]].triangles;
    for (unsigned c = 0; c < 3; ++c)
        DropUse(m_cornerVertex[3 * t + c], m_cornerVertex[3 * t + (c + 1) % 3]);
}

// Only the target changes; the sums of v remain readable after v has been removed.
void MeshReduce::AbsorbQuadrics(uint32_t v, uint32_t w) {
    RVertex& to = m_verts[w];
    const RVertex& from = m_verts[v];
    for (int k = 0; k < 10; ++k)
        to.q[k] += from.q[k];
    for (int k = 0; k < 4; ++k)
        to.tq[k] += from.tq[k];
    to.w += from.w;
}

// Merges v into w: triangles, corner list, edges and sums, and then new costs around w. The caller
// must have checked the move, as nothing is refused here.
void MeshReduce::Move(uint32_t v, uint32_t w) {
    // The triangles across the collapsing edge go; the others take w in
    // place of v, side by side.
    uint32_t last = NONE;
    // Shared triangles go in a pass of their own, before any corner is rewritten. Otherwise a
    // triangle could name w twice. The walk also leaves last at the end of v's list for the
    // joining below.
    for (uint32_t corner = m_verts[v].firstCorner; corner != NONE; corner = m_cornerNext[corner]) {
        uint32_t t = corner / 3;
        last = corner;
        if (!m_triAlive[t])
            continue;
        uint32_t* c = &m_cornerVertex[3 * t];
        if (c[0] == w || c[1] == w || c[2] == w)
            RemoveTriangle(t);
    }
    for (uint32_t corner = m_verts[v].firstCorner; corner != NONE; corner = m_cornerNext[corner]) {
        uint32_t t = corner / 3;
        if (!m_triAlive[t])
            continue;
        uint32_t* c = &m_cornerVertex[3 * t];
        unsigned k = corner % 3, next = (k + 1) % 3, prev = (k + 2) % 3;
        // The two sides at v leave their edges under the old vertex and join under the new one, so
        // the corner is rewritten between the drops and the adds. The third side does not touch v
        // and stays.
        DropUse(c[k], c[next]);
        DropUse(c[prev], c[k]);
        c[k] = w;
        AddUse(c[k], c[next]);
        AddUse(c[prev], c[k]);
    }
    // v's corners join w's list, which sheds the corners of removed
    // triangles on the way: walks stay as long as the vertex's fan.
    if (last != NONE) {
        m_cornerNext[last] = m_verts[w].firstCorner;
        m_verts[w].firstCorner = m_verts[v].firstCorner;
    }
    // Walking by a pointer to the link lets the head and inner entries be cut out the same way.
    // After a cut the pointer stays, as the link already names the next corner.
    for (uint32_t* link = &m_verts[w].firstCorner; *link != NONE;) {
        if (m_triAlive[*link / 3])
            link = &m_cornerNext[*link];
        else
            *link = m_cornerNext[*link];
    }
    // RemoveTriangle has already taken the shared triangles off both counts, so the plain sum is
    // right.
    m_verts[w].triangles += m_verts[v].triangles;
    m_verts[v].triangles = 0;
    m_verts[v].firstCorner = NONE;
    m_verts[v].alive = false;
    AbsorbQuadrics(v, w);
    RecomputeAround(w);
}

// The edges that collapse with `edge`: between every member of one end's weld
// group and every member of the other's, each removing the member on the
// side the edge removes.
void MeshReduce::GroupRemovals(uint32_t edge, TArray<Removal>* out) const {
    out->Clear();
    const REdge& e = m_edges[edge];
    uint32_t ga = m_verts[e.a].group, gb = m_verts[e.b].group;
    // With no groups, or with both ends in one group, there is nothing across a seam to move
    // along, and the edge collapses alone.
    if ((ga == NONE && gb == NONE) || ga == gb) {
        out->Add({e.a, e.b, e.collapse});
        return;
    }
    bool removeA = e.collapse == e.a;
    uint32_t countA = ga == NONE ? 1 : m_groups[ga].count, countB = gb == NONE ? 1 : m_groups[gb].count;
    for (uint32_t i = 0; i < countA; ++i) {
        uint32_t a = ga == NONE ? e.a : m_members[m_groups[ga].first + i];
        for (uint32_t j = 0; j < countB; ++j) {
            uint32_t b = gb == NONE ? e.b : m_members[m_groups[gb].first + j];
            // Only pairs joined by an edge are taken. With groups 1, 8 and 2, 9 on a seam and
            // edges 1-2 and 8-9, both edges are returned, while 1-9 and 8-2 are not.
            if (FindEdge(a, b) != NONE)
                out->Add({a, b, removeA ? a : b});
        }
    }
}

void MeshReduce::Run(float maxError, uint32_t budget) {
    bool byCount = budget != NONE;
    // Edges are queued at the cheap, unchecked cost; the costly fan walks are left for edges that
    // reach the top.
    for (uint32_t e = 0; e < m_edges.Count(); ++e)
        if (m_edges[e].alive) {
            ComputeCost(e, false);
            HeapPush(e);
        }
    while (m_heap.Count()) {
        uint32_t edge = m_heap[0];
        float cost = m_edges[edge].cost;
        // By error, the run ends as soon as the cheapest edge reaches the limit, since checks can
        // only raise a cost. By count, it ends when the budget is used up and maxError is ignored.
        if (byCount ? budget == 0 : !(cost < maxError))
            break;
        if (cost == INF)
            break;
        HeapRemove(edge);
        // Costs around a collapse change beyond the edges recomputed then, and
        // an edge costs what the dearest edge collapsing with it costs: take
        // it only at that cost.
        ComputeCost(edge, true);
        // This must follow the checked cost, which can turn the direction of the collapse round.
        GroupRemovals(edge, &m_removals);
        float effective = m_edges[edge].cost;
        for (const Removal& r : m_removals) {
            if (r.a == m_edges[edge].a && r.b == m_edges[edge].b)
                continue;
            float c = CheckedCost(r.remove, Other(r));
            effective = c > effective ? c : effective;
        }
        // The true cost is higher than the queued one, so the edge goes back and others may come
        // first: queued at 1 but costing 2.5, it waits behind one at 1.8. It returns only with a
        // higher cost, so the loop cannot circle on unchanged edges.
        if (effective > cost) {
            m_edges[edge].cost = effective;
            HeapPush(edge);
            continue;
        }
        // Both ends are read before any move, because the moves free this edge's slot and may give
        // it to another edge.
        uint32_t removed = m_edges[edge].collapse;
        uint32_t kept = removed == m_edges[edge].a ? m_edges[edge].b : m_edges[edge].a;
        // Each move is checked again where it is made: the moves before it
        // have changed the fans it was checked against.
        for (const Removal& r : m_removals) {
            uint32_t other = Other(r);
            // An earlier move of the same collapse may have removed the edge or either vertex;
            // such a removal is passed over.
            if (FindEdge(r.a, r.b) != NONE && m_verts[r.remove].alive && m_verts[other].alive &&
                CheckMove(r.remove, other) != MOVE_FOLDS)
                Move(r.remove, other);
        }
        // The rest of the removed vertex's group goes onto the kept side's
        // member nearest in texture space.
        uint32_t group = m_verts[removed].group;
        if (group != NONE && group != m_verts[kept].group && m_verts[kept].alive) {
            uint32_t keptGroup = m_verts[kept].group;
            for (uint32_t i = 0; i < m_groups[group].count; ++i) {
                uint32_t m = m_members[m_groups[group].first + i];
                uint32_t target = kept;
                float best = INF;
                // Candidate 0 is the kept vertex itself, followed by the members of its group. It
                // is compared first and a tie does not replace it, so without texture coordinates,
                // where each distance is 0, it is the target.
                uint32_t candidates = keptGroup == NONE ? 1 : m_groups[keptGroup].count + 1;
                for (uint32_t j = 0; j < candidates; ++j) {
                    uint32_t c = j == 0 ? kept : m_members[m_groups[keptGroup].first + j - 1];
                    if (!m_verts[c].alive)
                        continue;
                    float du = m_verts[c].uv[0] - m_verts[m].uv[0], dv = m_verts[c].uv[1] - m_verts[m].uv[1];
                    float distance = du * du + dv * dv;
                    if (distance < best) {
                        best = distance;
                        target = c;
                    }
                }
                if (m_verts[m].alive) {
                    // A member whose move would fold the mesh stays alive where it is, even though
                    // the rest of its group has gone.
                    if (CheckMove(m, target) != MOVE_FOLDS)
                        Move(m, target);
                } else {
                    AbsorbQuadrics(m, target);
                    RecomputeAround(target);
                }
            }
        }
        // One collapse costs one unit of the budget, however many vertices of the groups it moved.
        if (byCount)
            --budget;
    }
}

// Appends to the list without clearing it. Surviving triangles keep their input order and winding,
// and the vertices are not renumbered.
void MeshReduce::Output(TArray<uint16_t>* out) const {
    for (uint32_t t = 0; t < m_triCount; ++t)
        if (m_triAlive[t])
            for (unsigned c = 0; c < 3; ++c)
                out->Add((uint16_t)m_cornerVertex[3 * t + c]);
}

}  // namespace

// Collapses edges as long as the cheapest costs less than maxError. The result is added to
// whatever outIndices already holds, and missing input leaves it untouched.
void MeshReduceByError(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockCount, const uint16_t* lockList,
                       const MeshAdjacency* adjacency, float maxError, float openWeight, float seamWeight,
                       TArray<uint16_t>* outIndices) {
    ASSERT_TEXT(vertices && indices && outIndices, "vertexCount && vertex");
    if (!vertices || !indices || !outIndices || !vertexCount)
        return;
    MeshReduce reduce(vertexFormat, vertexCount, vertices, indexCount, indices, lockCount, lockList, adjacency,
                      openWeight, seamWeight);
    reduce.Run(maxError, NONE);
    reduce.Output(outIndices);
}

void MeshReduceByCount(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockCount, const uint16_t* lockList,
                       const MeshAdjacency* adjacency, uint32_t targetTriangles, float openWeight, float seamWeight,
                       TArray<uint16_t>* outIndices) {
    ASSERT_TEXT(vertices && indices && outIndices, "vertexCount && vertex");
    if (!vertices || !indices || !outIndices || !vertexCount)
        return;
    uint32_t triangles = indexCount / 3;
    // A collapse inside a closed surface takes two triangles, so going from 1000 to 600 allows 200
    // collapses. The target is approximate: a collapse at an open edge may take one triangle and
    // one across a seam more. A target at or above the present count allows none.
    uint32_t budget = triangles > targetTriangles ? (triangles - targetTriangles) >> 1 : 0;
    MeshReduce reduce(vertexFormat, vertexCount, vertices, indexCount, indices, lockCount, lockList, adjacency,
                      openWeight, seamWeight);
    reduce.Run(0, budget);
    reduce.Output(outIndices);
}
