// Geometry handed to geosets as model files hand it over (layout in
// fuzz/seed/geosetseed.h), each array in a block of exactly its size.  The
// format always has a position and more than one group only with group words
// (the two caller errors creation asserts).  What is accepted is swept by
// rays, cylinders and cones along every axis, collected, bounded, given new
// indices over half its vertices and merged into buffers of exactly its
// size.
#include "base/rtl/handle.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "fuzz/seed/geosetseed.h"
#include "fuzz/targets/fuzzblocks.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

void Sweep(HGrGeoset geoset) {
    static const GrVec3 s_axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const GrVec3& d : s_axes) {
        GrVec3 start = {-d.x * 100, -d.y * 100, -d.z * 100};
        float dist = 1000;
        GrGeosetIntersectCone(geoset, start, d, 0, &dist);
        dist = 1000;
        GrGeosetIntersectCone(geoset, start, d, 0.3f, &dist);
        dist = 1000;
        GrGeosetIntersectCylinder(geoset, start, d, 2, &dist);
        TArray<GrVec3> points;
        GrGeosetCollectTriangles(geoset, start, d, 0, &points);
        GrGeosetCollectTriangles(geoset, start, d, 5, &points);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GeosetFuzzHeader h;
    FuzzBlocks input(data, size);
    if (!input.Header(&h))
        return 0;
    uint32_t fvf = h.fvf | GR_FVF_POSITION;
    uint32_t groupCount = (fvf & GR_FVF_GROUP) ? h.groupCount : (h.groupCount ? 1 : 0);
    const uint8_t* counts = (h.flags & GEOSET_FUZZ_TRANSFORM_COUNTS) ? input.Take(4 * (size_t)groupCount) : nullptr;
    const uint8_t* transforms =
        (h.flags & GEOSET_FUZZ_TRANSFORM_INDICES) ? input.Take(4 * (size_t)h.transformIndexCount) : nullptr;
    const size_t vertexBytes = (size_t)h.vertexCount * GrFvfGetVertexSize(fvf);
    const uint8_t* vertices = input.Take(vertexBytes);
    const uint8_t* indices = input.Take(2 * (size_t)h.indexCount);
    if (((h.flags & GEOSET_FUZZ_TRANSFORM_COUNTS) && !counts) ||
        ((h.flags & GEOSET_FUZZ_TRANSFORM_INDICES) && !transforms) || !vertices || !indices)
        return 0;

    auto* countBlock = counts ? FuzzExact<uint32_t>(counts, 4 * (size_t)groupCount) : nullptr;
    auto* transformBlock = transforms ? FuzzExact<uint32_t>(transforms, 4 * (size_t)h.transformIndexCount) : nullptr;
    auto* vertexBlock = FuzzExact<uint8_t>(vertices, vertexBytes);
    auto* indexBlock = FuzzExact<uint16_t>(indices, 2 * (size_t)h.indexCount);
    HGrGeoset geoset = GrGeosetCreateEx(h.vertexCount, fvf, vertexBlock, h.indexCount, indexBlock, groupCount,
                                        countBlock, h.transformIndexCount, transformBlock, 0);
    free(countBlock);
    free(transformBlock);
    free(vertexBlock);
    if (geoset) {
        Sweep(geoset);
        CIGrGeoset* object = IGrGeosetFromHandle(geoset);
        std::vector<GrBound> bounds(IGrGeosetGetGroupCount(object));
        IGrGeosetGetGroupBounds(object, bounds.data());

        // New indices over half the vertices (refused when one points past them).
        uint32_t half = h.vertexCount / 2;
        if (GrGeosetSetIndices(geoset, h.indexCount / 2, indexBlock, half, 0))
            Sweep(geoset);

        // Merged into buffers of exactly the geoset's counts.
        const uint32_t destFvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2);
        uint32_t active = IGrGeosetGetVertexCount(object), indexCount = IGrGeosetGetIndexCount(object);
        size_t stride = GrFvfGetVertexSize(destFvf);
        auto* dest = (uint8_t*)malloc(active * stride + 1);
        auto* destIndices = (uint16_t*)malloc(2 * (size_t)indexCount + 1);
        GrMatrix identity;
        GrMatrixIdentity(&identity);
        uint32_t base = 0, position = 0;
        IGrGeosetOutput(object, dest, active, destFvf, destIndices, indexCount, &base, &position, &identity,
                        identity);
        const float uv[2] = {0.5f, 0.5f};
        IGrGeosetFillTexCoords(object, dest, destFvf, (uint32_t)stride, uv, 1);
        free(dest);
        free(destIndices);
        HandleClose(geoset);
    }
    free(indexBlock);
    return 0;
}
