/*
 * Converts between 64-bit file times (100 ns units since 1601, UTC), calendar fields and a packed
 * date, and scales performance counter ticks to real time. It also reads the user's clock format,
 * creates GUIDs and fetches the computer and user names. Conversions go through the Windows
 * SYSTEMTIME structure. Failures in the conversions, GUID creation and name queries are reported
 * as zeros or empty text, so callers test the result itself.
 */
#include "base/os/win32/ostime.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exetime.h"
#include "base/rtl/str.h"

#include <string.h>

// Milliseconds are not carried over, so a file time turned into fields and back loses its fraction
// of a second.
static void OsTimeFromSystemTime(const SYSTEMTIME& st, OsTimeDesc* desc) {
    desc->year = st.wYear;
    desc->month = st.wMonth;
    desc->day = st.wDay;
    desc->dayOfWeek = st.wDayOfWeek;
    desc->hour = st.wHour;
    desc->minute = st.wMinute;
    desc->second = st.wSecond;
}

// Fails for values with the top bit set, which Windows does not accept as file times.
static bool OsTimeToSystemTime(uint64_t fileTime, SYSTEMTIME* st) {
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)fileTime;
    ft.dwHighDateTime = (DWORD)(fileTime >> 32);
    return FileTimeToSystemTime(&ft, st) != FALSE;
}

void OsTimeToDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERT(desc);
    SYSTEMTIME st;
    if (!OsTimeToSystemTime(fileTime, &st)) {
        // An all-zero description has month 0 and day 0, which no real date has, so failure can be
        // told apart.
        memset(desc, 0, sizeof(*desc));
        return;
    }
    OsTimeFromSystemTime(st, desc);
}

void OsTimeToLocalDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERT(desc);
    SYSTEMTIME utc, local;
    // The null zone means the machine's current one. This call applies the daylight saving rule of
    // the converted date, not that of today.
    if (!OsTimeToSystemTime(fileTime, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        memset(desc, 0, sizeof(*desc));
        return;
    }
    OsTimeFromSystemTime(local, desc);
}

// 2000 is a leap year and 1900 is not.
static bool OsTimeIsLeapYear(uint32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Takes the fields as UTC and ignores dayOfWeek. 0 means invalid input, though the very first
// instant of 1601 gives 0 as well. Without the range check a year of 67562 would narrow to 2026
// and pass.
uint64_t OsTimeFromDesc(const OsTimeDesc* desc) {
    ASSERT(desc);
    static const uint8_t s_monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Checked here, before the fields are narrowed to the system's 16 bits.
    if (desc->year < 1601 || desc->year > 30827 || desc->month < 1 || desc->month > 12 || desc->day < 1 ||
        desc->hour > 23 || desc->minute > 59 || desc->second > 59)
        return 0;
    // February 2024 gives 28 + 1 = 29, so the 29th passes and the 30th is refused.
    uint32_t days = s_monthDays[desc->month - 1] + (desc->month == 2 && OsTimeIsLeapYear(desc->year) ? 1 : 0);
    if (desc->day > days)
        return 0;

    SYSTEMTIME st = {};
    st.wYear = (WORD)desc->year;
    st.wMonth = (WORD)desc->month;
    st.wDay = (WORD)desc->day;
    st.wHour = (WORD)desc->hour;
    st.wMinute = (WORD)desc->minute;
    st.wSecond = (WORD)desc->second;
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft))
        return 0;
    return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
}

// The low half counts days from OS_TIME_PACKED_DAY0 and the high half minutes within the day; a
// minute is 600000000 units of 100 ns. 0x003C0001 means one day after that start, at 01:00.
// Widening to 64 bits first keeps the product from overflowing.
uint64_t OsTimeFromPackedDate(uint32_t packed) {
    uint64_t days = (packed & 0xFFFF) + (uint64_t)OS_TIME_PACKED_DAY0;
    uint64_t minutes = packed >> 16;
    return (days * 1440 + minutes) * 600000000ull;
}

