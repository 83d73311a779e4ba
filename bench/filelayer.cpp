// The file layer over a data archive: latency of opening and locking a 4 MiB
// compressed stream (read, CRC check, decompression), and reads per second
// of 10,000 small archive files against the same bytes read from loose files
// with ReadFile.
#include "base/rtl/file.h"
#include "bench/benchtime.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

// Writes the same generated data into an archive and into loose files, then times reading it back.
// The archive is closed and reopened read-only between the two phases, with WaitClosed in between.
// The large stream gives latencies per open and lock, the small files a best pass time for each
// side. Everything is created in a directory beside the executable and deleted at the end of a
// completed run.
static double Now() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return (double)c.QuadPart / (double)f.QuadPart;
}

// Keeps the executable's path up to and including its last separator, so the result does not
// depend on the current directory.
static std::wstring BenchDir() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L"\\/") + 1) + L"bench_filelayer\\";
}

// Text-like data that compresses to about a third.
static std::string MakeData(uint32_t seed, size_t bytes) {
    static const char* words[] = {"archive ", "stream ", "file ", "the ", "of ", "Vexholm ", "map ", "model "};
    std::string data;
    data.reserve(bytes);
    // The same seed gives the same bytes on each run. Seed 0 starts s at 1; the first step makes
    // it 1,015,568,748, which picks word 0, and since (s >> 8) % 5 is 0 it adds the character 60,
    // so the data begins "archive <".
    uint32_t s = seed * 2654435761u + 1;
    while (data.size() < bytes) {
        s = s * 1664525u + 1013904223u;
        data += words[(s >> 16) % 8];
        if ((s >> 8) % 5 == 0)
            data += (char)(s >> 24);
    }
    // The last word may run past the wanted size and is cut here.
    data.resize(bytes);
    return data;
}

// Polls because the archive's file can still be open after HandleClose. It gives up after 10,000
// tries without reporting it, and sleeps 20 ms more in either case.
static void WaitClosed(const std::wstring& path) {
    for (int i = 0; i < 10000 && ExeFileIsOpen(path.c_str()); ++i)
        Sleep(1);
    Sleep(20);
}

int main() {
    std::wstring dir = BenchDir();
    CreateDirectoryW(dir.c_str(), nullptr);
    std::wstring archivePath = dir + L"bench.dat";
    DeleteFileW(archivePath.c_str());

    const unsigned SMALL_FILES = BenchQuick() ? 200 : 10000;
    const size_t SMALL_BYTES = 2000;
    const size_t BIG_BYTES = BenchQuick() ? 256 << 10 : 4 << 20;
    const uint32_t BIG_ID = 1;

    // Fill the archive and the loose files.
    HArchive archive = ArchiveOpen(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) {
        printf("cannot create the archive\n");
        return 1;
    }
    std::string big = MakeData(0, BIG_BYTES);
    HFile file = FileOpenStream(archive, BIG_ID, 0, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, big.data(), (uint32_t)big.size());
    HandleClose(file);
    for (unsigned i = 0; i < SMALL_FILES; ++i) {
        std::string data = MakeData(i + 1, SMALL_BYTES);
        // Small streams take ids from 100 up, clear of BIG_ID.
        file = FileOpenStream(archive, 100 + i, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, data.data(), (uint32_t)data.size());
        HandleClose(file);
        std::wstring loose = dir + L"f" + std::to_wstring(i);
        // CREATE_ALWAYS replaces files left by a run that stopped early.
        HANDLE h = CreateFileW(loose.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n;
        WriteFile(h, data.data(), (DWORD)data.size(), &n, nullptr);
        CloseHandle(h);
    }
    HandleClose(archive);
    WaitClosed(archivePath);

    archive = ArchiveOpen(archivePath.c_str(), FILE_OPEN_READ, nullptr, nullptr);
    // Open and lock of the 4 MiB stream: each round opens it afresh.
    std::vector<double> latencies;
    for (int round = 0; round < (BenchQuick() ? 2 : 20); ++round) {
        double start = Now();
        file = FileOpenStream(archive, BIG_ID, 0, FILE_OPEN_READ, nullptr);
        uint32_t bytes = 0;
        const void* data = FileLock(file, &bytes);
        double end = Now();
        // Checked after the clock has stopped, so the comparison is not timed. The size test comes
        // first and keeps memcmp from running over a short result.
        if (bytes != BIG_BYTES || memcmp(data, big.data(), bytes)) {
            printf("%u KiB stream read back wrong\n", (unsigned)(BIG_BYTES >> 10));
            return 1;
        }
        FileUnlock(file, data);
        HandleClose(file);
        latencies.push_back((end - start) * 1000);
    }
    std::sort(latencies.begin(), latencies.end());
    printf("open and lock of a %u KiB compressed stream: p50 %.2f ms, best %.2f ms\n", (unsigned)(BIG_BYTES >> 10),
           latencies[latencies.size() / 2], latencies[0]);

    // Small files: archive against loose files, best of three passes.
    double archiveBest = 1e9, looseBest = 1e9;
    std::vector<char> buffer(SMALL_BYTES);
    for (int pass = 0; pass < (BenchQuick() ? 1 : 3); ++pass) {
        double start = Now();
        uint64_t total = 0;
        for (unsigned i = 0; i < SMALL_FILES; ++i) {
            file = FileOpenStream(archive, 100 + i, 0, FILE_OPEN_READ, nullptr);
            uint32_t bytes = 0;
            const void* data = FileLock(file, &bytes);
            total += bytes;
            FileUnlock(file, data);
            HandleClose(file);
        }
        archiveBest = std::min(archiveBest, Now() - start);
        // A full pass has to add up to 10,000 times 2,000, or 20,000,000 bytes; a short read would
        // otherwise look like a fast one.
        if (total != (uint64_t)SMALL_FILES * SMALL_BYTES) {
            printf("archive reads came back short\n");
            return 1;
        }

        start = Now();
        total = 0;
        for (unsigned i = 0; i < SMALL_FILES; ++i) {
            // Building the name is part of the loose files' time, as is opening and closing each
            // handle.
            std::wstring loose = dir + L"f" + std::to_wstring(i);
            HANDLE h = CreateFileW(loose.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            DWORD n = 0;
            ReadFile(h, buffer.data(), (DWORD)buffer.size(), &n, nullptr);
            total += n;
            CloseHandle(h);
        }
        looseBest = std::min(looseBest, Now() - start);
    }
    printf("%u small files: archive %.0f reads/s, loose files with ReadFile %.0f reads/s\n", SMALL_FILES,
           SMALL_FILES / archiveBest, SMALL_FILES / looseBest);
    HandleClose(archive);
    // The archive's file has to be closed before it can be deleted.
    WaitClosed(archivePath);
    DeleteFileW(archivePath.c_str());
    for (unsigned i = 0; i < SMALL_FILES; ++i)
        DeleteFileW((dir + L"f" + std::to_wstring(i)).c_str());
    // Removes only an empty directory, so it comes after the files are gone.
    RemoveDirectoryW(dir.c_str());
    return 0;
}
