// Key, action and time texts as coded strings.
#include "base/os/win32/osinput.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/prop.h"
#include "consttest.h"
#include "engine/text/text.h"
#include "vx/const/consttext.h"
#include "vx/const/consttime.h"
#include "vx/const/programmer/constkey.h"
#include "vx/lang/lang.h"
#include "vxtest.h"

#include <string>
#include <vector>

// Each test on a property context of its own, so it has its own text context.
class ConstTextCodes : public ConstChecks {
protected:
    // The base SetUp runs first and its TearDown last, so this fixture's context nests inside
    // whatever ConstChecks prepares. The current context is saved before the new one is installed;
    // after PropContextSet it could no longer be read back.
    void SetUp() override {
        ConstChecks::SetUp();
        m_saved = PropContextGet();
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        // KeyNames and OwnTextsAreNotEncrypted install their own character functions. Clearing the
        // function here keeps one test's layout from naming keys in the next.
        ConstKeySetCharFunc(nullptr);
        // The old context becomes current again before the test's own is destroyed, so the current
        // context is never one that is already gone.
        PropContextSet(m_saved);
        PropContextDestroy(m_context);
        ConstChecks::TearDown();
    }

private:
    // The context that was current before the test. It is only put back, not destroyed here.
    PropContext* m_saved = nullptr;
    // Owned by the fixture: created in SetUp, destroyed in TearDown.
    PropContext* m_context = nullptr;
};

// Wraps a coded string so that EXPECT_EQ compares its characters and not two pointers. The copy
// ends at the first zero unit, so the argument must be terminated and not null.
static std::wstring KeyTimeStr(const wchar_t* coded) { return coded; }

// The leading text id of a coded string.
static uint32_t IdOf(const wchar_t* coded) {
    // EXPECT_NE records a failed read but does not stop, so the caller still gets a value and its
    // own comparison runs too. Anything after the leading number, such as parameters, is ignored.
    uint64_t id = 0;
    EXPECT_NE(CodedNumberRead(coded, coded + wcslen(coded), &id), nullptr);
    return (uint32_t)id;
}

// 2026-03-15 (a Sunday) at hh:mm UTC; noon keeps the local date the same in
// every zone within eleven hours of UTC.
static uint64_t March15(unsigned hour, unsigned minute) {
    // The fourth field is the weekday, counted from 0 for Sunday, and the last one the seconds.
    // ConstTimeLocal below gives 6 for a Saturday.
    OsTimeDesc desc = {2026, 3, 15, 0, hour, minute, 0};
    return OsTimeFromDesc(&desc);
}

