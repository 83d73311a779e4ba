// Download tasks and the download layer: the clean-up after a table load
// over an archive of 100,000 files (half of them outdated), the cost of the
// per-frame pump when nothing is due (goal: under 50 us a frame), and files
// written in a row with a write-back after each change against the download
// worker's batches.
#include "base/rtl/exe/exemanager.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "benchtime.h"
#include "engine/event/eventctx.h"
#include "net/file/fcarchive.h"
#include "net/file/fcdep.h"
#include "vx/download/dnapipriv.h"
#include "vx/download/dnflowwin.h"
#include "vx/download/download.h"

#include <windows.h>
#include <stdio.h>

#include <chrono>
#include <string>
#include <vector>

// Measures three parts of the download code on scratch archives in the temporary directory: the
// clean-up after a table load, files written in a row, and the idle pump. The benchmarks delete
// any archive left from an earlier run before opening theirs, so that they start empty. Now gives
// seconds from the performance counter, of which just differences mean anything. main runs the row
// of writes twice, without and with batching, so that the two printed lines can be compared.
static double Now() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return (double)c.QuadPart / (double)f.QuadPart;
}

// GetTempPathW ends its result with a backslash, so the name can be appended directly.
static std::wstring TempPath(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

// Fills an archive with one-byte files, each linked to a base id, loads a version table that
// disagrees with half of them, and times just the clean-up.
static void BenchCleanup() {
    const uint32_t files = 100000;
    std::wstring   path  = TempPath(L"vxbench-cleanup.dat");
    DeleteFileW(path.c_str());
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) {
        printf("FcArchiveCleanup: no archive\n");
        return;
    }
    ExeArchiveFile* source = (ExeArchiveFile*)FileGetSource(archive);
    // Flushing is off while the archive is filled and on again before the clean-up, so the timed
    // part runs with it on.
    ArchiveSetFlushMode(archive, false);
    // The table is one leading word followed by three words a file: current file id, base id and
    // 0. For 100,000 files that is 300,001 words, handed to FcDepLoad as 1,200,004 bytes.
    std::vector<uint32_t> table = {0};
    uint8_t               byte  = 1;
    for (uint32_t i = 0; i < files; ++i) {
        // File ids go up in steps of two, which leaves the odd id free as the newer version. File
        // 1 is stored as 0x1000002 but listed as 0x1000003, so it is outdated; file 0 is listed as
        // stored.
        uint32_t base = 10000 + i, file = 0x1000000 + 2 * i;
        ExeOpenStream* opened = nullptr;
        ExeArchiveWriteFile(source, file, 0, &byte, 1, EXE_WRITE_RAW, &opened);
        ExeArchiveCloseFile(source, &opened);
        ExeArchiveLinkFile(source, base, file);
        // Every other file has a newer version in the table.
        table.insert(table.end(), {file + (i & 1), base, 0});
    }
    ArchiveSetFlushMode(archive, true);
    FcDepLoad(table.data(), (uint32_t)(table.size() * 4));
    FcArchiveStart(archive, nullptr);
    double t0 = Now();
    FcArchiveCleanup();
    double seconds = Now() - t0;
    uint32_t lowest = 0, highest = 0;
    // 10001 is the base id of file 1, the first outdated one. Finding a file under that id with
    // the old-version bit set shows that the clean-up moved it.
    ArchiveGetFileIdRange(archive, 10001 | FCDEP_OLD_VERSION_BIT, &lowest, &highest);
    printf("FcArchiveCleanup over %u files, %u outdated: %.1f ms (moved: %s)\n", files, files / 2, seconds * 1e3,
           highest ? "yes" : "no");
    // The clean-up code is stopped before the handle it was given is closed, and the handle is
    // closed before the file is deleted, as Windows normally refuses to delete an open file.
    FcArchiveStop();
    FcDepFree();
    HandleClose(archive);
    DeleteFileW(path.c_str());
}

