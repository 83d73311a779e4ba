/*
 * An in-memory disk that the archive does its I/O on through a table of callbacks. Writes, flushes
 * and markers are logged in order, and a write that succeeds changes the image at once, while its
 * completion waits in a queue until Pump hands it to the archive. The commit queries read only
 * that log, and CrashImage replays it over the initial bytes to build what a power loss could
 * leave. The free functions at the end read streams through the archive, or read and patch its
 * structures directly in the bytes.
 */
#include "fakedisk.h"

#include "base/rtl/exe/crc.h"

#include <gtest/gtest.h>
#include <string.h>

ArchiveCtx* FakeDisk::Open(bool writable, ArchiveProgressProc progress) {
    ctx = ArchiveCtxOpen(image.size(), writable, Procs(), this, progress);
    return ctx;
}

// Each completion is copied and removed before the archive hears of it, because the callback may
// queue further operations; the loop goes on until those are delivered too.
void FakeDisk::Pump() {
    while (!m_pending.empty()) {
        Completion done = m_pending.front();
        m_pending.erase(m_pending.begin());
        ArchiveCtxOnIoDone(ctx, done.code, done.failed);
    }
}

// Pump first: a completion still queued here fails the test, and ctx is null afterwards.
uint64_t FakeDisk::Close() {
    EXPECT_TRUE(m_pending.empty());
    uint64_t end = ArchiveCtxClose(ctx);
    ctx = nullptr;
    return end;
}

const ArchiveIoProcs& FakeDisk::Procs() {
    static const ArchiveIoProcs procs = {ReadSync, WriteSync, ReadAsync, WriteAsync, QueueFlush, QueueNotify};
    return procs;
}

bool FakeDisk::ReadSync(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
    FakeDisk* disk = static_cast<FakeDisk*>(user);
    EXPECT_GT(bytes, 0u);
    ++disk->readSyncCalls;
    disk->readSyncBytes += bytes;
    // Subtracting instead of adding avoids overflow: with 1024 bytes, a read of 32 at 1000 fails
    // because 32 > 24.
    if (offset > disk->image.size() || bytes > disk->image.size() - offset)
        return false;
    memcpy(buffer, disk->image.data() + offset, bytes);
    return true;
}

void FakeDisk::ReadAsync(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
    FakeDisk* disk = static_cast<FakeDisk*>(user);
    EXPECT_GT(bytes, 0u);
    memset(buffer, 0, bytes);
    if (offset < disk->image.size())
        memcpy(buffer, disk->image.data() + offset, std::min<uint64_t>(bytes, disk->image.size() - offset));
}

bool FakeDisk::Issue(FakeOp op, unsigned code) {
    // The hook sees the log index the operation is about to take. Failed operations are logged and
    // completed as well, marked as failed.
    op.failed = op.sync ? failSync : fail && fail(log.size(), op);
    log.push_back(op);
    if (!op.sync)
        m_pending.push_back(Completion{code, op.failed});
    return !op.failed;
}

bool FakeDisk::Write(uint64_t offset, const void* buffer, uint32_t bytes, bool sync) {
    EXPECT_GT(bytes, 0u);
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    if (!Issue(FakeOp{FakeOp::WRITE, offset, std::vector<uint8_t>(p, p + bytes), sync, false}, ARCHIVE_IO_WRITTEN))
        return false;
    if (image.size() < offset + bytes)
        image.resize(offset + bytes);
    memcpy(image.data() + offset, p, bytes);
    return true;
}

bool FakeDisk::WriteSync(void* user, uint64_t offset, const void* buffer, uint32_t bytes) {
    return static_cast<FakeDisk*>(user)->Write(offset, buffer, bytes, true);
}

void FakeDisk::WriteAsync(void* user, uint64_t offset, const void* buffer, uint32_t bytes) {
    static_cast<FakeDisk*>(user)->Write(offset, buffer, bytes, false);
}

void FakeDisk::QueueFlush(void* user) {
    static_cast<FakeDisk*>(user)->Issue(FakeOp{FakeOp::FLUSH, 0, {}, false, false}, ARCHIVE_IO_FLUSHED);
}

// Bypasses Issue, so the fail hook is never asked and a marker cannot fail.
void FakeDisk::QueueNotify(void* user) {
    FakeDisk* disk = static_cast<FakeDisk*>(user);
    disk->log.push_back(FakeOp{FakeOp::NOTIFY, 0, {}, false, false});
    disk->m_pending.push_back(Completion{ARCHIVE_IO_NOTIFIED, false});
}

