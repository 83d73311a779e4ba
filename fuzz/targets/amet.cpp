// Effect tables from arbitrary bytes: the whole check and conversion; a
// table that passes is then walked as the materials use it (every key
// found, every layered record's textures in range, every entry's arrays and
// parameter names read) and released.
#include "engine/model/mdleffect.h"
#include "base/rtl/err.h"

#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX)
        return 0;
    const char* why = nullptr;
    MdlEffectData* d = MdlEffectParse(data, (uint32_t)size, &why);
    if (!d) {
        ASSERT_TEXT(why, "a refusal says why");
        return 0;
    }
    uint32_t sum = 0;
    for (uint32_t k = 0; k < d->effectCount; ++k) {
        ASSERT_TEXT(IMdlEffectFind(d, d->keys[k]) == (int32_t)k, "every key is found");
        const MdlEffectLayered& r = d->layered[k];
        ASSERT_TEXT(r.count <= MDL_MAX_LAYERS, "layers bounded");
        for (uint32_t i = 0; i < r.count; ++i) {
            ASSERT_TEXT(r.texType[i] != 0 || r.texIndex[i] < d->colorCount, "colour in range");
            ASSERT_TEXT(r.texType[i] != 1 || r.texIndex[i] < d->texCount, "texture in range");
        }
        for (uint32_t n = 0; n < d->binaryRefCount; ++n) {
            const MdlEffectEntry& e = d->entries[(uint64_t)k * d->binaryRefCount + n];
            for (uint32_t t = 0; t < e.texCount; ++t)
                sum += MdlRead32(e.texTypes + 4 * t) + MdlRead32(e.texIndices + 4 * t);
            for (uint32_t p = 0; p < e.paramCount; ++p) {
                sum += MdlRead32(e.paramTypes + 4 * p) + (uint8_t)IMdlEffectParamName(d, &e, p)[0];
                if (MdlRead32(e.paramTypes + 4 * p) == 3)
                    sum += d->vectors[16 * MdlRead32(e.paramValues + 4 * p) + 15];
            }
        }
    }
    IMdlEffectDataRelease(d);
    return (int)(sum & 0);
}
