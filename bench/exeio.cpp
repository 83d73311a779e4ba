// Asynchronous files: queued 64 KiB reads of a large file against a plain
// ReadFile loop (goal: within 10%), and the latency from queuing an
// operation to its completion call (p50/p99).
#include "bench/benchtime.h"
#include "base/rtl/exe/exeio.h"

#include <windows.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

// Writes a scratch file, then reads it in 64 KiB pieces in three ways: a plain ReadFile loop,
// queued reads and synchronous positioned reads. Each way keeps its best time of five rounds, so a
// round slowed by other work does not count. A last loop queues markers one by one and takes the
// delay until the completion call, which reports its time through a shared variable.
static const unsigned CHUNK = 65536;
static const unsigned CHUNKS = BenchQuick() ? 64 : 1024;  // 64 MiB (4 MiB in the short pass)

static double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return (double)(b.QuadPart - a.QuadPart) / (double)f.QuadPart;
}

static double Now() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return (double)c.QuadPart / (double)f.QuadPart;
}

static double s_completedAt;

// The queued reads are opened with this callback too, but only the marker loop uses the time it
// stores.
static void Completion(OsFile*, unsigned, FileOpInfo*, void**) { s_completedAt = Now(); }

// Places the file beside the executable. If the path had no separator, npos + 1 would wrap to 0
// and leave a bare file name.
static std::wstring BenchPath() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L"\\/") + 1) + L"bench_exeio.bin";
}

int main() {
    std::wstring path = BenchPath();
    // The buffer holds the whole file, because queued reads can be pending together and each needs
    // its own destination.
    std::vector<char> block(CHUNK, 'v'), big((size_t)CHUNK * CHUNKS);
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    for (unsigned i = 0; i < CHUNKS; ++i)
        WriteFile(f, block.data(), CHUNK, &n, nullptr);
    CloseHandle(f);

    double plainBest = 1e9, queuedBest = 1e9, syncBest = 1e9;
    for (int round = 0; round < 5; ++round) {
        LARGE_INTEGER a, b;
        f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // Opening and closing stay outside the timed span in all three variants.
        QueryPerformanceCounter(&a);
        for (unsigned i = 0; i < CHUNKS; ++i)
            ReadFile(f, big.data() + (size_t)i * CHUNK, CHUNK, &n, nullptr);
        QueryPerformanceCounter(&b);
        CloseHandle(f);
        plainBest = std::min(plainBest, Seconds(a, b));

        unsigned error;
        OsFile* file = OsFileOpen(path.c_str(), Completion, &error, OS_FILE_READ_ONLY, 0, nullptr, nullptr, nullptr);
        QueryPerformanceCounter(&a);
        unsigned key = 0;
        for (unsigned i = 0; i < CHUNKS; ++i)
            key = FileQueueRead(file, big.data() + (size_t)i * CHUNK, (uint64_t)i * CHUNK, CHUNK, FILE_QUEUE_NOTIFY, i);
        // Only the key of the last read is kept, so this one wait stands for the whole batch.
        FileWaitOp(file, key, INFINITE);
        QueryPerformanceCounter(&b);
        FileClose(file, IO_FILE_DONT_TRUNCATE);
        queuedBest = std::min(queuedBest, Seconds(a, b));

        file = OsFileOpen(path.c_str(), Completion, &error, OS_FILE_READ_ONLY, 0, nullptr, nullptr, nullptr);
        QueryPerformanceCounter(&a);
        // Nothing is waited for after this loop: the timing relies on FILE_QUEUE_SYNC finishing
        // each read before the call returns.
        for (unsigned i = 0; i < CHUNKS; ++i)
            FileQueueRead(file, big.data() + (size_t)i * CHUNK, (uint64_t)i * CHUNK, CHUNK, FILE_QUEUE_SYNC, i);
        QueryPerformanceCounter(&b);
        FileClose(file, IO_FILE_DONT_TRUNCATE);
        syncBest = std::min(syncBest, Seconds(a, b));
    }
    double mb = (double)CHUNK * CHUNKS / (1024.0 * 1024.0);
    // The ratio of speeds is the inverse ratio of times: 0.10 s for the loop and 0.11 s queued
    // give 90.9%.
    printf("64 KiB reads of %.0f MiB: ReadFile loop %.0f MB/s, queued %.0f MB/s (%.1f%% of the loop; goal >= 90%%)\n",
           mb, mb / plainBest, mb / queuedBest, 100.0 * plainBest / queuedBest);
    printf("synchronous positioned reads: %.0f MB/s\n", mb / syncBest);

    unsigned error;
    OsFile* file = OsFileOpen(path.c_str(), Completion, &error, OS_FILE_READ_ONLY, 0, nullptr, nullptr, nullptr);
    std::vector<double> latency;
    for (unsigned i = 0; i < 10000; ++i) {
        double queued = Now();
        // Each marker is waited for before the next is queued, so no marker waits behind another.
        // The wait also has to come before s_completedAt is read, or the value could belong to an
        // earlier marker.
        FileWaitOp(file, FileQueueNotify(file, 1, i), INFINITE);
        latency.push_back((s_completedAt - queued) * 1e6);
    }
    FileClose(file, IO_FILE_DONT_TRUNCATE);
    // Sorted so that entries 5000 and 9900 of the 10000 are the median and p99.
    std::sort(latency.begin(), latency.end());
    printf("queue-to-completion latency of a marker: p50 %.1f us, p99 %.1f us\n", latency[latency.size() / 2],
           latency[latency.size() * 99 / 100]);
    DeleteFileW(path.c_str());
    return 0;
}
