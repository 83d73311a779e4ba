// Game time: answered from the current property context's time context while
// event contexts run (so playback sees the recorded clock), else from the OS.
#pragma once

#include <stdint.h>

// 2001-01-01 00:00 UTC on the 100-ns scale since 1601.
constexpr uint64_t TIME_EPOCH_2001 = 126227808000000000ull;

struct TimeContext {
    uint64_t realTime;  // 0 until set
    uint32_t msCounter;
    uint32_t clockId;   // never 0 and never reused, unlike the context's address
};

enum TimeUnit : unsigned {
    TIME_UNIT_SECONDS, TIME_UNIT_MINUTES, TIME_UNIT_HOURS, TIME_UNIT_DAYS,
    TIME_UNIT_WEEKS, TIME_UNIT_MONTHS, TIME_UNIT_YEARS,
};

uint32_t TimeGetMs();
// Which clock TimeGetMs reads: the current time context's, or 0 for the OS
// clock.  Readings of two clocks cannot be compared; a context made later (at
// the address of one destroyed, say) is another clock.
uint32_t TimeGetClock();
uint32_t TimeGetRealMs();
uint64_t TimeGetFileTime();
uint32_t TimeGetSeconds();
uint32_t TimeGetMinutes();
uint64_t TimeSecondsToFileTime(uint32_t seconds);
uint32_t TimeFileTimeToSeconds(uint64_t fileTime);
void     TimeSplitDuration(uint32_t seconds, unsigned* unit, uint32_t* count);
void     TimeSetContext(uint64_t realTime, uint32_t msCounter);
uint32_t TimeAdvance(uint32_t ms);
void     TimeUseContextClock();
void     TimeUseRealClock();
