#include "vxtest.h"
#include "base/rtl/str.h"
#include "base/rtl/mem.h"

#include <string.h>

#include <string>
#include <vector>

TEST(Str, CopyAndCatStayInsideTheirBounds) {
    wchar_t buf[8];
    wmemset(buf, L'#', 8);
    StrCopy(buf, L"abc", 0);  // writes nothing
    EXPECT_EQ(buf[0], L'#');
    StrCopy(buf, L"abc", 1);  // only the terminator
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], L'#');
    EXPECT_EQ(StrCopyLen(buf, L"abcdefghij", 8), 7u);
    EXPECT_STREQ(buf, L"abcdefg");

    StrCopy(buf, L"ab", 8);
    StrCat(buf, L"cdefghij", 8);
    EXPECT_STREQ(buf, L"abcdefg");
    StrCat(buf, L"x", 8);  // full: nothing more fits
    EXPECT_STREQ(buf, L"abcdefg");

    // A destination without a terminator inside its bound takes nothing.
    char narrow[6] = {'a', 'b', 'c', 'd', '#', '#'};
    StrCat(narrow, "xy", 4);
    EXPECT_EQ(memcmp(narrow, "abcd##", 6), 0);

    EXPECT_EQ(StrLen(L"abc"), 3u);
    EXPECT_EQ(StrBytes(L"abc"), 8u);
    EXPECT_EQ(StrBytes("abc"), 4u);
}

TEST(Str, DupAndLowerCopies) {
    wchar_t* dup = StrDup(L"Hello");
    EXPECT_STREQ(dup, L"Hello");
    MemFree(dup);

    wchar_t buf[16];
    StrLowerCopy(buf, L"MiXeD \u00C9", 16);
    EXPECT_STREQ(buf, L"mixed \u00C9");  // only ASCII folds
    StrCopy(buf, L"ABCDEF", 16);
    StrLower(buf, 3);
    EXPECT_STREQ(buf, L"abcDEF");
}

TEST(Str, Compare) {
    struct Case { const char* a; const char* b; unsigned chars; int cmp; int cmpI; };
    const Case cases[] = {
        {"abc", "abd", 2, 0, 0},
        {"abc", "abd", STR_NO_BOUND, -1, -1},
        {"abd", "abc", STR_NO_BOUND, 1, 1},
        {"ABC", "abc", STR_NO_BOUND, -1, 0},
        {"ab", "abc", STR_NO_BOUND, -1, -1},
        {"abc", "", 0, 0, 0},
        {"[", "a", STR_NO_BOUND, -1, -1},  // '[' sorts between the cases: fold to lower
        {"[", "A", STR_NO_BOUND, 1, -1},
        {"\x80", "a", STR_NO_BOUND, -1, -1},  // narrow bytes compare signed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrCmp(c.a, c.b, c.chars), c.cmp) << c.a << " " << c.b;
        EXPECT_EQ(StrCmpI(c.a, c.b, c.chars), c.cmpI) << c.a << " " << c.b;
    }
    // Wide units compare unsigned.
    EXPECT_EQ(StrCmp(L"\xFF80", L"a"), 1);
    EXPECT_EQ(StrCmpI(L"HELLO", L"hellp"), -1);
}

TEST(Str, Search) {
    const wchar_t* s = L"a/b/c";
    EXPECT_EQ(StrChr(s, L'/'), s + 1);
    EXPECT_EQ(StrChr(s, L'/', 1), nullptr);
    EXPECT_EQ(StrChr(s, L'\0'), s + 5);  // the terminator can match
    EXPECT_EQ(StrRChr(s, L'/'), s + 3);
    EXPECT_EQ(StrRChr(L"", L'\0'), nullptr);
    EXPECT_EQ(StrRChr(s, L'x'), nullptr);

    const char* t = "Hello World";
    EXPECT_EQ(StrStr(t, "World"), t + 6);
    EXPECT_EQ(StrStr(t, "world"), nullptr);
    EXPECT_EQ(StrStrI(t, "wORLD"), t + 6);
    EXPECT_EQ(StrStr(t, ""), t);
    const char* empty = "";
    EXPECT_EQ(StrStr(empty, ""), empty);
    EXPECT_EQ(StrStr(empty, "a"), nullptr);
    EXPECT_EQ(StrStr(t, "World!"), nullptr);
    const wchar_t* u = L"aaab";
    EXPECT_EQ(StrStr(u, L"aab"), u + 1);
}

