// The message of the day's data apart from its window: which sections of the
// file a player sees, the dated announcements, the links it may open and the
// agreement text's bytes.
#include "vx/ui/account/actmotddata.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "vxtest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 100-ns units since 1601 of a UTC date.
uint64_t MotdDate(int year, int month, int day, int hour, int minute = 0) {
    // Days since 1601-01-01 by counting years and months.
    static const int s_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    uint64_t days = 0;
    // Counts whole years before the date, so a year of 1601 adds nothing and 1603 adds 730 days.
    for (int y = 1601; y < year; ++y)
        days += leap(y) ? 366 : 365;
    // Adds the months already over, with the leap day counted once February is past. The month
    // must be 1 to 12, as it indexes the table.
    for (int m = 1; m < month; ++m)
        days += s_days[m - 1] + (m == 2 && leap(year) ? 1 : 0);
    // Days of the month start at 1: 2 January 1601 gives one elapsed day, which is 1440 minutes or
    // 864000000000 units.
    days += day - 1;
    return ((days * 24 + hour) * 60 + minute) * 600000000ull;
}

// Parses the text from memory as if it were a file that starts with a byte order mark. The size
// passed counts characters without the closing zero. The caller owns the handle and ends it with
// HandleClose.
HProfile MotdProfile(const wchar_t* text) {
    std::wstring body = std::wstring(1, (wchar_t)0xFEFF) + text;
    HProfile profile = ProfileCreate();
    ProfileParseText(profile, body.c_str(), (unsigned)body.size());
    return profile;
}

// Flattens a list to one string per entry, in list order: the literal header, or the text id in
// decimal when the entry has one. The strings are copies, so they outlive ActMotdListClear.
std::vector<std::wstring> Headers(const ActMotdList& list) {
    std::vector<std::wstring> out;
    for (const ActMotdEntry& e : list.entries)
        out.push_back(e.headerText == ACT_MOTD_TEXT_NONE ? std::wstring(e.header) : std::to_wstring(e.headerText));
    return out;
}

// A section without a flag line is for everyone, "exact" needs all its tokens and "partial" needs
// one of them. The mixed case and the tab between tokens are deliberate input. The chatFILTER
// section has no flags either, yet its header is in none of the expected lists.
const wchar_t kMotdFile[] =
    L"[Everyone]\nheader = Hello\ntext = \"Up, at last\"\n"
    L"[GermanEurope]\nexact = LangGerman LocEurope\nheader = Both\n"
    L"[FrenchOrGerman]\npartial = langfrench\tLANGGERMAN\nheader = Either\n"
    L"[Broken]\nexact = LangGerman LangKlingon\nheader = Never\n"
    L"[chatFILTER]\nheader = Filter\n"
    L"[America]\npartial = LocAmerica\nheader = Home\n";

}  // namespace

TEST(ActMotdData, SectionsByRegionAndLanguage) {
    LogQueueReader* log = LogQueueOpen(0);
    // Empties the queue first, so that lines logged earlier can't be taken for this test's.
    TestDrainLog(log);
    HProfile profile = MotdProfile(kMotdFile);
    struct Case {
        int32_t                   region;
        uint32_t                  language;
        std::vector<std::wstring> shown;
    };
    const Case cases[] = {
        {2, 3, {L"Hello", L"Both", L"Either"}},  // German in Europe
        {0, 3, {L"Hello", L"Either", L"Home"}},  // German in America
        {1, 2, {L"Hello", L"Either"}},           // French in Korea
        {-1, 0, {L"Hello", L"Home"}},            // no region counts as America
        {2, 0, {L"Hello"}},
    };
    for (const Case& c : cases) {
        ActMotdList list;
        ActMotdAddProfile(profile, ActMotdMask(c.region, c.language), &list);
        EXPECT_EQ(Headers(list), c.shown) << "region " << c.region << " language " << c.language;
        ActMotdListClear(&list);
        // The address comparison picks out the first case, which works because c is a reference
        // into the array and not a copy.
        if (&c == cases) {
            // The broken section costs one line; the others still show.
            const std::string lines = TestDrainLog(log);
            // The second search starts one past the first hit and so proves there is a single
            // line. If the first finds nothing, at + 1 wraps to 0 and the second covers the whole
            // text.
            const size_t      at = lines.find("Unknown flag token 'LangKlingon' in MotD file");
            EXPECT_NE(at, std::string::npos) << lines;
            EXPECT_EQ(lines.find("Unknown flag token", at + 1), std::string::npos) << lines;
        }
    }
    HandleClose(profile);
    LogQueueClose(log);

    // The language sets the bit of its own number and the region sets bit 16 + region: region 2
    // with language 3 gives 0x40000 + 0x8. Region -1 takes region 0's bit, 0x10000.
    EXPECT_EQ(ActMotdMask(2, 3), 0x40008u);
    EXPECT_EQ(ActMotdMask(-1, 6), 0x10040u);
}

// The commas survive in the body, but the blank after the first one does not.
TEST(ActMotdData, BodyKeepsItsCommas) {
    HProfile    profile = MotdProfile(L"[A]\nheader = x\ntext = one, two,three\n");
    ActMotdList list;
    ActMotdAddProfile(profile, ActMotdMask(0, 0), &list);
    // Stops here on an empty list, before entries[0] is read.
    ASSERT_EQ(list.entries.Count(), 1u);
    EXPECT_STREQ(list.entries[0].body, L"one,two,three");
    ActMotdListClear(&list);
    HandleClose(profile);
}

