#include "vxtest.h"
#include "base/os/win32/exe/errdump/errhook.h"
#include "base/os/win32/osguard.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"

#include <gmock/gmock.h>
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

static std::wstring TestProgramName() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    size_t slash = p.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? p : p.substr(slash + 1);
    size_t dot = name.find_last_of(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring TestDataDir() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    p = p.substr(0, p.find_last_of(L"\\/") + 1);
    return p + L"testdata\\" + TestProgramName() + L"\\";
}

static std::wstring TestCrashLogPath() { return TestDataDir() + L"Zyphora.log"; }

bool TestWriteFile(const std::wstring& path, const void* data, size_t bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    bool ok = WriteFile(f, data, (DWORD)bytes, &n, nullptr) && n == bytes;
    CloseHandle(f);
    return ok;
}

std::string TestReadFile(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return "";
    std::string text;
    char buf[65536];
    DWORD n;
    while (ReadFile(f, buf, sizeof(buf), &n, nullptr) && n)
        text.append(buf, n);
    CloseHandle(f);
    return text;
}

void TestRemoveTree(const std::wstring& path) {
    std::wstring dir = path;
    while (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/'))
        dir.pop_back();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring entry = dir + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                RemoveDirectoryW(entry.c_str());  // the link only, never what it leads to
            } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                TestRemoveTree(entry);
            } else {
                SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(entry.c_str());
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
}

std::string TestDrainLog(LogQueueReader* reader) {
    std::string all;
    unsigned severity;
    while (const wchar_t* line = LogQueueRead(reader, &severity)) {
        for (const wchar_t* c = line; *c; ++c)
            all += (char)*c;
        all += '\n';
    }
    return all;
}

std::string TestReadCrashLog() { return TestReadFile(TestCrashLogPath()); }

void TestDeleteCrashLog() { DeleteFileW(TestCrashLogPath().c_str()); }

std::string TestRegexFor(const std::string& text) {
    // gtest's simple regex on Windows: escape everything that is not alphanumeric.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // A line break may reach the parent with extra carriage returns.
            while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n'))
                ++i;
            out += "\\s+";
        } else if (isalnum((unsigned char)c) || c == ' ' || c == '_' || c == '"' || c == '\'' || c == ':' || c == ',' ||
            c == '<' || c == '>' || c == '=' || c == '!' || c == '&' || c == '-' || c == '/')
            out += c;
        else {
            out += '\\';
            out += c;
        }
    }
    return out;
}

namespace {

// Raised by the assertion hook; an application's code (bit 29) of its own.
constexpr DWORD TEST_ASSERTION_CODE = 0xE0A55E27;

// The thread whose statement runs under TestAssertionCatch, and the report
// text of its assertion.  The hook runs inside failing code, possibly with a
// lock of the heap held: it formats into fixed memory.
volatile DWORD s_assertionThread;
char           s_assertionText[4096];

// The head of the report's "Crash" section, as the report prints it: a line
// feed without a carriage return before it becomes a blank.
void TestAssertionHook(const char* expression, const char* file, int line) {
    if (GetCurrentThreadId() != s_assertionThread)
        return;  // another thread's assertion: the report ends the program
    int n = snprintf(s_assertionText, sizeof(s_assertionText), "*--> Crash <--*\r\nAssertion: %s\r\n%s(%d)\r\n",
                     expression, file, line);
    if (n < 0)
        s_assertionText[0] = 0;
    for (char* c = s_assertionText; *c; ++c)
        if (*c == '\n' && (c == s_assertionText || c[-1] != '\r'))
            *c = ' ';
    RaiseException(TEST_ASSERTION_CODE, 0, 0, nullptr);
}

// Only the hook's exception: any other one (a crash, a C++ exception, a
// debug print) goes on as it would without the guard.
LONG TestAssertionFilter(EXCEPTION_POINTERS* pointers, void*) {
    return pointers->ExceptionRecord->ExceptionCode == TEST_ASSERTION_CODE ? EXCEPTION_EXECUTE_HANDLER
                                                                           : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

::testing::AssertionResult TestAssertionCatch(TestAssertionProc proc, void* param, const std::string& expected) {
    if (s_assertionThread)
        return ::testing::AssertionFailure() << "EXPECT_ASSERTION inside the statement of another";
    s_assertionText[0] = 0;
    s_assertionThread = GetCurrentThreadId();
    ErrSetAssertHook(TestAssertionHook);
    const bool returned = OsGuardedCall(proc, param, TestAssertionFilter, nullptr, nullptr);
    ErrSetAssertHook(nullptr);
    s_assertionThread = 0;
    if (returned)
        return ::testing::AssertionFailure() << "the statement returned without an assertion (expected \"" << expected
                                             << "\")";
    const std::string text = s_assertionText;
    if (!::testing::Value(text, ::testing::ContainsRegex(TestRegexFor(expected))))
        return ::testing::AssertionFailure() << "the assertion's report\n" << text << "does not contain \"" << expected
                                             << "\"";
    return ::testing::AssertionSuccess();
}

TestClockScope::TestClockScope() : m_context(PropContextCreate(PROP_FLAG_INTERACTIVE)) {
    PropContextSet(m_context);
    TimeSetContext(TIME_EPOCH_2001, 1000);
    TimeUseContextClock();
}

TestClockScope::~TestClockScope() {
    TimeUseRealClock();
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
}

void TestContextClock::SetUp() { m_clock = new TestClockScope; }

void TestContextClock::TearDown() {
    delete m_clock;
    m_clock = nullptr;
}

HArchive TestArchiveOpenDefault(const wchar_t* name) {
    // A file of its own for every opening: a closed archive's file stays open
    // until its queued writes are done, and under load an earlier suite's may
    // still be when the next suite opens "the same" archive again.
    // A death test's process runs the suite's set-up again while the test
    // program holds its archive open: it takes files of its own.
    static unsigned   s_opened;
    static const bool s_deathTest = wcsstr(GetCommandLineW(), L"internal_run_death_test") != nullptr;
    std::wstring file = name;
    const size_t dot = file.find_last_of(L'.');
    file.insert(dot == std::wstring::npos ? file.size() : dot,
                (s_deathTest ? L"-death-" : L"-") + std::to_wstring(++s_opened));
    std::wstring path = TestDataDir() + file;
    DeleteFileW(path.c_str());
    unsigned error = 0;
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    EXPECT_TRUE(archive) << "archive error " << error;
    if (archive)
        ArchiveSetDefault(archive);
    return archive;
}

void TestArchiveCloseDefault(HArchive archive) {
    ArchiveSetDefault(nullptr);
    if (archive)
        HandleClose(archive);
}

bool TestArchiveStore(HArchive archive, uint32_t fileId, const void* data, size_t bytes) {
    HFile file = FileOpenStream(archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    bool ok = FileWrite(file, data, (uint32_t)bytes);
    HandleClose(file);
    return ok;
}

std::wstring TestArchiveIdName(uint32_t fileId) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    return path;
}
