#include "base/os/win32/exe/exeapp.h"

#include <windows.h>
#include <wchar.h>

// Read by the crash reporter on any thread, so no heap and no lock: both are
// written once during start-up.
static char     s_appName[256] = "The application";
static uint32_t s_appFlags;
static wchar_t  s_dataDir[MAX_PATH];

void ExeSetAppName(const char* name, uint32_t flags) {
    lstrcpynA(s_appName, name, (int)sizeof(s_appName));
    s_appFlags = flags;
}

const char* ExeGetAppName() { return s_appName; }
uint32_t ExeGetAppFlags() { return s_appFlags; }

// Creates every missing folder of a path, skipping the drive or share part.
static void ExeCreateDirs(const wchar_t* path) {
    wchar_t partial[MAX_PATH];
    size_t len = wcslen(path);
    if (len >= MAX_PATH)
        return;
    for (size_t i = 1; i <= len; ++i) {
        if (i == len || path[i] == L'\\' || path[i] == L'/') {
            if (i == 2 && path[1] == L':')
                continue;
            wmemcpy(partial, path, i);
            partial[i] = 0;
            CreateDirectoryW(partial, nullptr);
        }
    }
}

void ExeSetDataDir(const wchar_t* path) {
    if (s_dataDir[0])
        return;
    lstrcpynW(s_dataDir, path, MAX_PATH);
    ExeCreateDirs(s_dataDir);
}

void ExeGetDataDir(unsigned chars, wchar_t* dst) {
    if (!s_dataDir[0]) {
        wchar_t dir[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, dir, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            dir[0] = 0;
        wchar_t* slash = wcsrchr(dir, L'\\');
        if (slash)
            slash[1] = 0;
        ExeSetDataDir(dir);
    }
    if (chars)
        lstrcpynW(dst, s_dataDir, (int)chars);
}
