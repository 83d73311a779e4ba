/*
 * Checks conversion between 64-bit times, packed dates and calendar fields, then clock format
 * flags, the performance counter, machine and user identity, and a file's access list. Times are
 * FILETIME values, 100-nanosecond steps since 1601, so system calls can serve as the reference for
 * local time. Bad input is reported by value: an impossible date becomes time 0, and a time beyond
 * the calendar becomes all-zero fields.
 */
#include "vxtest.h"
#include "dacl.h"
#include "base/os/win32/ostime.h"

#include <windows.h>

#include <string.h>

namespace {

void ExpectDesc(const OsTimeDesc& d, uint32_t y, uint32_t mo, uint32_t day, uint32_t wd, uint32_t h, uint32_t mi,
                uint32_t s) {
    EXPECT_EQ(d.year, y);
    EXPECT_EQ(d.month, mo);
    EXPECT_EQ(d.day, day);
    EXPECT_EQ(d.dayOfWeek, wd);
    EXPECT_EQ(d.hour, h);
    EXPECT_EQ(d.minute, mi);
    EXPECT_EQ(d.second, s);
}

TEST(OsTime, PackedDates) {
    OsTimeDesc d;
    OsTimeToDesc(OsTimeFromPackedDate(0), &d);
    ExpectDesc(d, 1900, 1, 1, 1, 0, 0, 0);  // a Monday
    // The low 16 bits count days from 1 January 1900 and the high 16 bits count minutes. Day 1
    // with 90 minutes is therefore 2 January, 01:30.
    OsTimeToDesc(OsTimeFromPackedDate(1 | (90u << 16)), &d);
    ExpectDesc(d, 1900, 1, 2, 2, 1, 30, 0);
    // Minutes beyond a day simply add.
    OsTimeToDesc(OsTimeFromPackedDate(0 | (1500u << 16)), &d);
    ExpectDesc(d, 1900, 1, 2, 2, 1, 0, 0);
}

TEST(OsTime, DescriptionRoundTrip) {
    OsTimeDesc in = {2006, 2, 28, 99, 13, 14, 15};  // the day of the week is ignored
    uint64_t t = OsTimeFromDesc(&in);
    ASSERT_NE(t, 0u);
    // One second is 10,000,000 steps, and a description has no smaller unit, so nothing may
    // remain.
    EXPECT_EQ(t % 10000000, 0u);
    OsTimeDesc out;
    OsTimeToDesc(t, &out);
    ExpectDesc(out, 2006, 2, 28, 2, 13, 14, 15);

    OsTimeDesc leap = {2004, 2, 29, 0, 0, 0, 0};
    EXPECT_NE(OsTimeFromDesc(&leap), 0u);
}

TEST(OsTime, InvalidDescriptionsGiveZero) {
    // 1900 has no 29 February, because a century year is a leap year only when divisible by 400.
    // 1600 lies before the first FILETIME year.
    const OsTimeDesc bad[] = {
        {2006, 2, 30, 0, 0, 0, 0}, {2006, 13, 1, 0, 0, 0, 0}, {2006, 0, 1, 0, 0, 0, 0},
        {2006, 1, 0, 0, 0, 0, 0},  {2006, 1, 1, 0, 24, 0, 0}, {2006, 1, 1, 0, 0, 60, 0},
        {1900, 2, 29, 0, 0, 0, 0}, {1600, 1, 1, 0, 0, 0, 0},  {67537, 1, 1, 0, 0, 0, 0},  // 67537 & 0xFFFF == 2001
    };
    for (const OsTimeDesc& d : bad)
        EXPECT_EQ(OsTimeFromDesc(&d), 0u) << d.year << "-" << d.month << "-" << d.day << " " << d.hour << ":" << d.minute;
}

TEST(OsTime, BeyondTheCalendarGivesZeros) {
    OsTimeDesc d;
    // Filled with a pattern, so a field the call leaves untouched would show.
    memset(&d, 0xAB, sizeof(d));
    OsTimeToDesc(~0ull, &d);
    ExpectDesc(d, 0, 0, 0, 0, 0, 0, 0);
}

TEST(OsTime, LocalDescriptionFollowsTheSystem) {
    // Day 40000 is 8 July 2009. The system call applies the daylight saving rules for that date,
    // and the result must agree with it.
    uint64_t t = OsTimeFromPackedDate(40000);
    SYSTEMTIME utc, local;
    FILETIME ft = {(DWORD)t, (DWORD)(t >> 32)};
    FileTimeToSystemTime(&ft, &utc);
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    OsTimeDesc d;
    OsTimeToLocalDesc(t, &d);
    ExpectDesc(d, local.wYear, local.wMonth, local.wDay, local.wDayOfWeek, local.wHour, local.wMinute, local.wSecond);
}

TEST(OsTime, DescriptionArgumentAsserts) {
    EXPECT_ASSERTION(OsTimeToDesc(0, nullptr), "desc");
}

TEST(OsTime, ClockFormatFlags) {
    const struct {
        // A small "h" selects the 12-hour clock. With "H" the 24-hour clock wins even if "tt" is
        // present.
        const wchar_t* format;
        unsigned       flags;
    } cases[] = {
        {L"HH:mm:ss", OS_TIME_FORMAT_24H},  // only a small "hh" asks for the zero
        {L"H:mm:ss", OS_TIME_FORMAT_24H},
        {L"h:mm:ss tt", OS_TIME_FORMAT_AMPM},
        {L"hh:mm tt", OS_TIME_FORMAT_AMPM | OS_TIME_FORMAT_LEADING_ZERO},
        {L"H:mm tt", OS_TIME_FORMAT_24H},
        {L"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OsTimeFormatFlags(c.format), c.flags) << c.format;
    EXPECT_LE(OsTimeGetLocaleFormat(), 7u);
}

TEST(OsTime, CounterConversions) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    uint64_t freq = (uint64_t)f.QuadPart;
    EXPECT_EQ(OsTimeCountsToMs(freq), 1000u);
    EXPECT_EQ(OsTimeCountsToUs(freq), 1000000u);
    // At 3 GHz a year is about 9.5e16 counts, and multiplying that by 1000 before dividing would
    // not fit in 64 bits.
    EXPECT_EQ(OsTimeCountsToMs(freq * 3600 * 24 * 365), 1000ull * 3600 * 24 * 365);  // no overflow
    uint64_t a = OsTimeGetCounter();
    Sleep(20);
    uint64_t b = OsTimeGetCounter();
    // Less than the 20 ms slept, as Sleep may end a little early by the timer's granularity.
    EXPECT_GE(OsTimeCountsToMs(b - a), 15u);
}

TEST(OsIdentity, GuidsAndNames) {
    uint8_t a[16], b[16], zero[16] = {};
    ASSERT_TRUE(OsCreateGuid(a));
    ASSERT_TRUE(OsCreateGuid(b));
    EXPECT_NE(memcmp(a, zero, 16), 0);
    EXPECT_NE(memcmp(a, b, 16), 0);

    wchar_t name[257];
    OsGetComputerName(257, name);
    EXPECT_GT(wcslen(name), 0u);
    wchar_t small[3];
    OsGetComputerName(3, small);
    // Three places hold the first two characters and the terminator.
    EXPECT_EQ(wcsncmp(small, name, 2), 0);
    EXPECT_EQ(small[2], 0);
    OsGetUserName(257, name);
    EXPECT_GT(wcslen(name), 0u);
}

}  // namespace

#include <aclapi.h>
#include <sddl.h>

#include <string>

namespace {

std::wstring FileDacl(const std::wstring& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // The returned `dacl` points into `sd`, so it is valid only as long as the descriptor is.
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &sd) != ERROR_SUCCESS)
        return L"?";
    return DaclText(sd, dacl, L"null");
}

TEST(OsIdentity, FileKeepsItsInheritedAccessList) {
    CreateDirectoryW(TestDataDir().c_str(), nullptr);
    std::wstring path = TestDataDir() + L"dacl.dat";
    ASSERT_TRUE(TestWriteFile(path, "", 0));
    std::wstring before = FileDacl(path);
    OsFileOpenDacl(path.c_str());
    EXPECT_EQ(FileDacl(path), before);
    // A null list would grant everyone full access, so it is ruled out separately.
    EXPECT_NE(FileDacl(path), L"null");
    DeleteFileW(path.c_str());
}

}  // namespace