// Expected strings come from TextEncodeParams: a text id, then pairs of parameter code and value,
// then a closing 0. In this file codes 1 to 4 take a number, 7 to 9 plain characters and 10 to 12
// another coded text.
TEST_F(ConstTextCodes, Durations) {
    // Below one hour a different text is used, 31896 in place of 31895, and the hours parameter 7
    // is absent. Zero minutes are still written, as 00.
    EXPECT_EQ(KeyTimeStr(ConstTimeFormatDuration(59)), KeyTimeStr(TextEncodeParams(31896, 8, L"00", 9, L"59", 0)));
    // 3725 is 1 * 3600 + 2 * 60 + 5, hence 01, 02 and 05.
    EXPECT_EQ(KeyTimeStr(ConstTimeFormatDuration(3725)), KeyTimeStr(TextEncodeParams(31895, 7, L"01", 8, L"02", 9, L"05", 0)));
    // 59 * 60 + 59 is the last duration that takes the form without hours.
    EXPECT_EQ(KeyTimeStr(ConstTimeFormatDuration(3599)), KeyTimeStr(TextEncodeParams(31896, 8, L"59", 9, L"59", 0)));
    // 360000 seconds are exactly 100 hours. Two digits are a minimum width, so the hours grow to
    // three and do not wrap into days.
    EXPECT_EQ(KeyTimeStr(ConstTimeFormatDuration(360000)), KeyTimeStr(TextEncodeParams(31895, 7, L"100", 8, L"00", 9, L"00", 0)));

    // The same 3725 seconds as 1 hour and 2 minutes; the remaining 5 seconds are dropped. The
    // numbers go in parameters 1 and 2 and their unit names in 10 and 11.
    EXPECT_EQ(KeyTimeStr(ConstTimeFormatHoursMinutes(3725)),
              KeyTimeStr(TextEncodeParams(59835, 1, 1u, 10, TextEncode(1638), 2, 2u, 11, TextEncode(1637), 0)));
    // The first argument is the unit index and the second the count. Unit 1 is named by text 1637,
    // one after the seconds' 1636.
    EXPECT_EQ(KeyTimeStr(ConstTimeFormatElapsed(1, 5)), KeyTimeStr(TextEncodeParams(1635, 1, 5u, 10, TextEncode(1637), 0)));
    // The largest unit that fits at least once is chosen and the rest is cut off: 15 days hold two
    // whole weeks, so the count is 2 with text 1640. 2629744 is the first whole second past a
    // twelfth of 31556926, so it is just one month.
    struct { uint32_t seconds, count, unitName; } splits[] = {
        {59, 59, 1636}, {7200, 2, 1638}, {86400 * 15, 2, 1640}, {2629744, 1, 1641}, {31556926 * 3u, 3, 1642},
    };
    for (const auto& s : splits)
        EXPECT_EQ(KeyTimeStr(ConstTimeFormatElapsedSecs(s.seconds)),
                  KeyTimeStr(TextEncodeParams(1635, 1, s.count, 10, TextEncode(s.unitName), 0)))
            << s.seconds;
    // The units run from 0 to 6, texts 1636 to 1642, so 7 is the first index the check refuses.
    EXPECT_CHECKS(ConstTimeFormatElapsed(7, 1), "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)");
}

TEST_F(ConstTextCodes, ClockTimes) {
    // Added to the flags of each case, so that the results do not depend on the time zone of the
    // machine.
    const unsigned utc = CONST_TIME_NO_LOCAL;
    // Text 1634 goes with an am/pm word and 100275 without one. Minutes have two digits in each
    // row, while the hour is padded only with CONST_TIME_TWO_DIGITS. Without the 24-hour flag 13
    // becomes 13 - 12 = 1, and hour 0 becomes 12 with word 1632; noon stays 12 but takes 1633.
    struct Case {
        unsigned hour, minute, flags;
        uint32_t id;
        const wchar_t *hourText, *minuteText;
        uint32_t ampm;  // 0: no am/pm word
    } cases[] = {
        {0, 5, CONST_TIME_AMPM, 1634, L"12", L"05", 1632},
        {13, 7, CONST_TIME_24H, 100275, L"13", L"07", 0},
        {13, 7, 0, 100275, L"1", L"07", 0},
        {13, 7, CONST_TIME_TWO_DIGITS, 100275, L"01", L"07", 0},
        {12, 0, CONST_TIME_AMPM, 1634, L"12", L"00", 1633},
        {11, 59, CONST_TIME_AMPM | CONST_TIME_TWO_DIGITS, 1634, L"11", L"59", 1632},
        {0, 30, CONST_TIME_24H | CONST_TIME_TWO_DIGITS, 100275, L"00", L"30", 0},
    };
    for (const Case& c : cases) {
        // A case without a word must lack parameter 12 altogether, since an empty one would give a
        // different coded string.
        const wchar_t* expected =
            c.ampm ? TextEncodeParams(c.id, 7, c.hourText, 8, c.minuteText, 12, TextEncode(c.ampm), 0)
                   : TextEncodeParams(c.id, 7, c.hourText, 8, c.minuteText, 0);
        EXPECT_EQ(KeyTimeStr(ConstTimeFormatClock(March15(c.hour, c.minute), c.flags | utc)), KeyTimeStr(expected))
            << c.hour << ":" << c.minute << " flags " << c.flags;
    }
}

