// Cloth records of a stored model file into their expanded form: the mesh
// with its vertices reordered, the distance constraints with their rest
// lengths, a reduced mesh of about half the triangles for the cheaper level,
// and the transitions that place the vertices it drops on its triangles.
#include "engine/model/mdldecomp.h"

#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlfile.h"
#include "engine/services/meshreduce/meshreduce.h"

#include <math.h>

namespace {

// Expands stored cloth records one after another, reading through a shared cursor and appending to
// one output array. For each record, ExpandCloth takes the stored blocks, reduces the mesh,
// renumbers the vertices so that those of the reduced mesh come first, and then derives
// transitions, weights and edges in the new numbering. ClothValidate decides whether the reduced
// mesh is kept; a rejected one is emptied and flagged as absent, while the record still expands.
// Locked vertices come first in every numbering, so comparing an index with the lock count tells
// whether a vertex is locked.
constexpr uint32_t NONE = 0xFFFFFFFFu;

// Vertex pairs (smaller first) in the order first added.
class EdgeSet {
public:
    // The slot count is a power of two because probing wraps with a mask instead of a division. It
    // starts at no less than twice the expected number of pairs, up to the cap; 20 expected pairs
    // give 64 slots.
    explicit EdgeSet(uint32_t expected) {
        uint32_t size = 16;
        while (size < expected * 2 && size < 0x40000000u)
            size <<= 1;
        m_slots.SetCount(size);
        for (uint32_t& s : m_slots)
            s = NONE;
        m_mask = size - 1;
    }
    // False when present already.
    bool Add(uint32_t a, uint32_t b) {
        if (a == b)
            return false;
        // Both indices must fit in 16 bits. The pair (7, 2) packs to 0x00020007, the same key as
        // (2, 7), so direction does not matter. A key can't equal NONE, since that would need both
        // halves to be 0xFFFF and equal ends were refused above.
        uint32_t key = a < b ? (a << 16) | b : (b << 16) | a;
        for (uint32_t slot = (key * 0x9E3779B1u >> 8) & m_mask;; slot = (slot + 1) & m_mask) {
            if (m_slots[slot] == key)
                return false;
            // An empty slot ends the probe run, which proves the key is absent. This relies on
            // keys never being removed and on the table always having empty slots.
            if (m_slots[slot] == NONE) {
                // Keep the table at most half full.
                if (2 * (m_order.Count() + 1) > m_slots.Count())
                    Grow();
                Insert(key);
                m_order.Add(key);
                return true;
            }
        }
    }
    const TArray<uint32_t>& Order() const { return m_order; }

private:
    // Does not look for duplicates and stops only at an empty slot, so the caller must know that
    // the key is absent and that the table has room.
    void Insert(uint32_t key) {
        uint32_t slot = (key * 0x9E3779B1u >> 8) & m_mask;
        while (m_slots[slot] != NONE)
            slot = (slot + 1) & m_mask;
        m_slots[slot] = key;
    }
    // Rebuilds from m_order instead of the old slots, because a key's slot depends on the mask.
    // The order of the pairs is therefore unaffected by growth.
    void Grow() {
        m_slots.SetCount(m_slots.Count() * 2);
        for (uint32_t& s : m_slots)
            s = NONE;
        m_mask = m_slots.Count() - 1;
        for (uint32_t key : m_order)
            Insert(key);
    }
    TArray<uint32_t> m_slots;
    TArray<uint32_t> m_order;
    // Slot count minus one; it has to change together with the size of m_slots.
    uint32_t         m_mask;
};

struct P3 {
    float x, y, z;
};
// The position is the first 12 bytes of a vertex, whatever the stride. Copying the bytes avoids
// any demand on their alignment. The caller keeps v within the array.
P3 Position(const TArray<uint8_t>& vertices, uint32_t stride, uint32_t v) {
    P3 p;
    memcpy(&p, vertices.Ptr() + (size_t)v * stride, 12);
    return p;
}
P3 Minus(const P3& a, const P3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// Equals twice the area of the triangle spanned by the two vectors.
float CrossLength(const P3& a, const P3& b) {
    float x = a.y * b.z - a.z * b.y, y = a.z * b.x - a.x * b.z, z = a.x * b.y - a.y * b.x;
    return sqrtf(x * x + y * y + z * z);
}

// Mesh edges, and with bending the edges across pairs of triangles that share
// a side; edges between two locked vertices are left out, as are edges too
// short (or not finite) to hold a length.
void ClothBuildEdges(uint32_t vertexCount, uint32_t stride, const TArray<uint8_t>& vertices, uint32_t indexCount,
                     const uint16_t* mesh, uint32_t lockCount, const MeshAdjacency* adjacency, bool bending,
                     TArray<uint16_t>* pairs, TArray<float>* lengths) {
    EdgeSet edges(indexCount * 2);
    uint32_t triangles = indexCount / 3;
    for (uint32_t t = 0; t < triangles; ++t)
        for (unsigned e = 0; e < 3; ++e)
            edges.Add(mesh[3 * t + e], mesh[3 * t + (e + 1) % 3]);
    for (uint32_t t = 0; t < triangles && bending && adjacency; ++t) {
        const uint16_t* tri = mesh + 3 * t;
        for (unsigned e = 0; e < 3; ++e) {
            // The entry for side e of triangle t is the triangle on its other side, negative if
            // there is none. The side runs from corner e to corner e + 1, wrapping around.
            int32_t across = adjacency->exact[3 * t + e];
            if (across < 0)
                continue;
            const uint16_t* other = mesh + 3 * across;
            uint32_t v0 = tri[e], v1 = tri[(e + 1) % 3];
            // The neighbour must use the same two vertex indices, not merely lie along the same
            // side; otherwise its far corner could not be told apart by index below.
            bool holds0 = v0 == other[0] || v0 == other[1] || v0 == other[2];
            bool holds1 = v1 == other[0] || v1 == other[1] || v1 == other[2];
            if (!holds0 || !holds1)
                continue;
            // Joins the two corners opposite the shared side. For triangles (0, 1, 2) and (2, 1,
            // 3), side 1-2 gives mine = 0 and theirs = 3, so the pair is (0, 3). The neighbour may
            // offer the same pair from its side, and EdgeSet drops the repeat. A neighbour with no
            // third distinct corner leaves theirs at NONE.
            uint32_t mine = tri[(e + 2) % 3], theirs = NONE;
            for (unsigned k = 0; k < 3; ++k)
                if (other[k] != v0 && other[k] != v1)
                    theirs = other[k];
            if (theirs != NONE && theirs != mine)
                edges.Add(mine, theirs);
        }
    }
    for (uint32_t key : edges.Order()) {
        uint32_t a = key >> 16, b = key & 0xFFFF;
        // An edge with one locked end stays, since it is what ties free vertices to the locked
        // ones.
        if ((a < lockCount && b < lockCount) || a >= vertexCount || b >= vertexCount)
            continue;
        P3 d = Minus(Position(vertices, stride, a), Position(vertices, stride, b));
        float distance = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
        // Written as a negated range so that a distance that is not a number, which fails both
        // comparisons, is skipped as well.
        if (!(distance > 1e-3f && distance < HUGE_VALF))
            continue;
        pairs->Add((uint16_t)a);
        pairs->Add((uint16_t)b);
        lengths->Add(distance);
    }
}

// Where each vertex the reduced mesh drops lies on it: the barycentric
// weights of the nearest point over its triangles.
void ClothBuildTransitions(const TArray<uint8_t>& vertices, uint32_t stride, const TArray<uint16_t>& reduced,
                           uint32_t first, uint32_t vertexCount, TArray<float>* weights, TArray<uint16_t>* corners) {
    for (uint32_t v = first; v < vertexCount; ++v) {
        P3 q = Position(vertices, stride, v);
        float best = HUGE_VALF, w[3] = {0, 0, 0};
        uint16_t c[3] = {0, 0, 0};
        for (uint32_t t = 0; t + 2 < reduced.Count(); t += 3) {
            P3 a = Position(vertices, stride, reduced[t]), b = Position(vertices, stride, reduced[t + 1]),
               d = Position(vertices, stride, reduced[t + 2]);
            // Each corner is weighted by the area of the triangle that q forms with the other two
            // corners. For corners (0,0,0), (4,0,0), (0,4,0) and q = (1,1,0) the areas are 4, 2
            // and 2, so the weights are 0.5, 0.25 and 0.25 and p falls on q. The areas carry no
            // sign, so for q off the triangle the weights still sum to one, p stays on the
            // triangle and the distance measures the gap.
            float areaA = CrossLength(Minus(b, q), Minus(d, q)) / 2;
            float areaB = CrossLength(Minus(d, q), Minus(a, q)) / 2;
            float areaC = CrossLength(Minus(a, q), Minus(b, q)) / 2;
            float sum = areaA + areaB + areaC;
            float wa = areaA / sum, wb = areaB / sum, wc = areaC / sum;
            P3 p = {wa * a.x + wb * b.x + wc * d.x, wa * a.y + wb * b.y + wc * d.y, wa * a.z + wb * b.z + wc * d.z};
            P3 e = Minus(p, q);
            float distance = e.x * e.x + e.y * e.y + e.z * e.z;
            if (distance < best) {  // false for weights that are no numbers
                best = distance;
                w[0] = wa;
                w[1] = wb;
                w[2] = wc;
                c[0] = reduced[t];
                c[1] = reduced[t + 1];
                c[2] = reduced[t + 2];
            }
        }
        weights->AddRange(w, 3);
        corners->AddRange(c, 3);
    }
}

// Copies the elements as they lie in memory and adds no count, so T must be a plain number type
// and the reader needs the length from the head.
template <class T> void Append(TArray<uint8_t>* out, const TArray<T>& values) {
    MdlAppend(out, values.Ptr(), (uint64_t)values.Count() * sizeof(T));
}

// Returns 0 for a record it can't expand. Each such exit comes before the first write to out, so a
// failed record adds nothing. The cursor has moved by then and is not put back.
int ExpandCloth(MdlStoredCursor& c, TArray<uint8_t>* out) {
    const uint8_t* h = c.Take(MDL_STORED_CLOTH_HEAD_BYTES);
    if (!h)
        return 0;
    uint32_t groups = MdlRead32(h), transformIds = MdlRead32(h + 4);
    uint8_t flags = h[12], bending = h[18], sets = h[19];
    uint32_t n = MdlRead16(h + 20), indexCount = MdlRead32(h + 22), k = MdlRead16(h + 26);
    uint32_t anchors = h[28], weightRecords = MdlRead16(h + 29);
    if (k > n || sets > GR_FVF_MAX_TEXCOORDS || indexCount % 3)
        return 0;
    // A vertex is a position plus two 4-byte values per texture coordinate set. Flag 0x40 means
    // one word per vertex; without it only the locked vertices have words.
    uint32_t stride = 12 + 8 * sets, words = (flags & 0x40) ? n : k;
    // The blocks must be taken in this order, as each starts where the one before ended. The
    // 64-bit factors keep a large 32-bit count from wrapping to a small size.
    const uint8_t* groupBytes = c.Take(4ull * groups);
    const uint8_t* transformBytes = c.Take(4ull * transformIds);
    const uint8_t* wordBytes = c.Take(4ull * words);
    const uint8_t* vertexBytes = c.Take((uint64_t)n * stride);
    const uint8_t* indexBytes = c.Take(2ull * indexCount);
    const uint8_t* anchorBytes = c.Take(36ull * anchors);
    const uint8_t* weightBytes = c.Take(3ull * weightRecords);
    if (!groupBytes || !transformBytes || !wordBytes || !vertexBytes || !indexBytes || !anchorBytes || !weightBytes)
        return 0;

    TArray<uint8_t> vertices;
    MdlAppend(&vertices, vertexBytes, (uint64_t)n * stride);
    TArray<uint16_t> mesh, reduced;
    for (uint32_t i = 0; i < indexCount; ++i)
        mesh.Add(MdlRead16(indexBytes + 2 * i));
    // From here on mesh indices address the vertex bytes and newIndex directly, so one out of
    // range rejects the record.
    for (uint16_t index : mesh)
        if (index >= n)
            return 0;
    TArray<uint32_t> perVertex;
    for (uint32_t i = 0; i < words; ++i)
        perVertex.Add(MdlRead32(wordBytes + 4 * i));

    uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(sets);
    // With every vertex locked there is nothing to drop, and with no triangles nothing to reduce.
    bool noReduced = (flags & 0x02) || n == k || !indexCount;
    // Maps stored vertex numbers to final ones. It stays the identity when no reduction is tried,
    // so the weights below can go through it in either case.
    TArray<uint32_t> newIndex;
    newIndex.SetCount(n);
    for (uint32_t v = 0; v < n; ++v)
        newIndex[v] = v;
    uint32_t r = 0;
    TArray<float> barycentric;
    TArray<uint16_t> transitionCorners;
    if (!noReduced) {
        MeshAdjacency adjacency;
        MeshReduceBuildAdjacency(stride, n, vertices.Ptr(), indexCount, mesh.Ptr(), MDL_WELD_DISTANCE, &adjacency);
        TArray<uint16_t> locks;
        for (uint32_t v = 0; v < k; ++v)
            locks.Add((uint16_t)v);
        // The target is a triangle count: 600 indices are 200 triangles, and 600 / 6 asks for 100.
        MeshReduceByCount(fvf, n, vertices.Ptr(), indexCount, mesh.Ptr(), k, locks.Ptr(), &adjacency,
                          indexCount / 6, 100, 100, &reduced);
        // Locked vertices keep their places; then the vertices in order of
        // first use by the reduced mesh, then by the full mesh, then any the
        // meshes do not use.
        for (uint32_t v = k; v < n; ++v)
            newIndex[v] = NONE;
        uint32_t next = k;
        for (uint16_t v : reduced)
            if (newIndex[v] == NONE)
                newIndex[v] = next++;
        for (uint16_t v : mesh)
            if (newIndex[v] == NONE)
                newIndex[v] = next++;
        for (uint32_t v = k; v < n; ++v)
            if (newIndex[v] == NONE)
                newIndex[v] = next++;
        TArray<uint8_t> moved;
        moved.SetCount(n * stride);
        for (uint32_t v = 0; v < n; ++v)
            memcpy(moved.Ptr() + (size_t)newIndex[v] * stride, vertices.Ptr() + (size_t)v * stride, stride);
        vertices = moved;
        for (uint16_t& v : mesh)
            v = (uint16_t)newIndex[v];
        for (uint16_t& v : reduced) {
            v = (uint16_t)newIndex[v];
            r = v + 1u > r ? v + 1u : r;
        }
        // A list holding words for the locked vertices alone needs no move, because those keep
        // their numbers.
        if (words == n) {
            TArray<uint32_t> movedWords;
            movedWords.SetCount(n);
            for (uint32_t v = 0; v < n; ++v)
                movedWords[newIndex[v]] = perVertex[v];
            perVertex = movedWords;
        }
        ClothBuildTransitions(vertices, stride, reduced, r, n, &barycentric, &transitionCorners);
    }

    // Weights of the free vertices; a record must name one.
    TArray<float> weights;
    weights.SetCount(n - k);
    for (float& w : weights)
        w = 0;
    for (uint32_t i = 0; i < weightRecords; ++i) {
        uint32_t v = MdlRead16(weightBytes + 3 * i);
        if (v < k || v >= n)
            return 0;
        // Records use stored numbers, hence the mapping; it never takes a free vertex below k, so
        // the subtraction can't wrap. A byte of 51 becomes 0.2 and 255 becomes 1. Vertices without
        // a record keep 0, and a later record for the same vertex wins.
        weights[newIndex[v] - k] = weightBytes[3 * i + 2] / 255.0f;
    }

    TArray<uint16_t> edgePairs, reducedPairs;
    TArray<float> edgeLengths, reducedLengths;
    if (indexCount) {
        MeshAdjacency adjacency;
        MeshReduceBuildAdjacency(stride, n, vertices.Ptr(), indexCount, mesh.Ptr(), MDL_WELD_DISTANCE, &adjacency);
        ClothBuildEdges(n, stride, vertices, indexCount, mesh.Ptr(), k, &adjacency, bending, &edgePairs,
                        &edgeLengths);
    }
    if (!noReduced) {
        bool valid = reduced.Count() && r;
        if (valid) {
            MeshAdjacency adjacency;
            MeshReduceBuildAdjacency(stride, r, vertices.Ptr(), reduced.Count(), reduced.Ptr(), MDL_WELD_DISTANCE,
                                     &adjacency);
            // Passing r as the vertex count works because the reduced mesh uses no index at or
            // above it.
            ClothBuildEdges(r, stride, vertices, reduced.Count(), reduced.Ptr(), k, &adjacency, bending,
                            &reducedPairs, &reducedLengths);
            valid = ClothValidate(r, reduced.Count(), reduced.Ptr(), k);
        }
        // Drops all that depends on the reduced mesh, so that the counts in the head match the
        // empty arrays. The renumbering stays: vertices, words, mesh, weights and full edges
        // already agree on it. A cloth with no locked vertices ends up here too, since
        // ClothValidate refuses a lock count of zero.
        if (!valid) {
            noReduced = true;
            reducedPairs.Clear();
            reducedLengths.Clear();
            reduced.Clear();
            barycentric.Clear();
            transitionCorners.Clear();
            r = 0;
        }
    }
    // The expanded head keeps edge counts in 16 bits.
    if (edgeLengths.Count() > 0xFFFF || reducedLengths.Count() > 0xFFFF)
        return 0;

    uint8_t head[MDL_EXPANDED_CLOTH_HEAD_BYTES];
    memcpy(head, h, 12);
    head[12] = (uint8_t)(flags | (noReduced ? 0x02 : 0));
    memcpy(head + 13, h + 13, 7);  // value, cloth byte, bending, set count
    uint16_t v16 = (uint16_t)n;
    memcpy(head + 20, &v16, 2);
    memcpy(head + 22, &indexCount, 4);
    // The stored lock count has 16 bits and the anchor count 8; both widen to 32 here, so offsets
    // after this point differ from the stored head.
    memcpy(head + 26, &k, 4);
    memcpy(head + 30, &anchors, 4);
    uint16_t tail16[4] = {(uint16_t)(n - k), (uint16_t)edgeLengths.Count(), (uint16_t)reducedLengths.Count(),
                          (uint16_t)r};
    memcpy(head + 34, tail16, 8);
    uint32_t reducedCount = reduced.Count();
    memcpy(head + 42, &reducedCount, 4);
    MdlAppend(out, head, sizeof(head));
    MdlAppend(out, groupBytes, 4ull * groups);
    MdlAppend(out, transformBytes, 4ull * transformIds);
    // The arrays follow one another without separators, so their order and the counts in the head
    // together define the layout.
    Append(out, perVertex);
    Append(out, vertices);
    Append(out, mesh);
    MdlAppend(out, anchorBytes, 36ull * anchors);
    Append(out, weights);
    Append(out, edgePairs);
    Append(out, edgeLengths);
    Append(out, reducedPairs);
    Append(out, reducedLengths);
    Append(out, reduced);
    Append(out, barycentric);
    Append(out, transitionCorners);
    return 1;
}

}  // namespace

// Accepts a mesh if it has whole triangles with indices in range, uses every locked vertex, and
// has each edge reachable from a locked vertex along other edges. At least one locked vertex is
// required.
bool ClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices, uint32_t lockCount) {
    if (!indexCount || !indices || indexCount % 3 || !lockCount || lockCount > vertexCount)
        return false;
    TArray<uint8_t> seen;
    seen.SetCount(vertexCount);
    memset(seen.Ptr(), 0, vertexCount);
    for (uint32_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount)
            return false;
        seen[indices[i]] = 1;
    }
    for (uint32_t v = 0; v < lockCount; ++v)
        if (!seen[v])
            return false;

    // Edges once each, with a list of edges per vertex.
    EdgeSet set(indexCount);
    for (uint32_t i = 0; i < indexCount; i += 3)
        for (unsigned e = 0; e < 3; ++e)
            set.Add(indices[i + e], indices[i + (e + 1) % 3]);
    const TArray<uint32_t>& edges = set.Order();
    // Linked lists held in arrays: head is the first link of a vertex, and link 2e + s stands for
    // end s of edge e. Edge 5 = (2, 7) puts link 10 in the list of vertex 2 and link 11 in that of
    // vertex 7.
    TArray<uint32_t> head, next;
    head.SetCount(vertexCount);
    for (uint32_t& h : head)
        h = NONE;
    next.SetCount(2 * edges.Count());
    for (uint32_t e = 0; e < edges.Count(); ++e) {
        uint32_t ends[2] = {edges[e] >> 16, edges[e] & 0xFFFF};
        for (unsigned s = 0; s < 2; ++s) {
            next[2 * e + s] = head[ends[s]];
            head[ends[s]] = 2 * e + s;
        }
    }
    // Flood from the locked vertices.
    TArray<uint8_t> visitedEdge, visitedVertex;
    visitedEdge.SetCount(edges.Count());
    memset(visitedEdge.Ptr(), 0, edges.Count());
    visitedVertex.SetCount(vertexCount);
    memset(visitedVertex.Ptr(), 0, vertexCount);
    TArray<uint32_t> stack;
    for (uint32_t v = 0; v < lockCount; ++v) {
        if (visitedVertex[v])
            continue;
        visitedVertex[v] = 1;
        stack.Add(v);
        while (stack.Count()) {
            uint32_t u = stack.Last();
            stack.SetCount(stack.Count() - 1);
            for (uint32_t link = head[u]; link != NONE; link = next[link]) {
                uint32_t e = link / 2;
                if (visitedEdge[e])
                    continue;
                visitedEdge[e] = 1;
                // An odd link was reached from the larger end, so the other end is in the high
                // half. In the example above, link 11 leads from 7 to 2.
                uint32_t other = (link & 1) ? edges[e] >> 16 : edges[e] & 0xFFFF;
                // Marking a vertex when it is pushed, not when it is popped, keeps it from
                // entering the stack twice.
                if (!visitedVertex[other]) {
                    visitedVertex[other] = 1;
                    stack.Add(other);
                }
            }
        }
    }
    for (uint32_t e = 0; e < edges.Count(); ++e)
        if (!visitedEdge[e]) {
            LogMsg(LOG_WARNING, "Cloth edge (%u, %u) is not connected to a locked vertex.", edges[e] >> 16,
                   edges[e] & 0xFFFF);
            return false;
        }
    return true;
}

// Succeeds only if the records fill the range up to end exactly; leftover bytes count as failure.
// On failure, records expanded earlier remain in out, so the caller must not take its contents as
// complete.
int MdlDecompCloth(uint32_t count, const uint8_t* records, const uint8_t* end, TArray<uint8_t>* out) {
    MdlStoredCursor c{records, end};
    for (uint32_t i = 0; i < count; ++i)
        if (!ExpandCloth(c, out))
            return 0;
    return c.Left() == 0;
}
