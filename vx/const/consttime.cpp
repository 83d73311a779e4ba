/*
 * Turns times and second counts into coded strings. The calendar functions first break the time
 * into an OsTimeDesc through Describe; the duration functions divide the seconds themselves or let
 * TimeSplitDuration pick a unit. The formatters then pass a layout text id to TextEncodeParams
 * with pairs of parameter slot and value, closed by a 0, and nested texts such as day names go in
 * as coded strings.
 */
#include "vx/const/consttime.h"

#include "base/os/win32/ostime.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "vx/const/const.h"

namespace {

#include "vx/const/consttimedata.inc"

enum : uint32_t {
    TEXT_DATE             = 1631,
    TEXT_DATE_SHORT       = 1630,
    TEXT_DATE_SHORT_OTHER = 61774,
    TEXT_DURATION         = 31895,
    TEXT_DURATION_MINUTES = 31896,
    TEXT_ELAPSED          = 1635,
    TEXT_HOURS_MINUTES    = 59835,
    TEXT_CLOCK_AMPM       = 1634,
    TEXT_CLOCK            = 100275,
    TEXT_AM               = 1632,
    TEXT_PM               = 1633,
};

// A number as literal text: "%02u" or "%u".
struct Digits {
    // Twelve characters hold the ten digits of the largest 32-bit value and the terminator.
    wchar_t text[12];
    Digits(uint32_t value, bool twoDigits) { StrPrintf(text, 12, twoDigits ? L"%02u" : L"%u", value); }
};

void Describe(uint64_t time, bool local, OsTimeDesc* desc) {
    if (local)
        OsTimeToLocalDesc(time, desc);
    else
        OsTimeToDesc(time, desc);
}

uint32_t DayName(unsigned dayOfWeek) {
    if (!CONST_CHECK(dayOfWeek < arrsize(s_dayStr)))
        return CONST_TEXT_NONE;
    return s_dayStr[dayOfWeek];
}

}  // namespace

uint32_t ConstTimeGetMonthName(unsigned month, bool flag) {
    if (!CONST_CHECK(month) || !CONST_CHECK_TEXT(month <= arrsize(s_monthStr), "month < arrsize(s_monthStr)"))
        return CONST_TEXT_NONE;
    return s_monthStr[month - 1][flag ? 1 : 0];
}

const wchar_t* ConstTimeFormatDate(uint64_t time) {
    OsTimeDesc desc;
    Describe(time, true, &desc);
    // A time past the calendar describes as all zeros: no month to name.
    uint32_t month = desc.month ? ConstTimeGetMonthName(desc.month, false) : CONST_TEXT_NONE;
    return TextEncodeParams(TEXT_DATE, TEXT_PARAM_CODED1, TextEncode(DayName(desc.dayOfWeek)), TEXT_PARAM_NUM1 + 1,
                            desc.day, TEXT_PARAM_CODED1 + 2, TextEncode(month), TEXT_PARAM_NUM1 + 3, desc.year, 0);
}

const wchar_t* ConstTimeFormatDateShort(uint64_t time, bool flag) {
    OsTimeDesc desc;
    Describe(time, true, &desc);
    return TextEncodeParams(flag ? TEXT_DATE_SHORT : TEXT_DATE_SHORT_OTHER, TEXT_PARAM_NUM1 + 1, desc.day,
                            TEXT_PARAM_NUM1 + 2, desc.month, TEXT_PARAM_NUM1 + 3, desc.year, 0);
}

const wchar_t* ConstTimeFormatDuration(uint32_t seconds) {
    // 3,725 seconds give hours 01, minutes 02 and seconds 05. Both values are needed by both
    // layouts, so they are made before the choice.
    Digits minutes(seconds / 60 % 60, true), secs(seconds % 60, true);
    // The short layout keeps minutes and seconds in slots 1 and 2, leaving slot 0, the hours,
    // unfilled.
    if (seconds < 3600)
        return TextEncodeParams(TEXT_DURATION_MINUTES, TEXT_PARAM_STR1 + 1, minutes.text, TEXT_PARAM_STR1 + 2,
                                secs.text, 0);
    // Two digits are a minimum width, so 360,000 seconds show 100 hours.
    Digits hours(seconds / 3600, true);
    return TextEncodeParams(TEXT_DURATION, TEXT_PARAM_STR1, hours.text, TEXT_PARAM_STR1 + 1, minutes.text,
                            TEXT_PARAM_STR1 + 2, secs.text, 0);
}

const wchar_t* ConstTimeFormatElapsed(unsigned unit, uint32_t count) {
    if (!CONST_CHECK_TEXT(unit < arrsize(s_unitStrs), "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)"))
        return TextEncode(CONST_TEXT_NONE);
    return TextEncodeParams(TEXT_ELAPSED, TEXT_PARAM_NUM1, count, TEXT_PARAM_CODED1, TextEncode(s_unitStrs[unit]), 0);
}

const wchar_t* ConstTimeFormatElapsedSecs(uint32_t seconds) {
    unsigned unit;
    uint32_t count;
    // The unit written here indexes s_unitStrs in ConstTimeFormatElapsed, so that table must
    // follow the splitter's unit order.
    TimeSplitDuration(seconds, &unit, &count);
    return ConstTimeFormatElapsed(unit, count);
}

const wchar_t* ConstTimeFormatHoursMinutes(uint32_t seconds) {
    // Leftover seconds are dropped: 7,509 seconds give 2 hours and 5 minutes.
    return TextEncodeParams(TEXT_HOURS_MINUTES, TEXT_PARAM_NUM1, seconds / 3600, TEXT_PARAM_CODED1,
                            TextEncode(s_unitStrs[TIME_UNIT_HOURS]), TEXT_PARAM_NUM1 + 1, seconds / 60 % 60,
                            TEXT_PARAM_CODED1 + 1, TextEncode(s_unitStrs[TIME_UNIT_MINUTES]), 0);
}

const wchar_t* ConstTimeFormatClock(uint64_t time, unsigned flags) {
    bool use24 = flags & CONST_TIME_24H, showAmPm = flags & CONST_TIME_AMPM;
    // The am/pm word has no place on a 24-hour clock; if both flags come in, the check fails and
    // the 24-hour flag wins.
    if (!CONST_CHECK(!showAmPm || !use24))
        showAmPm = false;
    OsTimeDesc desc;
    Describe(time, !(flags & CONST_TIME_NO_LOCAL), &desc);
    uint32_t hour = desc.hour;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    if (!use24)
        hour = hour % 12 ? hour % 12 : 12;
    Digits hourText(hour, flags & CONST_TIME_TWO_DIGITS), minuteText(desc.minute, true);
    if (!showAmPm)
        return TextEncodeParams(TEXT_CLOCK, TEXT_PARAM_STR1, hourText.text, TEXT_PARAM_STR1 + 1, minuteText.text, 0);
    // The word is chosen from desc.hour, because hour may already be folded to 12 hours and no
    // longer tells 9 from 21.
    return TextEncodeParams(TEXT_CLOCK_AMPM, TEXT_PARAM_STR1, hourText.text, TEXT_PARAM_STR1 + 1, minuteText.text,
                            TEXT_PARAM_CODED1 + 2, TextEncode(desc.hour < 12 ? TEXT_AM : TEXT_PM), 0);
}
