// Name, guild and tag validation in the five scripts, e-mail addresses and
// chat text.
#include "vxtest.h"

#include "base/services/charclass.h"
#include "net/gamelib/gmname.h"

#include <random>
#include <string>

namespace {

// Checks the text validators with tables of input and expected output, then with random text.
// Name, guild and tag cases go through one helper, which picks the validator by kind and gathers
// the text, the failure bits and the vacant count for comparison. Refused units come back as "#"
// in their own position, so expected strings show where a rule struck as well as which one.
// Normalising, the limits by mode and territory, e-mail addresses and chat text call their
// functions directly, and the last test breaks preconditions on purpose.
enum Kind { NAME, GUILD, TAG };

struct Validated {
    std::wstring text;
    // NAME_FAIL_ bits, several at once if several rules are broken; 0 means the text was accepted.
    unsigned     failed;
    // Positions left under the mode's length limit, not room left in the buffer: "Abc Def" takes 7
    // of the 19 an English name may have, which leaves 12.
    unsigned     vacant;
};

// Runs one validator on a fresh destination. The caller's room sets both the buffer's size and the
// limit passed on, so a small room tests cutting.
Validated Validate(Kind kind, unsigned mode, const std::wstring& src, unsigned room = 64) {
    // The filler makes a missing terminator visible: the text would then run through the question
    // marks to the full room, which the random test refuses by asking for a size below it.
    std::wstring dst(room, L'?');
    // All bits set is no expected result, so a validator that leaves an output unwritten fails the
    // comparison instead of passing with a lucky 0.
    Validated v{ L"", ~0u, ~0u };
    switch (kind) {
    case NAME:  GmNameValidate(&dst[0], src.c_str(), room, mode, &v.failed, &v.vacant); break;
    case GUILD: GmGuildNameValidate(&dst[0], src.c_str(), room, mode, &v.failed, &v.vacant); break;
    case TAG:   GmGuildTagValidate(&dst[0], src.c_str(), room, mode, &v.failed, &v.vacant); break;
    }
    // Copied as a C string, so the text ends at the validator's terminator and the filler behind
    // it is dropped.
    v.text = dst.c_str();
    return v;
}

// Simplified and traditional forms of the same nine words.
const wchar_t s_simplified[] = L"\x4EEC\x8FD9\x4E2A\x8BF4\x56FD\x53D1\x65F6\x4E1C\x8F66";
// Kept index for index with the simplified string: the tests take prefixes of both and treat their
// first characters as the two forms of one word.
const wchar_t s_traditional[] = L"\x5011\x9019\x500B\x8AAA\x570B\x767C\x6642\x6771\x8ECA";

}  // namespace

TEST(GmName, Normalize) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
        unsigned       result;
    } cases[] = {
        { L"  abc   def ", L"Abc Def", 0 },
        { L"\tORLA\r\nstonewright", L"Orla Stonewright", 0 },
        { L"mcDUFF o'hara", L"Mcduff O'hara", 0 },
        { L"a", L"A", GM_NAME_TOO_SHORT },
        { L"  x  ", L"X", GM_NAME_TOO_SHORT },
        { L"", L"", GM_NAME_TOO_SHORT },
        { L"ab", L"Ab", 0 },
    };
    // The name is changed in place, hence the writable copy. The string object keeps its old size
    // when blanks are squeezed out ("  abc   def " goes from 12 units to 7), so the result is
    // compared through c_str() and not as the object itself.
    for (const auto& c : cases) {
        std::wstring name = c.in;
        EXPECT_EQ(GmNameNormalize(&name[0]), c.result) << c.out;
        EXPECT_EQ(std::wstring(name.c_str()), c.out);
    }
}

