/*
 * Builds vertex format words and vertex buffers for model geosets. A format is assembled in the
 * model's bit layout and translated to the graphics core's, which fixes the vertex size and the
 * component offsets. Separate component streams are then woven into one buffer by those offsets,
 * and two finished vertices can be compared by their texture coordinates. Nothing is kept between
 * calls, so the format and stride passed in must belong together.
 */
#include "engine/model/mdlfvf.h"

#include "base/rtl/err.h"
#include "engine/gr/grfvf.h"

#include <math.h>
#include <string.h>

// Position, normal, tangent and set 0 are 0x1015 here and become 0x115: 0x010 moves up to 0x100,
// 0x1000 down to 0x10, and the low four bits stay.
uint32_t MdlFvfToGrFvf(uint32_t mdlFvf) { return ((mdlFvf & 0xFF0) << 4) | ((mdlFvf >> 8) & 0x30) | (mdlFvf & 0xF); }

uint32_t MdlFvfFromComponents(bool normal, bool tangent, bool bitangent, bool forceGroup, uint32_t texCoordSetCount,
                              uint32_t groupCount, uint32_t* mdlFvf) {
    // A ninth set would give the mask 0x1FF0, whose top bit is the tangent flag, so the count is
    // clamped before the shift.
    if (!ALWAYS(texCoordSetCount <= GR_FVF_MAX_TEXCOORDS))
        texCoordSetCount = GR_FVF_MAX_TEXCOORDS;
    uint32_t model = (((1u << texCoordSetCount) - 1) << 4) | MDL_FVF_POSITION;
    if (normal)
        model |= MDL_FVF_NORMAL;
    if (tangent)
        model |= MDL_FVF_TANGENT;
    if (bitangent)
        model |= MDL_FVF_BITANGENT;
    if (forceGroup || groupCount > 1)
        model |= MDL_FVF_GROUP;
    *mdlFvf = model;
    return GrFvfGetVertexSize(MdlFvfToGrFvf(model));
}

namespace {

// Copies one component of every vertex; false when it does not fit the stride.
bool Spread(uint8_t* dest, uint32_t stride, uint32_t offset, uint32_t bytes, uint32_t vertexCount,
            const float* source) {
    // A missing stream leaves its bytes of each vertex as they were, so the caller clears the
    // buffer beforehand if it needs zeros there.
    if (!ALWAYS_TEXT(offset + bytes <= stride, "destOffset + sourceSize <= destStride") || !source)
        return false;
    const uint8_t* from = (const uint8_t*)source;
    for (uint32_t i = 0; i < vertexCount; ++i)
        memcpy(dest + (size_t)i * stride + offset, from + (size_t)i * bytes, bytes);
    return true;
}

}  // namespace

void MdlFvfInterleave(void* dest, uint32_t grFvf, uint32_t stride, uint32_t vertexCount, const float* positions,
                      const float* normals, const float* tangents, const float* bitangents,
                      const float* const* texCoordSets, uint32_t groupCount, const uint32_t* verticesPerGroup) {
    uint8_t* out = (uint8_t*)dest;
    if (grFvf & GR_FVF_POSITION)
        Spread(out, stride, 0, 12, vertexCount, positions);
    if (grFvf & GR_FVF_NORMAL)
        Spread(out, stride, GrFvfGetOffset(grFvf, GR_FVF_NORMAL), 12, vertexCount, normals);
    // The sets follow the low-byte components without gaps, 8 bytes each, which is why the loop
    // ends at the first set missing.
    uint32_t setBase = GrFvfGetVertexSize(grFvf & 0xFF);
    for (uint32_t n = 0; n < GR_FVF_MAX_TEXCOORDS && (grFvf & (GR_FVF_TEXCOORD0 << n)); ++n)
        Spread(out, stride, setBase + 8 * n, 8, vertexCount, texCoordSets ? texCoordSets[n] : nullptr);
    if (grFvf & GR_FVF_TANGENT)
        Spread(out, stride, GrFvfGetOffset(grFvf, GR_FVF_TANGENT), 12, vertexCount, tangents);
    if (grFvf & GR_FVF_BITANGENT)
        Spread(out, stride, GrFvfGetOffset(grFvf, GR_FVF_BITANGENT), 12, vertexCount, bitangents);
    if (grFvf & GR_FVF_GROUP) {
        uint32_t offset = GrFvfGetOffset(grFvf, GR_FVF_GROUP);
        if (!ALWAYS_TEXT(offset + 4 <= stride, "destOffset + sourceSize <= destStride"))
            return;
        // Group sizes 3 and 2 over four vertices write 0, 0, 0, 1. Vertices past the last group
        // are not written.
        uint32_t index = 0;
        for (uint32_t g = 0; g < groupCount && index < vertexCount; ++g)
            for (uint32_t k = 0; k < verticesPerGroup[g] && index < vertexCount; ++k, ++index)
                memcpy(out + (size_t)index * stride + offset, &g, 4);
    }
}

int MdlFvfTexCoordsEqual(uint32_t grFvf, uint32_t stride, const void* vertexA, const void* vertexB) {
    ASSERT_TEXT(GR_FVF_TEXCOORDS(8) & grFvf, "GR_FVF_TEXCOORDS(8) & grFvf");
    const uint8_t* a = (const uint8_t*)vertexA;
    const uint8_t* b = (const uint8_t*)vertexB;
    const float tolerance = 1.0f / 256;
    // The sets are taken to run to the end of the vertex, so stride must be the size of grFvf
    // itself.
    for (uint32_t at = GrFvfGetVertexSize(grFvf & 0xFF); at + 8 <= stride; at += 8) {
        float ua, va, ub, vb;
        memcpy(&ua, a + at, 4);
        memcpy(&va, a + at + 4, 4);
        memcpy(&ub, b + at, 4);
        memcpy(&vb, b + at + 4, 4);
        if (fabsf(ua - ub) > tolerance || fabsf(va - vb) > tolerance)
            return 0;
    }
    return 1;
}
