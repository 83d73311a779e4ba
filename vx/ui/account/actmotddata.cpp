/*
 * Decides which announcements are shown and prepares their texts, without touching a window. A
 * caller appends the matching profile sections, then the seasonal and weekly entries for the time,
 * and finally calls ActMotdFinish, which opens whichever entry came first. The entries own copies
 * of their strings until ActMotdListClear frees them. The link check and the agreement text
 * conversion stand apart from that list. Apart from constant tables nothing is kept between calls,
 * so results depend on the arguments and the flag token table.
 */
#include "vx/ui/account/actmotddata.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/services/tokentable.h"

namespace {

// Counts the terminator, so the longest flag token that can be looked up has 63 characters.
constexpr unsigned TOKEN_CHARS = 64;
constexpr unsigned ITEMS_MAX = 64;  // a text split at its commas by the profile
constexpr wchar_t  BOM = 0xFEFF;

constexpr int64_t  FILETIME_1970 = 116444736000000000ll;
constexpr int64_t  TICKS_PER_SECOND = 10000000;
constexpr uint32_t ROTATION_START = 222660;  // 2001-06-04 15:00 UTC, a Monday
constexpr uint32_t MINUTES_PER_WEEK = 10080;

// The position in the array is the week, so reordering changes what is shown when. With 9 and 6
// values the same pair returns after 18 weeks. A value needs a row in the matching text table
// below, or AddRotation adds nothing for it.
constexpr uint32_t s_rotationA[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
constexpr uint32_t s_rotationB[] = {28, 9, 14, 92, 6, 30};

struct Announcement {
    uint32_t value;
    uint32_t header;
    uint32_t body;
};
constexpr Announcement s_textsA[] = {
    {24, 100075, 100076},  {12, 100069, 100070},  {25, 100073, 100074},
    {23, 100081, 100082},  {128, 100085, 100086}, {129, 100079, 100080},
    {130, 100071, 100072}, {131, 100077, 100078}, {132, 100083, 100084},
};
constexpr Announcement s_textsB[] = {
    {28, 100057, 100058}, {9, 100065, 100066}, {14, 100063, 100064},
    {92, 100067, 100068}, {6, 100059, 100060}, {30, 100061, 100062},
};

// Month, day and hour of a window's edges; nextYear moves the end a year on.
struct Season {
    uint8_t  startMonth, startDay, startHour;
    uint8_t  endMonth, endDay, endHour;
    bool     nextYear;
    uint32_t header, body;
};
// Hours are UTC. Rows may overlap, as in mid-April, and then more than one entry is added. The
// window over the new year takes two rows with the same texts: ActMotdAddDated builds the edges
// from the current year, so in January the December row already means the coming December and the
// January row takes over.
constexpr Season s_seasons[] = {
    {1, 24, 20, 2, 7, 20, false, 99835, 99836},   {6, 20, 19, 7, 4, 19, false, 99845, 99846},
    {10, 11, 19, 11, 2, 20, false, 99855, 99856}, {12, 12, 20, 1, 2, 20, true, 99859, 99860},
    {1, 1, 0, 1, 2, 20, false, 99859, 99860},     {3, 7, 19, 3, 21, 19, false, 99837, 99838},
    {4, 1, 7, 4, 2, 7, false, 99839, 99840},      {4, 3, 19, 4, 17, 19, false, 99841, 99842},
    {4, 15, 19, 5, 6, 19, false, 99843, 99844},   {7, 17, 19, 7, 31, 19, false, 99847, 99848},
    {8, 18, 19, 9, 1, 19, false, 99849, 99850},   {9, 6, 19, 9, 20, 19, false, 99851, 99852},
    {10, 1, 7, 11, 1, 8, false, 99853, 99854},    {11, 14, 20, 11, 28, 20, false, 99857, 99858},
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before.
    y -= m <= 2;
    const int64_t  era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = (unsigned)(y - era * 400);
    // Days before the month in a year that starts in March. 1970-01-01 becomes month 10 of 1969:
    // (1530 + 2) / 5 = 306, which makes day 135080 of the fifth 400-year era, and 4 * 146097 +
    // 135080 - 719468 = 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (int64_t)doe - 719468;
}

int64_t YearOfDays(int64_t z) {
    z += 719468;
    const int64_t  era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = (unsigned)(z - era * 146097);
    // Takes the leap days out before dividing by 365. For day 0, doe is 135080 and (135080 - 92 +
    // 3) / 365 = 369; the month comes out as January, so the year is 369 + 1600 + 1 = 1970.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return (int64_t)yoe + era * 400 + (m <= 2);
}

int64_t SecondsAt(int64_t year, unsigned month, unsigned day, unsigned hour) {
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600;
}

void Add(ActMotdList* list, const wchar_t* header, const wchar_t* body, uint32_t headerText, uint32_t bodyText) {
    // The list gets its own copies, so callers may reuse their buffers. ActMotdFinish sets
    // expanded later.
    ActMotdEntry entry = {StrDup(header), StrDup(body), headerText, bodyText, false};
    list->entries.Add(entry);
}

template <class T, unsigned N> constexpr unsigned Count(const T (&)[N]) { return N; }

// The announcements carry placeholder strings: their text ids are shown.
void AddRotation(ActMotdList* list, const Announcement* table, unsigned count, uint32_t value) {
    for (unsigned i = 0; i < count; ++i)
        if (table[i].value == value)
            Add(list, L"...", L"...", table[i].header, table[i].body);
}

// A key's whole text: the profile splits an unquoted value at its commas.
void ReadText(HProfile profile, const wchar_t* section, const wchar_t* key, TArray<wchar_t>* text) {
    text->Clear();
    for (unsigned i = 0; i < ITEMS_MAX; ++i) {
        const wchar_t* item = ProfileGetString(profile, section, key, nullptr, i);
        if (!item)
            break;
        // Puts back the comma the profile split at, so the items \"a\" and \"b\" become \"a,b\"
        // again. Items past ITEMS_MAX are dropped.
        if (i)
            text->Add(L',');
        text->AddRange(item, StrLen(item));
    }
    // Added even when the key is missing, so Ptr() gives an empty string then.
    text->Add(0);
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t'; }

wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? (wchar_t)(c - L'A' + L'a') : c; }

bool StartsWithI(const wchar_t* text, const wchar_t* prefix) {
    // The prefix must be in lower case, as just the text is folded. A shorter text stops at its
    // terminator, which matches no prefix character.
    for (; *prefix; ++text, ++prefix)
        if (Lower(*text) != *prefix)
            return false;
    return true;
}

// What Windows would run rather than show.
bool IsProgramName(const wchar_t* begin, const wchar_t* end) {
    static const wchar_t* const s_extensions[] = {L".exe", L".com", L".bat", L".cmd", L".scr", L".pif", L".msi",
                                                 L".vbs", L".js",  L".jar", L".lnk", L".hta", L".cpl", L".reg"};
    const unsigned length = (unsigned)(end - begin);
    for (const wchar_t* ext : s_extensions) {
        const unsigned n = StrLen(ext);
        // The length test keeps end - n from pointing before begin.
        if (length >= n && StartsWithI(end - n, ext))
            return true;
    }
    return false;
}

}  // namespace

void ActMotdListClear(ActMotdList* list) {
    for (ActMotdEntry& entry : list->entries) {
        MemFree(entry.header);
        MemFree(entry.body);
    }
    list->entries.Clear();
}

uint32_t ActMotdMask(int32_t region, uint32_t language) {
    if (region < 0)
        region = 0;
    // The region takes the upper half and the language the lower: region 2 with language 3 gives
    // 0x40000 | 0x8 = 0x40008.
    uint32_t mask = 0;
    if (region < 16)
        mask |= 0x10000u << region;
    if (language < 16)
        mask |= 1u << language;
    return mask;
}

bool ActMotdParseFlags(const wchar_t* text, uint32_t* bits, wchar_t* unknown, unsigned room) {
    *bits = 0;
    if (unknown && room)
        unknown[0] = 0;
    if (!text)
        return true;
    const TokenTable* table = TokenTableGet(TOKEN_TABLE_MOTD_FLAGS);
    while (*text) {
        while (IsSpace(*text))
            ++text;
        const wchar_t* start = text;
        while (*text && !IsSpace(*text))
            ++text;
        const unsigned length = (unsigned)(text - start);
        // Reached after trailing blanks, which are not an error.
        if (!length)
            break;
        wchar_t  token[TOKEN_CHARS];
        uint32_t id = 0;
        const bool fits = length < TOKEN_CHARS;
        if (fits)
            StrCopy(token, start, length + 1);
        if (!fits || !TokenTableFind(table, token, &id)) {
            // The copy is cut to room, terminator included. The bits of the tokens before the
            // unknown one stay set, so a caller must not use them after false.
            if (unknown && room)
                StrCopy(unknown, start, length + 1 < room ? length + 1 : room);
            return false;
        }
        *bits |= id;
    }
    return true;
}

void ActMotdAddProfile(HProfile profile, uint32_t mask, ActMotdList* list) {
    if (!profile)
        return;
    TArray<wchar_t>  header, body;
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const wchar_t* section = ProfileSectionEnumNext(sections)) {
        // The word filter keeps its lists in the same file.
        if (!StrCmpI(section, L"ChatFilter"))
            continue;
        uint32_t exact = 0, partial = 0;
        wchar_t  unknown[TOKEN_CHARS];
        // The second parse is skipped when the first fails, so unknown still holds the offending
        // token for the log.
        if (!ActMotdParseFlags(ProfileGetString(profile, section, L"exact", L"", 0), &exact, unknown, TOKEN_CHARS) ||
            !ActMotdParseFlags(ProfileGetString(profile, section, L"partial", L"", 0), &partial, unknown,
                               TOKEN_CHARS)) {
            LogMsg(LOG_WARNING, L"Unknown flag token '%s' in MotD file", unknown);
            continue;
        }
        // Each exact bit must be in the mask, but one shared partial bit is enough. With mask
        // 0x40008, exact 0x40000 passes and partial 0x3 does not. A section with neither key
        // passes for everyone.
        if ((exact & mask) != exact || (partial && !(partial & mask)))
            continue;
        ReadText(profile, section, L"header", &header);
        ReadText(profile, section, L"text", &body);
        Add(list, header.Ptr(), body.Ptr(), ACT_MOTD_TEXT_NONE, ACT_MOTD_TEXT_NONE);
    }
    HandleClose(sections);
}