// A 24-hour clock with an am/pm word is a contradiction in the flags. Either flag alone passes, as
// the cases in ClockTimes show.
TEST(ConstTimeDeath, TwentyFourHoursWithAmPmAsserts) {
    EXPECT_ASSERTION(ConstTimeFormatClock(March15(0, 5), CONST_TIME_24H | CONST_TIME_AMPM), "!showAmPm || !use24");
}

TEST_F(ConstTextCodes, Dates) {
    // Noon matters here because the date calls take no CONST_TIME_NO_LOCAL and so follow the local
    // zone.
    uint64_t noon = March15(12, 0);
    // Weekday and month go in as nested texts: 1592 is the first weekday name, for Sunday, and
    // 1608 is 1606 + 2 for the third month.
    EXPECT_EQ(KeyTimeStr(ConstTimeFormatDate(noon)),
              KeyTimeStr(TextEncodeParams(1631, 10, TextEncode(1592), 2, 15u, 12, TextEncode(1608), 4, 2026u, 0)));
    // The flag changes just the text id, 1630 or 61774; day, month and year keep the same
    // parameters.
    EXPECT_EQ(KeyTimeStr(ConstTimeFormatDateShort(noon, true)), KeyTimeStr(TextEncodeParams(1630, 2, 15u, 3, 3u, 4, 2026u, 0)));
    EXPECT_EQ(KeyTimeStr(ConstTimeFormatDateShort(noon, false)), KeyTimeStr(TextEncodeParams(61774, 2, 15u, 3, 3u, 4, 2026u, 0)));

    // Months count from 1, and the flag selects a second run of twelve names right after the
    // first: 1606 to 1617, then 1618 to 1629.
    EXPECT_EQ(ConstTimeGetMonthName(1, false), 1606u);
    EXPECT_EQ(ConstTimeGetMonthName(12, false), 1617u);
    EXPECT_EQ(ConstTimeGetMonthName(1, true), 1618u);
    EXPECT_EQ(ConstTimeGetMonthName(12, true), 1629u);
    // The inner EXPECT_EQ checks the returned fallback while the outer macro checks the reported
    // condition. Month 0 and month 13 fail different conditions. As 12 passes the second one and
    // 13 does not, the table has 13 entries, counting entry 0.
    EXPECT_CHECKS(EXPECT_EQ(ConstTimeGetMonthName(0, false), CONST_TEXT_NONE), "month");
    EXPECT_CHECKS(EXPECT_EQ(ConstTimeGetMonthName(13, true), CONST_TEXT_NONE), "month < arrsize(s_monthStr)");

    // A time past the calendar has no month: it formats without a check.
    EXPECT_EQ(KeyTimeStr(ConstTimeFormatDate(~0ull)),
              KeyTimeStr(TextEncodeParams(1631, 10, TextEncode(1592), 2, 0u, 12, TextEncode(CONST_TEXT_NONE), 4, 0u, 0)));
}

// Letter keys have the code of their US letter, 89 for Y and 90 for Z. Other keys go on to
// OsKeyToChar, so the rest of the layout is unchanged.
static wchar_t GermanLayout(unsigned key) {
    // Y and Z trade places on a German keyboard.
    return key == 89 ? L'Z' : key == 90 ? L'Y' : OsKeyToChar(key);
}
// Answers for whatever key it is asked about, so an X in a name shows that the character function
// was used for that key.
static wchar_t EveryKeyTypesX(unsigned) { return L'X'; }