TEST(GmName, TablesByModeAndTerritory) {
    // These tables are indexed by mode, so a new mode needs a row in each of them, in the order of
    // the mode values.
    const unsigned rules[] = { 0x77, 0x77, 0x3B, 0x77, 0x17 };
    const unsigned names[][2] = { { 4, 16 }, { 3, 16 }, { 3, 19 }, { 4, 16 }, { 3, 19 } };
    const unsigned guilds[][2] = { { 4, 16 }, { 3, 16 }, { 3, 31 }, { 4, 16 }, { 3, 31 } };
    // Runs one step past the last mode on purpose: there the rules and limits must be 0, while the
    // tag rules stay the same. The valid flag keeps that step from reading past the tables.
    for (unsigned mode = 0; mode <= NAME_MODES; ++mode) {
        bool valid = mode < NAME_MODES;
        // 9 is none of the expected limits, so the first call must really write both values, zeros
        // included.
        unsigned lo = 9, hi = 9;
        EXPECT_EQ(GmNameGetRules(mode), valid ? rules[mode] : 0u);
        EXPECT_EQ(GmGuildTagRules(mode), 0x73u);
        GmNameGetLengthLimits(mode, &lo, &hi);
        EXPECT_EQ(lo, valid ? names[mode][0] : 0u);
        EXPECT_EQ(hi, valid ? names[mode][1] : 0u);
        GmGuildNameGetLengthLimits(mode, &lo, &hi);
        EXPECT_EQ(lo, valid ? guilds[mode][0] : 0u);
        EXPECT_EQ(hi, valid ? guilds[mode][1] : 0u);
        GmGuildTagGetLengthLimits(mode, &lo, &hi);
        EXPECT_EQ(lo, valid ? 2u : 0u);
        EXPECT_EQ(hi, valid ? 4u : 0u);
    }
    // One row per territory, 0 to 6, in the order the modes are offered. The order counts, because
    // the first entry must also be the native mode.
    const std::vector<unsigned> offered[] = { { 2 }, { 4, 2 }, { 2 }, { 1, 2 }, { 3, 2 }, { 0, 2 }, { 0, 2 } };
    for (int territory = -1; territory <= 8; ++territory) {
        // Territories outside the table count as 0: here -1, 7 and 8 must give the same single
        // mode as row 0.
        unsigned t = (territory < 0 || territory > 6) ? 0 : (unsigned)territory;
        unsigned count = 0;
        const unsigned* modes = GmNameModesOfTerritory(territory, &count);
        EXPECT_EQ(std::vector<unsigned>(modes, modes + count), offered[t]) << territory;
        modes = GmNativeNameMode(territory, &count);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(modes[0], offered[t][0]) << territory;
    }
}

