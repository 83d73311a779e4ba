// Chunked containers from arbitrary bytes: opened in place (the parser must
// stay inside the caller's exact buffer) and as a writable copy; every chunk
// is read whole, rewritten, and the saved container must open again to the
// same chunks.
#include "base/rtl/riff.h"
#include "base/rtl/err.h"

#include <stdint.h>
#include <string.h>

// The chunk identifiers of a container the writer made, in order.
static TArray<uint32_t> SavedIds(const TArray<uint8_t>& saved) {
    TArray<uint32_t> ids;
    uint32_t offset = RIFF_HEADER_BYTES;
    while (saved.Count() - offset >= sizeof(ChunkHdr)) {
        ChunkHdr hdr;
        memcpy(&hdr, saved.Ptr() + offset, sizeof(hdr));
        ASSERT_TEXT(hdr.bytes <= saved.Count() - offset - sizeof(ChunkHdr), "saved chunk inside the container");
        ids.Add(hdr.id);
        offset += (uint32_t)sizeof(ChunkHdr) + hdr.bytes;
    }
    ASSERT_TEXT(offset == saved.Count(), "saved container ends with its last chunk");
    return ids;
}

// Saves the container, opens the result and compares every chunk.
static void CheckSaveReopen(HRiff riff) {
    TArray<uint8_t> saved;
    RiffSave(riff, &saved);
    HRiff again = RiffOpen(0, saved.Count(), saved.Ptr());
    ASSERT_TEXT(again, "a saved container opens");
    ASSERT_TEXT(RiffGetType(again) == RiffGetType(riff), "type kept");
    for (uint32_t id : SavedIds(saved)) {
        uint32_t bytes, againBytes;
        const void* data = RiffChunkLock(riff, id, &bytes);
        const void* againData = RiffChunkLock(again, id, &againBytes);
        ASSERT_TEXT(data && againData && bytes == againBytes && !memcmp(data, againData, bytes), "chunk kept");
        RiffChunkUnlock(riff, id);
        RiffChunkUnlock(again, id);
    }
    HandleClose(again);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX)
        return 0;
    uint32_t bytes = (uint32_t)size;
    unsigned type = RiffGetType(bytes, data);

    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
    ASSERT_TEXT(!riff == (type == RIFF_TYPE_INVALID), "opens exactly what has a type");
    if (!riff)
        return 0;
    CheckSaveReopen(riff);
    HandleClose(riff);

    // A writable copy: the first chunk of the data replaced by its own bytes
    // reversed (or emptied, which removes it), and one chunk added.
    riff = RiffOpen(RIFF_CREATE_WRITE, bytes, data);
    uint32_t first = 0, firstBytes = 0;
    if (bytes >= RIFF_HEADER_BYTES + sizeof(ChunkHdr)) {
        memcpy(&first, data + RIFF_HEADER_BYTES, 4);
        memcpy(&firstBytes, data + RIFF_HEADER_BYTES + 4, 4);
    }
    uint32_t oldBytes;
    TArray<uint8_t> old;
    if (const uint8_t* chunk = (const uint8_t*)RiffChunkLock(riff, first, &oldBytes)) {
        old.AddRange(chunk, oldBytes);
        RiffChunkUnlock(riff, first);
    }
    TArray<uint8_t>* write = RiffChunkWriteLock(riff, first);
    if (firstBytes & 1)
        for (unsigned i = old.Count(); i-- > 0;)
            write->Add(old[i]);
    RiffChunkWriteUnlock(riff, first);
    write = RiffChunkWriteLock(riff, first ^ 0x80000000u);
    write->AddRange(data, bytes < 64 ? bytes : 64);
    RiffChunkWriteUnlock(riff, first ^ 0x80000000u);
    CheckSaveReopen(riff);
    HandleClose(riff);
    return 0;
}
