/*
 * Answers time queries from one of two sources: the time context in the current property context's
 * slot when s_timeMode is 1, else the OS clock. A context starts zeroed with its own clock id,
 * takes its start from one TimeSetContext call and then moves by TimeAdvance. The remaining
 * functions convert between file time, seconds since 2001 and duration units.
 */
#include "base/rtl/time.h"
#include "base/rtl/prop.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exetime.h"
#include "base/rtl/mem.h"

#include <windows.h>

static volatile uint32_t s_timeMode;  // 1: context clock; else the OS clocks

static volatile LONG s_lastClockId;

static void* TimeContextCreate() {
    TimeContext* context = MEM_NEW_ZERO(TimeContext, 1);
    LONG id;
    do
        id = InterlockedIncrement(&s_lastClockId);
    while (!id);  // 0 names the OS clock
    context->clockId = (uint32_t)id;
    return context;
}
static void TimeContextDestroy(void* context) { MemFree(context); }
[[maybe_unused]] static const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_TIME, TimeContextCreate);
[[maybe_unused]] static const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_TIME, TimeContextDestroy);

// Callers take null as the OS clock.
static TimeContext* TimeGetContext() {
    return s_timeMode == 1 ? (TimeContext*)PropContextGetSlot(PROP_SLOT_TIME) : nullptr;
}

uint32_t TimeGetMs() {
    if (TimeContext* context = TimeGetContext()) {
        ASSERT(context->realTime);
        return context->msCounter;
    }
    return ExeTimeGetMs();
}

uint32_t TimeGetRealMs() { return ExeTimeGetMs(); }

uint32_t TimeGetClock() {
    TimeContext* context = TimeGetContext();
    return context ? context->clockId : 0;
}

uint64_t TimeGetFileTime() {
    if (TimeContext* context = TimeGetContext()) {
        ASSERT(context->realTime);
        return context->realTime;
    }
    return ExeTimeGetFileTime();
}

uint32_t TimeGetSeconds() { return TimeFileTimeToSeconds(TimeGetFileTime()); }

// A minute is 600000000 ticks of 100 ns, and 210379680 is TIME_EPOCH_2001 in minutes.
uint32_t TimeGetMinutes() { return (uint32_t)(TimeGetFileTime() / 600000000ull - 210379680ull); }

uint64_t TimeSecondsToFileTime(uint32_t seconds) { return (uint64_t)seconds * 10000000ull + TIME_EPOCH_2001; }

// Expects a time from 2001 on, since the subtraction is unsigned; the fraction of a second is
// dropped.
uint32_t TimeFileTimeToSeconds(uint64_t fileTime) { return (uint32_t)((fileTime - TIME_EPOCH_2001) / 10000000ull); }

// Picks the largest unit that fits at least once and rounds the count down: 90000 seconds give 1
// day, 59 stay 59 seconds, and 0 gives 0 seconds.
void TimeSplitDuration(uint32_t seconds, unsigned* unit, uint32_t* count) {
    // Indexed by TimeUnit, so the order must match the enum.
    static const uint32_t s_unitSeconds[] = {1, 60, 3600, 86400, 604800, 2629744, 31556926};
    unsigned u = TIME_UNIT_YEARS;
    while (u > TIME_UNIT_SECONDS && seconds < s_unitSeconds[u])
        --u;
    *unit = u;
    *count = seconds / s_unitSeconds[u];
}

void TimeSetContext(uint64_t realTime, uint32_t msCounter) {
    TimeContext* context = (TimeContext*)PropContextGetSlot(PROP_SLOT_TIME);
    ASSERT(context);
    ASSERT(realTime);
    // A nonzero realTime marks the context as set, so it can be set only once.
    ASSERT(!context->realTime);
    context->realTime = realTime;
    context->msCounter = msCounter;
}

uint32_t TimeAdvance(uint32_t ms) {
    TimeContext* context = (TimeContext*)PropContextGetSlot(PROP_SLOT_TIME);
    ASSERT(context);
    ASSERT(context->realTime);
    // Widened before multiplying, as 32 bits would overflow from 429497 ms on.
    context->realTime += (uint64_t)ms * 10000ull;
    context->msCounter += ms;
    return context->msCounter;
}

void TimeUseContextClock() { s_timeMode = 1; }
void TimeUseRealClock() { s_timeMode = 2; }
