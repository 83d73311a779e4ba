/*
 * Runs failing code in child processes through death tests, then reads the crash log or dump left
 * on disk and checks it. Where a test deletes the old log first, a leftover cannot satisfy its
 * checks. The helpers cut a log into titled sections, count their lines and match trace addresses
 * with this program's image. The thread dump test at the end works differently: it calls the
 * reporter in this process, which has to return and leave the dumped threads able to run on.
 */
#include "vxtest.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/errdump/errreport.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/log.h"

#include <windows.h>

#include <string>

static std::string ReadDump() { return TestReadFile(TestDataDir() + L"Crash.dmp"); }

static void DeleteDump() { DeleteFileW((TestDataDir() + L"Crash.dmp").c_str()); }

static bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The text between "*--> title <--*\r\n" and the next blank line.
static std::string Section(const std::string& log, const std::string& title) {
    size_t at = log.find("*--> " + title + " <--*\r\n");
    if (at == std::string::npos)
        return "";
    at = log.find("\r\n", at) + 2;
    size_t end = log.find("\r\n\r\n", at);
    // Keeps the line end of the section's last line, which CountLines needs: "a\r\nb\r\n\r\n"
    // gives "a\r\nb\r\n", two lines. A section without a blank line after it runs to the end of
    // the log.
    return log.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at);
}

static unsigned CountLines(const std::string& text) {
    unsigned n = 0;
    // Counts line ends, so a last line without "\r\n" is not counted.
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        ++n;
    return n;
}

#if defined(__x86_64__)
// The leading line break ties the match to the start of a line and lets the text be joined
// directly to a section title.
static const char* const s_registerLine = "\r\nrax=";
static const char* const s_ipName = "rip=";
#else
static const char* const s_registerLine = "\r\neax=";
static const char* const s_ipName = "eip=";
#endif

// The Trace of a report holds frames of this program (its code, not only the system's).
static unsigned FramesInProgram(const std::string& trace) {
    // The trace may come from a child process, so the comparison relies on the child having the
    // same image at the same base address as this process.
    uintptr_t base = (uintptr_t)GetModuleHandleW(nullptr);
    IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
    uintptr_t end = base + nt->OptionalHeader.SizeOfImage;
    unsigned n = 0;
    for (size_t at = 0; (at = trace.find("Pc:", at)) != std::string::npos; at += 3) {
        // strtoull skips blanks, accepts an optional 0x and stops at the first character that is
        // no hex digit.
        uintptr_t pc = (uintptr_t)strtoull(trace.c_str() + at + 3, nullptr, 16);
        n += pc >= base && pc < end;
    }
    return n;
}

// Has no return statement because ErrAssertFail does not come back. The line feed in its text has
// to appear as a blank in the report.
static DWORD WINAPI AssertOnWorker(void*) {
    LogMsg(LOG_WARNING, "worker started");
    LogMsg(LOG_WARNING, "worker started");  // a repeat is printed once
    ErrAssertFail("count\n< limit", "p:\\code\\worker.cpp", 77);
}

// The child's first thread only waits for the worker, so the report must describe the thread that
// failed. The old dump is deleted so that the signature check at the end needs a new one.
TEST(ErrCrash, AssertionOnAWorkerThreadWritesTheWholeReportAndADump) {
    DeleteDump();
    // The report of a worker's assertion, dump and crash log included.
    EXPECT_ASSERTION_EXIT(
        {
            ErrSetReportOptions(ERR_REPORT_NO_DIALOG);
            ErrReportInit();
            LogQueueOpen(0);
            LogMsg(LOG_FAILURE, "before the worker");
            HANDLE t = CreateThread(nullptr, 0, AssertOnWorker, nullptr, 0, nullptr);
            WaitForSingleObject(t, INFINITE);
        },
        "Assertion: count < limit\r\np:\\code\\worker.cpp(77)");
    std::string log = TestReadCrashLog();
    // A backward search from position 0 can match only there, so this tests that the log starts
    // with the text.
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nAssertion: count < limit\r\np:\\code\\worker.cpp(77)\r\nApp: Vx.exe\r\n", 0), 0u);
    EXPECT_TRUE(Contains(log, "\r\nBuild: 37352\r\n"));

    std::string system = Section(log, "System");
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_TRUE(Contains(system, "Processors: " + std::to_string(info.dwNumberOfProcessors) + " [")) << system;
    EXPECT_TRUE(Contains(system, "Name: ") && Contains(system, "\r\nIpAddr: ") && Contains(system, " bit)\r\n"));
#if defined(__x86_64__)
    EXPECT_TRUE(Contains(system, "(64 bit)"));
#endif

    // 0xfffffffe is the low half of the pseudo handle (-2) that GetCurrentThread returns, so the
    // failing thread appears under it and not under a real handle.
    EXPECT_TRUE(Contains(log, "*--> Thread 0xfffffffe <--*" + std::string(s_registerLine))) << log;
    EXPECT_TRUE(Contains(log, s_ipName));
    EXPECT_GE(CountLines(Section(log, "Code")), 5u);
    EXPECT_GE(CountLines(Section(log, "Stack")), 16u);
    std::string trace = Section(log, "Trace");
    EXPECT_GE(CountLines(trace), 2u) << trace;
    EXPECT_GE(FramesInProgram(trace), 1u) << trace;

    // The blank line directly after the single "worker started" shows that the repeat was left
    // out.
    EXPECT_TRUE(Contains(log, "*--> Error Logs <--*\r\n(0) before the worker\r\n(2) worker started\r\n\r\n")) << log;
    EXPECT_EQ(ReadDump().substr(0, 4), "MDMP");
}

