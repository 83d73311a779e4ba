/*
 * Runs installation, elevated restart and uninstallation with the outward effects replaced by
 * recorders. The seams answer questions about the Windows version, administrator rights and
 * account control from s_seen, and store messages, shell requests and program starts there.
 * Registry entries, files and shortcuts are real, so the fixture clears the registry on both sides
 * of a test. Uninstalling works only from the installed program, so that test installs a copy of
 * this test program and starts it as a child, which reports back through files.
 */
#include "installtest.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/install/ininstallpriv.h"
#include "base/os/win32/install/ininstallseam.h"
#include "base/os/win32/ospatch.h"
#include "base/os/win32/osreg.h"

#include <shlobj.h>

#include <string>
#include <vector>

namespace {

const wchar_t kProduct[] = L"Software\\Zyphora\\Vexholm";
const wchar_t kUninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexholm";

// What the seams saw.
struct Seen {
    std::vector<std::string> messages;
    std::vector<std::wstring> executed;
    std::vector<std::wstring> started;
    // The low byte is the major version and the next one the minor, as GetVersion returns them;
    // 0x00000206 is thus 6.2.
    DWORD version = 0x00000106;  // 6.1
    // The defaults describe a user who is not an administrator on a system with account control
    // on.
    int admin = 0;
    int lua = 1;
} s_seen;

int SeenMessage(HWND, const char* text, const char* caption, UINT) {
    s_seen.messages.push_back(std::string(caption) + ": " + text);
    return IDOK;
}

// Nothing is started; TRUE tells the caller that the request succeeded. Parameters may be null and
// are then recorded as empty, while verb and file must be set, because a string cannot be built
// from null.
BOOL SeenExecute(SHELLEXECUTEINFOW* request) {
    s_seen.executed.push_back(std::wstring(request->lpVerb) + L" " + request->lpFile + L" | " +
                              (request->lpParameters ? request->lpParameters : L""));
    return TRUE;
}

// Records the program that would be started and reports success without creating a process.
int SeenStart(const wchar_t* path, bool) {
    s_seen.started.push_back(path);
    return 1;
}

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestInit();
        InstallTestClearRegistry();
        // Starts from fresh defaults, since the recorders share one object across tests.
        s_seen = Seen();
        m_seams.messageBox = SeenMessage;
        m_seams.shellExecute = SeenExecute;
        m_seams.getVersion = [] { return s_seen.version; };
        m_seams.isAdministrator = [] { return s_seen.admin; };
        m_seams.enableLua = [] { return s_seen.lua; };
        // The seams and the start hook are set separately, so TearDown has to reset both.
        InInstallSetSeams(&m_seams);
        OsPatchSetStartProc(SeenStart);
    }
    void TearDown() override {
        InInstallSetSeams(nullptr);
        OsPatchSetStartProc(nullptr);
        OsPatchUnlock();  // a real hand-over ends the process, and the mutex with it
        InstallTestClearRegistry();
    }
    // Makes an installation appear registered in the given hive; path is the full name of the
    // program file.
    static void SetPath(HKEY root, const std::wstring& path) {
        HKEY key = OsRegCreateKey(root, kProduct, KEY_ALL_ACCESS);
        OsRegSetString(key, L"Path", path.c_str());
        OsRegCloseKey(key);
    }
    InInstallSeams m_seams = {};
};

TEST_F(Install, ValuesComeFromTheUsersHiveFirst) {
    wchar_t value[MAX_PATH];
    // Starts at a value that is none of the expected scopes, so the check below shows that the
    // call wrote it.
    unsigned scope = 9;
    InInstallReadValue(MAX_PATH, value, kProduct, L"Path", &scope);
    EXPECT_EQ(scope, ININSTALL_SCOPE_NONE);
    // Without a registered installation the territory reads as -1.
    EXPECT_EQ(InInstallGetTerritory(), -1);

    std::wstring dir = InstallTestFolder(L"settings");
    // The machine's entry is found while it stands alone. Once the user's hive has one too, that
    // one wins, although the other is still there.
    SetPath(HKEY_LOCAL_MACHINE, dir + L"machine\\Vx.exe");
    InInstallReadValue(MAX_PATH, value, kProduct, L"Path", &scope);
    EXPECT_EQ(scope, ININSTALL_SCOPE_MACHINE);
    SetPath(HKEY_CURRENT_USER, dir + L"user\\Vx.exe");
    InInstallReadValue(MAX_PATH, value, kProduct, L"Path", &scope);
    EXPECT_EQ(scope, ININSTALL_SCOPE_USER);
    EXPECT_EQ(std::wstring(value), dir + L"user\\Vx.exe");

    // Written only in the hive where the installation was found.
    InInstallSetTerritory(4);
    InInstallSetChapter(3);
    EXPECT_EQ(InInstallGetTerritory(), 4);
    HKEY machine = OsRegOpenKey(HKEY_LOCAL_MACHINE, kProduct, KEY_READ);
    DWORD territory = 77;
    EXPECT_FALSE(OsRegGetDword(machine, L"Territory", &territory));
    OsRegCloseKey(machine);
    EXPECT_EQ(InstallTestRegString(HKEY_CURRENT_USER, kProduct, L"Chapter 3"), L"1");
    // The machine's key exists through SetPath, so the answer is an empty string for the missing
    // value, not the "<no key>" of a missing key.
    EXPECT_EQ(InstallTestRegString(HKEY_LOCAL_MACHINE, kProduct, L"Chapter 3"), L"");
}

