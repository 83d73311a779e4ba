// The shared chunk geometry: vertices, triangle bintree, boxes, the leaf
// curve and the lookup tables, checked against the geometry they describe
// rather than against a copy of the builders.
#include "engine/map/terrain/trntables.h"
#include "vxtest.h"

#include <stdlib.h>

#include <algorithm>
#include <set>
#include <vector>

namespace terrain_tables_test {

// Grid position in signed form, so that an edge vector made by subtracting two corners can be
// negative in the cross and dot products below.
struct P {
    int32_t x, y;
};

P Vert(const TrnTables& t, uint32_t v) { return {(int32_t)t.vertex[v].x, (int32_t)t.vertex[v].y}; }

// Walks every grid position to its vertex index and back to the coordinates, so a swapped x and y
// or an index used twice fails here.
TEST(TerrainTables, VertexAtIsABijectionOntoTheGrid) {
    const TrnTables& t = TrnTablesGet();
    std::set<uint32_t> seen;
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x) {
            const uint32_t v = t.vertexAt[y][x];
            // Stops the test before an index out of range is used to read the vertex array.
            ASSERT_LT(v, CHUNK_VERTS);
            EXPECT_TRUE(seen.insert(v).second) << x << "," << y;
            EXPECT_EQ(t.vertex[v].x, x);
            EXPECT_EQ(t.vertex[v].y, y);
        }
    // 32 cells a side have 33 grid lines, and 33 * 33 = 1089.
    EXPECT_EQ(seen.size(), 1089u);
    // The named first vertices.
    const P first[9] = {{0, 32}, {0, 0}, {32, 0}, {32, 32}, {16, 16}, {0, 16}, {16, 0}, {32, 16}, {16, 32}};
    // The order is the four chunk corners, then the centre, then the middles of the left, top,
    // right and bottom sides, with y = 0 at the top.
    for (uint32_t v = 0; v < 9; ++v) {
        EXPECT_EQ(Vert(t, v).x, first[v].x) << v;
        EXPECT_EQ(Vert(t, v).y, first[v].y) << v;
    }
}

// Corner 0 of a triangle is the apex with the right angle; corners 1 and 2 end the hypotenuse.
// Nodes 0 and 1 are the roots and node k splits into 2k + 2 and 2k + 3. Root 0 is {1, 2, 0}, so
// its children 2 and 3 both have vertex 4 as apex, the midpoint of (32, 0) and (0, 32).
TEST(TerrainTables, TrianglesAreRightSameWindingAndNestInTheirParents) {
    const TrnTables& t = TrnTablesGet();
    const uint32_t roots[2][3] = {{1, 2, 0}, {3, 0, 2}};
    for (uint32_t k = 0; k < 2; ++k)
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(t.tri[k][i], roots[k][i]);
    const uint32_t depth1[4][3] = {{4, 0, 1}, {4, 1, 2}, {4, 2, 3}, {4, 3, 0}};
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(t.tri[2 + k][i], depth1[k][i]);

    uint64_t area[TRN_NODE_DEPTH_MAX + 1] = {};
    for (uint32_t k = 0; k < TRN_NODE_COUNT; ++k) {
        const P a = Vert(t, t.tri[k][0]), b = Vert(t, t.tri[k][1]), c = Vert(t, t.tri[k][2]);
        // The sign gives the winding and the value is twice the triangle's area, which is why it
        // is summed per depth below.
        const int32_t cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        ASSERT_GT(cross, 0) << "winding of node " << k;
        EXPECT_EQ((b.x - a.x) * (c.x - a.x) + (b.y - a.y) * (c.y - a.y), 0) << "right angle at the apex of " << k;
        area[TrnNodeDepth(k)] += (uint64_t)cross;
        // Nodes of the deepest level have no children in the table, so the nesting checks stop
        // here for them.
        if (2 * k + 3 >= TRN_NODE_COUNT)
            continue;
        // Both children's apex is the midpoint of the hypotenuse, and their
        // other corners are the parent's.
        const P m = {(b.x + c.x) / 2, (b.y + c.y) / 2};
        const std::set<uint32_t> parent = {t.tri[k][0], t.tri[k][1], t.tri[k][2]};
        for (uint32_t child = 2 * k + 2; child <= 2 * k + 3; ++child) {
            EXPECT_EQ(Vert(t, t.tri[child][0]).x, m.x);
            EXPECT_EQ(Vert(t, t.tri[child][0]).y, m.y);
            EXPECT_TRUE(parent.count(t.tri[child][1]) && parent.count(t.tri[child][2])) << child;
        }
    }
    // The sums hold doubled areas: the two roots give 1024 each, together 2 * 32 * 32 = 2048, and
    // halving the triangles must keep that total at every depth.
    for (uint32_t d = 0; d <= TRN_NODE_DEPTH_MAX; ++d)
        EXPECT_EQ(area[d], 2u * 32 * 32) << "each depth covers the chunk once, depth " << d;
}