TEST(Str, HashValues) {
    EXPECT_EQ(StrHash(""), 0x325D1EAEu);
    EXPECT_EQ(StrHash(L""), 0x325D1EAEu);
    EXPECT_EQ(StrHashI(L""), 0x325D1EAEu);

    // Names of the text fix-up rules and the hashes stored for them.
    struct Case { const wchar_t* name; uint32_t hash; };
    const Case cases[] = {
        {L"m", 0x0B81B762}, {L"an", 0x2D1887E4}, {L"s", 0x33A5EAC2}, {L"rbracket", 0x45FB21B0},
        {L"the", 0xC067241E}, {L"The", 0xC067241E}, {L"n", 0x9BB7CEB3}, {L"\"", 0xE87B47C7},
        {L"\uACFC\uC640", 0x0F42F2A2}, {L"\uC740\uB294", 0x46E6B73D}, {L"\uC73C\uB85C\uB85C", 0x733972C1},
        {L"\uC774\uAC00", 0xE55CD33A}, {L"\uC744\uB97C", 0xF29C088E},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrHashI(c.name), c.hash) << std::hex << c.hash;

    EXPECT_EQ(StrHash(L"SEP"), StrHashI(L"sep"));
    EXPECT_NE(StrHash(L"sep"), StrHashI(L"sep"));
    EXPECT_EQ(StrHash(L"rbracket-and-more", 8), StrHash(L"rbracket"));
    EXPECT_EQ(StrHash("rbracket"), StrHash(L"rbracket"));
    // Narrow bytes enter sign-extended: 0x80 hashes like the unit 0xFF80 would
    // if units were 32 bits wide; it must not hash like U+0080.
    EXPECT_NE(StrHash("\x80"), StrHash(L"\x0080"));
    EXPECT_EQ(StrHashI("abc\xE9"), StrHash("ABC\xE9"));
}

TEST(Str, PrintfCutsAndTerminates) {
    char buf[16];
    memset(buf, '#', sizeof(buf));
    EXPECT_EQ(StrPrintf(buf, 0, "%s", "abc"), 0);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(StrPrintf(buf, 8, "%s", "0123456789"), 7);
    EXPECT_STREQ(buf, "0123456");
    EXPECT_EQ(StrPrintf(buf, 10, "%s", "0123456789"), 9);  // exactly fills: still cut
    EXPECT_STREQ(buf, "012345678");
    EXPECT_EQ(StrPrintf(buf, 11, "%s", "0123456789"), 10);
    EXPECT_STREQ(buf, "0123456789");
    EXPECT_EQ(StrPrintf(buf, 1, "%d", 5), 0);
    EXPECT_STREQ(buf, "");

    // Legacy rules: %s has the format's width, %S the other one.
    EXPECT_EQ(StrPrintf(buf, 16, "%s+%S", "ab", L"cd"), 5);
    EXPECT_STREQ(buf, "ab+cd");
    wchar_t wbuf[16];
    EXPECT_EQ(StrPrintf(wbuf, 16, L"%s+%S=%d", L"ab", "cd", 42), 8);
    EXPECT_STREQ(wbuf, L"ab+cd=42");
    EXPECT_EQ(StrPrintf(wbuf, 4, L"%s", L"abcdef"), 3);
    EXPECT_STREQ(wbuf, L"abc");
}

