// The OS layer's clocks on the host.
#include "base/rtl/exe/exetime.h"

#include <time.h>

uint32_t ExeTimeGetMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)((uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u);
}

uint64_t ExeTimeGetFileTime() {
    // 1601-01-01 to 1970-01-01 in 100-ns units.
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (uint64_t)t.tv_sec * 10000000u + (uint64_t)t.tv_nsec / 100u + 116444736000000000ull;
}

// The calendar fields of a file time, in UTC for both (no time zones on the
// host); past the year 30827, as the system's conversion, all zeros.
#include "base/os/win32/ostime.h"

void OsTimeToDesc(uint64_t fileTime, OsTimeDesc* desc) {
    const uint64_t seconds = fileTime / 10000000u;
    const uint64_t days = seconds / 86400;  // since 1601-01-01, a Monday
    if (fileTime >= 0x7FFFFFFFFFFFFFFFull) {
        *desc = OsTimeDesc{};
        return;
    }
    // Civil date from days since 0000-03-01 (proleptic Gregorian).
    const uint64_t z = days + 584694;  // 1601-01-01 from 0000-03-01
    const uint64_t era = z / 146097, doe = z % 146097;
    const uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const uint64_t mp = (5 * doy + 2) / 153;
    const uint64_t month = mp < 10 ? mp + 3 : mp - 9;
    desc->year = (uint32_t)(yoe + era * 400 + (month <= 2));
    desc->month = (uint32_t)month;
    desc->day = (uint32_t)(doy - (153 * mp + 2) / 5 + 1);
    desc->dayOfWeek = (uint32_t)((days + 1) % 7);
    desc->hour = (uint32_t)(seconds / 3600 % 24);
    desc->minute = (uint32_t)(seconds / 60 % 60);
    desc->second = (uint32_t)(seconds % 60);
    if (desc->year > 30827)
        *desc = OsTimeDesc{};
}

void OsTimeToLocalDesc(uint64_t fileTime, OsTimeDesc* desc) { OsTimeToDesc(fileTime, desc); }
