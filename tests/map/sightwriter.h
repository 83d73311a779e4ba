// The stored sight chunk laid out byte by byte for tests and fuzz seeds:
// nodes, placements and models are numbered here and their byte offsets
// derived by this writer, independently of the client's build.
#pragma once

#include "mapwriter.h"

#include <array>
#include <vector>

namespace sightw {

typedef std::array<float, 4> Plane;  // normal, distance

struct Solid {
    uint32_t           flags;
    std::vector<Plane> planes;
};

struct Node {
    int                   child0, child1;  // node numbers, -1 for none
    float                 split;
    std::vector<uint32_t> indices;
};

struct Placement {
    uint32_t model;  // model number
    float    m[12];  // world to model
    int32_t  key;
};

// A placement that moves the world by -t (the model stands at t).
inline Placement At(uint32_t model, float x, float y, float z, int32_t key = -1) {
    return {model, {1, 0, 0, -x, 0, 1, 0, -y, 0, 0, 1, -z}, key};
}

// An axis-aligned box of half-size h around the model's origin.
inline Solid Box(uint32_t flags, float h) {
    return {flags, {{1, 0, 0, -h}, {-1, 0, 0, -h}, {0, 1, 0, -h}, {0, -1, 0, -h}, {0, 0, 1, -h}, {0, 0, -1, -h}}};
}

struct Parts {
    mapw::Bytes tree, placements, models;
};

inline Parts Lay(const std::vector<Node>& nodes, const std::vector<Placement>& placements,
                 const std::vector<std::vector<Solid>>& models) {
    Parts out;
    std::vector<uint32_t> nodeAt, modelAt;
    uint32_t at = 0;
    for (const Node& n : nodes) {
        nodeAt.push_back(at);
        at += 16 + 4 * (uint32_t)n.indices.size();
    }
    for (const Node& n : nodes) {
        out.tree.u32(n.child0 < 0 ? 0 : nodeAt[n.child0]).u32(n.child1 < 0 ? 0 : nodeAt[n.child1]);
        out.tree.f32(n.split).u32((uint32_t)n.indices.size());
        for (uint32_t i : n.indices)
            out.tree.u32(i);
    }
    for (const auto& solids : models) {
        const uint32_t base = (uint32_t)out.models.b.size();
        modelAt.push_back(base);
        out.models.u32((uint32_t)solids.size());
        uint32_t solidAt = base + 4 + 4 * (uint32_t)solids.size();
        for (const Solid& s : solids) {
            out.models.u32(solidAt);
            solidAt += 8 + 16 * (uint32_t)s.planes.size();
        }
        for (const Solid& s : solids) {
            out.models.u32(s.flags).u32((uint32_t)s.planes.size());
            for (const Plane& p : s.planes)
                out.models.f32(p[0]).f32(p[1]).f32(p[2]).f32(p[3]);
        }
    }
    for (const Placement& p : placements) {
        out.placements.u32(modelAt[p.model]);
        for (float v : p.m)
            out.placements.f32(v);
        out.placements.i32(p.key);
    }
    return out;
}

// The expanded chunk: header, the three sized sub-chunks, the end tag.
inline std::vector<uint8_t> Expanded(const Parts& parts, uint32_t magic = 0x53474854, uint32_t version = 2) {
    mapw::Bytes out;
    out.u32(magic).u32(version);
    const mapw::Bytes* list[3] = {&parts.tree, &parts.placements, &parts.models};
    for (uint32_t tag = 0; tag < 3; ++tag) {
        size_t start = out.Begin(tag);
        out.raw(list[tag]->b);
        out.End(start);
    }
    out.u8(255).u32(0);
    return out.b;
}

// The stripped chunk: header and end tag.
inline std::vector<uint8_t> Stripped() { return mapw::Bytes().u32(0x53474854).u32(2).u8(255).b; }

}  // namespace sightw
