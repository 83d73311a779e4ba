// The cache stream of archive file 10: gathered, capped and checked.
#include "net/login/gcauthcache.h"

#include "base/compress/cmpapi.h"
#include "base/rtl/exe/crc.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

#include <new>

// Gathers the chunks of one stream, then turns them into checked data. The first append allocates
// room for the longest legal stream; an append that would run past it frees the buffer and sets
// dropped, after which further chunks are ignored. Finish reads the header, decompresses the rest
// and compares the CRC. The data it returns belong to the stream, so the caller uses them first
// and resets afterwards, which also clears dropped for the next stream.
void GcAuthCacheStreamReset(GcAuthCacheStream* stream) {
    delete[] stream->buffer;
    stream->buffer  = nullptr;
    stream->bytes   = 0;
    stream->dropped = false;
}

void GcAuthCacheStreamAppend(GcAuthCacheStream* stream, const void* data, uint32_t bytes) {
    if (stream->dropped || !bytes)
        return;
    // Subtracting cannot wrap, since stream->bytes never passes the maximum. With 32000 of the
    // 32776 bytes held, 776 more fit and 777 drop the stream.
    if (bytes > GC_AUTH_CACHE_STREAM_MAX_BYTES - stream->bytes) {
        GcAuthCacheStreamReset(stream);
        stream->dropped = true;
        return;
    }
    if (!stream->buffer) {
        stream->buffer = new (std::nothrow) uint8_t[GC_AUTH_CACHE_STREAM_MAX_BYTES];
        if (!stream->buffer) {
            stream->dropped = true;
            return;
        }
    }
    MemCopy(stream->buffer + stream->bytes, data, bytes);
    stream->bytes += bytes;
}

const uint8_t* GcAuthCacheStreamFinish(GcAuthCacheStream* stream, uint32_t* size, uint32_t* crc) {
    if (stream->dropped) {
        LogMsg(LOG_WARNING, "Cache stream longer than %u bytes dropped", GC_AUTH_CACHE_STREAM_MAX_BYTES);
        return nullptr;
    }
    if (stream->bytes < GC_AUTH_CACHE_HEADER_BYTES)
        return nullptr;
    uint32_t dataBytes, dataCrc;
    MemCopy(&dataBytes, stream->buffer, 4);
    MemCopy(&dataCrc, stream->buffer + 4, 4);
    // The size is the sender's claim, so it is bounded before it decides an allocation.
    if (dataBytes > GC_AUTH_CACHE_MAX_BYTES) {
        LogMsg(LOG_WARNING, "Cache stream of %u bytes refused", dataBytes);
        return nullptr;
    }
    uint8_t* data = new (std::nothrow) uint8_t[dataBytes ? dataBytes : 1];
    if (!data)
        return nullptr;
    const uint8_t* block = stream->buffer + GC_AUTH_CACHE_HEADER_BYTES;
    unsigned blockBytes  = stream->bytes - GC_AUTH_CACHE_HEADER_BYTES;
    bool ok = CmpDecompress(data, dataBytes, block, blockBytes, nullptr, 0) != 0;
    if (!ok) {
        LogMsg(LOG_WARNING, "Cache stream does not decompress");
    } else if (CrcCompute(0, data, dataBytes) != dataCrc) {
        LogMsg(LOG_WARNING, "Cache stream fails its CRC");
        ok = false;
    }
    // The data replace the stream; the reset frees them.
    delete[] stream->buffer;
    // The buffer now has room for dataBytes only, while an append counts on the full length: reset
    // before appending again.
    stream->buffer = data;
    stream->bytes  = 0;
    if (!ok)
        return nullptr;
    *size = dataBytes;
    *crc  = dataCrc;
    return data;
}
