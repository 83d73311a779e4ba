/*
 * Checks patching and the wiping of passwords, partly by running copies of the test program. The
 * PatchChild tests are the child side: disabled, so an ordinary run skips them, and picked by
 * filter when a Patch test starts a copy. They leave their findings in record.txt beside that
 * copy, where the parent reads them. The remaining tests call the patch functions in this process.
 */
#include "installtest.h"
#include "base/os/win32/ospatch.h"
#include "base/rtl/osstr.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Run by the tests below as a copy of this program: applies a pending patch
// and, when the start may go on, records the arguments it was given.
TEST(PatchChild, DISABLED_Apply) {
    // A false result leaves no record, yet the test passes, so a copy that only hands over still
    // exits with 0.
    if (!OsPatchApply())
        return;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring record(self);
    // Keeps the last backslash: C:\d\X.exe gives C:\d\record.txt, beside whichever copy is
    // running.
    record = record.substr(0, record.find_last_of(L'\\') + 1) + L"record.txt";
    char args[2048];
    OsStrWideToAnsi(args, OsPatchCommandArguments(OsGetCommandLine()), sizeof(args));
    TestWriteFile(record, args, strlen(args));
}

// Run as a copy of this program with a password on its command line: wipes
// it and records the captured command line and the system's ANSI copy.
TEST(PatchChild, DISABLED_WipePassword) {
    // Must come before both reads below, which are meant to see the wiped text.
    OsCommandLineWipeOption(L"password");
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring record(self);
    record = record.substr(0, record.find_last_of(L'\\') + 1) + L"record.txt";
    char wide[2048];
    OsStrWideToAnsi(wide, OsGetCommandLine(), sizeof(wide));
    std::string lines = std::string(wide) + "\n" + GetCommandLineA();
    TestWriteFile(record, lines.data(), lines.size());
}

TEST(Patch, APasswordOnTheCommandLineIsWipedInEveryCopyOfIt) {
    std::wstring dir = InstallTestFolder(L"wipe");
    std::string program = InstallTestProgramBytes();
    ASSERT_TRUE(TestWriteFile(dir + L"W.exe", program.data(), program.size()));
    HANDLE child = InstallTestStart(dir + L"W.exe", "PatchChild.DISABLED_WipePassword",
                                    L"-password=hunter2 -windowed /PASSWORD:\"pa ss\" -password hunter3 -fps:30");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(InstallTestWait(child), 0u);
    std::string record = InstallTestWaitForFile(dir + L"record.txt");
    size_t      split  = record.find('\n');
    ASSERT_NE(split, std::string::npos) << record;
    for (const std::string& line : {record.substr(0, split), record.substr(split + 1)}) {
        for (const char* secret : {"hunter", "pa ss"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        // The other arguments stay as they were, each apart.
        EXPECT_NE(line.find(" -password******** -windowed /PASSWORD******** -password ******* -fps:30"),
                  std::string::npos)
            << line;
    }
}

TEST(Patch, FreshCopyReplacesTheExeAndTheNextStartClearsTheLeftovers) {
    std::wstring dir = InstallTestFolder(L"patch");
    std::string program = InstallTestProgramBytes();
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(TestWriteFile(dir + L"X.tmp", program.data(), program.size()));
    ASSERT_TRUE(TestWriteFile(dir + L"X.000", "old", 3));
    ASSERT_TRUE(TestWriteFile(dir + L"X.001", "old", 3));

    // X.tmp copies itself to X.exe, starts it with the same arguments but the
    // password and stops; X.exe waits for the patch lock, then clears the
    // side files.
    HANDLE tmp = InstallTestStart(dir + L"X.tmp", "PatchChild.DISABLED_Apply", L"alpha -password=hunter2 \"b c\"");
    ASSERT_NE(tmp, nullptr);
    EXPECT_EQ(InstallTestWait(tmp), 0u);
    // No handle to X.exe is held here. Its record is written after OsPatchApply returns, so once
    // it appears the side files can be checked without another wait.
    std::string args = InstallTestWaitForFile(dir + L"record.txt");
    EXPECT_EQ(args, " --gtest_filter=PatchChild.DISABLED_Apply --gtest_also_run_disabled_tests alpha \"b c\"");
    // EXPECT_TRUE rather than EXPECT_EQ, which would print both binaries on a mismatch.
    EXPECT_TRUE(TestReadFile(dir + L"X.exe") == program) << "X.exe is not a copy of X.tmp";
    EXPECT_TRUE(InstallTestExists(dir + L"X.tmp"));
    EXPECT_EQ(TestReadFile(dir + L"X.tmp"), "");
    EXPECT_FALSE(InstallTestExists(dir + L"X.000"));
    EXPECT_FALSE(InstallTestExists(dir + L"X.001"));
}

std::vector<std::wstring> s_started;

// Takes the place of the real start, so the fake program bytes are not run. The flag is folded
// into the text so that one comparison covers both.
int RecordStart(const wchar_t* path, bool image) {
    s_started.push_back(std::wstring(path) + (image ? L" -image" : L""));
    return 1;
}

TEST(Patch, WrittenBesideTheTargetOrUnderASideNameWhenLocked) {
    OsPatchSetStartProc(RecordStart);
    for (bool locked : {false, true}) {
        s_started.clear();
        std::wstring dir = InstallTestFolder(locked ? L"locked" : L"unlocked");
        std::wstring target = dir + L"Y.exe";
        ASSERT_TRUE(TestWriteFile(target, "old program", 11));
        HANDLE lock = INVALID_HANDLE_VALUE;
        // Share mode 0 keeps other opens of Y.tmp out, which forces the write to Y.000.
        if (locked)
            lock = CreateFileW((dir + L"Y.tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        OsPatchWriteAndRun("new program", 11, target.c_str(), locked);
        std::wstring written = dir + (locked ? L"Y.000" : L"Y.tmp");
        // Closed before the ASSERT below, which on failure would leave the test with the handle
        // still open.
        if (lock != INVALID_HANDLE_VALUE)
            CloseHandle(lock);
        EXPECT_EQ(TestReadFile(written), "new program") << locked;
        ASSERT_EQ(s_started.size(), 1u);
        EXPECT_EQ(s_started[0], written + (locked ? L" -image" : L""));
        EXPECT_EQ(TestReadFile(target), "old program");
        EXPECT_TRUE(OsPatchIsTrusted(written.c_str()));
        EXPECT_FALSE(OsPatchIsTrusted(target.c_str()));
    }
    OsPatchSetStartProc(nullptr);
    OsPatchUnlock();
}

// Arguments keep their leading space, and a quoted name is skipped whole, so the space in Game
// Files does not end it. Without arguments the result must be an empty string, not null, since a
// wstring is built from it.
TEST(Patch, ArgumentsOfACommandLine) {
    struct Case {
        const wchar_t* line;
        const wchar_t* args;
    } cases[] = {
        {L"\"C:\\Game Files\\Vx.exe\" -windowed -fps:30", L" -windowed -fps:30"},
        {L"C:\\Vx.exe -windowed", L" -windowed"},
        {L"\"C:\\Game Files\\Vx.exe\"", L""},
        {L"Vx.exe", L""},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(OsPatchCommandArguments(c.line)), c.args);
}

}  // namespace
