// Data archive: a healthy open of an archive with 300,000 entries (time and
// memory), and the repair (table scan, then stream check) against a raw
// sequential read of the same file.  Goal: the repair's scan within 2x of
// the raw read, the whole repair (two passes) within 2x per pass.  Also the
// open and close of a small archive, whose cost is the context's set-up:
// goal under 50 us.
#include "bench/benchtime.h"
#include "base/rtl/exe/crc.h"
#include "base/rtl/exe/exearchive.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// Builds the archive in memory: writes land in the image, completions are
// delivered when pumped.
struct MemoryDisk {
    std::vector<uint8_t> image;
    std::vector<unsigned> pending;
    ArchiveCtx* ctx = nullptr;

    static bool ReadSync(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
        MemoryDisk* d = (MemoryDisk*)user;
        if (offset + bytes > d->image.size())
            return false;
        memcpy(buffer, d->image.data() + offset, bytes);
        return true;
    }
    static void Write(void* user, uint64_t offset, const void* buffer, uint32_t bytes) {
        MemoryDisk* d = (MemoryDisk*)user;
        if (d->image.size() < offset + bytes)
            d->image.resize(offset + bytes);
        memcpy(d->image.data() + offset, buffer, bytes);
    }
    static bool WriteSync(void* user, uint64_t offset, const void* buffer, uint32_t bytes) {
        Write(user, offset, buffer, bytes);
        return true;
    }
    static void WriteAsync(void* user, uint64_t offset, const void* buffer, uint32_t bytes) {
        Write(user, offset, buffer, bytes);
        ((MemoryDisk*)user)->pending.push_back(ARCHIVE_IO_WRITTEN);
    }
    static void ReadAsync(void* user, uint64_t offset, void* buffer, uint32_t bytes) { ReadSync(user, offset, buffer, bytes); }
    static void Flush(void* user) { ((MemoryDisk*)user)->pending.push_back(ARCHIVE_IO_FLUSHED); }
    static void Notify(void* user) { ((MemoryDisk*)user)->pending.push_back(ARCHIVE_IO_NOTIFIED); }
    void Pump() {
        for (size_t i = 0; i < pending.size(); ++i)
            ArchiveCtxOnIoDone(ctx, pending[i], false);
        pending.clear();
    }
};

const ArchiveIoProcs kMemoryProcs = {MemoryDisk::ReadSync, MemoryDisk::WriteSync, MemoryDisk::ReadAsync,
                                     MemoryDisk::WriteAsync, MemoryDisk::Flush, MemoryDisk::Notify};

// Reads from a real file with positioned reads.
struct FileDisk {
    HANDLE file;
    static bool ReadSync(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
        OVERLAPPED at = {};
        at.Offset = (DWORD)offset;
        at.OffsetHigh = (DWORD)(offset >> 32);
        DWORD got = 0;
        return ReadFile(((FileDisk*)user)->file, buffer, bytes, &got, &at) && got == bytes;
    }
    static void ReadAsync(void* user, uint64_t offset, void* buffer, uint32_t bytes) { ReadSync(user, offset, buffer, bytes); }
};

const ArchiveIoProcs kFileProcs = {FileDisk::ReadSync, nullptr, FileDisk::ReadAsync, nullptr, nullptr, nullptr};

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Bytes in use on the process heap, where the tagged heap allocates.
size_t HeapBytesInUse() {
    HANDLE heap = GetProcessHeap();
    size_t total = 0;
    PROCESS_HEAP_ENTRY entry = {};
    HeapLock(heap);
    while (HeapWalk(heap, &entry)) {
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
            total += entry.cbData;
    }
    HeapUnlock(heap);
    return total;
}

Clock::time_point g_checkStart;
unsigned g_scanShare, g_reports, g_denominator;
void RepairProgress(unsigned numerator, unsigned denominator) {
    // The first report of the stream check follows the scan share.
    if (numerator == g_scanShare && g_checkStart == Clock::time_point())
        g_checkStart = Clock::now();
    ++g_reports;
    g_denominator = denominator;
}

// Open and close of an archive of a few small files, from memory.
void SmallOpen() {
    MemoryDisk small;
    small.ctx = ArchiveCtxOpen(0, true, kMemoryProcs, &small, nullptr);
    small.Pump();
    const char text[] = "a small file of a small archive";
    for (unsigned id = 1; id <= 20; ++id)
        ArchiveCtxWriteStream(small.ctx, id + 8192, 0, text, sizeof(text), 0);
    small.Pump();
    ArchiveCtxClose(small.ctx);
    unsigned opens = 0;
    Clock::time_point start = Clock::now();
    double ms;
    do {
        ArchiveCtx* ctx = ArchiveCtxOpen(small.image.size(), false, kMemoryProcs, &small, nullptr);
        if (!ctx || !ArchiveCtxFindStream(ctx, 8200, 0)) {
            printf("small open FAILED\n");
            return;
        }
        ArchiveCtxClose(ctx);
        ++opens;
    } while ((ms = Ms(start)) < 500);
    printf("small archive open:    %8.1f us  (20 files, open and close; goal < 50 us)%s\n", ms * 1000 / opens,
           ms * 1000 / opens < 50 ? "" : "  OVER GOAL");
}

}  // namespace

