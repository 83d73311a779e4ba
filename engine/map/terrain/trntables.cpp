// Builders of the shared chunk geometry tables.  They run once, on the first
// call of TrnTablesGet, in the order triangle tables, box tables, curve
// tables, lookup tables.
#include "engine/map/terrain/trntables.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

#include <algorithm>
#include <string.h>

namespace {

// Marks a grid point that has no vertex number yet; real numbers stop at 1088.
constexpr uint32_t NONE = ~0u;

// Rows are 33 points wide, so the largest index is 32 * 33 + 32 = 1088, which fits the 11 bits a
// HypKey gives each point.
inline uint32_t PointIndex(uint32_t x, uint32_t y) { return y * (CHUNK_SIZE + 1) + x; }

// ---- Triangle tables ----
struct HypKey {
    uint32_t key;  // depth << 22 | lower point index << 11 | higher point index
    uint32_t node;
    // The node breaks ties, so entries with equal keys have one fixed order, and a probe with node
    // 0 sorts at or before the first of them.
    bool operator<(const HypKey& rhs) const { return key < rhs.key || (key == rhs.key && node < rhs.node); }
};

// The two triangles on either side of a hypotenuse run along it in opposite directions. Ordering
// the points gives both the same key: nodes 0 and 1 share points 32 and 1056, so both get 32 << 11
// | 1056.
uint32_t MakeHypKey(uint32_t depth, uint32_t p, uint32_t q) {
    if (p > q)
        std::swap(p, q);
    return depth << 22 | p << 11 | q;
}

// Finds the other node with this key. The keys must be sorted; the search lands on the first equal
// entry, and the scan passes over the asking node itself. Null means that no other node has the
// hypotenuse.
const HypKey* FindKey(const HypKey* keys, uint32_t count, uint32_t key, uint32_t notNode) {
    const HypKey probe = {key, 0};
    const HypKey* it = std::lower_bound(keys, keys + count, probe);
    for (; it != keys + count && it->key == key; ++it)
        if (it->node != notNode)
            return it;
    return nullptr;
}

// Walks the nodes in index order, so a parent's corners are set before its children are derived
// from them. Vertices are numbered in the order the splits first reach them.
void BuildTriangles(TrnTables* t) {
    uint32_t numberAt[CHUNK_VERTS];
    for (uint32_t& n : numberAt)
        n = NONE;
    // The corners take numbers 0 to 3. The centre gets number 4 below, as the midpoint of node 0's
    // hypotenuse from (32, 0) to (0, 32).
    static const TrnPoint first[5] = {{0, 32}, {0, 0}, {32, 0}, {32, 32}, {16, 16}};
    uint32_t next = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        t->vertex[next] = first[i];
        numberAt[PointIndex(first[i].x, first[i].y)] = next++;
    }
    t->tri[0][0] = 1, t->tri[0][1] = 2, t->tri[0][2] = 0;
    t->tri[1][0] = 3, t->tri[1][1] = 0, t->tri[1][2] = 2;

    // The last parent is 2045, the end of depth 9, and its children are 4092 and 4093. Depth 10 is
    // not split, since its diagonals span a single cell and have no midpoint on the grid.
    for (uint32_t parent = 0; 2 * parent + 3 < TRN_NODE_COUNT; ++parent) {
        const uint32_t a = t->tri[parent][0], b = t->tri[parent][1], c = t->tri[parent][2];
        const TrnPoint& pb = t->vertex[b];
        const TrnPoint& pc = t->vertex[c];
        ASSERT_TEXT(!((pb.x + pc.x) & 1) && !((pb.y + pc.y) & 1), "No hypotenuse found\n");
        const uint32_t mx = (pb.x + pc.x) / 2, my = (pb.y + pc.y) / 2;
        // A reference into numberAt, so a new number is remembered. The triangle across the
        // hypotenuse then finds the same vertex instead of adding a duplicate.
        uint32_t& m = numberAt[PointIndex(mx, my)];
        if (m == NONE) {
            m = next++;
            t->vertex[m] = {mx, my};
        }
        uint32_t* first = t->tri[2 * parent + 2];
        uint32_t* second = t->tri[2 * parent + 3];
        // Both children have the midpoint as apex and a leg of the parent as hypotenuse, and both
        // keep the parent's winding. Only the order of the siblings alternates with depth. Node 0
        // (1, 2, 0) gives node 2 (4, 0, 1) on the left side and node 3 (4, 1, 2) on the top.
        if (!(TrnNodeDepth(parent) & 1)) {
            first[0] = m, first[1] = c, first[2] = a;
            second[0] = m, second[1] = a, second[2] = b;
        } else {
            first[0] = m, first[1] = a, first[2] = b;
            second[0] = m, second[1] = c, second[2] = a;
        }
    }
    ASSERT_TEXT(next == CHUNK_VERTS, "next == CHUNK_VERTS");
    for (uint32_t v = 0; v < CHUNK_VERTS; ++v)
        t->vertexAt[t->vertex[v].y][t->vertex[v].x] = v;