TEST(Str, Token) {
    struct Case {
        const wchar_t* text;
        const wchar_t* separators;
        unsigned chars;
        std::vector<std::wstring> tokens;  // every token taken until the result is 0
        const wchar_t* rest;               // where the cursor ends
    };
    const Case cases[] = {
        {L"  one two", L" \"", 16, {L"one", L"two"}, L""},
        {L"\"a b\" c", L" \"", 16, {L"a b", L"c"}, L""},
        {L"\"\" x", L" \"", 16, {L"", L"x"}, L""},                // an empty quoted token counts
        {L"\"open ended", L" \"", 16, {L"open ended"}, L""},     // no closing quote
        {L"x\"y z\"", L" ", 16, {L"x\"y", L"z\""}, L""},         // quotes are plain without '"' in the set
        {L"toolong short", L" ", 4, {L"too", L"sho"}, L""},      // cut, rest passed over
        {L"a,,b;c", L",;", 16, {L"a", L"b", L"c"}, L""},
        {L"   ", L" ", 16, {}, L""},
        {L"", L" ", 16, {}, L""},
    };
    for (const Case& c : cases) {
        const wchar_t* cursor = c.text;
        std::vector<std::wstring> tokens;
        wchar_t buf[16];
        while (StrToken(&cursor, buf, c.chars, c.separators))
            tokens.push_back(buf);
        EXPECT_EQ(tokens, c.tokens) << c.text;
        EXPECT_STREQ(cursor, c.rest) << c.text;
    }

    // The cursor stops on the separator behind the token; the closing quote is passed.
    const wchar_t* cursor = L"  one two";
    wchar_t buf[16];
    EXPECT_EQ(StrToken(&cursor, buf, 16, L" \""), 1);
    EXPECT_STREQ(buf, L"one");
    EXPECT_STREQ(cursor, L" two");
    cursor = L"\"a b\" c";
    EXPECT_EQ(StrToken(&cursor, buf, 16, L" \""), 1);
    EXPECT_STREQ(cursor, L" c");

    // A one-character buffer stores nothing, so an unquoted token reports 0.
    cursor = L"abc";
    EXPECT_EQ(StrToken(&cursor, buf, 1, L" "), 0);
    EXPECT_STREQ(cursor, L"");

    const char* narrow = "k=v";
    char nbuf[8];
    EXPECT_EQ(StrToken(&narrow, nbuf, 8, "="), 1);
    EXPECT_STREQ(nbuf, "k");
}

TEST(StrDeath, TokenIntoNoRoomAsserts) {
    const wchar_t* cursor = L"abc";
    wchar_t buf[1];
    EXPECT_ASSERTION(StrToken(&cursor, buf, 0, L" "), "offset < chars");
}

TEST(Str, NumberParsing) {
    struct Case { const char* text; int base; int32_t asInt; uint32_t asUnsigned; unsigned used; };
    const Case cases[] = {
        {"42", 10, 42, 42, 2},
        {"  -17xyz", 10, -17, (uint32_t)-17, 5},
        {"+8", 10, 8, 8, 2},
        {"0x1F", 0, 31, 31, 4},
        {"0X1f", 16, 31, 31, 4},
        {"1F", 16, 31, 31, 2},
        {"017", 0, 15, 15, 3},
        {"0x", 0, 0, 0, 1},   // "0" taken, the x is not part of the number
        {"0xg", 16, 0, 0, 1},
        {"z", 36, 35, 35, 1},
        {"", 10, 0, 0, 0},
        {"-", 10, 0, 0, 0},
        {"  x", 10, 0, 0, 0},  // no digits: end is the text itself
        {"12", 1, 0, 0, 0},    // invalid base
        {"12", 37, 0, 0, 0},
        {"2147483647", 10, 2147483647, 2147483647u, 10},
        {"2147483648", 10, INT32_MAX, 2147483648u, 10},
        {"-2147483648", 10, INT32_MIN, 2147483648u, 11},
        {"-2147483649", 10, INT32_MIN, 2147483647u, 11},
        {"4294967295", 10, INT32_MAX, 4294967295u, 10},
        {"4294967296", 10, INT32_MAX, 4294967295u, 10},
        {"-99999999999999999999", 10, INT32_MIN, 4294967295u, 21},
        {"\t\n 7", 10, 7, 7, 4},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(StrToInt(c.text, &end, c.base), c.asInt) << c.text;
        EXPECT_EQ((unsigned)(end - c.text), c.used) << c.text;
        EXPECT_EQ(StrToUnsigned(c.text, &end, c.base), c.asUnsigned) << c.text;
        EXPECT_EQ((unsigned)(end - c.text), c.used) << c.text;

        std::wstring wide(c.text, c.text + strlen(c.text));
        const wchar_t* wend = nullptr;
        EXPECT_EQ(StrToInt(wide.c_str(), &wend, c.base), c.asInt) << c.text;
        EXPECT_EQ((unsigned)(wend - wide.c_str()), c.used) << c.text;
    }
    EXPECT_EQ(StrToInt("5", nullptr, 10), 5);

    const wchar_t* text = L" 2.5e1m";
    const wchar_t* end;
    EXPECT_EQ(StrToFloat(text, &end), 25.0f);
    EXPECT_STREQ(end, L"m");
    EXPECT_EQ(StrToFloat(L"0.1", nullptr), 0.1f);  // narrowed to the nearest float
    const char* ntext = "abc";
    const char* nend;
    EXPECT_EQ(StrToFloat(ntext, &nend), 0.0f);
    EXPECT_EQ(nend, ntext);
}