int main() {
    SmallOpen();
    const unsigned FILES = BenchQuick() ? 5000 : 150000;  // two streams each: 300,000 entries
    std::mt19937 rng(7);
    MemoryDisk build;
    build.image.reserve((size_t)FILES * 2 * 512 + (32 << 20));
    build.ctx = ArchiveCtxOpen(0, true, kMemoryProcs, &build, nullptr);
    build.Pump();
    ArchiveCtxSetFlushMode(build.ctx, false);
    std::vector<uint8_t> data(2048);
    for (auto& b : data)
        b = (uint8_t)rng();
    for (unsigned id = 1; id <= FILES; ++id) {
        for (unsigned stream = 0; stream < 2; ++stream) {
            uint32_t bytes = 16 + rng() % 480;  // one block each
            ArchiveCtxWriteStream(build.ctx, id + 8192, stream, data.data() + rng() % 500, bytes, 0);
        }
        if (id % 10 == 0)
            ArchiveCtxLinkFile(build.ctx, id + 0x80000000u, id + 8192);
    }
    ArchiveCtxSetFlushMode(build.ctx, true);
    build.Pump();
    ArchiveCtxClose(build.ctx);

    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring path = std::wstring(dir) + L"vx_bench_archive.tmp";
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    for (size_t done = 0; done < build.image.size();) {
        DWORD piece = (DWORD)std::min<size_t>(build.image.size() - done, 1 << 20), wrote = 0;
        WriteFile(out, build.image.data() + done, piece, &wrote, nullptr);
        done += piece;
    }
    CloseHandle(out);
    uint64_t fileBytes = build.image.size();
    std::vector<uint8_t>().swap(build.image);
    printf("archive: %u entries, %.1f MiB\n", FILES * 2, fileBytes / 1048576.0);

    FileDisk disk = {CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)};

    // Raw sequential read in 1 MiB pieces (warms the cache for what follows).
    std::vector<uint8_t> buffer(1 << 20);
    double rawMs = 1e9;
    for (int round = 0; round < 3; ++round) {
        Clock::time_point start = Clock::now();
        for (uint64_t at = 0; at < fileBytes; at += buffer.size())
            FileDisk::ReadSync(&disk, at, buffer.data(), (uint32_t)std::min<uint64_t>(buffer.size(), fileBytes - at));
        rawMs = std::min(rawMs, Ms(start));
    }
    printf("raw sequential read:   %8.1f ms  (%.0f MiB/s)\n", rawMs, fileBytes / 1048576.0 / (rawMs / 1000));
    {
        Clock::time_point start = Clock::now();
        uint32_t crc = 0;
        for (int i = 0; i < 256; ++i)
            crc = CrcCompute(crc, buffer.data(), buffer.size());
        double ms = Ms(start);
        printf("CrcCompute:            %8.0f MiB/s%s\n", 256 / (ms / 1000), crc ? "" : " ");
    }

    // Healthy open.
    double openMs = 1e9;
    size_t openBytes = 0;
    for (int round = 0; round < 3; ++round) {
        size_t before = HeapBytesInUse();
        Clock::time_point start = Clock::now();
        ArchiveCtx* ctx = ArchiveCtxOpen(fileBytes, false, kFileProcs, &disk, nullptr);
        openMs = std::min(openMs, Ms(start));
        openBytes = HeapBytesInUse() - before;
        if (!ctx || !ArchiveCtxFindStream(ctx, 8193, 1))
            printf("open FAILED\n");
        ArchiveCtxClose(ctx);
    }
    printf("healthy open:          %8.1f ms, %.1f MiB of memory\n", openMs, openBytes / 1048576.0);

    // Repair: a header that names no table makes the open scan the whole file
    // for table copies, then check every stream.  The copy lies in memory so
    // the file itself stays untouched; the reads still go to the file.
    HANDLE rw = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    ArchiveHeader header;
    DWORD got;
    ReadFile(rw, &header, sizeof(header), &got, nullptr);
    ArchiveHeader broken = header;
    broken.mftOffset = 0;
    SetFilePointer(rw, 0, nullptr, FILE_BEGIN);
    WriteFile(rw, &broken, sizeof(broken), &got, nullptr);
    FlushFileBuffers(rw);
    double repairMs = 1e9, scanMs = 1e9;
    g_scanShare = (unsigned)((fileBytes + (1 << 20) - 1) >> 20);
    for (int round = 0; round < 3; ++round) {
        g_checkStart = Clock::time_point();
        Clock::time_point start = Clock::now();
        ArchiveCtx* ctx = ArchiveCtxOpen(fileBytes, false, kFileProcs, &disk, RepairProgress);
        double ms = Ms(start);
        if (!ctx || !ArchiveCtxFindStream(ctx, 8193, 1))
            printf("repair FAILED\n");
        ArchiveCtxClose(ctx);
        repairMs = std::min(repairMs, ms);
        scanMs = std::min(scanMs, std::chrono::duration<double, std::milli>(g_checkStart - start).count());
    }
    SetFilePointer(rw, 0, nullptr, FILE_BEGIN);
    WriteFile(rw, &header, sizeof(header), &got, nullptr);
    CloseHandle(rw);
    printf("repair table scan:     %8.1f ms  (%.2fx raw read; goal <= 2x)%s\n", scanMs, scanMs / rawMs,
           scanMs <= 2 * rawMs ? "" : "  OVER GOAL");
    printf("repair stream check:   %8.1f ms  (%.2fx raw read; goal <= 2x)%s\n", repairMs - scanMs,
           (repairMs - scanMs) / rawMs, repairMs - scanMs <= 2 * rawMs ? "" : "  OVER GOAL");
    printf("(%u progress reports, %u steps)\n", g_reports, g_denominator);
    printf("whole repair:          %8.1f ms  (two passes over the file)\n", repairMs);

    CloseHandle(disk.file);
    DeleteFileW(path.c_str());
    return 0;
}
