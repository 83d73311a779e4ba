// Dates, clock times and durations as coded strings (temporary, like every
// result of the text interface).  Times are file times (100-ns units since
// 1601, UTC); they are shown in local time unless a flag says otherwise.
#pragma once

#include <stdint.h>

// Clock flags.
enum : unsigned {
    CONST_TIME_24H        = 1,  // 24-hour clock
    CONST_TIME_AMPM       = 2,  // show the am/pm word (never with CONST_TIME_24H)
    CONST_TIME_TWO_DIGITS = 4,  // hours "%02u"
    CONST_TIME_NO_LOCAL   = 8,  // take the time as it is, without conversion to local time
};

// Day name, day, month name and year.
const wchar_t* ConstTimeFormatDate(uint64_t time);
// Day, month and year as numbers, in one of two layouts.
const wchar_t* ConstTimeFormatDateShort(uint64_t time, bool flag);
// "hh:mm:ss", or "mm:ss" under an hour.
const wchar_t* ConstTimeFormatDuration(uint32_t seconds);
// A count of one unit of the duration splitter (TIME_UNIT_*, below 7).
const wchar_t* ConstTimeFormatElapsed(unsigned unit, uint32_t count);
// Seconds in the largest unit they fill.
const wchar_t* ConstTimeFormatElapsedSecs(uint32_t seconds);
// Hours and the minutes of the hour, with their unit names.
const wchar_t* ConstTimeFormatHoursMinutes(uint32_t seconds);
// The text id of a month's name (1 to 12) from the second table when flag
// is set, else from the first.
uint32_t ConstTimeGetMonthName(unsigned month, bool flag);
// Hour and minute by the clock flags.
const wchar_t* ConstTimeFormatClock(uint64_t time, unsigned flags);
