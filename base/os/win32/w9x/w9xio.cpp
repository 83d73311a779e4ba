#include "base/os/win32/w9x/w9xio.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/exe/exetime.h"
#include "base/rtl/mem.h"
#include "base/rtl/list.h"

#include <windows.h>

namespace {

struct W9xQueue {
    CCritSect           lock;
    TList<W9xEntry>     pending{offsetof(W9xEntry, link)};
    TList<W9xEntry>     running{offsetof(W9xEntry, link)};
    // Files with a pending operation and none running, longest waiting first.
    TList<OsFile>       ready{offsetof(OsFile, m_readyLink)};
    unsigned            lastKey = 0;
    bool                destroying = false;
};

}  // namespace

static const unsigned NUM_WORKERS = 2;

static HANDLE        s_shutdownEvent;
static HANDLE        s_destroyEvent;
static volatile bool s_destroyFlag;  // set together with the destroy event
static HANDLE        s_signalEvent;
static HANDLE        s_workers[NUM_WORKERS];
static volatile LONG s_idleToken = -1;

// Made on first use and never destroyed: a worker left running at exit may
// still reach it.
static W9xQueue& Queue() {
    static W9xQueue* s_queue = new W9xQueue;
    return *s_queue;
}

CCritSect& W9xQueueLock() { return Queue().lock; }

void W9xSetNextOpKey(unsigned key) {
    CCritSectLock lock(Queue().lock);
    Queue().lastKey = key - 1;
}

unsigned W9xQueueOp(OsFile* file, W9xOp* op) {
    W9xQueue& q = Queue();
    W9xEntry* entry = new W9xEntry;
    entry->file = file;
    entry->op = op;
    entry->runner = 0;
    unsigned key;
    bool wake;
    {
        CCritSectLock lock(q.lock);
        ASSERT_TEXT(!q.destroying, "!s_destroying");
        file->AddRef();
        if (!++q.lastKey)
            q.lastKey = 1;  // 0 never names an operation
        key = entry->key = op->info.key = q.lastKey;
        q.pending.LinkTail(entry);
        file->m_pending.LinkTail(entry);
        // A busy file is linked again by the worker that runs it, and a
        // ready one already had its wake: only a newly ready file needs one.
        wake = !file->m_busy && !file->m_readyLink.IsLinked();
        if (wake)
            q.ready.LinkTail(file);
    }
    // The entry may be gone by now: a worker can finish it at once.
    if (wake)
        SetEvent(s_signalEvent);
    return key;
}

// Carries out the first pending operation, if any; true when there was one.
static bool W9xRunOne() {
    W9xQueue& q = Queue();
    q.lock.Enter();
    // A file runs one operation at a time, so its operations and their
    // completion calls both keep the queue order; another file's operation
    // may run on the other worker meanwhile.
    OsFile* file = q.ready.Head();
    if (!file) {
        q.lock.Leave();
        return false;
    }
    file->m_readyLink.Unlink();
    file->m_busy = true;
    W9xEntry* entry = file->m_pending.Head();
    entry->fileLink.Unlink();
    entry->runner = GetCurrentThreadId();
    q.running.LinkTail(entry);
    // Wakes of queued operations may have merged: pass one on while work is left.
    if (!q.ready.IsEmpty())
        SetEvent(s_signalEvent);
    entry->file->Execute(entry->op, q.lock);  // releases the queue lock
    delete entry->op;

    // The file's reference goes first, so that a waiter that wakes finds the
    // handle closed when this was the file's last operation.
    q.lock.Enter();
    entry->link.Unlink();
    file->m_busy = false;
    if (!file->m_pending.IsEmpty())
        q.ready.LinkTail(file);
    file->Release();
    while (W9xWaiter* waiter = entry->waiters.Head()) {
        waiter->link.Unlink();
        SetEvent((HANDLE)waiter->event);
    }
    q.lock.Leave();
    delete entry;
    return true;
}