TEST_F(Install, DataFolderByWindowsVersion) {
    wchar_t dir[MAX_PATH], expected[MAX_PATH];
    // Before Windows 6 the data lies in the program's own directory; from 6 on it lies in a folder
    // of its own named Vexholm.
    s_seen.version = 0x00000105;  // 5.1
    InInstallGetDataDir(dir, MAX_PATH);
    GetModuleFileNameW(nullptr, expected, MAX_PATH);
    *wcsrchr(expected, L'\\') = 0;
    EXPECT_EQ(std::wstring(dir).substr(0, wcslen(expected)), expected);

    s_seen.version = 0x00000106;
    InInstallGetDataDir(dir, MAX_PATH);
    std::wstring got(dir);
    // The ending compared below is eight characters long; a shorter path would make the
    // subtraction wrap around.
    ASSERT_GT(got.size(), 8u);
    EXPECT_EQ(got.substr(got.size() - 8), L"\\Vexholm");
}

TEST_F(Install, ElevatedRestartHappensAtMostOnce) {
    // Here answer is what InInstallIsAdmin must return, pending whether it has asked for a
    // restart, and messages how many boxes it showed. The last case leaves a restart pending, and
    // the code after the loop carries it out, so that case has to stay last.
    struct Case {
        DWORD version;
        int admin, lua;
        bool answer, pending;
        size_t messages;
    } cases[] = {
        {0x00000105, 0, 1, true, false, 0},   // before Windows 6: nothing to ask
        {0x00000106, 1, 1, true, false, 0},   // an administrator
        {0x00000106, 0, 0, false, false, 1},  // account control off: the refusal
        {0x00000206, 0, 0, false, true, 0},   // reported 6.2: a restart may help
        {0x00000106, 0, 1, false, true, 0},   // account control on: restart
    };
    for (const Case& c : cases) {
        s_seen.messages.clear();
        s_seen.version = c.version;
        s_seen.admin = c.admin;
        s_seen.lua = c.lua;
        EXPECT_EQ(InInstallIsAdmin(), c.answer) << c.version << c.admin << c.lua;
        EXPECT_EQ(IInRestartPending(), c.pending) << c.version << c.admin << c.lua;
        EXPECT_EQ(s_seen.messages.size(), c.messages);
    }

    // The restart: "runas" of this program, marked so the restarted copy
    // never restarts again.
    InInstallRunPending();
    ASSERT_EQ(s_seen.executed.size(), 1u);
    EXPECT_EQ(s_seen.executed[0].substr(0, 6), L"runas ");
    EXPECT_FALSE(IInRestartPending());
    s_seen.messages.clear();
    // This call plays the restarted copy, still without administrator rights. The marker turns a
    // second restart into the error message.
    EXPECT_FALSE(InInstallIsAdmin());
    EXPECT_FALSE(IInRestartPending());
    ASSERT_EQ(s_seen.messages.size(), 1u);
    EXPECT_EQ(s_seen.messages[0], "Vexholm: Error: unable to create folder.");
    // The marker is used up: a later plain start may restart again.
    EXPECT_FALSE(InInstallIsAdmin());
    EXPECT_TRUE(IInRestartPending());
    // Carrying the restart out clears the pending state, so it does not reach a later test.
    InInstallRunPending();
    InstallTestClearRegistry();
}

