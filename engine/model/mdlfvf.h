// Vertex formats of model files and their conversion to the graphics core's.
//
// A model format word: 0x1 position, 0x2 group, 0x4 normal, 0x8 diffuse,
// bits 4-11 texture-coordinate sets, 0x1000 tangent, 0x2000 bitangent.  The
// graphics core keeps tangent and bitangent in bits 4 and 5 and the sets in
// bits 8-15 (engine/gr/grfvf.h).
#pragma once

#include <stdint.h>

enum : uint32_t {
    MDL_FVF_POSITION  = 0x0001,
    MDL_FVF_GROUP     = 0x0002,
    MDL_FVF_NORMAL    = 0x0004,
    MDL_FVF_DIFFUSE   = 0x0008,
    MDL_FVF_TEXCOORD0 = 0x0010,  // set n in bit 4 + n
    MDL_FVF_TANGENT   = 0x1000,
    MDL_FVF_BITANGENT = 0x2000,
};

// Bits 14 and up are dropped.
uint32_t MdlFvfToGrFvf(uint32_t mdlFvf);

// The model format of a stored geoset's components (position always; a group
// when forced or with more than one group); returns the vertex size of its
// graphics-core format.  At most 8 texture-coordinate sets.
uint32_t MdlFvfFromComponents(bool normal, bool tangent, bool bitangent, bool forceGroup, uint32_t texCoordSetCount,
                              uint32_t groupCount, uint32_t* mdlFvf);

// Writes the components of grFvf (position, normal, the sets from bit 8 on
// up to the first missing one, tangent, bitangent, group) of vertexCount
// vertices, `stride` bytes apart, from separate streams.  Group indices run
// over the groups in order, verticesPerGroup[g] each, stopping at the last
// vertex.  A component that does not fit in the stride is an assertion.
void MdlFvfInterleave(void* dest, uint32_t grFvf, uint32_t stride, uint32_t vertexCount, const float* positions,
                      const float* normals, const float* tangents, const float* bitangents,
                      const float* const* texCoordSets, uint32_t groupCount, const uint32_t* verticesPerGroup);

// 1 when every texture coordinate of the two vertices agrees within 1/256.
int MdlFvfTexCoordsEqual(uint32_t grFvf, uint32_t stride, const void* vertexA, const void* vertexB);
