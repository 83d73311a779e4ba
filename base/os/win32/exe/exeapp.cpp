#include "base/os/win32/exe/exeapp.h"
#include "base/rtl/ospath.h"

#include <windows.h>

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

void ExeSetDataDir(const wchar_t* path) {
    if (s_dataDir[0])
        return;
    lstrcpynW(s_dataDir, path, MAX_PATH);
    PathCreateDirectory(s_dataDir, PATH_CREATE_ALL_LEVELS);
}

void ExeGetDataDir(unsigned chars, wchar_t* dst) {
    if (!chars)
        return;
    if (s_dataDir[0]) {
        lstrcpynW(dst, s_dataDir, (int)chars);
        return;
    }
    // Until start-up sets it, the program's folder: it exists, so nothing is
    // created or stored, and a crash report this early needs no heap.
    DWORD n = GetModuleFileNameW(nullptr, dst, chars);
    if (n == 0 || n >= chars) {
        dst[0] = 0;
        return;
    }
    wchar_t* slash = wcsrchr(dst, L'\\');
    if (slash)
        slash[1] = 0;
}
