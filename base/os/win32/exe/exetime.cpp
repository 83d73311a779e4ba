/*
 * Provides the millisecond clocks, the timers and the idle procedures. The clocks rest on
 * timeGetTime plus an offset fixed once at load, and the high-resolution clock refines that with
 * the performance counter. Timers sit in a queue ordered by due time, and a single thread, started
 * with the first timer, calls each procedure outside the lock and reschedules it by its return
 * value. Deleted timers go through a list, which that thread or the shutdown frees. Idle
 * procedures are a separate locked array, copied and run by ExeIdleProcsRun.
 */
#include "base/rtl/exe/exetime.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/rtl/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/err.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/priq.h"
#include "base/rtl/prop.h"

#include <windows.h>
#include <mmsystem.h>

// Clocks.

static volatile LONG s_msOffset;  // 0 until fixed

// Moves the clock so that it starts less than 66 seconds before 0x80000000 or before the wrap to
// 0, depending on bit 7 of t; code that mishandles either crossing then shows it soon after start.
// For t = 0x00012345 bit 7 is clear, so start is 0xFFFF2345, the offset 0xFFFE0001 and the first
// reading 0xFFFF2346, about 56 seconds before the wrap.
static uint32_t ExeTimeFixOffset(uint32_t t) {
    uint32_t start = 0x7FFF0000u | (t & 0xFFFFu) | ((~t & 0x80u) << 24);
    // The low 16 bits of the difference are zero, so setting bit 0 adds exactly 1 ms.
    uint32_t offset = (start - t) | 1u;  // never 0: 0 means "not fixed yet"
    // Only the first thread stores its offset; the others return that one, so all of them read the
    // same clock.
    InterlockedCompareExchange(&s_msOffset, (LONG)offset, 0);
    return (uint32_t)s_msOffset;
}

uint32_t ExeTimeGetMs() {
    uint32_t t = timeGetTime();
    uint32_t offset = (uint32_t)s_msOffset;
    if (!offset)
        offset = ExeTimeFixOffset(t);
    return t + offset;
}

uint64_t ExeTimeGetFileTime() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
}

// Fix the offset before main, as the first clock read may come from any thread.
[[maybe_unused]] static const uint32_t s_fixAtLoad = ExeTimeGetMs();

static uint64_t ExeTimeReadCounter() {
    LARGE_INTEGER counter;
    BOOL result = QueryPerformanceCounter(&counter);
    ASSERT(result);
    return (uint64_t)counter.QuadPart;
}

void ExeTimeHiResInit(ExeTimeHiRes* clock) {
    LARGE_INTEGER frequency;
    BOOL result = QueryPerformanceFrequency(&frequency);
    ASSERT(result);
    clock->frequency = (uint64_t)frequency.QuadPart;
    clock->counterBase = ExeTimeReadCounter();
    clock->msBase = clock->last = ExeTimeGetMs();
}

// Measures the time since the base twice, as h by the counter and as d by the millisecond clock,
// and trusts the counter while the two stay within 100 ms of each other.
uint32_t ExeTimeHiResGetMs(ExeTimeHiRes* clock) {
    uint64_t counter = ExeTimeReadCounter();
    uint32_t m = ExeTimeGetMs();
    // A counter behind its base (another processor's) reads as very far ahead.
    uint64_t scaled = ExeTimeScaleCounts(counter - clock->counterBase, 1000, clock->frequency);
    // The cap keeps the signed subtractions below from overflowing and is still far enough from d
    // to force a new base.
    int64_t h = scaled > (1ull << 40) ? (1ll << 40) : (int64_t)scaled;
    int64_t d = ExeTimeDiff(m, clock->msBase);

    // Starts again from the later of the last result and the millisecond clock, so that the
    // correction does not step back. With a base of 5000, h = 250 and d = 100, m is 5100; if the
    // last result was 5240, then 5240 is returned and becomes the new base.
    if (h - d > 100 || d - h > 100) {
        uint32_t result = ExeTimeDiff(clock->last, m) >= 0 ? clock->last : m;
        clock->counterBase = counter;
        clock->msBase = clock->last = result;
        return result;
    }
    uint32_t result = clock->msBase + (uint32_t)h;
    clock->last = result;
    // Moves the base on by one second in both units. As frequency counts are exactly 1000 ms,
    // nothing is lost to rounding, and the spans stay short: h = 1500 becomes about 500 at the
    // next call.
    if (h > 1000 && d > 1000) {
        clock->counterBase += clock->frequency;
        clock->msBase += 1000;
    }
    return result;
}