void ActMotdRotations(uint32_t minutes, uint32_t* a, uint32_t* b) {
    const int64_t delta = (int64_t)minutes - ROTATION_START;
    int64_t       week = delta / MINUTES_PER_WEEK;
    // Division rounds toward zero, so times before the start are moved down to the earlier week.
    // Minute 0 gives -22 with a remainder, hence week -23.
    if (delta < 0 && delta % MINUTES_PER_WEEK)
        --week;
    // The remainder of a negative week is negative, so the length is added before the second
    // remainder. Week -23 gives index 4 of the first table, 131, and index 1 of the second, 9.
    const int64_t na = (int64_t)Count(s_rotationA), nb = (int64_t)Count(s_rotationB);
    *a = s_rotationA[((week % na) + na) % na];
    *b = s_rotationB[((week % nb) + nb) % nb];
}

void ActMotdAddDated(uint64_t fileTime, ActMotdList* list) {
    const int64_t now = ((int64_t)fileTime - FILETIME_1970) / TICKS_PER_SECOND;
    int64_t       days = now / 86400;
    if (now < 0 && now % 86400)
        --days;
    const int64_t year = YearOfDays(days);
    for (const Season& s : s_seasons) {
        const int64_t start = SecondsAt(year, s.startMonth, s.startDay, s.startHour);
        const int64_t end = SecondsAt(year + (s.nextYear ? 1 : 0), s.endMonth, s.endDay, s.endHour);
        // Both comparisons are strict, so the seconds of the edges themselves lie outside the
        // window.
        if (start < now && now < end)
            Add(list, L"...", L"...", s.header, s.body);
    }
    const uint32_t minutes = (uint32_t)((fileTime - TIME_EPOCH_2001) / (60 * TICKS_PER_SECOND));
    uint32_t       a = 0, b = 0;
    // The unsigned subtraction wraps for a time before 2001, so 0 is passed in that case.
    ActMotdRotations(fileTime < TIME_EPOCH_2001 ? 0 : minutes, &a, &b);
    AddRotation(list, s_textsA, Count(s_textsA), a);
    AddRotation(list, s_textsB, Count(s_textsB), b);
}

