// The input layout of the cloth target: a header, then in this order the
// vertices (x, y, z and setCount (u, v) pairs, floats; a set count outside 1
// to 4 sizes them as one set), the vertex groups (u32, one a locked vertex or
// one a vertex with the soft-lock flag, when CLOTH_FUZZ_GROUPS), the group
// transform counts (u32 a group, when CLOTH_FUZZ_TRANSFORM_COUNTS), the
// transform indices (u32), the triangle indices (u16), the constraints (two
// u16 and a float rest length each), level 1's indices (u16) and the map of
// the level-0 vertices beyond it (three float weights, three u16 sources),
// the obstacles (type, node, centre, axis, radius), the soft-lock weights
// (a float a free vertex, when CLOTH_FUZZ_SOFT_LOCK) and the model's
// transforms (twelve floats and a flag word each, also its nodes).
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

struct ClothFuzzHeader {
    uint16_t vertexCount;
    uint16_t indexCount;
    uint16_t lockedCount;
    uint16_t constraintCount;
    uint16_t lodVertexCount;  // 0: no second level
    uint16_t lodIndexCount;
    uint8_t  setCount;
    uint8_t  groupCount;
    uint8_t  transformIndexCount;
    uint8_t  flags;            // cloth flags (low 3 bits) and CLOTH_FUZZ_*
    uint8_t  obstacleCount;
    uint8_t  steps;
    uint8_t  iterations;
    uint8_t  modelTransforms;
};
static_assert(sizeof(ClothFuzzHeader) == 20);

enum : uint8_t {
    CLOTH_FUZZ_GROUPS           = 0x10,
    CLOTH_FUZZ_TRANSFORM_COUNTS = 0x20,
    CLOTH_FUZZ_SOFT_LOCK        = 0x40,
    CLOTH_FUZZ_COARSE_FIRST     = 0x80,  // steps alternate between the levels
};

struct ClothFuzzObstacle {
    uint32_t type, node;
    float    centre[3], axis[3], radius;
};
static_assert(sizeof(ClothFuzzObstacle) == 36);

struct ClothFuzzMatrix {
    float    m[12];
    uint32_t flags;
};

inline uint32_t ClothFuzzSets(const ClothFuzzHeader& h) {
    return h.setCount >= 1 && h.setCount <= 4 ? h.setCount : 1;
}

inline uint32_t ClothFuzzGrouped(const ClothFuzzHeader& h) {
    return (h.flags & 0x4) ? h.vertexCount : h.lockedCount;
}

inline void ClothFuzzAppend(std::vector<uint8_t>* out, const void* data, size_t bytes) {
    out->insert(out->end(), (const uint8_t*)data, (const uint8_t*)data + bytes);
}
