/*
 * Reads and builds a chunked container: a signature and type byte, then chunks of identifier, size
 * and data. Opening walks the bytes once and records where each chunk's data lies; a writable
 * container instead fills one array per chunk between write lock and write unlock. Both paths keep
 * a running total of the saved size, which RiffSave uses to size its output and checks at the end.
 * A chunk of size 0 counts as absent for reading and saving.
 */
#include "base/rtl/riff.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

#include <string.h>

enum : unsigned {
    CHUNK_FLAG_WRITE_LOCK = 1,
};

namespace {
// One chunk's record. `data` is borrowed, either from the opened bytes or from the record's own
// `write` array, so it is never freed through this pointer.
struct Chunk {
    CHashLink       hashLink;  // by identifier; the table keeps creation order
    uint32_t        id;
    unsigned        flags;
    // Counts nested read locks. A write lock asserts that it is 0, since rewriting would pull the
    // data from under readers.
    unsigned        readLock;
    const uint8_t*  data;
    uint32_t        bytes;
    TArray<uint8_t> write;
};

class CIRiff : public CHandleObject {
public:
    CIRiff() : m_chunks(offsetof(Chunk, hashLink)) {}
    ~CIRiff() override {
        while (Chunk* chunk = m_chunks.Head()) {
            chunk->hashLink.Unlink();
            delete chunk;
        }
        if (!(m_flags & RIFF_OPEN_IN_PLACE))
            MemFree(m_ownData);
    }

    Chunk* Find(uint32_t id) const { return m_chunks.Find(id); }
    Chunk* Create(uint32_t id) {
        Chunk* chunk = new Chunk();
        chunk->id = id;
        chunk->flags = 0;
        chunk->readLock = 0;
        chunk->data = nullptr;
        chunk->bytes = 0;
        m_chunks.Add(chunk, id);
        return chunk;
    }

    unsigned           m_type = 0;
    unsigned           m_flags = 0;
    // The exact size RiffSave writes: the container header plus, for each non-empty chunk, its
    // ChunkHdr and data. Whatever changes a chunk's size must adjust this too.
    uint32_t           m_bytes = RIFF_HEADER_BYTES;
    uint8_t*           m_ownData = nullptr;
    THashTable<Chunk>  m_chunks;
};
}  // namespace

static CIRiff* RiffGet(HRiff riff) {
    CIRiff* object = HandleGet<CIRiff>(riff, HANDLE_KEY_ANY);
    ASSERT_TEXT(object, "riff");
    return object;
}

// Assembled byte by byte, lowest first, so neither the alignment of `p` nor the machine's byte
// order matters: 01 02 00 00 gives 0x0201.
static uint32_t RiffRead32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static void RiffWrite32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

unsigned RiffGetType(uint32_t dataBytes, const void* data) {
    const uint8_t* p = (const uint8_t*)data;
    // The null and length tests must come first; they make the signature and type reads valid.
    if (!p || dataBytes < RIFF_HEADER_BYTES || RiffRead32(p) != RIFF_SIGNATURE || p[4] >= RIFF_TYPES)
        return RIFF_TYPE_INVALID;
    return p[4];
}

unsigned RiffGetType(HRiff riff) { return RiffGet(riff)->m_type; }

HRiff RiffOpen(unsigned flags, uint32_t dataBytes, const void* data) {
    // Downloaded bytes reach this: anything that is not a container is refused.
    unsigned type = RiffGetType(dataBytes, data);
    if (type == RIFF_TYPE_INVALID) {
        LogMsg(LOG_WARNING, "Riff: not a chunked container (%u bytes)", dataBytes);
        return nullptr;
    }

    CIRiff* riff = new CIRiff();
    riff->m_type = type;
    riff->m_flags = flags;
    const uint8_t* base = (const uint8_t*)data;
    // In place, the chunks point into the caller's buffer, which must then outlive the handle.
    if (!(flags & RIFF_OPEN_IN_PLACE)) {
        riff->m_ownData = (uint8_t*)MEM_ALLOC_COPY(data, dataBytes, 0);
        base = riff->m_ownData;
    }

    // The walk stops at the first chunk whose header or data runs past the
    // end; sizes are compared with what remains, never summed.
    uint32_t offset = RIFF_HEADER_BYTES;
    // The subtraction cannot wrap: RiffGetType required a full header, and each step advances by
    // no more than what is left.
    while (dataBytes - offset >= sizeof(ChunkHdr)) {
        uint32_t remaining = dataBytes - offset - (uint32_t)sizeof(ChunkHdr);
        uint32_t id = RiffRead32(base + offset);
        uint32_t bytes = RiffRead32(base + offset + 4);
        // With 100 bytes remaining, a size of 100 is accepted and ends the walk exactly at the
        // end, while 101 stops it; chunks found earlier are kept.
        if (bytes > remaining)
            break;
        const uint8_t* chunkData = base + offset + sizeof(ChunkHdr);
        offset += (uint32_t)sizeof(ChunkHdr) + bytes;
        // Skipped before the lookup, so an empty chunk does not erase an earlier one with the same
        // identifier.
        if (!bytes) {
            LogMsg(LOG_NOTE, "Riff: Discarding zero byte chunk %u", id);
            continue;
        }
        // A repeated identifier reuses its record and so its place in the order: chunks 1 (10
        // bytes), 2, 1 (4 bytes) are saved as 1 (4 bytes), 2.
        Chunk* chunk = riff->Find(id);
        if (!chunk)
            chunk = riff->Create(id);
        else if (chunk->bytes)
            riff->m_bytes -= (uint32_t)sizeof(ChunkHdr) + chunk->bytes;  // replaced by the later one
        chunk->data = chunkData;
        chunk->bytes = bytes;
        riff->m_bytes += (uint32_t)sizeof(ChunkHdr) + bytes;
    }
    return (HRiff)HandleCreate(riff, "HRiff", HANDLE_KEY_ANY);
}

