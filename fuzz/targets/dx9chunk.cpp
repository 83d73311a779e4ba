// Precompiled-shader chunks ("DX9S") from arbitrary bytes: the whole input is
// the chunk, checked against a device of 256 vertex constants.  A chunk that
// passes is walked once more through the bounded view as the readers do.
#include "engine/gr/dx9/dx9shaderdata.h"
#include "base/rtl/err.h"

#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX)
        return 0;
    if (DxShaderBinaryCheckData(data, (uint32_t)size, 32, 256))
        return 0;
    DxChunkView chunk{data, 8 + DxRead32(data + 4)};
    ASSERT_TEXT(chunk.end <= size, "a good chunk lies inside the input");
    uint32_t shaders = chunk.U32(16), table = 0;
    if (shaders && chunk.Rel(20, (uint64_t)shaders * 4, &table)) {
        for (uint32_t i = 0; i < shaders; ++i) {
            uint32_t r = 0;
            DxShaderRecordParts parts;
            bool pixel;
            ASSERT_TEXT(chunk.Rel(table + 4 * i, DX9S_SHADER_RECORD_BYTES, &r), "records of a good chunk resolve");
            DxChunkView record{data + r, 8 + chunk.U32(r + 4)};
            ASSERT_TEXT(!DxShaderRecordCheck(record, 0, 256, &parts, &pixel), "a copied record stands on its own");
        }
    }
    return 0;
}