TEST(Str, Utf8ToWide) {
    struct Case { std::string utf8; std::wstring wide; };
    const std::wstring R = L"\xFFFD";
    const Case cases[] = {
        {"abc", L"abc"},
        {"\xC3\xA9", L"\xE9"},
        {"\xE4\xB8\xAD", L"\x4E2D"},
        {"\xF0\x9F\x98\x80z", L"\xD83D\xDE00z"},      // a 4-byte sequence is a surrogate pair
        {"\xF4\x8F\xBF\xBF", L"\xDBFF\xDFFF"},        // U+10FFFF, the last code point
        {"\xEF\xBF\xBD", R},                          // U+FFFD itself
        // Overlong forms: '/' and NUL in 2, 3 and 4 bytes.
        {"\xC0\xAF", R + R},
        {"a\xC0\x80z", L"a" + R + R + L"z"},
        {"\xC1\xBF", R + R},
        {"\xE0\x80\xAF", R + R + R},
        {"\xE0\x9F\xBF", R + R + R},
        {"\xF0\x80\x80\xAF", R + R + R + R},
        {"\xF0\x8F\xBF\xBF", R + R + R + R},
        // Encoded surrogates and values above U+10FFFF.
        {"\xED\xA0\x80", R + R + R},
        {"\xED\xA0\xBD\xED\xB8\x80", R + R + R + R + R + R},
        {"\xED\xBF\xBF", R + R + R},
        {"\xF4\x90\x80\x80", R + R + R + R},
        // Lone continuation bytes and bytes that never start a sequence.
        {"\x80", R},
        {"\x80\xBFx", R + R + L"x"},
        {"\xF5\x80\x80\x80", R + R + R + R},
        {"\xF8\x88\x80\x80\x80", R + R + R + R + R},
        {"\xFE\xFFx", R + R + L"x"},
        // Truncated sequences, at the end or before another character.
        {"\xC3", R},
        {"\xE4\xB8", R},
        {"\xF0\x9F\x98", R},
        {"\xE4\x41\xAD", R + L"A" + R},
        {"\xF0\x9F\x98z", R + L"z"},
        {"\xE4\xB8\xE4\xB8\xAD", R + L"\x4E2D"},
    };
    for (const Case& c : cases) {
        wchar_t buf[16];
        unsigned n = StrUtf8ToWide(buf, c.utf8.c_str(), 16);
        EXPECT_EQ(std::wstring(buf), c.wide) << ::testing::PrintToString(c.utf8);
        EXPECT_EQ(n, c.wide.size()) << ::testing::PrintToString(c.utf8);
    }

    wchar_t buf[4] = {L'#', L'#', L'#', L'#'};
    EXPECT_EQ(StrUtf8ToWide(buf, "abcdef", 3), 2u);  // stops when only the terminator fits
    EXPECT_STREQ(buf, L"ab");
    EXPECT_EQ(StrUtf8ToWide(buf, "a\xF0\x9F\x98\x80", 3), 1u);  // a pair and the terminator do not fit
    EXPECT_STREQ(buf, L"a");
    EXPECT_EQ(StrUtf8ToWide(buf, "a\xF0\x9F\x98\x80", 4), 3u);
    EXPECT_EQ(StrUtf8ToWide(buf, "abc", 0), 0u);
    EXPECT_EQ(buf[0], L'a');
}

