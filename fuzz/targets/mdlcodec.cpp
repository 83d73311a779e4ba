// The stored form's difference codes from arbitrary bytes.  Byte 0 is a key
// count (0-63) and which decoder runs (bits 6-7: words, times, value track,
// rotation track); the rest, in a block of exactly its size, is the coded
// data.  Outputs go to blocks of exactly the size a caller reserves.
#include "base/rtl/err.h"
#include "engine/model/mdlcodec.h"

#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 1 << 20)
        return 0;
    uint32_t count = data[0] & 0x3F;
    unsigned kind = data[0] >> 6;
    size_t bytes = size - 1;
    uint8_t* in = (uint8_t*)malloc(bytes ? bytes : 1);
    memcpy(in, data + 1, bytes);
    const uint8_t* cursor = in;
    const uint8_t* bound = in + bytes;
    size_t outBytes = kind == 0 ? 2 : kind == 1 ? 4ull * count : kind == 2 ? 16ull * count : 20ull * count;
    uint8_t* out = (uint8_t*)malloc(outBytes ? outBytes : 1);
    uint8_t* outCursor = out;
    int ok = 0;
    switch (kind) {
    case 0: {
        uint16_t value = 0;
        while (cursor < bound && ExpandSignedDeltaVLEToWord(&cursor, bound, &value, value))
            ok = 1;
        break;
    }
    case 1: ok = ExpandUnsignedDeltaDeltaVLEToDword(&outCursor, &cursor, bound, count); break;
    case 2: ok = MdlDecompExpandValueTrack(&outCursor, &cursor, bound, count); break;
    default: ok = MdlDecompExpandRotationTrack(&outCursor, &cursor, bound, count); break;
    }
    ASSERT_TEXT(cursor >= in && cursor <= bound, "the cursor stays inside");
    if (ok && kind) {
        ASSERT_TEXT(outCursor == out + outBytes, "a decoded track fills its room");
        uint32_t previous = 0;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t t;
            memcpy(&t, out + 4 * i, 4);
            ASSERT_TEXT(t >= previous, "times never decrease");
            previous = t;
        }
    }
    free(out);
    free(in);
    return 0;
}
