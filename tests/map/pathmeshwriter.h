// Walkable meshes in the outside path library's format ("tok"), laid out
// byte by byte for tests, seeds and the content tool: a grid of square
// cells, each two counter-clockwise triangles, with chosen cells left out.
#pragma once

#include "mapwriter.h"

#include <array>
#include <functional>
#include <vector>

namespace meshw {

struct Vertex {
    int32_t x, y;
    float   z;
};

struct Mesh {
    std::vector<Vertex>                  vertices;
    std::vector<std::array<uint32_t, 3>> triangles;
};

inline std::vector<uint8_t> Write(const Mesh& m, uint32_t magic = 0x4D4E5856, uint32_t version = 1) {
    mapw::Bytes out;
    out.u32(magic).u32(version).u32((uint32_t)m.vertices.size());
    for (const Vertex& v : m.vertices)
        out.i32(v.x).i32(v.y).f32(v.z);
    out.u32((uint32_t)m.triangles.size());
    for (const auto& t : m.triangles)
        out.u32(t[0]).u32(t[1]).u32(t[2]);
    return out.b;
}

// columns x rows cells of `size` units from (x0, y0); walkable(c, r) says
// which cells are kept; height(x, y) gives the vertices' heights.
inline Mesh Grid(int32_t x0, int32_t y0, int32_t size, int32_t columns, int32_t rows,
                 const std::function<bool(int32_t, int32_t)>& walkable,
                 const std::function<float(int32_t, int32_t)>& height) {
    Mesh m;
    for (int32_t r = 0; r <= rows; ++r)
        for (int32_t c = 0; c <= columns; ++c) {
            const int32_t x = x0 + c * size, y = y0 + r * size;
            m.vertices.push_back({x, y, height(x, y)});
        }
    const auto at = [&](int32_t c, int32_t r) { return (uint32_t)(r * (columns + 1) + c); };
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            if (!walkable(c, r))
                continue;
            m.triangles.push_back({at(c, r), at(c + 1, r), at(c + 1, r + 1)});
            m.triangles.push_back({at(c, r), at(c + 1, r + 1), at(c, r + 1)});
        }
    return m;
}

}  // namespace meshw