TEST(Str, WideToUtf8) {
    char buf[16];
    memset(buf, '#', sizeof(buf));
    EXPECT_EQ(StrWideToUtf8(buf, L"\x20AC", 3), 0u);  // the sequence and a terminator do not fit
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(StrWideToUtf8(buf, L"\x20AC", 4), 3u);
    EXPECT_EQ(memcmp(buf, "\xE2\x82\xAC", 4), 0);
    EXPECT_EQ(StrWideToUtf8(buf, L"\xD83D\xDE00", 16), 4u);  // a pair is one code point
    EXPECT_EQ(memcmp(buf, "\xF0\x9F\x98\x80", 5), 0);
    EXPECT_EQ(StrWideToUtf8(buf, L"\xD83D\xDE00", 4), 0u);
    EXPECT_EQ(StrWideToUtf8(buf, L"a\xE9\x4E2D", 16), 6u);
    EXPECT_EQ(memcmp(buf, "a\xC3\xA9\xE4\xB8\xAD", 7), 0);
    // A lone surrogate unit has no UTF-8 form.
    EXPECT_EQ(StrWideToUtf8(buf, L"\xDE00x\xD83D", 16), 7u);
    EXPECT_EQ(memcmp(buf, "\xEF\xBF\xBDx\xEF\xBF\xBD", 8), 0);
    memset(buf, '#', sizeof(buf));
    EXPECT_EQ(StrWideToUtf8(buf, L"abc", 0), 0u);
    EXPECT_EQ(buf[0], '#');

    EXPECT_EQ(StrUtf8Bytes(L"a\xE9\x4E2D"), 7u);
    EXPECT_EQ(StrUtf8Bytes(L"a\xE9\x4E2D", 2), 4u);
    EXPECT_EQ(StrUtf8Bytes(L""), 1u);
    EXPECT_EQ(StrUtf8Bytes(L"\xD83D\xDE00"), 5u);
    EXPECT_EQ(StrUtf8Bytes(L"\xD83D\xDE00", 1), 4u);  // the half pair counts as U+FFFD

    // Every unit of the plane but the surrogates, and pairs across the range,
    // survive the round trip.
    std::vector<wchar_t> all;
    for (unsigned u = 1; u <= 0xFFFF; ++u) {
        if (u < 0xD800 || u > 0xDFFF)
            all.push_back((wchar_t)u);
    }
    for (unsigned high : {0xD800u, 0xD83Du, 0xDBFFu}) {
        for (unsigned low : {0xDC00u, 0xDE00u, 0xDFFFu}) {
            all.push_back((wchar_t)high);
            all.push_back((wchar_t)low);
        }
    }
    all.push_back(0);
    std::vector<char> utf8(StrUtf8Bytes(all.data()));
    EXPECT_EQ(StrWideToUtf8(utf8.data(), all.data(), (unsigned)utf8.size()), utf8.size() - 1);
    std::vector<wchar_t> back(all.size());
    EXPECT_EQ(StrUtf8ToWide(back.data(), utf8.data(), (unsigned)back.size()), all.size() - 1);
    EXPECT_TRUE(back == all);
}