// Pairs each node with the one across its hypotenuse. On the chunk's border the partner lies on
// the opposite side, as if the chunk were tiled.
TEST(TerrainTables, BaseNeighboursShareTheHypotenuseOrItsWrappedCopy) {
    const TrnTables& t = TrnTablesGet();
    EXPECT_EQ(t.baseNeighbor[0], 1u);
    EXPECT_EQ(t.baseNeighbor[2], 4u) << "left border pairs with the right";
    EXPECT_EQ(t.baseNeighbor[3], 5u) << "top border pairs with the bottom";
    uint32_t border = 0;
    for (uint32_t k = 0; k < TRN_NODE_COUNT; ++k) {
        const uint32_t n = t.baseNeighbor[k];
        ASSERT_LT(n, TRN_NODE_COUNT);
        EXPECT_NE(n, k);
        EXPECT_EQ(t.baseNeighbor[n], k) << "an involution at " << k;
        EXPECT_EQ(TrnNodeDepth(n), TrnNodeDepth(k));
        P kb = Vert(t, t.tri[k][1]), kc = Vert(t, t.tri[k][2]);
        const P nb = Vert(t, t.tri[n][1]), nc = Vert(t, t.tri[n][2]);
        // The shared edge may be listed in either direction: root 0 runs from vertex 2 to 0 and
        // root 1 from 0 to 2.
        const bool same = (kb.x == nc.x && kb.y == nc.y && kc.x == nb.x && kc.y == nb.y) ||
                          (kb.x == nb.x && kb.y == nb.y && kc.x == nc.x && kc.y == nc.y);
        if (!same) {
            ++border;
            // Moved by a whole chunk to the opposite border.
            const int32_t dx = kb.x == kc.x ? nb.x - kb.x : 0, dy = kb.y == kc.y ? nb.y - kb.y : 0;
            // Only the coordinate that is constant along the edge is compared. Node 2 lies on x =
            // 0 and its partner 4 on x = 32, so dx = 32, dy = 0 and the sum is 1024. A slanted
            // edge would leave both at zero and fail.
            EXPECT_EQ(dx * dx + dy * dy, 32 * 32) << k;
        }
    }
    // Hypotenuses run along the border at depths 1, 3, 5, 7 and 9 with lengths 32, 16, 8, 4 and 2,
    // which makes 4 + 8 + 16 + 32 + 64 = 124 nodes.
    EXPECT_EQ(border, 124u);
    EXPECT_EQ(t.onBoxBorder[0], 1);
    // Depths 0 to 9 hold 2 + 4 + ... + 1024 = 2046 nodes, so this index starts the depth whose
    // triangles are half a cell.
    for (uint32_t k = 2046; k < TRN_NODE_COUNT; ++k) {
        const P a = Vert(t, t.tri[k][0]), b = Vert(t, t.tri[k][1]), c = Vert(t, t.tri[k][2]);
        const bool inside = std::min({a.x, b.x, c.x}) > 0 && std::max({a.x, b.x, c.x}) < 32 &&
                            std::min({a.y, b.y, c.y}) > 0 && std::max({a.y, b.y, c.y}) < 32;
        if (inside) {
            EXPECT_EQ(t.onBoxBorder[k], 0) << "a cell half inside the chunk, " << k;
        }
    }
}

