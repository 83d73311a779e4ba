// The geometry every terrain chunk shares: a 32 x 32 cell square with 33 x 33
// vertices, cut into a quadtree of boxes (box 0 the chunk, children of box i
// are 4i + 1 top-left, 4i + 2 top-right, 4i + 3 bottom-left, 4i + 4
// bottom-right) and each box into a bintree of right triangles (roots 0 and 1,
// children of node k are 2k + 2 and 2k + 3).  Coordinates are cells, x to the
// right, y down.  The tables are built once, on first use, and never change.
#pragma once

#include <stdint.h>

constexpr uint32_t CHUNK_SIZE = 32;
constexpr uint32_t CHUNK_SIZE_LOG2 = 5;
constexpr uint32_t CHUNK_VERTS = (CHUNK_SIZE + 1) * (CHUNK_SIZE + 1);  // 1089
constexpr uint32_t TRN_BOX_COUNT = 1365;                               // sizes 32 down to 1
constexpr uint32_t BOX_SPLITTABLE_COUNT = 341;                         // sizes 32 down to 2
constexpr uint32_t TRN_NODE_COUNT = 4094;                              // bintree nodes of a 32-cell box
constexpr uint32_t TRN_NODE_DEPTH_MAX = 10;                            // the cell halves

// Directions across a box edge; bit d of an edge mask is direction d.
enum : uint32_t {
    TRN_DIR_LEFT = 0,   // x - 1
    TRN_DIR_RIGHT = 1,  // x + 1
    TRN_DIR_UP = 2,     // y - 1
    TRN_DIR_DOWN = 3,   // y + 1
};

struct TrnPoint {
    uint32_t x, y;
};

struct TrnTables {
    // Boxes 0 to 1364 and a zero entry 1365.
    uint32_t boxSize[TRN_BOX_COUNT + 1];
    TrnPoint boxOrigin[TRN_BOX_COUNT + 1];
    uint32_t bitOffset[TRN_BOX_COUNT + 1];  // first triangle bit of the box in a box map
    uint32_t edgeMask[TRN_BOX_COUNT + 1];   // chunk edges the box touches
    uint32_t onBorder[4][TRN_BOX_COUNT + 1];
    uint32_t neighbor[4][TRN_BOX_COUNT + 1];  // same-size box across each edge, wrapping

    // Triangle bintree.
    TrnPoint vertex[CHUNK_VERTS];                           // position of each vertex number
    uint32_t vertexAt[CHUNK_SIZE + 1][CHUNK_SIZE + 1];      // [y][x] -> vertex number
    uint32_t tri[TRN_NODE_COUNT][3];                        // apex, hypotenuse start, end
    uint32_t baseNeighbor[TRN_NODE_COUNT];
    uint8_t  onBoxBorder[TRN_NODE_COUNT];
    TrnPoint nodeBox[TRN_NODE_COUNT];
    uint32_t pathPair[TRN_BOX_COUNT][2];

    // Leaf order (a closed Hilbert curve).
    uint8_t  firstChild[BOX_SPLITTABLE_COUNT];
    uint32_t curveNext[TRN_BOX_COUNT];

    // Inner-loop tables of the geometry update, light coder and blending.
    float    texStep[CHUNK_SIZE + 1];
    uint32_t recip[256];
    uint64_t blendDiv[440];
    uint64_t blendHalf[440];
    uint64_t blendCount[440];
};

const TrnTables& TrnTablesGet();

inline uint32_t TrnNodeDepth(uint32_t node) { return 31 - (uint32_t)__builtin_clz(node + 2) - 1; }
inline uint32_t TrnBoxParent(uint32_t box) { return (box - 1) / 4; }
// Level of a box: 0 for box 0, 1 for boxes 1 to 4, ... 5 for the cells.
inline uint32_t TrnBoxLevel(uint32_t box) {
    uint32_t level = 0;
    for (uint32_t first = 0, count = 1; box >= first + count; first += count, count *= 4)
        ++level;
    return level;
}