unsigned OsTimeFormatFlags(const wchar_t* format) {
    ASSERT(format);
    unsigned flags = 0;
    bool h24 = false, marker = false;
    for (const wchar_t* p = format; *p; ++p) {
        // Looking one character ahead stays in bounds, since p[0] is not the terminator here.
        if (p[0] == L'h' && p[1] == L'h')
            flags |= OS_TIME_FORMAT_LEADING_ZERO;
        if (*p == L'H')
            h24 = true;
        if (*p == L't')
            marker = true;
    }
    // A 24-hour letter wins over an AM/PM marker. "hh:mm tt" gives leading zero and AM/PM, "H:mm"
    // only 24-hour.
    if (h24)
        flags |= OS_TIME_FORMAT_24H;
    else if (marker)
        flags |= OS_TIME_FORMAT_AMPM;
    return flags;
}

unsigned OsTimeGetLocaleFormat() {
    wchar_t format[81];
    // If the query fails the format is empty and the flags come out as 0.
    if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, format, 81))
        format[0] = 0;
    format[80] = 0;
    return OsTimeFormatFlags(format);
}

uint64_t OsTimeGetCounter() {
    LARGE_INTEGER counter;
    BOOL result = QueryPerformanceCounter(&counter);
    ASSERT(result);
    return (uint64_t)counter.QuadPart;
}

static uint64_t OsTimeFrequency() {
    LARGE_INTEGER frequency;
    // The frequency later serves as a divisor, so zero counts as failure too.
    BOOL result = QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0;
    ASSERT(result);
    return (uint64_t)frequency.QuadPart;
}

// ticks * scale / frequency without overflowing the product.
static uint64_t OsTimeScale(uint64_t ticks, uint64_t scale) {
    return ExeTimeScaleCounts(ticks, scale, OsTimeFrequency());
}

// The 32-bit result wraps after about 71 minutes, so it suits short intervals; the millisecond
// form keeps 64 bits.
uint32_t OsTimeCountsToUs(uint64_t ticks) { return (uint32_t)OsTimeScale(ticks, 1000000); }
uint64_t OsTimeCountsToMs(uint64_t ticks) { return OsTimeScale(ticks, 1000); }

typedef HRESULT(WINAPI* OsCoCreateGuidProc)(GUID*);

bool OsCreateGuid(void* guid) {
    ASSERT(guid);
    // Looked up once; a missing library stays missing.
    static OsCoCreateGuidProc s_create = [] {
        // The library is never released, because the stored function pointer is used by later
        // calls.
        HMODULE ole = LoadLibraryW(L"ole32.dll");
        return ole ? (OsCoCreateGuidProc)(void*)GetProcAddress(ole, "CoCreateGuid") : nullptr;
    }();
    // Built in a local and copied bytewise, so the caller's 16 bytes need no particular alignment
    // and never hold a half-made value.
    GUID made;
    if (s_create && SUCCEEDED(s_create(&made))) {
        memcpy(guid, &made, sizeof(made));
        return true;
    }
    memset(guid, 0, sizeof(GUID));
    return false;
}

void OsGetComputerName(unsigned chars, wchar_t* dst) {
    ASSERT(dst);
    if (!chars)
        return;
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    // On failure the buffer content is not defined, so it is made empty before the copy.
    if (!GetComputerNameW(name, &size))
        name[0] = 0;
    name[MAX_COMPUTERNAME_LENGTH] = 0;
    StrCopy(dst, name, chars);
}

void OsGetUserName(unsigned chars, wchar_t* dst) {
    ASSERT(dst);
    if (!chars)
        return;
    // Room for the longest Windows user name, 256 characters, and its terminator.
    wchar_t name[257];
    DWORD size = 257;
    if (!GetUserNameW(name, &size))
        name[0] = 0;
    name[256] = 0;
    StrCopy(dst, name, chars);
}

void OsFileOpenDacl(const wchar_t* path) {
    // The inherited access list already lets the installing user and the
    // administrators update the file; granting everyone full access would let
    // any user of the machine replace the game's data.
    ASSERT(path);
}
