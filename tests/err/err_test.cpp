#include "vxtest.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/errdump/errhook.h"
#include "base/os/win32/exe/errdump/errreport.h"
#include "base/rtl/log.h"

#include <gtest/gtest-spi.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

// These check the report itself (its text, crash log, other threads): each
// runs in a process of its own.
TEST(ErrDeath, AssertionReportHasExpressionPlaceHeaderAndLogs) {
    EXPECT_ASSERTION_EXIT(
        {
            LogQueueOpen(0);  // start-up's reader keeps the run's lines
            LogMsg(LOG_WARNING, "first line");
            LogMsg(LOG_WARNING, "first line");  // repeated: printed once
            LogMsg(LOG_NOTE, "%s", "");         // empty: never printed
            LogMsg(LOG_FAILURE, "last line");
            ErrReportSection("Device", "adapter 0");
            ErrAssertFail("index < m_count", "base/rtl/array.h", 123);
        },
        "Assertion: index < m_count\r\nbase/rtl/array.h(123)");

    std::string log = TestReadCrashLog();
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nAssertion: index < m_count\r\nbase/rtl/array.h(123)\r\nApp: Vx.exe\r\n", 0), 0u)
        << log;
    for (const char* part : {"\r\nProgramId: 1\r\n", "\r\nBuild: 37352\r\n", "\r\nFlags: 0\r\n\r\n",
                             "*--> Error Logs <--*\r\n(2) first line\r\n(0) last line\r\n\r\n",
                             "*--> Device <--*\r\nadapter 0\r\n"})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
}

TEST(ErrDeath, BareLineFeedBecomesBlank) {
    EXPECT_ASSERTION_EXIT(ErrAssertFail("a\nb\r\nc", "f.cpp", 1), "Assertion: a b\r\nc");
}

TEST(ErrDeath, FatalSetUpFailureHasNoLine) {
    EXPECT_ASSERTION_EXIT(ErrFatal("CreateEvent %#x", 0x57u), "Assertion: CreateEvent 0x57\r\nbase/os/win32/exe/errdump/err.cpp(0)");
}

TEST(ErrDeath, ReportIsCutAtItsBufferSize) {
    EXPECT_ASSERTION_EXIT(
        {
            std::string big(1000, 'x');
            for (int i = 0; i < 700; ++i)
                ErrReportSection("Filler", big.c_str());
            ErrAssertFail("big", "f.cpp", 2);
        },
        "Assertion: big");
    std::string log = TestReadCrashLog();
    EXPECT_GT(log.size(), 0x70000u);
    EXPECT_LE(log.size(), 0x80000u);
    EXPECT_EQ(log.find('\0'), std::string::npos);  // cut text, not a terminator, ends the report
}

TEST(ErrDeath, LongSectionTextIsKeptWhole) {
    std::string text = std::string(3000, 'y') + "end";
    EXPECT_ASSERTION_EXIT(
        {
            ErrReportSection("Long", text.c_str());
            ErrAssertFail("long section", "f.cpp", 3);
        },
        "Assertion: long section");
    EXPECT_NE(TestReadCrashLog().find("*--> Long <--*\r\n" + text + "\r\n"), std::string::npos);
}

static DWORD WINAPI FailingThread(void*) {
    ErrAssertFail("second thread", "thread.cpp", 9);
}

TEST(ErrDeath, AssertionOnAnotherThreadEndsTheProcess) {
    EXPECT_ASSERTION_EXIT(
        {
            HANDLE t = CreateThread(nullptr, 0, FailingThread, nullptr, 0, nullptr);
            WaitForSingleObject(t, INFINITE);  // the main thread only waits
        },
        "Assertion: second thread\r\nthread.cpp(9)");
}

TEST(ErrDeath, TwoThreadsFailingWriteOneReport) {
    EXPECT_ASSERTION_EXIT(
        {
            HANDLE t[2];
            for (HANDLE& h : t)
                h = CreateThread(nullptr, 0, FailingThread, nullptr, 0, nullptr);
            WaitForMultipleObjects(2, t, TRUE, INFINITE);
        },
        "Assertion: second thread");
    std::string log = TestReadCrashLog();
    EXPECT_EQ(log.find("*--> Crash <--*"), log.rfind("*--> Crash <--*"));
}

// The in-process check takes only its own thread's assertion: another
// thread's still writes the report and ends the process.
TEST(ErrDeath, InProcessCheckLeavesOtherThreadsToTheReport) {
    EXPECT_ASSERTION_EXIT(EXPECT_ASSERTION(
                              {
                                  HANDLE t = CreateThread(nullptr, 0, FailingThread, nullptr, 0, nullptr);
                                  WaitForSingleObject(t, INFINITE);
                              },
                              "never taken"),
                          "Assertion: second thread\r\nthread.cpp(9)");
}

// The statement stops at the assertion with what it did before kept; an
// exception the system raises and handles inside it is left alone.
TEST(ErrAssertHook, InProcessCheckStopsTheStatementAtTheAssertion) {
    int reached = 0;
    EXPECT_ASSERTION(
        {
            reached = 1;
            OutputDebugStringA("");  // raised and handled by the system
            ASSERT(reached == 2);
            reached = 3;
        },
        "*--> Crash <--*\r\nAssertion: reached == 2\r\n");
    EXPECT_EQ(reached, 1);
    EXPECT_ASSERTION(ErrFatal("again %d", 2), "Assertion: again 2\r\nbase/os/win32/exe/errdump/err.cpp(0)");
}