TEST_F(ConstTextCodes, KeyNames) {
    // The US layout under Wine: a letter key by its character.
    EXPECT_EQ(KeyTimeStr(ConstKeyGetKeyName(65)), KeyTimeStr(TextEncodeParams(8, 7, L"A", 0)));
    EXPECT_EQ(KeyTimeStr(ConstKeyGetKeyName(0)), KeyTimeStr(TextEncode(1521)));
    EXPECT_EQ(KeyTimeStr(ConstKeyGetKeyName(19)), KeyTimeStr(TextEncode(1540)));  // Delete

    // Keys without a visible character keep their name: Enter, Space, Tab,
    // Backspace, Esc, Shift, Ctrl, Alt, arrows, Print Screen and keys without a row.
    for (uint32_t key : {20u, 21u, 22u, 18u, 9u, 2u, 1u, 0u, 28u, 31u, 16u, 116u}) {
        // Text 8 is the form that carries a typed character. Another id means the key kept its
        // name, and encoding that id alone must give the same string, which proves that no
        // parameter follows it.
        const wchar_t* name = ConstKeyGetKeyName(key);
        EXPECT_NE(IdOf(name), 8u) << key;
        EXPECT_EQ(KeyTimeStr(name), KeyTimeStr(TextEncode(IdOf(name)))) << key;
    }
    // 116 has no row in the table. It still gets a name, but not the one of key 16.
    EXPECT_NE(IdOf(ConstKeyGetKeyName(16)), IdOf(ConstKeyGetKeyName(116)));

    // Numbered keys: F2, keypad 0 and 9, and 107 to 111.
    struct { uint32_t key, number; } numbered[] = {{33, 2}, {32, 1}, {43, 12}, {95, 0}, {104, 9}, {107, 1}, {111, 5}};
    // The id is read from the result, so this pins the number and not the wording. The number is
    // the offset in the key's own run: 43 - 31 = 12 for the function keys, 104 - 95 = 9 for the
    // keypad and 111 - 106 = 5 for the last run.
    for (const auto& n : numbered) {
        const wchar_t* name = ConstKeyGetKeyName(n.key);
        EXPECT_EQ(KeyTimeStr(name), KeyTimeStr(TextEncodeParams(IdOf(name), 1, n.number, 0))) << n.key;
    }

    ConstKeySetCharFunc(GermanLayout);
    EXPECT_EQ(KeyTimeStr(ConstKeyGetKeyName(89)), KeyTimeStr(TextEncodeParams(8, 7, L"Z", 0)));
    // The keypad is never asked for its character.
    ConstKeySetCharFunc(EveryKeyTypesX);
    // 91 lies just past the letters. Had its character been asked for, the name would carry
    // parameter 7 and differ from its bare id; 90, the last letter, does take the X.
    EXPECT_EQ(KeyTimeStr(ConstKeyGetKeyName(91)), KeyTimeStr(TextEncode(IdOf(ConstKeyGetKeyName(91)))));
    EXPECT_EQ(KeyTimeStr(ConstKeyGetKeyName(90)), KeyTimeStr(TextEncodeParams(8, 7, L"X", 0)));
}