TEST(GmName, ValidationTable) {
    // The Chinese cases rest on these classes. If the first traditional form also counted as
    // simplified, refusing it in the simplified mode would prove nothing, so the test stops here.
    ASSERT_TRUE(CharCjkClass(s_simplified[0]) & CHAR_CJK_CHS);
    ASSERT_TRUE(CharCjkClass(s_traditional[0]) & CHAR_CJK_CHT);
    ASSERT_FALSE(CharCjkClass(s_traditional[0]) & CHAR_CJK_CHS);
    // Eight ideographs at two positions each fill the limit of 16 exactly; the ninth is the first
    // that must be refused.
    const std::wstring eight = std::wstring(s_simplified, 8), nine = s_simplified;
    // Some literals below are split after a hex escape because the next character is itself a hex
    // digit: in one piece, the "f" after \x00E9 would be read as part of the escape.
    const struct {
        Kind           kind;
        unsigned       mode;
        std::wstring   in;
        unsigned       failed;
        std::wstring   out;
        // A refused unit still uses up space: "Ab1c Def" comes back with 8 units and leaves 11 of
        // 19. In the simplified mode three refused traditional forms take one position each, 16 -
        // 3 = 13, where accepted ideographs would take six.
        unsigned       vacant;
    } cases[] = {
        // English names want two words, a capital at the start of each.
        { NAME, NAME_MODE_ENGLISH, L"Abc Def", 0, L"Abc Def", 12 },
        { NAME, NAME_MODE_ENGLISH, L"abc Def", NAME_FAIL_CHARACTER, L"#bc Def", 12 },
        { NAME, NAME_MODE_ENGLISH, L"Abcd", NAME_FAIL_ONE_WORD, L"Abcd", 15 },
        { NAME, NAME_MODE_ENGLISH, L"Ab1c Def", NAME_FAIL_DIGITS, L"Ab#c Def", 11 },
        { NAME, NAME_MODE_ENGLISH, L"Abc  Def", NAME_FAIL_CHARACTER, L"Abc #Def", 11 },
        { NAME, NAME_MODE_ENGLISH, L"Abc Def ", NAME_FAIL_CHARACTER, L"Abc Def#", 11 },
        { NAME, NAME_MODE_ENGLISH, L"AbC Def", NAME_FAIL_CHARACTER, L"Ab# Def", 12 },
        { NAME, NAME_MODE_ENGLISH, L"Abc D\x00E9" L"f", NAME_FAIL_CHARACTER, L"Abc D#f", 12 },
        { NAME, NAME_MODE_ENGLISH, L"", NAME_FAIL_TOO_SHORT | NAME_FAIL_ONE_WORD, L"", 19 },
        { NAME, NAME_MODE_ENGLISH, L"Abcdefghij Klmnopqrs", NAME_FAIL_TOO_LONG, L"Abcdefghij Klmnopqr#", 0 },
        { GUILD, NAME_MODE_ENGLISH, L"Abcdefghij Klmnopqrs", 0, L"Abcdefghij Klmnopqrs", 11 },
        // Tags: capitals anywhere, one word, no blanks.
        { TAG, NAME_MODE_ENGLISH, L"ABcd", 0, L"ABcd", 0 },
        { TAG, NAME_MODE_ENGLISH, L"AB D", NAME_FAIL_BLANKS, L"AB#D", 0 },
        { TAG, NAME_MODE_ENGLISH, L"A", NAME_FAIL_TOO_SHORT, L"A", 3 },
        { TAG, NAME_MODE_ENGLISH, L"ABCDE", NAME_FAIL_TOO_LONG, L"ABCD#", 0 },
        // Korean: Hangul syllables; blanks and digits allowed in names.
        { NAME, NAME_MODE_KOR, L"\xAC00\xB098\xB2E4", 0, L"\xAC00\xB098\xB2E4", 16 },
        { NAME, NAME_MODE_KOR, L"\xAC00\xB098 \xB2E4" L"7", 0, L"\xAC00\xB098 \xB2E4" L"7", 14 },
        { NAME, NAME_MODE_KOR, L"Abc", NAME_FAIL_NO_NATIVE, L"Abc", 16 },
        { NAME, NAME_MODE_KOR, L"\xAC00\xB098\xB2E4 ", NAME_FAIL_CHARACTER, L"\xAC00\xB098\xB2E4#", 15 },
        { TAG, NAME_MODE_KOR, L"\xAC00" L"1", NAME_FAIL_DIGITS, L"\xAC00#", 2 },
        // Chinese: each ideograph takes two positions, tags excepted.
        { NAME, NAME_MODE_CHS, eight, 0, eight, 0 },
        { NAME, NAME_MODE_CHS, nine, NAME_FAIL_TOO_LONG, eight + L"#", 0 },
        { NAME, NAME_MODE_CHS, eight.substr(0, 1), NAME_FAIL_TOO_SHORT, eight.substr(0, 1), 14 },
        { NAME, NAME_MODE_CHS, std::wstring(s_traditional, 3), NAME_FAIL_CHARACTER | NAME_FAIL_NO_NATIVE | NAME_FAIL_TOO_SHORT, L"###", 13 },
        { NAME, NAME_MODE_CHT, std::wstring(s_traditional, 3), 0, std::wstring(s_traditional, 3), 10 },
        { NAME, NAME_MODE_CHS, L"ab", NAME_FAIL_TOO_SHORT | NAME_FAIL_NO_NATIVE | NAME_FAIL_CHARACTER, L"#b", 14 },
        { NAME, NAME_MODE_CHS, eight.substr(0, 2) + L" " + eight.substr(2, 2),
          NAME_FAIL_BLANKS, eight.substr(0, 2) + L"#" + eight.substr(2, 2), 7 },
        { TAG, NAME_MODE_CHS, eight.substr(0, 4), 0, eight.substr(0, 4), 0 },
        // Japanese: kana and ideographs; the middle dot not last, the long mark after kana.
        { NAME, NAME_MODE_JPN, L"\x3055\x304F\x3089", 0, L"\x3055\x304F\x3089", 10 },
        { NAME, NAME_MODE_JPN, L"\x30E9\x30FC\x30E1\x30F3", 0, L"\x30E9\x30FC\x30E1\x30F3", 8 },
        { NAME, NAME_MODE_JPN, L"\x30B5\x30AF\x30E9\x30FB", NAME_FAIL_CHARACTER, L"\x30B5\x30AF\x30E9#", 8 },
        { NAME, NAME_MODE_JPN, L"\x30FC\x3055\x304F", NAME_FAIL_CHARACTER, L"#\x3055\x304F", 10 },
        { NAME, NAME_MODE_JPN, L"Abcd", NAME_FAIL_NO_NATIVE, L"Abcd", 12 },
    };
    // The loop must go by reference: the case number in the messages is the distance of c from the
    // start of the table, which a copy would not give.
    for (const auto& c : cases) {
        Validated v = Validate(c.kind, c.mode, c.in);
        EXPECT_EQ(v.failed, c.failed) << "mode " << c.mode << " case " << (&c - cases);
        EXPECT_EQ(v.text, c.out) << "mode " << c.mode << " case " << (&c - cases);
        EXPECT_EQ(v.vacant, c.vacant) << "mode " << c.mode << " case " << (&c - cases);
    }
}

