// The cache stream of archive file 10 as the authentication server sends it:
// chunks that together are {u32 size, u32 CRC-32 of the data, the data's
// compressed block}.  The stream is outside data: it is held to the longest
// legal stream, and only a block that decompresses to exactly its size with
// the right CRC is handed back.
#pragma once

#include <stdint.h>

constexpr uint32_t GC_AUTH_CACHE_FILE_ID      = 10;
constexpr unsigned GC_AUTH_CACHE_MAX_BYTES    = 0x8000;  // archive file 10, uncompressed
constexpr unsigned GC_AUTH_CACHE_HEADER_BYTES = 8;
constexpr unsigned GC_AUTH_CACHE_CHUNK_BYTES  = 4096;    // one message 23
// A stored block is never longer than its data, so this is the longest stream.
constexpr unsigned GC_AUTH_CACHE_STREAM_MAX_BYTES = GC_AUTH_CACHE_HEADER_BYTES + GC_AUTH_CACHE_MAX_BYTES;

// All zero is an empty stream.
struct GcAuthCacheStream {
    uint8_t* buffer;   // the gathered stream, then the decompressed data
    uint32_t bytes;
    bool     dropped;  // ran past the longest legal stream: only its end is waited for
};

void GcAuthCacheStreamAppend(GcAuthCacheStream* stream, const void* data, uint32_t bytes);
// The stream has ended: its data (valid until the reset; size may be 0) and
// CRC, or null when it is refused (logged).
const uint8_t* GcAuthCacheStreamFinish(GcAuthCacheStream* stream, uint32_t* size, uint32_t* crc);
// Frees the buffers; the stream is empty again.
void GcAuthCacheStreamReset(GcAuthCacheStream* stream);