// Other writes at offset 16, such as the one that clears the modification flag, lack the flush and
// marker behind them and are not counted.
std::vector<size_t> FakeDisk::CommitPoints() const {
    std::vector<size_t> points;
    for (size_t i = 0; i + 2 < log.size(); ++i) {
        if (log[i].kind == FakeOp::WRITE && log[i].offset == 16 && log[i + 1].kind == FakeOp::FLUSH &&
            log[i + 2].kind == FakeOp::NOTIFY)
            points.push_back(i);
    }
    return points;
}

// Walks back from the commit's own flush, at point + 1, to the flush before the header write, both
// included. For point 3 with flushes at 4 and 2, it checks 4, 3 and 2.
bool FakeDisk::CommitSucceeded(size_t point) const {
    for (size_t i = point + 2; i--;) {
        if (log[i].failed)
            return false;
        if (i < point && log[i].kind == FakeOp::FLUSH)
            break;
    }
    return true;
}

bool FakeDisk::AnyFailed() const {
    for (const FakeOp& op : log) {
        if (op.failed)
            return true;
    }
    return false;
}

// A failed flush makes nothing durable, so the search passes over it; -1 means that no write
// before the cut is guaranteed.
long FakeDisk::LastFlushBefore(size_t cut) const {
    for (size_t i = cut; i--;) {
        if (log[i].kind == FakeOp::FLUSH && !log[i].failed)
            return (long)i;
    }
    return -1;
}

std::vector<uint8_t> FakeDisk::CrashImage(size_t cut, const std::function<int(size_t)>& keep,
                                          bool droppedGrowFile) const {
    std::vector<uint8_t> out = initial;
    long flush = LastFlushBefore(cut);
    for (size_t i = 0; i < cut; ++i) {
        const FakeOp& op = log[i];
        if (op.kind != FakeOp::WRITE || op.failed)
            continue;
        // Writes before the last good flush land whole; for later ones keep chooses 0 for dropped,
        // 1 for whole, 2 for the first half only. A torn write of 384 bytes leaves 192.
        int how = (long)i < flush ? 1 : keep(i);
        uint64_t bytes = how == 1 ? op.data.size() : how == 2 ? op.data.size() / 2 : 0;
        uint64_t end = op.offset + (how == 0 && droppedGrowFile ? op.data.size() : bytes);
        if (out.size() < end)
            out.resize(end);
        memcpy(out.data() + op.offset, op.data.data(), bytes);
    }
    return out;
}

std::vector<uint8_t> ReadStreamBytes(ArchiveCtx* archive, uint32_t fileId, unsigned stream, bool* crcOk) {
    uint32_t bytes = 0, extraBytes = 0;
    uint32_t index = ArchiveCtxGetStream(archive, fileId, stream, &bytes, &extraBytes);
    std::vector<uint8_t> data(bytes);
    *crcOk = true;
    // A missing or empty stream gives no bytes and leaves crcOk true, so callers must tell the two
    // apart by other means.
    if (index && bytes) {
        uint32_t crc = ArchiveCtxReadStream(archive, index, data.data());
        *crcOk = crc == CrcCompute(0, data.data(), bytes);
    }
    return data;
}

ArchiveHeader ImageHeader(const std::vector<uint8_t>& image) {
    ArchiveHeader header = {};
    memcpy(&header, image.data(), sizeof(header));
    return header;
}

std::vector<MftEntry> ImageMft(const std::vector<uint8_t>& image, uint64_t offset, uint32_t bytes) {
    std::vector<MftEntry> entries(bytes / sizeof(MftEntry));
    memcpy(entries.data(), image.data() + offset, bytes);
    return entries;
}

// The CRC skips entry 3 and continues from entry 4, so at least four entries are needed or the
// subtraction wraps. The vector is a copy: the caller's entries keep their old CRC.
void ImagePutMft(std::vector<uint8_t>* image, uint64_t offset, std::vector<MftEntry> entries) {
    uint32_t crc = CrcCompute(0, entries.data(), 3 * sizeof(MftEntry));
    crc = CrcCompute(crc, entries.data() + 4, (entries.size() - 4) * sizeof(MftEntry));
    entries[INDEX_MFT].crc = crc;
    size_t bytes = entries.size() * sizeof(MftEntry);
    if (image->size() < offset + bytes)
        image->resize(offset + bytes);
    memcpy(image->data() + offset, entries.data(), bytes);
}

// Recomputes the CRC over the first 12 bytes, so tests can alter fields freely; the image must
// already be large enough for a header.
void ImagePutHeader(std::vector<uint8_t>* image, const ArchiveHeader& header) {
    ArchiveHeader copy = header;
    copy.headerCrc = CrcCompute(0, &copy, 12);
    memcpy(image->data(), &copy, sizeof(copy));
}
