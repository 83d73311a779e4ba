// Cloth data handed over as model files hand it (layout in
// fuzz/seed/clothseed.h), each array in a block of exactly its size.  What
// is accepted gets its constraints, level of detail, obstacles and soft lock,
// is stepped against a model of the given transforms (switching levels when
// asked) and written into buffers of exactly its counts.
#include "base/rtl/handle.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grfvf.h"
#include "fuzz/seed/clothseed.h"
#include "fuzz/targets/fuzzblocks.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

// Node matrices held behind a model handle. The functions in s_access cast every object they are
// given back to this type, so GrClothUpdate may only be passed a handle made from a FuzzModel.
class FuzzModel : public CIGrIdObject {
public:
    FuzzModel() : CIGrIdObject(DDI_ID_MODEL) {}
    std::vector<GrMatrix> transforms;
};

// Answers the cloth code's questions about a model from the vector alone. The pointers handed out
// point into that vector, so it must not grow once stepping has begun.
const GrDynModelAccess s_access = {
    [](CIGrIdObject*) { return 7u; },
    [](CIGrIdObject* model, uint32_t, uint32_t* count) -> const GrMatrix* {
        auto* m = static_cast<FuzzModel*>(model);
        *count = (uint32_t)m->transforms.size();
        return m->transforms.empty() ? nullptr : m->transforms.data();
    },
    [](CIGrIdObject* model, uint32_t node) -> const GrMatrix* {
        auto* m = static_cast<FuzzModel*>(model);
        // A node past the end gets null, not a neighbour's matrix: with three transforms, node 2
        // is found and node 3 is not.
        return node < m->transforms.size() ? &m->transforms[node] : nullptr;
    },
    [](CIGrIdObject*, uint32_t) -> CIGrIdObject* { return nullptr; },
};

}  // namespace