static unsigned W9xWorker(ThreadRecord* thread) {
    unsigned workerNumber = (unsigned)(uintptr_t)thread->param + 1;
    ExeTimeHiRes clock;
    ExeTimeHiResInit(&clock);
    bool haveToken = false;
    // Set by a wake of the signal event and by a finished operation (which
    // may have made its file's next one ready): work this worker may owe the
    // queue when it then keeps the token.
    bool owesQueue = false;
    HANDLE both[2] = {s_destroyEvent, s_signalEvent};
    // Outside its idle procedures a worker runs completion procedures, which
    // must not block on the workers.
    ExeTlsFailWaitCallSet(1);

    for (;;) {
        DWORD waitMs = INFINITE;
        bool taken = false;
        if (!haveToken) {
            haveToken = taken = InterlockedIncrement(&s_idleToken) == 0;
            if (!haveToken)
                InterlockedDecrement(&s_idleToken);
        }
        if (haveToken) {
            waitMs = ExeIdleProcsRun(ExeTimeHiResGetMs(&clock), workerNumber);
            if (waitMs) {
                InterlockedDecrement(&s_idleToken);
                haveToken = false;
            } else if (taken && owesQueue) {
                // From now on this worker leaves the queue to the other one,
                // which may be asleep: hand the work on.
                SetEvent(s_signalEvent);
            }
        }
        owesQueue = false;
        // A worker that keeps the token leaves the queue to the other one.
        if (!haveToken && W9xRunOne()) {
            waitMs = 0;
            owesQueue = true;
        }

        // The poll between rounds reads a flag: a system wait costs a round
        // trip to the Wine server.
        if (!waitMs) {
            if (s_destroyFlag)
                break;
            continue;
        }
        DWORD result = WaitForMultipleObjects(2, both, FALSE, waitMs);
        if (result == WAIT_OBJECT_0 || result == WAIT_FAILED)
            break;
        owesQueue = result == WAIT_OBJECT_0 + 1;
    }
    if (haveToken)
        InterlockedDecrement(&s_idleToken);
    return 0;
}

// Slot 2.
static void W9xInitialize() {
    // Every start of the back end comes here (each file open among them):
    // while both workers run there is nothing to do, and above all an exit
    // asked for before the main loop waits must not be reset.
    unsigned running = 0;
    for (HANDLE worker : s_workers)
        running += worker != nullptr;
    if (running == NUM_WORKERS)
        return;
    {
        CCritSectLock lock(Queue().lock);
        Queue().destroying = false;
    }
    s_destroyFlag = false;
    if (s_destroyEvent)
        ResetEvent(s_destroyEvent);
    else
        s_destroyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT(s_destroyEvent);
    if (!s_signalEvent)
        s_signalEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT(s_signalEvent);
    if (s_shutdownEvent)
        ResetEvent(s_shutdownEvent);
    else
        s_shutdownEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT(s_shutdownEvent);

    for (unsigned i = 0; i < NUM_WORKERS; ++i) {
        if (!s_workers[i])
            s_workers[i] = (HANDLE)ThreadCreate(W9xWorker, (void*)(uintptr_t)i, L"W9xWorker");
    }
}

// True when nothing is pending and nothing runs, except on the calling thread
// (the clean-up may run inside a completion procedure).
static bool W9xQueueIdle() {
    W9xQueue& q = Queue();
    if (!q.pending.IsEmpty())
        return false;
    DWORD self = GetCurrentThreadId();
    for (W9xEntry* entry = q.running.Head(); entry; entry = q.running.Next(entry)) {
        if (entry->runner != self)
            return false;
    }
    return true;
}

