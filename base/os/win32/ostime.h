// Time descriptions, the performance counter and machine identity.
#pragma once

#include <windows.h>
#include <stdint.h>

// Calendar fields of a file time (100-ns units since 1601-01-01 UTC).
struct OsTimeDesc {
    uint32_t year;
    uint32_t month;      // 1-12
    uint32_t day;        // 1-31
    uint32_t dayOfWeek;  // 0 Sunday - 6
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
};

// Days from 1601-01-01 to 1900-01-01, the origin of packed dates.
constexpr uint32_t OS_TIME_PACKED_DAY0 = 109207;

// A time that is no calendar time (beyond the year 30827) gives all zeros.
void OsTimeToDesc(uint64_t fileTime, OsTimeDesc* desc);
void OsTimeToLocalDesc(uint64_t fileTime, OsTimeDesc* desc);
// The UTC file time of the fields (day of the week ignored), or 0 when they
// do not form a valid date.
uint64_t OsTimeFromDesc(const OsTimeDesc* desc);
// Low 16 bits: days since 1900-01-01; high 16 bits: minutes added to it.
uint64_t OsTimeFromPackedDate(uint32_t packed);

enum : unsigned {
    OS_TIME_FORMAT_24H         = 1,
    OS_TIME_FORMAT_AMPM        = 2,
    OS_TIME_FORMAT_LEADING_ZERO = 4,
};
// The clock format flags of the user's time format, and of a given format text.
unsigned OsTimeGetLocaleFormat();
unsigned OsTimeFormatFlags(const wchar_t* format);

uint64_t OsTimeGetCounter();
uint32_t OsTimeCountsToUs(uint64_t ticks);
uint64_t OsTimeCountsToMs(uint64_t ticks);

// A new GUID; false with 16 zero bytes when the system cannot make one.
bool OsCreateGuid(void* guid);

// The names from the system, empty when it refuses.
void OsGetComputerName(unsigned chars, wchar_t* dst);
void OsGetUserName(unsigned chars, wchar_t* dst);

// Files the program writes keep the access list they inherit from their
// folder; nothing is made writable by everyone.
void OsFileOpenDacl(const wchar_t* path);
