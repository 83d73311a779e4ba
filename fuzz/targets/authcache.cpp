// The cache stream of archive file 10 from arbitrary bytes.  The first byte
// chooses the chunk size (times 64, plus 1, at most 4096); the rest is the
// stream, appended chunk by chunk and finished.  Accepted data must be at
// most the largest legal size and carry the CRC the stream announced.
#include "net/login/gcauthcache.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/crc.h"

#include <stdint.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 2 * GC_AUTH_CACHE_STREAM_MAX_BYTES)
        return 0;
    unsigned chunk = data[0] * 64u + 1;
    if (chunk > GC_AUTH_CACHE_CHUNK_BYTES)
        chunk = GC_AUTH_CACHE_CHUNK_BYTES;
    ++data;
    --size;
    GcAuthCacheStream stream;
    memset(&stream, 0, sizeof(stream));
    for (size_t at = 0; at < size; at += chunk) {
        size_t n = size - at < chunk ? size - at : chunk;
        GcAuthCacheStreamAppend(&stream, data + at, (uint32_t)n);
    }
    uint32_t bytes = 0, crc = 0;
    if (const uint8_t* out = GcAuthCacheStreamFinish(&stream, &bytes, &crc)) {
        ASSERT_TEXT(bytes <= GC_AUTH_CACHE_MAX_BYTES, "accepted data fit archive file 10");
        ASSERT_TEXT(CrcCompute(0, out, bytes) == crc, "accepted data carry their CRC");
        ASSERT_TEXT(size >= GC_AUTH_CACHE_HEADER_BYTES && !memcmp(data + 4, &crc, 4), "the CRC is the stream's");
    }
    GcAuthCacheStreamReset(&stream);
    return 0;
}
