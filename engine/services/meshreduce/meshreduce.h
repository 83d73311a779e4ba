// Mesh reduction: an indexed triangle list simplified by collapsing edges,
// one vertex onto a neighbour at a time, cheapest quadric error first.
// Vertices are never moved or made: the result is a new index list over the
// same vertex array, the surviving triangles in their input order and with
// their corner order.
//
// Vertices that share a position (texture seams) are welded into groups that
// share one error and are removed or kept together.  Every index must lie
// below the vertex count and vertex counts are at most 65536 (16-bit
// indices); a triangle breaking that is an assertion and is left out.
//
// Reductions keep process-wide scratch state: never run two at once.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

struct MeshAdjacency {
    // Per triangle side (3t + e; side 0 runs corner 0 to 1, side 1 corner 1
    // to 2, side 2 corner 2 to 0): the triangle across it with the opposite
    // direction, by vertex index (exact) or by welded vertex (welded), or -1.
    TArray<int32_t> exact;
    TArray<int32_t> welded;
    // Groups of two or more vertices within the weld distance of the group's
    // first vertex: a count n, then the n vertex indices, group after group.
    TArray<uint16_t> weldGroups;
};

// Welds and finds neighbours.  The vertex's first 12 bytes are its position.
// Returns 1 when some directed welded edge occurs in more than one triangle
// (not a two-manifold), else 0.
uint32_t MeshReduceBuildAdjacency(uint32_t vertexSize, uint32_t vertexCount, const void* vertices,
                                  uint32_t indexCount, const uint16_t* indices, float weldDistance,
                                  MeshAdjacency* result);

// Collapses while the cheapest edge costs less than maxError and appends the
// surviving triangles' indices to outIndices.  vertexFormat is the graphics
// core's format word of the vertices (its stride; its first coordinate set
// takes part in the cost).  Locked vertices, and the weld groups holding
// them, are never removed.  The weights scale the planes that hold the
// outline (open edges) and texture seams in place.
void MeshReduceByError(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockCount, const uint16_t* lockList,
                       const MeshAdjacency* adjacency, float maxError, float openWeight, float seamWeight,
                       TArray<uint16_t>* outIndices);

// The same with at most (triangles - targetTriangles) / 2 collapses.
void MeshReduceByCount(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockCount, const uint16_t* lockList,
                       const MeshAdjacency* adjacency, uint32_t targetTriangles, float openWeight, float seamWeight,
                       TArray<uint16_t>* outIndices);