// Timers.

struct ExeTimer {
    CPriLink        priLink;  // priority: the due time
    ExeTimerProc    proc;
    void*           param;
    PropContext*    context;
    // Linked from ExeTimerDelete until the timer is freed; the timer thread takes a linked one as
    // deleted and does not reschedule it.
    TLink<ExeTimer> deleteLink;
    // Limits the warning about negative delays to one per timer.
    bool            negativeLogged;
};

namespace {
// The lock guards the queue, the delete list and the run flag. currentProc is also cleared and
// polled outside it, which is why it is volatile.
struct TimerState {
    CCritSect              lock;
    TPriQueue<ExeTimer>    timerProcs{offsetof(ExeTimer, priLink)};
    TList<ExeTimer>        deleteList{offsetof(ExeTimer, deleteLink)};
    ExeTimerProc volatile  currentProc = nullptr;
    HANDLE                 thread = nullptr;
    DWORD                  threadId = 0;
    HANDLE                 wakeEvent = nullptr;
    volatile bool          run = false;
};
}  // namespace

// Made on first use and never destroyed: the timer thread may outlive the
// exit-time clean-up when it does not end in time.
static TimerState& Timers() {
    static TimerState* s_state = new TimerState;
    return *s_state;
}

// Under the timer lock.  onlyEarlier: a scheduled timer never moves later.
static void ExeTimerSchedule(ExeTimer* timer, int delayMs, bool onlyEarlier) {
    TimerState& t = Timers();
    // Callers sort out EXE_TIMER_UNSCHEDULED before they come here, so any other negative delay is
    // taken as a mistake and replaced by a fixed one.
    if (delayMs < 0) {
        if (!timer->negativeLogged) {
            timer->negativeLogged = true;
            LogMsg(LOG_WARNING, "ExeTimer: negative sleep from %p", (void*)timer->proc);
        }
        delayMs = (int)EXE_TIMER_NEGATIVE_DELAY_MS;
    }
    uint32_t due = ExeTimeGetMs() + (uint32_t)delayMs;
    if (timer->priLink.IsLinked()) {
        // With a timer due at 1000, a request for 1200 changes nothing, while one for 900 replaces
        // it.
        if (onlyEarlier && !PriqBefore(due, timer->priLink.Priority()))
            return;
        timer->priLink.Unlink();
    }
    t.timerProcs.Add(timer, due);
    // Only a new head shortens the thread's wait. Behind another timer no signal is needed, as the
    // thread wakes for that one first and then looks again.
    if (t.timerProcs.Head() == timer)
        SetEvent(t.wakeEvent);
}

// Under the timer lock.
static void ExeTimerFreeDeleted() {
    TimerState& t = Timers();
    while (ExeTimer* timer = t.deleteList.Head()) {
        timer->deleteLink.Unlink();
        // A deleted timer may still be scheduled, so it has to leave the queue before its memory
        // goes.
        timer->priLink.Unlink();
        delete timer;
    }
}

