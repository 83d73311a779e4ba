// Stored geometry chunks (3000) from arbitrary bytes: the whole input is one
// chunk, expanded from an exact copy of its size.  What expands must come out
// with its 84-byte header.
#include "base/rtl/err.h"
#include "engine/model/mdldecomp.h"
#include "engine/model/mdlfile.h"

#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24))
        return 0;
    uint8_t* copy = (uint8_t*)malloc(size ? size : 1);
    memcpy(copy, data, size);
    TArray<uint8_t> out;
    uint32_t classFlags = 0;
    int ok = MdlDecompExpandGeometry(copy, copy + size, &out, &classFlags);
    ASSERT_TEXT(!ok || size < 5 || out.Count() >= MDL_GEOMETRY_HEADER_BYTES, "an expanded header");
    free(copy);
    return 0;
}
