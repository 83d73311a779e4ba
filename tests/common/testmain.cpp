// Test main: every test program gets a data folder of its own, so crash
// reports of death tests never mix between programs that run in parallel.
#include "vxtest.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/errdump/errhook.h"
#include "base/os/win32/exe/exeapp.h"

#include <windows.h>
#include <io.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

namespace {

// While a death test runs, gtest sends the program's error output to a
// temporary file; a test program that crashes or aborts then would end
// without a word in the test log.  The output the program started with is
// kept, and the last words go there.
HANDLE s_startErr = nullptr;

void WriteStartErr(const char* text, DWORD bytes) {
    DWORD written;
    if (s_startErr)
        WriteFile(s_startErr, text, bytes, &written, nullptr);
}

bool ErrorOutputIsCaptured() {
    HANDLE now = (HANDLE)_get_osfhandle(2);
    return s_startErr && now != INVALID_HANDLE_VALUE && GetFileType(now) == FILE_TYPE_DISK &&
           GetFileType(s_startErr) != FILE_TYPE_DISK;
}

// What the capture holds so far: gtest's own reason for an abort.
void CopyCapturedErrorOutput() {
    HANDLE now = (HANDLE)_get_osfhandle(2);
    wchar_t path[MAX_PATH + 8];
    DWORD n = GetFinalPathNameByHandleW(now, path, MAX_PATH, 0);
    if (!n || n >= MAX_PATH)
        return;
    HANDLE in = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return;
    char buffer[8192];
    DWORD got = 0;
    if (ReadFile(in, buffer, sizeof(buffer), &got, nullptr) && got)
        WriteStartErr(buffer, got);
    CloseHandle(in);
}

void OnAbort(int) {
    // gtest's own checks (a death test's child not started, say) name only
    // the call: the system's reason is the thread's last error.
    const DWORD lastError = GetLastError();
    static const char kHead[] = "\n[ ABORTED  ] the test program aborted; its captured error output:\n";
    WriteStartErr(kHead, sizeof(kHead) - 1);
    // Where from: return addresses against the program's base, for addr2line.
    void* frames[48];
    USHORT count = RtlCaptureStackBackTrace(0, 48, frames, nullptr);
    char line[64];
    int n = _snprintf(line, sizeof(line), "last error %lu; ", (unsigned long)lastError);
    WriteStartErr(line, (DWORD)n);
    n = _snprintf(line, sizeof(line), "base %p:", (void*)GetModuleHandleW(nullptr));
    WriteStartErr(line, (DWORD)n);
    for (USHORT i = 0; i < count; ++i) {
        n = _snprintf(line, sizeof(line), " %p", frames[i]);
        WriteStartErr(line, (DWORD)n);
    }
    WriteStartErr("\n", 1);
    if (ErrorOutputIsCaptured()) {
        fflush(stderr);
        CopyCapturedErrorOutput();
    }
}

// A crash report of the overseeing program goes to the log as well.
void OnCrash() {
    if (s_startErr)
        SetStdHandle(STD_ERROR_HANDLE, s_startErr);
}

bool IsDeathTestChild(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (strstr(argv[i], "internal_run_death_test"))
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::wstring dir = TestDataDir();
    ExeSetDataDir(dir.c_str());
    // Reports of death tests go to the log only: the tests of the dialog and
    // the dump turn those on (a dump under Wine reads the program's debug
    // information, seconds per report).
    ErrSetReportOptions(ERR_REPORT_NO_DIALOG | ERR_REPORT_NO_DUMP);
    // A failed ALWAYS or NEVER check fails the test as an assertion would.
    ErrSetChecksFatal(true);
    if (!IsDeathTestChild(argc, argv) &&
        DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &s_startErr, 0,
                        FALSE, DUPLICATE_SAME_ACCESS)) {
        signal(SIGABRT, OnAbort);
        ErrSetCrashHook(OnCrash);
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    return RUN_ALL_TESTS();
}