    // Base neighbours: the node of the same depth with the same hypotenuse,
    // or, on the box border, with the hypotenuse moved to the opposite side.
    HypKey* keys = (HypKey*)MEM_ALLOC(sizeof(HypKey) * TRN_NODE_COUNT, 0);
    for (uint32_t k = 0; k < TRN_NODE_COUNT; ++k) {
        const TrnPoint& pb = t->vertex[t->tri[k][1]];
        const TrnPoint& pc = t->vertex[t->tri[k][2]];
        keys[k] = {MakeHypKey(TrnNodeDepth(k), PointIndex(pb.x, pb.y), PointIndex(pc.x, pc.y)), k};
    }
    std::sort(keys, keys + TRN_NODE_COUNT);
    for (uint32_t k = 0; k < TRN_NODE_COUNT; ++k) {
        TrnPoint pb = t->vertex[t->tri[k][1]];
        TrnPoint pc = t->vertex[t->tri[k][2]];
        const uint32_t depth = TrnNodeDepth(k);
        const HypKey* found =
            FindKey(keys, TRN_NODE_COUNT, MakeHypKey(depth, PointIndex(pb.x, pb.y), PointIndex(pc.x, pc.y)), k);
        // A hypotenuse on the chunk's edge has no partner inside, so the opposite edge stands in
        // for the adjoining chunk. Node 2 lies on x = 0; moved to x = 32 its key matches node 4,
        // and node 4 finds node 2 the same way.
        if (!found) {
            if (pb.x == pc.x && (pb.x == 0 || pb.x == CHUNK_SIZE))
                pb.x = pc.x = CHUNK_SIZE - pb.x;
            else if (pb.y == pc.y && (pb.y == 0 || pb.y == CHUNK_SIZE))
                pb.y = pc.y = CHUNK_SIZE - pb.y;
            found = FindKey(keys, TRN_NODE_COUNT, MakeHypKey(depth, PointIndex(pb.x, pb.y), PointIndex(pc.x, pc.y)),
                            k);
        }
        ASSERT_TEXT(found, "No hypotenuse found\n");
        t->baseNeighbor[k] = found ? found->node : k;
    }
    MemFree(keys);

    for (uint32_t k = 0; k < TRN_NODE_COUNT; ++k) {
        const TrnPoint* p[3] = {&t->vertex[t->tri[k][0]], &t->vertex[t->tri[k][1]], &t->vertex[t->tri[k][2]]};
        uint8_t border = 0;
        // An edge counts only when both of its ends lie on the same side of the chunk; touching
        // the side with one corner is not enough.
        for (uint32_t e = 0; e < 3; ++e) {
            const TrnPoint& u = *p[e];
            const TrnPoint& v = *p[(e + 1) % 3];
            if ((u.x == v.x && (u.x == 0 || u.x == CHUNK_SIZE)) || (u.y == v.y && (u.y == 0 || u.y == CHUNK_SIZE)))
                border = 1;
        }
        t->onBoxBorder[k] = border;
        // Two depths share one box size: 32 for depths 0 and 1, 16 for 2 and 3, down to 1 for 10.
        // At odd depths the smallest corner may lie inside the box, hence the rounding: node 4
        // starts at x = 16, and 16 / 32 * 32 gives 0.
        const uint32_t size = CHUNK_SIZE >> (TrnNodeDepth(k) / 2);
        const uint32_t minX = std::min(p[0]->x, std::min(p[1]->x, p[2]->x));
        const uint32_t minY = std::min(p[0]->y, std::min(p[1]->y, p[2]->y));
        t->nodeBox[k] = {minX / size * size, minY / size * size};
    }
}

