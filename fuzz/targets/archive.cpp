// Data archives from arbitrary bytes, over an in-memory disk.  The first input
// byte holds flags (1: open writable, 2: then change and commit); the rest is
// the archive file.  A file that fails to load must be left exactly as it
// was; every stream of a loaded archive is read; a changed archive must
// commit, and the committed file must open again with the new stream in it.
#include "base/rtl/exe/crc.h"
#include "fuzz/targets/archivedisk.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

constexpr uint32_t FUZZ_NEW_FILE_ID = 0x00ABC123;
constexpr uint64_t FUZZ_GROWTH_LIMIT = 16 << 20;  // new data goes behind the end of the old

static void Progress(unsigned numerator, unsigned denominator) {
    ASSERT_TEXT(numerator <= denominator, "progress within its whole");
}

// Reads every stream; one that fails its check marks the archive for repair.
static void ReadAll(ArchiveCtx* ctx, bool writable) {
    TArray<ArchiveFileListEntry> list;
    ArchiveCtxGetFileList(ctx, &list);
    for (const ArchiveFileListEntry& e : list) {
        uint32_t lowest, highest, bytes, extraBytes;
        ASSERT_TEXT(ArchiveCtxGetFileIdRange(ctx, e.lowestFileId, &lowest, &highest) && lowest == e.lowestFileId &&
                        highest == e.highestFileId,
                    "a listed file has its id range");
        uint32_t index = ArchiveCtxGetStream(ctx, e.lowestFileId, e.stream, &bytes, &extraBytes);
        ASSERT_TEXT(index && bytes == e.bytes && extraBytes <= bytes, "a listed stream is found");
        if (!bytes)
            continue;
        uint8_t* buffer = (uint8_t*)malloc(bytes);
        uint32_t crc = ArchiveCtxReadStream(ctx, index, buffer);
        if (crc != CrcCompute(0, buffer, bytes) && writable)
            ArchiveCtxMarkCorrupt(ctx);
        free(buffer);
    }
}

// Adds a stream, a link to it and drops the first listed file, then commits.
static void Change(ArchiveDisk* disk, ArchiveCtx* ctx, const uint8_t* payload, uint32_t payloadBytes) {
    TArray<ArchiveFileListEntry> list;
    ArchiveCtxGetFileList(ctx, &list);
    ArchiveCtxWriteStream(ctx, FUZZ_NEW_FILE_ID, 0, payload, payloadBytes, 0);
    ArchiveCtxLinkFile(ctx, FUZZ_NEW_FILE_ID + 1, FUZZ_NEW_FILE_ID);
    if (list.Count() && list[0].lowestFileId != FUZZ_NEW_FILE_ID)
        ArchiveCtxDeleteFile(ctx, list[0].lowestFileId);
    disk->Pump(ctx);
    ArchiveCtxSetFlushMode(ctx, true);
    disk->Pump(ctx);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > (8 << 20))
        return 0;
    uint8_t flags = data[0];
    bool writable = flags & FUZZ_ARCHIVE_WRITABLE;
    ArchiveDisk disk;
    disk.image.AddRange(data + 1, (unsigned)size - 1);
    disk.writeLimit = disk.image.Count() + FUZZ_GROWTH_LIMIT;
    ArchiveCtx* ctx = disk.Open(writable, Progress);
    if (!ctx) {
        ASSERT_TEXT(disk.image.Count() == size - 1 && (size == 1 || !memcmp(disk.image.Ptr(), data + 1, size - 1)) &&
                        !disk.pending.Count(),
                    "a file that fails to load is left as it was");
        return 0;
    }
    disk.Pump(ctx);
    ReadAll(ctx, writable);
    disk.Pump(ctx);
    if (!(writable && (flags & FUZZ_ARCHIVE_CHANGE))) {
        ArchiveCtxClose(ctx);
        return 0;
    }

    uint32_t payloadBytes = size - 1 < 100 ? (uint32_t)size - 1 : 100;
    Change(&disk, ctx, data + 1, payloadBytes);
    ASSERT_TEXT(!ArchiveCtxIsModificationInProgress(ctx), "the change is committed");
    // As the manager does, the changed file is cut (or padded) to the end of data.
    uint64_t end = ArchiveCtxClose(ctx);
    ASSERT_TEXT(end && end <= disk.writeLimit, "the end of data lies near the file");
    unsigned old = disk.image.Count();
    disk.image.SetCount((unsigned)end);
    if (end > old)
        memset(disk.image.Ptr() + old, 0, (size_t)(end - old));

    ctx = disk.Open(false, Progress);
    ASSERT_TEXT(ctx, "a committed archive opens again");
    uint32_t bytes, extraBytes;
    uint32_t index = ArchiveCtxGetStream(ctx, FUZZ_NEW_FILE_ID + 1, 0, &bytes, &extraBytes);
    ASSERT_TEXT(index && bytes == payloadBytes, "the new stream is in the committed archive");
    if (bytes) {
        uint8_t* buffer = (uint8_t*)malloc(bytes);
        uint32_t crc = ArchiveCtxReadStream(ctx, index, buffer);
        ASSERT_TEXT(crc == CrcCompute(0, buffer, bytes) && !memcmp(buffer, data + 1, bytes), "the new stream reads back");
        free(buffer);
    }
    ArchiveCtxClose(ctx);
    return 0;
}
