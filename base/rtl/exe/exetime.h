// Clocks, platform timers and idle procedures: declared for the runtime,
// implemented by the OS layer.
#pragma once

#include <stdint.h>

struct PropContext;

// Milliseconds, wrapping; starts just below a wrap so every comparison in the
// program must be a signed difference.
uint32_t ExeTimeGetMs();

// System time in 100-ns units since 1601-01-01 UTC.
uint64_t ExeTimeGetFileTime();

// Signed, wrap-safe difference of two millisecond times.
inline int32_t ExeTimeDiff(uint32_t a, uint32_t b) { return (int32_t)(a - b); }

// counts * unitsPerSecond / frequency without overflow for large counts
// (whole seconds and the remainder are scaled apart).
inline uint64_t ExeTimeScaleCounts(uint64_t counts, uint64_t unitsPerSecond, uint64_t frequency) {
    return counts / frequency * unitsPerSecond + counts % frequency * unitsPerSecond / frequency;
}

// Smooth milliseconds from the performance counter, kept within 100 ms of
// ExeTimeGetMs and never running backwards.  One record per thread.
struct ExeTimeHiRes {
    uint64_t frequency;
    uint64_t counterBase;
    uint32_t msBase;
    uint32_t last;
};
void     ExeTimeHiResInit(ExeTimeHiRes* clock);
uint32_t ExeTimeHiResGetMs(ExeTimeHiRes* clock);

// Platform timers: procedures fired on the thread "ExeTimer".  A procedure
// returns its next delay: -1 leaves the timer unscheduled, 0 or more
// reschedules it, any other negative value counts as 120000 ms (logged once).
struct ExeTimer;
typedef int (*ExeTimerProc)(void* param);

constexpr int      EXE_TIMER_UNSCHEDULED = -1;
constexpr uint32_t EXE_TIMER_NEGATIVE_DELAY_MS = 120000;

enum : unsigned {
    EXE_TIMER_ONLY_EARLIER = 1,  // ExeTimerSetDelay: never move a due time later; -1 does nothing
    EXE_TIMER_WAIT         = 1,  // ExeTimerDelete: wait until no call of the procedure runs
};

// Stores the timer in *out before it can fire; delay -1 creates it unscheduled.
void ExeTimerCreate(ExeTimer** out, ExeTimerProc proc, int delayMs, void* param, PropContext* context);
void ExeTimerSetDelay(ExeTimer* timer, int delayMs, unsigned flags);
// After the call the timer never fires again; the timer thread frees it.
void ExeTimerDelete(ExeTimer* timer, unsigned flags);
// Test seam: the due time of a scheduled timer; false when it is unscheduled.
bool ExeTimerGetDueTime(ExeTimer* timer, uint32_t* due);
// Exit-time: stops the timer thread (never waiting for itself).
void ExeTimerShutdown(unsigned timeoutMs);

// Idle procedures: run pass after pass by the worker that holds the idle
// token, with its high-resolution time and its number (1 or 2); each returns
// how long it may wait before it wants to run again.
typedef unsigned (*ExeIdleProc)(unsigned timeMs, unsigned workerNumber);
void     ExeIdleProcAdd(ExeIdleProc proc);
void     ExeIdleProcRemove(ExeIdleProc proc);
// The smallest wait asked for, 0xFFFFFFFF (no limit) with no procedure.
unsigned ExeIdleProcsRun(unsigned timeMs, unsigned workerNumber);
