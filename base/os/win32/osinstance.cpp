/*
 * Keeps a program to one running copy per name, with a named Win32 mutex as the lock and the
 * window title as the way to reach the copy that holds it. SingleInstanceLock tries to create the
 * mutex; when the name exists already, it alternates between searching the top-level windows and
 * short waits on the mutex, until one of them succeeds or the time limit passes. The winner's
 * handle stays open on purpose, since closing it would give up the name.
 */
#include "base/os/win32/osinstance.h"
#include "base/rtl/osstr.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <windows.h>

constexpr unsigned INSTANCE_NAME_CHARS = 256;
constexpr DWORD    INSTANCE_WAIT_MS = 60000;
constexpr DWORD    INSTANCE_POLL_MS = 250;

static DWORD s_waitMs = INSTANCE_WAIT_MS;

void SingleInstanceSetWaitMs(uint32_t ms) { s_waitMs = ms ? ms : INSTANCE_WAIT_MS; }

namespace {
struct InstanceSearch {
    wchar_t title[INSTANCE_NAME_CHARS];
    HWND    found;
};
}  // namespace

// TRUE moves on to the next window and FALSE ends EnumWindows, so found holds the first window
// whose class and title both match.
static BOOL CALLBACK InstanceFindWindow(HWND window, LPARAM param) {
    InstanceSearch* search = (InstanceSearch*)param;
    wchar_t className[64];
    if (!GetClassNameW(window, className, 64) || StrCmp(className, L"Zyphora", 7))
        return TRUE;
    wchar_t title[INSTANCE_NAME_CHARS];
    if (GetWindowTextW(window, title, INSTANCE_NAME_CHARS) <= 0 || StrCmp(title, search->title))
        return TRUE;
    search->found = window;
    return FALSE;
}

unsigned SingleInstanceLock(const char* name, bool* timedOut) {
    ASSERT(name);
    ASSERT(timedOut);
    *timedOut = false;

    char mutexName[INSTANCE_NAME_CHARS];
    StrPrintf(mutexName, INSTANCE_NAME_CHARS, "ZY-Mutex-Window-%s", name);

    // Default security: another user's session can neither seize nor squat the name.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, mutexName);
    if (mutex && GetLastError() != ERROR_ALREADY_EXISTS)
        return 0;
    if (!mutex) {
        LOG_AT(LOG_WARNING, "CreateMutexA() failed with GetLastError() %x", (unsigned)GetLastError());
        // SYNCHRONIZE is all a wait needs, so this can succeed where creating, which asks for full
        // access, was refused.
        mutex = OpenMutexA(SYNCHRONIZE, FALSE, mutexName);
        if (!mutex)
            LOG_AT(LOG_WARNING, "OpenMutexA() failed with GetLastError() %x", (unsigned)GetLastError());
    }

    if (mutex) {
        InstanceSearch search;
        char title[INSTANCE_NAME_CHARS];
        StrCopy(title, name, INSTANCE_NAME_CHARS);
        OsStrAnsiToWide(search.title, title, INSTANCE_NAME_CHARS);
        // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFF00 to 0x100 gives
        // 0x200, or 512 ms.
        DWORD start = GetTickCount();
        do {
            search.found = nullptr;
            EnumWindows(InstanceFindWindow, (LPARAM)&search);
            if (search.found) {
                HWND popup = GetLastActivePopup(search.found);
                HWND front = popup ? popup : search.found;
                SetForegroundWindow(front);
                ShowWindow(front, IsIconic(front) ? SW_RESTORE : SW_SHOW);
                // A handle left open here would keep the mutex name in existence after the first
                // copy ends.
                CloseHandle(mutex);
                return 1;
            }
            // Signalled or abandoned (the other copy ended): either way the lock is ours.
            DWORD wait = WaitForSingleObject(mutex, INSTANCE_POLL_MS < s_waitMs ? INSTANCE_POLL_MS : s_waitMs);
            if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED)
                return 0;
        } while (GetTickCount() - start < s_waitMs);
        CloseHandle(mutex);
    }
    *timedOut = true;
    return 1;
}
