// Sub-chunk sections from arbitrary bytes.  Byte 0 picks the stage (0 to 2);
// the rest, in a block of exactly its size, is walked section by section
// with the readers, and the raw and bloated sections are copied: the copy
// must equal the bytes walked over.
#include "base/rtl/err.h"
#include "engine/map/map.h"
#include "engine/map/services/mschunk.h"

#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 1 << 16)
        return 0;
    uint32_t stage = data[0] % MAP_STAGES;
    size_t bytes = size - 1;
    uint8_t* in = (uint8_t*)malloc(bytes ? bytes : 1);
    memcpy(in, data + 1, bytes);
    const uint8_t* end = in + bytes;

    const uint8_t* cur = in;
    uint32_t tag, length;
    while (MsChunkReadAny(stage, &cur, end, &tag, stage == MAP_STAGE_STRIP ? nullptr : &length)) {
        ASSERT_TEXT(tag < 256, "tag read");
        if (stage != MAP_STAGE_STRIP) {
            ASSERT_TEXT(length <= (size_t)(end - cur), "section inside");
            cur += length;
        }
    }
    if (stage != MAP_STAGE_STRIP) {
        const uint8_t* a = in;
        const uint8_t* b = in;
        TArray<uint8_t> copy;
        while (MsChunkSkip(stage, &a, end)) {
            ASSERT_TEXT(MsChunkCopy(&b, end, &copy), "copy follows skip");
            ASSERT_TEXT(a == b, "same walk");
        }
        ASSERT_TEXT(copy.Count() == (size_t)(a - in), "copied whole");
        ASSERT_TEXT(!copy.Count() || !memcmp(copy.Ptr(), in, copy.Count()), "copied unchanged");
    }
    free(in);
    return 0;
}
