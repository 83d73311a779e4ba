// An in-memory archive file for the archive context, shared by the fuzz
// target and its seed writer: writes land at once, completions wait for Pump,
// in order, as the platform delivers them.
#pragma once

#include "base/rtl/exe/exearchive.h"
#include "base/rtl/err.h"

#include <stdint.h>
#include <string.h>

// The first byte of the target's input.
enum : uint8_t {
    FUZZ_ARCHIVE_WRITABLE = 1,  // open for writing (repairs are written back)
    FUZZ_ARCHIVE_CHANGE   = 2,  // then change it and commit
    FUZZ_ARCHIVE_FIX_CRCS = 4,  // make the checksums right before the open
};

struct ArchiveDisk {
    TArray<uint8_t>  image;
    TArray<unsigned> pending;                // completions not yet delivered
    uint64_t         writeLimit = ~0ull;     // writes past it are a fault

    static bool ReadSync(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
        ArchiveDisk* disk = (ArchiveDisk*)user;
        ASSERT_TEXT(bytes, "byte counts are never 0");
        if (offset > disk->image.Count() || bytes > disk->image.Count() - offset)
            return false;
        memcpy(buffer, disk->image.Ptr() + offset, bytes);
        return true;
    }
    // Past the end of the file the buffer reads as zeros.
    static void ReadAsync(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
        ArchiveDisk* disk = (ArchiveDisk*)user;
        ASSERT_TEXT(bytes, "byte counts are never 0");
        memset(buffer, 0, bytes);
        if (offset < disk->image.Count()) {
            uint64_t left = disk->image.Count() - offset;
            memcpy(buffer, disk->image.Ptr() + offset, bytes < left ? bytes : (size_t)left);
        }
    }
    static void Write(void* user, uint64_t offset, const void* buffer, uint32_t bytes) {
        ArchiveDisk* disk = (ArchiveDisk*)user;
        ASSERT_TEXT(bytes, "byte counts are never 0");
        ASSERT_TEXT(offset + bytes <= disk->writeLimit, "writes stay near the end of the file");
        unsigned old = disk->image.Count();
        if (old < offset + bytes) {
            disk->image.SetCount((unsigned)(offset + bytes));
            memset(disk->image.Ptr() + old, 0, disk->image.Count() - old);
        }
        memcpy(disk->image.Ptr() + offset, buffer, bytes);
    }
    static bool WriteSync(void* user, uint64_t offset, const void* buffer, uint32_t bytes) {
        Write(user, offset, buffer, bytes);
        return true;
    }
    static void WriteAsync(void* user, uint64_t offset, const void* buffer, uint32_t bytes) {
        Write(user, offset, buffer, bytes);
        ((ArchiveDisk*)user)->pending.Add(ARCHIVE_IO_WRITTEN);
    }
    static void QueueFlush(void* user) { ((ArchiveDisk*)user)->pending.Add(ARCHIVE_IO_FLUSHED); }
    static void QueueNotify(void* user) { ((ArchiveDisk*)user)->pending.Add(ARCHIVE_IO_NOTIFIED); }

    static const ArchiveIoProcs& Procs(bool writable) {
        static const ArchiveIoProcs s_writable = {ReadSync, WriteSync, ReadAsync, WriteAsync, QueueFlush, QueueNotify};
        static const ArchiveIoProcs s_readOnly = {ReadSync, nullptr, ReadAsync, nullptr, nullptr, nullptr};
        return writable ? s_writable : s_readOnly;
    }

    ArchiveCtx* Open(bool writable, ArchiveProgressProc progress) {
        return ArchiveCtxOpen(image.Count(), writable, Procs(writable), this, progress);
    }

    // Delivers the queued completions with those they cause.
    void Pump(ArchiveCtx* ctx) {
        for (unsigned i = 0; i < pending.Count(); ++i)
            ArchiveCtxOnIoDone(ctx, pending[i], false);
        pending.SetCount(0);
    }
};
