// The manifest cache file's reader and writer: no state, no files.
#include "vx/mission/mscliman.h"
#include "vx/mission/msclibytes.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/riff.h"
#include "net/file/filecli.h"

namespace {

enum : uint32_t {
    CHUNK_HEADER = 0,
    CHUNK_MASK = 1,
    CHUNK_VERSIONS = 2,
    HEADER_BYTES = 12,
    VERSIONS_BYTES = MISSIONS * 4,
};

void Put32(TArray<uint8_t>* out, uint32_t v) {
    uint8_t b[4];
    MissionPut32(b, v);
    out->AddRange(b, 4);
}

void Empty(MissionManifestCache* cache) {
    MemZero(cache, sizeof(*cache));
}

// Copies chunk `id` when it has exactly `bytes` bytes.
bool ReadChunk(HRiff riff, uint32_t id, uint32_t bytes, uint8_t* out) {
    uint32_t size = 0;
    const void* data = RiffChunkLock(riff, id, &size);
    bool ok = data && size == bytes;
    if (ok)
        MemCopy(out, data, bytes);
    if (data)
        RiffChunkUnlock(riff, id);
    return ok;
}

}  // namespace

void MissionManifestCacheDecode(const void* data, uint32_t bytes, uint64_t now, MissionManifestCache* cache) {
    Empty(cache);
    cache->flags = MISSION_CACHE_LOADED | MISSION_CACHE_CHANGED;
    cache->time = now;  // a cache begun now (stamped 0 it would be stale at once, its mask lost)
    if (!data || bytes < RIFF_HEADER_BYTES || RiffGetType(bytes, data) != MISSION_CACHE_RIFF_TYPE)
        return;
    HRiff riff = RiffOpen(0, bytes, data);
    if (!riff)
        return;
    uint8_t header[HEADER_BYTES];
    uint8_t versions[VERSIONS_BYTES];
    uint8_t mask[MISSION_MASK_BYTES];
    bool ok = ReadChunk(riff, CHUNK_HEADER, HEADER_BYTES, header) && MissionGet32(header + 8) == MISSIONS &&
              ReadChunk(riff, CHUNK_MASK, MISSION_MASK_BYTES, mask) &&
              ReadChunk(riff, CHUNK_VERSIONS, VERSIONS_BYTES, versions);
    HandleClose(riff);
    if (!ok)
        return;
    for (unsigned i = 0; i < MISSIONS; ++i)
        cache->versions[i] = MissionGet32(versions + 4 * i);
    uint64_t time = MissionGet32(header) | ((uint64_t)MissionGet32(header + 4) << 32);
    if (now - time <= MISSION_CACHE_FRESH_UNITS) {
        MemCopy(cache->mask, mask, sizeof(mask));
        cache->time = time;
        cache->flags = MISSION_CACHE_LOADED;
    } else {
        // Every mission is checked again; the versions still save downloads.
        cache->time = now;
    }
}

void MissionManifestCacheEncode(const MissionManifestCache& cache, TArray<uint8_t>* out) {
    HRiff riff = RiffCreate(MISSION_CACHE_RIFF_TYPE);
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, CHUNK_HEADER);
    // Field by field: the record is 12 bytes, never a padded struct.
    Put32(chunk, (uint32_t)cache.time);
    Put32(chunk, (uint32_t)(cache.time >> 32));
    Put32(chunk, MISSIONS);
    RiffChunkWriteUnlock(riff, CHUNK_HEADER);
    chunk = RiffChunkWriteLock(riff, CHUNK_MASK);
    chunk->AddRange(cache.mask, MISSION_MASK_BYTES);
    RiffChunkWriteUnlock(riff, CHUNK_MASK);
    chunk = RiffChunkWriteLock(riff, CHUNK_VERSIONS);
    for (unsigned i = 0; i < MISSIONS; ++i)
        Put32(chunk, cache.versions[i]);
    RiffChunkWriteUnlock(riff, CHUNK_VERSIONS);
    RiffSave(riff, out);
    HandleClose(riff);
}

bool MissionManifestDecode(const void* data, uint32_t bytes, TArray<uint32_t>* ids) {
    if (!bytes)
        return true;
    const uint8_t* p = (const uint8_t*)data;
    const uint8_t* term = p + bytes;
    if (bytes < 6) {
        LogMsg(LOG_WARNING, "Manifest: %u bytes end inside the header", bytes);
        return false;
    }
    uint32_t count = MissionGet16(p);
    if (!count)
        return true;
    unsigned start = ids->Count();
    // The count only reserves room; no more than the bytes can hold.
    ids->SetCount(start + (count < bytes - 5 ? count : bytes - 5), start);
    unsigned dropped = 0;
    uint32_t id = MissionGet32(p + 2);
    if (FileCliIsBaseId(id))
        ids->Add(id);
    else
        ++dropped;
    p += 6;
    while (p < term) {
        uint8_t code = *p++;
        uint32_t tail = code < 254 ? 0 : code == 254 ? 2 : 4;
        if ((uint32_t)(term - p) < tail) {
            LogMsg(LOG_WARNING, "Manifest: %u bytes end inside a delta code", bytes);
            ids->SetCount(start);
            return false;
        }
        id += code < 254 ? code + 1u : code == 254 ? MissionGet16(p) + 255u : MissionGet32(p);
        p += tail;
        // A first id or a step that wraps may name no file at all: it is
        // left out, and the next step goes on from it.
        if (FileCliIsBaseId(id))
            ids->Add(id);
        else
            ++dropped;
    }
    if (dropped)
        LogMsg(LOG_WARNING, "Manifest: %u ids that name no file dropped", dropped);
    return true;
}
