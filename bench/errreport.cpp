// Time from a fault to the finished crash log: a child process writes to
// address 0 after printing the time; the parent notes when the child has
// ended (the log is its last write; the dump, when on, comes after it).
#include "bench/benchtime.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/exeapp.h"
#include "base/rtl/log.h"

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

static long long Counter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

static int Child(bool dump, const char* folder) {
    wchar_t dir[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, folder, -1, dir, MAX_PATH);
    ExeSetDataDir(dir);
    ErrSetReportOptions(dump ? ERR_REPORT_NO_DIALOG : ERR_REPORT_NO_DIALOG | ERR_REPORT_NO_DUMP);
    ErrReportInit();
    LogQueueOpen(0);
    for (int i = 0; i < 1000; ++i)
        LogMsg(LOG_NOTE, "log line %d of the run", i);
    printf("%lld\n", Counter());
    fflush(stdout);
    *(volatile int*)nullptr = 1;
    return 0;
}

// Milliseconds from the fault to the child's end; negative on failure.
static double RunOnce(bool dump, const std::wstring& dir) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + self + L"\" child " + (dump ? L"dump " : L"nodump ") + dir;
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE read, write;
    CreatePipe(&read, &write, &sa, 0);
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start = {};
    start.cb = sizeof(start);
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = write;
    start.hStdError = nullptr;  // the report's echo is not a figure
    PROCESS_INFORMATION child;
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child))
        return -1;
    CloseHandle(write);
    char text[64] = "";
    DWORD n = 0, got = 0;
    while (got < sizeof(text) - 1 && ReadFile(read, text + got, sizeof(text) - 1 - got, &n, nullptr) && n)
        got += n;
    text[got] = 0;
    WaitForSingleObject(child.hProcess, INFINITE);
    long long end = Counter();
    CloseHandle(read);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    return (double)(end - atoll(text)) * 1000.0 / (double)freq.QuadPart;
}

int main(int argc, char** argv) {
    if (argc >= 4 && !strcmp(argv[1], "child"))
        return Child(!strcmp(argv[2], "dump"), argv[3]);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring dir = std::wstring(temp) + L"vx_bench_errreport";
    CreateDirectoryW(dir.c_str(), nullptr);
    for (bool dump : {false, true}) {
        // The minidump of a whole process takes Wine tens of seconds: the
        // short pass checks the log's report only.
        if (dump && BenchQuick())
            break;
        std::vector<double> ms;
        for (int i = 0; i < (BenchQuick() ? 1 : dump ? 3 : 7); ++i)
            ms.push_back(RunOnce(dump, dir));
        std::sort(ms.begin(), ms.end());
        if (ms[0] < 0) {
            printf("the faulting child could not be started\n");
            return 1;
        }
        printf("fault to finished report, %s: median %.0f ms, best %.0f ms (%zu runs; goal for the log: under 1000 ms)\n",
               dump ? "log and Crash.dmp" : "log only", ms[ms.size() / 2], ms[0], ms.size());
    }
    DeleteFileW((dir + L"\\Zyphora.log").c_str());
    DeleteFileW((dir + L"\\Crash.dmp").c_str());
    RemoveDirectoryW(dir.c_str());
    return 0;
}