// Input codes start at 128 and have two names, one for the key and one for the action, with
// separate texts.
TEST_F(ConstTextCodes, InputAndActionNames) {
    EXPECT_EQ(KeyTimeStr(ConstKeyGetKeyName(128)), KeyTimeStr(TextEncode(1417)));
    EXPECT_EQ(KeyTimeStr(ConstKeyGetActionName(128)), KeyTimeStr(TextEncode(1418)));
    EXPECT_EQ(KeyTimeStr(ConstKeyGetKeyName(297)), KeyTimeStr(TextEncode(93719)));
    EXPECT_EQ(KeyTimeStr(ConstKeyGetActionName(297)), KeyTimeStr(TextEncode(93720)));

    // Each row gives a code, the number expected in parameter 1 and the one in parameter 2, where
    // 0 stands for no second parameter. Code 231 is the third member of the group that starts at
    // 229, so 231 - 229 + 1 = 3 in group 1; 244 is the eighth of group 2.
    struct { uint32_t key, first, second; } groups[] = {
        {231, 3, 1}, {129, 1, 0}, {132, 4, 0}, {150, 1, 0}, {171, 8, 0}, {181, 2, 0}, {198, 9, 0},
        {201, 12, 0}, {244, 8, 2}, {245, 1, 3}, {262, 1, 4}, {277, 8, 5}, {278, 1, 6}, {293, 8, 7},
    };
    for (const auto& g : groups) {
        // Key and action names of a code must take the same numbers even where their text ids
        // differ.
        for (const wchar_t* name : {ConstKeyGetActionName(g.key), ConstKeyGetKeyName(g.key)}) {
            const wchar_t* expected = g.second ? TextEncodeParams(IdOf(name), 1, g.first, 2, g.second, 0)
                                               : TextEncodeParams(IdOf(name), 1, g.first, 0);
            EXPECT_EQ(KeyTimeStr(name), KeyTimeStr(expected)) << g.key;
        }
    }
    // Members of a group share their names; the codes after it do not.
    EXPECT_EQ(IdOf(ConstKeyGetActionName(229)), IdOf(ConstKeyGetActionName(236)));
    // 236 is the eighth and last member of its group, and 237 opens the next.
    EXPECT_NE(IdOf(ConstKeyGetActionName(236)), IdOf(ConstKeyGetActionName(237)));
    // 294 follows the last numbered group, which ends at 293, so its name has no parameter.
    EXPECT_EQ(KeyTimeStr(ConstKeyGetActionName(294)), KeyTimeStr(TextEncode(IdOf(ConstKeyGetActionName(294)))));

    // Action names test the lower and upper bound separately.
    EXPECT_CHECKS(ConstKeyGetActionName(127), "key >= CONST_KEY_FIRST");
    EXPECT_CHECKS(ConstKeyGetActionName(CONST_KEY_TERM), "key < CONST_KEY_TERM");
    // Key names need one comparison for both ends: 120 - 128 wraps round in unsigned arithmetic to
    // a huge index, which fails the same condition as a code that is too high.
    EXPECT_CHECKS(ConstKeyGetKeyName(120), "key - CONST_KEY_FIRST < arrsize(s_keyInfo)");
    EXPECT_CHECKS(ConstKeyGetKeyName(CONST_KEY_TERM), "key - CONST_KEY_FIRST < arrsize(s_keyInfo)");
}

// Keys by the virtual key their scan code has on the US layout.
TEST_F(ConstTextCodes, KeyTableLookups) {
    // Builds the LPARAM of a Windows key message: repeat count 1 in the low bits, the scan code
    // from bit 16 and the extended flag in bit 24. Scan code 0x53 with the flag gives 0x01530001.
    auto param = [](unsigned scan, bool extended) { return (LPARAM)(1 | scan << 16 | (extended ? 1 << 24 : 0)); };
    EXPECT_EQ(OsKeyFromMessage(VK_DELETE, param(0x53, true)), 19u);   // 0x2E extended: Delete
    // Same scan code as the line above; the extended flag alone separates the keypad point from
    // Delete.
    EXPECT_EQ(OsKeyFromMessage(VK_DECIMAL, param(0x53, false)), 92u); // 0x2E: keypad point
    EXPECT_EQ(OsKeyFromMessage(VK_DIVIDE, param(0x35, true)), 93u);   // 0xBF extended: keypad slash
}

