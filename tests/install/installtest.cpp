/*
 * Supplies what the install and patch tests share: scratch folders, the running test program as a
 * file to copy, child processes and registry clean-up. A patch test writes the program's bytes
 * into a fresh folder, starts that copy with a filter naming one test, waits on the handle and
 * polls for the file the child leaves. Waiting closes the handle, so each started child is waited
 * for once.
 */
#include "installtest.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/install/ininstallpriv.h"
#include "base/os/win32/osreg.h"

#include <shlwapi.h>

void InstallTestInit() {
    static bool s_done;
    if (s_done)
        return;
    s_done = true;
    // Entries go by position, and one left out at the end would become a null pointer. Static
    // storage keeps them valid for the rest of the process.
    static const char* const texts[INSTR_COUNT] = {
        "Vexholm", "&Location", "&Folders", "Select installation folder", "Invalid folder name",
        "Error: unable to create folder.", "OK", "Cancel", "C:\\Program Files", "Vexholm Web Site",
        "Vexholm Support Web Site", "https://www.vexholm.invalid/", "https://support.vexholm.invalid/",
        "The location you've chosen to install Vexholm is on a disk that doesn't have enough free space.\n"
        "    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location or free additional disk "
        "space to proceed with installation.",
        "Uninstall Successful"};
    static const GUID guid = {0x5A1E0C3D, 0x7B21, 0x4F0E, {0x9C, 0x41, 0x2D, 0x6A, 0x80, 0x13, 0xE5, 0x77}};
    InInstallInitialize(texts, guid);
}

std::wstring InstallTestFolder(const wchar_t* name) {
    std::wstring dir = TestDataDir() + name + L"\\";
    TestRemoveTree(dir);
    // CreateDirectoryW makes one level only, so the data folder comes first; its failure when the
    // folder exists is ignored.
    CreateDirectoryW(TestDataDir().c_str(), nullptr);
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

std::wstring InstallTestProgram() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::string InstallTestProgramBytes() { return TestReadFile(InstallTestProgram()); }

HANDLE InstallTestStart(const std::wstring& program, const char* test, const std::wstring& extra) {
    std::wstring filter(test, test + strlen(test));
    // The child tests are named DISABLED_, so the filter alone would not run them.
    std::wstring cmd = L"\"" + program + L"\" --gtest_filter=" + filter + L" --gtest_also_run_disabled_tests" +
                       (extra.empty() ? L"" : L" " + extra);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line, so it gets the string's own modifiable
    // buffer.
    if (!CreateProcessW(program.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

DWORD InstallTestWait(HANDLE process) {
    if (!process)
        return ~0u;
    DWORD code = ~0u;
    if (WaitForSingleObject(process, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

std::string InstallTestWaitForFile(const std::wstring& path) {
    for (int i = 0; i < 600; ++i) {
        std::string text = TestReadFile(path);
        // An empty file counts as not there yet: the child may have created it and not written.
        if (!text.empty())
            return text;
        Sleep(100);
    }
    return "";
}

bool InstallTestExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void InstallTestClearRegistry() {
    HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    for (HKEY root : roots) {
        SHDeleteKeyW(root, L"Software\\Zyphora\\Vexholm");
        SHDeleteKeyW(root, L"Software\\Zyphora\\Vexholm Restart");
        SHDeleteKeyW(root, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexholm");
    }
}

std::wstring InstallTestRegString(HKEY root, const wchar_t* key, const wchar_t* value) {
    HKEY handle = OsRegOpenKey(root, key, KEY_READ);
    if (!handle)
        return L"<no key>";
    wchar_t text[MAX_PATH];
    OsRegGetString(handle, value, MAX_PATH, text);
    OsRegCloseKey(handle);
    return text;
}
