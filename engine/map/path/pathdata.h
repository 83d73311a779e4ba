// The path chunk of a map file, expanded stage: a 12-byte header (magic,
// version, sequence), then sub-chunks of a tag byte, a 32-bit payload size
// and the payload: 7 ground start points (skipped), 8 the planes (a count,
// then per plane the ten sub-chunks below in the order 0, 11, 1, 2, 3, 4, 5,
// 6, 10, 9), 12 the props of the planes, 13 the obstacle grid, 14 the
// checksum with the stale flag, 255 the end.  Little-endian, unaligned.
//
// Plane sub-chunks: 0 eight 32-bit counts (start points, vertices,
// trapezoids, segment nodes, vertex nodes, sink nodes, portals, trapezoid
// references); 11 start points and 1 vertices (two floats each);
// 2 trapezoids (44 bytes: four 32-bit neighbour indices above 0, above 1,
// below 0, below 1; 16-bit left and right portals; floats top y, bottom y,
// top-left x, top-right x, bottom-left x, bottom-right x); 3 the root kind
// (one byte); 4 segment nodes (start and end vertex, left and right child);
// 5 vertex nodes (vertex, above and below child); 6 sink nodes (trapezoid);
// 10 trapezoid references; 9 portals (9 bytes: 16-bit trapezoid count,
// first reference, other plane, portal id; 8-bit sides).
#pragma once

#include <stdint.h>

constexpr uint32_t PATH_DATA_MAGIC = 0xEEFE704C;
constexpr uint32_t PATH_DATA_VERSION = 12;
constexpr uint32_t PATH_SEQUENCE_FAST_SAVE = 0xFFFFFFFF;

enum : uint32_t {
    PATH_CHUNK_START_POINTS = 7,
    PATH_CHUNK_PLANES       = 8,
    PATH_CHUNK_PROPS        = 12,
    PATH_CHUNK_OBSTACLES    = 13,
    PATH_CHUNK_CHECKSUM     = 14,
    PATH_CHUNK_END          = 255,
};

enum : uint32_t {
    PATH_PLANE_HEADER          = 0,
    PATH_PLANE_VERTICES        = 1,
    PATH_PLANE_TRAPEZOIDS      = 2,
    PATH_PLANE_ROOT            = 3,
    PATH_PLANE_X_NODES         = 4,
    PATH_PLANE_Y_NODES         = 5,
    PATH_PLANE_SINK_NODES      = 6,
    PATH_PLANE_PORTALS         = 9,
    PATH_PLANE_TRAPEZOID_REFS  = 10,
    PATH_PLANE_START_POINTS    = 11,
};