// Files written one after another as a download task writes them (the file,
// its base id linked to it); batched: held, with a write-back every 512 files
// as the download worker does.
static void BenchWritesInARow(bool batched) {
    const uint32_t files = 5000;
    std::wstring   path  = TempPath(L"vxbench-writes.dat");
    DeleteFileW(path.c_str());
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) {
        printf("Writes in a row: no archive\n");
        return;
    }
    ExeArchiveFile* source = (ExeArchiveFile*)FileGetSource(archive);
    // 5,000 files of 200 bytes make 1 MB of contents, against which the printed size of the tables
    // can be judged.
    std::string     data(200, 'v');
    double          t0 = Now();
    if (batched)
        ExeArchiveHoldWriteBack(source, true);
    for (uint32_t i = 0; i < files; ++i) {
        ExeOpenStream* opened = nullptr;
        ExeArchiveWriteFile(source, 0x1000000 + i, 0, data.data(), (uint32_t)data.size(), 0, &opened);
        ExeArchiveCloseFile(source, &opened);
        ExeArchiveLinkFile(source, 10000 + i, 0x1000000 + i);
        // True at 511, 1023 and so on up to 4607, nine times in all; the last 392 files are left
        // to the release of the hold after the loop.
        if (batched && i % 512 == 511)
            ExeArchiveWriteBackSoon(source);
    }
    if (batched)
        ExeArchiveHoldWriteBack(source, false);
    // Write-backs may still be running when the loop ends. Waiting for them puts their cost into
    // the time and makes the statistics final before they are read.
    while (!ExeArchiveGetWriteStats(source).settled)
        Sleep(1);
    double            seconds = Now() - t0;
    ArchiveWriteStats stats   = ExeArchiveGetWriteStats(source);
    printf("%u files written in a row, %s: %.0f ms, %llu write-backs, %.1f MB of tables for %.1f MB of files\n",
           files, batched ? "batched" : "write-back after each change", seconds * 1e3,
           (unsigned long long)stats.writeBacks, stats.tableBytes / 1e6, stats.streamBytes / 1e6);
    HandleClose(archive);
    DeleteFileW(path.c_str());
}

// Set by OnStart once the context runs; BenchIdlePump polls it to learn that the start is over.
static EventContext* s_context;
static void          OnStart(const EVENT_INFO*, const void*) { s_context = EventContextGetActive(); }

// Brings up the archive, the event context and the file client in that order, then times
// DownloadPump alone and together with a progress query.
static void BenchIdlePump() {
    std::wstring path = TempPath(L"vxbench-pump.dat");
    DeleteFileW(path.c_str());
    DownloadSetArchivePath(path.c_str());
    DownloadSetFlowWindows(&DownloadFlowWindowsNone);
    if (!DownloadArchiveOpen(true)) {
        printf("DownloadPump: no archive\n");
        return;
    }
    DownloadEnable(true);
    EventSetManualSchedule(true);
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    // With manual scheduling the events advance through these calls, so the loop steps the clock a
    // millisecond at a time until OnStart has run, and gives up after 100 steps.
    for (int i = 0; i < 100 && !s_context; ++i)
        EventSchedule(TimeGetRealMs() + i, 1);
    if (!s_context) {
        printf("DownloadPump: no client context\n");
        return;
    }
    // The file client is started from this thread, so the context's properties are made current
    // here first; they are cleared again before the events stop.
    PropContextSet(s_context->property);
    // Names under .invalid do not resolve in DNS, so no server answers and the pump stays idle.
    FileCliSetServerDomain("bench.vxfc.invalid");
    FileCliStart(DownloadArchiveGet(), 0);
    DownloadApiStarted(true);
    double perFrame = BenchSecondsPerCall([](unsigned) { DownloadPump(); });
    uint32_t bytes;
    double withProgress = BenchSecondsPerCall([&](unsigned) {
        DownloadPump();
        DownloadGetProgress(&bytes);
    });
    printf("DownloadPump with nothing due: %.2f us a frame (goal under 50 us); with the progress read: %.2f us\n",
           perFrame * 1e6, withProgress * 1e6);
    PropContextSet(nullptr);
    EventStop();
    // Jumps about three days ahead (0x10000000 ms), so that pending timers fall due and the
    // contexts can finish before the download layer shuts down.
    for (int i = 0; i < 100 && EventContextCountForTest(); ++i)
        EventSchedule(TimeGetRealMs() + 0x10000000, 1);
    DownloadShutdown();
    DeleteFileW(path.c_str());
}

int main() {
    BenchCleanup();
    BenchWritesInARow(false);
    BenchWritesInARow(true);
    BenchIdlePump();
    return 0;
}