// The null pointer is read from memory, so the compiler cannot see the fault
// and drop or replace the access.
static int* volatile s_nowhere = nullptr;
static void WriteToNull() { *(volatile int*)s_nowhere = 1; }
static int ReadFromNull() { return *(volatile int*)s_nowhere; }

TEST(ErrCrash, WriteAndReadFaultsAreReported) {
    TestDeleteCrashLog();
    // The process ends with the exception code itself. The cast is needed because exit codes are
    // compared as int, where c0000005 is negative.
    EXPECT_EXIT(WriteToNull(), ::testing::ExitedWithCode((int)EXCEPTION_ACCESS_VIOLATION), "Exception: c0000005");
    std::string log = TestReadCrashLog();
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nException: c0000005 \r\nMemory at address 00000000 could not be written\r\n"
                        "App: Vx.exe\r\n", 0),
              0u)
        << log;
    EXPECT_TRUE(Contains(log, s_registerLine));
    std::string trace = Section(log, "Trace");
    // Two frames of this program mean that the stack walk went on past the frame of the fault.
    EXPECT_GE(FramesInProgram(trace), 2u) << trace;

    TestDeleteCrashLog();
    EXPECT_EXIT((void)ReadFromNull(), ::testing::ExitedWithCode((int)EXCEPTION_ACCESS_VIOLATION),
                "Memory at address 00000000 could not be read");
}

// Deeper than any stack; the call through a volatile pointer keeps the
// compiler from turning the recursion into a loop.
static int Recurse(volatile int* depth);
static int (*volatile s_recurse)(volatile int*) = Recurse;
static int Recurse(volatile int* depth) {
    // Makes each frame at least 512 bytes, so a 1 MB stack would be used up in at most 2048 calls.
    // Reading pad[0] after the call keeps the frame in use.
    volatile char pad[512];
    pad[0] = (char)*depth;
    *depth = *depth + 1;
    // Gives the recursion a formal end that is not reached: 100000000 frames of 512 bytes would
    // need about 51 GB of stack.
    if (*depth > 100000000)
        return pad[0];
    return s_recurse(depth) + pad[0];
}

TEST(ErrCrash, StackOverflowStillGivesAReport) {
    TestDeleteCrashLog();
    EXPECT_EXIT(
        {
            volatile int depth = 0;
            Recurse(&depth);
        },
        ::testing::ExitedWithCode((int)EXCEPTION_STACK_OVERFLOW), "Exception: c00000fd");
    std::string log = TestReadCrashLog();
    // The App line follows the exception line directly: a stack overflow has no "Memory at
    // address" line as an access violation has.
    EXPECT_TRUE(Contains(log, "Exception: c00000fd \r\nApp: Vx.exe\r\n")) << log;
    EXPECT_TRUE(Contains(log, "*--> Error Logs <--*"));
    // Registers, but no memory dumps around them.
    EXPECT_TRUE(Contains(log, s_registerLine));
    EXPECT_FALSE(Contains(log, "\r\nrax-32 ") || Contains(log, "\r\neax-32 "));
    EXPECT_GE(CountLines(Section(log, "Stack")), 16u);
}