// A destination too small for the name: cut, terminated, flagged too long.
TEST(GmName, SmallDestinations) {
    // Room counts the terminator, so 5 leaves space for four units, "Abc ". Just the too-long bit
    // is tested, since a name cut in its middle may break other rules as well.
    Validated v = Validate(NAME, NAME_MODE_ENGLISH, L"Abc Def", 5);
    EXPECT_EQ(v.failed & NAME_FAIL_TOO_LONG, (unsigned)NAME_FAIL_TOO_LONG);
    EXPECT_EQ(v.text, L"Abc ");
    // The exact fit: seven units and the terminator. One less, below, already cuts the last
    // letter.
    v = Validate(NAME, NAME_MODE_ENGLISH, L"Abc Def", 8);
    EXPECT_EQ(v.failed, 0u);
    v = Validate(NAME, NAME_MODE_ENGLISH, L"Abc Def", 7);
    EXPECT_EQ(v.failed & NAME_FAIL_TOO_LONG, (unsigned)NAME_FAIL_TOO_LONG);
    EXPECT_EQ(v.text, L"Abc De");
}

// Whatever is typed, in any mode and kind: no assertion, dst terminated within
// its room, every unit kept or "#", and a clean result only for text that
// comes back unchanged.
TEST(GmName, RandomTextNeverAsserts) {
    const wchar_t alphabet[] = L"AbZz09 \t#.-'\x00E9\x0416\x3042\x30A2\x30FB\x30FC\xAC00\xD7A3\x4EEC\x5011\x685C\xFF21";
    // A fixed seed, and plain remainders instead of library distributions, give the same texts on
    // each run, so the n printed by a failure finds the case again.
    std::mt19937 rng(128);
    for (unsigned n = 0; n < 20000; ++n) {
        std::wstring src;
        unsigned len = rng() % 24;
        // The array's last element is the terminator, which the - 1 keeps out of the draw; a zero
        // inside src would end the text early for the validator.
        for (unsigned i = 0; i < len; ++i)
            src += alphabet[rng() % (sizeof(alphabet) / sizeof(alphabet[0]) - 1)];
        // From 2 to 31, against texts of 0 to 23 units, so both cutting and ample room come up. A
        // room of 1 would trip the tag validator's own check.
        unsigned room = 2 + rng() % 30;
        Kind kind = (Kind)(rng() % 3);
        unsigned mode = rng() % NAME_MODES;
        Validated v = Validate(kind, mode, src, room);
        ASSERT_LT(v.text.size(), room);
        ASSERT_LE(v.text.size(), src.size());
        // Compared position by position: a validator may replace or cut, but must not drop or
        // shift a unit.
        for (size_t i = 0; i < v.text.size(); ++i)
            ASSERT_TRUE(v.text[i] == src[i] || v.text[i] == L'#') << n;
        if (!v.failed) {
            ASSERT_EQ(v.text, src) << n;
        }
    }
}