// Nothing the client encodes itself is refused by the encrypted-id mask.
TEST_F(ConstTextCodes, OwnTextsAreNotEncrypted) {
    // The mask has to be in place before the names are encoded, because the loops below look for a
    // leading id of 0 in the results.
    TextSetEncryptedMask(CONST_TEXT_MASK_IDS, ConstTextGetEncryptedMask());
    // Makes the letter keys take the character form whatever the keyboard, so text 8 is covered as
    // well.
    ConstKeySetCharFunc(EveryKeyTypesX);
    for (uint32_t key = 0; key < CONST_KEY_TERM; ++key) {
        // Codes between the key map and the first input code name nothing, and ConstKeyGetKeyName
        // fails a check on them.
        if (key >= CONST_KEY_MAP_SIZE && key < CONST_KEY_FIRST)
            continue;
        EXPECT_NE(IdOf(ConstKeyGetKeyName(key)), 0u) << key;
        if (key >= CONST_KEY_FIRST) {
            EXPECT_NE(IdOf(ConstKeyGetActionName(key)), 0u) << key;
        }
    }
    // Languages 11 to 16 have no name of their own and give CONST_TEXT_NONE, so that text has to
    // encode too.
    for (TextLanguage language = 0; language < TEXT_LANGUAGES; ++language) {
        EXPECT_NE(IdOf(TextEncode(LangGetName(language))), 0u) << language;
        EXPECT_NE(IdOf(TextEncode(LangGetNativeName(language))), 0u) << language;
    }
    const uint32_t* mask = ConstTextGetEncryptedMask();
    // The ids that the time and key functions put out, tested against the mask itself. The two
    // loops add the weekday names and then the run of months, am/pm words, date and clock texts
    // and units.
    std::vector<uint32_t> timeIds = {8, 31895, 31896, 59835, 61774, 100275};
    for (uint32_t id = 1592; id <= 1598; ++id)
        timeIds.push_back(id);
    for (uint32_t id = 1606; id <= 1642; ++id)
        timeIds.push_back(id);
    // The mask holds one bit per text id, 32 to a word: id 100275 is bit 19 of word 3133, as 3133
    // * 32 = 100256.
    for (uint32_t id : timeIds)
        EXPECT_FALSE(mask[id / 32] >> (id % 32) & 1) << id;
}

// Run by the "const_tz" test under TZ=JST-9 (UTC+9): 2026-03-14 15:05 UTC is
// Sunday 2026-03-15 00:05 there.
class ConstTimeLocal : public ConstTextCodes {};

// GoogleTest skips tests with the DISABLED_ prefix unless told to run them, so an ordinary run in
// another zone does not fail here.
TEST_F(ConstTimeLocal, DISABLED_LocalTimesAreShownInTheZone) {
    OsTimeDesc utcDesc = {2026, 3, 14, 6, 15, 5, 0};
    uint64_t time = OsTimeFromDesc(&utcDesc);
    EXPECT_EQ(KeyTimeStr(ConstTimeFormatClock(time, CONST_TIME_AMPM)),
              KeyTimeStr(TextEncodeParams(1634, 7, L"12", 8, L"05", 12, TextEncode(1632), 0)));
    // With the local shift turned off the same moment is 15:05, shown as 3 with the other half-day
    // word.
    EXPECT_EQ(KeyTimeStr(ConstTimeFormatClock(time, CONST_TIME_AMPM | CONST_TIME_NO_LOCAL)),
              KeyTimeStr(TextEncodeParams(1634, 7, L"3", 8, L"05", 12, TextEncode(1633), 0)));
    EXPECT_EQ(KeyTimeStr(ConstTimeFormatClock(time, CONST_TIME_24H | CONST_TIME_TWO_DIGITS)),
              KeyTimeStr(TextEncodeParams(100275, 7, L"00", 8, L"05", 0)));
    // The local shift moves the weekday and the day together: Sunday the 15th, while UTC is still
    // at Saturday the 14th.
    EXPECT_EQ(KeyTimeStr(ConstTimeFormatDate(time)),
              KeyTimeStr(TextEncodeParams(1631, 10, TextEncode(1592), 2, 15u, 12, TextEncode(1608), 4, 2026u, 0)));
    EXPECT_EQ(KeyTimeStr(ConstTimeFormatDateShort(time, true)), KeyTimeStr(TextEncodeParams(1630, 2, 15u, 3, 3u, 4, 2026u, 0)));
}