// A fault inside the report (here in the crash hook, before the report's
// first line is out) ends the process at once; it still says what failed,
// where a run would otherwise end with exit code 1 and not a word.
static void FaultingHook() { WriteToNull(); }

TEST(ErrCrash, AFailureInsideTheReportEndsTheProgramAndSaysSo) {
    // The exit code is 1, not the exception code, and the message names both failures. The
    // expected text is a regular expression, so each dot in it matches any one character.
    EXPECT_EXIT(
        {
            ErrSetCrashHook(FaultingHook);
            ErrAssertFail("first failure", "p:\\code\\hook.cpp", 5);
        },
        ::testing::ExitedWithCode(1),
        "Crash: a second failure .Exception: c0000005. while the report of Assertion: first failure was written; "
        "the program ends");
}

TEST(ErrCrash, BreakpointIsSteppedOver) {
    TestDeleteCrashLog();
    EXPECT_EXIT(
        {
            __asm__ volatile("int3");
            fprintf(stderr, "went on\n");
            exit(7);
        },
        ::testing::ExitedWithCode(7), "went on");
    // The log was deleted before the child ran, so an empty result means that the breakpoint
    // produced no report. Exit code 7 shows that the code after it ran.
    EXPECT_EQ(TestReadCrashLog(), "");
}

// The watchdog's dump of named threads.

namespace {
// Each thread has its own ready event, while both share one go event. The thread uses this struct
// until it ends, so the struct has to outlive it.
struct Sleeper {
    HANDLE       ready;
    HANDLE       go;
    ThreadRecord record;
};
}  // namespace

static DWORD WINAPI SleeperProc(void* param) {
    SetEvent(((Sleeper*)param)->ready);
    WaitForSingleObject(((Sleeper*)param)->go, INFINITE);
    return 5;
}

TEST(ErrThreads, DumpShowsEveryThreadAndLetsThemRunOn) {
    TestDeleteCrashLog();
    // Manual reset, so that one SetEvent releases both threads; an automatic one would let only
    // one through.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Sleeper sleepers[2];
    TList<ThreadRecord> list(offsetof(ThreadRecord, link));
    const wchar_t* names[2] = {L"Alpha", L"Beta"};
    for (int i = 0; i < 2; ++i) {
        sleepers[i].go = go;
        sleepers[i].ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD id;
        HANDLE h = CreateThread(nullptr, 0, SleeperProc, &sleepers[i], 0, &id);
        sleepers[i].record.handle = h;
        sleepers[i].record.id = id;
        wcscpy(sleepers[i].record.name, names[i]);
        list.LinkTail(&sleepers[i].record);
        // Without this wait the dump could catch a thread that has not yet reached SleeperProc.
        WaitForSingleObject(sleepers[i].ready, INFINITE);
        CloseHandle(sleepers[i].ready);
    }
    ErrReportThreads(list);

    std::string log = TestReadCrashLog();
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nCheck Deadlock\r\nApp: Vx.exe\r\n", 0), 0u) << log;
    EXPECT_TRUE(Contains(log, "*--> System <--*"));
    for (int i = 0; i < 2; ++i) {
        char title[64];
        // %S prints the wide name and %#x adds the 0x: Alpha with handle 1a4 gives "*-->
        // AlphaThread 0x1a4 <--*".
        sprintf(title, "*--> %SThread %#x <--*", names[i], (unsigned)(uintptr_t)sleepers[i].record.handle);
        EXPECT_TRUE(Contains(log, std::string(title) + s_registerLine)) << title << "\n" << log;
    }
    EXPECT_FALSE(Contains(log, "Error Logs"));
    EXPECT_GE(CountLines(Section(log, "Trace")), 2u) << log;

    SetEvent(go);
    for (Sleeper& s : sleepers) {
        // A thread left suspended by the dump would run into this time-out. Exit code 5 then shows
        // that it returned from SleeperProc normally.
        EXPECT_EQ(WaitForSingleObject(s.record.handle, 10000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeThread(s.record.handle, &code);
        EXPECT_EQ(code, 5u);
        // The records lie in the local array, so each is taken off the list before list and array
        // are destroyed.
        s.record.link.Unlink();
        CloseHandle(s.record.handle);
    }
    CloseHandle(go);
}
