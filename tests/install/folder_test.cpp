/*
 * Tests the choice and checking of an installation folder against the real file system, registry
 * and dialog. Two seams stand between the code and the machine: message boxes are recorded instead
 * of shown, and the free disk space is whatever the test sets. The fixture clears the registry
 * before and after each test, because a registered installation changes the default folder.
 */
#include "installtest.h"
#include "base/os/win32/install/infolder.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/install/ininstallseam.h"
#include "base/os/win32/osreg.h"
#include "base/rtl/osstr.h"

#include <string>
#include <thread>
#include <vector>

namespace {

// Each box is kept as "caption: text". The seam lambdas capture nothing, so what they record and
// return lives at file scope.
std::vector<std::string> s_messages;
uint64_t s_free;

class InstallFolder : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestInit();
        InstallTestClearRegistry();
        s_messages.clear();
        // 50 GB, far above the 3600 MB required, so that space is no obstacle unless a test lowers
        // it.
        s_free = 50000000000ull;
        m_seams.messageBox = [](HWND, const char* text, const char* caption, UINT) {
            s_messages.push_back(std::string(caption) + ": " + text);
            return IDOK;
        };
        m_seams.diskFree = [](const wchar_t*) { return s_free; };
        InInstallSetSeams(&m_seams);
    }
    void TearDown() override {
        // The seams are a member of this fixture, so they are detached before it is destroyed.
        InInstallSetSeams(nullptr);
        InstallTestClearRegistry();
    }
    InInstallSeams m_seams = {};
};

// Takes the expected wording from the system, since the text of an error depends on the language
// of Windows.
std::string ErrorText(DWORD error) {
    wchar_t wide[256];
    char text[512];
    OsGetErrorText(error, 256, wide);
    OsStrWideToAnsi(text, wide, sizeof(text));
    return text;
}

TEST_F(InstallFolder, CheckCreatesProbesAndRemovesANewFolder) {
    std::wstring dir = InstallTestFolder(L"check");
    wchar_t folder[MAX_PATH];
    wcscpy(folder, (dir + L"one\\two").c_str());
    EXPECT_TRUE(InFolderCheck(nullptr, MAX_PATH, folder));
    EXPECT_TRUE(s_messages.empty());
    // The folder is passed in a writable buffer; an accepted name must come back unchanged.
    EXPECT_EQ(std::wstring(folder), dir + L"one\\two");
    EXPECT_FALSE(InstallTestExists(dir + L"one"));  // made for the check, removed again

    // A folder that already holds files keeps them and stays.
    ASSERT_TRUE(CreateDirectoryW((dir + L"kept").c_str(), nullptr));
    ASSERT_TRUE(TestWriteFile(dir + L"kept\\file.txt", "x", 1));
    wcscpy(folder, (dir + L"kept").c_str());
    EXPECT_TRUE(InFolderCheck(nullptr, MAX_PATH, folder));
    EXPECT_EQ(TestReadFile(dir + L"kept\\file.txt"), "x");
    // The check writes a probe file of this name, which must be gone afterwards.
    EXPECT_FALSE(InstallTestExists(dir + L"kept\\_temp$.dat"));
}

TEST_F(InstallFolder, RefusalsNameTheirReason) {
    wchar_t folder[MAX_PATH] = L"";
    EXPECT_FALSE(InFolderCheck(nullptr, MAX_PATH, folder));
    ASSERT_EQ(s_messages.size(), 1u);
    // Error 3 is the Windows code for a path that was not found, here reported for an empty name.
    EXPECT_EQ(s_messages[0], "Invalid folder name: Invalid folder name " + ErrorText(3) + " (3)");

    // The free-space rule in decimal megabytes: 3600 needed.
    std::wstring dir = InstallTestFolder(L"space");
    // A megabyte is 1,000,000 bytes here. One byte short of 3,600,000,000 is refused, and the
    // message rounds the free space down to 3599 MB.
    struct Case {
        uint64_t free;
        bool accepted;
    } cases[] = {{3599999999ull, false}, {3600000000ull, true}};
    for (const Case& c : cases) {
        s_messages.clear();
        s_free = c.free;
        wcscpy(folder, dir.c_str());
        EXPECT_EQ(InFolderCheck(nullptr, MAX_PATH, folder), c.accepted);
        if (!c.accepted) {
            ASSERT_EQ(s_messages.size(), 1u);
            EXPECT_NE(s_messages[0].find("Required:  3600 MB\n    Available: 3599 MB"), std::string::npos)
                << s_messages[0];
        }
    }
}

TEST_F(InstallFolder, DefaultIsTheInstallationsOrTheProgramsOwn) {
    wchar_t folder[MAX_PATH], expected[MAX_PATH];
    InFolderGetDefault(MAX_PATH, folder);
    GetModuleFileNameW(nullptr, expected, MAX_PATH);
    *wcsrchr(expected, L'\\') = 0;
    // Without a registered installation the default starts with the directory of the running
    // program; only that prefix is compared.
    EXPECT_EQ(std::wstring(folder).substr(0, wcslen(expected)), expected);

    std::wstring dir = InstallTestFolder(L"registered");
    HKEY key = OsRegCreateKey(HKEY_CURRENT_USER, L"Software\\Zyphora\\Vexholm", KEY_ALL_ACCESS);
    // Path names the installed program file, not its folder, so the default must drop the file
    // name. The comparison leaves out the trailing backslash.
    OsRegSetString(key, L"Path", (dir + L"AnyName.exe").c_str());
    OsRegCloseKey(key);
    InFolderGetDefault(MAX_PATH, folder);
    EXPECT_EQ(std::wstring(folder).substr(0, dir.size() - 1), dir.substr(0, dir.size() - 1));
}

// Drives the modal chooser from another thread, as a player would.
TEST_F(InstallFolder, ChooserTakesATypedFolderOnOkAndNothingOnCancel) {
    std::wstring dir = InstallTestFolder(L"chooser");
    std::wstring typed = dir + L"picked";
    for (bool ok : {true, false}) {
        // InFolderChoose blocks until its dialog closes, so the input has to come from a second
        // thread.
        std::thread player([&] {
            HWND dialog = nullptr;
            // Polls for at most 300 * 50 ms = 15 seconds. "#32770" is the window class Windows
            // gives to dialogs.
            for (int i = 0; i < 300 && !dialog; ++i) {
                dialog = FindWindowA("#32770", "Select installation folder");
                if (!dialog)
                    Sleep(50);
            }
            if (!dialog)
                return;
            // Setting the text waits until the dialog has taken it, so the typed folder is in
            // place before the posted button command arrives.
            SetDlgItemTextW(dialog, INFOLDER_EDIT, typed.c_str());
            PostMessageW(dialog, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
        });
        wchar_t folder[MAX_PATH] = L"C:\\Start";
        bool chosen = InFolderChoose(MAX_PATH, folder);
        player.join();
        EXPECT_EQ(chosen, ok);
        // Cancel must leave the caller's buffer as it was.
        EXPECT_EQ(std::wstring(folder), ok ? typed : L"C:\\Start");
    }
    // Choosing a folder does not create it.
    EXPECT_FALSE(InstallTestExists(typed));
}

}  // namespace