static unsigned ExeTimerThread(ThreadRecord*) {
    TimerState& t = Timers();
    t.lock.Enter();
    while (t.run) {
        // Deleted timers go before the next one is picked, under the same lock, so no new call of
        // a procedure begins once ExeTimerDelete has listed its timer. It is also the only place
        // in the loop that frees, so a timer deleted during its own call is still valid when the
        // call returns.
        ExeTimerFreeDeleted();
        DWORD waitMs = INFINITE;
        if (ExeTimer* timer = t.timerProcs.Head()) {
            int32_t due = ExeTimeDiff(timer->priLink.Priority(), ExeTimeGetMs());
            if (due > 0) {
                waitMs = (DWORD)due;
            } else {
                // Taken out before the call, so that the procedure may schedule its own timer
                // anew.
                timer->priLink.Unlink();
                t.currentProc = timer->proc;
                // The procedure runs without the lock, so it may itself create, change or delete
                // timers, and other threads are not held up.
                t.lock.Leave();

                PropContextSet(timer->context);
                int next = timer->proc(timer->param);
                PropContextSet(nullptr);

                t.currentProc = nullptr;
                t.lock.Enter();
                // A timer deleted meanwhile is freed at the top of the loop.
                if (next != EXE_TIMER_UNSCHEDULED && !timer->deleteLink.IsLinked())
                    ExeTimerSchedule(timer, next, true);
                // Looks at the queue again without waiting, since further timers may have come due
                // during the call.
                continue;
            }
        }
        t.lock.Leave();
        // The event resets itself but stays set until a wait takes it, so a signal that arrives
        // between leaving the lock and this wait is not lost.
        WaitForSingleObject(t.wakeEvent, waitMs);
        t.lock.Enter();
    }
    t.lock.Leave();
    return 0;
}

void ExeTimerCreate(ExeTimer** out, ExeTimerProc proc, int delayMs, void* param, PropContext* context) {
    ExeTimer* timer = new ExeTimer;
    timer->proc = proc;
    timer->param = param;
    timer->context = context;
    timer->negativeLogged = false;

    TimerState& t = Timers();
    // Held until the timer is scheduled, so the procedure cannot start before the caller's pointer
    // is stored.
    CCritSectLock lock(t.lock);
    *out = timer;
    if (!t.thread) {
        if (!t.wakeEvent) {
            t.wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            if (!t.wakeEvent)
                ErrFatal("CreateEvent %u", (unsigned)GetLastError());
        }
        t.run = true;
        t.thread = (HANDLE)ThreadCreate(ExeTimerThread, nullptr, L"ExeTimer");
        // The new thread needs the lock held here before it does anything, so threadId is set
        // before any procedure can compare against it.
        t.threadId = GetThreadId(t.thread);
    }
    if (delayMs != EXE_TIMER_UNSCHEDULED)
        ExeTimerSchedule(timer, delayMs, false);
}

void ExeTimerSetDelay(ExeTimer* timer, int delayMs, unsigned flags) {
    TimerState& t = Timers();
    CCritSectLock lock(t.lock);
    if (delayMs == EXE_TIMER_UNSCHEDULED) {
        // "Never" is not earlier than any due time, so with the only-earlier flag the request is
        // ignored.
        if (!(flags & EXE_TIMER_ONLY_EARLIER))
            timer->priLink.Unlink();
        return;
    }
    ExeTimerSchedule(timer, delayMs, (flags & EXE_TIMER_ONLY_EARLIER) != 0);
}

// Hands the timer over to the delete list, and the caller must not use it afterwards. Without
// EXE_TIMER_WAIT a call that has already begun may still be running when this returns, so whatever
// its parameter points to must outlive that call.
void ExeTimerDelete(ExeTimer* timer, unsigned flags) {
    TimerState& t = Timers();
    ExeTimerProc proc;
    {
        CCritSectLock lock(t.lock);
        ASSERT(!timer->deleteLink.IsLinked());
        t.deleteList.LinkTail(timer);
        // Copied under the lock, because the timer thread may free the timer as soon as the lock
        // is released.
        proc = timer->proc;
    }
    if (!(flags & EXE_TIMER_WAIT))
        return;
    // A file completion procedure must not block the workers.
    ASSERT_TEXT(ExeTlsFailWaitCallGet() != 1, "AssertCanWait");
    // On the timer thread itself the procedure cannot be running elsewhere.
    if (GetCurrentThreadId() == t.threadId)
        return;
    // Polls without the lock, which the timer thread needs in order to go on. The comparison is by
    // procedure, so a call made for another timer with the same procedure is waited for too.
    while (t.currentProc == proc)
        Sleep(1);
}

bool ExeTimerGetDueTime(ExeTimer* timer, uint32_t* due) {
    CCritSectLock lock(Timers().lock);
    *due = timer->priLink.Priority();
    // The due time means something only when this is true.
    return timer->priLink.IsLinked();
}

// Idle procedures.

static CCritSect& IdleLock() {
    static CCritSect* s_lock = new CCritSect;
    return *s_lock;
}

