// Data archives from arbitrary bytes, over an in-memory disk.  The first input
// byte holds flags (1: open writable, 2: then change and commit, 4: make the
// checksums right first, so that changed tables get past them); the rest is
// the archive file.  A file that fails to load must be left exactly as it
// was; every stream of a loaded archive is read; a changed archive must
// commit, and the committed file must open again with the new stream in it.
#include "base/rtl/exe/crc.h"
#include "fuzz/targets/archivedisk.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

constexpr uint32_t FUZZ_NEW_FILE_ID = 0x00ABC123;
constexpr uint64_t FUZZ_GROWTH_LIMIT = 16 << 20;  // new data goes behind the end of the old

static uint32_t CrcOfSpan(const TArray<uint8_t>& image, uint64_t offset, uint64_t bytes) {
    if (offset > image.Count() || bytes > image.Count() - offset)
        return 0;
    return CrcCompute(0, image.Ptr() + offset, (size_t)bytes);
}

// The header's checksum, then those of the streams and the directory that the
// header's table names, then the table's own.
static void FixChecksums(TArray<uint8_t>* image) {
    ArchiveHeader header;
    if (image->Count() < sizeof(header))
        return;
    memcpy(&header, image->Ptr(), sizeof(header));
    header.headerCrc = CrcCompute(0, &header, 12);
    memcpy(image->Ptr(), &header, sizeof(header));
    uint64_t count = header.mftBytes / MFT_ENTRY_BYTES;
    if (count <= INDEX_MFT || header.mftOffset > image->Count() ||
        count * MFT_ENTRY_BYTES > image->Count() - header.mftOffset)
        return;
    uint8_t* table = image->Ptr() + header.mftOffset;
    for (uint64_t index = INDEX_DIRECTORY; index < count; ++index) {
        MftEntry entry;
        memcpy(&entry, table + index * MFT_ENTRY_BYTES, sizeof(entry));
        if (index == INDEX_DIRECTORY || (index >= INDEX_FIRST_FILE && (entry.flags & FLAG_ENTRY_USED))) {
            entry.crc = CrcOfSpan(*image, entry.offset, entry.size);
            memcpy(table + index * MFT_ENTRY_BYTES, &entry, sizeof(entry));
        }
    }
    uint32_t crc = CrcCompute(0, table, INDEX_MFT * MFT_ENTRY_BYTES);
    crc = CrcCompute(crc, table + (INDEX_MFT + 1) * MFT_ENTRY_BYTES, (size_t)(count - INDEX_MFT - 1) * MFT_ENTRY_BYTES);
    memcpy(table + INDEX_MFT * MFT_ENTRY_BYTES + offsetof(MftEntry, crc), &crc, 4);
}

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
        ASSERT_TEXT(index && extraBytes <= bytes, "a listed stream is found, its trailer inside it");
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
    if (flags & FUZZ_ARCHIVE_FIX_CRCS)
        FixChecksums(&disk.image);
    disk.writeLimit = disk.image.Count() + FUZZ_GROWTH_LIMIT;
    TArray<uint8_t> before(disk.image);
    ArchiveCtx* ctx = disk.Open(writable, Progress);
    if (!ctx) {
        ASSERT_TEXT(disk.image.Count() == before.Count() &&
                        (!before.Count() || !memcmp(disk.image.Ptr(), before.Ptr(), before.Count())) &&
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