TEST(ErrAssertHook, InProcessCheckFailsWithoutTheExpectedAssertion) {
    EXPECT_NONFATAL_FAILURE(EXPECT_ASSERTION((void)0, "x"), "returned without an assertion");
    EXPECT_NONFATAL_FAILURE(EXPECT_ASSERTION(ASSERT(1 == 2), "1 == 3"), "does not contain");
}

TEST(Err, ReportTextsHaveDefaultsAndCanBeReplaced) {
    EXPECT_STREQ(ErrGetReportText(8), "Cancel send:%u");
    EXPECT_STREQ(ErrGetReportText(0), "&Send report to Zyphora");
    ErrSetReportText(9, "Details");
    EXPECT_STREQ(ErrGetReportText(9), "Details");
    ErrSetReportText(10, "ignored");
    EXPECT_STREQ(ErrGetReportText(10), "");
}

// A "cannot happen" site as the program writes one: the branch after the
// check handles the failure.
static int CheckedSlot(const int* slots, int count, int index) {
    if (NEVER(index >= count))
        return -1;
    if (!ALWAYS(slots[index] >= 0))
        return 0;
    return slots[index];
}

TEST(ErrCheck, TestProgramsTakeAFailedCheckAsAnAssertion) {
    const int slots[] = {4, -2};
    EXPECT_EQ(CheckedSlot(slots, 2, 0), 4);
    EXPECT_ASSERTION(CheckedSlot(slots, 2, 2), "Assertion: !(index >= count)\r\n");
    EXPECT_ASSERTION(CheckedSlot(slots, 2, 1), "Assertion: slots[index] >= 0\r\n");
}

// The program's state: each failing site logs one line, however often it
// fails, and the code after it goes on.
TEST(ErrCheck, ProgramLogsAFailedCheckOncePerSiteAndGoesOn) {
    const int slots[] = {4, -2};
    LogQueueReader* reader = LogQueueOpen(0);
    ErrSetChecksFatal(false);
    std::vector<int> answers = {CheckedSlot(slots, 2, 2), CheckedSlot(slots, 2, 7), CheckedSlot(slots, 2, 1),
                                CheckedSlot(slots, 2, 1), CheckedSlot(slots, 2, 0)};
    ErrSetChecksFatal(true);
    EXPECT_EQ(answers, (std::vector<int>{-1, -1, 0, 0, 4}));
    std::vector<std::wstring> failures;
    unsigned severity;
    while (const wchar_t* line = LogQueueRead(reader, &severity))
        if (wcsstr(line, L"Check failed: "))
            failures.push_back(line);
    LogQueueClose(reader);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find(L"Check failed: !(index >= count) ("), std::wstring::npos) << failures[0];
    EXPECT_NE(failures[0].find(L"err_test.cpp line "), std::wstring::npos) << failures[0];
    EXPECT_NE(failures[1].find(L"Check failed: slots[index] >= 0 ("), std::wstring::npos) << failures[1];
}

// The thread section of a state as the i686 walk leaves it (frames with their
// argument words): the words are stack memory, so a live secret leaves them
// out with the Stack, while the frames themselves stay.
TEST(ErrReportThread, TraceArgumentWordsStayOutWhileASecretIsLive) {
#if defined(__i386__)
    GTEST_SKIP() << "the i686 report walks the frames from the thread's context itself; its formatting is checked on x86_64";
#endif
    ErrThreadState* state = ErrThreadStatesCreate(1);
    ASSERT_TRUE(state);
    memset(state, 0, sizeof(*state));
    state->stackBytes = 16;
    memset(state->stack, 0x5A, 16);
    state->frames = 2;
    state->traceArgs = true;
    state->trace[0] = {0x401000, 0x22FF00, 0x401234, {0x5EC0DE01, 0x5EC0DE02, 0x5EC0DE03, 0x5EC0DE04}};
    state->trace[1] = {0x401234, 0x22FF40, 0x401999, {0x5EC0DE05, 0, 0, 0}};
    auto section = [&](bool secret) {
        ErrReport* report = ErrReportCreate();
        if (secret)
            ErrSecretEnter();
        ErrReportThread(report, state, false);
        if (secret)
            ErrSecretLeave();
        std::string text(report->text, report->used);
        ErrReportRelease(report);
        return text;
    };
    const std::string open = section(false), held = section(true);
    for (const std::string* text : {&open, &held}) {
        EXPECT_NE(text->find("Pc:"), std::string::npos) << *text;
        EXPECT_NE(text->find("401234 "), std::string::npos) << "both frames are listed\n" << *text;
    }
    EXPECT_NE(open.find("Arg:5ec0de01 5ec0de02 5ec0de03 5ec0de04 \r\n"), std::string::npos) << open;
    EXPECT_NE(open.find("*--> Stack <--*"), std::string::npos) << open;
    EXPECT_EQ(held.find("5ec0de"), std::string::npos) << held;
    EXPECT_EQ(held.find("Arg:"), std::string::npos) << held;
    EXPECT_EQ(held.find("*--> Stack <--*"), std::string::npos) << held;
    EXPECT_NE(held.find("Memory and stack left out: a secret is live"), std::string::npos) << held;
    ErrThreadStatesRelease(state);
}