// ---- Box tables ----
uint32_t BoxAt(uint32_t level, uint32_t x, uint32_t y) {
    uint32_t box = 0;
    for (uint32_t l = 1; l <= level; ++l) {
        const uint32_t half = CHUNK_SIZE >> l;
        const uint32_t child = ((x & half) ? 1 : 0) | ((y & half) ? 2 : 0);
        box = 4 * box + 1 + child;
    }
    return box;
}

void BuildBoxes(TrnTables* t) {
    t->boxSize[0] = CHUNK_SIZE;
    t->boxOrigin[0] = {0, 0};
    t->bitOffset[0] = 0;
    // A parent has a lower index than its children, so one forward pass suffices.
    for (uint32_t b = 1; b < TRN_BOX_COUNT; ++b) {
        const uint32_t p = TrnBoxParent(b), k = (b - 1) & 3;
        const uint32_t size = t->boxSize[p] / 2;
        t->boxSize[b] = size;
        t->boxOrigin[b] = {t->boxOrigin[p].x + ((k & 1) ? size : 0), t->boxOrigin[p].y + ((k & 2) ? size : 0)};
        // A box owns four bits per cell, and its children split that range in order. Box 2 starts
        // at 1 * 4 * 16 * 16 = 1024, and its last child, box 12, at 1024 + 3 * 4 * 8 * 8 = 1792.
        t->bitOffset[b] = t->bitOffset[p] + k * 4 * size * size;
    }
    for (uint32_t b = 0; b < TRN_BOX_COUNT; ++b) {
        const TrnPoint o = t->boxOrigin[b];
        const uint32_t s = t->boxSize[b], level = TrnBoxLevel(b);
        // The order must match TRN_DIR_LEFT to TRN_DIR_DOWN, because d serves as both table index
        // and mask bit.
        const uint32_t on[4] = {o.x == 0, o.x + s == CHUNK_SIZE, o.y == 0, o.y + s == CHUNK_SIZE};
        t->edgeMask[b] = 0;
        for (uint32_t d = 0; d < 4; ++d) {
            t->onBorder[d][b] = on[d];
            t->edgeMask[b] |= on[d] << d;
        }
        // Masking wraps the coordinates, unsigned underflow included: left of box 1 is (0 - 16) &
        // 31 = 16, which is box 2. Box 0 is its own neighbour in each direction.
        const uint32_t mask = CHUNK_SIZE - 1;
        t->neighbor[TRN_DIR_LEFT][b] = BoxAt(level, (o.x - s) & mask, o.y);
        t->neighbor[TRN_DIR_RIGHT][b] = BoxAt(level, (o.x + s) & mask, o.y);
        t->neighbor[TRN_DIR_UP][b] = BoxAt(level, o.x, (o.y - s) & mask);
        t->neighbor[TRN_DIR_DOWN][b] = BoxAt(level, o.x, (o.y + s) & mask);
    }
    // Entry 1365 stays zero (the tables were cleared).

    // Sub-box paths: the two nodes of depth 2 x level that cover the sub-box,
    // the one with an edge on the sub-box's left side first.
    for (uint32_t b = 0; b < TRN_BOX_COUNT; ++b) {
        const uint32_t depth = 2 * TrnBoxLevel(b);
        const TrnPoint o = t->boxOrigin[b];
        uint32_t found = 0;
        // Depth d covers nodes 2^(d+1) - 2 up to 2^(d+2) - 3, for instance 6 to 13 for the four
        // boxes of level 1. This reads nodeBox, so the triangle tables must be built first.
        for (uint32_t k = (1u << depth) * 2 - 2; k < (1u << depth) * 4 - 2 && found < 2; ++k) {
            if (t->nodeBox[k].x != o.x || t->nodeBox[k].y != o.y)
                continue;
            t->pathPair[b][found++] = k;
        }
        ASSERT_TEXT(found == 2, "found == 2");
        const uint32_t first = t->pathPair[b][0];
        bool left = false;
        for (uint32_t v = 0; v < 3; ++v)
            for (uint32_t w = v + 1; w < 3; ++w)
                left |= t->vertex[t->tri[first][v]].x == o.x && t->vertex[t->tri[first][w]].x == o.x;
        if (!left)
            std::swap(t->pathPair[b][0], t->pathPair[b][1]);
    }
}

// ---- Curve tables ----
// Corners share the numbering of the children (0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right): bit 0 is x, bit 1 is y.
struct CurveBuilder {
    TrnTables* t;
    uint32_t   order[6][1024];
    uint32_t   count[6];

