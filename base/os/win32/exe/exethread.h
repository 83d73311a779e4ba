// Named threads and the watchdog.
//
// Every long-lived thread of the program is a named thread: it stays in one
// thread list while it runs, so that a dump can show every thread and the
// shutdown can tell which ones are still alive.
#pragma once

#include "base/rtl/list.h"

#include <stdint.h>

constexpr unsigned THREAD_NAME_CHARS = 16;  // including the terminator; longer names are cut

struct ThreadRecord;
typedef unsigned (*ThreadProc)(ThreadRecord* thread);

struct ThreadRecord {
    TLink<ThreadRecord> link;
    ThreadProc          proc;
    void*               handle;  // owned by the creator
    uint32_t            id;
    void*               param;
    wchar_t             name[THREAD_NAME_CHARS];
};

// Starts a named thread; the procedure receives its record and takes the
// parameter from it.  The caller owns the returned handle.
void* ThreadCreate(ThreadProc proc, void* param, const wchar_t* name);
// Waits without limit for the thread to end and closes the handle.
void ThreadWaitAndClose(void* handle);

// Watchdog flags.
enum : unsigned {
    WATCHDOG_FLAG_HOTKEY_DUMP = 1,  // D+L+Alt+Shift+Ctrl writes a thread dump
};
// flags = (flags | set) & ~clear; a non-zero set starts the watchdog thread once.
void WatchdogStart(unsigned set, unsigned clear);
// Stops the watchdog, gives named threads up to 10 s to end, and reports the
// ones left as "Deadlock on shutdown" with a thread dump.
void WatchdogStop(unsigned timeoutMs);