void ActMotdFinish(ActMotdList* list) {
    // Run this after the last append: Add leaves expanded false, and the first place is not
    // settled until the sources have been added.
    for (unsigned i = 0; i < list->entries.Count(); ++i)
        list->entries[i].expanded = i == 0;
}

bool ActMotdLinkIsOpenable(const wchar_t* target) {
    if (!target || !target[0])
        return false;
    const wchar_t* rest = nullptr;
    if (StartsWithI(target, L"http://"))
        rest = target + 7;
    else if (StartsWithI(target, L"https://"))
        rest = target + 8;
    // No scheme, nothing after it, or a slash where the host should be.
    bool refused = !rest || !*rest || *rest == L'/';
    const wchar_t* path = nullptr;
    for (const wchar_t* p = target; !refused && *p; ++p) {
        if (*p == L'\\' || *p <= L' ' || *p == 0x7F)
            refused = true;
        else if (p >= rest && *p == L'/' && !path)
            path = p;
    }
    // Extensions are looked for in the path alone, so a host ending in .com passes. The path is
    // cut at the query or fragment: /x.EXE?a=1 is tested as /x.EXE and refused.
    if (!refused && path) {
        const wchar_t* end = path;
        while (*end && *end != L'?' && *end != L'#')
            ++end;
        refused = IsProgramName(path, end);
    }
    if (refused)
        LogMsg(LOG_WARNING, "Message of the day: a link that is not a web page was not opened");
    return !refused;
}

void ActEulaTextFromBytes(const void* bytes, uint32_t byteCount, TArray<wchar_t>* text) {
    text->Clear();
    const uint32_t units = bytes ? byteCount / 2 : 0;
    const uint8_t* data = (const uint8_t*)bytes;
    uint32_t       i = 0;
    if (units && (wchar_t)(data[0] | data[1] << 8) == BOM)
        i = 1;
    for (; i < units; ++i) {
        // Units are put together from bytes, low byte first, so the data needs no alignment. The
        // bytes FF FE 41 00 42 hold two whole units: the mark is skipped, 'A' is kept and the odd
        // 42 is dropped.
        const wchar_t unit = (wchar_t)(data[2 * i] | data[2 * i + 1] << 8);
        if (!unit)
            break;
        text->Add(unit);
    }
    text->Add(0);
}