TEST(ActMotdData, DatedAnnouncements) {
    struct Case {
        uint64_t                  when;
        std::vector<std::wstring> shown;  // seasonal, then rotations A and B
        const char*               why;
    };
    // The numbers are text ids, which Headers turns into decimal strings. Outside a season just
    // the two rotation entries remain, and where windows overlap both seasonal entries come first.
    const Case cases[] = {
        {MotdDate(2027, 1, 1, 12), {L"99859", L"100073", L"100063"}, "January 1: window 5, not 4"},
        {MotdDate(2026, 12, 20, 0), {L"99859", L"100069", L"100057"}, "December: window 4"},
        {MotdDate(2026, 12, 12, 20), {L"100085", L"100061"}, "a window's start is outside it"},
        {MotdDate(2026, 4, 16, 0), {L"99841", L"99843", L"100071", L"100065"}, "windows 8 and 9 overlap"},
        {MotdDate(2026, 5, 20, 0), {L"100081", L"100057"}, "no season"},
    };
    for (const Case& c : cases) {
        ActMotdList list;
        ActMotdAddDated(c.when, &list);
        EXPECT_EQ(Headers(list), c.shown) << c.why;
        ActMotdListClear(&list);
    }
}

TEST(ActMotdData, WeeklyRotationsTurnOnMondayAfternoon) {
    // Minutes from the 2001 epoch to Monday 4 June 2001, 15:00; 600000000 units of 100 ns make a
    // minute.
    const uint32_t start = (uint32_t)((MotdDate(2001, 6, 4, 15) - TIME_EPOCH_2001) / 600000000ull);
    struct Case {
        uint32_t minutes;
        uint32_t a, b;
    };
    // A week is 10080 minutes, and the rows on either side of a turn differ by one minute to pin
    // the exact moment. The last row is smaller than start, where a plain unsigned subtraction
    // would wrap.
    const Case cases[] = {
        {start, 12, 28},
        {start - 1, 128, 30},  // the week before wraps to the lists' ends
        {start + 10080 - 1, 12, 28},
        {start + 10080, 130, 9},
        {start + 9 * 10080, 12, 92},  // A has come round, B has not
        {0, 131, 9},  // before the first week
    };
    for (const Case& c : cases) {
        // No expected value is 0, so an output left unwritten fails the comparison.
        uint32_t a = 0, b = 0;
        ActMotdRotations(c.minutes, &a, &b);
        EXPECT_EQ(a, c.a) << c.minutes;
        EXPECT_EQ(b, c.b) << c.minutes;
    }
}

// The scheme and the file ending match in either case. The ending is taken from the path alone:
// setup.exe in a query is accepted, run.bat before a # is refused, and the .com of a bare host is
// no file ending. An empty host, a blank or a backslash also refuses the link.
TEST(ActMotdData, OnlyWebPagesOpen) {
    struct Case {
        const wchar_t* target;
        bool           opens;
    };
    const Case cases[] = {
        {L"http://news.vexholm.test/update", true},
        {L"HTTPS://news.vexholm.test/a.html?file=setup.exe", true},
        {L"https://vexholm.com", true},
        {L"file:///C:/Windows/system32/calc.exe", false},
        {L"\\\\127.0.0.9\\share\\note.txt", false},
        {L"C:\\Vexholm\\Vx.exe", false},
        {L"http://news.vexholm.test/patch/Setup.EXE", false},
        {L"https://news.vexholm.test/run.bat#now", false},
        {L"http:///nohost", false},
        {L"http://host\\path", false},
        {L"http://host/a b", false},
        {L"javascript:alert(1)", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActMotdLinkIsOpenable(c.target), c.opens) << std::string(c.target, c.target + StrLen(c.target));
}

// The bytes are 16-bit characters, low byte first, and a zero character ends the text.
TEST(ActMotdData, AgreementTextBytes) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::wstring         text;
    };
    const Case cases[] = {
        {{0xFF, 0xFE, 'A', 0, 'b', 0}, L"Ab"},
        {{'A', 0, 0xFF, 0xFE}, L"A\xFEFF"},  // only a leading mark is skipped
        {{'A', 0, 'b'}, L"A"},               // an odd byte is dropped
        {{'A', 0, 0, 0, 'b', 0}, L"A"},
        {{0xFF, 0xFE}, L""},
        {{}, L""},
    };
    for (const Case& c : cases) {
        TArray<wchar_t> text;
        // An empty vector's data() may be null, so the call has to cope with a null pointer when
        // the size is 0.
        ActEulaTextFromBytes(c.bytes.data(), (uint32_t)c.bytes.size(), &text);
        // Even an empty text must hold its closing zero, or reading Ptr() as a string below would
        // run past the array.
        ASSERT_GE(text.Count(), 1u);
        EXPECT_EQ(std::wstring(text.Ptr()), c.text);
        // Comparing strings alone would miss leftovers behind an embedded zero: for A, 0, b the
        // count must be 2, not 4.
        EXPECT_EQ(text.Count(), c.text.size() + 1);
    }
}