TEST(InstallRestart, ArgumentsLeaveThePasswordBehind) {
    // The program name is dropped, quoted or not, and so is the password option with its value.
    // The value may follow "=", ":", a space or nothing at all, and may be quoted: "-password
    // secret -windowed" leaves "-windowed". Other arguments keep their quotes, so a character name
    // with a space remains one argument.
    struct Case {
        const wchar_t* line;
        const wchar_t* args;
    } cases[] = {
        {L"\"C:\\Game Files\\Vx.exe\" -email=a@b.invalid -password=hunter2 -windowed",
         L"-email=a@b.invalid -windowed"},
        {L"Vx.exe /PASSWORD:x -fps:30", L"-fps:30"},
        {L"Vx.exe -password secret -windowed", L"-windowed"},
        {L"Vx.exe -passwordsecret \"-character=Ryn Tal\"", L"\"-character=Ryn Tal\""},
        {L"Vx.exe -password=\"pass word\" -windowed", L"-windowed"},
        {L"Vx.exe", L""},
    };
    for (const Case& c : cases) {
        wchar_t args[256];
        IInRestartArguments(c.line, args, 256);
        EXPECT_EQ(std::wstring(args), c.args) << c.line;
    }
}

// Run as the installed program by the uninstall test.
TEST(InstallChild, DISABLED_Uninstall) {
    InstallTestInit();
    // Static, so that the lambdas can use it without capturing it.
    static std::wstring s_out;
    wchar_t out[MAX_PATH] = {};
    // The parent passes its output folder through the environment, which a child process inherits.
    // The value ends in a backslash, so file names are simply appended.
    GetEnvironmentVariableW(L"VX_INSTALL_TEST_OUT", out, MAX_PATH);
    s_out = out;
    InInstallSeams seams = {};
    seams.messageBox = [](HWND, const char* text, const char* caption, UINT) {
        std::string line = std::string(caption) + ": " + text;
        TestWriteFile(s_out + L"message.txt", line.data(), line.size());
        return IDOK;
    };
    seams.shellExecute = [](SHELLEXECUTEINFOW* request) -> BOOL {
        // Saves the batch file's text for the parent instead of running it. The file is then
        // deleted here, as nothing executes it.
        std::string batch = TestReadFile(request->lpFile);
        TestWriteFile(s_out + L"batch.txt", batch.data(), batch.size());
        DeleteFileW(request->lpFile);
        return TRUE;
    };
    InInstallSetSeams(&seams);
    InInstallUninstall();
    InInstallSetSeams(nullptr);
}

// Gives an empty string when Windows has no such folder.
std::wstring FolderOf(int csidl) {
    wchar_t path[MAX_PATH];
    return InInstallGetFolderPath(csidl, MAX_PATH, path) ? path : L"";
}

