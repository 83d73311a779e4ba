// Stored cloth records from arbitrary bytes: the first byte is the record
// count (0 to 3), the rest the records, expanded from an exact copy.  What
// expands must hold at least one expanded head per record.
#include "base/rtl/err.h"
#include "engine/model/mdldecomp.h"

#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > (1u << 20))
        return 0;
    uint32_t count = data[0] & 3;
    size_t bytes = size - 1;
    uint8_t* copy = (uint8_t*)malloc(bytes ? bytes : 1);
    memcpy(copy, data + 1, bytes);
    TArray<uint8_t> out;
    int ok = MdlDecompCloth(count, copy, copy + bytes, &out);
    ASSERT_TEXT(!ok || out.Count() >= count * MDL_EXPANDED_CLOTH_HEAD_BYTES, "an expanded head per record");
    free(copy);
    return 0;
}
