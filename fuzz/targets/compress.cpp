// Compressed blocks from arbitrary bytes, modes 0 and 1.  The input holds a
// 7-byte header (flags, the u32 output size, the u16 size of the old data),
// then the old data when flag 1 is set, then the block.  The block is
// decoded into an exactly sized output; then the same bytes are compressed
// against the old data and must decode back to themselves.
#include "base/compress/cmpapi.h"
#include "base/rtl/err.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

constexpr unsigned FUZZ_HEADER_BYTES = 7;
constexpr uint32_t FUZZ_MAX_OUTPUT = 1 << 18;
enum : uint8_t { FUZZ_FLAG_OLD = 1 };

// A copy in its own exactly sized block, so any read past it is an overrun.
static uint8_t* Copy(const uint8_t* data, size_t bytes) {
    uint8_t* copy = (uint8_t*)malloc(bytes ? bytes : 1);
    if (bytes)
        memcpy(copy, data, bytes);
    return copy;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < FUZZ_HEADER_BYTES || size > FUZZ_MAX_OUTPUT)
        return 0;
    uint8_t flags = data[0];
    uint32_t outputBytes = data[1] | (data[2] << 8) | (data[3] << 16) | ((uint32_t)data[4] << 24);
    size_t oldBytes = (flags & FUZZ_FLAG_OLD) ? (size_t)(data[5] | (data[6] << 8)) : 0;
    if (outputBytes > FUZZ_MAX_OUTPUT)
        return 0;
    data += FUZZ_HEADER_BYTES;
    size -= FUZZ_HEADER_BYTES;
    if (oldBytes > size)
        oldBytes = size;
    uint8_t* old = (flags & FUZZ_FLAG_OLD) ? Copy(data, oldBytes) : nullptr;
    uint8_t* block = Copy(data + oldBytes, size - oldBytes);
    unsigned blockBytes = (unsigned)(size - oldBytes);

    uint8_t* output = (uint8_t*)malloc(outputBytes ? outputBytes : 1);
    CmpDecompress(output, outputBytes, block, blockBytes, old, (unsigned)oldBytes);
    free(output);

    // The writer's round trip over the same bytes.
    uint8_t* packed = (uint8_t*)malloc(blockBytes ? blockBytes : 1);
    unsigned packedBytes = 0;
    CmpCompress(packed, &packedBytes, block, blockBytes, old, (unsigned)oldBytes, 0);
    ASSERT_TEXT(packedBytes <= blockBytes, "a block is never larger than its data");
    uint8_t* unpacked = (uint8_t*)malloc(blockBytes ? blockBytes : 1);
    int ok = CmpDecompress(unpacked, blockBytes, packed, packedBytes, old, (unsigned)oldBytes);
    ASSERT_TEXT(ok && (!blockBytes || !memcmp(unpacked, block, blockBytes)), "a written block decodes to its data");
    free(unpacked);
    free(packed);
    free(block);
    free(old);
    return 0;
}