TEST_F(Install, InstallThenUninstallRemovesOnlyWhatItMade) {
    std::wstring dir = InstallTestFolder(L"inst");
    std::wstring parent = dir + L"Games\\";  // there before, empty: must survive
    ASSERT_TRUE(CreateDirectoryW(parent.c_str(), nullptr));
    std::wstring folder = parent + L"Vexholm\\";
    std::wstring target = folder + L"Vx.exe";
    // The installed bytes must be those of this test program, since the installed file is later
    // started to run InstallChild.
    std::string program = InstallTestProgramBytes();

    ASSERT_TRUE(InInstallProgram(program.data(), (unsigned)program.size(), target.c_str(), false));
    EXPECT_TRUE(TestReadFile(target) == program);
    ASSERT_EQ(s_seen.started.size(), 1u);
    // The hand-over starts Vx.tmp beside the target, not the target itself.
    EXPECT_EQ(s_seen.started[0], folder + L"Vx.tmp");

    // The first scoped entry decides the hive; under Wine the machine's is writable.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(InstallTestRegString(HKEY_LOCAL_MACHINE, kProduct, L"Path"), target);
    EXPECT_EQ(InstallTestRegString(HKEY_LOCAL_MACHINE, kProduct, L"Src"), self);
    EXPECT_EQ(InstallTestRegString(HKEY_CURRENT_USER, kProduct, L"Path"), L"<no key>");
    EXPECT_EQ(InstallTestRegString(HKEY_LOCAL_MACHINE, kUninstall, L"DisplayName"), L"Vexholm");
    // The path is quoted because it may contain spaces; the option stands outside the quotes.
    EXPECT_EQ(InstallTestRegString(HKEY_LOCAL_MACHINE, kUninstall, L"UninstallString"),
              L"\"" + target + L"\" -uninstall");
    // With the entry in the machine's hive, the shortcuts go to the folders shared by all users.
    std::wstring programs = FolderOf(CSIDL_COMMON_PROGRAMS) + L"\\Vexholm\\";
    std::wstring desktop = FolderOf(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\";
    EXPECT_TRUE(InstallTestExists(programs + L"Vexholm.lnk"));
    EXPECT_TRUE(InstallTestExists(desktop + L"Vexholm.lnk"));

    // An uninstall by anything but the installed program itself touches nothing.
    InInstallUninstall();
    EXPECT_TRUE(s_seen.messages.empty());
    EXPECT_EQ(InstallTestRegString(HKEY_LOCAL_MACHINE, kProduct, L"Path"), target);

    // The installed program uninstalls: only its own files go.
    ASSERT_TRUE(TestWriteFile(folder + L"notes.log", "mine", 4));
    ASSERT_TRUE(TestWriteFile(folder + L"Zyphora.log", "log", 3));
    ASSERT_TRUE(TestWriteFile(folder + L"Vx.dat", "data", 4));
    // Must be set before the child starts, because the environment is copied when a process is
    // created.
    SetEnvironmentVariableW(L"VX_INSTALL_TEST_OUT", dir.c_str());
    EXPECT_EQ(InstallTestWait(InstallTestStart(target, "InstallChild.DISABLED_Uninstall")), 0u);
    SetEnvironmentVariableW(L"VX_INSTALL_TEST_OUT", nullptr);
    EXPECT_EQ(TestReadFile(dir + L"message.txt"), "Vexholm: Uninstall Successful");
    EXPECT_EQ(InstallTestRegString(HKEY_LOCAL_MACHINE, kProduct, L"Path"), L"<no key>");
    EXPECT_EQ(InstallTestRegString(HKEY_LOCAL_MACHINE, kUninstall, L"DisplayName"), L"<no key>");
    EXPECT_FALSE(InstallTestExists(programs + L"Vexholm.lnk"));
    EXPECT_FALSE(InstallTestExists(desktop + L"Vexholm.lnk"));
    // Removing the shortcut must not take the shared desktop folder with it.
    EXPECT_TRUE(InstallTestExists(FolderOf(CSIDL_COMMON_DESKTOPDIRECTORY)));
    EXPECT_FALSE(InstallTestExists(folder + L"Zyphora.log"));
    EXPECT_FALSE(InstallTestExists(folder + L"Vx.dat"));
    EXPECT_EQ(TestReadFile(folder + L"notes.log"), "mine");
    EXPECT_TRUE(InstallTestExists(parent));
    // The running program could not delete itself: a batch file does it after exit.
    std::string batch = TestReadFile(dir + L"batch.txt");
    // If the target is still there, the saved batch text must contain the commands that delete the
    // program and its folder.
    if (InstallTestExists(target)) {
        EXPECT_NE(batch.find("del \""), std::string::npos) << batch;
        EXPECT_NE(batch.find("rmdir \""), std::string::npos) << batch;
    }
}

TEST_F(Install, FailedProgramWriteRollsBackTheFoldersItMade) {
    std::wstring dir = InstallTestFolder(L"rollback");
    // Windows forbids "|" in file names, so the folders new and deep can be created but the
    // program file cannot. The failure thus comes after there is something to undo.
    std::wstring target = dir + L"new\\deep\\bad|name.exe";
    EXPECT_FALSE(InInstallProgram("data", 4, target.c_str(), false));
    EXPECT_FALSE(InstallTestExists(dir + L"new"));
    // The rollback stops at folders that existed before, and neither a start nor a registry entry
    // may remain.
    EXPECT_TRUE(InstallTestExists(dir));
    EXPECT_TRUE(s_seen.started.empty());
    EXPECT_EQ(InstallTestRegString(HKEY_LOCAL_MACHINE, kProduct, L"Path"), L"<no key>");
}

TEST(InstallBatch, PercentSignsAreDoubled) {
    // Twice the length leaves room for a path made up of percent signs. In a batch file "%%"
    // stands for one literal percent sign, whereas %PATH% would be replaced by the variable.
    char escaped[2 * MAX_PATH];
    IInBatchEscape(escaped, L"C:\\100%\\%PATH%\\Vx.exe");
    EXPECT_STREQ(escaped, "C:\\100%%\\%%PATH%%\\Vx.exe");
}

}  // namespace