// Cuts every array out of the input first, then builds the model and the cloth, steps the cloth
// and tears both down. A cloth that is refused skips straight to the teardown.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClothFuzzHeader h;
    FuzzBlocks input(data, size);
    if (!input.Header(&h))
        return 0;
    // Sizes are widened to size_t before multiplying. Ten vertices with one set take 10 * (3 + 2)
    // * 4 = 200 bytes.
    const size_t vertexBytes = (size_t)h.vertexCount * (3 + 2 * ClothFuzzSets(h)) * 4;
    const size_t groupBytes = (h.flags & CLOTH_FUZZ_GROUPS) ? 4 * (size_t)ClothFuzzGrouped(h) : 0;
    const size_t countBytes = (h.flags & CLOTH_FUZZ_TRANSFORM_COUNTS) ? 4 * (size_t)h.groupCount : 0;
    const size_t transformBytes = 4 * (size_t)h.transformIndexCount;
    const size_t indexBytes = 2 * (size_t)h.indexCount;
    // One map entry for each vertex the coarse level drops: 100 vertices with 40 kept give 60. A
    // coarse count of zero, or one not below the full count, gives no entries, so the subtraction
    // cannot wrap.
    const size_t lodMapCount = h.lodVertexCount && h.lodVertexCount < h.vertexCount ? h.vertexCount - h.lodVertexCount : 0;
    // Locked counts at or above the vertex count give zero here, again to keep the subtraction
    // from wrapping.
    const size_t freeCount = h.lockedCount < h.vertexCount ? h.vertexCount - h.lockedCount : 0;
    // The order of these calls is the order of the arrays in the input, so it has to change
    // together with the seed layout.
    const uint8_t* vertices = input.Take(vertexBytes);
    const uint8_t* groups = input.Take(groupBytes);
    const uint8_t* counts = input.Take(countBytes);
    const uint8_t* transforms = input.Take(transformBytes);
    const uint8_t* indices = input.Take(indexBytes);
    const uint8_t* constraints = input.Take(8 * (size_t)h.constraintCount);
    const uint8_t* lodIndices = input.Take(2 * (size_t)h.lodIndexCount);
    const uint8_t* lodMap = input.Take(18 * lodMapCount);
    const uint8_t* obstacles = input.Take(sizeof(ClothFuzzObstacle) * h.obstacleCount);
    const uint8_t* soft = input.Take((h.flags & CLOTH_FUZZ_SOFT_LOCK) ? 4 * freeCount : 0);
    const uint8_t* matrices = input.Take(sizeof(ClothFuzzMatrix) * h.modelTransforms);
    // Checked before the model exists, so a short input can return without any cleanup.
    if (!vertices || !groups || !counts || !transforms || !indices || !constraints || !lodIndices || !lodMap ||
        !obstacles || !soft || !matrices)
        return 0;

    IGrDynModelSetAccess(&s_access);
    auto* model = new FuzzModel;
    auto modelHandle = (HGrModel)HandleCreate(model, "HGrModel", GR_MODEL_KEY);
    for (uint32_t i = 0; i < h.modelTransforms; ++i) {
        ClothFuzzMatrix m;
        // Copied out byte by byte because the records may lie at any alignment in the input.
        memcpy(&m, matrices + i * sizeof(m), sizeof(m));
        GrMatrix matrix;
        memcpy(matrix.m, m.m, sizeof(matrix.m));
        // Other flag bits from the input are dropped here; the matrix values themselves go through
        // unchanged.
        matrix.flags = m.flags & (GR_MATRIX_ROTATE | GR_MATRIX_SCALE | GR_MATRIX_SHEAR);
        model->transforms.push_back(matrix);
    }

    auto* vertexBlock = FuzzExact<float>(vertices, vertexBytes);
    // Without its flag the array is passed as null while groupCount keeps its value, so creation
    // also meets counts that have no array behind them.
    auto* groupBlock = (h.flags & CLOTH_FUZZ_GROUPS) ? FuzzExact<uint32_t>(groups, groupBytes) : nullptr;
    auto* countBlock = (h.flags & CLOTH_FUZZ_TRANSFORM_COUNTS) ? FuzzExact<uint32_t>(counts, countBytes) : nullptr;
    auto* transformBlock = h.transformIndexCount ? FuzzExact<uint32_t>(transforms, transformBytes) : nullptr;
    auto* indexBlock = FuzzExact<uint16_t>(indices, indexBytes);
    // Only the low three bits of the flags word reach the library.
    HGrCloth cloth = GrClothCreate(h.setCount, h.vertexCount, vertexBlock, h.indexCount, indexBlock, h.lockedCount,
                                   groupBlock, h.groupCount, countBlock, h.transformIndexCount, transformBlock,
                                   h.flags & 0x7);
    // The sources are freed before the cloth is used, so a cloth that kept a pointer into them
    // would read freed memory on a later step.
    free(vertexBlock);
    free(groupBlock);
    free(countBlock);
    free(transformBlock);
    free(indexBlock);
    if (cloth) {
        // The extra byte keeps the request above zero when there are no constraints.
        auto* pairs = (uint16_t(*)[2])malloc(4 * (size_t)h.constraintCount + 1);
        auto* rests = (float*)malloc(4 * (size_t)h.constraintCount + 1);
        for (uint32_t i = 0; i < h.constraintCount; ++i) {
            // Each 8-byte record is two 16-bit vertex indices followed by a float, split here into
            // the two parallel arrays the library takes.
            memcpy(pairs[i], constraints + 8 * i, 4);
            memcpy(&rests[i], constraints + 8 * i + 4, 4);
        }
        GrClothSetConstraints(cloth, 0, h.constraintCount, pairs, rests);
        if (h.lodVertexCount) {
            auto* lodIndexBlock = FuzzExact<uint16_t>(lodIndices, 2 * (size_t)h.lodIndexCount);
            auto* weights = (float(*)[3])malloc(12 * lodMapCount + 1);
            auto* sources = (uint16_t(*)[3])malloc(6 * lodMapCount + 1);
            for (size_t i = 0; i < lodMapCount; ++i) {
                // An 18-byte map entry holds three float weights (12 bytes) and then three 16-bit
                // sources (6 bytes).
                memcpy(weights[i], lodMap + 18 * i, 12);
                memcpy(sources[i], lodMap + 18 * i + 12, 6);
            }
            // The coarse level gets the same pairs as the full one, and only if it was accepted,
            // so pairs may name vertices that the coarse level lacks.
            if (GrClothAddLod(cloth, h.lodVertexCount, h.lodIndexCount, lodIndexBlock, weights, sources))
                GrClothSetConstraints(cloth, 1, h.constraintCount, pairs, rests);
            free(lodIndexBlock);
            free(weights);
            free(sources);
        }
        free(pairs);
        free(rests);
        for (uint32_t i = 0; i < h.obstacleCount; ++i) {
            ClothFuzzObstacle o;
            memcpy(&o, obstacles + i * sizeof(o), sizeof(o));
            GrClothAddObstacle(cloth, o.type, o.node, {o.centre[0], o.centre[1], o.centre[2]},
                               {o.axis[0], o.axis[1], o.axis[2]}, o.radius);
        }
        if (h.flags & CLOTH_FUZZ_SOFT_LOCK) {
            auto* weights = FuzzExact<float>(soft, 4 * freeCount);
            GrClothSetSoftLock(cloth, (uint32_t)freeCount, weights);
            free(weights);
        }

        CIGrDynGeometry* geometry = IGrDynFxFromHandle<CIGrDynGeometry>(cloth);
        // At least one matrix, so that &groupMatrices[0] stays valid for a cloth without groups.
        std::vector<GrMatrix> groupMatrices(h.groupCount ? h.groupCount : 1);
        for (GrMatrix& m : groupMatrices)
            GrMatrixIdentity(&m);
        // Capped at 64 steps to bound the time one input can take.
        for (uint32_t step = 0; step < h.steps && step < 64; ++step) {
            // Even steps ask for level 1 and odd steps for level 0, whether or not a coarse level
            // was added.
            if (h.flags & CLOTH_FUZZ_COARSE_FIRST)
                GrClothSetLod(cloth, step % 2 ? 0 : 1);
            // The first update passes a time of zero, the later ones a full step.
            GrClothUpdate(cloth, step ? GR_CLOTH_STEP : 0, h.iterations, modelHandle, 0, {0, 0, -386}, 1);
            // Read again after each update, since a level switch can change the counts that size
            // the output buffers.
            uint32_t vertexCount = geometry->GetVertexCount(), indexCount = geometry->GetIndexCount();
            size_t vertexSize = GrFvfGetVertexSize(geometry->GetVertexFvf());
            auto* out = (uint8_t*)malloc(vertexCount * vertexSize + 1);
            auto* outIndices = (uint16_t*)malloc(2 * (size_t)indexCount + 1);
            bool transformed;
            geometry->OutputVertices(vertexCount, out, geometry->GetVertexFvf(), indexCount, outIndices,
                                     groupMatrices.data(), &groupMatrices[0], &transformed, 0);
            // Checks the contents as well as the bounds: indices that fit their buffer may still
            // name missing vertices.
            for (uint32_t i = 0; i < indexCount; ++i)
                if (outIndices[i] >= vertexCount)
                    abort();  // an index past the vertices
            free(out);
            free(outIndices);
        }
        HandleClose(cloth);
    }
    HandleClose(modelHandle);
    // Removed only after both handles are closed, so the table stays in place during their
    // teardown.
    IGrDynModelSetAccess(nullptr);
    return 0;
}
