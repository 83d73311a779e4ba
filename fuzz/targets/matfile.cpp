// Material files from arbitrary bytes: the header check, the chunk walk for
// every chunk kind, the material description, the layers (against the
// description's texture count and a full transform list), the shader
// chunk's bounds, and every pass of the layers through the stage splitter.
#include "engine/gr/grmtlfile.h"
#include "base/rtl/err.h"

#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX)
        return 0;
    uint32_t bytes = (uint32_t)size;
    AmatCheckHeader(data, bytes);
    static const uint32_t s_ids[] = {AMAT_CHUNK_MATERIAL, AMAT_CHUNK_LAYERS, AMAT_CHUNK_SHADERS};
    for (uint32_t id : s_ids) {
        uint32_t at = AmatFindChunk(data, bytes, id);
        ASSERT_TEXT(at == AMAT_NO_CHUNK || (at >= AMAT_HEADER_BYTES && bytes - at >= 4), "a chunk found lies inside");
        if (at != AMAT_NO_CHUNK)
            ASSERT_TEXT(AmatChunkExtent(data, bytes, at) <= bytes - at, "extent inside the data");
    }
    AmatMaterial material;
    AmatReadMaterial(data, bytes, &material);
    uint32_t shaders = AmatFindChunk(data, bytes, AMAT_CHUNK_SHADERS);
    if (shaders != AMAT_NO_CHUNK)
        AmatShadersAreValid(data, bytes, shaders);

    AmatLayers layers;
    if (!AmatReadLayers(data, bytes, material.textureCount, AMAT_MAX_TEX_RANGE, &layers))
        return 0;
    ASSERT_TEXT(layers.count && layers.count <= AMAT_MAX_LAYERS, "layer count bounded");
    static const uint32_t s_rooms[] = {2, 4, 8};
    for (uint32_t room : s_rooms) {
        uint32_t counts[2 * AMAT_MAX_LAYERS + 1];
        DdiStageDef stages[8];
        bool last = false;
        for (uint32_t pass = 0; pass <= 2 * AMAT_MAX_LAYERS && !last; ++pass) {
            counts[pass] = room;
            if (!GrStageBuildPass(layers.count, layers.op, layers.flags, pass, counts, stages, room, &last))
                break;
            ASSERT_TEXT(counts[pass] >= 2 && counts[pass] <= room, "records within the room");
            ASSERT_TEXT(stages[counts[pass] - 1].alphaOp == GR_TEXOPS, "a pass ends with its pass-end record");
        }
    }
    return 0;
}
