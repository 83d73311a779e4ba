// A UV sphere of the mesh-reduction benchmarks: stacks x slices quads, the
// slice seam and the poles doubled (one vertex per texture coordinate), the
// pole quads' degenerate halves left out.  Vertices of position then u, v.
#pragma once

#include <math.h>
#include <stdint.h>

#include <vector>

struct BenchSphere {
    std::vector<float>    vertices;  // 5 floats each
    std::vector<uint16_t> indices;
};

inline BenchSphere BenchSphereMake(unsigned stacks, unsigned slices, float radius) {
    BenchSphere s;
    const double pi = 3.14159265358979323846;
    for (unsigned i = 0; i <= stacks; ++i)
        for (unsigned j = 0; j <= slices; ++j) {
            double theta = pi * i / stacks, phi = 2 * pi * j / slices;
            s.vertices.insert(s.vertices.end(),
                              {(float)(radius * sin(theta) * cos(phi)), (float)(radius * sin(theta) * sin(phi)),
                               (float)(radius * cos(theta)), (float)j / slices, (float)i / stacks});
        }
    auto at = [&](unsigned i, unsigned j) { return (uint16_t)(i * (slices + 1) + j); };
    for (unsigned i = 0; i < stacks; ++i)
        for (unsigned j = 0; j < slices; ++j) {
            if (i)
                s.indices.insert(s.indices.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
            if (i + 1 < stacks)
                s.indices.insert(s.indices.end(), {at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)});
        }
    return s;
}