TEST(TerrainTables, BoxesNeighboursAndSubBoxPaths) {
    const TrnTables& t = TrnTablesGet();
    // The quadtree levels start at boxes 0, 1, 5, 21, 85 and 341. Box 340 is therefore the last of
    // size 2, 341 the first single cell, and 1365 the entry past the last cell, with size 0.
    EXPECT_EQ(t.boxSize[0], 32u);
    EXPECT_EQ(t.boxSize[4], 16u);
    EXPECT_EQ(t.boxSize[340], 2u);
    EXPECT_EQ(t.boxSize[341], 1u);
    EXPECT_EQ(t.boxSize[1365], 0u);
    EXPECT_EQ(t.edgeMask[0], 15u);
    EXPECT_EQ(t.edgeMask[1], 1u | 4u) << "top-left touches x = 0 and y = 0";
    const uint32_t box1[4] = {2, 2, 3, 3};
    for (uint32_t d = 0; d < 4; ++d) {
        // Neighbours wrap around the chunk. With two boxes a side, opposite directions reach the
        // same box, hence the repeated 2 and 3; the whole chunk is its own neighbour.
        EXPECT_EQ(t.neighbor[d][1], box1[d]) << d;
        EXPECT_EQ(t.neighbor[d][0], 0u);
    }
    // Triangle bits nest: every box's 4 size^2 bits lie inside its parent's.
    for (uint32_t b = 1; b < TRN_BOX_COUNT; ++b) {
        // A box owns four bits per cell from its offset on: a single cell 4, the whole chunk 4096.
        // Box 0 has no parent and is left out.
        const uint32_t p = TrnBoxParent(b), s = t.boxSize[b], ps = t.boxSize[p];
        EXPECT_GE(t.bitOffset[b], t.bitOffset[p]);
        EXPECT_LE(t.bitOffset[b] + 4 * s * s, t.bitOffset[p] + 4 * ps * ps);
    }
    const uint32_t pairs[5][2] = {{0, 1}, {7, 8}, {9, 10}, {6, 13}, {12, 11}};
    for (uint32_t b = 0; b < 5; ++b) {
        EXPECT_EQ(t.pathPair[b][0], pairs[b][0]) << b;
        EXPECT_EQ(t.pathPair[b][1], pairs[b][1]) << b;
    }
}

// Leaf boxes of the fully split chunk in curve order, by walking the tables.
std::vector<uint32_t> CellOrder(const TrnTables& t) {
    std::vector<uint32_t> order;
    uint32_t cell = 341;
    // The curve is closed: find the first cell by walking from box 0 down the
    // first children.
    uint32_t box = 0;
    // Child c of box b is 4b + 1 + c, so the descent ends at the first box that can't be split, a
    // single cell.
    while (box < BOX_SPLITTABLE_COUNT)
        box = 4 * box + 1 + t.firstChild[box];
    cell = box;
    // Follows a fixed number of links and checks nothing itself; a curve that closes too early
    // shows up as repeated cells in the caller's set.
    for (uint32_t i = 0; i < 1024; ++i, cell = t.curveNext[cell])
        order.push_back(cell);
    return order;
}