TEST(GmEmail, Addresses) {
    const struct {
        const wchar_t* in;
        // Options that loosen the rules: one accepts a host without a dot, the other a backslash
        // or semicolon and an address without "@".
        unsigned       flags;
        unsigned       result;
        const wchar_t* out;
    } cases[] = {
        { L"Orla.Vex@Example.COM", 0, GM_EMAIL_OK, L"orla.vex@example.com" },
        { L"orla+keep_1@mail-host.co.uk", 0, GM_EMAIL_OK, L"orla+keep_1@mail-host.co.uk" },
        { L"a@b@c.d", 0, GM_EMAIL_INVALID, L"a@b#c.d" },
        { L"orla@vexholm", 0, GM_EMAIL_INCOMPLETE, L"orla@vexholm" },
        { L"orla@vexholm", GM_EMAIL_NO_DOT, GM_EMAIL_OK, L"orla@vexholm" },
        { L"orla.@vexholm.net", 0, GM_EMAIL_INVALID, L"orla.#vexholm.net" },
        { L"orla..vex@host.net", 0, GM_EMAIL_INVALID, L"orla.#vex@host.net" },
        { L"orla@.net", 0, GM_EMAIL_INVALID, L"orla@#net" },
        { L"@vexholm.net", 0, GM_EMAIL_INCOMPLETE, L"@vexholm.net" },
        { L"orla@vexholm.", 0, GM_EMAIL_INVALID, L"orla@vexholm#" },
        { L"orla@vex+tag.net", 0, GM_EMAIL_INVALID, L"orla@vex#tag.net" },
        { L"or la@vex.net", 0, GM_EMAIL_INVALID, L"or#la@vex.net" },
        { L"orla", 0, GM_EMAIL_INCOMPLETE, L"orla" },
        { L"", 0, GM_EMAIL_INCOMPLETE, L"" },
        { L"realm\\orla.x", GM_EMAIL_BACKSLASH, GM_EMAIL_OK, L"realm\\orla.x" },
        { L"realm\\orla.x", 0, GM_EMAIL_INCOMPLETE, L"realm#orla.x" },  // no "@" at all
        { L"orla;x@vex.net", GM_EMAIL_BACKSLASH, GM_EMAIL_OK, L"orla;x@vex.net" },
    };
    for (const auto& c : cases) {
        wchar_t dst[64];
        EXPECT_EQ(GmEmailValidate(dst, c.in, 64, c.flags), c.result) << c.out;
        EXPECT_EQ(std::wstring(dst), c.out);
    }
    wchar_t dst[8];
    // Eight units hold seven and the terminator, so the text stops at "orla@ve" and is still
    // terminated.
    EXPECT_EQ(GmEmailValidate(dst, L"orla@vexholm.net", 8, 0), (unsigned)GM_EMAIL_TOO_LONG);
    EXPECT_EQ(std::wstring(dst), L"orla@ve");
}