TEST(Str, CharToLowerAndHexDigit) {
    struct Case { wchar_t in, out; };
    const Case cases[] = {
        {L'A', L'a'}, {L'Z', L'z'}, {L'a', L'a'}, {L'@', L'@'}, {L'[', L'['},
        {0xC0, 0xE0}, {0xC9, 0xE9}, {0xD6, 0xF6}, {0xD7, 0xD7}, {0xD8, 0xD8},
        {0xD9, 0xF9}, {0xDD, 0xFD}, {0xDE, 0xDE}, {0xDF, 0xDF}, {0x100, 0x100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharToLower(c.in), c.out) << std::hex << (unsigned)c.in;

    EXPECT_EQ(StrHexDigit(0), '0');
    EXPECT_EQ(StrHexDigit(10), 'A');
    EXPECT_EQ(StrHexDigit(0x1F), 'F');
}

TEST(Str, ListNext) {
    const wchar_t block[] = {L'a', L'b', 0, 0, L'c', 0, L'd'};  // "ab", "", "c", then "d" without terminator
    const wchar_t* cursor = block;
    const wchar_t* end = block + 7;
    EXPECT_STREQ(StrListNext(&cursor, end), L"ab");
    EXPECT_STREQ(StrListNext(&cursor, end), L"");
    EXPECT_STREQ(StrListNext(&cursor, end), L"c");
    EXPECT_EQ(StrListNext(&cursor, end), nullptr);
    EXPECT_EQ(cursor, block + 6);
    cursor = block;
    EXPECT_EQ(StrListNext(&cursor, block + 2), nullptr);  // terminator at the end pointer does not count
}

TEST(Str, ArrayPrintfAppendsAndKeepsTheTerminator) {
    TArray<char> a;
    EXPECT_EQ(StrArrayPrintf(&a, "ab%d", 1), 3);
    EXPECT_EQ(a.Count(), 4u);
    EXPECT_STREQ(a.Ptr(), "ab1");
    EXPECT_EQ(StrArrayPrintf(&a, "-%s", "cd"), 3);  // the old terminator goes
    EXPECT_EQ(a.Count(), 7u);
    EXPECT_STREQ(a.Ptr(), "ab1-cd");

    // Text far beyond the first 128 characters grows the room until it fits.
    std::string longText(1000, 'x');
    EXPECT_EQ(StrArrayPrintf(&a, "%s|", longText.c_str()), 1001);
    EXPECT_EQ(a.Count(), 7u + 1001u);
    EXPECT_EQ(std::string(a.Ptr()), "ab1-cd" + longText + "|");

    TArray<wchar_t> w;
    w.Add(L'a');  // no terminator yet: the text goes behind the 'a'
    EXPECT_EQ(StrArrayPrintf(&w, L"%s%S", L"b", "c"), 2);
    EXPECT_EQ(w.Count(), 4u);
    EXPECT_STREQ(w.Ptr(), L"abc");
    EXPECT_EQ(StrArrayPrintf(&w, L"%s", L""), 0);
    EXPECT_EQ(w.Count(), 4u);
}

TEST(Str, ArrayPrintfOfUnwritableTextAppendsNothing) {
    // Narrow output of a character outside the code page: the formatter
    // fails at any size, so growing further would never end.
    TArray<char> a;
    StrArrayPrintf(&a, "ok");
    int n = StrArrayPrintf(&a, "%S", L"\x4E2D\x4E2D");
    EXPECT_GE(n, 0);
    EXPECT_EQ(a.Count(), 3u + (unsigned)n);
    EXPECT_EQ(a.Last(), 0);
    EXPECT_LT(a.Capacity(), 4096u);
}

TEST(Str, TokenArrayTakesWholeTokens) {
    std::wstring longToken(300, L'q');
    std::wstring text = L" \"quoted text\" " + longToken + L" ";
    const wchar_t* cursor = text.c_str();
    TArray<wchar_t> token;
    EXPECT_EQ(StrTokenArray(&cursor, &token, L" \""), 1);
    EXPECT_STREQ(token.Ptr(), L"quoted text");
    EXPECT_EQ(token.Count(), 12u);
    token.Clear();
    EXPECT_EQ(StrTokenArray(&cursor, &token, L" \""), 1);
    EXPECT_EQ(std::wstring(token.Ptr()), longToken);
    EXPECT_EQ(token.Count(), 301u);
    token.Clear();
    EXPECT_EQ(StrTokenArray(&cursor, &token, L" \""), 0);
    EXPECT_EQ(token.Count(), 1u);  // the terminator alone
    EXPECT_STREQ(cursor, L"");
}

TEST(StrDeath, TokenArrayNeedsAnEmptyArray) {
    const wchar_t* cursor = L"abc";
    TArray<wchar_t> token;
    token.Add(L'x');
    EXPECT_ASSERTION(StrTokenArray(&cursor, &token, L" "), "!destArray->Count()");
}