TEST(TerrainTables, CurveIsClosedAndVisitsNeighbours) {
    const TrnTables& t = TrnTablesGet();
    std::vector<uint32_t> order = CellOrder(t);
    const P firstCells[5] = {{0, 15}, {1, 15}, {1, 14}, {0, 14}, {0, 13}};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(t.boxOrigin[order[i]].x, (uint32_t)firstCells[i].x) << i;
        EXPECT_EQ(t.boxOrigin[order[i]].y, (uint32_t)firstCells[i].y) << i;
    }
    // The last cell is (0, 16) and the first (0, 15), so the curve closes across the middle of the
    // left side.
    EXPECT_EQ(t.boxOrigin[order.back()].x, 0u);
    EXPECT_EQ(t.boxOrigin[order.back()].y, 16u);
    std::set<uint32_t> cells(order.begin(), order.end());
    EXPECT_EQ(cells.size(), 1024u);
    for (uint32_t i = 0; i < 1024; ++i) {
        // The modulo pairs the last cell with the first, which tests the closing link like the
        // others.
        const TrnPoint a = t.boxOrigin[order[i]], b = t.boxOrigin[order[(i + 1) % 1024]];
        const int32_t d = std::abs((int32_t)a.x - (int32_t)b.x) + std::abs((int32_t)a.y - (int32_t)b.y);
        EXPECT_EQ(d, 1) << "cells " << i << " and " << i + 1 << " share an edge";
    }
    // The sixteen boxes of 8 cells.
    const P eights[16] = {{0, 8},   {0, 0},   {8, 0},   {8, 8},   {16, 8},  {16, 0},  {24, 0},  {24, 8},
                          {24, 16}, {24, 24}, {16, 24}, {16, 16}, {8, 16},  {8, 24},  {0, 24},  {0, 16}};
    uint32_t box = 4 * 1 + 1 + t.firstChild[1];  // first 8-box inside the first quadrant
    // The same link table joins boxes of equal size at coarser levels, so sixteen steps visit the
    // 8-cell boxes once around.
    for (uint32_t i = 0; i < 16; ++i, box = t.curveNext[box]) {
        EXPECT_EQ(t.boxSize[box], 8u);
        EXPECT_EQ(t.boxOrigin[box].x, (uint32_t)eights[i].x) << i;
        EXPECT_EQ(t.boxOrigin[box].y, (uint32_t)eights[i].y) << i;
    }
    EXPECT_EQ(t.curveNext[0], 0u);
}

TEST(TerrainTables, LookupTables) {
    const TrnTables& t = TrnTablesGet();
    // The ends are inset by 1/2048, giving 1/2048 and 2047/2048. These fractions are exact in
    // binary, so plain equality holds.
    EXPECT_EQ(t.texStep[0], 0.00048828125f);
    EXPECT_EQ(t.texStep[16], 0.5f);
    EXPECT_EQ(t.texStep[32], 0.99951171875f);
    EXPECT_EQ(t.recip[0], 0u);
    // Entries are 7 * 65536 / i rounded down: 458752 / 255 gives 1799. Index 0 has no quotient and
    // holds 0.
    EXPECT_EQ(t.recip[1], 0x70000u);
    EXPECT_EQ(t.recip[7], 65536u);
    EXPECT_EQ(t.recip[255], 1799u);
    // Returns the low 16 bits after checking that the other three lanes repeat them.
    auto lane = [](uint64_t v) {
        const uint32_t l = (uint32_t)(v & 0xFFFF);
        EXPECT_EQ(v, l * 0x0001000100010001ull) << "four equal lanes";
        return l;
    };
    EXPECT_EQ(lane(t.blendDiv[0]), 1u);
    // From index 1 on the values fit 3 * 65536 / i, capped at 0xFFFF: 196608 / 4 = 49152 and
    // 196608 / 439 = 447. Index 0 has its own value, 1.
    EXPECT_EQ(lane(t.blendDiv[1]), 0xFFFFu);
    EXPECT_EQ(lane(t.blendDiv[3]), 0xFFFFu);
    EXPECT_EQ(lane(t.blendDiv[4]), 49152u);
    EXPECT_EQ(lane(t.blendDiv[439]), 447u);
    EXPECT_EQ(lane(t.blendHalf[0]), 0x8000u);
    EXPECT_EQ(lane(t.blendHalf[1]), 0u);
    EXPECT_EQ(lane(t.blendHalf[4]), 0u);
    EXPECT_EQ(lane(t.blendHalf[439]), 73u);
    EXPECT_EQ(lane(t.blendCount[439]), 439u);
}

}  // namespace terrain_tables_test
