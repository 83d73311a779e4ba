// What the install module asks of the system, replaceable by tests.  A null
// entry is the system's own.
#pragma once

#include <windows.h>
#include <shellapi.h>
#include <stdint.h>

struct InInstallSeams {
    int (*messageBox)(HWND owner, const char* text, const char* caption, UINT type);
    BOOL (*shellExecute)(SHELLEXECUTEINFOW* request);
    // As GetVersion: major version in the low byte, minor in the next.
    DWORD (*getVersion)();
    // -1: ask the system; else 0 or 1.
    int (*isAdministrator)();
    // -1: read the policy; else the value of "EnableLUA".
    int (*enableLua)();
    // Bytes free on the volume of path.
    uint64_t (*diskFree)(const wchar_t* path);
};

// Replaces the seams (null: all the system's).  Tests only.
void InInstallSetSeams(const InInstallSeams* seams);
const InInstallSeams& IInInstallSeams();

// The seams' answers, the system's where a seam is null.
int      IInMessageBox(HWND owner, const char* text, const char* caption, UINT type);
DWORD    IInGetVersion();
bool     IInIsLegacyWindows();  // before Windows 6
uint64_t IInDiskFree(const wchar_t* path);