static TArray<ExeIdleProc>& IdleProcs() {
    static TArray<ExeIdleProc>* s_idleProcs = new TArray<ExeIdleProc>;
    return *s_idleProcs;
}

void ExeIdleProcAdd(ExeIdleProc proc) {
    // The back end has to be running before one of its workers can be woken.
    ExeIoInit();
    {
        CCritSectLock lock(IdleLock());
        IdleProcs().Add(proc);
    }
    // The worker with the idle token may be asleep without a limit, since
    // the procedures it last ran asked for none: the new one runs now.
    ExeApiWakeWorker();
}

// Removes one entry per call, so a procedure added twice needs two calls. A pass that has already
// made its copy may still call the procedure after this returns.
void ExeIdleProcRemove(ExeIdleProc proc) {
    CCritSectLock lock(IdleLock());
    TArray<ExeIdleProc>& procs = IdleProcs();
    for (unsigned i = 0; i < procs.Count(); ++i) {
        if (procs[i] == proc) {
            // Fills the gap with the last entry, so the order of the procedures is not kept.
            procs[i] = procs.Last();
            procs.SetCount(procs.Count() - 1);
            return;
        }
    }
}

// Returns the shortest wait that any procedure asked for: 50, 10 and 200 give 10. Without
// procedures it stays 0xFFFFFFFF, which is the system's INFINITE.
unsigned ExeIdleProcsRun(unsigned timeMs, unsigned workerNumber) {
    PropContextSet(nullptr);
    // Copied out of the lock; passes run back to back, so the usual handful
    // of procedures is copied to the stack rather than to the heap.
    ExeIdleProc local[16];
    TArray<ExeIdleProc> many;
    const ExeIdleProc* procs = local;
    unsigned count;
    {
        CCritSectLock lock(IdleLock());
        const TArray<ExeIdleProc>& all = IdleProcs();
        count = all.Count();
        // Up to 16 procedures fit on the stack; the 17th moves the whole copy to the heap.
        if (count <= sizeof(local) / sizeof(local[0])) {
            for (unsigned i = 0; i < count; ++i)
                local[i] = all[i];
        } else {
            many = all;
            procs = many.Ptr();
        }
    }
    // Idle procedures may wait, for example in ExeTimerDelete; the 1 set after the loop forbids it
    // again on this thread.
    ExeTlsFailWaitCallSet(0);
    unsigned result = 0xFFFFFFFF;
    for (unsigned i = 0; i < count; ++i) {
        unsigned wait = procs[i](timeMs, workerNumber);
        if (wait < result)
            result = wait;
    }
    ExeTlsFailWaitCallSet(1);
    PropContextSet(nullptr);
    return result;
}

void ExeTimerShutdown(unsigned timeoutMs) {
    TimerState& t = Timers();
    if (t.thread) {
        t.lock.Enter();
        // The thread tests the flag only under the lock, and the event that follows ends a wait
        // already begun.
        t.run = false;
        t.lock.Leave();
        SetEvent(t.wakeEvent);
        // On the timer thread itself the first test fails, so there is no wait and the thread
        // counts as not ended.
        bool ended = t.threadId != GetCurrentThreadId() && WaitForSingleObject(t.thread, timeoutMs) == WAIT_OBJECT_0;
        CloseHandle(t.thread);
        t.thread = nullptr;
        t.threadId = 0;
        // A timer thread that has not ended may still use the rest.
        if (!ended)
            return;
    }
    if (t.wakeEvent) {
        CloseHandle(t.wakeEvent);
        t.wakeEvent = nullptr;
    }
    // Reached only when the timer thread has ended or was not running, so nothing else frees the
    // listed timers.
    CCritSectLock lock(t.lock);
    ExeTimerFreeDeleted();
    // Owners have to delete their scheduled timers before the exit processing gets here, and the
    // same goes for the removal of idle procedures.
    ASSERT_TEXT(t.timerProcs.IsEmpty(), "!s_timerProcs.Root()");
    CCritSectLock idleLock(IdleLock());
    ASSERT_TEXT(!IdleProcs().Count(), "!s_idleProcs.Count()");
}