HRiff RiffCreate(unsigned type) {
    if (!(type != RIFF_TYPE_INVALID && type < RIFF_TYPES)) {
        ErrAssertFail("type != RIFF_TYPE_INVALID && type < RIFF_TYPES", __FILE__, __LINE__);
    }
    CIRiff* riff = new CIRiff();
    riff->m_type = type;
    riff->m_flags = RIFF_CREATE_WRITE;
    return (HRiff)HandleCreate(riff, "HRiff", HANDLE_KEY_ANY);
}

const void* RiffChunkLock(HRiff riff, uint32_t id, uint32_t* bytes) {
    CIRiff* r = RiffGet(riff);
    ASSERT(bytes);
    *bytes = 0;
    Chunk* chunk = r->Find(id);
    // No lock is taken on this path, so the caller must not unlock after a null result. A chunk
    // under write lock also ends here, as its size is 0 until the unlock.
    if (!chunk || !chunk->bytes)
        return nullptr;
    ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
    ++chunk->readLock;
    *bytes = chunk->bytes;
    return chunk->data;
}

void RiffChunkUnlock(HRiff riff, uint32_t id) {
    Chunk* chunk = RiffGet(riff)->Find(id);
    ASSERT(chunk);
    ASSERT(chunk->readLock);
    --chunk->readLock;
}

TArray<uint8_t>* RiffChunkWriteLock(HRiff riff, uint32_t id) {
    CIRiff* r = RiffGet(riff);
    ASSERT_TEXT(r->m_flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND), "riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)");
    Chunk* chunk = r->Find(id);
    if (chunk) {
        // In append mode each identifier can be written once; only a plain writable container may
        // replace a chunk.
        ASSERT_TEXT(!(r->m_flags & RIFF_CREATE_APPEND), "!(riff->flags & RIFF_CREATE_APPEND)");
        ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
        ASSERT(!chunk->readLock);
        if (chunk->bytes) {
            ASSERT_TEXT(r->m_bytes > chunk->bytes + sizeof(ChunkHdr), "riff->bytes > chunk->bytes + sizeof(ChunkHdr)");
            // The old size leaves the total now and the new one joins it at unlock, so the total
            // is right even between the two.
            r->m_bytes -= (uint32_t)sizeof(ChunkHdr) + chunk->bytes;
            chunk->bytes = 0;
            chunk->data = nullptr;
        }
    } else {
        chunk = r->Create(id);
    }
    chunk->flags |= CHUNK_FLAG_WRITE_LOCK;
    chunk->write.SetCount(0);
    return &chunk->write;
}

void RiffChunkWriteUnlock(HRiff riff, uint32_t id) {
    CIRiff* r = RiffGet(riff);
    Chunk* chunk = r->Find(id);
    ASSERT(chunk);
    ASSERT(chunk->flags & CHUNK_FLAG_WRITE_LOCK);
    chunk->flags &= ~CHUNK_FLAG_WRITE_LOCK;
    // Pointer and count are captured here, so the caller must not change the array after
    // unlocking; growing it could move the storage.
    chunk->data = chunk->write.Ptr();
    chunk->bytes = chunk->write.Count();
    if (chunk->bytes)
        r->m_bytes += (uint32_t)sizeof(ChunkHdr) + chunk->bytes;
}

void RiffSave(HRiff riff, TArray<uint8_t>* dest) {
    CIRiff* r = RiffGet(riff);
    ASSERT_TEXT(dest, "buffer");
    unsigned start = dest->Count();
    // The container is appended after whatever `dest` already holds. The pointers are taken only
    // after the resize, which may move the storage.
    dest->SetCount(start + r->m_bytes);
    uint8_t* ptr = dest->Ptr() + start;
    uint8_t* term = ptr + r->m_bytes;
    RiffWrite32(ptr, RIFF_SIGNATURE);
    ptr[4] = (uint8_t)r->m_type;
    ptr += RIFF_HEADER_BYTES;
    for (Chunk* chunk = r->m_chunks.Head(); chunk; chunk = r->m_chunks.Next(chunk)) {
        // Empty chunks were never added to the total, so writing even their headers would overrun
        // `term`.
        if (!chunk->bytes)
            continue;
        uint8_t* chunkTerm = ptr + sizeof(ChunkHdr) + chunk->bytes;
        ASSERT(chunkTerm <= term);
        RiffWrite32(ptr, chunk->id);
        RiffWrite32(ptr + 4, chunk->bytes);
        memcpy(ptr + sizeof(ChunkHdr), chunk->data, chunk->bytes);
        ptr = chunkTerm;
    }
    // Fails if the running total and the chunks' real sizes have drifted apart.
    ASSERT(ptr == term);
}