// Slot 3.  Every wait is bounded by timeoutMs (INFINITE: no bound), and a
// worker never waits for itself.
static void W9xDestroy(unsigned timeoutMs) {
    if (!s_destroyEvent)
        return;
    W9xQueue& q = Queue();
    DWORD start = GetTickCount();
    for (;;) {
        q.lock.Enter();
        bool idle = W9xQueueIdle();
        if (idle || GetTickCount() - start >= timeoutMs) {
            q.destroying = true;
            q.lock.Leave();
            break;
        }
        q.lock.Leave();
        Sleep(10);
    }

    s_destroyFlag = true;
    SetEvent(s_destroyEvent);
    bool leftRunning = false;
    for (unsigned i = NUM_WORKERS; i-- > 0;) {
        if (!s_workers[i])
            continue;
        if (GetThreadId(s_workers[i]) == GetCurrentThreadId() ||
            WaitForSingleObject(s_workers[i], timeoutMs) != WAIT_OBJECT_0)
            leftRunning = true;
        CloseHandle(s_workers[i]);
        s_workers[i] = nullptr;
    }
    W9xSockShutdown(timeoutMs);

    // A worker left running still waits on the events: keep them.
    if (leftRunning)
        return;
    CloseHandle(s_destroyEvent);
    CloseHandle(s_shutdownEvent);
    CloseHandle(s_signalEvent);
    s_destroyEvent = s_shutdownEvent = s_signalEvent = nullptr;
}

void ExeApiWakeWorker() {
    if (s_signalEvent)
        SetEvent(s_signalEvent);
}

static void W9xMainLoopExit() { SetEvent(s_shutdownEvent); }

static void W9xMainLoopRun() {
    SetEvent(s_signalEvent);
    WaitForSingleObject(s_shutdownEvent, INFINITE);
    ResetEvent(s_shutdownEvent);  // the exit belonged to this run
}

static void W9xSleep(unsigned ms) { Sleep(ms); }

static void W9xNotImplemented() { ASSERT_TEXT(false, "Not implemented"); }

static void* W9xAllocBuffer(unsigned bytes) { return MEM_ALLOC(bytes, 0); }

static void W9xFreeBuffer(void* block) { MemFree(block); }

static unsigned W9xReturnOne() { return 1; }

static unsigned W9xReturnZero() { return 0; }

static void W9xNothing() {}

static void W9xSocketSetNotifyProc(AsyncSocket*, SocketNotifyProc) { ASSERT_TEXT(false, "SocketSetNotifyProc"); }

// Slot 15.
static bool W9xWaitOp(OsFile*, unsigned key, unsigned timeoutMs) {
    W9xQueue& q = Queue();
    q.lock.Enter();
    W9xEntry* entry = q.pending.Head();
    while (entry && entry->key != key)
        entry = q.pending.Next(entry);
    if (!entry) {
        entry = q.running.Head();
        while (entry && entry->key != key)
            entry = q.running.Next(entry);
    }
    if (!entry) {
        q.lock.Leave();
        return true;
    }
    // A completion procedure cannot wait for its own operation.
    if (!timeoutMs || entry->runner == GetCurrentThreadId()) {
        q.lock.Leave();
        return false;
    }

    W9xWaiter waiter;
    waiter.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT(waiter.event);
    entry->waiters.LinkTail(&waiter);
    q.lock.Leave();

    bool done = WaitForSingleObject((HANDLE)waiter.event, timeoutMs) == WAIT_OBJECT_0;
    if (!done) {
        // The worker unlinks every waiter when the operation completes.
        CCritSectLock lock(q.lock);
        done = !waiter.link.IsLinked();
        waiter.link.Unlink();
    }
    CloseHandle((HANDLE)waiter.event);
    return done;
}

void ExeApiInit(ExeApi* table) {
    table->mainLoopExit = W9xMainLoopExit;
    table->mainLoopRun = W9xMainLoopRun;
    table->initialize = W9xInitialize;
    table->destroy = W9xDestroy;
    table->sleep = W9xSleep;
    table->notImplemented = W9xNotImplemented;
    table->allocBuffer = W9xAllocBuffer;
    table->freeBuffer = W9xFreeBuffer;
    W9xFileApiInit(table);  // slots 8 to 13, 16 and 17
    table->reserved14 = W9xReturnOne;
    table->waitOp = W9xWaitOp;
    W9xSockApiInit(table);  // slots 18 to 23 and 26
    table->socketSetNotifyProc = W9xSocketSetNotifyProc;
    table->reserved25 = W9xNothing;
    table->reserved27 = W9xReturnZero;
    table->reserved28 = W9xNothing;
    table->reserved29 = W9xNothing;
}