TEST(GmChatText, TerritoryRules) {
    const struct {
        const wchar_t* in;
        int            territory;
        // Nonzero lifts the territory's limits on scripts, but control characters are refused all
        // the same.
        unsigned       unrestricted;
        unsigned       room;
        unsigned       flags;
        // Null where the text must come back unchanged.
        const wchar_t* out;
    } cases[] = {
        { L"Hail, \x0391\x03BB\x03C6\x03B1 \x0416\x0443\x043A!", 0, 0, 64, 0, nullptr },
        { L"a\xAC00" L"b", 0, 0, 64, GM_CHAT_FAIL_TERRITORY, L"a#b" },
        { L"a\x0001" L"b", 0, 0, 64, GM_CHAT_FAIL_CONTROL, L"a#b" },
        { L"a\x0001" L"b", 7, 1, 64, GM_CHAT_FAIL_CONTROL, L"a#b" },
        { L"a\xE000" L"b", 7, 0, 64, GM_CHAT_FAIL_CONTROL, L"a#b" },      // no range at all
        { L"abcdef", 0, 0, 4, GM_CHAT_FAIL_CUT, L"abc" },
        { L"abc", 0, 0, 4, 0, nullptr },
        { L"a\xAC00" L"b", 0, 1, 64, 0, nullptr },                        // unrestricted
        { L"a\xAC00" L"b", 1, 0, 64, 0, nullptr },                        // Hangul where it is spoken
        { L"a\xAC00" L"b", 9, 0, 64, GM_CHAT_FAIL_TERRITORY, L"a#b" },    // counts as 0
        { L"a\xAC00" L"b", -1, 0, 64, GM_CHAT_FAIL_TERRITORY, L"a#b" },
        { L"\x4EEC", 5, 0, 64, 0, nullptr },                              // simplified Chinese
        { L"\x4EEC", 3, 0, 64, GM_CHAT_FAIL_TERRITORY, L"#" },
        { L"\x5011", 3, 0, 64, 0, nullptr },                              // traditional Chinese
        { L"\x3042\x30A2", 0, 0, 64, GM_CHAT_FAIL_TERRITORY, L"##" },
        { L"\x3042\x30A2", 4, 0, 64, 0, nullptr },
    };
    for (const auto& c : cases) {
        wchar_t dst[64];
        // Preset to all bits, so that a clean text must have its 0 written.
        unsigned flags = ~0u;
        unsigned result = GmChatTextValidate(dst, c.in, c.room, c.territory, c.unrestricted, &flags);
        EXPECT_EQ(flags, c.flags) << (&c - cases);
        // A set flag makes the whole text invalid, even when it was merely cut to the room.
        EXPECT_EQ(result, c.flags ? GM_CHAT_TEXT_INVALID : 0u) << (&c - cases);
        EXPECT_EQ(std::wstring(dst), c.out ? c.out : c.in) << (&c - cases);
    }
}

// Each call breaks one precondition and keeps its other arguments valid: a mode one past the last,
// a tag room of 1 that could hold just the terminator, and a null count, without which the caller
// could not tell how long the returned list is.
TEST(GmNameDeathTest, ArgumentsAreChecked) {
    wchar_t dst[8];
    unsigned failed = 0, vacant = 0;
    EXPECT_ASSERTION(GmNameValidate(dst, L"Abc", 8, NAME_MODES, &failed, &vacant), "(unsigned)nameMode < NAME_MODES");
    EXPECT_ASSERTION(GmGuildTagValidate(dst, L"Abc", 1, NAME_MODE_ENGLISH, &failed, &vacant), "1 < maxDstChars");
    EXPECT_ASSERTION(GmNameModesOfTerritory(0, nullptr), "nameModeCount");
}