    // Visits a box and its children along the curve. Entry and exit must be corners joined by a
    // side, so that their XOR is 1 or 2 and side is the other axis. Entry 2 and exit 3 give a = 0
    // and b = 1: the children run 2, 0, 1, 3, each starting beside the corner where the last one
    // ended.
    void Visit(uint32_t box, uint32_t level, uint32_t entry, uint32_t exit) {
        order[level][count[level]++] = box;
        // Cells have no children, and firstChild has no entries for them.
        if (level == CHUNK_SIZE_LOG2)
            return;
        const uint32_t side = 3 ^ (entry ^ exit);
        const uint32_t a = entry ^ side, b = exit ^ side;
        t->firstChild[box] = (uint8_t)entry;
        Visit(4 * box + 1 + entry, level + 1, entry, a);
        Visit(4 * box + 1 + a, level + 1, entry, exit);
        Visit(4 * box + 1 + b, level + 1, entry, exit);
        Visit(4 * box + 1 + exit, level + 1, b, exit);
    }

    void Build() {
        memset(count, 0, sizeof(count));
        order[0][count[0]++] = 0;
        t->firstChild[0] = 0;
        // The chunk: top-left and top-right entered bottom-left, left
        // bottom-right; bottom-right and bottom-left entered top-right, left
        // top-left, which closes the curve.
        Visit(1, 1, 2, 3);
        Visit(2, 1, 2, 3);
        Visit(4, 1, 1, 0);
        Visit(3, 1, 1, 0);
        // The modulo links the last box of a level to its first. Level 1 runs 1, 2, 4, 3 and back
        // to 1, and box 0 follows itself.
        for (uint32_t level = 0; level <= CHUNK_SIZE_LOG2; ++level)
            for (uint32_t i = 0; i < count[level]; ++i)
                t->curveNext[order[level][i]] = order[level][(i + 1) % count[level]];
    }
};

// ---- Lookup tables ----
void BuildLookups(TrnTables* t) {
    // The steps stay inside 0 to 1 by 1/2048 at each end; step 16 comes out at 0.5. Both ends are
    // assigned directly rather than accumulated.
    const float t0 = 1.0f / 2048.0f, t32 = 2047.0f / 2048.0f;
    t->texStep[0] = t0;
    float f = 0.0f;
    for (uint32_t i = 1; i < CHUNK_SIZE; ++i) {
        f += 0.03125f;
        t->texStep[i] = t0 + f * (t32 - t0);
    }
    t->texStep[CHUNK_SIZE] = t32;

    t->recip[0] = 0;
    for (uint32_t i = 1; i < 256; ++i)
        t->recip[i] = 0x70000 / i;

    // Repeats a value in four 16-bit lanes, so 3 becomes 0x0003000300030003. The value must fit 16
    // bits, or it would carry into the next lane.
    auto four = [](uint32_t v) { return (uint64_t)v * 0x0001000100010001ull; };
    for (uint32_t i = 0; i < 440; ++i) {
        // The cap applies to counts 1 to 3, whose quotients exceed 16 bits. Count 0 gets 1, and d
        // is never 0, so the division below is defined.
        const uint32_t d = i ? std::min<uint32_t>(0x30000 / i, 0xFFFF) : 1;
        t->blendDiv[i] = four(d);
        t->blendHalf[i] = four(i ? 0x8000 / d : 0x8000);
        t->blendCount[i] = four(i);
    }
}

// The order matters: BuildBoxes needs the vertices, corners and node boxes of BuildTriangles. The
// zeroed block supplies the spare box entry. The curve builder, whose order table alone takes 24
// KB, is needed only during the build and lives on the heap.
TrnTables* Build() {
    TrnTables* t = (TrnTables*)MEM_ALLOC(sizeof(TrnTables), MEM_FLAG_ZERO);
    BuildTriangles(t);
    BuildBoxes(t);
    CurveBuilder* curve = (CurveBuilder*)MEM_ALLOC(sizeof(CurveBuilder), 0);
    curve->t = t;
    curve->Build();
    MemFree(curve);
    BuildLookups(t);
    return t;
}

}  // namespace

// The tables live for the program.
const TrnTables& TrnTablesGet() {
    // The language runs this initialiser once, even when several threads make the first call
    // together.
    static const TrnTables* s_tables = Build();
    return *s_tables;
}
