/*
 * Runs named threads and the watchdog that can dump them. ThreadCreate makes a record, links it
 * into the shared list and lets the thread go; ThreadStart runs the procedure, then unlinks and
 * deletes the record on the same thread. The watchdog wakes every five seconds and writes a dump
 * when its key combination is held. At exit WatchdogStop ends it, then polls the list until the
 * other named threads are gone or its time is up. One lock guards the list, and whoever walks the
 * list holds it, because a record disappears as soon as its thread ends.
 */
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/errdump/errreport.h"
#include "base/rtl/exe/exeio.h"
#include "base/rtl/mem.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <process.h>

// The locks and lists of this module are made on first use and never
// destroyed: threads left running at exit may still reach them.
static CCritSect& ThreadListLock() {
    static CCritSect* s_lock = new CCritSect;
    return *s_lock;
}

static TList<ThreadRecord>& ThreadList() {
    static TList<ThreadRecord>* s_list = new TList<ThreadRecord>(offsetof(ThreadRecord, link));
    return *s_list;
}

static unsigned __stdcall ThreadStart(void* param) {
    ThreadRecord* thread = (ThreadRecord*)param;
    ErrThreadPrepare();
    ExeIoPerfIncrement(IOPERF_THREADS_STARTED);
    ExeIoPerfIncrement(IOPERF_THREADS_RUNNING);
    unsigned result = thread->proc(thread);
    {
        // Unlinking under the lock keeps a dump or a count from reaching a record that is about to
        // be deleted.
        CCritSectLock lock(ThreadListLock());
        thread->link.Unlink();
    }
    delete thread;
    ExeIoPerfDecrement(IOPERF_THREADS_RUNNING);
    return result;
}

void* ThreadCreate(ThreadProc proc, void* param, const wchar_t* name) {
    ThreadRecord* thread = new ThreadRecord;
    thread->proc = proc;
    thread->param = param;
    thread->handle = nullptr;
    thread->id = 0;
    StrCopy(thread->name, name ? name : L"", THREAD_NAME_CHARS);

    unsigned id;
    // Created suspended so that the handle, the id and the list entry are in place before the
    // procedure runs. A short thread could otherwise unlink and delete its record before it had
    // been linked.
    HANDLE handle = (HANDLE)_beginthreadex(nullptr, 0, ThreadStart, thread, CREATE_SUSPENDED, &id);
    if (!handle) {
        LogMsg(LOG_WARNING, "%s (%u)", "p:\\code\\base\\os\\win32\\exe\\exethread", (unsigned)GetLastError());
        ASSERT_TEXT(handle, "_beginthreadex");
    }
    thread->handle = handle;
    thread->id = id;
    {
        CCritSectLock lock(ThreadListLock());
        ThreadList().LinkTail(thread);
    }
    ResumeThread(handle);
    // Returns the local copy, because once resumed the thread may already have deleted its record.
    return handle;
}

void ThreadWaitAndClose(void* handle) {
    WaitForSingleObject((HANDLE)handle, INFINITE);
    CloseHandle((HANDLE)handle);
}

// Named threads other than the calling one.
static unsigned ThreadCountOthers() {
    CCritSectLock lock(ThreadListLock());
    DWORD self = GetCurrentThreadId();
    unsigned count = 0;
    // Adds 1 for each record with another id: with three named threads the result is 2 when one of
    // them asks, and 3 when an unnamed thread does.
    for (ThreadRecord* t = ThreadList().Head(); t; t = ThreadList().Next(t))
        count += t->id != self;
    return count;
}

// Watchdog.
static volatile LONG s_watchdogFlags;
static HANDLE        s_watchdogThread;
static HANDLE        s_watchdogEvent;
static volatile bool s_watchdogStop;
static volatile LONG s_watchdogStarted;

static bool WatchdogHotKeyHeld() {
    static const int s_keys[] = {'D', 'L', VK_MENU, VK_SHIFT, VK_CONTROL};
    for (int key : s_keys) {
        // The top bit means that the key is down at this moment; all five must be down together.
        if (!(GetAsyncKeyState(key) & 0x8000))
            return false;
    }
    return true;
}

static unsigned __stdcall WatchdogThread(void*) {
    for (;;) {
        // The result does not matter: after a timeout or a signal, the stop flag decides. As the
        // keys are sampled only once per wake-up, the combination may have to be held for up to
        // five seconds.
        WaitForSingleObject(s_watchdogEvent, 5000);
        if (s_watchdogStop)
            return 0;
        // Held through the report, so that no listed thread can free its record while it is being
        // written out.
        CCritSectLock lock(ThreadListLock());
        if ((s_watchdogFlags & WATCHDOG_FLAG_HOTKEY_DUMP) && WatchdogHotKeyHeld())
            ErrReportThreads(ThreadList());
    }
}

void WatchdogStart(unsigned set, unsigned clear) {
    LONG old, flags;
    // Retries when another thread changed the flags in between, so no update is lost. Clear is
    // applied last: a bit given in both set and clear ends up off.
    do {
        old = s_watchdogFlags;
        flags = (LONG)(((unsigned)old | set) & ~clear);
    } while (InterlockedCompareExchange(&s_watchdogFlags, flags, old) != old);
    // A call that only clears flags never starts the thread, and of several starting calls only
    // the first goes on.
    if (!set || InterlockedExchange(&s_watchdogStarted, 1))
        return;

    s_watchdogStop = false;
    // Made before the thread, which waits on it at once.
    s_watchdogEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!s_watchdogEvent)
        ErrFatal("CreateEvent %#lx", GetLastError());
    s_watchdogThread = (HANDLE)_beginthreadex(nullptr, 0, WatchdogThread, nullptr, 0, nullptr);
    if (!s_watchdogThread)
        ErrFatal("_beginthreadex %#lx", GetLastError());
    SetThreadPriority(s_watchdogThread, THREAD_PRIORITY_TIME_CRITICAL);
}

void WatchdogStop(unsigned timeoutMs) {
    if (s_watchdogThread) {
        // The flag is set before the event; in the other order the thread could wake, find no stop
        // request and sleep for another five seconds.
        s_watchdogStop = true;
        SetEvent(s_watchdogEvent);
        // Never wait for the thread this runs on.
        if (GetThreadId(s_watchdogThread) != GetCurrentThreadId())
            WaitForSingleObject(s_watchdogThread, timeoutMs);
        CloseHandle(s_watchdogThread);
        s_watchdogThread = nullptr;
        // Lets a later WatchdogStart create the thread again.
        s_watchdogStarted = 0;
    }
    if (s_watchdogEvent) {
        CloseHandle(s_watchdogEvent);
        s_watchdogEvent = nullptr;
    }

    // The thread that runs the shutdown may itself be a named one: it does not count.
    for (unsigned waited = 0; ThreadCountOthers() && waited < 10000; waited += 10)
        ExeSleep(10);

    // ThreadCountOthers takes this lock a second time on the same thread, so the lock has to be
    // re-entrant. Holding it here keeps the records alive from the count to the end of the report.
    CCritSectLock lock(ThreadListLock());
    if (ThreadCountOthers()) {
        LogMsg(LOG_WARNING, "Deadlock on shutdown");
        ErrReportThreads(ThreadList());
    }
}
