// A fake archive file for the archive context: it records every write, flush
// and marker in issue order, applies writes to an in-memory image at once (the
// platform's view) and delivers completions only when pumped, in order, as
// the platform would.  From the record it can build the bytes that a power
// loss at any point could leave.  Chosen writes and flushes fail: a failed
// write lands nothing, and a failed flush makes nothing durable.
#pragma once

#include "base/rtl/exe/exearchive.h"

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

struct FakeOp {
    enum Kind { WRITE, FLUSH, NOTIFY } kind;
    uint64_t offset;
    std::vector<uint8_t> data;
    bool sync;
    bool failed;
};

class FakeDisk {
public:
    explicit FakeDisk(std::vector<uint8_t> image = {}) : image(std::move(image)), initial(this->image) {}

    // Opens a context over the image; the disk delivers its completions.
    ArchiveCtx* Open(bool writable, ArchiveProgressProc progress = nullptr);
    // Delivers every queued completion, including those they cause.
    void Pump();
    uint64_t Close();

    static const ArchiveIoProcs& Procs();

    // Index of the header write of each commit (the write of bytes 16..31
    // followed by a flush and a marker), whether it succeeded or not.
    std::vector<size_t> CommitPoints() const;
    // Whether the commit at the point succeeded: nothing failed from the
    // flush before its header write to the flush after it.
    bool CommitSucceeded(size_t point) const;
    bool AnyFailed() const;

    // The bytes a power loss could leave after the first `cut` operations ran:
    // everything before the last flush among them is on disk; of the writes
    // after it, `keep` says which landed (0 dropped, 1 whole, 2 torn: the first
    // half of its bytes) and a dropped write may still have grown the file.
    std::vector<uint8_t> CrashImage(size_t cut, const std::function<int(size_t)>& keep,
                                    bool droppedGrowFile) const;
    // The last flush before `cut` that did not fail, or -1.
    long LastFlushBefore(size_t cut) const;

    std::vector<uint8_t> image;
    std::vector<uint8_t> initial;
    std::vector<FakeOp> log;
    ArchiveCtx* ctx = nullptr;
    // Chooses the queued writes and flushes that fail, by their log index.
    std::function<bool(size_t index, const FakeOp& op)> fail;
    bool failSync = false;  // the blocking writes fail
    size_t readSyncCalls = 0;
    uint64_t readSyncBytes = 0;

private:
    struct Completion {
        unsigned code;
        bool failed;
    };
    std::vector<Completion> m_pending;  // not yet delivered

    static bool ReadSync(void* user, uint64_t offset, void* buffer, uint32_t bytes);
    static bool WriteSync(void* user, uint64_t offset, const void* buffer, uint32_t bytes);
    static void ReadAsync(void* user, uint64_t offset, void* buffer, uint32_t bytes);
    static void WriteAsync(void* user, uint64_t offset, const void* buffer, uint32_t bytes);
    static void QueueFlush(void* user);
    static void QueueNotify(void* user);
    bool Write(uint64_t offset, const void* buffer, uint32_t bytes, bool sync);
    bool Issue(FakeOp op, unsigned code);  // logs the operation; false when it fails
};

// Reads a stream whole through the context; empty for an empty stream.
std::vector<uint8_t> ReadStreamBytes(ArchiveCtx* archive, uint32_t fileId, unsigned stream, bool* crcOk);

// The archive's committed header and table in an image, for tests that edit them.
ArchiveHeader ImageHeader(const std::vector<uint8_t>& image);
std::vector<MftEntry> ImageMft(const std::vector<uint8_t>& image, uint64_t offset, uint32_t bytes);
// Writes the table back at its offset with a fresh CRC.
void ImagePutMft(std::vector<uint8_t>* image, uint64_t offset, std::vector<MftEntry> entries);
void ImagePutHeader(std::vector<uint8_t>* image, const ArchiveHeader& header);
